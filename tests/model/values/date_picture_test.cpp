// Date pictures: compiling, writing dates, literals and the typed-date templates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/values/date_picture.h"
#include "tests/model/model_fixture.h"

namespace kw {
namespace {

// "M/d/yy" -> "M|/|d|/|yy": codes by name, literals in brackets.
std::string Describe(const DatePictureToken* list) {
  // The token code is the index, so this order must match the numbering of the codes. Literals are
  // tested for first in the loop and never index the array.
  static const char* const names[] = {"?", "M", "MM", "MMM", "MMMM", "d", "dd", "ddd", "dddd", "yy", "yyyy"};
  std::string s;
  // A null list skips the loop and gives an empty string. That is how the empty picture in the
  // table below is shown to compile to no tokens.
  for (const DatePictureToken* t = list; t; t = t->pNext) {
    if (!s.empty()) s += '|';
    if (t->nCode == kPicLiteral)
      s += "[" + std::string(t->pszLiteral, t->cchLiteral) + "]";
    else
      s += names[t->nCode];
  }
  return s;
}

class DatePictureTest : public kwtest::LockedModelTest {
 protected:
};

TEST_F(DatePictureTest, CompilesTheLongestCodeAndLiterals) {
  // The longest code wins at each position: "MMMMM" splits into MMMM and M, and "yyy" into yy and
  // a lone y that is kept as text. In "d 'de' M" the literal has already started at the space, so
  // the apostrophe is ordinary text and the next d ends the literal as a day code.
  struct Case { const char* picture; const char* tokens; } cases[] = {
      {"M/d/yy", "M|[/]|d|[/]|yy"},
      {"dddd, MMMM d, yyyy", "dddd|[, ]|MMMM|[ ]|d|[, ]|yyyy"},
      {"dd.MM.yyyy", "dd|[.]|MM|[.]|yyyy"},
      {"MMMMM", "MMMM|M"},
      {"ddddd", "dddd|d"},
      {"yyy", "yy|[y]"},
      {"y", "[y]"},              // a lone y is a one-character literal
      {"yx", "[y]|[x]"},
      {"d' de 'MMMM", "d|[ de ]|MMMM"},
      {"d 'de' M", "d|[ ']|d|[e' ]|M"},  // only a leading apostrophe quotes
      {"d'open", "d|[open]"},             // an unclosed apostrophe runs to the end
      {"''", "[]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    DatePictureToken* list = DatePictureCompile(c.picture);
    EXPECT_EQ(Describe(list), c.tokens) << c.picture;
    // The caller owns the compiled list and frees it, and the null list of an empty picture goes
    // through the same call.
    DatePictureFree(list);
  }
  EXPECT_EQ(DatePictureCompile(nullptr), nullptr);
}

TEST_F(DatePictureTest, WritesDates) {
  // The arguments run day, month, year. Setting four widens yy to the full year, so 91 becomes
  // 1991. Day names are not written, and the literal after a leading one goes with it: "ddd d MMM
  // yy" gives "1 Sep 99" without a leading space. A leading quoted literal such as 'Day' is kept.
  struct Case { const char* picture; int d, m, y; bool four; const char* text; } cases[] = {
      {"M/d/yy", 5, 3, 1991, false, "3/5/91"},
      {"M/d/yy", 5, 3, 1991, true, "3/5/1991"},
      {"MM/dd/yy", 5, 3, 2005, false, "03/05/05"},
      {"MM/dd/yyyy", 5, 3, 1805, false, "03/05/1805"},
      {"dddd, MMMM d, yyyy", 31, 12, 1991, false, "December 31, 1991"},
      {"ddd d MMM yy", 1, 9, 1999, false, "1 Sep 99"},
      {"d. MMMM yyyy", 1, 5, 2000, false, "1. May 2000"},
      {"'Day' d", 7, 1, 1900, false, "Day 7"},
  };
  for (const Case& c : cases) {
    DatePictureToken* list = DatePictureCompile(c.picture);
    char out[64];
    std::size_t n = DateFormatPicture(list, out, sizeof out, c.d, c.m, c.y, c.four);
    EXPECT_STREQ(out, c.text) << c.picture;
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(n, std::string(c.text).size());
    DatePictureFree(list);
  }
}

TEST_F(DatePictureTest, OutputIsBoundedByTheBuffer) {
  DatePictureToken* list = DatePictureCompile("MMMM MMMM MMMM MMMM MMMM 'a long literal text' yyyy");
  char out[16];
  std::memset(out, 'x', sizeof out);
  // The size is given as 10 although the array holds 16. "September" takes nine characters and the
  // terminator the tenth, so the following space no longer fits and output stops there. The x fill
  // makes a write to out[10] visible.
  std::size_t n = DateFormatPicture(list, out, 10, 1, 9, 1999, false);
  EXPECT_EQ(n, 9u);
  EXPECT_STREQ(out, "September");
  EXPECT_EQ(out[10], 'x') << "nothing written past the given size";
  // With size 0 there is no room even for a terminator, so the S of the earlier result must
  // survive.
  EXPECT_EQ(DateFormatPicture(list, out, 0, 1, 9, 1999, false), 0u);
  EXPECT_EQ(out[0], 'S') << "a size of 0 writes nothing";
  DatePictureFree(list);
}

TEST_F(DatePictureTest, LiteralsSkipALeadingDayName) {
  DatePictureToken* longPic = DatePictureCompile("dddd, MMMM d, yyyy");
  // Counting starts at 1, after the day name and its ", " are passed over: the space behind MMMM
  // is the first literal and the ", " behind d the second. Asking for a third, or passing a null
  // list, falls back to "-".
  EXPECT_STREQ(DatePictureLiteral(longPic, 1)->pszLiteral, " ");
  EXPECT_STREQ(DatePictureLiteral(longPic, 2)->pszLiteral, ", ");
  EXPECT_STREQ(DatePictureLiteral(longPic, 3)->pszLiteral, "-");
  DatePictureToken* shortPic = DatePictureCompile("M/d/yy");
  EXPECT_STREQ(DatePictureLiteral(shortPic, 1)->pszLiteral, "/");
  EXPECT_STREQ(DatePictureLiteral(nullptr, 1)->pszLiteral, "-");
  EXPECT_EQ(DatePictureLiteral(nullptr, 1)->cchLiteral, 1);
  DatePictureFree(longPic);
  DatePictureFree(shortPic);
}

TEST_F(DatePictureTest, TemplatesFromThePictures) {
  // Day names and the literal behind them add nothing to a template: "dddd, d. MMMM yyyy" gives
  // "do -o a y". The part order follows the picture, and the last part carries no "o". Pictures
  // without a day, month or year code give null.
  struct Case { const char* shortDate; const char* longDate; const char* shortTmpl; const char* longTmpl; } cases[] = {
      {"M/d/yy", "dddd, MMMM d, yyyy", "mo -o do -o y", "a do -o y"},
      {"dd.MM.yyyy", "dddd, d. MMMM yyyy", "do -o mo -o y", "do -o a y"},
      {"yyyy-MM-dd", "d MMMM yyyy", "yo -o mo -o d", "d a y"},
      {"", "dddd", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Each round replaces both pictures. The last row therefore also shows that templates from
    // earlier rounds do not linger.
    DatePicturesCompile(c.shortDate, c.longDate);
    const char* s = DateInputTemplate(0);
    const char* l = DateInputTemplate(1);
    if (c.shortTmpl) EXPECT_STREQ(s, c.shortTmpl) << c.shortDate; else EXPECT_EQ(s, nullptr) << c.shortDate;
    if (c.longTmpl) EXPECT_STREQ(l, c.longTmpl) << c.longDate; else EXPECT_EQ(l, nullptr) << c.longDate;
  }
}

TEST_F(DatePictureTest, CompiledPicturesOwnTheirText) {
  // The pictures sit in writable arrays so that they can be overwritten after compiling. If the
  // tokens pointed into the caller's text, the "/" literals would now read as X.
  char shortDate[40] = "d/M/yy";
  char longDate[40] = "d MMMM yyyy";
  DatePicturesCompile(shortDate, longDate);
  std::strcpy(shortDate, "XXXXXXXX");
  std::strcpy(longDate, "ZZZZZZZZZZZZ");
  char out[40];
  DateFormatPicture(DateShortPicture(), out, sizeof out, 2, 1, 1990, false);
  EXPECT_STREQ(out, "2/1/90");
  DateFormatPicture(DateLongPicture(), out, sizeof out, 2, 1, 1990, false);
  EXPECT_STREQ(out, "2 January 1990");
}

}  // namespace
}  // namespace kw
