// Which texts are plain field names.
#include <gtest/gtest.h>

#include "model/values/field_name.h"
#include "tests/model/model_fixture.h"

namespace kw {
namespace {

using FieldNameTest = kwtest::ModelTest;

TEST_F(FieldNameTest, PlainNames) {
  // A 1 means the name is refused. A name starts with a letter, goes on with letters, digits,
  // spaces, dots or underscores, and does not end in a space. The yes, no, true and false words
  // are refused in either case, while "NA", "ERR" and "Otherwise" pass. The literal "a\xD7" "b" is
  // split because b is a hex digit and would otherwise be read as part of the escape.
  struct Case { const char* name; int invalid; } cases[] = {
      {"Net Price", 0}, {"A.1", 0},      {"x_2", 0},      {"Price", 0},   {"Otherwise", 0},
      {"NA", 0},        {"ERR", 0},      {"Empty", 0},    {"Total  2", 0}, {"\xC9t\xE9", 0},
      {"\xFF", 0},      {" Price", 1},   {"Price ", 1},   {"2nd", 1},     {"TRUE", 1},
      {"yes", 1},       {"No", 1},       {"false", 1},    {"Qty%", 1},    {"", 1},
      {"_x", 1},        {".x", 1},       {"a\xD7" "b", 1}, {"\xF7", 1},   {"it's", 1},
      {"a\tb", 1},      {"\xBF", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldNameIsInvalid(c.name), c.invalid) << "'" << c.name << "'";
  EXPECT_EQ(FieldNameIsInvalid(nullptr), 1);
}

TEST(NationalLetters, AreTheUpperHalfButTimesAndDivide) {
  struct Case { unsigned char c; bool national, letter; } cases[] = {
      {'A', false, true},  {'Z', false, true},  {'a', false, true},  {'z', false, true},
      {'@', false, false}, {'[', false, false}, {'`', false, false}, {'{', false, false},
      {'0', false, false}, {' ', false, false}, {0x00, false, false}, {0x8A, false, false},  // S caron
      {0xBF, false, false}, {0xC0, true, true},  {0xD6, true, true},  {0xD7, false, false},  // times
      {0xD8, true, true},  {0xDF, true, true},  {0xF6, true, true},  {0xF7, false, false},   // divide
      {0xF8, true, true},  {0xFF, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNationalLetter(c.c), c.national) << int(c.c);
    EXPECT_EQ(IsNameLetter(c.c), c.letter) << int(c.c);
  }
  // 0xC0 to 0xFF are 64 bytes, less the two signs makes 62. The total catches a wrong answer for a
  // byte the table does not list.
  int national = 0;
  for (int c = 0; c < 256; ++c) national += IsNationalLetter(static_cast<unsigned char>(c));
  EXPECT_EQ(national, 62);
}

}  // namespace
}  // namespace kw
