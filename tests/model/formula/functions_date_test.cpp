// The date and time @functions, their edge cases, and a cross-check of
// @DATE, @YEAR, @MONTH, @DAY and @WEEKDAY against the civil calendar of the
// C++ library (an independent implementation of the Gregorian calendar).
#include "model/formula/functions_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "model/formula/bytecode.h"
#include "model/formula/compiler.h"
#include "model/formula/evaluator.h"
#include "model/values/value.h"
#include "tests/model/formula/formula_fixture.h"

namespace kw {
namespace {

namespace chr = std::chrono;

// Runs formula texts through the whole path, compile then evaluate then display, so that numbers,
// ERR, NA, blanks and compile failures can all be compared as plain strings. The base fixture
// supplies env, whose clock the @NOW test sets.
class DateFunctionsTest : public kwtest::FormulaTest {
 protected:
  // Gives a different string for each way a text can end: a compile error carries its number, a
  // conclusion without a value gives "<blank>", and anything else gives the display text. That
  // text is held in a std::string before the value and the code are freed.
  std::string Run(const std::string& text) {
    std::uint16_t error = 0;
    Moniker code = CompileFormula(text.c_str(), &error);
    if (!code) return "compile error " + std::to_string(error);
    Moniker v = EvaluateConclusion(code);
    std::string r = v ? kwtest::Display(v) : "<blank>";
    ValueFree(v);
    BytecodeFree(code);
    return r;
  }
  // The number a formula gives, or a huge value when it gives none.
  long RunLong(const std::string& text) {
    std::string r = Run(text);
    char* end = nullptr;
    long n = std::strtol(r.c_str(), &end, 10);
    return *end ? -999999 : n;
  }
};

// Day number of a civil date: days from 30 December 1899.
long Serial(int y, int m, int d) {
  // Callers pass dates that exist. The difference of two sys_days is a whole number of days and is
  // negative before the base: 31 December 1991 gives 33603, 1 January 1800 gives -36522.
  chr::sys_days day = chr::year{y} / chr::month{static_cast<unsigned>(m)} / chr::day{static_cast<unsigned>(d)};
  chr::sys_days base = chr::year{1899} / chr::December / chr::day{30};
  return (day - base).count();
}

// The result is the exact string that Run returns, so ERR and NA are written like any other
// answer.
struct Case {
  const char* text;
  std::string result;
};

class DateFunctionsTable : public DateFunctionsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DateFunctionsTable, GivesItsResult) { EXPECT_EQ(Run(GetParam().text), GetParam().result) << GetParam().text; }

// Years below 200 count from 1900, so 91 is 1991 and 150 is 2050. Month 0 is the December before,
// which makes month -12 of 2020 December 2018. Arguments round to the nearest whole number (2.6 to
// 3, 3.5 to 4, and 5.6 hours to 6, or 0.25 of a day), while @WEEKDAY drops the fraction: 0.99 is
// still day 0, a Saturday, hence 7. Hours, minutes and seconds out of range give ERR and do not
// roll over as months and days do.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateFunctionsTable,
    ::testing::Values(
        Case{"@DATE(91,1,1)", std::to_string(Serial(1991, 1, 1))},
        Case{"@DATE(150,1,1)", std::to_string(Serial(2050, 1, 1))},
        Case{"@DATE(2020,2,30)", std::to_string(Serial(2020, 3, 1))},
        Case{"@DATE(2020,13,1)", std::to_string(Serial(2021, 1, 1))},
        Case{"@DATE(2020,0,1)", std::to_string(Serial(2019, 12, 1))},
        Case{"@DATE(2020,24,1)", std::to_string(Serial(2021, 12, 1))},
        Case{"@DATE(2020,-12,1)", std::to_string(Serial(2018, 12, 1))},
        Case{"@DATE(2020,3,0)", std::to_string(Serial(2020, 2, 29))},
        Case{"@DATE(2020,4,31)", std::to_string(Serial(2020, 5, 1))},
        Case{"@DATE(2020.4,2.6,3.5)", std::to_string(Serial(2020, 3, 4))},
        Case{"@DATE(1800,1,1)", "-36522"}, Case{"@DATE(2099,12,31)", "73050"},
        Case{"@DATE(1799,12,31)", "ERR"}, Case{"@DATE(1800,1,0)", "ERR"},
        Case{"@DATE(2099,12,32)", "ERR"}, Case{"@DATE(2100,1,1)", "ERR"},
        Case{"@DATE(40000,1,1)", "ERR"}, Case{"@DATE(\"x\",1,1)", "ERR"}, Case{"@DATE(@NA,1,1)", "NA"},
        Case{"@WEEKDAY(0)", "7"}, Case{"@WEEKDAY(1)", "1"}, Case{"@WEEKDAY(-36522)", "4"},
        Case{"@WEEKDAY(0.99)", "7"},
        Case{"@TIME(24,0,0)", "ERR"}, Case{"@TIME(6,0,0)", "0.25"}, Case{"@TIME(12,0,0)", "0.5"},
        Case{"@TIME(23,59,59)", "0.999988425925925926"}, Case{"@TIME(0,60,0)", "ERR"},
        Case{"@TIME(0,0,-1)", "ERR"}, Case{"@TIME(5.6,0,0)", "0.25"},
        Case{"@HOUR(0.75)", "18"}, Case{"@MINUTE(0.75+1/1440)", "1"}, Case{"@SECOND(@TIME(1,2,3))", "3"},
        Case{"@YEAR(\"12/31/91\")", "1991"}, Case{"@MONTH(\"12/31/91\")", "12"}, Case{"@DAY(\"12/31/91\")", "31"},
        Case{"@YEAR(33603)", "1991"}, Case{"@YEAR(\"Jan 1991\")", "1991"}, Case{"@HOUR(\"10:30 PM\")", "22"},
        Case{"@YEAR(\"not a date\")", "ERR"}, Case{"@YEAR(73051)", "ERR"}, Case{"@YEAR(-36523)", "ERR"},
        Case{"@YEAR(-1.5)", "ERR"}, Case{"@YEAR(Yes)", "ERR"}, Case{"@YEAR(@ERR)", "ERR"},
        Case{"@DATEVALUE(\"12/31/1991 10:30\")", "33603"}, Case{"@DATEVALUE(\"10:30\")", "0"},
        Case{"@DATEVALUE(33603)", "ERR"}, Case{"@DATEVALUE(@NA)", "NA"}, Case{"@DATEVALUE(\"x\")", "ERR"},
        Case{"@TIMEVALUE(\"6:00 PM\")", "0.75"}, Case{"@TIMEVALUE(\"12/31/1991 6:00\")", "0.25"},
        Case{"@TIMEVALUE(0.5)", "ERR"}, Case{"@TIMEVALUE(@ERR)", "ERR"}));

// Reaches the same day by two routes, as a text and as the number @DATEVALUE makes of it. 3/1/1900
// is day 61 because 1900 had no 29 February, 12/31/1805 becomes the negative -34332 inside the
// second formula, and the time in the last text must not disturb the date.
TEST_F(DateFunctionsTest, AYearOfANumberAndOfADateTextAgree) {
  for (const char* text : {"3/1/1900", "2/29/2000", "12/31/1805", "7/4/1976 13:05"}) {
    std::string y = Run("@YEAR(\"" + std::string(text) + "\")");
    std::string serial = Run("@DATEVALUE(\"" + std::string(text) + "\")");
    EXPECT_EQ(Run("@YEAR(" + serial + ")"), y) << text;
    EXPECT_EQ(Run("@MONTH(" + serial + ")"), Run("@MONTH(\"" + std::string(text) + "\")")) << text;
  }
}

// 18:00 is three quarters of a day, so the expected text is the day number followed by ".75". The
// other two clocks stand one day outside the range on either side, where @NOW has no date to give.
TEST_F(DateFunctionsTest, NowReadsTheClock) {
  env.SetLocalTime(plat::CivilTime{2021, 6, 15, 18, 0, 0, 0});
  EXPECT_EQ(Run("@NOW"), std::to_string(Serial(2021, 6, 15)) + ".75");
  EXPECT_EQ(Run("@HOUR(@NOW)"), "18");
  env.SetLocalTime(plat::CivilTime{2100, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(Run("@NOW"), "ERR");
  env.SetLocalTime(plat::CivilTime{1799, 12, 31, 0, 0, 0, 0});
  EXPECT_EQ(Run("@NOW"), "ERR");
}

// Every day of the range: its year, month and day and its weekday.
TEST_F(DateFunctionsTest, EveryDayAgreesWithTheCivilCalendar) {
  std::uint16_t error = 0;
  Moniker field = kwtest::FakeFields::Field("Day");
  // Packs four results into one number so that each day needs a single evaluation of code compiled
  // once; only the field's value changes. 31 December 1991, a Tuesday, gives
  // ((1991*100+12)*100+31)*10+3 = 199112313.
  Moniker code = CompileFormula("+((@YEAR(Day)*100+@MONTH(Day))*100+@DAY(Day))*10+@WEEKDAY(Day)", &error);
  ASSERT_NE(code, 0);
  chr::sys_days base = chr::year{1899} / chr::December / chr::day{30};
  for (long n = -36522; n <= 73050; ++n) {
    Decimal d;
    DecFromLong(&d, n);
    kwtest::FakeFields::SetValue(field, ValueFromDecimal(&d));
    Moniker v = EvaluateConclusion(code);
    Decimal r;
    ASSERT_TRUE(v && ValueGetDecimal(v, &r)) << n;
    long got = DecToLong(&r);
    ValueFree(v);
    chr::year_month_day ymd{base + chr::days{n}};
    // c_encoding counts from 0 for Sunday to 6 for Saturday, so adding 1 gives the 1 to 7 that
    // @WEEKDAY returns.
    unsigned weekday = chr::weekday{base + chr::days{n}}.c_encoding() + 1;  // 1 = Sunday
    long want = ((static_cast<int>(ymd.year()) * 100L + static_cast<unsigned>(ymd.month())) * 100 +
                 static_cast<unsigned>(ymd.day())) * 10 + weekday;
    ASSERT_EQ(got, want) << "day " << n;
  }
  BytecodeFree(code);
}

// @DATE of random years, months and days, months and days out of range
// included, against the calendar's own arithmetic.
TEST_F(DateFunctionsTest, DateRollsMonthsAndDaysAsTheCalendarDoes) {
  // The fixed seed repeats the same 20000 dates on each run, so a failure can be reproduced.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> year(1790, 2110), month(-30, 40), day(-40, 70);
  chr::sys_days base = chr::year{1899} / chr::December / chr::day{30};
  int valid = 0;
  for (int i = 0; i < 20000; ++i) {
    int y = year(rng), m = month(rng), d = day(rng);
    // Taking the remainder by 200 maps 1790 to 190 and 2000 to 0, which puts every tenth case
    // under the rule that adds 1900.
    if (i % 10 == 0) y = y % 200;  // two- and three-digit years
    int fullYear = y < 200 ? y + 1900 : y;
    // Adding months to a year_month carries into the year: month 0 is January less one month, the
    // December before, and month 13 is the next January.
    chr::year_month first = chr::year{fullYear} / chr::January + chr::months{m - 1};
    chr::sys_days monthStart = first / chr::day{1};
    long serial = (monthStart + chr::days{d - 1} - base).count();
    int firstYear = static_cast<int>(first.year());
    // The year is checked after the months have rolled but before the days are added, and the
    // final day is checked as well. @DATE(2100,1,0) would land on 31 December 2099, inside the
    // range, yet ERR is expected because its month belongs to 2100.
    bool ok = firstYear >= 1800 && firstYear <= 2099 && serial >= -36522 && serial <= 73050;
    std::string text = "@DATE(" + std::to_string(y) + "," + std::to_string(m) + "," + std::to_string(d) + ")";
    std::string want = ok ? std::to_string(serial) : "ERR";
    ASSERT_EQ(Run(text), want) << text;
    valid += ok;
  }
  // Keeps the test meaningful: if most draws fell out of range, the loop would mainly compare ERR
  // with ERR.
  EXPECT_GT(valid, 15000);
}

}  // namespace
}  // namespace kw
