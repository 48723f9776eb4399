// Typed numbers under two sets of international settings.
#include <gtest/gtest.h>

#include <string>

#include "model/decimal/decimal_text.h"
#include "model/values/typed_number.h"
#include "tests/model/intl/intl_cases.h"
#include "tests/model/model_fixture.h"

namespace kw {
namespace {

// Feeds tables of typed texts to TypedNumberParse and compares each result with an expected
// decimal, under a decimal point, a decimal comma and a blank thousands separator. Each test
// chooses the international settings before it parses, because the meaning of separators and
// currency signs comes from them. The last two tests turn to the limits of length and range, and
// to the decimal error record and mute state, which a parse must leave alone.
class TypedNumberTest : public kwtest::LockedModelTest {};

struct Case {
  const char* text;
  const char* number;  // DecToString under a decimal point, or null: not a number
};

void RunCases(const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    Decimal d{};
    int ok = TypedNumberParse(&d, cases[i].text);
    if (!cases[i].number) {
      EXPECT_EQ(ok, 0) << "'" << cases[i].text << "'";
      continue;
    }
    // A refusal returns from this helper, so the rows after it are not run.
    ASSERT_EQ(ok, 1) << "'" << cases[i].text << "'";
    Decimal stripped, expect;
    // A row can then say 1234.5 for the typed 1,234.50, whose last zero is dropped here.
    DecStripZeros(&stripped, &d);
    {
      // The point lasts only to the end of this inner block, so the next text is parsed under the
      // test's own settings again.
      ScopedFileDecimalPoint point;
      ASSERT_NE(DecFromString(&expect, cases[i].number), nullptr);
    }
    EXPECT_EQ(DecEqual(&stripped, &expect), 1) << "'" << cases[i].text << "'";
  }
}

TEST_F(TypedNumberTest, UnitedStates) {
  kwtest::UseUsSettings();
  const Case cases[] = {
      {"$1,234.50", "1234.5"},  {"(1,234.50)", "-1234.5"}, {"-$5", "-5"},       {"5-", "-5"},
      {"12%", "0.12"},          {" 7 ", "7"},              {"(5)", "-5"},       {"5%", "0.05"},
      {"- 5", "-5"},            {"+5", "5"},               {"$ 5 -", "-5"},     {"5$", "5"},
      {"( 5 $ )", "-5"},        {"($5)", "-5"},            {"-5 $", "-5"},      {"-5%", "-0.05"},
      {"1,234,567.89", "1234567.89"}, {"1234", "1234"},    {".5", "0.5"},       {"0", "0"},
      {"5.", "5"},              {"1,234", "1234"},
      {"$-(5)", nullptr},       {"1,2", nullptr},          {"5%%", nullptr},    {"1,234,", nullptr},
      {"12,34", nullptr},       {"1,23.5", nullptr},       {"1.2.3", nullptr},  {"abc", nullptr},
      {"", nullptr},            {"   ", nullptr},          {"1 2", nullptr},    {"(5", nullptr},
      {"5)", nullptr},          {"--5", nullptr},          {"$$5", nullptr},    {"1e5", nullptr},
      {"12/31/91", nullptr},    {"10:30", nullptr},        {"yes", nullptr},    {",5", nullptr},
      {"1,,234", nullptr},      {"( $ 5 ) %", nullptr},
  };
  RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(TypedNumberTest, DecimalCommaAndPointThousands) {
  kwtest::UseEuropeanSettings();
  const Case cases[] = {
      {"1.234,50", "1234.5"}, {"1,5", "1.5"},        {"DM 5", "5"},        {"5 DM", "5"},
      {"-5DM", "-5"},         {"(1.234,5 DM)", "-1234.5"}, {",25", "0.25"}, {"1.234.567", "1234567"},
      {"1,234.5", "1.2345"},  // thousands separators count anywhere after the first separator
      {"1.5", nullptr},  {"$5", nullptr},      {"1.2,5", nullptr},
  };
  RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(TypedNumberTest, BlankThousandsSeparator) {
  // The blank both groups digits and pads: "1 234 " is 1234, while "12 34" is refused because only
  // two digits follow the separator.
  IntlSettings s;
  std::snprintf(s.szDecimal, sizeof s.szDecimal, ",");
  std::snprintf(s.sThousand, sizeof s.sThousand, " ");
  Intl() = s;
  const Case cases[] = {
      {"1 234,5", "1234.5"}, {"1 234 ", "1234"}, {" 1 234 567 $", "1234567"}, {"12 34", nullptr},
  };
  RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(TypedNumberTest, TooManyPartsOrDigitsAreNoNumber) {
  kwtest::UseUsSettings();
  Decimal d;
  EXPECT_EQ(TypedNumberParse(&d, std::string(100, '9').c_str()), 0) << "beyond the decimal range";
  // "0." and 98 ones make exactly 100 characters, the longest text taken; one more digit is
  // refused for its length alone.
  EXPECT_EQ(TypedNumberParse(&d, ("0." + std::string(98, '1')).c_str()), 1) << "100 characters round";
  EXPECT_EQ(TypedNumberParse(&d, ("0." + std::string(99, '1')).c_str()), 0) << "101 characters";
  EXPECT_EQ(TypedNumberParse(&d, " ( $ 5 ) "), 1);
  EXPECT_EQ(TypedNumberParse(nullptr, nullptr), 0);
}

TEST_F(TypedNumberTest, NeverReportsADecimalError) {
  kwtest::UseUsSettings();
  // Starting from a cleared record and no handler, a code found below can only come from these
  // parses.
  DecDefaultErrorRecord() = DecErrorRecord{0, 0};
  DecSetErrorHandler(nullptr);
  Decimal d;
  TypedNumberParse(&d, std::string(60, '9').c_str());
  TypedNumberParse(&d, "0.1234567890123456789");
  EXPECT_EQ(DecDefaultErrorRecord().code, 0);
  EXPECT_FALSE(DecMuted()) << "the mute state is given back";
}

}  // namespace
}  // namespace kw
