// Field types and their stored encodings. A record is fixed-width fields back
// to back; every encoding sorts byte-wise in the order of its values, and a
// blank field is all zero bytes whatever its class. These are pure functions
// over byte ranges: the exports that read and write record buffers sit on them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/errors.h"

namespace bv {

// A field type word: low byte the class, high byte the width in bytes.
enum FieldClass : std::uint8_t {
  kClassAlpha = 1,
  kClassDate = 2,
  kClassShort = 3,
  kClassLong = 4,
  kClassCurrency = 5,
  kClassNumber = 6,
  kClassLogical = 9,
};

// The type words the engine itself creates.
constexpr std::uint16_t kTypeDate = 0x0402;
constexpr std::uint16_t kTypeShort = 0x0203;
constexpr std::uint16_t kTypeCurrency = 0x0805;
constexpr std::uint16_t kTypeNumber = 0x0806;

// Value kinds of the field exports.
enum ValueKind : int { kKindAlpha = 1, kKindDate = 2, kKindShort = 3, kKindLong = 4, kKindDouble = 5 };

// The blanks at the interface.
constexpr std::int16_t kBlankShort = -32768;
constexpr std::int32_t kBlankLong = INT32_MIN;  // also the blank date

inline int TypeClass(std::uint16_t type) { return type & 0xFF; }
inline int TypeWidth(std::uint16_t type) { return type >> 8; }
inline std::uint16_t MakeType(int cls, int width) {
  return static_cast<std::uint16_t>(((width & 0xFF) << 8) | (cls & 0xFF));
}
// Type group of a class (alpha 1, numeric 2, date 3, 4, logical 5, else 0):
// a value kind fits a field only within its group.
int TypeGroup(std::uint16_t type);
// The group a value kind belongs to (alpha 1, date 3, numbers 2).
int KindGroup(int kind);
// The type text ("A12", "D", "S", "N", "$", "L", or empty) into out, which
// holds at least 5 bytes. Returns its length.
int TypeText(std::uint16_t type, char* out);

// Stored encodings, most significant byte first.
void EncodeShort(std::int16_t v, std::uint8_t* out);
std::int16_t DecodeShort(const std::uint8_t* in);
void EncodeLong(std::int32_t v, std::uint8_t* out);  // long and date
std::int32_t DecodeLong(const std::uint8_t* in);
void EncodeDouble(double v, std::uint8_t* out);
double DecodeDouble(const std::uint8_t* in);

// The double whose 8 bytes are all 0xFF: the blank at the interface.
double BlankDouble();
bool IsBlankDouble(double v);
// True when every byte of the range is zero.
bool IsBlankBytes(const std::uint8_t* p, std::size_t n);

// Day numbers: 1 = 1 January of year 1, proleptic Gregorian, years 1..9999.
bool IsLeapYear(int year);
int MonthLength(int month, int year);
// Years 0..99 mean 1900..1999. 0 or 73.
int DateEncode(int month, int day, int year, std::int32_t* date);
// 0 or 73 (a day number below 1 or past 31 December 9999).
int DateDecode(std::int32_t date, int* month, int* day, int* year);

// One value of a field export.
struct FieldValue {
  int kind = 0;
  std::int16_t s = 0;
  std::int32_t l = 0;  // long or date
  double d = 0;
  const char* text = nullptr;  // alpha, ANSI, for writing
};

// Reads the field of type `type` at `field` as `kind` (kinds 2..5): 0, 30 or 31.
// A blank field gives the blank of the kind.
int FieldReadNumber(std::uint16_t type, const std::uint8_t* field, int kind, FieldValue* out);
// Reads an alpha field as ANSI text into buf of bufSize bytes, terminated.
// 30 for a field of another class, 117 when the text's length is not below
// bufSize (buf then holds the empty text when it has room for it).
int FieldReadAlpha(std::uint16_t type, const std::uint8_t* field, char* buf, int bufSize);
// Writes the value into the field: 0, 30 or 31; the field is unchanged on error.
int FieldWrite(std::uint16_t type, std::uint8_t* field, const FieldValue& v);

}  // namespace bv
