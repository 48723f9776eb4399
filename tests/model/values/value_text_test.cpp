// Display texts of values by field format, under two sets of settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/decimal/decimal_text.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "tests/model/intl/intl_cases.h"
#include "tests/model/model_fixture.h"

namespace kw {
namespace {

// Turns values into display texts for a field format and compares them with fixed strings.
// Separators, currency shape and date order come from Intl(), so the display tests choose their
// settings before converting. Number keeps each value it makes in made_, which TearDown frees
// before the base class takes down the rest, while Text frees the converted text itself. The last
// tests cover the database column texts, which are written into a caller's buffer and stay the
// same under both settings.
class ValueTextTest : public kwtest::LockedModelTest {
 protected:
  void TearDown() override {
    for (Moniker v : made_) ValueFree(v);
    kwtest::LockedModelTest::TearDown();
  }
  // A number value from a text with a decimal point.
  Moniker Number(const char* text) {
    ScopedFileDecimalPoint point;
    Decimal d;
    EXPECT_NE(DecFromString(&d, text), nullptr) << text;
    // The list owns the value, so callers must not free it.
    made_.push_back(ValueFromDecimal(&d));
    return made_.back();
  }
  // With FormatDateTime, places is the number of the date or time format, not a count of decimals.
  // With raw set, a literal keeps its quotes.
  std::string Text(Moniker v, std::uint16_t format, std::uint16_t places, bool raw = false) {
    Moniker m = ValueToText(v, raw, format, places);
    std::string s = static_cast<const char*>(MonikerPtr(m));
    MonikerStrFree(m);
    return s;
  }
  std::vector<Moniker> made_;
};

struct Case {
  const char* number;
  std::uint16_t format, places;
  const char* text;
};

TEST_F(ValueTextTest, NumbersUnitedStates) {
  kwtest::UseUsSettings();
  // General ignores places and drops trailing zeros. Percent multiplies by 100 first, so 0.125
  // with one place is 12.5%. Positive financial and currency amounts end in a blank where negative
  // ones have the closing parenthesis, which keeps the digits aligned.
  const Case cases[] = {
      {"2.50", FormatGeneral, 0, "2.5"},
      {"2.50", FormatGeneral, 4, "2.5"},
      {"-0.5", FormatGeneral, 0, "-0.5"},
      {"1234567.125", FormatGeneral, 0, "1234567.125"},
      {"0.125", FormatPercent, 1, "12.5%"},
      {"0.5", FormatPercent, 0, "50%"},
      {"1234.5", FormatFixed, 2, "1234.50"},
      {"2.345", FormatFixed, 2, "2.35"},
      {"-0.001", FormatFixed, 2, "-0.00"},
      {"1234.5", FormatFinancial, 2, "1,234.50 "},
      {"-1234.5", FormatFinancial, 2, "(1,234.50)"},
      {"5", FormatCurrency, 2, "$5.00 "},
      {"-5", FormatCurrency, 2, "($5.00)"},
      {"1234.5", FormatCurrency, 2, "$1,234.50 "},
      {"7", FormatScrolling, 3, "7"},  // the other formats show numbers as General
      {"7.10", FormatButton, 3, "7.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(Number(c.number), c.format, c.places), c.text)
        << c.number << " format " << c.format << " places " << c.places;
}

TEST_F(ValueTextTest, NumbersDecimalComma) {
  kwtest::UseEuropeanSettings();
  // The negative shape of these settings has only a leading minus, so a positive currency amount
  // needs no blank at its end.
  const Case cases[] = {
      {"2.50", FormatGeneral, 0, "2,5"},
      {"1234.5", FormatFixed, 2, "1234,50"},
      {"1234.5", FormatFinancial, 2, "1.234,50 "},
      {"0.125", FormatPercent, 1, "12,5%"},
      {"-5", FormatCurrency, 2, "-5,00DM"},
      {"5", FormatCurrency, 2, "5,00DM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(Number(c.number), c.format, c.places), c.text)
        << c.number << " format " << c.format << " places " << c.places;
}

TEST_F(ValueTextTest, EveryCurrencyShape) {
  kwtest::UseUsSettings();
  // Each pair is the negative and the positive text for the iNegCurr of that row. A parenthesis or
  // minus behind the first character leaves a blank in the positive text, as $-5.00 becomes $
  // 5.00; one at the front just goes.
  const char* const expect[][2] = {
      {"($5.00)", "$5.00 "}, {"-$5.00", "$5.00"}, {"$-5.00", "$ 5.00"}, {"$5.00-", "$5.00 "},
      {"(5.00$)", "5.00$ "}, {"-5.00$", "5.00$"}, {"5.00-$", "5.00 $"}, {"5.00$-", "5.00$ "},
      {"($5.00)", "$5.00 "},  // beyond the table: the shapes of 0
  };
  for (int shape = 0; shape <= 8; ++shape) {
    Intl().iNegCurr = shape;
    EXPECT_EQ(Text(Number("-5"), FormatCurrency, 2), expect[shape][0]) << shape;
    EXPECT_EQ(Text(Number("5"), FormatCurrency, 2), expect[shape][1]) << shape;
  }
  // A number below the table falls back to shape 0, like one above it.
  Intl().iNegCurr = -3;
  EXPECT_EQ(Text(Number("-5"), FormatCurrency, 2), "($5.00)");
}

TEST_F(ValueTextTest, LongTextsAreNotCut) {
  kwtest::UseUsSettings();
  // The largest magnitude a quotient can have: 25 digits.
  Decimal big{1, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
  Moniker v = ValueFromDecimal(&big);
  made_.push_back(v);
  // Five words of 0xFFFF are 2^80 - 1, or 1208925819614629174706175. With 18 places, 8 commas, the
  // point, the sign and the parentheses, the currency text below reaches 55 characters.
  EXPECT_EQ(Text(v, FormatFinancial, 4), "(1,208,925,819,614,629,174,706,175.0000)");
  EXPECT_EQ(Text(v, FormatGeneral, 0), "-1208925819614629174706175");
  EXPECT_EQ(Text(v, FormatCurrency, 18), "($1,208,925,819,614,629,174,706,175.000000000000000000)");
}

TEST_F(ValueTextTest, DateAndTimeFormats) {
  kwtest::UseUsSettings();
  // The whole part of a serial counts days and the fraction is the time: 0.7500115740740741 is
  // 64801 of 86400 seconds, or 18:00:01. Format 2 shortens 1991 to 91 but writes 2005 and 1800 in
  // full.
  struct DateCase { const char* serial; std::uint16_t format; const char* text; } cases[] = {
      {"33603", 0, "12/31/91"},
      {"33603", 1, "December 31, 1991"},
      {"33603", 2, "31-Dec-91"},
      {"38717", 2, "31-Dec-2005"},
      {"-36522", 2, "1-Jan-1800"},
      {"33603", 3, "31-Dec"},
      {"33603", 4, "Dec-91"},
      {"0.75", 5, "6:00 PM"},
      {"0.25", 5, "6:00 AM"},
      {"0", 5, "12:00 AM"},
      {"0.5", 5, "12:00 PM"},
      {"0.75", 6, "6:00:00 PM"},
      {"0.75", 7, "18:00 "},
      {"0.7500115740740741", 8, "18:00:01 "},
      {"33603.75", 9, "12/31/91 18:00"},
      {"33603", 10, "12/31/91"},  // unknown formats act as 0
      {"33603.5", 0, "12/31/91"},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(Text(Number(c.serial), FormatDateTime, c.format), c.text) << c.serial << " format " << c.format;
  // This setting gives the 12-hour format a leading zero; the 24-hour one has it here too.
  Intl().iTLZero = 1;
  EXPECT_EQ(Text(Number("0.25"), FormatDateTime, 5), "06:00 AM");
  EXPECT_EQ(Text(Number("0.25"), FormatDateTime, 7), "06:00 ");
}

TEST_F(ValueTextTest, AnEmptyTimeSeparatorKeepsTheWholeTime) {
  kwtest::UseUsSettings();
  Intl().sTime[0] = '\0';  // WIN.INI "sTime=" with nothing after it
  // The parts simply run together, so 6:00:01 PM reads 60001 PM and no digits are lost.
  const struct { const char* serial; std::uint16_t format; const char* text; } cases[] = {
      {"0.75", 5, "600 PM"},
      {"0.7500115740740741", 6, "60001 PM"},
      {"0.75", 7, "1800 "},
      {"0.7500115740740741", 8, "180001 "},
      {"33603.75", 9, "12/31/91 1800"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(Number(c.serial), FormatDateTime, c.format), c.text) << c.format;
}

TEST_F(ValueTextTest, DatesUnderTheEuropeanSettings) {
  kwtest::UseEuropeanSettings();
  EXPECT_EQ(Text(Number("33603"), FormatDateTime, 0), "31.12.1991");
  EXPECT_EQ(Text(Number("33603"), FormatDateTime, 1), "31. December 1991");
  // The 24-hour formats end in the suffix from the settings, where the United States ones end in a
  // blank.
  EXPECT_EQ(Text(Number("0.75"), FormatDateTime, 7), "18:00 Uhr");
  EXPECT_EQ(Text(Number("0.25"), FormatDateTime, 8), "06:00:00 Uhr");
}

TEST_F(ValueTextTest, NonDatesFallBackToGeneral) {
  kwtest::UseUsSettings();
  // Whole negative serials are dates back to -36522, January 1, 1800, but one with a fraction is
  // not.
  EXPECT_EQ(Text(Number("-4.5"), FormatDateTime, 0), "-4.5") << "a negative serial with a time";
  // This would be January 1, 2100, beyond the dates that are shown.
  EXPECT_EQ(Text(Number("73051"), FormatDateTime, 0), "73051");
  EXPECT_EQ(Text(Number("1000000000000"), FormatDateTime, 0), "1000000000000");
  // 0.999995 of 86400 seconds is 86399.568, which rounds up to a full day and so has no time to
  // show.
  EXPECT_EQ(Text(Number("0.999995"), FormatDateTime, 5), "0.999995") << "rounds to 24:00:00";
  EXPECT_EQ(Text(Number("-36523"), FormatDateTime, 0), "-36523");
}

TEST_F(ValueTextTest, TextsWordsAndLiterals) {
  kwtest::UseUsSettings();
  Moniker text = kwtest::MakeText("Abc \"x\"");
  // The value itself holds the outer quotes and the doubled inner ones; they are taken off only
  // for display.
  Moniker literal = kwtest::MakeText("\"say \"\"hi\"\"\"", kTagLiteral);
  EXPECT_EQ(Text(text, FormatFixed, 2), "Abc \"x\"");
  EXPECT_EQ(Text(literal, FormatGeneral, 0), "say \"hi\"");
  EXPECT_EQ(Text(literal, FormatGeneral, 0, true), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(Text(0, FormatGeneral, 0), "");
  struct Word { std::uint8_t tag; const char* text; } words[] = {
      {kTagYes, "Yes"}, {kTagNo, "No"}, {kTagNA, "NA"}, {kTagErr, "ERR"}, {kTagOtherwise, "Otherwise"}};
  for (const Word& w : words) {
    Moniker v = kwtest::MakeWord(w.tag);
    EXPECT_EQ(Text(v, FormatCurrency, 2), w.text);
    ValueFree(v);
  }
  ValueFree(text);
  ValueFree(literal);
}

TEST_F(ValueTextTest, DamagedValuesShowErrInsteadOfStopping) {
  kwtest::UseUsSettings();
  // A number with 29 places, a number of the wrong length, an unknown tag.
  Moniker badScale = Number("1");
  // Byte 5 is the low byte of the scale. The length word stays intact, so TearDown can still free
  // the value by its size.
  static_cast<unsigned char*>(MonikerPtr(badScale))[5] = 29;
  EXPECT_EQ(Text(badScale, FormatGeneral, 0), "ERR");
  EXPECT_EQ(Text(badScale, FormatFinancial, 2), "ERR");
  // The tag says number, but the length is 4 instead of 14.
  Moniker shortNumber = kwtest::MakeText("abc", kTagNumber);
  EXPECT_EQ(Text(shortNumber, FormatGeneral, 0), "ERR");
  ValueFree(shortNumber);
  for (std::uint8_t tag : {0x22, 0x30, 0x3F, 0x41}) {
    Moniker v = kwtest::MakeWord(tag);
    EXPECT_EQ(Text(v, FormatGeneral, 0), "ERR") << int(tag);
    ValueFree(v);
  }
}

TEST_F(ValueTextTest, DisplayRestoresTheMuteState) {
  kwtest::UseUsSettings();
  Moniker v = Number("1.123456789");
  // Both states are tried, because a display that forced one of them would pass with that one
  // alone.
  DecMute(false);
  Text(v, FormatFixed, 2);
  EXPECT_FALSE(DecMuted());
  DecMute(true);
  Text(v, FormatFixed, 2);
  EXPECT_TRUE(DecMuted());
  DecMute(false);
}

TEST_F(ValueTextTest, DatabaseColumnTexts) {
  for (bool comma : {false, true}) {
    // The column text keeps month, day and four-digit year under either settings.
    if (comma) kwtest::UseEuropeanSettings(); else kwtest::UseUsSettings();
    char out[16];
    SerialToDateText(out, sizeof out, "33603");
    EXPECT_STREQ(out, "12/31/1991");
    SerialToDateText(out, sizeof out, "33603.75");
    EXPECT_STREQ(out, "12/31/1991");
    SerialToDateText(out, sizeof out, "abc");
    // A serial that gives no date fills the column with 10 blanks; a time column gets 8.
    EXPECT_STREQ(out, "          ");
    SerialToDateText(out, sizeof out, "99999");
    EXPECT_STREQ(out, "          ");
    SerialToDateText(out, sizeof out, nullptr);
    EXPECT_STREQ(out, "          ");
    SerialToTimeText(out, sizeof out, "0.5");
    EXPECT_STREQ(out, "12:00:00");
    SerialToTimeText(out, sizeof out, "33603.75");
    EXPECT_STREQ(out, "18:00:00");
    SerialToTimeText(out, sizeof out, "x");
    EXPECT_STREQ(out, "        ");
    // Nine bytes are just enough for 8 characters and the ending zero. 0.999988 of a day is
    // 86398.96 seconds, which rounds to 23:59:59; cutting the fraction would give 23:59:58.
    SerialToTimeText(out, 9, "0.999988");
    EXPECT_STREQ(out, "23:59:59");
  }
}

TEST_F(ValueTextTest, ColumnBuffersMustHoldTheText) {
  char out[16];
  // The date needs 11 bytes with its ending zero and the time 9, so each buffer is one byte short
  // and the call must end the program.
  EXPECT_DEATH(SerialToDateText(out, 10, "1"), "39-3297");
  EXPECT_DEATH(SerialToTimeText(out, 8, "1"), "39-3323");
}

}  // namespace
}  // namespace kw
