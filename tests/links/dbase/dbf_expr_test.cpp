// dBASE expressions and the library's conversions: key expressions compile
// and evaluate on the current record with their types, overloads,
// precedence and errors; dates and numbers convert both ways.
#include <gtest/gtest.h>

#include <cstring>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbf_expr.h"
#include "tests/links/dbase/dbase_fixture.h"

using namespace kw;

namespace {

TEST(DbfConvert, DatesAndDayNumbers) {
  // 2000 has a 29 February and 1900 has none, as the Gregorian rule for centuries demands. A blank
  // inside a date counts as a zero ("2000 101" is 1 January), while a date of blanks only is no
  // date and has its own result, -2.
  struct Case {
    const char* date;
    int rc;
    double day;
  } cases[] = {{"20000101", 0, 2451545}, {"20000229", 0, 2451604}, {"19000229", -1, 0}, {"00010101", 0, 1721426}, {"00001231", -1, 0},
               {"99991231", 0, 5373484}, {"20001301", -1, 0},      {"2000 101", 0, 2451545}, {"2000x101", -1, 0},
               {"        ", -2, kDbfNoDate}, {"20000431", -1, 0}};
  for (const Case& c : cases) {
    // A value no case expects: after result -1 it must still be there, which shows that a bad date
    // leaves the output alone.
    double d = -7;
    EXPECT_EQ(DbfDateToJulian(c.date, &d), c.rc) << c.date;
    EXPECT_EQ(d, c.rc == -1 ? -7 : c.day) << c.date;
  }
  // Every day of four centuries goes there and back.
  for (double day = 2305448; day < 2451545 + 365; day += 1) {
    // Whole days of this size are exact in a double, so the comparison below needs no tolerance.
    char text[9] = {};
    ASSERT_TRUE(DbfJulianToDate(day, text)) << day;
    double back = 0;
    ASSERT_EQ(DbfDateToJulian(text, &back), 0) << text;
    ASSERT_EQ(back, day) << text;
  }
  char text[9] = {};
  // The blank date converts in this direction too, and counts as success.
  EXPECT_TRUE(DbfJulianToDate(kDbfNoDate, text));
  EXPECT_STREQ(text, "        ");
  for (double bad : {0.0, 1721425.0, 5373485.0, -1e300, 1e99})
    EXPECT_FALSE(DbfJulianToDate(bad, text)) << bad << ": no year of four digits";
}

TEST(DbfConvert, DatePictures) {
  struct Case {
    const char* text;
    const char* picture;
    const char* date;
  } cases[] = {
      {"12/31/99", "MM/DD/YY", "19991231"},     {"          ", "MM/DD/YY", "        "},
      {"31.12.2024", "DD.MM.CCYY", "20241231"}, {"07 Mar 24", "DD MMM YY", "19240307"},
  };
  // A two-digit year falls in the 1900s: 24 becomes 1924. CCYY takes all four digits from the
  // text.
  for (const Case& c : cases) {
    char out[9] = {};
    DbfPictureToDate(c.text, c.picture, out);
    EXPECT_STREQ(out, c.date) << c.text << " " << c.picture;
  }
  char out[32];
  DbfDateToPicture("19991231", "MM/DD/YY", out);
  EXPECT_STREQ(out, "12/31/99");
  // The run of ten M's fixes the width of the month: March takes five places and five blanks
  // follow, then comes the picture's own blank. With three M's the name is cut to Sep.
  DbfDateToPicture("20240307", "DD MMMMMMMMMM CCYY", out);
  EXPECT_STREQ(out, "07 March      2024");
  DbfDateToPicture("20240907", "MMM", out);
  EXPECT_STREQ(out, "Sep");
}

TEST(DbfConvert, NumbersAsText) {
  // Reading stops at the first character that can't continue the number: 12.5e2 is taken, xyz is
  // left. Text that doesn't begin as a number gives 0.
  EXPECT_EQ(DbfTextToDouble("  12.5e2xyz", 11), 1250);
  EXPECT_EQ(DbfTextToDouble("-.5", 3), -0.5);
  EXPECT_EQ(DbfTextToDouble("abc", 3), 0);
  EXPECT_EQ(DbfTextToDouble("inf", 3), 0) << "decimal text only";
  EXPECT_EQ(DbfTextToDouble("0x10", 4), 0);
  EXPECT_EQ(DbfTextToDouble(std::string(60, '1').c_str(), 60), 1.1111111111111111e48) << "49 characters at most";
  char b[8] = {};
  DbfLongToText(42, b, 5);
  EXPECT_EQ(std::string(b, 5), "   42");
  DbfLongToText(-42, b, 5);
  EXPECT_EQ(std::string(b, 5), "  -42");
  // A negative width asks for leading zeros in place of blanks.
  DbfLongToText(42, b, -5);
  EXPECT_EQ(std::string(b, 5), "00042");
  // Six digits don't fit in five places, so the field is filled with asterisks and not with a
  // shortened number.
  DbfLongToText(123456, b, 5);
  EXPECT_EQ(std::string(b, 5), "*****");
  // The zero byte between the blanks is trimmed like a blank, which leaves the two letters.
  EXPECT_EQ(DbfTrimBlanks("ab  \0 ", 6), 2u);
}

class ExprTest : public dbtest::DbaseTest {
 protected:
  void SetUp() override {
    DbaseTest::SetUp();
    file = Create("EMP", "NAME C 20, HIRED D, AMOUNT N 8 2, OK L, NOTE M, BAD C 3");
    Append({"Rosemary Smith", "19991231", "1234.5", "T", "memo", "abc"});
    // Makes the appended record current, since the expressions take their field values from there.
    ASSERT_EQ(DbfGo(1), 0);
  }
  struct Result {
    bool ok;
    char type;
    std::string bytes;
    // Numbers come as the 8 bytes of a double. Any other length gives 0, so a wrong type doesn't
    // pass for a number by chance.
    double number() const {
      double d = 0;
      if (bytes.size() == 8) std::memcpy(&d, bytes.data(), 8);
      return d;
    }
    // A logical result is two bytes long, and the first one tells true from false.
    bool logical() const { return bytes.size() == 2 && bytes[0]; }
  };
  // Compiles, evaluates and frees in one go. A failure to compile and a failure to evaluate both
  // come back as ok = false, and the boxes tell them apart.
  Result Eval(const char* source, bool key = false) {
    unsigned char* code = nullptr;
    if (ExprCompile(source, &code) < 0) return {false, 0, ""};
    const unsigned char* r = key ? ExprEvaluateKey(code) : ExprEvaluate(code);
    // The bytes are copied out before ExprFree, so a Result stays valid after the code is gone.
    Result out{r != nullptr, r ? ExprResultType() : '\0',
               r ? std::string(reinterpret_cast<const char*>(r), ExprResultLength()) : ""};
    EXPECT_TRUE(!r || r[ExprResultLength()] == 0) << "a zero ends the result";
    ExprFree(code);
    return out;
  }
  Slot file = kNoSlot;
};

TEST_F(ExprTest, KeyExpressionsGiveTheirTextsAndTypes) {
  // STR without a width gives ten places and no decimals, so 1234.5 becomes 1235. The minus
  // between texts moves the blanks of the left one to the end: the '!' follows Smith directly and
  // the length is 21. SUBSTR outside the text gives an empty result, not an error.
  struct Case {
    const char* source;
    char type;
    const char* text;
  } cases[] = {
      {"UPPER(NAME)", 'C', "ROSEMARY SMITH      "},
      {"DTOS(HIRED)+NAME", 'C', "19991231Rosemary Smith      "},
      {"SUBS(NAME,3)", 'C', "semary Smith      "},
      {"SUBSTR(NAME, 10, 5)", 'C', "Smith"},
      {"SUBSTR('abc', 5, 1)", 'C', ""},
      {"SUBSTR('abc', 0, -1)", 'C', ""},
      {"STR(AMOUNT)", 'C', "      1235"},
      {"STR(AMOUNT, 8, 1)", 'C', "  1234.5"},
      {"NAME - '!'", 'C', "Rosemary Smith!      "},
      {"IIF(OK, 'yes', 'no ')", 'C', "yes"},
      {"DTOC(HIRED)", 'C', "12/31/99"},
      {"DTOS(CTOD('12/31/99') + 1)", 'C', "20000101"},
      {"DTOS(STOD('20000229'))", 'C', "20000229"},
      {"DEL()", 'C', " "},
      {"HIRED", 'D', "19991231"},
      {"\"a'b\"", 'C', "a'b"},
  };
  for (const Case& c : cases) {
    Result r = Eval(c.source);
    ASSERT_TRUE(r.ok) << c.source;
    EXPECT_EQ(r.type, c.type) << c.source;
    EXPECT_EQ(r.bytes, c.text) << c.source;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExprTest, NumbersLogicalsAndTheirOperators) {
  // Powers group from the left: 2^3^2 is 8^2 = 64, not 2^9. HIRED + 1 is 1 January 2000, hence
  // month 1, and the difference of two dates is a number of days.
  struct Case {
    const char* source;
    double value;
  } numbers[] = {
      {"AMOUNT+5", 1239.5},  {"1+2*3", 7},          {"(1+2)*3", 9},        {"2^3^2", 64},      {"2**3", 8},
      {"-AMOUNT", -1234.5},  {"10-2-3", 5},         {"7/2", 3.5},          {"VAL('12.5')+1", 13.5},
      {"YEAR(HIRED)", 1999}, {"MONTH(HIRED+1)", 1}, {"DAY(HIRED)", 31},    {"HIRED+1-HIRED", 1},
      {"RECNO()", 1},        {"RECCOUNT()", 1},     {"IIF(.F., 1, 2)", 2}, {"1.5e1", 15},
  };
  for (const Case& c : numbers) {
    Result r = Eval(c.source);
    ASSERT_TRUE(r.ok) << c.source;
    EXPECT_EQ(r.type, 'N') << c.source;
    EXPECT_EQ(r.number(), c.value) << c.source;
  }
  // Text equality goes by the length of the right side: 'ABC' = 'AB' holds, 'AB' = 'ABC' does not.
  // The $ operator asks whether the left text occurs in the right one.
  struct Logical {
    const char* source;
    bool value;
  } logicals[] = {
      {"'ABC' = 'AB'", true},  {"'AB' = 'ABC'", false}, {"'AB' < 'ABC'", true},  {"'AB' # 'AB'", false},
      {"'ell' $ 'Hello'", true}, {"AMOUNT > 1000", true}, {"AMOUNT <= 1000", false}, {"HIRED < HIRED + 1", true},
      {"OK", true},            {".T. .AND. .F.", false}, {".T. .OR. .F.", true},  {".NOT. OK", false},
      {".T. .AND. .NOT. .F. .OR. .T.", false},  // .NOT. takes .F. .OR. .T. as a whole
      {"OK = .T.", true},      {"OK <> .T.", false},    {"DELETED()", false},
  };
  for (const Logical& c : logicals) {
    Result r = Eval(c.source);
    ASSERT_TRUE(r.ok) << c.source;
    EXPECT_EQ(r.type, 'L') << c.source;
    EXPECT_EQ(r.logical(), c.value) << c.source;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ExprTest, KeysTurnFieldTextsIntoNumbersAndDayNumbersIntoDates) {
  Result r = Eval("AMOUNT", false);
  // The lower-case type marks a value still in its field form: the text of the N 8 2 field, eight
  // places with two decimals. Evaluation as a key turns it into a double of type N.
  EXPECT_EQ(r.type, 'n');
  EXPECT_EQ(r.bytes, " 1234.50");
  r = Eval("AMOUNT", true);
  EXPECT_EQ(r.type, 'N');
  EXPECT_EQ(r.number(), 1234.5);
  r = Eval("HIRED + 1", false);
  // Date arithmetic leaves a day number, marked d. As a key it becomes the eight-digit date text.
  EXPECT_EQ(r.type, 'd');
  r = Eval("HIRED + 1", true);
  EXPECT_EQ(r.type, 'D');
  EXPECT_EQ(r.bytes, "20000101");
}

TEST_F(ExprTest, MistakesGiveTheirErrors) {
  struct Case {
    const char* source;
    std::vector<unsigned> boxes;
  } cases[] = {
      {"NAME+5", {550}},          {"FOO(1)", {570}},          {"'open", {590}},
      {"(NAME", {560}},           {"UPPER(NAME", {560}},      {"NAME NAME", {575}},
      {"@", {580}},               {"", {580}},                {"STR(1,2,3,4)", {595}},
      {"DAY()", {595}},           {"NOSUCH", {270, 580}},     {"X->NAME", {500}},
      {"NOTE", {580}},            {"ABCDEFGHIJKL", {580}},    {"DAT(1)", {570}},
      {"STOD('20001301')", {515}}, {"STOD('')", {515}},        {"CTOD('13/45/99')", {515}},
      {"DTOS(HIRED - 1e9)", {515}}, {"STR(1, 2000)", {}},
      // The number gives back the '.' of .AND.: a number and a logical, not an unknown operator.
      {"5.AND..T.", {550}},
  };
  // The boxes are compared in the order shown, so NOSUCH must report the missing field (270)
  // before the expression error (580). Boxes() also empties the list, so no case sees those of the
  // one before. STR(1, 2000) expects no box, and its result is left unchecked.
  for (const Case& c : cases) {
    Result r = Eval(c.source);
    EXPECT_EQ(Boxes(), c.boxes) << c.source;
    if (!c.boxes.empty()) {
      EXPECT_FALSE(r.ok) << c.source;
    }
  }
  // Too deep for the stacks, or too long for the work buffer: overflow, never a crash.
  std::string deep(70, '(');
  // Seventy open parentheses around a single 1, all closed again: the syntax is right and only the
  // depth is too great.
  deep += "1" + std::string(70, ')');
  EXPECT_FALSE(Eval(deep.c_str()).ok);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{540});
  std::string many = "NAME";
  // 61 names of 20 characters would make a text of 1220.
  for (int i = 0; i < 60; ++i) many += "+NAME";
  EXPECT_FALSE(Eval(many.c_str()).ok);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{540});
}

TEST_F(ExprTest, AFieldOfAClosedFileIsCheckedAtEachEvaluation) {
  Slot other = Create("DEPT", "CODE C 4");
  Append({"D1"});
  ASSERT_EQ(DbfGo(1), 0);
  // Create left DEPT current. EMP is selected again so that the plain NAME is found there, while
  // CODE is reached through its file name.
  DbfSelect(file);
  unsigned char* code = nullptr;
  ASSERT_GT(ExprCompile("NAME + DEPT->CODE", &code), 0);
  DbfFieldRefT refs[4];
  EXPECT_EQ(ExprFieldRefs(code, refs, 4), 2);
  // The upper 16 bits of a field reference hold the slot of its file. The references come in the
  // order of the expression, so the second belongs to DEPT.
  EXPECT_EQ(refs[1] >> 16, other);
  const unsigned char* r = ExprEvaluate(code);
  ASSERT_NE(r, nullptr);
  // The 20 characters of NAME and the 4 of CODE, both with their trailing blanks.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), ExprResultLength()), "Rosemary Smith      D1  ");
  DbfSelect(other);
  DbfClose();
  // EMP is still open, so the refusal comes from the DEPT field alone. The compiled code itself
  // stays valid and is tried once more below.
  EXPECT_EQ(ExprEvaluate(code), nullptr) << "DEPT is gone";
  EXPECT_EQ(Boxes(), std::vector<unsigned>{500});
  // A file opened in its place with other fields is no stand-in.
  Create("OTHER", "CODE N 4");
  // The new file also has a field CODE of width 4, but it is numeric. Accepting it would give the
  // expression a value of another type than it was compiled for.
  EXPECT_EQ(ExprEvaluate(code), nullptr);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{500});
  ExprFree(code);
}

}  // namespace
