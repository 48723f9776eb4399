// The dBASE-file library's conversions of dates and numbers: "CCYYMMDD" texts
// and day numbers (Julian days, 1 January 2000 = 2451545), date pictures such
// as "MM/DD/YY", and numbers as the right-aligned texts of numeric fields.
#pragma once

#include <cstddef>

namespace kw {

// The day number of "no date" (a date field of blanks).
constexpr double kDbfNoDate = 1e100;

// 0 and *out the day number; -2 for 8 blanks (*out = kDbfNoDate); -1 for a
// text that is no date of the years 1 to 9999 (*out untouched).
int DbfDateToJulian(const char* ccyymmdd, double* out);
// Writes 8 characters ("CCYYMMDD", blanks for kDbfNoDate); false for a day
// number outside the years 1 to 9999 (nothing written).
bool DbfJulianToDate(double day, char* out);
// "CCYYMMDD" (8 characters, no NUL) from text read with picture: each C, Y, M
// or D of the picture takes the text's character at its position; a missing
// century is 19, a missing year, month or day 01; more than two M's read the
// month as an English name. All blank stays blank.
void DbfPictureToDate(const char* text, const char* picture, char* out);
// picture with its C, Y, M and D filled from date ("CCYYMMDD"); more than two
// M's write the month's English name. out receives strlen(picture) bytes and a NUL.
void DbfDateToPicture(const char* date, const char* picture, char* out);

// At most 49 characters of text (up to n) read as a decimal number; 0 when
// none stands there.
double DbfTextToDouble(const char* text, std::size_t n);
// width characters (no NUL): value right-aligned with exactly decimals places
// (at most 15, at most width - 1), one 0 before the point of a value below 1,
// the sign just before the first digit; '*' over the width when it does not fit.
// False when it did not fit.
bool DbfDoubleToText(double value, int width, int decimals, char* out);
// |width| characters: value right-aligned; a positive width shows leading
// zeros as blanks, a negative one keeps them; '*' when it does not fit.
void DbfLongToText(long value, char* out, int width);
// The length of text[0..n) without its trailing blanks and zero bytes.
std::size_t DbfTrimBlanks(const char* text, std::size_t n);

}  // namespace kw
