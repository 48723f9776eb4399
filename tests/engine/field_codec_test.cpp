// Stored field encodings, blanks, reading and writing by value kind, and day numbers.
#include "engine/field_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace bv;

namespace {

// A space goes before each byte but the first, so the result compares directly with strings like
// "80 01". The 4-byte buffer holds exactly a space, two digits and the terminator.
std::string Hex(const std::uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

// Each helper sets the kind and the one member that kind uses. Dates share the 32-bit member l
// with longs, so the kind alone tells the two apart.
FieldValue Short(std::int16_t v) { FieldValue f; f.kind = kKindShort; f.s = v; return f; }
FieldValue Long(std::int32_t v) { FieldValue f; f.kind = kKindLong; f.l = v; return f; }
FieldValue Date(std::int32_t v) { FieldValue f; f.kind = kKindDate; f.l = v; return f; }
FieldValue Double(double v) { FieldValue f; f.kind = kKindDouble; f.d = v; return f; }
FieldValue Alpha(const char* t) { FieldValue f; f.kind = kKindAlpha; f.text = t; return f; }

// The table pins the stored format byte by byte. Integers are big-endian with the sign bit
// flipped: 300 is 0x012C and is stored as 81 2C. A double that is not negative gets the same flip,
// while a negative one has all its bits inverted: -1.0 is BF F0 followed by zeros and becomes 40
// 0F followed by FF. Text is cut to the width, loses its trailing spaces and is padded with zeros.
TEST(FieldEncoding, StoredBytesOfEachClass) {
  struct Case { std::uint16_t type; FieldValue v; const char* hex; };
  const Case cases[] = {
      {kTypeShort, Short(1), "80 01"},
      {kTypeShort, Short(-1), "7F FF"},
      {kTypeShort, Short(0), "80 00"},
      {kTypeShort, Short(32767), "FF FF"},
      {kTypeShort, Short(-32767), "00 01"},
      {kTypeShort, Short(-32768), "00 00"},
      {kTypeShort, Long(-2), "7F FE"},
      {kTypeShort, Double(300.0), "81 2C"},
      {kTypeDate, Date(1), "80 00 00 01"},
      {kTypeDate, Date(730120), "80 0B 24 08"},
      {kTypeDate, Date(-1), "7F FF FF FF"},
      {kTypeDate, Date(INT32_MIN), "00 00 00 00"},
      {kTypeNumber, Double(0.0), "80 00 00 00 00 00 00 00"},
      {kTypeNumber, Double(1.0), "BF F0 00 00 00 00 00 00"},
      {kTypeNumber, Double(-1.0), "40 0F FF FF FF FF FF FF"},
      {kTypeNumber, Double(-2.5), "3F FB FF FF FF FF FF FF"},
      {kTypeCurrency, Short(2), "C0 00 00 00 00 00 00 00"},
      {kTypeCurrency, Long(-1), "40 0F FF FF FF FF FF FF"},
      {kTypeNumber, Double(BlankDouble()), "00 00 00 00 00 00 00 00"},
      {MakeType(kClassAlpha, 5), Alpha("ab  "), "61 62 00 00 00"},
      {MakeType(kClassAlpha, 5), Alpha("a b"), "61 20 62 00 00"},
      {MakeType(kClassAlpha, 3), Alpha("abcdef"), "61 62 63"},
      {MakeType(kClassAlpha, 3), Alpha("   "), "00 00 00"},
      {MakeType(kClassAlpha, 3), Alpha(""), "00 00 00"},
      {MakeType(kClassAlpha, 2), Alpha("\xE9t"), "82 74"},  // Windows-1252 e acute is OEM 0x82
  };
  for (const Case& c : cases) {
    std::uint8_t field[8];
    // Filling with 0xAA first makes a byte that the write fails to set show up in the hex, such as
    // missing zero padding after short text.
    std::memset(field, 0xAA, sizeof field);
    ASSERT_EQ(FieldWrite(c.type, field, c.v), 0) << c.hex;
    EXPECT_EQ(Hex(field, TypeWidth(c.type)), c.hex);
  }
}

// Stored values must order under memcmp as the numbers do, with the all-zero blank below them.
// Inverting the negatives is what gives this: with the sign flip alone, -2.5 would sort above
// -1.0.
TEST(FieldEncoding, BytesSortInValueOrder) {
  const double doubles[] = {-std::numeric_limits<double>::infinity(), -1e300, -2.5, -1.0, -1e-300, -0.0,
                            0.0, 1e-300, 1.0, 2.5, 1e300, std::numeric_limits<double>::infinity()};
  std::vector<std::uint8_t> prev(8, 0);  // the blank sorts first
  for (double d : doubles) {
    std::uint8_t cur[8];
    EncodeDouble(d, cur);
    // -0.0 is stored as 7F followed by FF and 0.0 as 80 followed by zeros, so strict less-than
    // holds even between these two, which are equal as doubles.
    EXPECT_LT(std::memcmp(prev.data(), cur, 8), 0) << d;
    double back = DecodeDouble(cur);
    // Compares bits and not values, because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::memcmp(&d, &back, 8), 0) << d;
    prev.assign(cur, cur + 8);
  }
  // Starts at -32767 because -32768 has the stored bytes 00 00 of the blank. The last pair is
  // 32766 and 32767, and v is an int, so v + 1 stays in range.
  for (int v = -32767; v < 32767; ++v) {
    std::uint8_t a[2], b[2];
    EncodeShort(static_cast<std::int16_t>(v), a);
    EncodeShort(static_cast<std::int16_t>(v + 1), b);
    ASSERT_LT(std::memcmp(a, b, 2), 0) << v;
    ASSERT_EQ(DecodeShort(a), v);
  }
  // Begins one above INT32_MIN, whose stored form is the blank. Each value is compared with its
  // successor, so the last one serves as an upper bound and is not decoded.
  const std::int32_t longs[] = {INT32_MIN + 1, -70000, -1, 0, 1, 70000, INT32_MAX};
  for (std::size_t i = 0; i + 1 < std::size(longs); ++i) {
    std::uint8_t a[4], b[4];
    EncodeLong(longs[i], a);
    EncodeLong(longs[i + 1], b);
    EXPECT_LT(std::memcmp(a, b, 4), 0) << longs[i];
    EXPECT_EQ(DecodeLong(a), longs[i]);
  }
}

// A blank is not converted like a number: a blank short read as a long must give kBlankLong, not
// -32768 widened to 32 bits.
TEST(FieldEncoding, BlankFieldsReadAsTheBlankOfEachKind) {
  const std::uint8_t zeros[8] = {};
  struct Case { std::uint16_t type; int kind; };
  const Case cases[] = {{kTypeShort, kKindShort}, {kTypeShort, kKindLong},  {kTypeShort, kKindDouble},
                        {kTypeNumber, kKindShort}, {kTypeNumber, kKindLong}, {kTypeNumber, kKindDouble},
                        {kTypeCurrency, kKindShort}, {MakeType(kClassLong, 4), kKindShort},
                        {kTypeDate, kKindDate}};
  for (const Case& c : cases) {
    FieldValue v;
    ASSERT_EQ(FieldReadNumber(c.type, zeros, c.kind, &v), 0) << c.type << " " << c.kind;
    if (c.kind == kKindShort) {
      EXPECT_EQ(v.s, kBlankShort);
    } else if (c.kind == kKindDouble) {
      EXPECT_TRUE(IsBlankDouble(v.d));
    } else {
      EXPECT_EQ(v.l, kBlankLong);
    }
  }
  // The buffer starts out non-empty, so an empty result proves that the read wrote a terminator.
  char text[4] = "xyz";
  EXPECT_EQ(FieldReadAlpha(MakeType(kClassAlpha, 3), zeros, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(IsBlankDouble(BlankDouble()));
  // An ordinary NaN is not the blank, so IsBlankDouble has to be narrower than a plain NaN test.
  EXPECT_FALSE(IsBlankDouble(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(IsBlankDouble(0.0));
}

// A read converts between number kinds when the value survives exactly: 40000 fits a long but not
// a short, and 3.5 fits neither integer kind. The lowest value of each integer kind stands for its
// blank, so -32768 in a number field is refused as a short and -2147483648 as a long. Dates do not
// mix with numbers in either direction.
TEST(FieldEncoding, ConversionsBetweenKinds) {
  struct Case { std::uint16_t type; FieldValue stored; int kind; int rc; double want; };
  const Case cases[] = {
      {kTypeNumber, Double(3.5), kKindShort, kErrOutOfRange, 0},
      {kTypeNumber, Double(40000), kKindShort, kErrOutOfRange, 0},
      {kTypeNumber, Double(-32767), kKindShort, 0, -32767},
      {kTypeNumber, Double(-32768), kKindShort, kErrOutOfRange, 0},
      {kTypeNumber, Double(40000), kKindLong, 0, 40000},
      {kTypeNumber, Double(2147483647.0), kKindLong, 0, 2147483647.0},
      {kTypeNumber, Double(2147483648.0), kKindLong, kErrOutOfRange, 0},
      {kTypeNumber, Double(-2147483648.0), kKindLong, kErrOutOfRange, 0},
      {kTypeNumber, Double(1.25), kKindDouble, 0, 1.25},
      {kTypeShort, Short(-5), kKindLong, 0, -5},
      {kTypeShort, Short(-5), kKindDouble, 0, -5},
      {kTypeShort, Short(7), kKindDate, kErrTypeMismatch, 0},
      {kTypeDate, Date(12), kKindShort, kErrTypeMismatch, 0},
      {kTypeDate, Date(12), kKindDate, 0, 12},
  };
  for (const Case& c : cases) {
    std::uint8_t field[8] = {};
    ASSERT_EQ(FieldWrite(c.type, field, c.stored), 0);
    FieldValue v;
    int rc = FieldReadNumber(c.type, field, c.kind, &v);
    EXPECT_EQ(rc, c.rc) << c.type << " as " << c.kind;
    if (rc == 0) {
      // Longs and dates both come back in l. Widening a 16-bit or 32-bit integer to double is
      // exact, so the equality test below is too.
      double got = c.kind == kKindShort ? v.s : (c.kind == kKindDouble ? v.d : v.l);
      EXPECT_EQ(got, c.want);
    }
  }
  // A long-integer field written by another program reads as short within range only.
  std::uint8_t lf[4];
  EncodeLong(70000, lf);
  FieldValue v;
  EXPECT_EQ(FieldReadNumber(MakeType(kClassLong, 4), lf, kKindShort, &v), kErrOutOfRange);
  // The lower limit differs from that of the number field above: -32768 in a long field is
  // accepted as a short and comes back unchanged.
  EncodeLong(-32768, lf);
  ASSERT_EQ(FieldReadNumber(MakeType(kClassLong, 4), lf, kKindShort, &v), 0);
  EXPECT_EQ(v.s, -32768);
}

// Range and type have to be settled before the first byte is stored, or a refused write would
// leave a half-changed field.
TEST(FieldEncoding, RefusedWritesLeaveTheFieldAsItWas) {
  struct Case { std::uint16_t type; FieldValue v; int rc; };
  const Case cases[] = {
      {kTypeShort, Long(70000), kErrOutOfRange},
      {kTypeShort, Long(-32769), kErrOutOfRange},
      {kTypeShort, Double(1.5), kErrOutOfRange},
      {kTypeShort, Double(-32768), kErrOutOfRange},
      {kTypeNumber, Double(std::numeric_limits<double>::quiet_NaN()), kErrOutOfRange},
      {kTypeNumber, Alpha("1"), kErrTypeMismatch},
      {kTypeDate, Short(1), kErrTypeMismatch},
      {MakeType(kClassAlpha, 4), Double(1), kErrTypeMismatch},
      {MakeType(kClassLong, 4), Long(5), kErrTypeMismatch},
      {MakeType(7, 4), Alpha("x"), kErrTypeMismatch},
      {MakeType(9, 1), Short(1), kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    std::uint8_t field[8];
    std::memset(field, 0x5A, sizeof field);
    EXPECT_EQ(FieldWrite(c.type, field, c.v), c.rc) << c.type;
    // Looks at all 8 bytes, so a write past the end of a narrower field would be noticed as well.
    for (std::uint8_t b : field) ASSERT_EQ(b, 0x5A) << c.type;
  }
  // Blanks of the kind blank any class of their group, a long field included.
  std::uint8_t lf[4] = {1, 2, 3, 4};
  // The same type refuses Long(5) in the table above, so the blank has to be recognised before the
  // class is turned down.
  EXPECT_EQ(FieldWrite(MakeType(kClassLong, 4), lf, Long(kBlankLong)), 0);
  EXPECT_TRUE(IsBlankBytes(lf, 4));
  std::uint8_t nf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The blank is told by its kind before any conversion. Otherwise the field would hold the number
  // -32768 instead of eight zero bytes.
  EXPECT_EQ(FieldWrite(kTypeNumber, nf, Short(kBlankShort)), 0);
  EXPECT_TRUE(IsBlankBytes(nf, 8));
}

// The buffer size needed follows from the text and not from the field width: three characters and
// a terminator fit 4 bytes although the field is 6 wide. Characters are translated back from OEM,
// so 82 74 82 reads as E9 74 E9.
TEST(FieldEncoding, AlphaReadsIntoTheCallersBufferOnly) {
  std::uint8_t field[6];
  ASSERT_EQ(FieldWrite(MakeType(kClassAlpha, 6), field, Alpha("\xE9t\xE9")), 0);
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(FieldReadAlpha(MakeType(kClassAlpha, 6), field, buf, 4), 0);
  EXPECT_STREQ(buf, "\xE9t\xE9");
  EXPECT_EQ(buf[4], '#');
  std::memset(buf, '#', sizeof buf);
  // Three bytes leave no room for the terminator. The caller then gets an empty string rather than
  // a cut one, and the bytes after the first stay as they were.
  EXPECT_EQ(FieldReadAlpha(MakeType(kClassAlpha, 6), field, buf, 3), kErrBufferTooSmall);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], '#');
  EXPECT_EQ(FieldReadAlpha(MakeType(kClassAlpha, 6), field, buf, 0), kErrBufferTooSmall);
  // A full-width field has no terminator of its own.
  std::uint8_t full[3] = {'a', 'b', 'c'};
  std::memset(buf, '#', sizeof buf);
  // The read has to stop at the field width, since none of the three bytes is zero, and add the
  // terminator in the buffer.
  ASSERT_EQ(FieldReadAlpha(MakeType(kClassAlpha, 3), full, buf, 4), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(FieldReadAlpha(kTypeShort, full, buf, 4), kErrTypeMismatch);
}

// The literals show the layout: the low byte is the class and the high byte the width, so 0x0805
// is class 5 with width 8. Group and text are separate lookups: classes 7, 8 and 10 have a group
// but an empty text.
TEST(FieldTypes, GroupsAndTexts) {
  struct Case { std::uint16_t type; int group; const char* text; };
  const Case cases[] = {{MakeType(1, 10), 1, "A10"}, {MakeType(1, 255), 1, "A255"}, {0x0402, 3, "D"},
                        {0x0203, 2, "S"},           {0x0404, 2, "N"},             {0x0805, 2, "$"},
                        {0x0806, 2, "N"},           {MakeType(9, 1), 5, "L"},     {MakeType(0, 3), 0, ""},
                        {MakeType(7, 3), 1, ""},    {MakeType(8, 3), 4, ""},      {MakeType(10, 3), 2, ""}};
  for (const Case& c : cases) {
    // The longest text here, A255, takes five bytes with its terminator.
    char text[8];
    TypeText(c.type, text);
    EXPECT_STREQ(text, c.text) << c.type;
    EXPECT_EQ(TypeGroup(c.type), c.group) << c.type;
  }
}

// Day 1 is 1 January of year 1. 1 January 100 follows 99 years with 24 leap days: 99 * 365 + 24 +
// 1 = 36160. On encoding, year 1 is taken as 1901, so both rows give 693961.
TEST(DayNumbers, EncodeTable) {
  struct Case { int month, day, year; int rc; std::int32_t date; };
  const Case cases[] = {
      {1, 1, 100, 0, 36160},      {12, 31, 9999, 0, 3652059}, {1, 1, 1, 0, 693961},
      {1, 1, 1901, 0, 693961},    {2, 29, 1900, kErrBadDate, 0}, {2, 29, 2000, 0, 730179},
      {2, 29, 2001, kErrBadDate, 0}, {12, 30, 1899, 0, 693594}, {1, 1, 2000, 0, 730120},
      {0, 1, 2000, kErrBadDate, 0}, {13, 1, 2000, kErrBadDate, 0}, {4, 31, 2000, kErrBadDate, 0},
      {1, 0, 2000, kErrBadDate, 0}, {1, 1, 10000, kErrBadDate, 0}, {1, 1, -1, kErrBadDate, 0},
  };
  for (const Case& c : cases) {
    // The marker -7 must survive a refused date, because the result is written on success only.
    std::int32_t d = -7;
    EXPECT_EQ(DateEncode(c.month, c.day, c.year, &d), c.rc) << c.month << "/" << c.day << "/" << c.year;
    EXPECT_EQ(d, c.rc == 0 ? c.date : -7) << c.month << "/" << c.day << "/" << c.year;
  }
}

// The rows sit on the edges of the calendar cycles: 1461 = 4 * 365 + 1 ends the first four years
// and 146097 the first 400. The last day of a leap year is the hard case, since it is day 366 and
// a plain division by 365 would push it into the next year.
TEST(DayNumbers, DecodeTable) {
  struct Case { std::int32_t date; int rc; int month, day, year; };
  const Case cases[] = {{1, 0, 1, 1, 1},          {365, 0, 12, 31, 1},     {366, 0, 1, 1, 2},
                        {1461, 0, 12, 31, 4},     {146097, 0, 12, 31, 400}, {36160, 0, 1, 1, 100},
                        {730119, 0, 12, 31, 1999}, {730484, 0, 12, 30, 2000}, {730485, 0, 12, 31, 2000},
                        {3652059, 0, 12, 31, 9999}, {0, kErrBadDate, 0, 0, 0}, {-5, kErrBadDate, 0, 0, 0},
                        {3652060, kErrBadDate, 0, 0, 0}};
  for (const Case& c : cases) {
    int m = -1, d = -1, y = -1;
    EXPECT_EQ(DateDecode(c.date, &m, &d, &y), c.rc) << c.date;
    if (c.rc == 0) {
      EXPECT_EQ(m, c.month) << c.date;
      EXPECT_EQ(d, c.day) << c.date;
      EXPECT_EQ(y, c.year) << c.date;
    }
  }
}

TEST(DayNumbers, EveryDayDecodesToItself) {
  // Walks the calendar from 1 January 100 to 31 December 9999 and checks both
  // directions day by day, 30 December of every leap year included.
  std::int32_t expect = 36160;
  // Starts at 100 because a small year does not come back from a round trip: year 1 encodes as
  // 1901.
  for (int y = 100; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= MonthLength(m, y); ++d, ++expect) {
        std::int32_t n;
        ASSERT_EQ(DateEncode(m, d, y, &n), 0);
        ASSERT_EQ(n, expect) << m << "/" << d << "/" << y;
        int mm, dd, yy;
        ASSERT_EQ(DateDecode(n, &mm, &dd, &yy), 0);
        ASSERT_TRUE(mm == m && dd == d && yy == y) << n << " gave " << mm << "/" << dd << "/" << yy;
      }
  // The counter is stepped after each day, so it ends one past 3652059, the last valid number.
  EXPECT_EQ(expect, 3652060);
  // Years 1..99 can only be decoded, never encoded.
  int m, d, y;
  // 36159 is 31 December 99. With no encoding to compare against, the loop checks that the parts
  // form a possible date.
  for (std::int32_t n = 1; n < 36160; ++n) {
    ASSERT_EQ(DateDecode(n, &m, &d, &y), 0);
    ASSERT_TRUE(y >= 1 && y <= 99 && d >= 1 && d <= MonthLength(m, y)) << n;
  }
}

}  // namespace
