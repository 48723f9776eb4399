// The block cache and table cursors over files held in memory: runs and their
// alignment, pins, ascending write-back, failed writes, the chain and free
// list, and walks over damaged chains.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/block_cache.h"
#include "engine/cursor.h"
#include "engine/table_create.h"

using namespace bv;

namespace {

// A table file in memory with a log of block writes and an optional failure.
struct MemFile {
  // Holds the file from offset 0: the header area first, then block k at headerSize + (k - 1) *
  // blockBytes.
  std::vector<std::uint8_t> bytes;
  // One-based block numbers in the order their writes succeeded; a failed write adds nothing here.
  std::vector<int> blocksWritten;
  int failWritesFrom = -1;  // the n-th block write (0-based) and later fail
  // Counts attempted block writes, failed ones included, so it can exceed the size of
  // blocksWritten.
  int writes = 0;
  int reads = 0;
};
// The I/O callbacks receive just the header pointer, so its address is the key. operator[] creates
// an entry on first use, and ~Table erases it so that a later header at the same address does not
// inherit old bytes or counters.
std::map<const TableHeader*, MemFile> g_files;

int MemRead(TableHeader* h, std::int64_t pos, void* buf, int n) {
  MemFile& f = g_files[h];
  ++f.reads;
  // A read reaching past the end fails as a damaged table would, so a test must size the bytes
  // before it fetches a block from the file.
  if (pos < 0 || pos + n > static_cast<std::int64_t>(f.bytes.size())) return kErrTableCorrupted;
  std::memcpy(buf, &f.bytes[pos], n);
  return 0;
}

int MemWrite(TableHeader* h, std::int64_t pos, const void* buf, int n) {
  MemFile& f = g_files[h];
  // Writes under 1024 bytes count as header writes. They are neither logged nor failed, which lets
  // a failure mark still reach the file after block writes have begun to fail.
  bool block = n >= 1024;
  if (block && f.failWritesFrom >= 0 && f.writes >= f.failWritesFrom) {
    ++f.writes;
    return kErrDiskFull;
  }
  if (block) {
    ++f.writes;
    // Turns the file offset back into a block number: with a 2048-byte header and 1-KB blocks,
    // offset 3072 gives (3072 - 2048) / 1024 + 1 = 2.
    f.blocksWritten.push_back(static_cast<int>((pos - h->img.headerSize()) / h->img.blockBytes()) + 1);
  }
  // A write beyond the end grows the file, and resize fills any gap with zeros.
  if (f.bytes.size() < static_cast<std::size_t>(pos + n)) f.bytes.resize(pos + n);
  std::memcpy(&f.bytes[pos], buf, n);
  return 0;
}

const HeaderIo kMemIo = {MemRead, MemWrite};

// A header of one alpha field of the given width and block size, with no blocks.
struct Table {
  TableHeader h;
  explicit Table(int width, int blockFactor = 0) {
    FieldList list;
    std::string type = "A" + std::to_string(width);
    const char* name = "F";
    const char* t = type.c_str();
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(CheckFieldList(1, &name, &t, &list), 0);
    BuildDataImage(&h.img, kFileUnkeyed, list, 0, blockFactor, 0);
    h.io = &kMemIo;
    // The file starts as a zero-filled header area without blocks; the contents of h.img are not
    // copied into it.
    g_files[&h].bytes.assign(h.img.headerSize(), 0);
  }
  // Cursors go first, then the cached runs, then the file entry, so nothing refers to this header
  // once its memory is gone. The next pointer is saved before CursorFree because c must not be
  // read afterwards.
  ~Table() {
    for (TableCursor* c = FirstCursor(); c;) {
      TableCursor* next = c->next;
      if (c->header == &h) CursorFree(c);
      c = next;
    }
    Cache().DropOwner(&h);
    g_files.erase(&h);
  }
  MemFile& file() { return g_files[&h]; }
};

class CacheTest : public ::testing::Test {
 protected:
  void Make(int buffers) { ASSERT_EQ(Cache().Create(buffers), 0); }
  // Runs after the test body has returned, so Tables local to the body have already dropped their
  // runs while the cache still existed.
  void TearDown() override { Cache().Destroy(); }
};

// Gives the value as decimal text padded with zeros. The text is cut to size - 1 characters, so
// Record(1, 1) is a single zero byte.
std::vector<std::uint8_t> Record(int size, int value) {
  std::vector<std::uint8_t> r(size, 0);
  std::snprintf(reinterpret_cast<char*>(r.data()), size, "%d", value);
  return r;
}

// One pinned 1-KB block in slot 0 makes the 2-KB runs start off the even slots. Slots 1-2 take the
// first run; slot 3 is skipped because a run 3-4 would cross a multiple of 4, so the next one
// starts at 4.
TEST_F(CacheTest, RunsOfLargeBlocksAreAligned) {
  Make(16);
  Table small(1);
  small.h.img.set16(hdr::kBlocksInFile, 1);
  int s0;
  // Passing true makes the block in the cache without reading it; the file has no blocks yet, so a
  // read would fail.
  ASSERT_EQ(Cache().Fetch(&small.h, 1, true, &s0), 0);
  EXPECT_EQ(s0, 0);
  Table t(1, 2);  // 2-KB blocks
  t.h.img.set16(hdr::kBlocksInFile, 20);
  std::vector<int> slots;
  for (int k = 1; k <= 7; ++k) {
    int s;
    ASSERT_EQ(Cache().Fetch(&t.h, k, true, &s), 0) << k;
    EXPECT_NE(s % 4, 3) << "block " << k;
    EXPECT_EQ(Cache().slot(s).runLength, 2);
    slots.push_back(s);
  }
  EXPECT_EQ(slots, (std::vector<int>{1, 4, 6, 8, 10, 12, 14})) << "slot 3 is never the start of a 2-KB run";
  int s;
  EXPECT_EQ(Cache().Fetch(&t.h, 8, true, &s), kErrNoSwapSpace) << "every usable run is pinned";
  // slots[3] is slot 8, which holds block 4. It is the one run without a pin, so block 8 has to
  // land there and block 4 has to leave the cache.
  Cache().Unpin(slots[3]);
  ASSERT_EQ(Cache().Fetch(&t.h, 8, true, &s), 0);
  EXPECT_EQ(s, slots[3]);
  EXPECT_EQ(Cache().Find(&t.h, 4), -1) << "the unpinned run was taken over";
  // A 4-KB run starts only at a multiple of 4.
  Table big(1, 4);
  big.h.img.set16(hdr::kBlocksInFile, 1);
  // slots[1] and slots[2] are slots 4 and 6, so unpinning both frees the aligned group 4 to 7 that
  // the 4-KB run needs.
  Cache().Unpin(slots[1]);
  Cache().Unpin(slots[2]);
  ASSERT_EQ(Cache().Fetch(&big.h, 1, true, &s), 0);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(Cache().slot(4).runLength, 4);
}

TEST_F(CacheTest, TwoCursorsOnFourKilobyteBlocksNeedMoreThanFourBuffers) {
  Make(4);
  Table t(1, 4);
  TableCursor* a;
  ASSERT_EQ(CursorCreate(&t.h, &a), 0);
  ASSERT_EQ(CursorToStart(a), 0);
  // A thousand one-byte records still fit in one 4-KB block, so the block counts checked below
  // stay at 1 unless the refused call changes them.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(CursorAppend(a, Record(1, 1).data()), 0);
  EXPECT_EQ(CursorNewBlockAfter(a), kErrNoSwapSpace) << "a second block cannot join the held one";
  EXPECT_EQ(t.h.img.blocksInFile(), 1) << "nothing changed";
  EXPECT_EQ(t.h.img.blocksInUse(), 1);
}

TEST_F(CacheTest, WriteBackGoesInAscendingBlockOrder) {
  Make(8);
  Table t(1);
  t.h.img.set16(hdr::kBlocksInFile, 12);
  t.h.img.set16(hdr::kHighestWritten, 9);
  t.h.blocksOnDisk = 9;
  t.file().bytes.resize(2048 + 9 * 1024);
  int s10, s11, s12;
  // Blocks are fetched in the order 12, 10, 11, so the ascending order expected below cannot come
  // from slot order or fetch order.
  ASSERT_EQ(Cache().Fetch(&t.h, 12, true, &s12), 0);
  ASSERT_EQ(Cache().Fetch(&t.h, 10, true, &s10), 0);
  ASSERT_EQ(Cache().Fetch(&t.h, 11, true, &s11), 0);
  // Asking for block 12 alone also writes 10 and 11, because the file ends at block 9 and must
  // grow without a gap.
  ASSERT_EQ(Cache().WriteBack(s12), 0);
  EXPECT_EQ(t.file().blocksWritten, (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(t.h.img.highestWritten(), 12);
  EXPECT_EQ(Cache().slot(s10).flags, 0);
  // A block below that the file lacks and the cache does not hold is an internal error.
  t.h.img.set16(hdr::kBlocksInFile, 15);
  int s15;
  ASSERT_EQ(Cache().Fetch(&t.h, 15, true, &s15), 0);
  // The file now ends at block 12, and blocks 13 and 14 are not in the cache, so writing 15 would
  // leave a hole.
  EXPECT_EQ(Cache().WriteBack(s15), kErrBlockMissing);
  // Blocks that the file already held need not be in the cache.
  Table u(1);
  u.h.img.set16(hdr::kBlocksInFile, 5);
  // kHighestWritten is not set for this table; blocksOnDisk alone tells the cache that blocks 1 to
  // 4 exist.
  u.h.blocksOnDisk = 4;
  u.file().bytes.resize(2048 + 4 * 1024);
  int s5;
  ASSERT_EQ(Cache().Fetch(&u.h, 5, true, &s5), 0);
  ASSERT_EQ(Cache().WriteBack(s5), 0);
  EXPECT_EQ(u.file().blocksWritten, (std::vector<int>{5}));
}

TEST_F(CacheTest, FailedBlockWriteMarksTheHeaderOnDiskAndStopsLaterWrites) {
  Make(8);
  Table t(1);
  t.h.img.set16(hdr::kBlocksInFile, 3);
  // The count is zero-based: block 1 is write 0 and succeeds, block 2 is write 1 and fails, and
  // block 3 must not be tried, which gives two attempts in all.
  t.file().failWritesFrom = 1;
  int s1, s2, s3;
  ASSERT_EQ(Cache().Fetch(&t.h, 1, true, &s1), 0);
  ASSERT_EQ(Cache().Fetch(&t.h, 2, true, &s2), 0);
  ASSERT_EQ(Cache().Fetch(&t.h, 3, true, &s3), 0);
  EXPECT_EQ(Cache().WriteBackOwner(&t.h), kErrDiskFull);
  EXPECT_EQ(t.h.img.u8(hdr::kWriteFailure), kErrDiskFull);
  EXPECT_EQ(t.file().bytes[hdr::kWriteFailure], kErrDiskFull) << "the mark reached the file";
  EXPECT_EQ(t.file().blocksWritten, (std::vector<int>{1}));
  EXPECT_EQ(t.file().writes, 2) << "no block is tried after the failure";
  // A run whose write failed stays dirty, since its contents never reached the file.
  EXPECT_TRUE(Cache().slot(s2).flags & kRunDirty);
  // The next reader of that file finds it damaged.
  HeaderImage again;
  EXPECT_EQ(again.Parse(t.file().bytes.data(), t.file().bytes.size(), -1), kErrTableCorrupted);
}

TEST_F(CacheTest, FailureCodeComesFromTheInstalledHook) {
  Make(4);
  Table t(1);
  t.h.img.set16(hdr::kBlocksInFile, 1);
  t.file().failWritesFrom = 0;
  // A static local needs no capture, so the lambda below can use it and still convert to a plain
  // function pointer. It is set to 0 on each run because it keeps its value when the test is
  // repeated.
  static int calls;
  calls = 0;
  auto saved = SwapCache::writeFailureCode;
  SwapCache::writeFailureCode = [] { ++calls; return 9; };
  int s;
  ASSERT_EQ(Cache().Fetch(&t.h, 1, true, &s), 0);
  // The hook's value is both the result of WriteBack and the mark stored in the header.
  EXPECT_EQ(Cache().WriteBack(s), 9);
  SwapCache::writeFailureCode = saved;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t.h.img.u8(hdr::kWriteFailure), 9);
}

TEST_F(CacheTest, EvictionWritesChangedRunsAndTheHandMovesOn) {
  Make(4);
  Table t(1);
  t.h.img.set16(hdr::kBlocksInFile, 6);
  for (int k = 1; k <= 6; ++k) {
    int s;
    ASSERT_EQ(Cache().Fetch(&t.h, k, true, &s), 0);
    // Slots are handed out in turn: block 5 gets slot (5 - 1) % 4 = 0 and pushes out block 1, and
    // the hand then stands at 5 % 4 = 1.
    EXPECT_EQ(s, (k - 1) % 4);
    EXPECT_EQ(Cache().hand(), k % 4);
    Cache().Unpin(s);
  }
  EXPECT_EQ(t.file().blocksWritten, (std::vector<int>{1, 2})) << "blocks made in the cache go out as the hand passes";
  EXPECT_EQ(Cache().Find(&t.h, 1), -1);
  EXPECT_GE(Cache().Find(&t.h, 5), 0);
  // A read from the file is served from the cache afterwards.
  int reads = t.file().reads, s;
  // Block 2 was written and evicted when block 6 took its slot, so the first fetch reads the file
  // and the second does not. Each fetch adds its own pin, hence two pins on the slot.
  ASSERT_EQ(Cache().Fetch(&t.h, 2, false, &s), 0);
  ASSERT_EQ(Cache().Fetch(&t.h, 2, false, &s), 0);
  EXPECT_EQ(t.file().reads, reads + 1);
  EXPECT_EQ(Cache().slot(s).pins, 2);
}

// Runs of three block sizes come and go (reads, evictions, drops) in a full
// cache; after every step Find gives what a walk over every slot gives, for
// blocks held and blocks not held.
TEST_F(CacheTest, FindAgreesWithAWalkOverEverySlot) {
  Make(kMaxSwapBuffers);
  constexpr int kBlocks = 600;
  std::vector<std::unique_ptr<Table>> tables;
  for (int kb : {1, 2, 4}) {
    tables.push_back(std::make_unique<Table>(1, kb));
    Table& t = *tables.back();
    t.h.img.set16(hdr::kBlocksInFile, kBlocks);
    // Zero-filled blocks pass the checks made on reading: no next, no previous, and a last offset
    // of 0, which means one record.
    t.file().bytes.assign(t.h.img.headerSize() + kBlocks * t.h.img.blockBytes(), 0);
  }
  // The slow reference for Find. A slot with runLength 0 does not count as holding a block, even
  // if its owner and block match.
  auto walk = [](const TableHeader* h, int k) {
    for (int i = 0; i < Cache().count(); ++i)
      if (Cache().slot(i).owner == h && Cache().slot(i).block == k && Cache().slot(i).runLength) return i;
    return -1;
  };
  // The fixed seed repeats the same sequence on every run, so a step number printed on failure can
  // be reproduced.
  std::mt19937 rng(7);
  std::vector<int> pinned;
  for (int step = 0; step < 20000; ++step) {
    Table& t = *tables[rng() % 3];
    int k = 1 + static_cast<int>(rng() % kBlocks);
    if (rng() % 100 == 0) {
      Cache().DropOwner(&t.h);
      // Dropping an owner also ends its pins. Its slots must leave the list, or a later Unpin
      // could hit a slot that meanwhile belongs to another block.
      std::erase_if(pinned, [](int s) { return Cache().slot(s).owner == nullptr; });
    } else {
      int s;
      int rc = Cache().Fetch(&t.h, k, false, &s);
      ASSERT_EQ(rc, 0) << step;
      pinned.push_back(s);
      // At most eight pins are kept between steps, leaving the rest of the cache open to eviction.
      // A slot may appear several times in the list, once for each pin.
      if (pinned.size() > 8) {
        std::size_t i = rng() % pinned.size();
        Cache().Unpin(pinned[i]);
        pinned.erase(pinned.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    ASSERT_EQ(Cache().Find(&t.h, k), walk(&t.h, k)) << step;
    for (int q = 0; q < 4; ++q) {
      const TableHeader* h = &tables[rng() % 3]->h;
      int b = 1 + static_cast<int>(rng() % kBlocks);
      ASSERT_EQ(Cache().Find(h, b), walk(h, b)) << step;
    }
    // Every 500 steps the check runs the other way, from slot to Find. It also catches a block
    // held in two slots, since Find can return just one of them.
    if (step % 500 != 0) continue;
    for (int i = 0; i < Cache().count(); ++i) {
      const CacheSlot& c = Cache().slot(i);
      if (c.owner && c.runLength) {
        ASSERT_EQ(Cache().Find(c.owner, c.block), i) << step;
      }
    }
  }
}

TEST_F(CacheTest, DroppedRunsAreNeverWritten) {
  Make(4);
  Table t(1);
  t.h.img.set16(hdr::kBlocksInFile, 2);
  int s;
  ASSERT_EQ(Cache().Fetch(&t.h, 1, true, &s), 0);
  ASSERT_EQ(Cache().Fetch(&t.h, 2, true, &s), 0);
  // Both runs are still pinned and unwritten here; the drop discards them regardless, so the
  // write-back that follows finds nothing to do and returns 0.
  Cache().DropOwner(&t.h);
  EXPECT_EQ(Cache().WriteBackOwner(&t.h), 0);
  EXPECT_TRUE(t.file().blocksWritten.empty());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Cache().slot(i).owner, nullptr);
}

TEST_F(CacheTest, BlocksThatDoNotFitTheirFileAreRefused) {
  Make(4);
  Table t(100);
  t.h.img.set16(hdr::kBlocksInFile, 2);
  t.file().bytes.resize(2048 + 2048, 0);
  // The BlockHeader values are the next block, the previous block and the offset of the last
  // record within the data area.
  auto put = [&](int k, BlockHeader bh) { WriteBlockHeader(&t.file().bytes[2048 + (k - 1) * 1024], bh); };
  int s;
  put(1, {3, 0, 0});
  EXPECT_EQ(Cache().Fetch(&t.h, 1, false, &s), kErrTableCorrupted) << "next past the file";
  // A 100-byte record at offset 950 would end at 1050, beyond a 1024-byte block.
  put(1, {0, 0, 950});
  EXPECT_EQ(Cache().Fetch(&t.h, 1, false, &s), kErrTableCorrupted) << "last offset past the block";
  put(1, {0, 0, 50});
  EXPECT_EQ(Cache().Fetch(&t.h, 1, false, &s), kErrTableCorrupted) << "last offset between records";
  // Offset 900 is the tenth record, the last that fits, and next = 2 equals the number of blocks
  // in the file, so both values sit on their upper limit and are accepted.
  put(1, {2, 0, 900});
  EXPECT_EQ(Cache().Fetch(&t.h, 1, false, &s), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Cache().slot(i).pins, i == s ? 1 : 0) << "refused reads hold nothing";
}

TEST_F(CacheTest, CursorAppendsWalksAndCounts) {
  Make(8);
  Table t(100);  // 10 records in a 1-KB block
  TableCursor* c;
  ASSERT_EQ(CursorCreate(&t.h, &c), 0);
  EXPECT_EQ(t.h.img.blocksInFile(), 1) << "the first block exists at once";
  ASSERT_EQ(CursorToEnd(c), 0);
  for (int i = 1; i <= 25; ++i) ASSERT_EQ(CursorAppend(c, Record(100, i).data()), 0);
  EXPECT_EQ(t.h.img.recordCount(), 25u);
  // Twenty-five records at ten to a block fill two blocks and half of a third.
  EXPECT_EQ(t.h.img.blocksInUse(), 3);
  // After the last record the cursor's number is the record count plus one, so the first backward
  // read below returns record 25.
  EXPECT_EQ(c->number, 26);
  ASSERT_EQ(CursorToStart(c), 0);
  const std::uint8_t* r;
  for (int i = 1; i <= 25; ++i) {
    ASSERT_EQ(CursorReadForward(c, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::atoi(reinterpret_cast<const char*>(r)), i);
  }
  ASSERT_EQ(CursorReadForward(c, &r), 0);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(c->number, 26);
  for (int i = 25; i >= 1; --i) {
    ASSERT_EQ(CursorReadBackward(c, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::atoi(reinterpret_cast<const char*>(r)), i);
    EXPECT_EQ(c->number, i);
  }
  // The two ends differ: a backward read at record 1 returns null but leaves the cursor on record
  // 1, not on a position before it.
  ASSERT_EQ(CursorReadBackward(c, &r), 0);
  EXPECT_EQ(r, nullptr);
  ASSERT_EQ(CursorCurrent(c, &r), 0);
  EXPECT_EQ(std::atoi(reinterpret_cast<const char*>(r)), 1);
  EXPECT_EQ(c->number, 1);
  // Going to a record number steps from the start.
  ASSERT_EQ(CursorGoTo(c, 17), 0);
  EXPECT_EQ(c->number, 17);
  ASSERT_EQ(CursorCurrent(c, &r), 0);
  EXPECT_EQ(std::atoi(reinterpret_cast<const char*>(r)), 17);
  EXPECT_EQ(CursorGoTo(c, 26), 89);
  // Records never straddle blocks.
  ASSERT_EQ(CursorFetch(c, 2, false), 0);
  EXPECT_EQ(c->recordsInBlock(), 10);
  EXPECT_EQ(std::atoi(reinterpret_cast<const char*>(c->first())), 11);
  CursorFree(c);
  EXPECT_FALSE(CursorsUse(&t.h));
}

TEST_F(CacheTest, FreedBlocksAreReusedAndTheOnlyBlockIsKept) {
  Make(8);
  Table t(100);
  TableCursor* c;
  ASSERT_EQ(CursorCreate(&t.h, &c), 0);
  ASSERT_EQ(CursorToEnd(c), 0);
  for (int i = 1; i <= 30; ++i) ASSERT_EQ(CursorAppend(c, Record(100, i).data()), 0);
  // Empty the middle block by hand and free it.
  ASSERT_EQ(CursorFetch(c, 2, false), 0);
  // A last offset of minus the record size marks an empty block: -100 / 100 + 1 = 0 records.
  WriteBlockHeader(c->blockData(), {3, 1, -100});
  // The ten records removed by hand must also leave the header's count, since a walk that finds
  // fewer records than counted ends with the damage code.
  t.h.img.set32(hdr::kRecordCount, 20);
  ASSERT_EQ(CursorFreeBlock(c), 0);
  // Freeing a block moves the cursor to the block that followed it.
  EXPECT_EQ(c->block, 3);
  EXPECT_EQ(t.h.img.freeHead(), 2);
  EXPECT_EQ(t.h.img.blocksInUse(), 2);
  ASSERT_EQ(CursorToStart(c), 0);
  const std::uint8_t* r;
  int seen = 0;
  while (CursorReadForward(c, &r) == 0 && r) ++seen;
  EXPECT_EQ(seen, 20);
  // The next new block comes from the free list.
  ASSERT_EQ(CursorFetch(c, 1, false), 0);
  ASSERT_EQ(CursorNewBlockAfter(c), 0);
  EXPECT_EQ(c->block, 2);
  EXPECT_EQ(t.h.img.freeHead(), 0);
  // Block 2 was reused, so the file does not grow, and the block is linked back between 1 and 3.
  EXPECT_EQ(t.h.img.blocksInFile(), 3);
  EXPECT_EQ(ReadBlockHeader(c->blockData()).prev, 1);
  EXPECT_EQ(ReadBlockHeader(c->blockData()).next, 3);
  // Freeing down to one block keeps that block.
  ASSERT_EQ(CursorFreeBlock(c), 0);
  ASSERT_EQ(CursorFetch(c, 3, false), 0);
  WriteBlockHeader(c->blockData(), {0, 1, -100});
  ASSERT_EQ(CursorFreeBlock(c), 0);
  ASSERT_EQ(CursorFetch(c, 1, false), 0);
  WriteBlockHeader(c->blockData(), {0, 0, -100});
  t.h.img.set32(hdr::kRecordCount, 0);
  // The call succeeds but leaves block 1 in the chain, so the table still has a first and a last
  // block.
  ASSERT_EQ(CursorFreeBlock(c), 0);
  EXPECT_EQ(t.h.img.blocksInUse(), 1);
  EXPECT_EQ(t.h.img.firstBlock(), 1);
  EXPECT_EQ(t.h.img.lastBlock(), 1);
}

TEST_F(CacheTest, AFileOf65535BlocksTakesNoMore) {
  Make(4);
  Table t(100);
  TableCursor* c;
  ASSERT_EQ(CursorCreate(&t.h, &c), 0);
  ASSERT_EQ(CursorToStart(c), 0);
  // The block count is a 16-bit field, so one more block would not fit in it. The blocks
  // themselves need not exist, as the refusal must come before any change to the chain.
  t.h.img.set16(hdr::kBlocksInFile, 65535);
  EXPECT_EQ(CursorNewBlockAfter(c), kErrTableFull);
  EXPECT_EQ(t.h.img.blocksInUse(), 1);
  EXPECT_EQ(c->block, 1);
}

// A file whose chain is written by hand.
struct ChainCase {
  const char* what;
  int first, last, inUse, inFile, records, freeHead;
  // blocks[0] is block 1. With 100-byte records a last offset of 0 means one record and -100 means
  // none.
  std::vector<BlockHeader> blocks;
  int start = 0;  // a block to start from instead of the first
};

TEST_F(CacheTest, DamagedChainsEndWalksWithTheDamageCode) {
  // Each case aims at a different check. In the first, a total of 4 leaves room for a second lap
  // over two one-record blocks, so the record count alone does not expose the cycle. In the last,
  // blocks 2 and 3 point at each other consistently and hold no records, so neither the back links
  // nor a record count gives them away.
  const ChainCase cases[] = {
      {"cycle back to the first block", 1, 2, 2, 2, 4, 0, {{2, 0, 0}, {1, 1, 0}}},
      {"next block does not point back", 1, 3, 3, 3, 6, 0, {{2, 0, 0}, {3, 3, 0}, {0, 2, 0}}},
      {"chain ends before the last block", 1, 2, 2, 2, 2, 0, {{0, 0, 0}, {0, 1, 0}}},
      {"more records than counted", 1, 2, 2, 2, 1, 0, {{2, 0, 0}, {0, 1, 0}}},
      {"fewer records than counted", 1, 1, 1, 1, 5, 0, {{0, 0, 0}}},
      {"first block with a predecessor", 1, 2, 2, 2, 2, 0, {{2, 2, 0}, {0, 1, 0}}},
      {"empty blocks in a cycle", 1, 3, 3, 3, 0, 0, {{2, 0, -100}, {3, 1, -100}, {2, 2, -100}}},
      {"cycle entered in the middle", 1, 1, 3, 3, 0, 0, {{0, 0, -100}, {3, 3, -100}, {2, 2, -100}}, 2},
  };
  for (const ChainCase& cc : cases) {
    Make(8);
    Table t(100);
    HeaderImage& img = t.h.img;
    img.set16(hdr::kFirstBlock, cc.first);
    img.set16(hdr::kLastBlock, cc.last);
    img.set16(hdr::kBlocksInUse, cc.inUse);
    img.set16(hdr::kBlocksInFile, cc.inFile);
    img.set32(hdr::kRecordCount, cc.records);
    img.set16(hdr::kFreeHead, cc.freeHead);
    t.h.blocksOnDisk = cc.inFile;
    t.file().bytes.resize(2048 + cc.blocks.size() * 1024, 0);
    for (std::size_t k = 0; k < cc.blocks.size(); ++k) WriteBlockHeader(&t.file().bytes[2048 + k * 1024], cc.blocks[k]);
    TableCursor* c;
    ASSERT_EQ(CursorCreate(&t.h, &c), 0) << cc.what;
    const std::uint8_t* r = nullptr;
    // Damage may already show while positioning; the loop is then skipped and the same code is
    // expected.
    int rc = cc.start ? CursorFetch(c, cc.start, false) : CursorToStart(c);
    // The limit of 100 reads makes an undetected cycle of blocks with records fail the check below
    // instead of running forever.
    for (int i = 0; rc == 0 && i < 100; ++i) {
      rc = CursorReadForward(c, &r);
      if (!r) break;
    }
    EXPECT_EQ(rc, kErrTableCorrupted) << cc.what;
    CursorFree(c);
  }
}

TEST_F(CacheTest, ACycleInTheFreeListIsFoundBeforeABlockIsHandedOut) {
  Make(8);
  Table t(100);
  HeaderImage& img = t.h.img;
  img.set16(hdr::kFirstBlock, 1);
  img.set16(hdr::kLastBlock, 1);
  img.set16(hdr::kBlocksInUse, 1);
  img.set16(hdr::kBlocksInFile, 3);
  img.set16(hdr::kFreeHead, 2);
  t.h.blocksOnDisk = 3;
  t.file().bytes.resize(2048 + 3 * 1024, 0);
  WriteBlockHeader(&t.file().bytes[2048], {0, 0, -100});
  // The free list runs 2, 3, 2 through the next links. Block 2 looks usable by itself, so the
  // cycle shows only if the list is followed further before the block is taken.
  WriteBlockHeader(&t.file().bytes[2048 + 1024], {3, 0, -100});
  WriteBlockHeader(&t.file().bytes[2048 + 2048], {2, 0, -100});
  TableCursor* c;
  ASSERT_EQ(CursorCreate(&t.h, &c), 0);
  ASSERT_EQ(CursorToStart(c), 0);
  EXPECT_EQ(CursorNewBlockAfter(c), kErrTableCorrupted);
  // The refusal must leave the header as it was: block 2 still heads the free list and one block
  // is in use.
  EXPECT_EQ(img.blocksInUse(), 1);
  EXPECT_EQ(img.freeHead(), 2);
}

}  // namespace
