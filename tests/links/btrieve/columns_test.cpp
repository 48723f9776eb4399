/*
 * Checks how field values pass between value texts and the raw bytes of a Btrieve record.
 * BtrieveColumnStore turns a text into bytes at the field's offset and reports whether it took the
 * value; BtrieveColumnText turns the bytes back into a text. Both work from a FieldDef giving
 * type, offset, size and decimals. Dates and times also depend on the compiled date pictures and
 * the international settings, so these have to be set before the conversion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_columns.h"
#include "model/values/date_picture.h"
#include "model/values/date_serial.h"
#include "model/intl/intl.h"
#include "tests/model/model_fixture.h"

namespace {

using namespace btr;

class BtrieveColumnsTest : public kwtest::LockedModelTest {
 protected:
  void SetUp() override {
    LockedModelTest::SetUp();
    // The date texts expected in the cases depend on this picture. The year is expected in four
    // digits, as in 1/1/2000, although the picture says yy.
    kw::DatePicturesCompile("M/d/yy", "dddd, MMMM d, yyyy");
  }
  // The default offset of 2 leaves bytes in front of the field, so that a write before its start
  // can be noticed.
  static FieldDef Def(std::uint16_t type, std::uint16_t size, std::uint16_t decimals = 0, std::uint16_t offset = 2) {
    FieldDef f{};
    std::strcpy(f.szName, "F");
    f.wType = type;
    f.wOffset = offset;
    f.wSize = size;
    f.wDecimals = decimals;
    return f;
  }
  // The field's bytes as hex, or its characters when every byte is printable.
  static std::string Bytes(const std::vector<std::uint8_t>& r, const FieldDef& f) {
    std::string s;
    // Gives two upper-case digits a byte, so the hex texts in the cases must be in upper case to
    // match.
    for (std::size_t i = 0; i < f.wSize; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", r[f.wOffset + i]);
      s += b;
    }
    return s;
  }
  // Builds a record around the field, with 0xEE in the bytes outside it. The loop runs over wSize,
  // so hex must hold two digits for each byte of the field.
  static std::vector<std::uint8_t> FromHex(const char* hex, const FieldDef& f) {
    std::vector<std::uint8_t> r(f.wOffset + f.wSize + 2, 0xEE);
    for (std::size_t i = 0; i < f.wSize; ++i) {
      unsigned v;
      std::sscanf(hex + 2 * i, "%2x", &v);
      r[f.wOffset + i] = std::uint8_t(v);
    }
    return r;
  }
};

// Every type both ways: the text written gives these bytes, and the bytes
// read give this text.
TEST_F(BtrieveColumnsTest, EveryTypeConvertsBothWays) {
  // The text read back can differ from the one written, so both are listed. Dates are written as
  // day serials and times as parts of a day: 36526 is 1 January 2000, its year stored as D0 07
  // (0x07D0), and 0.75 is 18 hours, 0x12 in the last byte.
  struct Case {
    std::uint16_t type, size, decimals;
    const char* written;  // the value text stored
    const char* hex;      // the field's bytes
    const char* read;     // the text read back
  };
  // Integers go low byte first: 100000 is 0x000186A0, stored as A0 86 01 00. A packed decimal ends
  // in a sign nibble, so -12.345 with 2 decimals is cut, not rounded, to the digits 01234 and a D.
  // The last byte of a kTypeBfloat is the exponent plus 0x80: 81 gives 0.5 * 2 = 1, and 7F gives
  // 0.75 * 0.5 = 0.375, made negative by the top bit of C0.
  const Case cases[] = {
      {kTypeString, 6, 0, "Ab\xE9", "416282202020", "Ab\xE9"},  // OEM in the record, blanks after
      {kTypeString, 3, 0, "Abcdef", "416263", "Abc"},
      {kTypeInteger, 1, 0, "-5", "FB", "-5"},
      {kTypeInteger, 2, 0, "-2", "FEFF", "-2"},
      {kTypeInteger, 4, 0, "100000", "A0860100", "100000"},
      {kTypeInteger, 2, 0, "12.7", "0C00", "12"},
      {kTypeInteger, 2, 0, "", "0000", "0"},
      {kTypeFloat, 8, 0, "2.5", "0000000000000440", "2.500000000000000000"},
      {kTypeFloat, 4, 0, "-0.5", "000000BF", "-0.500000000000000000"},
      {kTypeDate, 4, 0, "36526", "0101D007", "1/1/2000"},    // day, month, year
      {kTypeDate, 4, 0, "", "00000000", ""},
      {kTypeTime, 4, 0, "0.75", "00000012", "18:00:00"},    // hundredths, second, minute, hour
      {kTypeDecimal, 3, 2, "-12.345", "01234D", "-12.34"},
      {kTypeMoney, 3, 2, "7", "00700F", "7.00"},
      {kTypeDecimal, 3, 0, "123456", "00000F", "0"},        // more whole digits than fit: 0
      {kTypeDecimal, 3, 0, "1.2.3", "000000", "0"},
      {kTypeLogical, 2, 0, "Yes", "0100", "Yes"},
      {kTypeLogical, 1, 0, "true", "01", "Yes"},
      {kTypeLogical, 1, 0, "No", "00", "No"},
      {kTypeNumeric, 5, 2, "-1.5", "303031357D", "-001.50"},  // 0 0 1 5 and the overpunched 0
      {kTypeNumeric, 4, 0, "-27", "30303250", "-0027"},       // 7 overpunched negative: 'P'
      {kTypeNumeric, 3, 0, "12", "303132", "012"},
      {kTypeNumeric, 3, 0, "1234", "000000", "\0"},
      {kTypeBfloat, 4, 0, "1", "00000081", "1.000000000000000000"},
      {kTypeBfloat, 8, 0, "-0.375", "000000000000C07F", "-0.375000000000000000"},
      {kTypeLstring, 5, 0, "Hello", "0448656C6C", "Hell"},
      {kTypeZstring, 4, 0, "Hello", "48656C00", "Hel"},
      {kTypeUnsigned, 2, 0, "65535", "FFFF", "65535"},
      {kTypeUnsigned, 4, 0, "4000000000", "00286BEE", "4000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " text " << c.written);
    FieldDef f = Def(c.type, c.size, c.decimals);
    std::vector<std::uint8_t> r(f.wOffset + f.wSize + 2, 0xEE);
    // Storing succeeds even for a decimal or numeric with too many whole digits; that case shows
    // in the bytes, not in the result.
    ASSERT_TRUE(kw::BtrieveColumnStore(f, r.data(), c.written));
    EXPECT_EQ(Bytes(r, f), c.hex);
    EXPECT_EQ(r[1], 0xEE);  // nothing written outside the field
    EXPECT_EQ(r[f.wOffset + f.wSize], 0xEE);
    // Reading starts from the listed bytes, not from r, so an error in storing cannot hide one in
    // reading.
    EXPECT_EQ(kw::BtrieveColumnText(f, FromHex(c.hex, f).data()), std::string(c.read));
  }
}

TEST_F(BtrieveColumnsTest, ReadingOnlyTypesAndOddSizesGiveTheirTexts) {
  struct Case {
    std::uint16_t type, size, decimals;
    const char* hex;
    const char* read;
  };
  // A size the type does not take reads as an empty text, as with a 3-byte integer or a 2-byte
  // date, and so do types 12 and 16. In 31 32 4A the last character carries both digit and sign,
  // so the digits are 121 and one decimal gives -12.1.
  const Case cases[] = {
      {kTypeString, 5, 0, "4142000000", "AB"},         // trailing NULs and blanks go
      {kTypeInteger, 3, 0, "010203", ""},
      {kTypeFloat, 2, 0, "0000", ""},
      {kTypeDecimal, 2, 0, "1A2F", ""},                 // a nibble that is no digit
      {kTypeNumeric, 3, 1, "31324A", "-12.1"},          // 'J' is a negative 1
      {kTypeNumeric, 2, 0, "3141", "11"},               // 'A' is a positive 1
      {kTypeLogical, 4, 0, "01000000", ""},
      {kTypeLstring, 4, 0, "FF414243", "ABC"},          // a length past the field is cut to it
      {kTypeZstring, 3, 0, "414243", "ABC"},            // no NUL: the whole field
      {12, 4, 0, "41424344", ""},
      {16, 4, 0, "41424344", ""},
      {kTypeUnsigned, 1, 0, "07", ""},
      {kTypeBfloat, 4, 0, "12345600", "0.000000000000000000"},  // exponent 0
      {kTypeTime, 2, 0, "0102", ""},
      {kTypeDate, 2, 0, "0102", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
    FieldDef f = Def(c.type, c.size, c.decimals);
    EXPECT_EQ(kw::BtrieveColumnText(f, FromHex(c.hex, f).data()), c.read);
  }
}

TEST_F(BtrieveColumnsTest, NumbersThatDoNotFitAreRefusedAndLeaveTheField) {
  struct Case {
    std::uint16_t type, size;
    const char* text;
  };
  // Most numbers lie just outside the range: one signed byte ends at 127, four unsigned bytes at
  // 4294967295. 1e39 is above the largest 4-byte float, about 3.4e38. A text that is no number is
  // refused too, while an empty one stores 0 in an integer.
  const Case cases[] = {
      {kTypeInteger, 1, "128"},        {kTypeInteger, 1, "-129"},     {kTypeInteger, 2, "32768"},
      {kTypeInteger, 4, "2147483648"}, {kTypeInteger, 2, "many"},     {kTypeUnsigned, 2, "-1"},
      {kTypeUnsigned, 2, "65536"},     {kTypeUnsigned, 4, "4294967296"},
      {kTypeFloat, 4, "1e39"},         {kTypeFloat, 8, "abc"},        {kTypeBfloat, 8, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " text " << c.text);
    FieldDef f = Def(c.type, c.size);
    std::vector<std::uint8_t> r(f.wOffset + f.wSize + 2, 0x5A);
    EXPECT_FALSE(kw::BtrieveColumnStore(f, r.data(), c.text));
    // The whole buffer is compared, so a refused value must leave the field and its surroundings
    // untouched.
    EXPECT_EQ(r, std::vector<std::uint8_t>(r.size(), 0x5A));
  }
  // The edges themselves fit.
  for (const Case& c : std::vector<Case>{{kTypeInteger, 1, "-128"}, {kTypeInteger, 4, "-2147483648"},
                                         {kTypeUnsigned, 2, "0"}, {kTypeInteger, 1, "127"}}) {
    FieldDef f = Def(c.type, c.size);
    std::vector<std::uint8_t> r(f.wOffset + f.wSize + 2, 0);
    EXPECT_TRUE(kw::BtrieveColumnStore(f, r.data(), c.text)) << c.text;
    EXPECT_EQ(kw::BtrieveColumnText(f, r.data()), c.text);
  }
}

TEST_F(BtrieveColumnsTest, DatesAndTimesFollowTheInternationalSettings) {
  kw::Intl().sTime[0] = '.';
  kw::DatePicturesCompile("dd.MM.yy", "dddd, d. MMMM yyyy");
  FieldDef d = Def(kTypeDate, 4);
  FieldDef t = Def(kTypeTime, 4);
  // 1F is day 31, 0C is month 12, and CF 07 is 0x07CF, the year 1999.
  EXPECT_EQ(kw::BtrieveColumnText(d, FromHex("1F0CCF07", d).data()), "31.12.1999");
  // The bytes run from hundredths up to the hour, so 00 07 08 09 is read from the back.
  EXPECT_EQ(kw::BtrieveColumnText(t, FromHex("00070809", t).data()), "09.08.07");
  // A text that is no day serial stores no date.
  std::vector<std::uint8_t> r(8, 0x11);
  // Unlike a bad number, this text is not refused: the store succeeds and puts zeros over the 0x11
  // filling, the same bytes as for an empty date.
  ASSERT_TRUE(kw::BtrieveColumnStore(d, r.data(), "soon"));
  EXPECT_EQ(Bytes(r, d), "00000000");
}

}  // namespace
