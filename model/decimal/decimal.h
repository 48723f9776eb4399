// Exact fixed-point decimal numbers: every number of an application (field
// values, formula constants, day serials, link values) is a Decimal.
//
// Conventions of every operation: the result pointer comes first and is
// returned on success, null on failure; the result may be an operand. Operands
// are checked first, in argument order (null: DecErrNullPointer, a scale
// outside 0..28: DecErrInvalid), then the result pointer. Failures and the
// warnings DecErrUnderflow and DecErrPrecision go to one replaceable error
// handler, labelled with the id of the outermost operation running. Warnings
// keep the result. No operation allocates memory or shows anything.
#pragma once

#include <cstdint>
#include <cstring>

namespace kw {

// Value = (sign ? -1 : 1) * magnitude / 10^scale. Results carry at most 18
// places; add, subtract, multiply, power and round keep their magnitudes below
// 2^63, a quotient may be larger. Any 80-bit magnitude is a valid operand.
struct Decimal {
  std::uint16_t sign;          // bit 0 set: negative (a zero may carry it)
  std::uint16_t scale;         // decimal places
  std::uint16_t magnitude[5];  // 80-bit unsigned integer, least significant word first
};

// Codes passed to the error handler. -305 and -308 are warnings.
constexpr int DecErrNullPointer = -301;   // a Decimal or result pointer is null
constexpr int DecErrNullString = -302;    // a text or output buffer is null, empty or too small
constexpr int DecErrInvalid = -303;       // an operand's scale is outside 0..28
constexpr int DecErrOverflow = -304;      // the result does not fit
constexpr int DecErrUnderflow = -305;     // warning: nonzero operands gave zero
constexpr int DecErrSyntax = -306;        // a character a numeric text may not hold
constexpr int DecErrConvOverflow = -307;  // a conversion result out of range
constexpr int DecErrPrecision = -308;     // warning: digits were rounded or cut away
constexpr int DecErrDivideByZero = -309;  // divide or modulo by zero
constexpr int DecErrZeroPower = -310;     // zero to the power zero or to a negative power
constexpr int DecErrNegative = -311;      // logarithm or power of a negative number
constexpr int DecErrRange = -313;         // a places argument outside its range

// The ids that label error reports.
enum DecFunctionId : int {
  DecFnFromString = 14,
  DecFnAbs = 21,
  DecFnAdd = 23,
  DecFnNegate = 33,
  DecFnCompare = 34,
  DecFnDivide = 39,
  DecFnStripZeros = 42,
  DecFnFraction = 46,
  DecFnTruncate = 51,
  DecFnEqual = 52,
  DecFnGreaterOrEqual = 53,
  DecFnGreater = 54,
  DecFnLessOrEqual = 56,
  DecFnLess = 57,
  DecFnNotEqual = 58,
  DecFnIsNegative = 59,
  DecFnIsZero = 61,
  DecFnDivideShort = 65,
  DecFnDivideLong = 66,
  DecFnDigitExponent = 72,
  DecFnModulo = 77,
  DecFnModuloLong = 80,
  DecFnMultiply = 83,
  DecFnPower = 91,
  DecFnRound = 103,
  DecFnSetErrorHandler = 105,
  DecFnSign = 106,
  DecFnFormat = 109,
  DecFnSubtract = 112,
  DecFnToString = 115,
  DecFnToGroupedFixed = 117,
  DecFnToFixed = 118,
  DecFnToDouble = 119,
  DecFnToShort = 121,
  DecFnToLong = 122,
  DecFnFromShort = 136,
  DecFnFromLong = 139,
  DecFnMultiplyShort = 151,
  DecFnMultiplyLong = 152,
};

// The error handler: called with (code, function id) for every failure and
// warning while the package is not muted. It may leave by throwing.
using DecErrorHandler = void (*)(int code, int functionId);

// The record of the default handler: the first report, where a later real
// error replaces an earlier DecErrPrecision. Starts as {0, 0}.
struct DecErrorRecord {
  int code;
  int functionId;
};

void DecDefaultErrorHandler(int code, int functionId);
DecErrorRecord& DecDefaultErrorRecord();
// Installs handler; null installs DecDefaultErrorHandler.
void DecSetErrorHandler(DecErrorHandler handler);

// The mute switch: while set, no report reaches any handler. Returns the
// previous state; callers restore it.
bool DecMute(bool mute);
bool DecMuted();

// Mutes the package for its own lifetime, restoring the previous state on every way out.
class ScopedDecMute {
 public:
  ScopedDecMute() : previous_(DecMute(true)) {}
  ~ScopedDecMute() { DecMute(previous_); }
  ScopedDecMute(const ScopedDecMute&) = delete;
  ScopedDecMute& operator=(const ScopedDecMute&) = delete;

 private:
  bool previous_;
};

// Copies x into *to in the pieces every operation writes a result in, so
// that a number just computed is read back at once (a plain assignment of
// the record waits for the stores to drain). to may be x.
inline void DecCopy(Decimal* to, const Decimal* x) {
  std::memcpy(to, x, 4);
  std::memcpy(to->magnitude, x->magnitude, 8);
  to->magnitude[4] = x->magnitude[4];
}

// Arithmetic.
Decimal* DecAbs(Decimal* result, const Decimal* x);
Decimal* DecNegate(Decimal* result, const Decimal* x);  // zero becomes negative zero
Decimal* DecAdd(Decimal* result, const Decimal* a, const Decimal* b);
Decimal* DecSubtract(Decimal* result, const Decimal* a, const Decimal* b);
Decimal* DecMultiply(Decimal* result, const Decimal* a, const Decimal* b);
Decimal* DecMultiplyShort(Decimal* result, const Decimal* a, std::int16_t n);
Decimal* DecMultiplyLong(Decimal* result, const Decimal* a, std::int32_t n);
// a / b: the quotient gets 18 places where its size allows and is not
// normalized; a nonzero quotient that comes out zero fails with -305.
Decimal* DecDivide(Decimal* result, const Decimal* a, const Decimal* b);
Decimal* DecDivideShort(Decimal* result, const Decimal* a, std::int16_t n);
Decimal* DecDivideLong(Decimal* result, const Decimal* a, std::int32_t n);
// a - trunc(a / b) * b, exact, with a's sign; a quotient beyond 80 bits is -304.
Decimal* DecModulo(Decimal* result, const Decimal* a, const Decimal* b);
Decimal* DecModuloLong(Decimal* result, const Decimal* a, std::int32_t n);
// x^y: integer y in -32767..32767 (scale 0) by repeated squaring, any other y
// through exp(y * ln x).
Decimal* DecPower(Decimal* result, const Decimal* x, const Decimal* y);

// Rounding and parts.
Decimal* DecRound(Decimal* result, const Decimal* x, int places);  // places 0..18
Decimal* DecTruncate(Decimal* result, const Decimal* x);           // toward zero, scale 0
Decimal* DecFraction(Decimal* result, const Decimal* x);           // keeps x's sign and scale
Decimal* DecStripZeros(Decimal* result, const Decimal* x);

// Comparison. Each returns its answer (1/0, or 1/0/-1 for DecCompare and
// DecSign), or the negative error code for an invalid operand: test for == 1,
// never for "nonzero".
int DecCompare(const Decimal* a, const Decimal* b);
int DecEqual(const Decimal* a, const Decimal* b);
int DecNotEqual(const Decimal* a, const Decimal* b);
int DecGreater(const Decimal* a, const Decimal* b);
int DecGreaterOrEqual(const Decimal* a, const Decimal* b);
int DecLess(const Decimal* a, const Decimal* b);
int DecLessOrEqual(const Decimal* a, const Decimal* b);
int DecIsNegative(const Decimal* x);
int DecIsZero(const Decimal* x);
int DecSign(const Decimal* x);
// Digits of the magnitude - scale - 1 (the power of ten of the leading
// digit); DecZeroExponent for zero; the error code for an invalid operand.
constexpr int DecZeroExponent = -32767;  // the word 0x8001
int DecDigitExponent(const Decimal* x);

// Integer and double conversions.
Decimal* DecFromShort(Decimal* result, std::int16_t n);
Decimal* DecFromLong(Decimal* result, std::int32_t n);
// Rounded half away from zero; out of range: -307 and 0; rounding: -308.
std::int16_t DecToShort(const Decimal* x);
std::int32_t DecToLong(const Decimal* x);
// The nearest double; points to one package-owned double that the next call
// overwrites (0.0 on failure).
const double* DecToDouble(const Decimal* x);

}  // namespace kw
