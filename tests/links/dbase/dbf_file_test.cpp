// Data files: creation and the header on disk, opening (one entry per file,
// damaged headers refused), records read, appended and counted, moves in
// record order past deleted records, locks, numbers written into fields, and
// the header rewritten at close only after a change.
#include <gtest/gtest.h>

#include <cstring>

#include "links/dbase/dbf_file.h"
#include "links/dbase/dbf_state.h"
#include "tests/links/dbase/dbase_fixture.h"
#include "tests/test_util.h"

using namespace kw;

namespace {

// Drives the data-file functions and checks them by return codes, by the raw bytes on disk and by
// the numbers of the message boxes shown. The functions work on a current file: creating or
// opening one makes it current, and moves, reads, writes and DbfClose then act on it, so the order
// of calls in a test matters. Boxes() gives the numbers collected since it was last called, which
// is why each check names just the newest errors. Numbers builds a small file through the library,
// while OneField builds header bytes by hand, so that headers the library would not write can be
// opened too.
class DbfFileTest : public dbtest::DbaseTest {
 protected:
  // A file of n records "1".."n" in field ID and NAME "N<i>".
  void Numbers(const std::string& name, int n) {
    // A record is 14 bytes: the deletion mark, 5 for ID and 8 for NAME. The offsets computed in
    // the tests below depend on this layout.
    Create(name, "ID N 5 0, NAME C 8");
    for (int i = 1; i <= n; ++i) Append({std::to_string(i), "N" + std::to_string(i)});
  }
  std::string Bytes(const std::string& name) { return kwtest::ReadFileBytes(Path(name)); }
  // The header of a file with one field of the given descriptor bytes 11-17.
  std::string OneField(const std::string& name11, char type, int w16, int w17, int storedLength) {
    // One descriptor makes the header 32 + 32 + 1 = 65 bytes, the value put in byte 8. The record
    // count in bytes 4-7 stays 0. The stored record length is passed in separately so that a case
    // can make it disagree with the field.
    std::string h(32, '\0');
    h[0] = 3;
    h[8] = 65;
    h[10] = static_cast<char>(storedLength);
    h[11] = static_cast<char>(storedLength >> 8);
    std::string d(32, '\0');
    // At most 11 bytes are copied, so an 11-letter name fills its place and leaves no terminating
    // zero, while a shorter one is ended by the zeros already there.
    std::memcpy(&d[0], name11.data(), std::min<std::size_t>(11, name11.size()));
    d[11] = type;
    d[16] = static_cast<char>(w16);
    d[17] = static_cast<char>(w17);
    return h + d + "\x0D";
  }
};

TEST_F(DbfFileTest, CreationWritesTheHeaderItsFieldsAsked) {
  Create("ALL", "NAME C 300, AMT N 25 9, SMALL N 2 1, ZERO N 0 0, DAY D 3, OK L 9, NOTE M 4, X Q 5, F F 6 9");
  std::string b = Bytes("ALL.DBF");
  // 32 bytes of header, nine descriptors of 32, then the 0x0D and 0x1A: 322 bytes.
  ASSERT_EQ(b.size(), 32u + 9 * 32 + 2);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x83) << "a memo field";
  std::uint32_t headerLength = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
  EXPECT_EQ(headerLength, 32u * 9 + 33);
  EXPECT_EQ(b[headerLength - 1], 0x0D);
  EXPECT_EQ(b[headerLength], 0x1A);
  // What was asked is fitted to the type. A numeric width of 25 is cut to 19 and one of 0 raised
  // to 1; N 2 1 loses its decimal, as two places cannot hold a digit, a point and a decimal; F 6 9
  // keeps 6 - 2 = 4 decimals. D, L and M get fixed widths, and the unknown type Q becomes C.
  struct Want {
    const char* name;
    char type;
    int width, decimals;
  } want[] = {{"NAME", 'C', 300, 0}, {"AMT", 'N', 19, 9}, {"SMALL", 'N', 2, 0}, {"ZERO", 'N', 1, 0},
              {"DAY", 'D', 8, 0},    {"OK", 'L', 1, 0},   {"NOTE", 'M', 10, 0}, {"X", 'C', 5, 0},
              {"F", 'F', 6, 4}};
  // Starts at 1 for the deletion mark in front of the fields; the widths bring it to 353.
  int length = 1;
  for (int i = 0; i < 9; ++i) {
    const char* d = b.data() + 32 + 32 * i;
    EXPECT_STREQ(d, want[i].name);
    EXPECT_EQ(d[11], want[i].type) << want[i].name;
    // A character field uses byte 17 as the high byte of its width: 300 is stored as 44 and 1. For
    // the other types that byte holds the decimals, so it is compared only for them.
    int width = want[i].type == 'C' ? (static_cast<unsigned char>(d[16]) | static_cast<unsigned char>(d[17]) << 8)
                                    : static_cast<unsigned char>(d[16]);
    EXPECT_EQ(width, want[i].width) << want[i].name;
    if (want[i].type != 'C') {
      EXPECT_EQ(d[17], want[i].decimals) << want[i].name;
    }
    length += want[i].width;
  }
  EXPECT_EQ(static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8, length);
  EXPECT_TRUE(kwtest::ReadFileBytes(Path("ALL.DBT")).size() == 24u) << "the memo file beside it";
  EXPECT_EQ(DbfRecordCount(), 0);
}

TEST_F(DbfFileTest, CreationRefusesWhatCannotBeStored) {
  Create("OPEN", "A C 1");
  std::vector<DbfFieldDesc> f = dbtest::Fields("A C 1");
  EXPECT_EQ(DbfCreate(Path("OPEN").c_str(), 1, f.data(), true), kNoSlot) << "open, and asked to refuse";
  EXPECT_EQ(Boxes(), std::vector<unsigned>{100});
  // Two fields of 20000 and the deletion mark make 40001 bytes, though each field alone would fit.
  f = dbtest::Fields("A C 20000, B C 20000");
  EXPECT_EQ(DbfCreate(Path("WIDE").c_str(), 2, f.data(), true), kNoSlot);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{260}) << "records longer than 32767 bytes";
  EXPECT_EQ(DbfCreate(Path("NONE").c_str(), 0, f.data(), true), kNoSlot);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{100});
  // Without the refusal the open file is closed and made anew.
  Append({"x"});
  EXPECT_NE(DbfCreate(Path("OPEN").c_str(), 1, dbtest::Fields("A C 1").data(), false), kNoSlot);
  EXPECT_EQ(DbfRecordCount(), 0);
}

TEST_F(DbfFileTest, AFileIsKnownByItsFullPath) {
  Slot a = Create("SAME", "A C 1");
  std::string cwd;
  ASSERT_EQ(env.CurrentDir(&cwd), 0);
  // dir ends with a separator, which is dropped here. The current directory is shared by the whole
  // process, so it is put back below before the test goes on.
  ASSERT_EQ(env.SetCurrentDir(dir.substr(0, dir.size() - 1).c_str()), 0);
  EXPECT_EQ(DbfOpen("SAME"), a);
  EXPECT_EQ(DbfOpen("same.dbf"), a);
  // NOFOLDER is not created here; the path is matched after the step into it and back out has been
  // resolved.
  EXPECT_EQ(DbfOpen((dir + "NOFOLDER\\..\\SAME.DBF").c_str()), a);
  EXPECT_EQ(DbfFindOpen(".\\SAME"), a);
  env.SetCurrentDir(cwd.c_str());
  // Two names that agree in their first 63 characters are two files.
  std::string longA = "A" + std::string(70, 'X') + "1", longB = "A" + std::string(70, 'X') + "2";
  Slot x = Create(longA, "A C 1"), y = Create(longB, "A C 1");
  EXPECT_NE(x, y);
  EXPECT_EQ(DbfFindOpen(Path(longA).c_str()), x);
  EXPECT_EQ(DbfFindOpen(Path(longB).c_str()), y);
}

TEST_F(DbfFileTest, DamagedHeadersAreRefused) {
  // Strings with zero bytes are given an explicit length, as they would otherwise end at the first
  // zero. The record-length case stores 12 where mark and field make 1 + 10 = 11. The last case
  // has a width of 0xFFFF = 65535 and also a wrong stored length, and the size error is the one
  // reported.
  struct Case {
    const char* what;
    std::string bytes;
    unsigned error;
  } cases[] = {
      {"empty", "", 200},
      {"short header", std::string("\x03\0\0\0\0\0\0\0\x41\0\x0B\0", 12), 200},
      {"header shorter than its fields", OneField("A", 'C', 10, 0, 11).substr(0, 50), 200},
      {"no fields", std::string(32, '\0').replace(8, 2, "\x21\0", 2) + "\x0D", 200},
      {"unterminated name", OneField("ABCDEFGHIJK", 'C', 10, 0, 11), 200},
      {"empty name", OneField("", 'C', 10, 0, 11), 200},
      {"zero width", OneField("A", 'N', 0, 0, 1), 200},
      {"record length other than the fields", OneField("A", 'C', 10, 0, 12), 200},
      {"fields past 32767 bytes", OneField("A", 'C', 0xFF, 0xFF, 0), 260},
  };
  // The same file is rewritten on each turn, so a refused open must leave no entry behind that a
  // later turn could find.
  for (const Case& c : cases) {
    kwtest::WriteFileBytes(Path("BAD.DBF"), c.bytes);
    EXPECT_EQ(DbfOpen(Path("BAD").c_str()), kNoSlot) << c.what;
    EXPECT_EQ(Boxes(), std::vector<unsigned>{c.error}) << c.what;
    EXPECT_EQ(DbfCurrent(), nullptr) << c.what;
  }
  // The same helper with consistent values opens, which shows that the refusals above come from
  // the altered values. The file ends at its header and so has no records.
  kwtest::WriteFileBytes(Path("GOOD.DBF"), OneField("A", 'C', 10, 0, 11));
  EXPECT_NE(DbfOpen(Path("GOOD").c_str()), kNoSlot);
  EXPECT_EQ(DbfRecordCount(), 0);
}

TEST_F(DbfFileTest, RecordsAreAppendedReadAndCounted) {
  Numbers("NUM", 3);
  EXPECT_EQ(DbfRecordCount(), 3);
  std::string b = Bytes("NUM.DBF");
  // Three 32-byte blocks and the 0x0D put the first record at offset 97.
  std::size_t start = 32 * 3 + 1;
  EXPECT_EQ(b.size(), start + 3 * 14) << "the 0x1A after the header was overwritten; none after the records";
  EXPECT_EQ(b.substr(start, 14), "     1N1      ");
  ASSERT_EQ(DbfGo(2), 0);
  EXPECT_EQ(Field("NAME"), "N2      ");
  EXPECT_EQ(Field("id"), "    2");
  EXPECT_EQ(DbfRecordNumber(), 2);
  EXPECT_EQ(DbfGo(4), -1) << "past the end";
  EXPECT_EQ(Boxes(), std::vector<unsigned>{140});
  // Record 0 is no error: the call returns 1 and leaves a blank record in the buffer.
  EXPECT_EQ(DbfGo(0), 1);
  EXPECT_EQ(Field("NAME"), "        ");
  // A 0x1A after the last record does not count as a record.
  DbfClose();
  kwtest::WriteFileBytes(Path("NUM.DBF"), b + "\x1A");
  ASSERT_NE(DbfOpen(Path("NUM").c_str()), kNoSlot);
  EXPECT_EQ(DbfRecordCount(), 3);
  Append({"4", "N4"});
  // 97 + 4 * 14 = 153 bytes: the new record was written over the 0x1A and not after it.
  EXPECT_EQ(Bytes("NUM.DBF").size(), start + 4 * 14);
}

TEST_F(DbfFileTest, MovesInRecordOrderStopAtBothEnds) {
  Numbers("MOVE", 3);
  ASSERT_EQ(DbfTop(), 0);
  EXPECT_EQ(DbfRecordNumber(), 1);
  // Moves return 0 when they arrive, 1 when stopped at the start and 3 at the end. A stop at the
  // start stays on the first record with its data loaded.
  EXPECT_EQ(DbfSkip(-1), 1) << "before the first record";
  EXPECT_EQ(DbfRecordNumber(), 1);
  EXPECT_EQ(Field("ID"), "    1");
  EXPECT_EQ(DbfSkip(2), 0);
  EXPECT_EQ(DbfRecordNumber(), 3);
  EXPECT_EQ(DbfSkip(1), 3) << "past the last";
  // The end is a position of its own, one past the last record, with blank fields. That is why a
  // step of -1 from there lands on record 3 and not on 2.
  EXPECT_EQ(DbfCurrent()->current, 4);
  EXPECT_EQ(Field("ID"), "     ");
  EXPECT_EQ(DbfSkip(-1), 0);
  EXPECT_EQ(DbfRecordNumber(), 3);
  EXPECT_EQ(DbfBottom(), 0);
  EXPECT_EQ(DbfRecordNumber(), 3);
  EXPECT_EQ(DbfSkip(-5), 1);
  EXPECT_EQ(DbfRecordNumber(), 1);
  Create("EMPTY", "A C 1");
  // With no records both DbfTop and DbfBottom report the end. Running off either end shows no
  // message, as the last check confirms.
  EXPECT_EQ(DbfTop(), 3);
  EXPECT_EQ(DbfBottom(), 3);
  EXPECT_EQ(DbfSkip(1), 3);
  EXPECT_EQ(DbfSkip(-1), 1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DbfFileTest, DeletedRecordsArePassedOver) {
  Numbers("DEL", 5);
  ASSERT_EQ(DbfAddFilter(DeletedRecordFilter), 0);
  for (int r : {1, 3, 5}) {
    ASSERT_EQ(DbfGo(r), 0);
    // Byte 0 of the record buffer is the deletion mark. Setting it changes memory alone;
    // DbfWriteRecord puts it in the file.
    DbfCurrent()->record[0] = '*';
    ASSERT_EQ(DbfWriteRecord(r), 0);
  }
  EXPECT_EQ(DbfTop(), 0);
  EXPECT_EQ(DbfRecordNumber(), 2);
  EXPECT_EQ(DbfSkip(1), 0);
  EXPECT_EQ(DbfRecordNumber(), 4);
  EXPECT_EQ(DbfSkip(1), 3);
  EXPECT_EQ(DbfBottom(), 0);
  EXPECT_EQ(DbfRecordNumber(), 4);
  EXPECT_EQ(DbfSkip(-1), 0);
  EXPECT_EQ(DbfRecordNumber(), 2);
  EXPECT_EQ(DbfSkip(-1), 1) << "the first records are deleted: back on the last one accepted";
  EXPECT_EQ(DbfRecordNumber(), 2);
  for (int r : {2, 4}) {
    ASSERT_EQ(DbfGo(r), 0);
    DbfCurrent()->record[0] = '*';
    ASSERT_EQ(DbfWriteRecord(r), 0);
  }
  EXPECT_EQ(DbfTop(), 3) << "every record deleted";
  EXPECT_EQ(DbfBottom(), 3);
}

TEST_F(DbfFileTest, NumbersAndDatesAreWrittenIntoTheirWidth) {
  Create("PUT", "N N 5 2, W N 8 3, I N 4 0, D D, T C 4, L L");
  // A number that does not fit fills the field with asterisks: 123.456 rounds to 123.46, six
  // characters for five places. A value that rounds to zero loses its minus sign. Dates are given
  // as Julian day numbers, 2451545 being 1 January 2000, and a value far beyond the calendar gives
  // a blank field.
  struct Case {
    const char* field;
    double value;
    const char* text;
  } cases[] = {
      {"N", 123.456, "*****"}, {"N", 0.5, " 0.50"},   {"N", -0.5, "-0.50"}, {"N", 12.345, "12.35"},
      {"N", -0.001, " 0.00"},  {"W", -12.5, " -12.500"}, {"I", 9999, "9999"}, {"I", 10000, "****"},
      {"I", -999, "-999"},     {"I", 2.5e300, "****"},   {"D", 2451545, "20000101"}, {"D", 1e100, "        "},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(DbfPutDouble(DbfFieldRef(c.field), c.value), 0) << c.field << " " << c.value;
    EXPECT_EQ(Field(c.field), c.text) << c.field << " " << c.value;
  }
  // Unlike the huge value above, which leaves blanks without a message, this one fails and shows
  // an error.
  EXPECT_EQ(DbfPutDouble(DbfFieldRef("D"), 1.0), -1) << "a day before the year 1";
  EXPECT_EQ(Boxes(), std::vector<unsigned>{515});
  DbfPutText(DbfFieldRef("T"), "ABCDEF");
  EXPECT_EQ(Field("T"), "ABCD");
  DbfPutText(DbfFieldRef("T"), "A");
  EXPECT_EQ(Field("T"), "A   ");
  DbfPutLogical(DbfFieldRef("L"), 'Y');
  EXPECT_EQ(Field("L"), "Y");
  EXPECT_EQ(DbfFieldRef("NOSUCH"), -1);
  EXPECT_EQ(DbfFieldRef(""), -1);
  EXPECT_EQ(DbfFieldRef("t extra"), DbfFieldByNumber(5)) << "the name ends at a blank; case is ignored";
  // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{270, 270}));
}

TEST_F(DbfFileTest, TheHeaderIsRewrittenAtCloseOnlyAfterAChange) {
  Numbers("STAMP", 2);
  DbfClose();
  // An old date and a wrong count: a close without writes leaves them.
  std::string b = Bytes("STAMP.DBF");
  // Bytes 1-3 are year, month and day, and byte 4 is the low byte of the record count, set to 9
  // although two records exist.
  b[1] = 80, b[2] = 1, b[3] = 2, b[4] = 9;
  kwtest::WriteFileBytes(Path("STAMP.DBF"), b);
  ASSERT_NE(DbfOpen(Path("STAMP").c_str()), kNoSlot);
  ASSERT_EQ(DbfTop(), 0);
  DbfClose();
  EXPECT_EQ(Bytes("STAMP.DBF"), b);
  plat::CivilTime t;
  t.year = 2026, t.month = 12, t.day = 24;
  env.SetLocalTime(t);
  ASSERT_NE(DbfOpen(Path("STAMP").c_str()), kNoSlot);
  ASSERT_EQ(DbfGo(1), 0);
  // The record is written back unchanged, and the write alone is enough for the header to be
  // renewed at close.
  ASSERT_EQ(DbfWriteRecord(1), 0);
  DbfClose();
  b = Bytes("STAMP.DBF");
  // The year is stored less 1900: 2026 gives 126 = 0x7E, then month 12 and day 24. The count is
  // again the true 2, in four bytes with the low one first.
  EXPECT_EQ(b.substr(1, 7), std::string("\x7E\x0C\x18\x02\0\0\0", 7));
}

// Another program holds the append lock for as long as this one waits.
class AppendLockHeld : public plat::EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  // Only the single byte at kDbfLockBase is refused; other ranges go on to the real environment,
  // so record locks still work.
  int LockRange(plat::FileHandle h, std::uint64_t o, std::uint64_t l) override {
    return o == kDbfLockBase && l == 1 ? plat::kDosLockViolation : EnvWrapper::LockRange(h, o, l);
  }
};

TEST_F(DbfFileTest, AClosingThatCannotHaveTheAppendLockLeavesTheHeader) {
  Numbers("HELD", 2);
  DbfClose();
  std::string before = Bytes("HELD.DBF");
  ASSERT_NE(DbfOpen(Path("HELD").c_str()), kNoSlot);
  ASSERT_EQ(DbfGo(1), 0);
  ASSERT_EQ(DbfWriteRecord(1), 0);
  AppendLockHeld other(&env);
  plat::SetEnvForTest(&other);
  // On the manual clock the wait for the lock takes no real time, and the queued Cancel ends it.
  env.UseManualClock();
  env.QueueAnswer(plat::kIdCancel);
  EXPECT_EQ(DbfClose(), -1);
  // The wrapper is a local object, so the fixture's environment must be back in place before the
  // test returns.
  plat::SetEnvForTest(&env);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3200});
  // These 8 bytes hold the version, the date and the record count.
  EXPECT_EQ(Bytes("HELD.DBF").substr(0, 8), before.substr(0, 8)) << "no count written without the lock";
  EXPECT_EQ(DbfCurrent(), nullptr) << "the close completes";
}

TEST_F(DbfFileTest, AFileThatRefusesWritingIsStillRead) {
  Numbers("RO", 2);
  DbfClose();
  // The file refuses to be opened for writing (read-only, or on read-only media).
  env.AddFault(plat::FaultRule{plat::FileOp::kOpen, 0, 1, plat::kDosAccessDenied, -1, "RO.DBF"});
  // The open succeeds without a message and notes the state in readOnly; the refusal comes later,
  // when a record is to be appended.
  ASSERT_NE(DbfOpen(Path("RO").c_str()), kNoSlot);
  EXPECT_TRUE(DbfCurrent()->readOnly);
  ASSERT_EQ(DbfGo(2), 0);
  EXPECT_EQ(Field("NAME"), "N2      ");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(DbfAppend(), -1);
  DbfUnlock(0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{160});
  EXPECT_EQ(DbfRecordCount(), 2);
}

TEST_F(DbfFileTest, LocksLieBeyondTheDataAndFollowTheirRules) {
  Numbers("LOCK", 2);
  DbfDataFile* f = DbfCurrent();
  // A positive number locks that record, 0 the right to append and -1 the whole file. fileLock
  // holds 0 or 1 for the last two and -1 for neither.
  EXPECT_EQ(DbfLock(2, false), 0);
  EXPECT_EQ(f->lockedRecord, 2);
  EXPECT_EQ(DbfLock(1, false), 0) << "one record lock at a time: 2 is released";
  EXPECT_EQ(f->lockedRecord, 1);
  // The byte is locked directly, past the library, and must be released again or the whole-file
  // lock below would run into it.
  EXPECT_EQ(env.LockRange(f->handle, kDbfLockBase + 2, 1), 0) << "record 2's byte is free again";
  env.UnlockRange(f->handle, kDbfLockBase + 2, 1);
  EXPECT_EQ(DbfLock(0, false), 0);
  EXPECT_EQ(f->fileLock, 0);
  EXPECT_EQ(DbfRecordCount(), 2);
  EXPECT_EQ(f->cachedCount, 2) << "counted while the append lock is held";
  EXPECT_EQ(DbfUnlock(0), 0);
  // Once the append lock is gone another program may add records, so the remembered count is
  // dropped.
  EXPECT_EQ(f->cachedCount, -1);
  EXPECT_EQ(DbfLock(-1, false), 0);
  EXPECT_EQ(f->fileLock, 1);
  EXPECT_EQ(f->lockedRecord, 0) << "the whole file replaces the record lock";
  EXPECT_EQ(DbfLock(5, false), 0) << "inside the whole-file lock";
  EXPECT_EQ(DbfUnlock(-1), 0);
  EXPECT_EQ(f->fileLock, -1);
  // A record appended after the locks is written after the others, not at a lock offset.
  Append({"3", "N3"});
  EXPECT_EQ(Bytes("LOCK.DBF").size(), 32u * 3 + 1 + 3 * 14);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DbfFileTest, RecordBufferingServesUnlockedReadsWhileFresh) {
  // The library is shut down and started again with other settings, as the fixture has already
  // started it.
  ASSERT_EQ(DbfEnd(), 0);
  ASSERT_EQ(DbfInit(1, 1, 12, 1000, 4096), 0);
  DbfSetReadLockMode(2);
  env.UseManualClock();
  Numbers("BUF", 3);
  DbfClose();
  std::string b = Bytes("BUF.DBF");
  ASSERT_NE(DbfOpen(Path("BUF").c_str()), kNoSlot);
  ASSERT_EQ(DbfTop(), 0);
  // Another program changes record 2 after this one read ahead.
  std::size_t at = 32 * 3 + 1 + 14 + 6;
  kwtest::WriteFileBytes(Path("BUF.DBF"), b.substr(0, at) + "XX" + b.substr(at + 2));
  ASSERT_EQ(DbfSkip(1), 0);
  EXPECT_EQ(Field("NAME"), "N2      ") << "read ahead a moment ago";
  // One millisecond past the limit is enough to make the buffered records stale.
  env.Advance(kDbfFreshMillis + 1);
  ASSERT_EQ(DbfGo(2), 0);
  EXPECT_EQ(Field("NAME"), "XX      ") << "no longer fresh: read again";
  // A locked read and this program's own writes never see old bytes.
  kwtest::WriteFileBytes(Path("BUF.DBF"), b);
  // The clock has not moved since XX was read, so without the lock the buffer could still serve
  // it; under the lock the record comes from the file.
  ASSERT_EQ(DbfLock(2, true), 0);
  ASSERT_EQ(DbfGo(2), 0);
  EXPECT_EQ(Field("NAME"), "N2      ");
  DbfUnlock(2);
  ASSERT_EQ(DbfGo(1), 0);
  DbfPutText(DbfFieldRef("NAME"), "MINE");
  ASSERT_EQ(DbfWriteRecord(1), 0);
  // Going to another record first makes the next DbfGo fetch record 1 anew instead of finding it
  // in place.
  ASSERT_EQ(DbfGo(3), 0);
  ASSERT_EQ(DbfGo(1), 0);
  EXPECT_EQ(Field("NAME"), "MINE    ");
  EXPECT_EQ(DbfSkip(5), 3) << "the end is found by counting";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DbfFileTest, APackedFileEndsWhereItNowEnds) {
  Numbers("PACK", 3);
  ASSERT_EQ(DbfTop(), 0);
  // Another program packs the file down to one record.
  DbfClose();
  std::string b = Bytes("PACK.DBF");
  ASSERT_NE(DbfOpen(Path("PACK").c_str()), kNoSlot);
  ASSERT_EQ(DbfTop(), 0);
  EXPECT_EQ(DbfRecordCount(), 3);
  // The file is cut to 97 + 14 = 111 bytes while it is open, so the count of 3 just taken no
  // longer holds.
  kwtest::WriteFileBytes(Path("PACK.DBF"), b.substr(0, 32 * 3 + 1 + 14));
  EXPECT_EQ(DbfSkip(1), 3);
  EXPECT_TRUE(Boxes().empty()) << "the end, not a failed read";
}

TEST_F(DbfFileTest, TheLastFileOpenedBecomesCurrentAgain) {
  Slot a = Create("A", "X C 1");
  Slot b = Create("B", "X C 1");
  Slot c = Create("C", "X C 1");
  // DbfSelect returns the file that was current before the call. For an unknown number it returns
  // the current one and keeps it.
  EXPECT_EQ(DbfSelect(b), c);
  EXPECT_EQ(DbfCurrentNumber(), b);
  EXPECT_EQ(DbfClose(), 0);
  // Closing B makes C current, the latest opened of those left, and closing C then leads back to
  // A.
  EXPECT_EQ(DbfCurrentNumber(), c);
  EXPECT_EQ(DbfSelect(99), c) << "no such file: nothing changes";
  EXPECT_EQ(DbfClose(), 0);
  EXPECT_EQ(DbfCurrentNumber(), a);
  EXPECT_EQ(DbfClose(), 0);
  EXPECT_EQ(DbfCurrent(), nullptr);
  // With no file open, closing and appending each fail with message 240.
  EXPECT_EQ(DbfClose(), -1);
  EXPECT_EQ(DbfAppend(), -1);
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{240, 240}));
}

}  // namespace
