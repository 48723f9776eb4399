// Memo files: the header of a new one, where memos go and how many blocks
// they take, when an old memo's room is used again, memos with a block
// header, and damaged block numbers and headers.
#include <gtest/gtest.h>

#include <cstring>

#include "links/dbase/dbt_memo.h"
#include "tests/links/dbase/dbase_fixture.h"
#include "tests/test_util.h"

using namespace kw;

namespace {

class MemoTest : public dbtest::DbaseTest {
 protected:
  void SetUp() override {
    DbaseTest::SetUp();
    Create("MEMO", "ID N 3 0, NOTE M");
    note = DbfFieldRef("NOTE");
  }
  long Write(const std::string& text) { return DbtWrite(note, text.data(), text.size()); }
  std::string Read(std::size_t size = 4097) {
    std::string buf(size, '#');
    long n = DbtRead(note, &buf[0], size);
    return n < 0 ? "<error>" : buf.substr(0, static_cast<std::size_t>(n));
  }
  std::string Dbt() { return kwtest::ReadFileBytes(Path("MEMO.DBT")); }
  std::uint32_t NextFree() {
    std::string b = Dbt();
    return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8 |
           static_cast<unsigned char>(b[2]) << 16;
  }
  DbfFieldRefT note = -1;
};

TEST_F(MemoTest, ANewMemoFileHasItsHeader) {
  std::string b = Dbt();
  ASSERT_EQ(b.size(), 24u);
  EXPECT_EQ(b.substr(0, 8), std::string("\x01\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(b.substr(8, 8), std::string("MEMO\0\0\0\0", 8));
  EXPECT_EQ(b.substr(16, 8), std::string("\0\0\x02\x01\0\x02\0\0", 8));
}

TEST_F(MemoTest, MemosTakeTheBlocksOfTheirTextAndItsEnd) {
  EXPECT_EQ(Read(), "") << "a blank field is no memo";
  EXPECT_EQ(Write("first"), 5);
  EXPECT_EQ(Field("NOTE"), "         1");
  EXPECT_EQ(NextFree(), 2u);
  EXPECT_EQ(Read(), "first");
  EXPECT_EQ(Dbt().substr(512, 7), "first\x1A\x1A");
  // 511 bytes and the two end bytes take two blocks; the next memo starts after them.
  DbfPutText(note, "");
  std::string full(511, 'x');
  EXPECT_EQ(Write(full), 511);
  EXPECT_EQ(Field("NOTE"), "         2");
  EXPECT_EQ(NextFree(), 4u);
  DbfPutText(note, "");
  EXPECT_EQ(Write("next"), 4);
  EXPECT_EQ(Field("NOTE"), "         4");
  DbfPutText(note, "         2");
  EXPECT_EQ(Read(), full) << "the end bytes were not overwritten";
  EXPECT_EQ(Dbt().substr(2 * 512 + 511, 2), "\x1A\x1A");
  // An empty memo takes no block and leaves the field blank.
  EXPECT_EQ(Write(""), 0);
  EXPECT_EQ(Field("NOTE"), "          ");
  EXPECT_EQ(NextFree(), 5u);
}

TEST_F(MemoTest, AnOldMemosRoomIsUsedWhenItHolds) {
  std::string big(1000, 'b');  // two blocks
  std::string one(300, 'o');   // one block
  ASSERT_EQ(Write(big), 1000);
  std::string bigAt = Field("NOTE");
  ASSERT_EQ(Write(std::string(600, 's')), 600) << "600 bytes over a 2-block memo";
  EXPECT_EQ(Field("NOTE"), bigAt);
  EXPECT_EQ(Write(std::string(100, 't')), 100);
  EXPECT_EQ(Field("NOTE"), bigAt) << "100 bytes over any memo";
  DbfPutText(note, "");
  ASSERT_EQ(Write(one), 300);
  std::string oneAt = Field("NOTE");
  std::uint32_t next = NextFree();
  ASSERT_EQ(Write(std::string(600, 'g')), 600) << "600 bytes over a 1-block memo";
  EXPECT_EQ(std::stoul(Field("NOTE")), next) << "two new blocks";
  EXPECT_EQ(NextFree(), next + 2);
  DbfPutText(note, bigAt.c_str());
  EXPECT_EQ(Read(), std::string(100, 't'));
  DbfPutText(note, oneAt.c_str());
  EXPECT_EQ(Read(), one);
}

TEST_F(MemoTest, AMemoLongerThanTheBufferIsCut) {
  ASSERT_EQ(Write("abcdefghij"), 10);
  EXPECT_EQ(Read(5), "abcd");
  EXPECT_EQ(Read(2), "a");
  EXPECT_EQ(Read(11), "abcdefghij");
}

TEST_F(MemoTest, BlocksWithAHeaderAreReadByTheirLength) {
  // Block 2: FF FF, offset 8, length 8 + 700; the text runs into block 3.
  std::string b = Dbt();
  b.resize(1024, '\0');
  std::string text(700, 'h');
  text[0] = 'H';
  std::string block("\xFF\xFF\x08\0", 4);
  std::uint32_t total = 708;
  block += std::string(reinterpret_cast<const char*>(&total), 4) + text;
  b += block;
  kwtest::WriteFileBytes(Path("MEMO.DBT"), b);
  DbfPutText(note, "2");
  EXPECT_EQ(Read(), text);
  EXPECT_EQ(Read(101), text.substr(0, 100));
  EXPECT_EQ(Read(4), "Hhh");
  struct Case {
    std::uint32_t offset, total;
    unsigned error;
  } bad[] = {{8, 40000, 640}, {4, 20, 140}, {30, 20, 140}};
  for (const Case& c : bad) {
    std::string d = b;
    d[1024 + 2] = static_cast<char>(c.offset);
    std::memcpy(&d[1024 + 4], &c.total, 4);
    kwtest::WriteFileBytes(Path("MEMO.DBT"), d);
    EXPECT_EQ(Read(), "<error>") << c.offset << " " << c.total;
    EXPECT_EQ(Boxes(), std::vector<unsigned>{c.error});
  }
}

TEST_F(MemoTest, DamagedBlockNumbersAreRefused) {
  for (const char* field : {"12a", "-5", "99999999999", "1 2"}) {
    DbfPutText(note, field);
    EXPECT_EQ(Read(), "<error>") << field;
    EXPECT_EQ(Boxes(), std::vector<unsigned>{140}) << field;
  }
  DbfPutText(note, "0");
  EXPECT_EQ(Read(), "");
  DbfPutText(note, "  7  ");
  EXPECT_EQ(Read(), "") << "a block past the end reads as no text";
  // A damaged field does not make a write land on the header: it takes new blocks.
  DbfPutText(note, "x");
  EXPECT_EQ(Write("safe"), 4);
  EXPECT_EQ(Field("NOTE"), "         1");
  // Nor does a next-free number of 0.
  std::string b = Dbt();
  b[0] = 0;
  kwtest::WriteFileBytes(Path("MEMO.DBT"), b);
  DbfPutText(note, "");
  EXPECT_EQ(Write("later"), 5);
  EXPECT_EQ(Field("NOTE"), "         2");
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
