// Typed dates and times under two sets of international settings.
#include <gtest/gtest.h>

#include <string>

#include "model/values/date_parse.h"
#include "tests/model/model_fixture.h"

namespace kw {
namespace {

// Typed text goes through ParseDateTime and the result is checked against tables of expected
// dates. Use compiles the two pictures of an Intl into shared state, then gathers the compiled
// pictures and their input templates with the AM, PM, suffix and separator words into one
// DateParseSettings. RunCases parses each row with those settings and compares the outcome,
// written by Show, with the expected string. Because the compiled pictures are shared, each test
// calls Use for its own settings before it parses, except the last one, which builds settings with
// no pictures at all.
struct Intl {
  const char* shortDate;
  const char* longDate;
  const char* am;
  const char* pm;
  const char* suffix;
  const char* time;
};
const Intl kUs = {"M/d/yy", "dddd, MMMM d, yyyy", "AM", "PM", "", ":"};
// A 24-hour clock with a day-month-year short date and a suffix word.
const Intl kGerman = {"dd.MM.yyyy", "dddd, d. MMMM yyyy", "AM", "PM", "Uhr", ":"};

class DateParseTest : public kwtest::LockedModelTest {
 protected:

  DateParseSettings Use(const Intl& intl) {
    DatePicturesCompile(intl.shortDate, intl.longDate);
    // The four getters take no picture text, so they have to run after DatePicturesCompile. The
    // closing 2024 is the year given to text that names none: "10 Jan" becomes 2024-01-10.
    return DateParseSettings{intl.am, intl.pm, intl.suffix, intl.time, DateShortPicture(),
                             DateLongPicture(), DateInputTemplate(0), DateInputTemplate(1), 2024};
  }
};

struct Case {
  const char* text;
  const char* expect;  // "yyyy-mm-dd hh:mm:ss", or null for "not a date"
};

std::string Show(const DateTime& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                d.second);
  return buf;
}

void RunCases(const DateParseSettings& s, const Case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // A zeroed DateTime for each row keeps fields set by one case from showing up in the next
    // one's result.
    DateTime dt{};
    int ok = ParseDateTime(&dt, cases[i].text, s);
    if (cases[i].expect) {
      EXPECT_EQ(ok, 1) << "'" << cases[i].text << "'";
      // The text is compared only after a successful parse, so a refused row reports one failure
      // instead of two. EXPECT rather than ASSERT lets the rest of the table run.
      if (ok) {
        EXPECT_EQ(Show(dt), cases[i].expect) << "'" << cases[i].text << "'";
      }
    } else {
      EXPECT_EQ(ok, 0) << "'" << cases[i].text << "' gave " << Show(dt);
    }
  }
}

// A date without a time gets midnight, and a time without a date gets 30 December 1899, which is
// day number 0. With AM and PM the hour 12 is special: 12:15 AM is 00:15 and 12:15 PM stays 12:15,
// while 10:30 PM adds twelve to give 22:30. An hour of 13 with PM is refused.
TEST_F(DateParseTest, UnitedStates) {
  const Case cases[] = {
      {"12/31/91", "1991-12-31 00:00:00"},
      {"12/31/05", "1905-12-31 00:00:00"},  // two-digit years are 1900-1999
      {"12/31/1805", "1805-12-31 00:00:00"},
      {"12/31/205", nullptr},
      {"12/31/2100", nullptr},
      {"12-31-91", "1991-12-31 00:00:00"},
      {"12 / 31 / 91", "1991-12-31 00:00:00"},
      {"12/31", nullptr},
      {"2/29/2000", "2000-02-29 00:00:00"},
      {"2/29/1900", nullptr},
      {"2/30/91", nullptr},
      {"13/1/91", nullptr},
      {"Jan 1991", "1991-01-01 00:00:00"},
      {"10 Jan", "2024-01-10 00:00:00"},  // the current year
      {"Sept 3, 1991", "1991-09-03 00:00:00"},
      {"September 3, 1991", "1991-09-03 00:00:00"},
      {"sep 3 1991", nullptr},  // "ao o-o y" takes 3 as the year first
      {"sep 3, 1991", "1991-09-03 00:00:00"},
      {"3 Sep 1991", "1991-09-03 00:00:00"},
      {"3-Sep-91", "1991-09-03 00:00:00"},
      {"Septembers 3, 1991", nullptr},
      {"10:30", "1899-12-30 10:30:00"},
      {"10:30:15", "1899-12-30 10:30:15"},
      {"10:30 PM", "1899-12-30 22:30:00"},
      {"10:30PM", "1899-12-30 22:30:00"},
      {"10:30 pm", "1899-12-30 22:30:00"},
      {"10:30 p", "1899-12-30 22:30:00"},
      {"12:15 AM", "1899-12-30 00:15:00"},
      {"12:15 PM", "1899-12-30 12:15:00"},
      {"13:00 PM", nullptr},
      {"24:00", nullptr},
      {"10:60", nullptr},
      {"10:30 12/31/91", "1991-12-31 10:30:00"},
      {"12/31/91 10:30", "1991-12-31 10:30:00"},
      {"12/31/91 10:30:05 PM ", "1991-12-31 22:30:05"},
      {"12/31/91  10:30", "1991-12-31 10:30:00"},
      {"12/31/9110:30", nullptr},
      {"1991-10-17-13.45.30.000000", "1991-10-17 13:45:30"},
      {"1991-10-17-13.45.30.1234567", nullptr},
      {"1991-02-30-13.45.30.0", nullptr},
      {"yes", nullptr},
      {"Otherwise", nullptr},
      {"abc", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"5", nullptr},
      {"1.5", nullptr},
      {"12/31/91 x", nullptr},
      {"1/1/1/1/1/1/1/1/1/1/1", nullptr},  // more than 20 tokens
      {"99999999999999999999/1/91", nullptr},
  };
  RunCases(Use(kUs), cases, sizeof cases / sizeof cases[0]);
}

// The order of the short date decides here: "12/31/91" would need a month 31 and fails, though "/"
// still works as a separator in "31/12/91". The suffix word is optional, may touch the digits and
// leaves the hour as typed.
TEST_F(DateParseTest, DayMonthYearWithA24HourSuffix) {
  const Case cases[] = {
      {"31.12.1991", "1991-12-31 00:00:00"},
      {"31.12.91", "1991-12-31 00:00:00"},
      {"12/31/91", nullptr},  // the short date reads day first
      {"31/12/91", "1991-12-31 00:00:00"},
      {"3. September 1991", "1991-09-03 00:00:00"},
      {"3. Sep 1991", "1991-09-03 00:00:00"},
      {"3 Sep", "2024-09-03 00:00:00"},
      {"18:30", "1899-12-30 18:30:00"},
      {"18:30 Uhr", "1899-12-30 18:30:00"},
      {"18:30Uhr", "1899-12-30 18:30:00"},
      {"31.12.1991 18:30", "1991-12-31 18:30:00"},
      {"18:30 31.12.1991", "1991-12-31 18:30:00"},
      {"10.30", nullptr},
      {"1991-10-17-13.45.30.000000", nullptr},  // "." separates dates here
  };
  RunCases(Use(kGerman), cases, sizeof cases / sizeof cases[0]);
}

TEST_F(DateParseTest, LongWordsMatchMonthsOnly) {
  // With AM and PM words longer than two letters, short runs are month prefixes.
  const Intl intl = {"M/d/yy", "dddd, MMMM d, yyyy", "vorm", "nachm", "", ":"};
  // "na" is neither the whole word "nachm" nor the start of a month, so it is refused, while "Ja"
  // is enough for January.
  const Case cases[] = {
      {"10:30 nachm", "1899-12-30 22:30:00"},
      {"10:30 vorm", "1899-12-30 10:30:00"},
      {"10:30 na", nullptr},
      {"Ja 1991", "1991-01-01 00:00:00"},
  };
  RunCases(Use(intl), cases, sizeof cases / sizeof cases[0]);
}

TEST_F(DateParseTest, WithoutPicturesTheFixedTemplatesRemain) {
  // Null pictures and null templates take away the forms that depend on the settings: "12/31/91"
  // has no day and month order to follow and fails, while a month name with a year or a plain time
  // still parses.
  DateParseSettings s{"AM", "PM", "", ":", nullptr, nullptr, nullptr, nullptr, 2024};
  const Case cases[] = {
      {"Jan 1991", "1991-01-01 00:00:00"},
      {"12/31/91", nullptr},
      {"10:30", "1899-12-30 10:30:00"},
  };
  RunCases(s, cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
}  // namespace kw
