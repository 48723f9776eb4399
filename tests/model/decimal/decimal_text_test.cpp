// Decimal text: reading, writing, fixed and grouped forms and the formatter,
// under a decimal point and a decimal comma, in the file form, and with
// buffers of every size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_internal.h"
#include "model/decimal/decimal_text.h"
#include "model/intl/intl.h"
#include "tests/model/decimal/decimal_reference.h"

using namespace kw;
using kwtest::Canon;
using kwtest::MakeDecimal;
using kwtest::u128;

namespace {

// Only the codes are kept; the function id passed to the handler is ignored in these tests.
std::vector<int> g_codes;
void Record(int code, int) { g_codes.push_back(code); }

// Reading the list also empties it, so each call covers the reports since the one before.
std::string Codes() {
  std::string s;
  for (std::size_t i = 0; i < g_codes.size(); ++i) s += (i ? "," : "") + std::to_string(g_codes[i]);
  g_codes.clear();
  return s;
}

// The separators live in global settings, so the whole structure is saved before anything is
// changed and put back afterwards. Fixing '.' and ',' at the start makes the expected texts
// independent of the regional settings of the machine.
class DecimalText : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Intl();
    Use('.', ',');
    DecSetErrorHandler(Record);
    g_codes.clear();
  }
  void TearDown() override {
    DecSetErrorHandler(nullptr);
    Intl() = saved_;
  }
  // A null character for thousands leaves an empty text, which means no grouping when writing and
  // no separator accepted when reading.
  static void Use(char point, char thousands) {
    Intl().szDecimal[0] = point;
    Intl().sThousand[0] = thousands;
    Intl().sThousand[1] = '\0';
  }
  IntlSettings saved_;
};

// Puts value and reports into one text: "15/1|" is 1.5 without reports and "null|-306" a refused
// text. The number is read in its own statement because Codes must run after it.
std::string Read(const char* text) {
  Decimal d;
  std::string out = DecFromString(&d, text) ? Canon(d) : std::string("null");
  return out + "|" + Codes();
}

TEST_F(DecimalText, Reading) {
  // Nineteen places are rounded to 18 on the dropped digit, so ...6789 ends in ...679 with -308.
  // Exponents move the point first: 12345e-20 is 123.45 units of the 18th place and gives 123. A
  // value that vanishes reports twice, the lost digits and then the range. Thousands separators
  // are skipped wherever they stand, while a second decimal separator is refused.
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"0.1234567890123456789", "123456789012345679/18|-308"},
      {"922112023704109055", "922112023704109055/0|"},
      {"1,234.5", "12345/1|"},
      {"1,2,3,4", "1234/0|"},
      {"1.5e3", "1500/0|"},
      {"1.5E+3", "1500/0|"},
      {"1e-3", "1/3|"},
      {"-1.25e-2", "-125/4|"},
      {"12345e-20", "123/18|-308"},
      {"1e-19", "null|-308,-307"},
      {".", "0/0|"},
      {"-", "0/0|"},
      {"000", "0/0|"},
      {"0.00", "0/2|"},
      {"e5", "0/0|"},
      {"--5", "-5/0|"},
      {"+-5", "-5/0|"},
      {"0.5e-18", "1/18|-308"},
      {"1e", "null|-306"},
      {"1e+", "null|-306"},
      {"1e5x", "null|-306"},
      {"1.2.3", "null|-306"},
      {" 12", "null|-306"},
      {"12 ", "null|-306"},
      {"5-", "null|-306"},
      {"", "null|-302"},
      // Either side of the one-pass reading: 19 digits and 18 places.
      {"-000123.4500", "-1234500/4|"},
      {"9999999999999999999", "9999999999999999999/0|"},
      {"99999999999999999999", "99999999999999999999/0|"},
      {"0000000000000000000000001.5", "15/1|"},
      {"0.123456789012345678", "123456789012345678/18|"},
      {"1.000000000000000005", "1000000000000000005/18|"},
      {"10.000000000000000005", "10000000000000000005/18|"},
      {"1.0000000000000000005", "1000000000000000001/18|-308"},
      {"12.5,", "125/1|"},
      {"1.5.", "null|-306"},
      {"-.", "0/0|"},
      // Every magnitude of 80 bits reads, 2^63 and above included.
      {"9223372036854775807", "9223372036854775807/0|"},
      {"1208925819614629174706175", "1208925819614629174706175/0|"},
      {"1208925819614629174706176", "null|-307"},
      {"1e24", "1000000000000000000000000/0|"},
      {"1e25", "null|-307"},
      {"12089258196146291747061750e-1", "1208925819614629174706175/0|-308"},
      {"123456789012345678901234567890e-10", "123456789012345678901235/4|-308"},
      // Integer digits beyond the 18th place round once, on the first digit dropped.
      {"2000000000000000000000045e-20", "20000000000000000000000/18|-308"},
      {"2000000000000000000000050e-20", "20000000000000000000001/18|-308"},
      {"1999999999999999999999949999e-23", "19999999999999999999999/18|-308"},
      {"49e-20", "null|-308,-307"},
      {"5e-19", "1/18|-308"},
      // Exponents beyond 16 bits stay out of range.
      {"1e99999", "null|-307"},
      {"1e-99999", "null|-308,-307"},
      {"0e99999", "0/0|"},
      {"0.000e-99999", "0/18|-308"},
  };
  // The quotes in the message make leading and trailing blanks visible.
  for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.want) << "'" << c.text << "'";
  Decimal d;
  // A missing text counts as a bad text argument, -302 like the empty one above; a missing result
  // is -301.
  EXPECT_EQ(DecFromString(&d, nullptr), nullptr);
  EXPECT_EQ(Codes(), "-302");
  EXPECT_EQ(DecFromString(nullptr, "5"), nullptr);
  EXPECT_EQ(Codes(), "-301");
}

TEST_F(DecimalText, SeparatorsOfTheSettings) {
  Use(',', '.');
  EXPECT_EQ(Read("1.234,5"), "12345/1|");
  EXPECT_EQ(Read("1,5"), "15/1|");
  // The comma is now the decimal separator, so the second one is an error. With the default
  // settings the same text would read as 123.
  EXPECT_EQ(Read("1,2,3"), "null|-306");
  Use('.', ' ');
  EXPECT_EQ(Read("1 234.5"), "12345/1|") << "a blank thousands separator";
  Use('.', '\0');
  EXPECT_EQ(Read("1,234"), "null|-306") << "no thousands separator at all";
  // The same character for both: it is the decimal separator only.
  Use(',', ',');
  EXPECT_EQ(Read("1,5"), "15/1|");
  EXPECT_EQ(Read("1,234,5"), "null|-306");
}

TEST_F(DecimalText, FileFormHasAPointAndNoThousands) {
  // Both settings are tried, since the file form has to override either of them.
  for (char point : {'.', ','}) {
    Use(point, point == '.' ? ',' : '.');
    // Takes effect here and ends with each pass of the loop, as the checks after the loop rely on.
    ScopedFileDecimalPoint file;
    EXPECT_EQ(Read("1.5"), "15/1|");
    EXPECT_EQ(Read("1,5"), "null|-306");
    EXPECT_EQ(Read("1,234.5"), "null|-306");
    Decimal x = MakeDecimal(true, 12345678, 3), r;
    char buf[kDecTextSize];
    EXPECT_STREQ(DecToString(buf, &x), "-12345.678");
    // Even the grouped form writes no separators in here, because the thousands separator is
    // empty.
    EXPECT_STREQ(DecToGroupedFixed(buf, &x, 2), "-12345.68");
    EXPECT_EQ(Codes(), "-308");
    {
      // Closing the inner scope must not end the outer one, which the checks after this block
      // confirm.
      ScopedFileDecimalPoint nested;
      IntlReload();  // a re-read of the settings meanwhile changes nothing
      EXPECT_EQ(DecimalSeparator(), '.');
    }
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(ThousandsSeparator(), '\0');
    // Restores the separators of this pass after the reload above, so the values checked after the
    // loop are known.
    Use(point, point == '.' ? ',' : '.');
    (void)r;
  }
  // The last pass used a comma and a point; they are visible again now that the scope has ended.
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_EQ(ThousandsSeparator(), '.');
  g_codes.clear();
}

TEST_F(DecimalText, Writing) {
  char buf[kDecTextSize];
  Decimal x = MakeDecimal(false, 0, 2);
  EXPECT_STREQ(DecToString(buf, &x), "0.00");
  x = MakeDecimal(true, 5, 1);
  EXPECT_STREQ(DecToString(buf, &x), "-0.5");
  Use(',', '.');
  EXPECT_STREQ(DecToString(buf, &x), "-0,5");
  Use('.', ',');
  x = MakeDecimal(true, 0, 3);
  EXPECT_STREQ(DecToString(buf, &x), "0.000") << "a negative zero has no sign";
  x = MakeDecimal(false, 250, 2);
  EXPECT_STREQ(DecToString(buf, &x), "2.50");
  // The longest plain form: 25 digits at 28 places need three zeros after the point to fill up.
  x = MakeDecimal(true, (static_cast<u128>(1) << 80) - 1, 28);
  EXPECT_STREQ(DecToString(buf, &x), "-0.0001208925819614629174706175");
  x = MakeDecimal(false, (static_cast<u128>(1) << 80) - 1, 0);
  EXPECT_STREQ(DecToString(buf, &x), "1208925819614629174706175");
  EXPECT_EQ(Codes(), "");

  EXPECT_EQ(DecToString(buf, nullptr), nullptr);
  // A failure still leaves a readable text, so a caller that ignores the null result does not
  // print stale content.
  EXPECT_STREQ(buf, "(null)");
  EXPECT_EQ(Codes(), "-301");
  x.scale = 29;
  EXPECT_EQ(DecToString(buf, &x), nullptr);
  EXPECT_STREQ(buf, "(null)");
  EXPECT_EQ(Codes(), "-303");
  // The buffer is checked here, hence -302; a missing number gave -301 above.
  EXPECT_EQ(DecToString(nullptr, 10, &x), nullptr);
  EXPECT_EQ(Codes(), "-302");
}

// Every write stays inside the buffer: a text that does not fit leaves an
// empty text and -302, and the byte after the buffer is never touched.
TEST_F(DecimalText, BuffersAreNeverOverrun) {
  Decimal x = MakeDecimal(true, (static_cast<u128>(1) << 80) - 1, 0);
  // 53 characters: a sign, 25 digits, 8 separators, the point and 18 places. With the terminating
  // null it needs 54 bytes.
  const std::string full = "-1,208,925,819,614,629,174,706,175.000000000000000000";
  for (std::size_t size = 1; size <= full.size() + 1; ++size) {
    // One byte more than the function is told about serves as a guard and has to keep its 'Z'.
    std::vector<char> buf(size + 1, 'Z');
    char* got = DecToGroupedFixed(buf.data(), size, &x, 18);
    EXPECT_EQ(buf[size], 'Z') << size;
    // Strictly greater, because the terminating null needs a byte too: a buffer of exactly 53 must
    // fail.
    if (size > full.size()) {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(buf.data()), full);
      EXPECT_EQ(Codes(), "");
    } else {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(buf[0], '\0');
      EXPECT_EQ(Codes(), "-302");
    }
  }
  // DecToString's longest form: a sign and 28 places of 25 digits.
  Decimal y = MakeDecimal(true, (static_cast<u128>(1) << 80) - 1, 28);
  const std::string longest = "-0.0001208925819614629174706175";
  for (std::size_t size = 1; size <= longest.size() + 1; ++size) {
    std::vector<char> buf(size + 1, 'Z');
    char* got = DecToString(buf.data(), size, &y);
    EXPECT_EQ(buf[size], 'Z') << size;
    EXPECT_EQ(std::string(buf.data()), size > longest.size() ? longest : "") << size;
    EXPECT_EQ(got != nullptr, size > longest.size()) << size;
    EXPECT_EQ(Codes(), size > longest.size() ? "" : "-302") << size;
  }
  // The formatter's longest form: parentheses around the longest grouped text.
  char buf[kDecTextSize];
  int n = DecFormat(buf, sizeof buf, "%a.*Rv", 18, &x);
  EXPECT_EQ(std::string(buf), "(" + full.substr(1) + ")");
  // The parentheses replace the sign, so the text is one character longer than full: 53 - 1 + 2 =
  // 54.
  EXPECT_EQ(n, static_cast<int>(full.size()) + 1);
  EXPECT_LT(static_cast<std::size_t>(n), kDecTextSize);
  char small[8] = "";
  std::memset(small, 'Z', sizeof small);
  // The formatter is told 5 of the 8 bytes. Unlike the functions above it keeps what fits, four
  // characters and the null, so the byte at index 5 must remain untouched.
  n = DecFormat(small, 5, "%a.*Rv", 18, &x);
  EXPECT_EQ(n, 4);
  EXPECT_STREQ(small, "(1,2");
  EXPECT_EQ(small[5], 'Z');
  EXPECT_EQ(Codes(), "-302");
}

TEST_F(DecimalText, FixedAndGrouped) {
  char buf[kDecTextSize];
  // Places outside 0 to 18 are clamped and reported with -313: 20 becomes 18, and -1 becomes 0,
  // where 0.7 rounds to 1 and adds -308. The sign follows the rounded value: -0.001 at two places
  // is 0.00, while -0.005 rounds to -0.01.
  struct Case {
    u128 m;
    int scale;
    bool neg;
    int places;
    const char *fixed, *grouped, *codes;
  } cases[] = {
      {2345, 3, false, 2, "2.35", "2.35", "-308"},
      {2, 0, false, 3, "2.000", "2.000", ""},
      {250, 2, false, 1, "2.5", "2.5", "-308"},  // dropped zeros count too
      {1234567891, 3, false, 2, "1234567.89", "1,234,567.89", "-308"},
      {999, 0, false, 0, "999", "999", ""},
      {1000, 0, true, 0, "-1000", "-1,000", ""},
      {123456, 0, false, 0, "123456", "123,456", ""},
      {1, 3, true, 2, "0.00", "0.00", "-308"},  // rounded to zero: no sign
      {5, 3, true, 2, "-0.01", "-0.01", "-308"},
      {7, 1, false, 20, "0.700000000000000000", "0.700000000000000000", "-313"},
      {7, 1, false, -1, "1", "1", "-313,-308"},
  };
  for (const Case& c : cases) {
    Decimal x = MakeDecimal(c.neg, c.m, c.scale);
    DecToFixed(buf, &x, c.places);
    EXPECT_STREQ(buf, c.fixed) << Canon(x) << " " << c.places;
    // Kept aside before the grouped call, because both forms have to produce the same reports
    // separately.
    std::string fixedCodes = Codes();
    DecToGroupedFixed(buf, &x, c.places);
    EXPECT_STREQ(buf, c.grouped) << Canon(x) << " " << c.places;
    EXPECT_EQ(fixedCodes, c.codes) << Canon(x);
    EXPECT_EQ(Codes(), c.codes) << Canon(x);
  }
  Decimal x = MakeDecimal(false, 1234567891, 3);
  Use(',', '.');
  EXPECT_STREQ(DecToGroupedFixed(buf, &x, 2), "1.234.567,89");
  Use('.', '\0');
  EXPECT_STREQ(DecToGroupedFixed(buf, &x, 2), "1234567.89");
  // Drops the precision reports of the two rounded texts above.
  g_codes.clear();
}

TEST_F(DecimalText, Formatter) {
  char buf[kDecTextSize];
  Decimal pct = MakeDecimal(false, 125, 1), neg = MakeDecimal(true, 12345, 1), pos = MakeDecimal(false, 12345, 1);
  Decimal tiny = MakeDecimal(true, 1, 3), zero = MakeDecimal(false, 0, 0);
  // The precision comes before the pointer in the argument list. The returned 5 counts the
  // characters of 12.5% without the null; "%%" writes a single percent sign.
  EXPECT_EQ(DecFormat(buf, sizeof buf, "%.*Rt%%", 1, &pct), 5);
  EXPECT_STREQ(buf, "12.5%");
  DecFormat(buf, sizeof buf, "%a.*Rv", 2, &neg);
  EXPECT_STREQ(buf, "(1,234.50)");
  DecFormat(buf, sizeof buf, "%a.*Rv", 2, &pos);
  // The blanks stand where a negative number has its parentheses, so both forms are 10 characters
  // wide.
  EXPECT_STREQ(buf, " 1,234.50 ");
  DecFormat(buf, sizeof buf, "%.*Rv", 0, &neg);
  EXPECT_STREQ(buf, "-1,235");
  EXPECT_EQ(Codes(), "-308");
  // The sign is decided before rounding.
  DecFormat(buf, sizeof buf, "%.*Rt|%a.*Rv", 2, &tiny, 2, &tiny);
  EXPECT_STREQ(buf, "-0.00|(0.00)");
  EXPECT_EQ(Codes(), "-308,-308");
  DecFormat(buf, sizeof buf, "%a.*Rt", 1, &zero);
  // Zero is not negative and gets the blanks.
  EXPECT_STREQ(buf, " 0.0 ");
  Decimal bad = pos;
  bad.scale = 30;
  // The cast makes the null a pointer of the expected type in the variadic call. Both conversions
  // must consume their two arguments even when they fail, or the second would read the wrong ones.
  DecFormat(buf, sizeof buf, "<%.*Rt><%.*Rt>", 2, static_cast<const Decimal*>(nullptr), 2, &bad);
  EXPECT_STREQ(buf, "<(null)><(null)>");
  EXPECT_EQ(Codes(), "-301,-303");
  // Anything else after '%' is plain text and takes no argument.
  DecFormat(buf, sizeof buf, "%d %.2Rt 100%", 1, &pos);
  EXPECT_STREQ(buf, "%d %.2Rt 100%");
  EXPECT_EQ(DecFormat(buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(DecFormat(nullptr, 10, "x"), 0);
  EXPECT_EQ(Codes(), "-302,-302");
  Use(',', '.');
  DecFormat(buf, sizeof buf, "%a.*Rv", 2, &neg);
  EXPECT_STREQ(buf, "(1.234,50)");
}

// Quotients may reach 2^80; their text must read back unchanged.
TEST_F(DecimalText, QuotientsSurviveTheirText) {
  Decimal nine = MakeDecimal(false, 9000000000000000000ull, 0), one = MakeDecimal(false, 1, 0), q;
  char buf[kDecTextSize];
  for (int i = 0; i < 3; ++i) {
    // The first pass divides nine, the later ones divide q in place. Each adds one place, so after
    // three the magnitude is 9 * 10^21, beyond 64 bits but well below 2^80.
    ASSERT_TRUE(DecDivide(&q, i ? &q : &nine, &one));
    ASSERT_TRUE(DecToString(buf, &q));
    Decimal back;
    ASSERT_TRUE(DecFromString(&back, buf)) << buf;
    // Canon compares the scale as well, so zeros lost at the end of the text would show.
    EXPECT_EQ(Canon(back), Canon(q)) << buf;
  }
  EXPECT_STREQ(buf, "9000000000000000000.000");
  EXPECT_EQ(Codes(), "");
}

}  // namespace
