// The international settings as they are read from WIN.INI [intl] and
// SYSTEM.INI [boot]: defaults, limits, the allowed separators and the two
// clocks.
#include <gtest/gtest.h>

#include <string>

#include "model/intl/intl.h"
#include "platform/test_env.h"
#include "resources/string_table.h"

using namespace kw;

namespace {

// Writes one key of WIN.INI [intl] in the test environment; IntlRead and IntlReload see it only
// when they are called afterwards.
void Set(plat::ScopedTestEnv& env, const char* key, const char* value) {
  env->SetProfile("WIN.INI", "intl", key, value);
}

TEST(Intl, DefaultsWhenNothingIsSet) {
  plat::ScopedTestEnv env;
  env->UseMemoryProfile();
  IntlSettings s;
  // Two fields are dirtied first, so the checks below prove that IntlRead writes a default for a
  // missing key and does not just leave the field alone.
  s.iCountry = 99;
  s.sCurrency[0] = 'X';
  IntlRead(&s);
  EXPECT_EQ(s.iCurrDigits, 2);
  EXPECT_EQ(s.iNegCurr, 0);
  EXPECT_STREQ(s.sCurrency, "$");
  EXPECT_STREQ(s.szDecimal, ".");
  EXPECT_STREQ(s.sThousand, ",");
  EXPECT_STREQ(s.sList, ",");
  EXPECT_EQ(s.iTime, 0);
  EXPECT_EQ(s.iTLZero, 0);
  EXPECT_STREQ(s.sAmWord, "AM");
  EXPECT_STREQ(s.sPmWord, "PM");
  EXPECT_STREQ(s.s24Suffix, "");
  EXPECT_STREQ(s.sTime, ":");
  EXPECT_STREQ(s.sDate, "/");
  EXPECT_STREQ(s.sShortDate, "M/d/yy");
  EXPECT_STREQ(s.sLongDate, "dddd, MMMM d, yyyy");
  EXPECT_EQ(s.iCountry, 1);
  EXPECT_STREQ(s.szLanguageDll, "");
}

TEST(Intl, AEuropeanSetting) {
  plat::ScopedTestEnv env;
  Set(env, "iCurrDigits", "3");
  Set(env, "iNegCurr", "8");
  Set(env, "sCurrency", "kr");
  Set(env, "sDecimal", ",");
  Set(env, "sThousand", ".");
  Set(env, "sList", ";");
  Set(env, "s1159", "fm");
  Set(env, "s2359", "em");
  Set(env, "iTLZero", "1");
  Set(env, "sTime", ".");
  Set(env, "sDate", "-");
  Set(env, "sShortDate", "yyyy-MM-dd");
  Set(env, "sLongDate", "'den 'd MMMM yyyy");
  Set(env, "iCountry", "46");
  env->SetProfile("SYSTEM.INI", "boot", "language.dll", "langsca.dll");
  IntlSettings s;
  IntlRead(&s);
  EXPECT_EQ(s.iCurrDigits, 3);
  EXPECT_EQ(s.iNegCurr, 8);
  EXPECT_STREQ(s.sCurrency, "kr");
  EXPECT_STREQ(s.szDecimal, ",");
  EXPECT_STREQ(s.sThousand, ".");
  EXPECT_STREQ(s.sList, ";");
  EXPECT_EQ(s.iTLZero, 1);
  EXPECT_STREQ(s.sAmWord, "fm");
  EXPECT_STREQ(s.sPmWord, "em");
  // iTime is not set, so the 12-hour clock holds: s2359 goes to sPmWord and the suffix stays
  // empty.
  EXPECT_STREQ(s.s24Suffix, "");
  EXPECT_STREQ(s.sTime, ".");
  EXPECT_STREQ(s.sDate, "-");
  EXPECT_STREQ(s.sShortDate, "yyyy-MM-dd");
  EXPECT_STREQ(s.sLongDate, "'den 'd MMMM yyyy");
  EXPECT_EQ(s.iCountry, 46);
  EXPECT_STREQ(s.szLanguageDll, "langsca.dll");
}

// Only the first character counts: ",x" is taken as ",", while "x," falls back to the default ".".
// The decimal separator refuses ";" and the list separator refuses ":", and both then take their
// defaults.
TEST(Intl, OnlyTheAllowedSeparators) {
  struct Case {
    const char *decimal, *list, *wantDecimal, *wantList;
  } cases[] = {
      {";", ":", ".", ","}, {",", ";", ",", ";"}, {"", "", ".", ","}, {",x", ";;", ",", ";"}, {"x,", "a", ".", ","},
  };
  for (const Case& c : cases) {
    // A new environment for each case keeps the keys of one case out of the next.
    plat::ScopedTestEnv env;
    Set(env, "sDecimal", c.decimal);
    Set(env, "sList", c.list);
    IntlSettings s;
    IntlRead(&s);
    EXPECT_STREQ(s.szDecimal, c.wantDecimal) << "'" << c.decimal << "'";
    EXPECT_STREQ(s.sList, c.wantList) << "'" << c.list << "'";
  }
}

// What is too long is cut without an error: the currency keeps 7 characters, the thousands
// separator 1, the morning word 8, a date picture 39 and the DLL name 19.
TEST(Intl, LongValuesAreCut) {
  plat::ScopedTestEnv env;
  Set(env, "sCurrency", "ABCDEFGHIJ");
  Set(env, "sThousand", "'x");
  Set(env, "s1159", "morning-word");
  Set(env, "sShortDate", std::string(60, 'd').c_str());
  env->SetProfile("SYSTEM.INI", "boot", "language.dll", "abcdefghijklmnopqrstuvwxyz.dll");
  IntlSettings s;
  IntlRead(&s);
  EXPECT_STREQ(s.sCurrency, "ABCDEFG");
  EXPECT_STREQ(s.sThousand, "'");
  EXPECT_STREQ(s.sAmWord, "morning-");
  EXPECT_EQ(std::string(s.sShortDate), std::string(39, 'd'));
  EXPECT_STREQ(s.szLanguageDll, "abcdefghijklmnopqrs");
}

// Leading blanks and a plus sign are skipped and digits are read up to the first other character,
// so " 12x" gives 12. Text without digits and negative numbers give 0, and a number that is too
// large stops at 32767.
TEST(Intl, NumbersAsTheProfileReadsThem) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {{"7", 7}, {" 12x", 12}, {"abc", 0}, {"-5", 0}, {"", 0}, {"99999999999", 32767}, {"+3", 3}};
  for (const Case& c : cases) {
    plat::ScopedTestEnv env;
    Set(env, "iNegCurr", c.text);
    IntlSettings s;
    IntlRead(&s);
    EXPECT_EQ(s.iNegCurr, c.want) << "'" << c.text << "'";
  }
}

TEST(Intl, TheTwentyFourHourClock) {
  plat::ScopedTestEnv env;
  Set(env, "iTime", "1");
  Set(env, "s1159", "morn");
  Set(env, "s2359", "hrs");
  IntlSettings s;
  IntlRead(&s);
  char am[16], pm[16];
  StringLoad(3312, am, sizeof am);
  StringLoad(3313, pm, sizeof pm);
  EXPECT_EQ(s.iTime, 1);
  // The words come from the string table, and s2359 becomes the suffix.
  EXPECT_STREQ(s.sAmWord, am);
  EXPECT_STREQ(s.sPmWord, pm);
  // Guards the comparison with the string table: if the table held "morn" as well, that check
  // could not tell the two sources apart.
  EXPECT_STRNE(s.sAmWord, "morn");
  EXPECT_STREQ(s.s24Suffix, "hrs");
}

TEST(Intl, ReloadSetsTheSeparatorsInForce) {
  // No fixture restores the settings here and Intl() is shared by the whole process, so the old
  // ones are kept and put back at the end.
  IntlSettings saved = Intl();
  {
    plat::ScopedTestEnv env;
    Set(env, "sDecimal", ",");
    Set(env, "sThousand", " ");
    IntlReload();
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(ThousandsSeparator(), ' ');
    {
      // While this object lives, the decimal separator is '.' and there is no thousands separator,
      // though the settings in force say ',' and ' '.
      ScopedFileDecimalPoint file;
      EXPECT_EQ(DecimalSeparator(), '.');
      EXPECT_EQ(ThousandsSeparator(), '\0');
    }
    Set(env, "sThousand", "");
    IntlReload();
    EXPECT_EQ(ThousandsSeparator(), '\0') << "empty: none";
    Set(env, "sThousand", ",");
    IntlReload();
    // sDecimal is still ",", so a thousands separator of "," would make a number ambiguous and is
    // dropped.
    EXPECT_EQ(ThousandsSeparator(), '\0') << "equal to the decimal separator: none";
  }
  Intl() = saved;
}

}  // namespace
