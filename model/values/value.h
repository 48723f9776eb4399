// Values of the formula language (a ValueRec in the moniker heap; moniker 0 is
// the blank value): a tag byte (class in bits 4-6, subtype in bits 0-3); for
// numbers (class 0x00) and texts (class 0x10) a 16-bit payload length and the
// payload: a 14-byte decimal (sign, scale and five magnitude words, each least
// significant byte first), or the characters and their NUL. The other classes
// are the tag byte alone. Whoever holds a value's moniker owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/decimal/decimal.h"
#include "model/core/moniker_heap.h"

namespace kw {

enum ValueTag : std::uint8_t {
  kTagNumber = 0x01,   // numbers, dates and times (day serials)
  kTagLiteral = 0x10,  // text written in a formula, kept with its quotes
  kTagText = 0x11,
  kTagNo = 0x20,
  kTagYes = 0x21,
  kTagNA = 0x34,
  kTagErr = 0x38,
  kTagOtherwise = 0x40,
};

constexpr std::uint8_t ValueClass(std::uint8_t tag) { return tag & 0x70; }
constexpr std::size_t kDecimalBytes = 14;

// Bytes of value v (non-blank): payload + 3 for numbers and texts, 1 for the
// one-byte classes.
std::size_t ValueSize(Moniker v);

// A block of cb bytes for a new value, counted in data memory; a copy of v
// (blank for blank); freeing v (blank or not).
Moniker ValueAlloc(std::size_t cb);
Moniker ValueCopy(Moniker v);
void ValueFree(Moniker v);

// Reading a value (v non-blank).
inline std::uint8_t ValueTagOf(Moniker v) { return *static_cast<const std::uint8_t*>(MonikerPtr(v)); }
// The number of a number value; false when v holds no well-formed number.
bool ValueGetDecimal(Moniker v, Decimal* out);
// The characters of a text or literal value (up to its NUL or payload end).
std::string ValueTextOf(Moniker v);
// The same characters in place: valid only until the next call that can move
// the moniker heap.
const char* ValueTextPtr(Moniker v);

// The bytes of a number value, and of a text value of len characters.
constexpr std::size_t kNumberValueSize = kDecimalBytes + 3;
constexpr std::size_t TextValueSize(std::size_t len) { return len + 4; }

// Writing a value into a block its caller made of its size: a number of d;
// a text's tag, length and NUL, returning where its len characters go.
void ValueInitDecimal(Moniker v, const Decimal* d);
char* ValueInitText(Moniker v, std::size_t len);

// Constructors: each returns a new value, counted in data memory.
Moniker ValueFromDecimal(const Decimal* d);
// A text value of s (a text longer than a value can hold is cut to fit).
Moniker ValueFromString(const char* s);
// The logical of a truth word (Yes, TRUE, No, FALSE, case ignored), else 0.
Moniker ValueFromKeyword(const char* s);
// The tag a constant word stands for: Yes and TRUE give Yes, No and FALSE
// No, and with allowOtherwise the word Otherwise gives Otherwise; 0 for any
// other text.
std::uint8_t ValueWordTag(const char* s, bool allowOtherwise);
// Never 0: a typed number, a date and/or time (a day serial), a truth word,
// else a text value of s (the empty text included).
Moniker ValueFromText(const char* s);
// A new one-byte value of tag (a truth value, NA, ERR, Otherwise).
Moniker ValueOfTag(std::uint8_t tag);
// A copy of the shared NA value.
Moniker ValueNewNA();
// Makes the shared NA value: one uncounted 1-byte block kept for the run.
void ValueMakeSharedNA();
// Forgets the shared NA value (tests only, after a fresh heap).
void ValueResetForTest();

// Tests and comparisons.
int ValueIsYes(Moniker v);
int ValueIsOtherwise(Moniker v);
int ValueIsError(Moniker v);
// 1 when both are blank, or byte for byte equal, or numbers of equal value.
int ValuesEqual(Moniker a, Moniker b);
// Text equality as a user sees it: the General display texts of a and b,
// case ignored; two blanks are equal, a blank and a value are not.
bool ValueTextsEqual(Moniker a, Moniker b);
// The General display text of v against s, case ignored; a blank v equals
// only a null s.
int ValueTextEquals(Moniker v, const char* s);
// The display text of v by the field format, as a new local string (free
// with LocalStrFree).
char* ValueToLocalText(Moniker v, std::uint16_t fieldFormat, std::uint16_t places);

// Quoting for formula text. A name that is not a plain field name becomes
// '...' and a text "...", the quote character doubled inside.
std::string QuoteName(const char* s);
std::string QuoteText(const char* s);

// Compiled code: the constant value of a chain that is one block holding a
// single constant and the end; else 0.
Moniker BytecodeSingleConstant(Moniker chain);
// The next field referenced by the chain (opcode 24, and 25 when
// alsoKind25), or 0 at its end. *pOffset = 0 starts at the first operation of
// *pBlock; both are left just after the returned operand.
Moniker BytecodeNextFieldRef(Moniker* pBlock, std::uint16_t* pOffset, bool alsoKind25);

}  // namespace kw
