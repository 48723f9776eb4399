// The exports on tables, record buffers and fields, through real files: the
// bytes BVTBLCREATE writes, opening and closing handles, record buffers,
// field access by kind, the information exports, and failing writes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/block_cache.h"
#include "engine/brelvcor.h"
#include "engine/cursor.h"
#include "engine/frame.h"
#include "engine/names.h"
#include "engine/table_create.h"
#include "engine/table_file.h"
#include "engine/table_handle.h"
#include "engine/table_layout.h"
#include "tests/engine/engine_test_util.h"
#include "tests/test_util.h"

using namespace bvtest;

namespace {

// Starts an engine on a scratch folder for each test and leaves it afterwards. Tests that need
// another share mode, other limits or several tasks leave that engine first and start their own.
class TableApiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = kwtest::ScratchDir();
    ASSERT_EQ(BVWININIT("Tests", share_), 0);
  }
  void TearDown() override {
    // The result is not checked, because a test may already have left the engine itself. It runs
    // before the base class takes down the environment the engine works in.
    BVEXIT();
    EngineTest::TearDown();
  }
  // Takes table names with or without an extension: the exports are given the bare name, while
  // direct file checks add ".DB".
  std::string Path(const char* name) const { return dir_ + name; }
  // Creates a table of the given fields; fails the test on error.
  void Create(const char* name, std::vector<const char*> names, std::vector<const char*> types) {
    // A failure here ends only the helper, so the test itself runs on without the table.
    ASSERT_EQ(BVTBLCREATE(Path(name).c_str(), static_cast<std::int16_t>(names.size()), names.data(), types.data()), 0);
  }
  std::int16_t Open(const char* name) {
    // Stays 0 when the open fails, and 0 is never a valid handle: later calls then answer with an
    // error code.
    std::int16_t t = 0;
    EXPECT_EQ(BVTBLOPEN(Path(name).c_str(), &t, 0, 0), 0);
    return t;
  }
  std::int16_t Buffer(std::int16_t table) {
    std::int16_t r = 0;
    EXPECT_EQ(BVRECBUFOPEN(table, &r), 0);
    return r;
  }
  // Appends the buffer's record at the end of the table through its cursor.
  void Append(std::int16_t table, std::int16_t record) {
    // The low byte of a handle is its slot number counted from 1, and the high byte is the field
    // of an index handle. For 0x0203 this gives slot index 2.
    bv::TableSlot* s = bv::Slot((table & 0xFF) - 1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(bv::CursorToEnd(s->cursor), 0);
    ASSERT_EQ(bv::CursorAppend(s->cursor, bv::RecordBuffer(record)), 0);
    // Goes back to the start so that a later read finds the first record, whatever number of
    // records was appended before.
    ASSERT_EQ(bv::CursorToStart(s->cursor), 0);
  }
  // Ends with a path separator, so names can be added directly; where a folder name is needed, the
  // last character is cut off.
  std::string dir_;
  std::int16_t share_ = 0;  // BVWININIT's share mode
};

TEST_F(TableApiTest, CreatedFileOfOneAlphaFieldByteByByte) {
  Create("ONE", {"A"}, {"A1"});
  std::string f = kwtest::ReadFileBytes(Path("ONE.DB"));
  // An empty table is its header alone; the first data block would begin at offset 2048.
  ASSERT_EQ(f.size(), 2048u);
  std::string want(2048, '\0');
  // Pairs of offset and value; every byte not listed must be zero, so a stray write anywhere in
  // the header shows up.
  const std::pair<int, int> set[] = {{0, 1}, {3, 8}, {4, 2}, {5, 1}, {33, 1}, {57, 4}, {73, 1}, {81, 179},
                                     {88, 1}, {89, 1}, {177, 'A'}};
  for (auto [off, v] : set) want[off] = static_cast<char>(v);
  // The change count comes from a random seed; the first flush moved it on by one.
  unsigned char count = f[45], valid = f[46];
  EXPECT_LT(count, 255);
  // The count runs from 0 to 254 and then starts over: a stored 254 is followed by 0, and 255 does
  // not occur.
  EXPECT_EQ(count, (valid + 1) % 255);
  // These two bytes differ from run to run, so they are taken over from the file after their
  // relation has been checked.
  want[45] = f[45];
  want[46] = f[46];
  EXPECT_EQ(f, want);
  EXPECT_FALSE(kwtest::ReadFileBytes(Path("ONE.DB")).empty());
}

TEST_F(TableApiTest, CreationChecksTheListBeforeTheOldTableGoes) {
  Create("KEEP", {"Name"}, {"A10"});
  std::string before = kwtest::ReadFileBytes(Path("KEEP.DB"));
  struct Case { std::vector<const char*> names, types; int rc; };
  // The refused lists are, in turn: names that differ only in case, alpha sizes 0 and 256 outside
  // the range 1 to 255, text after the size, an empty type, and a name of 26 characters.
  const Case cases[] = {{{"A", "a"}, {"S", "S"}, 33},
                        {{"A"}, {"A0"}, 33},
                        {{"A"}, {"A256"}, 33},
                        {{"A"}, {"A10x"}, 33},
                        {{"A"}, {""}, 33},
                        {{"abcdefghijklmnopqrstuvwxyz"}, {"S"}, 33},
                        {{"A", "B"}, {"A255", "A255"}, 0}};
  for (const Case& c : cases) {
    // The legal list is passed over because creating it would replace the table that the others
    // are compared against.
    if (c.rc == 0) continue;
    EXPECT_EQ(BVTBLCREATE(Path("KEEP").c_str(), static_cast<std::int16_t>(c.names.size()), c.names.data(),
                          c.types.data()),
              c.rc);
    EXPECT_EQ(kwtest::ReadFileBytes(Path("KEEP.DB")), before) << "a refused call leaves the table as it was";
  }
  const char* name = "A";
  const char* type = "S";
  EXPECT_EQ(BVTBLCREATE(Path("KEEP").c_str(), 0, &name, &type), 31);
  // The arrays hold a single entry, so the count has to be refused before the lists are read.
  EXPECT_EQ(BVTBLCREATE(Path("KEEP").c_str(), 256, &name, &type), 31);
  EXPECT_EQ(kwtest::ReadFileBytes(Path("KEEP.DB")), before);
  std::vector<const char*> wide(16, "A255"), names;
  std::vector<std::string> store;
  for (int i = 0; i < 16; ++i) store.push_back("F" + std::to_string(i));
  // A second loop, because growing the store moves its strings and would leave earlier pointers
  // dangling.
  for (auto& s : store) names.push_back(s.c_str());
  // Fifteen fields of 255 bytes are 3825; with 176 the record has 4001 bytes and is refused, with
  // 175 it has exactly the 4000 allowed.
  wide[15] = "A176";
  EXPECT_EQ(BVTBLCREATE(Path("KEEP").c_str(), 16, names.data(), wide.data()), 125);
  wide[15] = "A175";
  EXPECT_EQ(BVTBLCREATE(Path("KEEP").c_str(), 16, names.data(), wide.data()), 0) << "4000 bytes";
  std::int16_t t = Open("KEEP");
  std::int16_t n = 0;
  EXPECT_EQ(BVRECNFLDS(t, &n), 0);
  // The successful call replaced the one-field table, so the count now comes from the new list.
  EXPECT_EQ(n, 16);
}

TEST_F(TableApiTest, CreationReplacesTheWholeFamilyButNotOtherFiles) {
  Create("FAM", {"A"}, {"S"});
  // These small files stand for members of the family. The numbered F files belong to it up to
  // F14, so F15 and the non-numeric FX are files of somebody else and must survive.
  for (const char* ext : {"BV", "X01", "Y01", "SET", "VAL", "F", "F3", "F14", "R", "R7", "F15", "FX"})
    kwtest::WriteFileBytes(Path("FAM.") + ext, "x");
  Create("FAM", {"B"}, {"D"});
  for (const char* ext : {"BV", "X01", "Y01", "SET", "VAL", "F", "F3", "F14", "R", "R7"}) {
    unsigned attrs;
    // A nonzero result means that the file is not there.
    EXPECT_NE(plat::CurrentEnv()->FileAttributes((Path("FAM.") + ext).c_str(), &attrs), 0) << ext;
  }
  for (const char* ext : {"F15", "FX"}) EXPECT_EQ(kwtest::ReadFileBytes(Path("FAM.") + ext), "x") << ext;
}

TEST_F(TableApiTest, CreatingATableOpenInTheEngineIsRefused) {
  Create("BUSY", {"A"}, {"S"});
  std::int16_t t = Open("BUSY");
  const char* name = "A";
  const char* type = "S";
  // The refusal lasts only as long as a handle is open: the same call succeeds right after the
  // close.
  EXPECT_EQ(BVTBLCREATE(Path("BUSY").c_str(), 1, &name, &type), 118);
  EXPECT_EQ(BVTBLCLOSE(t), 0);
  EXPECT_EQ(BVTBLCREATE(Path("BUSY").c_str(), 1, &name, &type), 0);
}

TEST_F(TableApiTest, TooLittleDiskSpaceForTheHeader) {
  Create("ROOM", {"A"}, {"S"});
  std::string before = kwtest::ReadFileBytes(Path("ROOM.DB"));
  // One byte less than the 2048 of the header. The space has to be checked before the old table is
  // removed, or a full disk would cost the user both tables.
  env().SetDiskFree(2047);
  const char* name = "B";
  const char* type = "S";
  EXPECT_EQ(BVTBLCREATE(Path("ROOM").c_str(), 1, &name, &type), 41);
  EXPECT_EQ(kwtest::ReadFileBytes(Path("ROOM.DB")), before);
  env().SetDiskFree(2048);
  EXPECT_EQ(BVTBLCREATE(Path("ROOM").c_str(), 1, &name, &type), 0);
}

TEST_F(TableApiTest, NamesGivenToTheEngineAreNeverWritten) {
  Create("NAMED", {"A"}, {"S"});
  std::string name = Path("NAMED.DB");
  // A literal could not show a write, so the name goes in as a writable copy with its own ending
  // zero.
  std::vector<char> text(name.begin(), name.end());
  text.push_back(0);
  std::int16_t t = 0;
  ASSERT_EQ(BVTBLOPEN(text.data(), &t, 0, 0), 0);
  EXPECT_STREQ(text.data(), name.c_str());
  EXPECT_EQ(BVTBLOPEN("BAD NAME", &t, 0, 0), 99);
  // The variable held a good handle from the open above; a failed open sets it to 0.
  EXPECT_EQ(t, 0);
  EXPECT_EQ(BVTBLOPEN(Path("MISSING").c_str(), &t, 0, 0), 120);
}

TEST_F(TableApiTest, FieldsOfEveryKindThroughARecordBuffer) {
  Create("KINDS", {"Name", "Born", "Count", "Price", "Size"}, {"A5", "D", "S", "$", "N"});
  std::int16_t t = Open("KINDS");
  std::int16_t r = Buffer(t);
  // Trailing spaces are not kept: the five bytes of the field become "ab" and three zeros.
  EXPECT_EQ(BVPUTALPHA(r, 1, "ab  "), 0);
  std::int32_t date;
  ASSERT_EQ(BVDATEENCODE(2, 29, 2000, &date), 0);
  EXPECT_EQ(BVPUTDATE(r, 2, date), 0);
  EXPECT_EQ(BVPUTSHORT(r, 3, -1), 0);
  EXPECT_EQ(BVPUTLONG(r, 4, 70000), 0);
  EXPECT_EQ(BVPUTDOUB(r, 5, -1.0), 0);
  // Numbers are stored with the high byte first and the sign bit flipped, so that comparing bytes
  // gives the order of the values. The short -1 is FF FF and becomes 7F FF. The date is day
  // 730179, or 00 0B 24 43 in hex, and becomes 80 0B 24 43.
  const std::uint8_t want[] = {0x61, 0x62, 0, 0, 0, 0x80, 0x0B, 0x24, 0x43, 0x7F, 0xFF};
  EXPECT_EQ(std::memcmp(bv::RecordBuffer(r), want, sizeof want), 0);
  char text[8];
  EXPECT_EQ(BVGETALPHA(r, 1, sizeof text, text), 0);
  EXPECT_STREQ(text, "ab");
  std::int32_t got = 0;
  EXPECT_EQ(BVGETDATE(r, 2, &got), 0);
  std::int16_t m, d, y;
  EXPECT_EQ(BVDATEDECODE(got, &m, &d, &y), 0);
  // Folds the three parts into one number: 2 * 10000 + 29 * 100 + 0 = 22900.
  EXPECT_EQ(m * 10000 + d * 100 + (y - 2000), 22900);
  std::int16_t s = 0;
  EXPECT_EQ(BVGETSHORT(r, 3, &s), 0);
  EXPECT_EQ(s, -1);
  double v = 0;
  // A value may be written and read through different kinds of numeric call; the field keeps it as
  // a double here.
  EXPECT_EQ(BVGETDOUB(r, 4, &v), 0);
  EXPECT_EQ(v, 70000.0);
  // The value is above 32767, so the read fails instead of cutting it to 16 bits.
  EXPECT_EQ(BVGETSHORT(r, 4, &s), 31) << "70000 is no short";
  EXPECT_EQ(BVGETDATE(r, 1, &got), 30);
  EXPECT_EQ(BVPUTLONG(r, 3, 70000), 31);
  EXPECT_EQ(BVGETSHORT(r, 3, &s), 0);
  EXPECT_EQ(s, -1) << "the refused write changed nothing";
  EXPECT_EQ(BVPUTDOUB(r, 5, std::nan("")), 31);
  // Blanks of every class.
  std::int16_t blank = 0;
  for (std::int16_t f = 1; f <= 5; ++f) {
    EXPECT_EQ(BVPUTBLANK(r, f), 0);
    EXPECT_EQ(BVFLDBLANK(r, f, &blank), 0);
    EXPECT_EQ(blank, 1) << f;
  }
  EXPECT_EQ(BVGETSHORT(r, 5, &s), 0);
  // A blank read as a short succeeds and gives the lowest short; a caller who must tell it apart
  // has to ask BVFLDBLANK.
  EXPECT_EQ(s, -32768);
  double b;
  BLANKDOUBLE(&b);
  EXPECT_EQ(ISBLANKDOUBLE(b), 1);
  // The loop above left this field blank, so a real value goes in first; otherwise the check after
  // the next store would prove nothing.
  EXPECT_EQ(BVPUTDOUB(r, 4, 2.5), 0);
  EXPECT_EQ(BVPUTDOUB(r, 4, b), 0);
  EXPECT_EQ(BVFLDBLANK(r, 4, &blank), 0);
  EXPECT_EQ(blank, 1);
  // Handle and field checks.
  EXPECT_EQ(BVGETSHORT(r, 6, &s), 75);
  // Fields count from 1, so in a table of five both 0 and 6 are out of range.
  EXPECT_EQ(BVGETSHORT(r, 0, &s), 75);
  EXPECT_EQ(BVGETSHORT(99, 3, &s), 104);
  EXPECT_EQ(BVGETALPHA(r, 1, 0, text), 117);
  // The code of the last failed call stays readable after the call has returned it.
  EXPECT_EQ(BVERRCODE(), 117);
}

TEST_F(TableApiTest, ReadingRecordsIntoBuffers) {
  Create("RECS", {"N"}, {"S"});
  std::int16_t t = Open("RECS");
  std::int16_t r = Buffer(t);
  EXPECT_EQ(BVRECGET(t, r), 105) << "an empty table";
  for (std::int16_t i = 1; i <= 3; ++i) {
    ASSERT_EQ(BVPUTSHORT(r, 1, static_cast<std::int16_t>(i * 10)), 0);
    Append(t, r);
  }
  // The buffer still holds 30 from the last append, so it is emptied to make sure that the 10
  // below comes from the table.
  ASSERT_EQ(BVRECBUFEMPTY(r), 0);
  ASSERT_EQ(BVRECGET(t, r), 0);
  std::int16_t s = 0;
  EXPECT_EQ(BVGETSHORT(r, 1, &s), 0);
  EXPECT_EQ(s, 10) << "a new handle stands on the first record";
  std::int32_t n = 0, count = 0;
  EXPECT_EQ(BVRECNUM(t, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(BVTBLNRECS(t, &count), 0);
  EXPECT_EQ(count, 3);
  // A buffer of another table is refused.
  Create("OTHER", {"N"}, {"S"});
  std::int16_t o = Open("OTHER");
  std::int16_t ro = Buffer(o);
  // A buffer is tied to the table it was opened for, even when another table has exactly the same
  // fields.
  EXPECT_EQ(BVRECGET(t, ro), 104);
  // Saved and read again by a fresh open.
  EXPECT_EQ(BVTBLCLOSE(t), 0);
  EXPECT_EQ(BVRECBUFEMPTY(r), 104) << "closing a table frees its buffers";
  // After the close both handles are dead, so table and buffer are opened anew.
  t = Open("RECS");
  r = Buffer(t);
  EXPECT_EQ(BVTBLNRECS(t, &count), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(BVRECGET(t, r), 0);
  EXPECT_EQ(BVGETSHORT(r, 1, &s), 0);
  EXPECT_EQ(s, 10);
}

TEST_F(TableApiTest, BufferCopiesBetweenTables) {
  Create("SRC", {"Name", "N"}, {"A8", "S"});
  Create("DST", {"Title", "Value"}, {"A4", "N"});
  Create("ODD", {"Only"}, {"S"});
  std::int16_t a = Open("SRC"), b = Open("DST"), c = Open("ODD");
  std::int16_t ra = Buffer(a), ra2 = Buffer(a), rb = Buffer(b), rc = Buffer(c);
  ASSERT_EQ(BVPUTALPHA(ra, 1, "abcdefg"), 0);
  ASSERT_EQ(BVPUTSHORT(ra, 2, -7), 0);
  EXPECT_EQ(BVRECBUFCOPY(ra, ra2), 0);
  // The record is 8 + 2 = 10 bytes long.
  EXPECT_EQ(std::memcmp(bv::RecordBuffer(ra), bv::RecordBuffer(ra2), 10), 0);
  // Fields are matched by position and not by name, and each value is converted to the type it
  // lands in: seven characters are cut to four, and the short -7 becomes the double -7.0.
  EXPECT_EQ(BVRECBUFCOPY(ra, rb), 0);
  char text[8];
  EXPECT_EQ(BVGETALPHA(rb, 1, sizeof text, text), 0);
  EXPECT_STREQ(text, "abcd");
  double v = 0;
  EXPECT_EQ(BVGETDOUB(rb, 2, &v), 0);
  EXPECT_EQ(v, -7.0);
  // One field cannot take the values of two, so the copy is refused.
  EXPECT_EQ(BVRECBUFCOPY(ra, rc), 81);
}

TEST_F(TableApiTest, HandleAndBufferLimits) {
  Ini("MaxTables", "2");
  Ini("RecBufs", "2");
  // The fixture's engine was started before the limits were set, so it is left and a new one
  // started.
  BVEXIT();
  ASSERT_EQ(BVWININIT("Tests", 2), 0);
  Create("LIM", {"A"}, {"S"});
  Create("LIM2", {"A"}, {"S"});
  Create("LIM3", {"A"}, {"S"});
  std::int16_t t1 = Open("LIM"), t2 = Open("LIM2"), t3 = 0;
  EXPECT_EQ(BVTBLOPEN(Path("LIM3").c_str(), &t3, 0, 0), 72);
  EXPECT_EQ(t3, 0);
  // The last variable starts at 5 to show that a refused open sets it to 0.
  std::int16_t r1 = Buffer(t1), r2 = Buffer(t2), r3 = 5;
  EXPECT_EQ(BVRECBUFOPEN(t1, &r3), 103);
  EXPECT_EQ(r3, 0);
  EXPECT_EQ(BVRECBUFCLOSE(r1), 0);
  EXPECT_EQ(BVRECBUFCLOSE(r1), 104);
  EXPECT_EQ(BVRECBUFOPEN(t1, &r3), 0);
  // Handles are used again, so an old handle kept after a close may later name somebody else's
  // buffer.
  EXPECT_EQ(r3, r1) << "the first free entry";
  EXPECT_EQ(BVTBLCLOSE(t2), 0);
  // Closing the table has already freed its buffer, which makes a separate close an error.
  EXPECT_EQ(BVRECBUFCLOSE(r2), 104);
  EXPECT_EQ(BVTBLCLOSE(t2), 76);
  EXPECT_EQ(BVTBLCLOSE(0), 76);
  EXPECT_EQ(BVTBLCLOSE(0x0101), 76) << "no index handle on the slot";
  std::int16_t t4 = Open("LIM3");
  EXPECT_EQ(t4, t2) << "a freed slot is used again";
}

TEST_F(TableApiTest, ClosingATableFreesTheBuffersOfItsIndexHandles) {
  Create("IDX", {"A", "B"}, {"S", "S"});
  const std::int16_t second[] = {2};
  ASSERT_EQ(BVKEYADD(Path("IDX").c_str(), 1, second, 1), 0);
  std::int16_t x = 0;
  // The third argument picks the index on field 2, so the handle returned carries 2 in its high
  // byte and the slot number in its low byte.
  ASSERT_EQ(BVTBLOPEN(Path("IDX").c_str(), &x, 2, 0), 0);
  ASSERT_EQ(x >> 8, 2) << "a handle in the order of field 2";
  // Dropping the high byte gives the plain handle of the same slot; both handles then share one
  // open table.
  std::int16_t t = static_cast<std::int16_t>(x & 0xFF);
  std::int16_t r = Buffer(x);
  std::int16_t plain = Buffer(t);
  // Closing through either handle closes the slot, so the buffers opened through both of them go
  // at once.
  EXPECT_EQ(BVTBLCLOSE(x), 0);
  EXPECT_EQ(bv::RecordBuffer(r), nullptr);
  EXPECT_EQ(bv::RecordBuffer(plain), nullptr) << "the plain handle of the slot closes too";
  EXPECT_EQ(BVRECFIRST(t), 76);
}

TEST_F(TableApiTest, InformationAboutTablesAndFields) {
  Create("INFO", {"Name", "Born"}, {"A12", "D"});
  std::int16_t t = Open("INFO");
  std::int16_t f = 0;
  // Field names are found without regard to case: the table was created with "Born".
  EXPECT_EQ(BVFLDHANDLE(t, "born", &f), 0);
  EXPECT_EQ(f, 2);
  EXPECT_EQ(BVFLDHANDLE(t, "nope", &f), 74);
  // A failed search sets the result to 0, which is no field number.
  EXPECT_EQ(f, 0);
  char buf[80];
  EXPECT_EQ(BVFLDTYPE(t, 1, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "A12");
  // "A12" takes four bytes with its ending zero, so three are too few; the four given for "Name"
  // below are one short in the same way.
  EXPECT_EQ(BVFLDTYPE(t, 1, 3, buf), 117);
  EXPECT_EQ(BVFLDTYPE(t, 3, sizeof buf, buf), 75);
  EXPECT_EQ(BVFLDNAME(t, 1, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "Name");
  EXPECT_EQ(BVFLDNAME(t, 1, 4, buf), 117);
  std::int16_t n = 0;
  EXPECT_EQ(BVKEYNFLDS(t, &n), 0);
  EXPECT_EQ(n, 0);
  // The stored path without its extension; a buffer as long as the path with
  // its extension is too small.
  std::string full;
  ASSERT_EQ(BVTBLNAME(t, sizeof buf, buf), 0);
  full = buf;
  EXPECT_EQ(full.substr(full.size() - 5), "\\INFO");
  std::vector<char> exact(full.size() + 3, '#');
  // With a path of n characters, n + 3 covers ".DB" but not the ending zero, so the smallest size
  // accepted is n + 4. This refusal still leaves an empty text in the buffer, unlike the sizes
  // below 1 that follow.
  EXPECT_EQ(BVTBLNAME(t, static_cast<std::int16_t>(full.size() + 3), exact.data()), 117);
  EXPECT_EQ(exact[0], 0);
  EXPECT_EQ(BVTBLNAME(t, static_cast<std::int16_t>(full.size() + 4), exact.data()), 0);
  // Buffer sizes below 1 are refused and the buffer is left alone.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(BVTBLNAME(t, 0, buf), 117);
  EXPECT_EQ(BVFLDNAME(t, 1, -5, buf), 117);
  EXPECT_EQ(BVFLDTYPE(t, 1, 0, buf), 117);
  EXPECT_EQ(buf[0], '#');
  // No buffer at all: a bad argument of this call, the engine goes on.
  EXPECT_EQ(BVTBLNAME(t, sizeof buf, nullptr), 33);
  EXPECT_EQ(BVFLDNAME(t, 1, sizeof buf, nullptr), 33);
  EXPECT_EQ(BVFLDTYPE(t, 1, sizeof buf, nullptr), 33);
  EXPECT_EQ(BVTBLNRECS(t, nullptr), 33);
  EXPECT_EQ(BVRECNFLDS(t, nullptr), 33);
  EXPECT_EQ(BVKEYNFLDS(t, nullptr), 33);
  EXPECT_EQ(BVDATEENCODE(2, 29, 2000, nullptr), 33);
  EXPECT_EQ(BVERRCODE(), 33);
  // A null pointer is reported as an ordinary error: the engine must not take it for a fatal fault
  // and stop, and the next call shows that it still answers.
  EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
  EXPECT_EQ(BVKEYNFLDS(t, &n), 0);
  std::int16_t exists = 0;
  EXPECT_EQ(BVTBLEXIST(Path("INFO").c_str(), &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(BVTBLEXIST(Path("NONE").c_str(), &exists), 0);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(BVTBLEXIST("A B", &exists), 99);
  EXPECT_EQ(BVSETSESID(t, 42), 0);
  std::int16_t sid = 0;
  EXPECT_EQ(BVGETSESID(t, &sid), 0);
  EXPECT_EQ(sid, 42);
  // Sets what later creations use. 128 makes byte 5 of a new header 2, where the first test of
  // this fixture finds 1; the refused 100 leaves the setting as it was.
  EXPECT_EQ(BVTBLMAXSIZE(128), 0);
  EXPECT_EQ(BVTBLMAXSIZE(100), 31);
  Create("BIG", {"A"}, {"S"});
  std::string big = kwtest::ReadFileBytes(Path("BIG.DB"));
  EXPECT_EQ(big[5], 2) << "the task's block factor";
}

TEST_F(TableApiTest, SeekBetweenHandles) {
  BVEXIT();
  // Started again in the other share mode, in which one table is opened twice here.
  ASSERT_EQ(BVWININIT("Tests", 2), 0);
  Create("SEEK", {"N"}, {"S"});
  Create("ELSE", {"N"}, {"S"});
  std::int16_t a = Open("SEEK"), b = Open("SEEK"), c = Open("ELSE");
  ASSERT_NE(a, b);
  std::int16_t r = Buffer(a);
  for (std::int16_t i = 1; i <= 30; ++i) {
    ASSERT_EQ(BVPUTSHORT(r, 1, i), 0);
    Append(a, r);
  }
  // Plain handles have no high byte, so the slot index is simply the handle less one.
  bv::TableCursor* ca = bv::Slot(a - 1)->cursor;
  ASSERT_EQ(bv::CursorGoTo(ca, 20), 0);
  // Moves the second handle to the record where the first one stands. Each handle has a position
  // of its own; before the call only the first was at record 20.
  EXPECT_EQ(BVRECSEEK(a, b), 0);
  std::int32_t n = 0;
  EXPECT_EQ(BVRECNUM(b, &n), 0);
  EXPECT_EQ(n, 20);
  std::int16_t rb = Buffer(b), s = 0;
  ASSERT_EQ(BVRECGET(b, rb), 0);
  EXPECT_EQ(BVGETSHORT(rb, 1, &s), 0);
  EXPECT_EQ(s, 20);
  // Positions mean nothing across tables, so handles of two different tables are refused.
  EXPECT_EQ(BVRECSEEK(a, c), 9999);
  EXPECT_EQ(BVRECNUM(c, &n), 105);
}

TEST_F(TableApiTest, UpdateCallbackAndSimulatedUpdate) {
  Create("CB", {"N"}, {"S"});
  std::int16_t t = Open("CB");
  // Static because the callback goes in as a plain function pointer, so the lambda can capture
  // nothing. It is set to 0 separately so that a repeated run starts afresh.
  static int calls;
  calls = 0;
  auto cb = [](std::int16_t table, std::int16_t op, std::int32_t rec, std::int32_t) -> std::int16_t {
    ++calls;
    // Packs the arguments into the result, so one comparison checks them all: for handle 1,
    // operation 3 and record 0 it gives 130.
    return static_cast<std::int16_t>(table * 100 + op * 10 + rec);
  };
  EXPECT_EQ(SIMUPD(t), 0);
  EXPECT_EQ(BVSETUPDCALLBACK(t, cb, 0x0103), 0);
  EXPECT_EQ(SIMUPD(t), t * 100 + 30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(SIMUPD(99), 0);
  // Only the low byte of the mode 0x0103 is kept.
  EXPECT_EQ(bv::Slot(t - 1)->callbackMode, 3);
}

TEST_F(TableApiTest, FailedWritesLeaveTheTableMarkedDamaged) {
  Create("FAIL", {"N"}, {"A100"});
  std::int16_t t = Open("FAIL");
  std::int16_t r = Buffer(t);
  ASSERT_EQ(BVPUTALPHA(r, 1, "x"), 0);
  // Puts 2500 bytes of records into the table, so there is something to write when the save comes.
  for (int i = 0; i < 25; ++i) Append(t, r);
  plat::FaultRule full;
  full.op = plat::FileOp::kWrite;
  full.times = -1;
  // No error is reported; the write merely comes out short. The engine has to notice the count
  // itself and treats it as a full disk, code 41.
  full.error = 0;
  full.shortBytes = 10;
  env().AddFault(full);
  EXPECT_EQ(BVSAVE(), 41);
  // The faults must go before the file is looked at and the engine restarted, or those steps would
  // meet them too.
  env().ClearFaults();
  std::string f = kwtest::ReadFileBytes(Path("FAIL.DB"));
  // Guards the index below: a file cut off before byte 60 would otherwise be read out of bounds.
  ASSERT_GT(f.size(), 60u);
  EXPECT_NE(f[60], 0) << "the failure mark reached the file";
  // The engine stopped with the fatal error; a new start finds the table damaged.
  BVEXIT();
  ASSERT_EQ(BVWININIT("Tests", 0), 0);
  std::int16_t again = 0;
  EXPECT_EQ(BVTBLOPEN(Path("FAIL").c_str(), &again, 0, 0), 6);
}

// A table still open when its task leaves is written then: a failed write is
// what the leaving call returns, as a failed close returns it, whether the
// engine stops with the task or another task stays.
TEST_F(TableApiTest, LeavingReturnsAFailedFinalWrite) {
  // Leaves the fixture's engine, so that in the first round task A really is the last one.
  BVEXIT();
  for (bool last : {true, false}) {
    SCOPED_TRACE(last ? "the last task" : "another task stays");
    Task(kTaskA);
    ASSERT_EQ(BVWININIT("A", 2), 0);
    // With a second task in the engine, A's exit must close A's table without stopping everything.
    // The switch back to A matters: the table belongs to the task that is current when it is
    // opened.
    if (!last) {
      Task(kTaskB);
      ASSERT_EQ(BVWININIT("B", 2), 0);
      Task(kTaskA);
    }
    // In the second round this replaces the damaged table that the first round left under the same
    // name.
    Create("LEAVE", {"N"}, {"A100"});
    std::int16_t t = Open("LEAVE");
    std::int16_t r = Buffer(t);
    ASSERT_EQ(BVPUTALPHA(r, 1, "x"), 0);
    for (int i = 0; i < 25; ++i) Append(t, r);
    plat::FaultRule full;
    full.op = plat::FileOp::kWrite;
    full.times = -1;
    full.error = 0;
    full.shortBytes = 10;
    env().AddFault(full);
    // No save or close comes before this, so the exit does the last write and is the only call
    // that can report its failure.
    EXPECT_EQ(BVEXIT(), 41);
    env().ClearFaults();
    if (!last) {
      // Task B leaves only after the faults are cleared, which ends the engine before the file is
      // checked.
      Task(kTaskB);
      BVEXIT();
    }
    std::string f = kwtest::ReadFileBytes(Path("LEAVE.DB"));
    ASSERT_GT(f.size(), 60u);
    EXPECT_NE(f[60], 0) << "the failure mark reached the file";
  }
  Task(kTaskA);
  // Starts an engine once more for the fixture's teardown to leave.
  ASSERT_EQ(BVWININIT("Tests", 0), 0);
}

TEST_F(TableApiTest, DamagedFilesGiveTheirCode) {
  // A hundred bytes cannot even hold the 2048-byte header.
  kwtest::WriteFileBytes(Path("JUNK.DB"), std::string(100, 'j'));
  std::int16_t t = 0;
  EXPECT_EQ(BVTBLOPEN(Path("JUNK").c_str(), &t, 0, 0), 6);
  Create("CHAIN", {"N"}, {"S"});
  t = Open("CHAIN");
  std::int16_t r = Buffer(t);
  // Five records of two bytes fit in one block, so block 9 cannot exist.
  for (int i = 0; i < 5; ++i) Append(t, r);
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  std::string f = kwtest::ReadFileBytes(Path("CHAIN.DB"));
  f[2048] = 9;  // block 1 names a next block past the file
  kwtest::WriteFileBytes(Path("CHAIN.DB"), f);
  EXPECT_EQ(BVTBLOPEN(Path("CHAIN").c_str(), &t, 0, 0), 6) << "the first block does not fit the file";
  EXPECT_EQ(t, 0);
}

}  // namespace

namespace {

TEST_F(TableApiTest, AFailedHeaderWriteLeavesNoTableBehind) {
  // Unlike the disk space test, the shortage shows only while writing, when the new file already
  // exists; the half-made file must be removed again.
  plat::FaultRule shortWrite;
  shortWrite.op = plat::FileOp::kWrite;
  shortWrite.times = -1;
  shortWrite.error = 0;
  shortWrite.shortBytes = 100;
  env().AddFault(shortWrite);
  const char* name = "A";
  const char* type = "S";
  EXPECT_EQ(BVTBLCREATE(Path("SHORT").c_str(), 1, &name, &type), 41);
  env().ClearFaults();
  unsigned attrs;
  EXPECT_NE(plat::CurrentEnv()->FileAttributes(Path("SHORT.DB").c_str(), &attrs), 0);
  // Removing the file must not replace the code of the failure that caused it.
  EXPECT_EQ(BVERRCODE(), 41);
}

// Making a table holds its name with an empty file while the lock lasts; a
// make that fails before anything is written takes that file away again.
TEST_F(TableApiTest, AHeldNameThatWasNeverMadeLeavesNoFile) {
  const char* name = "A";
  // No field type begins with Q, so the list is refused after the name has been taken.
  const char* bad = "Q9";
  EXPECT_EQ(BVTBLCREATE(Path("NEVER").c_str(), 1, &name, &bad), 33);
  unsigned attrs;
  EXPECT_NE(plat::CurrentEnv()->FileAttributes(Path("NEVER.DB").c_str(), &attrs), 0);
  // Starts at 1, so the call has to write the 0 itself.
  std::int16_t exists = 1;
  EXPECT_EQ(BVTBLEXIST(Path("NEVER").c_str(), &exists), 0);
  EXPECT_EQ(exists, 0);
}

// Temporary tables are made inside a framed call of the maintenance exports;
// here one is made and discarded directly, as the engine's own caller would.
TEST_F(TableApiTest, TemporaryTablesTakeShortFreshNames) {
  Create("LIKE", {"Name", "N"}, {"A10", "S"});
  std::int16_t t = Open("LIKE");
  std::string cwd;
  ASSERT_EQ(plat::CurrentEnv()->CurrentDir(&cwd), 0);
  // Temporary tables are made in the current folder, so the test moves into its scratch folder.
  // The old folder is kept and restored at the end because it belongs to the whole process.
  ASSERT_EQ(plat::CurrentEnv()->SetCurrentDir(dir_.substr(0, dir_.size() - 1).c_str()), 0);
  bv::TableHeader* like = bv::Slot(t - 1)->header;
  bv::TableHeader* temp = nullptr;
  // An assertion inside the lambda ends only the lambda, which is why the pointer is checked again
  // outside.
  int made = bv::FramedCall([&] { ASSERT_EQ(bv::TempTableCreate(*like, bv::kFileUnkeyed, 0, &temp), 0); });
  ASSERT_EQ(made, 0);
  ASSERT_NE(temp, nullptr);
  std::string base = bv::PathSplit(temp->path).base;
  EXPECT_EQ(base.substr(0, 3), "TMP");
  EXPECT_LE(base.size(), 8u);
  EXPECT_EQ(temp->img.fieldName(1), "Name");
  EXPECT_EQ(temp->img.blockKB(), like->img.blockKB());
  // The digits after "TMP" are the engine's counter, from which the names it will try next can be
  // worked out.
  int n = std::stoi(base.substr(3));
  std::string tempPath = temp->path;
  EXPECT_EQ(bv::FramedCall([&] { bv::TempTableDiscard(temp); }), 0);
  // The counter moves on past names in use; after 257 taken names: 86.
  for (int i = 1; i <= 257; ++i) kwtest::WriteFileBytes(dir_ + "TMP" + std::to_string(n + i) + ".DB", "");
  // SetError turns the code into the result of the framed call, which otherwise would return 0
  // although the creation failed.
  EXPECT_EQ(bv::FramedCall([&] { bv::SetError(bv::TempTableCreate(*like, bv::kFileUnkeyed, 0, &temp)); }), 86);
  EXPECT_EQ(bv::FramedCall([&] {
              ASSERT_EQ(bv::TempTableCreate(*like, bv::kFileUnkeyed, 0, &temp), 0);
              // The failed search used up n + 1 to n + 257 and the counter keeps its place, so the
              // next name tried is n + 258.
              EXPECT_EQ(bv::PathSplit(temp->path).base, "TMP" + std::to_string(n + 258));
              bv::TempTableDiscard(temp);
            }),
            0);
  plat::CurrentEnv()->SetCurrentDir(cwd.c_str());
}

// A name is free only when no file of its family stands: a file another
// engine made, or left when it stopped, is neither taken over nor removed,
// and a discarded temporary table takes every file of its own name with it.
TEST_F(TableApiTest, TemporaryTablesClaimTheWholeFamilyAndRemoveOnlyTheirOwnFiles) {
  Create("LIKE", {"Name"}, {"A10"});
  std::int16_t t = Open("LIKE");
  std::string cwd;
  ASSERT_EQ(plat::CurrentEnv()->CurrentDir(&cwd), 0);
  ASSERT_EQ(plat::CurrentEnv()->SetCurrentDir(dir_.substr(0, dir_.size() - 1).c_str()), 0);
  bv::TableHeader* like = bv::Slot(t - 1)->header;
  bv::TableHeader* temp = nullptr;
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::TempTableCreate(*like, bv::kFileUnkeyed, 0, &temp), 0); }), 0);
  int n = std::stoi(bv::PathSplit(temp->path).base.substr(3));
  EXPECT_EQ(bv::FramedCall([&] { bv::TempTableDiscard(temp); }), 0);
  auto name = [&](int k, const char* ext) { return dir_ + "TMP" + std::to_string(k) + ext; };
  // Strays of the next three names, without their data files; then a data
  // file of another engine's temporary table.
  kwtest::WriteFileBytes(name(n + 1, ".BV"), "theirs");
  kwtest::WriteFileBytes(name(n + 2, ".X02"), "theirs");
  kwtest::WriteFileBytes(name(n + 3, ".VAL"), "theirs");
  kwtest::WriteFileBytes(name(n + 4, ".DB"), "theirs");
  // Each of the four numbers is taken by a single file with a different extension, so a search
  // that looked only for ".DB" would stop at n + 1 already.
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::TempTableCreate(*like, bv::kFileKeyed, 1, &temp), 0); }), 0);
  EXPECT_TRUE(bv::StrEqual(temp->path, name(n + 5, ".DB"))) << temp->path << ": every name with a file of its family is passed over";
  // Files of its own name that a failed step left go with it, the data file last.
  kwtest::WriteFileBytes(name(n + 5, ".X02"), "mine");
  kwtest::WriteFileBytes(name(n + 5, ".Y02"), "mine");
  std::vector<std::string> removed;
  // Notes the name of every file the engine removes and then passes the call on, so the files
  // really go. Both ways of removing are overridden; a removal through the other one would
  // otherwise be missed.
  struct Recorder : plat::EnvWrapper {
    std::vector<std::string>* log;
    Recorder(plat::Env* e, std::vector<std::string>* l) : plat::EnvWrapper(e), log(l) {}
    void Log(const char* p) { log->push_back(bv::PathSplit(p).base + bv::PathSplit(p).extension); }
    int FileRemove(const char* p) override {
      Log(p);
      return EnvWrapper::FileRemove(p);
    }
    // The name its lock holds goes with the hold.
    int FileHoldRemove(plat::FileHandle h, const char* p) override {
      Log(p);
      return EnvWrapper::FileHoldRemove(h, p);
    }
  } recorder(plat::CurrentEnv(), &removed);
  plat::SetEnvForTest(&recorder);
  EXPECT_EQ(bv::FramedCall([&] { bv::TempTableDiscard(temp); }), 0);
  // The recorder is a local object, so the environment must be put back before it goes out of
  // scope.
  plat::SetEnvForTest(&env());
  std::string mine = "TMP" + std::to_string(n + 5);
  for (const char* ext : {".DB", ".BV", ".X02", ".Y02"}) EXPECT_FALSE(bv::FileExists(name(n + 5, ext).c_str())) << ext;
  ASSERT_FALSE(removed.empty());
  // Any file of the family keeps a name taken, and the data file is what holds it; taking it away
  // last keeps the name claimed until the rest is gone.
  EXPECT_EQ(removed.back(), mine + ".DB");
  for (const std::string& r : removed) EXPECT_EQ(bv::PathSplit(r).base, mine) << "removed " << r;
  // The strays must still have their contents: it is not enough that files of these names exist.
  for (auto [k, ext] : {std::pair{1, ".BV"}, {2, ".X02"}, {3, ".VAL"}, {4, ".DB"}})
    EXPECT_EQ(kwtest::ReadFileBytes(name(n + k, ext)), "theirs") << ext;
  plat::CurrentEnv()->SetCurrentDir(cwd.c_str());
}

}  // namespace

namespace {

#ifndef _WIN32
// Two processes that look for a temporary name at the same time in one
// folder: the second sees the first one's name taken before the first one
// writes anything there.
TEST_F(TableApiTest, TemporaryNamesAreClaimedBeforeAnotherProcessLooks) {
  Create("LIKE", {"Name"}, {"A10"});
  std::int16_t t = Open("LIKE");
  std::string cwd;
  ASSERT_EQ(plat::CurrentEnv()->CurrentDir(&cwd), 0);
  ASSERT_EQ(plat::CurrentEnv()->SetCurrentDir(dir_.substr(0, dir_.size() - 1).c_str()), 0);
  bv::TableHeader* like = bv::Slot(t - 1)->header;
  // The other process: an engine just like this one, its name counter
  // included. It looks once this one has its name.
  int go[2], result[2];
  // One pipe tells the child when to look, the other brings back the name it got.
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(result), 0);
  // The child gets a copy of the engine's memory, counter included, so it would try the very name
  // the parent has just taken. Only the file on disk can tell it otherwise.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each side closes the ends it does not use. If the child kept this one, its read would never
    // see the end of the pipe should the parent stop early, and it would wait for ever.
    close(go[1]);
    close(result[0]);
    char c;
    // Stays a question mark when no table was made, so the parent can tell a failure from a name.
    std::string theirs = "?";
    if (read(go[0], &c, 1) == 1) {
      bv::TableHeader* other = nullptr;
      bv::FramedCall([&] {
        if (bv::TempTableCreate(*like, bv::kFileUnkeyed, 0, &other) == 0) theirs = other->path;
      });
    }
    ssize_t put = write(result[1], theirs.data(), theirs.size());
    // Leaves at once, without running the exit handlers and test teardown that the child inherited
    // from the parent.
    _exit(put == static_cast<ssize_t>(theirs.size()) ? 0 : 1);
  }
  close(go[0]);
  // The read loop below ends only when every writing end is closed, this copy included.
  close(result[1]);
  bv::TableHeader* temp = nullptr;
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::TempTableCreate(*like, bv::kFileUnkeyed, 0, &temp), 0); }), 0);
  std::string mine = temp->path;
  EXPECT_TRUE(bv::FileExists(mine.c_str())) << "the name is taken on disk at once";
  // Sent only after the parent's table exists, which fixes the order of the two searches.
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  char buf[300];
  ssize_t got = 0, n;
  while ((n = read(result[0], buf + got, sizeof buf - got)) > 0) got += n;
  close(result[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string theirs(buf, static_cast<std::size_t>(got));
  EXPECT_NE(theirs, "?");
  EXPECT_NE(theirs, mine);
  // The child left without discarding its table, so the parent removes the file.
  plat::CurrentEnv()->FileRemove(theirs.c_str());
  // A temporary table dropped before it was ever written leaves no file.
  EXPECT_EQ(bv::FramedCall([&] { bv::TempTableDiscard(temp); }), 0);
  EXPECT_FALSE(bv::FileExists(mine.c_str()));
  plat::CurrentEnv()->SetCurrentDir(cwd.c_str());
}
#endif

TEST_F(TableApiTest, ATaskLeavingClosesOnlyItsOwnTables) {
  BVEXIT();
  Task(kTaskA);
  ASSERT_EQ(BVWININIT("A", 2), 0);
  Create("TA", {"N"}, {"S"});
  std::int16_t ta = Open("TA");
  Task(kTaskB);
  ASSERT_EQ(BVWININIT("B", 2), 0);
  Create("TB", {"N"}, {"S"});
  std::int16_t tb = Open("TB");
  std::int16_t rb = Buffer(tb);
  // Task B is current, so this exit closes B's table and frees its buffer, while the engine goes
  // on for A.
  EXPECT_EQ(BVEXIT(), 0);
  Task(kTaskA);
  std::int16_t n = 0;
  // A's handle still works after another task has left.
  EXPECT_EQ(BVRECNFLDS(ta, &n), 0);
  EXPECT_EQ(BVRECNFLDS(tb, &n), 76) << "B's table went with B";
  EXPECT_EQ(BVRECBUFEMPTY(rb), 104);
  EXPECT_EQ(BVEXIT(), 0);
}

}  // namespace
