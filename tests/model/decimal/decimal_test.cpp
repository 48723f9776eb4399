// Decimal arithmetic: the defined cases, the rounding steps, the error
// protocol (codes, function ids, handler, mute) and the mended faults.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_internal.h"
#include "model/decimal/decimal_text.h"
#include "tests/model/decimal/decimal_reference.h"

using namespace kw;
using kwtest::Canon;
using kwtest::MakeDecimal;
using kwtest::u128;

namespace {

// One call of the error handler: the reported code and the id of the function it is attributed to.
struct Report {
  int code, id;
};
// Global because the handler is a plain function that receives nothing but the two numbers. It
// collects reports across calls until Codes or a test clears it.
std::vector<Report> g_reports;
void Record(int code, int id) { g_reports.push_back({code, id}); }

// Joins the codes in the order they were reported and empties the list, so a second call gives an
// empty text. A test that skips this call carries its reports into the next comparison.
std::string Codes() {
  std::string s;
  for (std::size_t i = 0; i < g_reports.size(); ++i) s += (i ? "," : "") + std::to_string(g_reports[i].code);
  g_reports.clear();
  return s;
}

// Handler and mute flag outlive a single test, so both are put back in TearDown. That also holds
// when a failed assertion leaves a test early, for instance while reports are muted.
class DecimalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DecSetErrorHandler(Record);
    // Starts from an empty list, whatever an earlier test left unread.
    g_reports.clear();
  }
  void TearDown() override {
    DecSetErrorHandler(nullptr);
    DecMute(false);
  }
};

// Reads a number written with a point; the tests' own texts are all valid.
Decimal D(const char* text) {
  Decimal d;
  // Reading is muted so that preparing an operand adds nothing to the reports under test. The
  // previous state is restored below, not simply switched off, so a caller that has muted reports
  // stays muted.
  bool muted = DecMute(true);
  Decimal* ok = DecFromString(&d, text);
  DecMute(muted);
  // An EXPECT, because the ASSERT forms return without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(ok) << text;
  return d;
}

// Takes the returned pointer and the result variable separately: a failed operation gives "null"
// and d is not read. As d is a reference, T(op(&r, ...), r) sees the finished result in whichever
// order the arguments are evaluated.
std::string T(const Decimal* r, const Decimal& d) {
  if (!r) return "null";
  char buf[kDecTextSize];
  // Muted so that writing the result for comparison cannot add to the reports of the operation.
  bool muted = DecMute(true);
  DecToString(buf, &d);
  DecMute(muted);
  return buf;
}

using Binary = Decimal* (*)(Decimal*, const Decimal*, const Decimal*);

// want is the text of the result, or "null" where the operation returns a null pointer. codes is
// the comma-joined list of reports, empty when there are none. The two are independent: a result
// may come with a code, as when a tiny product gives zero and -305.
struct BinaryCase {
  const char* name;
  Binary op;
  const char *a, *b, *want, *codes;
};

TEST_F(DecimalTest, DefinedCasesOfTheOperations) {
  // The places written in want are part of the expectation. A quotient has up to 18 of them and
  // fewer when its integer part is long: 1 / 3 keeps 18, 1000000 / 3 keeps 14 and
  // 9000000000000000000 / 1 keeps one. Underflow differs by operation: multiply and power give a
  // zero with -305, while divide gives null with the same code.
  const BinaryCase cases[] = {
      {"add", DecAdd, "0.1", "0.2", "0.3", ""},
      {"add", DecAdd, "9200000000000000000", "9200000000000000000", "null", "-304"},
      {"add", DecAdd, "9000000000000000000", "1000000000000000000.5", "null", "-304"},
      // The operand with fewer places reaches only 5 more: the other is
      // rounded there first (0.50000), and the sum rounds once more.
      {"add", DecAdd, "1000000000000000000", "0.4999999", "1000000000000000001", ""},
      {"add", DecAdd, "-5", "5", "0", ""},
      {"subtract", DecSubtract, "1.25", "0.2500", "1.0000", ""},
      {"subtract", DecSubtract, "-9000000000000000000", "200000000000000000", "-9200000000000000000", ""},
      {"subtract", DecSubtract, "-9000000000000000000", "200000000000000000.4", "-9200000000000000000", ""},
      {"subtract", DecSubtract, "-9000000000000000000", "300000000000000000", "null", "-304"},
      {"multiply", DecMultiply, "0.5", "0", "0.0", ""},
      {"multiply", DecMultiply, "1.5", "-2", "-3.0", ""},
      {"multiply", DecMultiply, "3037000499.5", "3037000499.5", "9223372033963249500", ""},
      {"multiply", DecMultiply, "100000000000000000", "100", "null", "-304"},
      // 24 places: rounded to 23 (the 5 carries) and then to 18.
      {"multiply", DecMultiply, "0.000000000001", "0.000000499995", "0.000000000000000001", ""},
      {"multiply", DecMultiply, "0.000000000001", "0.000000499994", "0.000000000000000000", "-305"},
      {"multiply", DecMultiply, "0.123456789012", "0.987654321098", "0.121932631136585886", ""},
      {"divide", DecDivide, "1", "3", "0.333333333333333333", ""},
      {"divide", DecDivide, "2", "3", "0.666666666666666667", ""},
      {"divide", DecDivide, "1000000", "3", "333333.33333333333333", ""},
      {"divide", DecDivide, "1", "4", "0.250000000000000000", ""},
      {"divide", DecDivide, "9000000000000000000", "1", "9000000000000000000.0", ""},
      {"divide", DecDivide, "-7", "2", "-3.500000000000000000", ""},
      {"divide", DecDivide, "5", "0", "null", "-309"},
      {"divide", DecDivide, "0.000", "5", "0.000", ""},
      {"divide", DecDivide, "0.000000000000000001", "10", "null", "-305"},
      {"modulo", DecModulo, "-7", "2", "-1", ""},
      {"modulo", DecModulo, "7", "-2", "1", ""},
      {"modulo", DecModulo, "7.5", "2", "1.5", ""},
      {"modulo", DecModulo, "1", "0", "null", "-309"},
      // Exact even where quotient * divisor needs more digits than a result holds.
      {"modulo", DecModulo, "9000000000000000000", "0.7", "0.6", ""},
      // A quotient beyond 80 bits is an overflow, never a silent zero.
      {"modulo", DecModulo, "1000000000000000000", "0.000000000000000001", "null", "-304"},
      {"power", DecPower, "2", "10", "1024", ""},
      {"power", DecPower, "2", "-2", "0.250000000000000000", ""},
      {"power", DecPower, "-2", "2", "null", "-311"},
      {"power", DecPower, "-2", "0.5", "null", "-311"},
      {"power", DecPower, "0", "0", "null", "-310"},
      {"power", DecPower, "0", "-1", "null", "-310"},
      {"power", DecPower, "0", "3", "0.00", ""},
      {"power", DecPower, "5", "0", "1", ""},
      {"power", DecPower, "2", "0.5", "1.414213562373095049", ""},
      {"power", DecPower, "10", "19", "null", "-304"},
      {"power", DecPower, "10", "-30", "0.00", "-305"},
      {"power", DecPower, "1000", "100.5", "null", "-304"},
      {"power", DecPower, "0.001", "100.5", "0.00", "-305"},
  };
  for (const BinaryCase& c : cases) {
    // r gets no value here; T reads it only after the operation has returned a pointer.
    Decimal a = D(c.a), b = D(c.b), r;
    std::string got = T(c.op(&r, &a, &b), r);
    EXPECT_EQ(got, c.want) << c.name << "(" << c.a << ", " << c.b << ")";
    // Codes also clears the list, so it has to run for each case, including one whose result was
    // already wrong.
    EXPECT_EQ(Codes(), c.codes) << c.name << "(" << c.a << ", " << c.b << ")";
  }
}

TEST_F(DecimalTest, PowerWithPlacesGoesThroughExpAndLn) {
  // The two exponents are equal in value, but 2.0 has a place. The table above expects an exact
  // 1024 for 2 to the 10; this form gives 18 places and may be off in the last one.
  Decimal two = D("2"), y = D("2.0"), r;
  ASSERT_TRUE(DecPower(&r, &two, &y));
  // Within one unit of the 18th place of 4, not necessarily exactly 4.
  dec::Num n = dec::Load(&r);
  // The magnitudes below can be compared only at this scale, where 4 is stored as 4 * 10^18.
  EXPECT_EQ(n.scale, 18);
  u128 four = 4 * dec::kPow10[18];
  // The larger is always the minuend because u128 is unsigned: 4 minus a result one unit above it
  // would wrap to a huge number.
  EXPECT_LE(n.m > four ? n.m - four : four - n.m, 1u);
}

TEST_F(DecimalTest, RoundTruncateFractionStrip) {
  struct Case {
    const char* x;
    int places;
    const char *want, *codes;
  } cases[] = {
      {"2.5", 0, "3", ""},         {"-2.5", 0, "-3", ""},   {"1.25", 1, "1.3", ""},
      {"1.24", 1, "1.2", ""},      {"7", 3, "7.000", ""},   {"0", 4, "0.0000", ""},
      {"0.004", 2, "0.00", "-305"}, {"1.5", 19, "null", "-313"}, {"1.5", -1, "null", "-313"},
      {"9000000000000000000", 1, "null", "-304"},
  };
  for (const Case& c : cases) {
    Decimal x = D(c.x), r;
    EXPECT_EQ(T(DecRound(&r, &x, c.places), r), c.want) << c.x << " " << c.places;
    EXPECT_EQ(Codes(), c.codes) << c.x << " " << c.places;
  }
  Decimal x = D("-12.345"), r;
  // Truncation drops the places without rounding and the fraction keeps the sign, so the two parts
  // add up again: -12 and -0.345 make -12.345.
  EXPECT_EQ(T(DecTruncate(&r, &x), r), "-12");
  EXPECT_EQ(T(DecFraction(&r, &x), r), "-0.345");
  x = D("1.2500");
  EXPECT_EQ(T(DecStripZeros(&r, &x), r), "1.25");
  x = D("0.00");
  // Canon shows the stored scale directly: both places of 0.00 are gone, not merely left out of
  // the text.
  EXPECT_EQ(Canon(*DecStripZeros(&r, &x)), "0/0");
  x = D("100");
  // Zeros before the point carry value, so stripping stops at scale 0 and 100 does not become 1
  // with a negative scale.
  EXPECT_EQ(Canon(*DecStripZeros(&r, &x)), "100/0") << "places only";
  EXPECT_EQ(Codes(), "");
}

TEST_F(DecimalTest, ComparisonsAndSigns) {
  Decimal one = D("1.0"), one2 = D("1"), zero = D("0"), negZero;
  DecNegate(&negZero, &zero);
  // The raw field is checked because Canon hides the sign of a zero. The checks that follow show
  // that this bit must not influence comparing or the sign queries.
  EXPECT_EQ(negZero.sign, 1) << "negating zero sets the sign bit";
  EXPECT_EQ(DecCompare(&one, &one2), 0);
  EXPECT_EQ(DecCompare(&negZero, &zero), 0);
  EXPECT_EQ(DecIsNegative(&negZero), 0);
  EXPECT_EQ(DecSign(&negZero), 0);
  EXPECT_EQ(DecIsZero(&negZero), 1);
  // The scales differ, so the magnitudes have to be aligned first: at four places these are -10
  // and -1. Comparing the stored 1 and 1 directly would call them equal.
  Decimal a = D("-0.001"), b = D("-0.0001");
  EXPECT_EQ(DecCompare(&a, &b), -1);
  EXPECT_EQ(DecLess(&a, &b), 1);
  EXPECT_EQ(DecSign(&a), -1);
  // Scaling up beyond 128 bits decides by size alone.
  Decimal big = MakeDecimal(false, (static_cast<u128>(1) << 80) - 1, 0);
  // The same magnitude as big but with 28 places, about 0.00012. Aligning big to that scale would
  // need roughly 1.2 * 10^52, far beyond 128 bits.
  Decimal tiny = MakeDecimal(false, (static_cast<u128>(1) << 80) - 1, 28);
  EXPECT_EQ(DecCompare(&big, &tiny), 1);
  EXPECT_EQ(DecCompare(&tiny, &big), -1);
  // The exponent of the leading digit is the digit count less one less the scale: 25 - 1 - 0 gives
  // 24 here, and 123 at scale 5 gives 3 - 1 - 5 = -3 below.
  EXPECT_EQ(DecDigitExponent(&big), 24);
  Decimal small = D("0.00123");
  EXPECT_EQ(DecDigitExponent(&small), -3);
  // Zero has no leading digit, so a constant of its own stands for it.
  EXPECT_EQ(DecDigitExponent(&zero), DecZeroExponent);
  EXPECT_EQ(Codes(), "");
}

TEST_F(DecimalTest, InvalidOperandsGiveCodesNeverTrue) {
  Decimal ok = D("1"), bad = D("1");
  // Set by hand after reading a valid number: 28 places are the most an operand may have, so 29 is
  // the nearest invalid scale.
  bad.scale = 29;
  using Pred = int (*)(const Decimal*, const Decimal*);
  Pred preds[] = {DecCompare, DecEqual, DecNotEqual, DecGreater, DecGreaterOrEqual, DecLess, DecLessOrEqual};
  for (Pred p : preds) {
    // The error code itself is the return value. A caller therefore has to compare a predicate
    // with 1, as an error is nonzero too.
    EXPECT_EQ(p(&bad, &ok), DecErrInvalid);
    EXPECT_EQ(p(&ok, &bad), DecErrInvalid);
    EXPECT_EQ(p(nullptr, &ok), DecErrNullPointer);
    EXPECT_EQ(p(&ok, nullptr), DecErrNullPointer);
  }
  EXPECT_EQ(DecIsNegative(&bad), DecErrInvalid);
  EXPECT_EQ(DecIsZero(nullptr), DecErrNullPointer);
  EXPECT_EQ(DecSign(&bad), DecErrInvalid);
  EXPECT_EQ(DecDigitExponent(&bad), DecErrInvalid);
  // This test looks at return values only; whatever was reported on the way is dropped.
  g_reports.clear();
}

// Every operation refuses an operand with 29 places, and checks operands
// before the result pointer.
TEST_F(DecimalTest, EveryOperationChecksItsOperands) {
  Decimal ok = D("2"), bad = D("2"), r;
  bad.scale = 29;
  // Each entry puts x in one operand position and returns true on success, which gives one loop
  // for different signatures. The conversions have no result pointer and signal failure by value:
  // 0 for the integers, a pointer to 0.0 for the double. toString counts as failed only if it
  // returns null and also leaves "(null)" in the buffer.
  std::vector<std::pair<const char*, std::function<bool(const Decimal*, Decimal*)>>> ops = {
      {"abs", [](const Decimal* x, Decimal* out) { return DecAbs(out, x) != nullptr; }},
      {"negate", [](const Decimal* x, Decimal* out) { return DecNegate(out, x) != nullptr; }},
      {"add", [&](const Decimal* x, Decimal* out) { return DecAdd(out, &ok, x) != nullptr; }},
      {"subtract", [&](const Decimal* x, Decimal* out) { return DecSubtract(out, x, &ok) != nullptr; }},
      {"multiply", [&](const Decimal* x, Decimal* out) { return DecMultiply(out, x, &ok) != nullptr; }},
      {"multiplyLong", [](const Decimal* x, Decimal* out) { return DecMultiplyLong(out, x, 3) != nullptr; }},
      {"multiplyShort", [](const Decimal* x, Decimal* out) { return DecMultiplyShort(out, x, 3) != nullptr; }},
      {"divide", [&](const Decimal* x, Decimal* out) { return DecDivide(out, &ok, x) != nullptr; }},
      {"divideLong", [](const Decimal* x, Decimal* out) { return DecDivideLong(out, x, 3) != nullptr; }},
      {"divideShort", [](const Decimal* x, Decimal* out) { return DecDivideShort(out, x, 3) != nullptr; }},
      {"modulo", [&](const Decimal* x, Decimal* out) { return DecModulo(out, x, &ok) != nullptr; }},
      {"moduloLong", [](const Decimal* x, Decimal* out) { return DecModuloLong(out, x, 3) != nullptr; }},
      {"power", [&](const Decimal* x, Decimal* out) { return DecPower(out, &ok, x) != nullptr; }},
      {"round", [](const Decimal* x, Decimal* out) { return DecRound(out, x, 2) != nullptr; }},
      {"truncate", [](const Decimal* x, Decimal* out) { return DecTruncate(out, x) != nullptr; }},
      {"fraction", [](const Decimal* x, Decimal* out) { return DecFraction(out, x) != nullptr; }},
      {"strip", [](const Decimal* x, Decimal* out) { return DecStripZeros(out, x) != nullptr; }},
      {"toShort", [](const Decimal* x, Decimal*) { return DecToShort(x) != 0; }},
      {"toLong", [](const Decimal* x, Decimal*) { return DecToLong(x) != 0; }},
      {"toDouble", [](const Decimal* x, Decimal*) { return *DecToDouble(x) != 0.0; }},
      {"toString",
       [](const Decimal* x, Decimal*) {
         char b[kDecTextSize];
         return DecToString(b, x) != nullptr || std::string(b) != "(null)";
       }},
  };
  for (auto& [name, op] : ops) {
    EXPECT_FALSE(op(&bad, &r)) << name;
    EXPECT_EQ(Codes(), "-303") << name;
    EXPECT_FALSE(op(nullptr, &r)) << name;
    EXPECT_EQ(Codes(), "-301") << name;
    // A bad operand is reported before a missing result.
    if (std::string(name).rfind("to", 0) != 0) {
      // The operand and the result pointer are both wrong here, so the single -303 shows which one
      // is checked first. Names that begin with "to" skip this part, having no result to leave
      // out; truncate begins with "tr" and is included.
      EXPECT_FALSE(op(&bad, nullptr)) << name;
      EXPECT_EQ(Codes(), "-303") << name;
      // With a valid operand the missing result is what remains to be reported.
      EXPECT_FALSE(op(&ok, nullptr)) << name;
      EXPECT_EQ(Codes(), "-301") << name;
    }
  }
}

// Each row gives the value and the codes for the short conversion, then for the long one. Rounding
// comes before the range check: 32767.5 becomes 32768, which is too large for short (0 and -307)
// but fits long with only the precision code -308. The limits of the long form are those of 32
// bits, whatever the width of long on the platform.
TEST_F(DecimalTest, IntegerConversions) {
  struct Case {
    const char* x;
    int s;
    const char* sc;
    long l;
    const char* lc;
  } cases[] = {
      {"32767.5", 0, "-307", 32768, "-308"},
      {"-32768", -32768, "", -32768, ""},
      {"-32768.4", -32768, "-308", -32768, "-308"},
      {"32768", 0, "-307", 32768, ""},
      {"2.4", 2, "-308", 2, "-308"},
      {"-2.5", -3, "-308", -3, "-308"},
      {"-0.4", 0, "-308", 0, "-308"},
      {"2147483647.5", 0, "-307", 0, "-307"},
      {"-2147483648", 0, "-307", -2147483647L - 1, ""},
  };
  for (const Case& c : cases) {
    Decimal x = D(c.x);
    EXPECT_EQ(DecToShort(&x), c.s) << c.x;
    // Read between the two conversions, since each one makes its own reports.
    EXPECT_EQ(Codes(), c.sc) << c.x;
    EXPECT_EQ(DecToLong(&x), c.l) << c.x;
    EXPECT_EQ(Codes(), c.lc) << c.x;
  }
  Decimal r;
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would not give an int.
  EXPECT_EQ(Canon(*DecFromLong(&r, -2147483647 - 1)), "-2147483648/0");
  EXPECT_EQ(Canon(*DecFromShort(&r, -32768)), "-32768/0");
  EXPECT_EQ(DecFromLong(nullptr, 5), nullptr);
  EXPECT_EQ(Codes(), "-301");
  Decimal a = D("2.5");
  // An integer operand has no places of its own, so the product keeps the one place of 2.5. The
  // quotient on the next line still extends to 18.
  EXPECT_EQ(T(DecMultiplyShort(&r, &a, -4), r), "-10.0");
  EXPECT_EQ(T(DecDivideLong(&r, &a, 2), r), "1.250000000000000000");
  EXPECT_EQ(T(DecModuloLong(&r, &a, 2), r), "0.5");
}

TEST_F(DecimalTest, DoublesAreTheNearest) {
  Decimal x = D("0.1");
  // Exact equality is intended: the conversion has to give the same nearest double that the
  // compiler gives for the literal.
  EXPECT_EQ(*DecToDouble(&x), 0.1);
  x = D("-123456789.123456789");
  EXPECT_EQ(*DecToDouble(&x), -123456789.123456789);
  x = MakeDecimal(false, (static_cast<u128>(1) << 80) - 1, 0);
  // 2^80 - 1 needs 80 significant bits and a double has 53, so the nearest double is 2^80 itself,
  // ending in 176 where the decimal ends in 175.
  EXPECT_EQ(*DecToDouble(&x), 1208925819614629174706176.0);
  x = MakeDecimal(false, 1, 28);
  // 10^28 is not exactly representable as a double, so a division by a rounded power could miss
  // the nearest value.
  EXPECT_EQ(*DecToDouble(&x), 1e-28);
  // Even on an error the returned pointer can be read, and it leads to zero.
  const double* p = DecToDouble(nullptr);
  EXPECT_EQ(*p, 0.0);
  EXPECT_EQ(Codes(), "-301");
}

TEST_F(DecimalTest, ReportsCarryTheOutermostFunctionId) {
  Decimal a = D("1"), big = D("9000000000000000000"), r;
  DecMultiplyShort(&r, &big, 10);
  // An ASSERT, because the next lines index the first report. The count also shows that the
  // failure is reported once, not again by the outer function.
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].code, DecErrOverflow);
  // 9000000000000000000 * 10 overflows, and the report has to name the function the caller used.
  EXPECT_EQ(g_reports[0].id, DecFnMultiplyShort);
  g_reports.clear();
  DecDivideShort(&r, &a, 0);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].id, DecFnDivideShort);
  g_reports.clear();
  // Once the outer operation is done, the next report is labelled afresh.
  DecMultiply(&r, &big, &big);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].id, DecFnMultiply);
  g_reports.clear();
  char buf[kDecTextSize];
  // Formatting 1.005 with two places drops a digit, so the rounding inside the formatter reports a
  // precision loss under the id of the formatter.
  Decimal x = D("1.005");
  DecFormat(buf, sizeof buf, "%.*Rt", 2, &x);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].code, DecErrPrecision);
  EXPECT_EQ(g_reports[0].id, DecFnFormat);
  g_reports.clear();
}

TEST_F(DecimalTest, AHandlerMayUnwind) {
  // A lambda without captures converts to the plain function pointer the setter takes. The
  // exception leaves from inside the division, past the point where it would return normally.
  DecSetErrorHandler([](int code, int) { throw std::runtime_error(std::to_string(code)); });
  Decimal a = D("1"), zero = D("0"), r;
  EXPECT_THROW(DecDivideLong(&r, &a, 0), std::runtime_error);
  // Must come before the next failing call, which would otherwise throw again.
  DecSetErrorHandler(Record);
  // The unwound operation left no label behind.
  DecDivide(&r, &a, &zero);
  ASSERT_EQ(g_reports.size(), 1u);
  // Divide, not the DivideLong that was unwound: the label has to be removed during unwinding as
  // well as on a normal return.
  EXPECT_EQ(g_reports[0].id, DecFnDivide);
  g_reports.clear();
}

TEST_F(DecimalTest, DefaultHandlerKeepsTheFirstReport) {
  DecSetErrorHandler(nullptr);
  // A reference to the live record, so later reports show up in rec without fetching it again.
  DecErrorRecord& rec = DecDefaultErrorRecord();
  // The record persists between operations and keeps its first report, so an old entry would hide
  // the ones expected below.
  rec = {0, 0};
  Decimal a = D("2.4"), zero = D("0"), r;
  // 2.4 becomes 2, which records only a loss of precision.
  DecToShort(&a);
  EXPECT_EQ(rec.code, DecErrPrecision);
  EXPECT_EQ(rec.functionId, DecFnToShort);
  DecDivide(&r, &a, &zero);
  EXPECT_EQ(rec.code, DecErrDivideByZero) << "a real error replaces a precision warning";
  EXPECT_EQ(rec.functionId, DecFnDivide);
  DecToShort(&a);
  // Two reports follow the division by zero, a precision warning and an invalid operand. Neither
  // may replace it, although the second is a real error too.
  Decimal bad = a;
  bad.scale = 40;
  DecAbs(&r, &bad);
  EXPECT_EQ(rec.code, DecErrDivideByZero) << "later reports leave it";
  rec = {0, 0};
}

TEST_F(DecimalTest, MuteStopsEveryReport) {
  Decimal a = D("1"), zero = D("0"), r;
  // DecMute returns the state before the call: false at first, then true when reports are switched
  // on again.
  EXPECT_FALSE(DecMute(true));
  EXPECT_TRUE(DecMuted());
  EXPECT_EQ(DecDivide(&r, &a, &zero), nullptr) << "the operation still fails";
  EXPECT_TRUE(g_reports.empty());
  EXPECT_TRUE(DecMute(false));
  // The same failing division now reports once, so muting had suppressed the report and not the
  // check.
  DecDivide(&r, &a, &zero);
  EXPECT_EQ(Codes(), "-309");
}

TEST_F(DecimalTest, ResultMayBeAnOperand) {
  Decimal a = D("1.5"), b = D("2");
  // The result shares storage with an operand, so both operands must be read before anything is
  // stored. The last division has the result and both operands in one object.
  DecMultiply(&a, &a, &b);
  EXPECT_EQ(T(&a, a), "3.0");
  DecAdd(&b, &a, &b);
  EXPECT_EQ(T(&b, b), "5.0");
  DecDivide(&b, &b, &b);
  EXPECT_EQ(T(&b, b), "1.000000000000000000");
}

// The long division beneath modulo and divide, checked against the native
// 128-bit division where the scaled dividend fits it.
TEST_F(DecimalTest, RemaindersOfScaledDividends) {
  // A fixed seed gives the same cases on every run, so a failure can be repeated.
  kwtest::Rng rng(5);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    int k = static_cast<int>(rng.Below(15));
    // The width of the bound is drawn as well, from 1 to 80 bits here and 1 to 63 for the divisor,
    // so short and long operands both occur.
    u128 am = rng.Big() % (static_cast<u128>(1) << (1 + rng.Below(80)));
    u128 bm = rng.Big() % (static_cast<u128>(1) << (1 + rng.Below(63)));
    if (bm == 0) bm = 1;
    // Keeps am * 10^k within 128 bits. The test divides the maximum instead of multiplying, as the
    // product itself could wrap unnoticed.
    if (am > ~static_cast<u128>(0) / dec::kPow10[k]) continue;
    // b is bm / 10^k, so a mod b equals (am * 10^k mod bm) / 10^k. With am = 7, bm = 3 and k = 1
    // this is 7 mod 0.3: 70 mod 3 is 1, giving 0.1.
    Decimal a = MakeDecimal(false, am, 0), b = MakeDecimal(false, bm, k), r;
    u128 scaled = am * dec::kPow10[k];
    // Modulo fails when the integer quotient needs more than 80 bits, so success is expected
    // exactly below 2^80.
    bool fits = scaled / bm < (static_cast<u128>(1) << 80);
    Decimal* got = DecModulo(&r, &a, &b);
    ASSERT_EQ(got != nullptr, fits);
    if (!fits) continue;
    ++checked;
    EXPECT_EQ(Canon(r), Canon(MakeDecimal(false, scaled % bm, k)));
  }
  // Cases are skipped for two reasons above; this keeps the test from passing with hardly any
  // remainder compared.
  EXPECT_GT(checked, 10000);
  // The quotients that did not fit have each left reports behind.
  g_reports.clear();
}

}  // namespace
