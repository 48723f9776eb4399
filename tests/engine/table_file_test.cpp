// Open headers over files in memory: the bytes a new table's first flush
// writes, reading headers back, primary indexes in and out of step, flushes
// with blocks, failed block writes, dropping, and re-reading shared fields.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/block_cache.h"
#include "engine/cursor.h"
#include "engine/field_codec.h"
#include "engine/primary_index.h"
#include "engine/table_create.h"
#include "engine/table_file.h"
#include "tests/engine/mem_files.h"

using namespace bv;

namespace {

// Gives each test an in-memory file system and a block cache of its own, together with helpers
// that build tables. The open cursors and headers sit in process-wide lists, so a test may leave
// some behind and the teardown clears them before the next one starts. The tests build a header,
// flush it to bytes, then free it and open the path again, which forces a real read. Some edit the
// stored bytes in between to see what the open refuses.
class TableFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Cache().Create(16), 0); }
  // Cursors go before the headers they were created on, and the cache goes last. Each loop asks
  // for the first entry again because freeing an entry unlinks it. The member mem outlives this
  // call, so files can still be reached here.
  void TearDown() override {
    while (FirstCursor()) CursorFree(FirstCursor());
    while (FirstOpenHeader()) FreeHeader(FirstOpenHeader());
    Cache().Destroy();
  }
  // A new header as table creation makes it.
  TableHeader* NewTable(const char* path, std::vector<const char*> names, std::vector<const char*> types,
                        int keys = 0, unsigned seed = 7, int sortId = 0) {
    FieldList list;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(CheckFieldList(static_cast<int>(names.size()), names.data(), types.data(), &list), 0);
    TableHeader* h = nullptr;
    // A nonzero key count selects the keyed type. The seed sets the starting change count modulo
    // 255, so a fixed seed makes the flushed bytes predictable.
    EXPECT_EQ(BuildNewHeader(path, keys ? kFileKeyed : kFileUnkeyed, list, keys, 0, sortId, seed, &h), 0);
    return h;
  }
  bvtest::ScopedMemFs mem;
};

TEST_F(TableFileTest, FirstFlushOfAOneFieldTableWritesItsWholeHeader) {
  // Seed 300 gives a change count of 300 % 255 = 45.
  TableHeader* h = NewTable("C:\\DATA\\ONE.DB", {"A"}, {"A1"}, 0, 300);
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  const std::vector<std::uint8_t>& f = mem.fs().Bytes("C:\\DATA\\ONE.DB");
  ASSERT_EQ(f.size(), 2048u);
  std::vector<std::uint8_t> want(2048, 0);
  // Compared with the freshly built image in the layout tests, the flush has raised byte 45 from
  // 45 to 46 and set byte 73 to 1. The rest of the 2048 bytes must be zero.
  const std::pair<int, int> set[] = {{0, 1},   {3, 0x08}, {4, 2},   {5, 1},    {33, 1},  {45, 46}, {46, 45},
                                     {57, 4},  {73, 1},   {81, 179}, {88, 1},  {89, 1},  {177, 'A'}};
  for (auto [off, v] : set) want[off] = static_cast<std::uint8_t>(v);
  EXPECT_EQ(f, want) << "no path, pointer or run-time bytes reach the file";
  EXPECT_EQ(h->fileNumber, kFileClosed);
  EXPECT_FALSE(h->isNew);
}

TEST_F(TableFileTest, HeadersAreReadBackAndSharedByPath) {
  TableHeader* h = NewTable("C:\\DATA\\T.DB", {"Name", "Born"}, {"A10", "D"});
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  // Freed so that the next open has to read the file instead of finding this header in the open
  // list.
  FreeHeader(h);
  TableHeader* r = nullptr;
  ASSERT_EQ(FindOrOpenHeader("c:\\data\\t.db", 0, &r), 0);
  EXPECT_EQ(r->img.fieldCount(), 2);
  EXPECT_EQ(r->img.fieldName(2), "Born");
  EXPECT_EQ(r->rights, 31);
  TableHeader* again = nullptr;
  ASSERT_EQ(FindOrOpenHeader("C:\\DATA\\T.DB", 0, &again), 0);
  // The same pointer comes back although the paths differ in case: one file has one header, and
  // paths compare without regard to case.
  EXPECT_EQ(again, r);
  EXPECT_EQ(FindOrOpenHeader("C:\\DATA\\MISSING.DB", 0, &again), kErrTableNotFound);
  mem.fs().Bytes("C:\\DATA\\BAD.DB").assign(100, 0);
  EXPECT_EQ(FindOrOpenHeader("C:\\DATA\\BAD.DB", 0, &again), kErrTableCorrupted);
  mem.fs().Bytes("C:\\DATA\\BAD.DB").assign(2048, 0);
  // The other bytes are still zero, which alone would make the header corrupt. Getting the replica
  // code shows that this byte is tested first.
  mem.fs().Bytes("C:\\DATA\\BAD.DB")[hdr::kReplica] = 1;
  EXPECT_EQ(FindOrOpenHeader("C:\\DATA\\BAD.DB", 0, &again), kErrReplica);
  EXPECT_EQ(FindOpenHeader("C:\\DATA\\BAD.DB"), nullptr) << "refused headers are not kept";
}

TEST_F(TableFileTest, PrimaryIndexMustBeInStepWithItsTable) {
  TableHeader* h = NewTable("C:\\K.DB", {"Id", "Name"}, {"S", "A8"}, 1, 20, 439);
  // The flush is given the sort order the header was built with and writes the index file along
  // with the table.
  ASSERT_EQ(FlushHeader(h, true, 439), 0);
  EXPECT_TRUE(mem.fs().Exists("C:\\K.BV"));
  EXPECT_EQ(mem.fs().Bytes("C:\\K.BV").size(), 2048u);
  FreeHeader(h);
  TableHeader* r = nullptr;
  ASSERT_EQ(FindOrOpenHeader("C:\\K.DB", 439, &r), 0);
  ASSERT_NE(r->index, nullptr);
  EXPECT_EQ(r->img.fileType(), kFileKeyed);
  FreeHeader(r);
  // Another task's sort order: the stamp does not match, the files' orders agree.
  EXPECT_EQ(FindOrOpenHeader("C:\\K.DB", 0, &r), kErrPrimaryOutOfDate);
  // A good copy of the index, put back later so that the next damage is tested alone.
  std::vector<std::uint8_t> bv = mem.fs().Bytes("C:\\K.BV");
  // The index now says 0 while the table still holds 183, the low byte of 439. A disagreement
  // between the files' own sort bytes is reported as a sort mismatch, not as an index out of date.
  mem.fs().Bytes("C:\\K.BV")[hdr::kSortId] = 0;
  EXPECT_EQ(FindOrOpenHeader("C:\\K.DB", 0, &r), kErrSortMismatch) << "built under another order";
  mem.fs().Bytes("C:\\K.BV") = bv;
  // The table has one key field, so an index claiming two cannot belong to it.
  mem.fs().Bytes("C:\\K.BV")[hdr::kFieldCount] = 2;
  EXPECT_EQ(FindOrOpenHeader("C:\\K.DB", 439, &r), kErrPrimaryCorrupted);
  // 50 bytes are fewer than the 88 the header reader needs at least.
  mem.fs().Bytes("C:\\K.BV").resize(50);
  EXPECT_EQ(FindOrOpenHeader("C:\\K.DB", 439, &r), kErrPrimaryCorrupted);
  mem.fs().files.erase("C:\\K.BV");
  ASSERT_EQ(FindOrOpenHeader("C:\\K.DB", 439, &r), 0) << "without its index the table is unkeyed";
  // The open succeeds with the in-memory header turned into an unkeyed one: type, key count and
  // index pointer have to change together.
  EXPECT_EQ(r->img.fileType(), kFileUnkeyed);
  EXPECT_EQ(r->img.keyFields(), 0);
  EXPECT_EQ(r->index, nullptr);
}

TEST_F(TableFileTest, IndexNames) {
  EXPECT_EQ(IndexPathOf("C:\\D\\CUST.DB"), "C:\\D\\CUST.BV");
  EXPECT_EQ(IndexPathOf("C:\\D\\CUST.X0A"), "C:\\D\\CUST.Y0A");
  EXPECT_EQ(IndexPathOf("C:\\D.X\\CUST"), "C:\\D.X\\CUST.BV");
}

TEST_F(TableFileTest, FlushWritesBlocksThenCountsThenHeader) {
  // Records of 100 bytes get 1 KB blocks, and (1024 - 6) / 100 gives 10 to a block. The 25 records
  // below fill three blocks as 10, 10 and 5.
  TableHeader* h = NewTable("C:\\R.DB", {"N"}, {"A100"}, 0, 10);
  TableCursor* c;
  ASSERT_EQ(CursorCreate(h, &c), 0);
  ASSERT_EQ(CursorToEnd(c), 0);
  std::vector<std::uint8_t> rec(100, 'x');
  for (int i = 0; i < 25; ++i) ASSERT_EQ(CursorAppend(c, rec.data()), 0);
  CursorFree(c);
  // Empties the log so that only the writes of the flush are counted.
  mem.fs().writes.clear();
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  // Three blocks and the header make at least four writes. The second member of a logged write is
  // its file offset, so 0 marks the header.
  ASSERT_GE(mem.fs().writes.size(), 4u);
  EXPECT_EQ(mem.fs().writes.back().second, 0) << "the header goes last";
  // Seed 10 plus one for the flush.
  EXPECT_EQ(h->img.u8(hdr::kChangeCount), 11);
  const std::vector<std::uint8_t>& f = mem.fs().Bytes("C:\\R.DB");
  EXPECT_EQ(f.size(), 2048u + 3 * 1024);
  FreeHeader(h);
  TableHeader* r;
  ASSERT_EQ(FindOrOpenHeader("C:\\R.DB", 0, &r), 0);
  EXPECT_EQ(r->img.recordCount(), 25u);
  EXPECT_EQ(r->img.blocksInUse(), 3);
  EXPECT_EQ(r->img.highestWritten(), 3);
  ASSERT_EQ(CursorCreate(r, &c), 0);
  ASSERT_EQ(CursorToStart(c), 0);
  // At the end of the table the read still returns 0 but hands back a null record, so the loop
  // tests both. An error would also end it, and the count would then fall short.
  const std::uint8_t* got;
  int n = 0;
  while (CursorReadForward(c, &got) == 0 && got) ++n;
  EXPECT_EQ(n, 25);
  CursorFree(c);
}

TEST_F(TableFileTest, FailedBlockWriteLeavesTheTableMarkedDamaged) {
  TableHeader* h = NewTable("C:\\F.DB", {"N"}, {"A100"});
  // A first flush that succeeds, so that the file holds a sound header for the later comparison.
  ASSERT_EQ(FlushHeader(h, false, 0), 0);
  std::vector<std::uint8_t> before = mem.fs().Bytes("C:\\F.DB");
  TableCursor* c;
  ASSERT_EQ(CursorCreate(h, &c), 0);
  ASSERT_EQ(CursorToEnd(c), 0);
  std::vector<std::uint8_t> rec(100, 'y');
  for (int i = 0; i < 15; ++i) ASSERT_EQ(CursorAppend(c, rec.data()), 0);
  CursorFree(c);
  // The limit equals the number of writes made so far, so the next write, one of the two blocks
  // holding the 15 records, is the first to fail.
  mem.fs().failWritesAfter = static_cast<int>(mem.fs().writes.size());
  EXPECT_EQ(FlushHeader(h, true, 0), kErrDiskFull);
  EXPECT_EQ(h->img.u8(hdr::kWriteFailure), kErrDiskFull);
  std::vector<std::uint8_t> after = mem.fs().Bytes("C:\\F.DB");
  // Cut back to the length before the failure, because vectors of different length never compare
  // equal and only the header matters here.
  after.resize(before.size());
  before[hdr::kWriteFailure] = kErrDiskFull;
  EXPECT_EQ(after, before) << "only the failure byte changed in the header";
  // Writes work again from here on. The second flush therefore fails because of the mark, not the
  // disk, and returns the stored code without writing.
  mem.fs().failWritesAfter = -1;
  std::size_t writes = mem.fs().writes.size();
  EXPECT_EQ(FlushHeader(h, true, 0), kErrDiskFull);
  EXPECT_EQ(mem.fs().writes.size(), writes) << "a marked header and its blocks are never written again";
  EXPECT_EQ(mem.fs().Bytes("C:\\F.DB")[hdr::kWriteFailure], kErrDiskFull);
  FreeHeader(h);
  TableHeader* r;
  // A new open reads the mark from the file and reports a damaged table, no longer the disk error.
  EXPECT_EQ(FindOrOpenHeader("C:\\F.DB", 0, &r), kErrTableCorrupted);
}

TEST_F(TableFileTest, DropForgetsBlocksAndDeletesTheFiles) {
  TableHeader* h = NewTable("C:\\D.DB", {"Id"}, {"S"}, 1);
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  TableCursor* c;
  ASSERT_EQ(CursorCreate(h, &c), 0);
  CursorFree(c);
  mem.fs().writes.clear();
  ASSERT_EQ(DropHeader(h), 0);
  // Dropping deletes the table and its index without flushing anything first.
  EXPECT_TRUE(mem.fs().writes.empty());
  EXPECT_FALSE(mem.fs().Exists("C:\\D.DB"));
  EXPECT_FALSE(mem.fs().Exists("C:\\D.BV"));
  EXPECT_EQ(FirstOpenHeader(), nullptr);
  // A header never written leaves no file behind and touches none.
  TableHeader* n = NewTable("C:\\N.DB", {"Id"}, {"S"});
  ASSERT_EQ(DropHeader(n), 0);
  EXPECT_FALSE(mem.fs().Exists("C:\\N.DB"));
}

TEST_F(TableFileTest, RereadTakesTheBlockCountsOtherUsersChanged) {
  TableHeader* h = NewTable("C:\\S.DB", {"N"}, {"A100"});
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  FreeHeader(h);
  TableHeader* mine;
  ASSERT_EQ(FindOrOpenHeader("C:\\S.DB", 0, &mine), 0);
  // Another engine appends 25 records: its header and blocks reach the file.
  ListRemove(mine);
  TableHeader* other;
  // While mine is off the open list, its path is not found there, so the file is read into a
  // second header that plays the other engine. That one is freed before mine is listed again,
  // which keeps two headers of one path from being listed together.
  ASSERT_EQ(FindOrOpenHeader("C:\\S.DB", 0, &other), 0);
  TableCursor* c;
  ASSERT_EQ(CursorCreate(other, &c), 0);
  ASSERT_EQ(CursorToEnd(c), 0);
  std::vector<std::uint8_t> rec(100, 'z');
  for (int i = 0; i < 25; ++i) ASSERT_EQ(CursorAppend(c, rec.data()), 0);
  CursorFree(c);
  ASSERT_EQ(FlushHeader(other, true, 0), 0);
  FreeHeader(other);
  ListAdd(mine);
  // Still the old count: changes in the file reach an open header only through the reread.
  EXPECT_EQ(mine->img.blocksInFile(), 0);
  ASSERT_EQ(RereadChangingFields(mine), 0);
  EXPECT_EQ(mine->img.recordCount(), 25u);
  EXPECT_EQ(mine->img.blocksInFile(), 3);
  EXPECT_EQ(mine->img.blocksInUse(), 3);
  EXPECT_EQ(mine->img.lastBlock(), 3);
  EXPECT_EQ(mine->blocksOnDisk, 3);
  std::uint32_t counter = 0;
  // The counter in the file and the one in memory agree after the reread.
  ASSERT_EQ(ReadUpdateCounter(mine, &counter), 0);
  EXPECT_EQ(counter, mine->img.u32(hdr::kUpdateCounter));
  // New blocks of this engine now follow the other engine's, not overwrite them.
  ASSERT_EQ(CursorCreate(mine, &c), 0);
  ASSERT_EQ(CursorToEnd(c), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(CursorAppend(c, rec.data()), 0);
  // Block 3 held 5 records, so 5 of the 10 new ones fill it and the rest start block 4. With the
  // old count of 0 the new block would have been number 1.
  EXPECT_EQ(c->block, 4);
  CursorFree(c);
}

}  // namespace

namespace {

TEST_F(TableFileTest, ANewHeaderReplacesAnOpenOneOfThatPath) {
  TableHeader* old = NewTable("C:\\T.DB", {"Old"}, {"S"});
  ASSERT_EQ(FlushHeader(old, true, 0), 0);
  // Building on an open path frees the old header and deletes its file, so the pointer old must
  // not be used after this line.
  TableHeader* h = NewTable("C:\\T.DB", {"New", "Two"}, {"A3", "D"});
  EXPECT_EQ(FirstOpenHeader(), h);
  EXPECT_EQ(h->next, nullptr) << "the old header is gone";
  EXPECT_FALSE(mem.fs().Exists("C:\\T.DB")) << "and its file with it";
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  FreeHeader(h);
  TableHeader* r;
  ASSERT_EQ(FindOrOpenHeader("C:\\T.DB", 0, &r), 0);
  EXPECT_EQ(r->img.fieldName(1), "New");
  EXPECT_EQ(r->img.recordSize(), 7);
}

TEST_F(TableFileTest, NewHeadersRefuseRecordsTooBigForTheirType) {
  FieldList list;
  // Filled in by hand, without CheckFieldList, so recordSize has to be kept equal to the sum of
  // the widths: 6 * 225 = 1350, the longest record a keyed table may have.
  list.names = {"A", "B", "C", "D", "E", "F"};
  list.types.assign(6, MakeType(kClassAlpha, 225));
  list.recordSize = 1350;
  TableHeader* h = nullptr;
  EXPECT_EQ(BuildNewHeader("C:\\K.DB", kFileKeyed, list, 1, 0, 0, 1, &h), 0);
  list.types[5] = MakeType(kClassAlpha, 226);
  list.recordSize = 1351;
  EXPECT_EQ(BuildNewHeader("C:\\K2.DB", kFileKeyed, list, 1, 0, 0, 1, &h), kErrHeaderTooBig);
  // The same 1351 bytes are accepted without a key, in 2 KB blocks that hold one such record.
  EXPECT_EQ(BuildNewHeader("C:\\U.DB", kFileUnkeyed, list, 0, 0, 0, 1, &h), 0);
  EXPECT_EQ(h->img.blockKB(), 2);
  EXPECT_EQ(FindOpenHeader("C:\\K2.DB"), nullptr);
}

// A keyed table whose files declare a key longer than a tree entry holds
// (from another writer, or crafted): refused when it is opened, so that no
// insert ever copies the key into an entry.
TEST_F(TableFileTest, KeysLongerThanATreeEntryAreRefusedAtOpen) {
  TableHeader* h =
      NewTable("C:\\LONG.DB", {"A", "B", "C", "D", "E", "F"}, {"A255", "A255", "A255", "A255", "A255", "A75"}, 6);
  TableCursor* c = nullptr;
  ASSERT_EQ(CursorCreate(h, &c), 0);
  // All six fields are key fields, 5 * 255 + 75 = 1350 bytes, so the insert copies a key of the
  // full permitted length.
  std::vector<std::uint8_t> rec(1350, 'k');
  bool replaced = false;
  ASSERT_EQ(IndexInsert(c, rec.data(), nullptr, &replaced, nullptr), 0);
  CursorFree(c);
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  FreeHeader(h);
  // The longest key opens; widening the last key field to 255 in both files
  // (a key of 1530 bytes) keeps every other check of the reader satisfied.
  ASSERT_EQ(FindOrOpenHeader("C:\\LONG.DB", 0, &h), 0);
  FreeHeader(h);
  std::vector<std::uint8_t>& db = mem.fs().Bytes("C:\\LONG.DB");
  std::vector<std::uint8_t>& bv = mem.fs().Bytes("C:\\LONG.BV");
  // Offset 10 is the sixth two-byte type, the last key field. Record sizes must follow the widths
  // or another check would refuse first: 6 * 255 = 1530 in the table, and 6 more per entry in the
  // index.
  PutU16(&db[hdr::kTypes + 10], MakeType(kClassAlpha, 255));
  PutU16(&db[hdr::kRecordSize], 1530);
  PutU16(&bv[hdr::kTypes + 10], MakeType(kClassAlpha, 255));
  PutU16(&bv[hdr::kRecordSize], 1536);
  EXPECT_EQ(FindOrOpenHeader("C:\\LONG.DB", 0, &h), kErrTableCorrupted);
  EXPECT_EQ(FirstOpenHeader(), nullptr);
}

}  // namespace

namespace {

// The index bytes form a sound header, but of the primary index type. Opening them under a table's
// name must fail on the type alone.
TEST_F(TableFileTest, AB_TreeFileIsNoTable) {
  TableHeader* h = NewTable("C:\\K.DB", {"Id"}, {"S"}, 1);
  ASSERT_EQ(FlushHeader(h, true, 0), 0);
  FreeHeader(h);
  mem.fs().Bytes("C:\\AS.DB") = mem.fs().Bytes("C:\\K.BV");
  TableHeader* r = nullptr;
  EXPECT_EQ(FindOrOpenHeader("C:\\AS.DB", 0, &r), kErrTableCorrupted);
}

}  // namespace
