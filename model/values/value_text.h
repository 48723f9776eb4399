// The display text of a value by the field format of the placement that shows
// it (General, Fixed, Percent, Financial, Currency, Date/Time with ten date
// formats), and the fixed date and time texts of database columns. Texts are
// as long as the value needs; nothing here ends the program, whatever the
// value holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/decimal/decimal.h"
#include "model/core/moniker_heap.h"

namespace kw {

enum FieldFormat : std::uint16_t {
  FormatGeneral = 0,
  FormatFixed = 1,
  FormatPercent = 2,
  FormatFinancial = 3,
  FormatCurrency = 4,
  FormatDateTime = 5,
  FormatScrolling = 6,
  FormatSelectionList = 7,
  FormatCheckBoxes = 8,
  FormatTrueFalse = 9,
  FormatPicture = 10,
  FormatButton = 11,
};

// The display text of v as a new moniker string (free with MonikerStrFree):
// "" for the blank value; a number by format and places (other formats show
// numbers as General); a text as it is; a formula's literal text without its
// quotes unless raw; the word of a truth value, NA, ERR or Otherwise.
Moniker ValueToText(Moniker v, bool raw, std::uint16_t format, std::uint16_t places);
// The same text as a string of its own.
std::string ValueDisplayText(Moniker v, bool raw, std::uint16_t format, std::uint16_t places);

// The text of a day serial by date format 0..9 (any other acts as 0) into
// out (at most cbOut - 1 characters and a NUL); 1, or 0 when serial is not a
// valid date and time.
int DateTimeText(const Decimal* serial, char* out, std::size_t cbOut, std::uint16_t dateFormat);

// A number text (point as decimal separator) as "MM/DD/YYYY", or ten blanks
// when it is not a valid date; size must be at least 11.
void SerialToDateText(char* out, std::size_t size, const char* serialText);
// A number text as "HH:MM:SS" of its time, or eight blanks; size at least 9.
void SerialToTimeText(char* out, std::size_t size, const char* serialText);

}  // namespace kw
