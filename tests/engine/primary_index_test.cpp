// The counted B-tree of keyed files: random inserts, replacements, deletes,
// finds and positionings checked against a std::map after every step with the
// tree's invariant checker, over shapes from deep trees of three-record blocks
// to wide ones, with a small cache so blocks leave and come back through the
// file; then the splits, the empty tree, counts of old files, full files and
// damaged trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "engine/block_cache.h"
#include "engine/block_records.h"
#include "engine/cursor.h"
#include "engine/field_codec.h"
#include "engine/primary_index.h"
#include "engine/table_create.h"
#include "engine/table_file.h"
#include "tests/engine/index_fixture.h"
#include "tests/engine/mem_files.h"
#include "tests/engine/tree_check.h"

using namespace bv;

namespace {

// Adds up the steps of all shapes for the line printed at the end.
std::uint64_t g_modelOps = 0;

// A keyed table with one key field and one data field, both of type A, together with the cursor
// used on it. A record is the key bytes followed directly by the data bytes. The object owns the
// header and the cursor and frees both when it goes.
class KeyedFile {
 public:
  KeyedFile(int keyWidth, int dataWidth, int blockFactor = 0, const char* path = "C:\\T.DB")
      : kw_(keyWidth), dw_(dataWidth), path_(path) {
    // These strings must be named locals, because the types array keeps pointers into them until
    // CheckFieldList has read it.
    std::string kt = "A" + std::to_string(keyWidth), dt = "A" + std::to_string(dataWidth);
    const char* names[] = {"Key", "Data"};
    const char* types[] = {kt.c_str(), dt.c_str()};
    FieldList list;
    // A constructor cannot use ASSERT, which returns from the function, so a failure here is
    // recorded and the test runs on.
    EXPECT_EQ(CheckFieldList(2, names, types, &list), 0);
    EXPECT_EQ(BuildNewHeader(path, kFileKeyed, list, 1, blockFactor, 0, 11, &h_), 0);
    EXPECT_EQ(CursorCreate(h_, &c_), 0);
  }
  ~KeyedFile() { Close(); }
  void Close() {
    // The cursor goes before the header it was created on. Both pointers are then cleared, so the
    // destructor cannot free them a second time.
    CursorFree(c_);
    c_ = nullptr;
    if (h_) FreeHeader(h_);
    h_ = nullptr;
  }
  // Writes everything, forgets it, and opens the file again.
  void Reopen() {
    // Changes must reach the file before Close drops the header. Pointers taken earlier from h()
    // or c() are stale after this call and have to be fetched again.
    ASSERT_EQ(FlushHeader(h_, true, 0), 0);
    Close();
    ASSERT_EQ(FindOrOpenHeader(path_.c_str(), 0, &h_), 0);
    ASSERT_EQ(CursorCreate(h_, &c_), 0);
  }

  // Pads with zero bytes or cuts to the key width. A shorter text therefore sorts before a longer
  // one that begins with it: 05 comes before 05x.
  std::string Key(const std::string& text) const {
    std::string k(kw_, '\0');
    std::memcpy(k.data(), text.data(), std::min<std::size_t>(text.size(), kw_));
    return k;
  }
  // Expects a key already brought to full width by Key, and cuts or pads the data to its own
  // field.
  std::string Record(const std::string& key, const std::string& data) const {
    std::string r = key;
    r.resize(kw_ + dw_, '\0');
    std::memcpy(r.data() + kw_, data.data(), std::min<std::size_t>(data.size(), dw_));
    return r;
  }
  // The pointer lasts only as long as the string, so a temporary may be passed only when the call
  // does not keep the pointer.
  const std::uint8_t* U(const std::string& s) const { return reinterpret_cast<const std::uint8_t*>(s.data()); }

  int Insert(const std::string& rec, bool* replaced, TreeChange* ch = nullptr) {
    return IndexInsert(c_, U(rec), nullptr, replaced, ch);
  }
  int Delete(const std::string& key, bool* found) { return IndexDelete(c_, U(key), found, nullptr); }
  std::string Current() {
    const std::uint8_t* r = nullptr;
    EXPECT_EQ(CursorCurrent(c_, &r), 0);
    // A null record with return code 0 is the end position. It comes back as an empty string,
    // which no real record can equal.
    return r ? std::string(reinterpret_cast<const char*>(r), kw_ + dw_) : std::string();
  }
  // The depth is kept in the header of the index file, and it is 0 while the tree is empty.
  int Levels() const { return h_->index->img.u8(hdr::kLevels); }

  TableHeader* h() const { return h_; }
  TableCursor* c() const { return c_; }
  int kw() const { return kw_; }
  int dw() const { return dw_; }

 private:
  int kw_, dw_;
  std::string path_;
  TableHeader* h_ = nullptr;
  TableCursor* c_ = nullptr;
};

class PrimaryIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Cache().Create(32), 0); }
  void TearDown() override {
    while (FirstCursor()) CursorFree(FirstCursor());
    while (FirstOpenHeader()) FreeHeader(FirstOpenHeader());
    // The buffers go last, after the cursors and then the headers that use them have been freed.
    Cache().Destroy();
  }
  bvtest::ScopedMemFs mem;
};

// Where a key stands in the model: its 1-based rank.
template <class M>
std::int32_t Rank(const M& model, const std::string& key) {
  // lower_bound makes this work for absent keys too: it gives the rank of the next larger key, or
  // the count plus 1 past the end. With a and c in the model, b has rank 2 and d has rank 3.
  return static_cast<std::int32_t>(std::distance(model.begin(), model.lower_bound(key))) + 1;
}

struct Shape {
  // A keySpace that is small beside ops makes random keys repeat, so inserts turn into
  // replacements and deletes often hit.
  int keyWidth, dataWidth, blockFactor, cacheBuffers, keySpace, ops;
  unsigned seed;
  int minLevels;  // the depth the sequence must reach at least once
};

// Applies each random step to the tree and to a std::map, then compares the return values, the
// cursor's number and the record under it. The checks are ASSERTs, so the first difference ends
// this function and the caller has to look for it.
void RunModel(const Shape& s) {
  // Replaces the cache made by SetUp with one of the size that this shape asks for.
  ASSERT_EQ(Cache().Create(s.cacheBuffers), 0);
  KeyedFile f(s.keyWidth, s.dataWidth, s.blockFactor);
  std::map<std::string, std::string> model;
  std::mt19937 rng(bvtest::ModelSeed(s.seed));
  // Narrow keys are numbers in bytes 1..250, most significant first; wide ones text.
  auto randomKey = [&] {
    unsigned v = static_cast<unsigned>(rng() % s.keySpace);
    if (s.keyWidth >= 8) {
      char buf[32];
      // Fixed width with leading zeros keeps the order of the texts the same as the order of the
      // numbers. The eight characters fit, since this branch is for widths of 8 and more.
      std::snprintf(buf, sizeof buf, "K%07u", v);
      return f.Key(buf);
    }
    std::string k(s.keyWidth, '\0');
    // Writes v in base 250 from the last byte back, adding 1 to each digit so that no key byte is
    // zero. With one byte, 199 becomes 200.
    for (int i = s.keyWidth - 1; i >= 0; --i, v /= 250) k[i] = static_cast<char>(1 + v % 250);
    return k;
  };
  int maxLevels = 0;
  for (int step = 0; step < s.ops; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    unsigned op = rng() % 100;
    // Growth first, then shrinking, then a mix: the tree gets deep and empties again.
    int phase = step * 3 / s.ops;
    // The shares of 100 for insert, delete, go-to and find are 75, 25, 0, 0 in the first third,
    // then 25, 35, 10, 30, and 50, 35, 10, 5 in the last. With 6000 steps a phase lasts 2000.
    unsigned insertShare = phase == 0 ? 75 : phase == 1 ? 25 : 50;
    if (op < insertShare) {
      std::string key = randomKey();
      // The step number makes a replacement differ from the record it replaces, as far as the data
      // field is wide enough to hold it.
      std::string data = "v" + std::to_string(step);
      std::string rec = f.Record(key, data);
      bool replaced = false;
      ASSERT_EQ(f.Insert(rec, &replaced), 0);
      // Compared before the model is updated, since afterwards the key would be present in either
      // case.
      EXPECT_EQ(replaced, model.count(key) > 0);
      model[key] = rec;
      ASSERT_EQ(f.c()->number, Rank(model, key));
      ASSERT_EQ(f.Current(), rec);
    } else if (op < insertShare + 35) {
      std::string key;
      // Three out of four deletes pick a key that exists. The rest use a random one, so a delete
      // that finds nothing is tried as well.
      if (!model.empty() && rng() % 4) {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        key = it->first;
      } else {
        key = randomKey();
      }
      bool found = false;
      ASSERT_EQ(f.Delete(key, &found), 0);
      // The erase inside the check is what updates the model, so this line must stay even if the
      // comparison is changed.
      ASSERT_EQ(found, model.erase(key) > 0);
      if (found) {
        // After a delete the cursor stands on the record that followed. When the last one is
        // deleted it stands at the end position, with number count + 1 and no record.
        auto next = model.lower_bound(key);
        ASSERT_EQ(f.c()->number, Rank(model, key));
        if (next == model.end()) ASSERT_EQ(f.Current(), "");
        else ASSERT_EQ(f.Current(), next->second);
      }
    } else if (op < insertShare + 45 && !model.empty()) {
      // An empty model has no valid position, so such a step goes to the find branch instead.
      std::int32_t n = static_cast<std::int32_t>(rng() % model.size()) + 1;
      ASSERT_EQ(IndexGoTo(f.c(), n), 0);
      auto it = model.begin();
      std::advance(it, n - 1);
      ASSERT_EQ(f.c()->number, n);
      ASSERT_EQ(f.Current(), it->second);
    } else {
      std::string key = randomKey();
      bool found, equal;
      ASSERT_EQ(IndexFind(f.c(), f.U(key), f.kw(), &found, &equal), 0);
      // IndexFind stops on the last record whose key is not greater than the one sought. One step
      // back from upper_bound is that record, and found is false only when the key sorts before
      // them all.
      auto it = model.upper_bound(key);
      ASSERT_EQ(found, it != model.begin());
      if (found) {
        --it;
        ASSERT_EQ(equal, it->first == key);
        ASSERT_EQ(f.Current(), it->second);
        ASSERT_EQ(f.c()->number, Rank(model, it->first));
      }
    }
    ++g_modelOps;
    maxLevels = std::max(maxLevels, f.Levels());
    // An empty string means that the checker found nothing wrong; otherwise the text says what it
    // found.
    std::string fault = bvtest::CheckTree(f.h());
    ASSERT_EQ(fault, "");
    ASSERT_EQ(f.h()->img.recordCount(), model.size());
    // Comparing every record costs time in proportion to the table, so it is done on each 97th
    // step, and on each step while the table has fewer than eight records and blocks come and go
    // at the edge of empty.
    if (step % 97 == 0 || model.size() < 8) {
      auto chain = bvtest::ChainRecords(f.h());
      ASSERT_EQ(chain.size(), model.size());
      auto it = model.begin();
      for (const auto& r : chain) ASSERT_EQ(std::string(r.begin(), r.end()), (it++)->second);
    }
    // A reopened tree has to be rebuilt from the file, so this shows anything that was right only
    // in memory.
    if (step % 1000 == 999) {
      f.Reopen();
      ASSERT_EQ(bvtest::CheckTree(f.h()), "") << "after reopening";
    }
  }
  // Without this, a change of seed or block layout could leave the tree flat and the splits of
  // upper levels untried, with every other check still passing.
  EXPECT_GE(maxLevels, s.minLevels) << "the sequence should grow a tree of that depth";
}

TEST_F(PrimaryIndexTest, RandomSequencesAgreeWithAMap) {
  const Shape shapes[] = {
      // Three-record blocks at every level: deep trees, constant splitting and merging.
      {220, 30, 0, 32, 400, 6000, 1, 4},
      // Records of 100 bytes in 1-KB blocks, 10-byte keys in wide index blocks.
      {10, 90, 0, 24, 3000, 9000, 2, 2},
      // 4-KB blocks, as the benchmark uses.
      {10, 90, 4, 64, 20000, 12000, 3, 1},
      // Keys of odd widths, and a record of one key byte and one data byte.
      {1, 1, 0, 16, 200, 3000, 4, 1},
      {37, 5, 2, 32, 6000, 12000, 5, 1},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE("shape with keys of " + std::to_string(s.keyWidth));
    RunModel(s);
    while (FirstCursor()) CursorFree(FirstCursor());
    while (FirstOpenHeader()) FreeHeader(FirstOpenHeader());
    // A failed ASSERT leaves only RunModel, so the loop must stop by itself or later shapes would
    // run on after the failure.
    if (HasFatalFailure()) return;
  }
  std::printf("[ model ] %llu B-tree operations checked\n", static_cast<unsigned long long>(g_modelOps));
}

TEST_F(PrimaryIndexTest, FirstRecordMakesARootEntryOverDataBlockOne) {
  KeyedFile f(10, 90);
  EXPECT_EQ(f.Levels(), 0);
  // Starts at true so the check below shows that the insert sets it to false.
  bool replaced = true;
  std::string rec = f.Record(f.Key("M"), "x");
  ASSERT_EQ(f.Insert(rec, &replaced), 0);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(f.Levels(), 1);
  TableHeader* ih = f.h()->index;
  BlockRef root;
  ASSERT_EQ(root.Get(ih, ih->img.u16(hdr::kRootBlock)), 0);
  ASSERT_EQ(root.count(), 1);
  EXPECT_EQ(std::memcmp(root.rec(0), rec.data(), 10), 0);
  EXPECT_EQ(EntryChild(root.rec(0), 10), 1);
  // The version is passed because it decides how many bytes the count takes in the entry.
  EXPECT_EQ(EntryCount(root.rec(0), 10, ih->img.version()), 1u);
  EXPECT_EQ(f.h()->img.recordCount(), 1u);
}

TEST_F(PrimaryIndexTest, AscendingInsertsLeaveTheOldBlockItsFirstHalf) {
  KeyedFile f(10, 90);  // 100-byte records: ten to a 1-KB block
  ASSERT_EQ(f.h()->img.recordsPerBlock(), 10);
  bool replaced;
  // Ten records fill block 1, and the eleventh, key 10, forces the split. Block 1 keeps 00 to 05
  // and block 2 gets 06 to 10.
  for (int i = 0; i < 11; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%02d", i);
    ASSERT_EQ(f.Insert(f.Record(f.Key(k), ""), &replaced), 0);
  }
  BlockRef first, second;
  ASSERT_EQ(first.Get(f.h(), 1), 0);
  ASSERT_EQ(second.Get(f.h(), 2), 0);
  EXPECT_EQ(first.count(), 6);
  EXPECT_EQ(second.count(), 5);
  EXPECT_EQ(std::memcmp(first.rec(5), "05", 2), 0);
  EXPECT_EQ(std::memcmp(second.rec(0), "06", 2), 0);
  // The new block must also be linked after the old one, because a walk in key order follows these
  // links and not the tree.
  EXPECT_EQ(ReadBlockHeader(first.data()).next, 2);
  // Inserting in the middle of a full block gives the same halves.
  KeyedFile g(10, 90, 0, "C:\\G.DB");
  for (int i = 0; i < 11; ++i) {
    char k[8];
    // The first ten keys are 00 to 02 and 04 to 10, which fill the block with a gap. The last
    // insert is 03, so the split sees the same eleven keys in the same order as above.
    std::snprintf(k, sizeof k, "%02d", i == 10 ? 3 : i < 3 ? i : i + 1);
    ASSERT_EQ(g.Insert(g.Record(g.Key(i == 10 ? "03" : k), ""), &replaced), 0);
  }
  ASSERT_EQ(first.Get(g.h(), 1), 0);
  ASSERT_EQ(second.Get(g.h(), 2), 0);
  EXPECT_EQ(first.count(), 6);
  EXPECT_EQ(second.count(), 5);
  EXPECT_EQ(bvtest::CheckTree(g.h()), "");
}

// Counts the block reads of a file while it is installed.
struct CountingIo {
  // The members are static because HeaderIo holds plain function pointers, which leave no room for
  // an object. inner must be set before the counting table is installed, since Read and Write call
  // through it.
  static int reads;
  static const HeaderIo* inner;
  static int Read(TableHeader* h, std::int64_t pos, void* buf, int n) {
    ++reads;
    return inner->readAt(h, pos, buf, n);
  }
  static int Write(TableHeader* h, std::int64_t pos, const void* buf, int n) { return inner->writeAt(h, pos, buf, n); }
};
int CountingIo::reads = 0;
const HeaderIo* CountingIo::inner = nullptr;

TEST_F(PrimaryIndexTest, GoToReadsOneBlockPerLevelAndOneDataBlock) {
  KeyedFile f(220, 30);  // three-entry index blocks: many levels
  bool replaced;
  for (int i = 0; i < 200; ++i) {
    char k[8];
    // 37 and 200 have no common factor, so i * 37 % 200 visits each key from 000 to 199 once, in
    // scattered order.
    std::snprintf(k, sizeof k, "%03d", (i * 37) % 200);
    ASSERT_EQ(f.Insert(f.Record(f.Key(k), ""), &replaced), 0);
  }
  int levels = f.Levels();
  ASSERT_GE(levels, 4);
  // The blocks are dropped from the cache next, so changes not yet written would be lost without
  // this flush.
  ASSERT_EQ(FlushHeader(f.h(), false, 0), 0);
  static const HeaderIo counting = {CountingIo::Read, CountingIo::Write};
  CountingIo::inner = f.h()->io;
  // The data file and its index have separate headers, and the reads of both must be counted.
  for (TableHeader* h : {f.h(), f.h()->index}) {
    DropHeaderBlocks(h);
    h->io = &counting;
  }
  CountingIo::reads = 0;
  ASSERT_EQ(IndexGoTo(f.c(), 123), 0);
  // Starting with no block in memory, the descent reads one index block per level and then one
  // data block. The counts in the entries lead straight to the position, so no neighbours are
  // read.
  EXPECT_EQ(CountingIo::reads, levels + 1);
  char want[8];
  // Positions start at 1 and keys at 000, so position 123 holds key 122.
  std::snprintf(want, sizeof want, "%03d", 122);
  EXPECT_EQ(f.Current().substr(0, 3), want);
  for (TableHeader* h : {f.h(), f.h()->index}) h->io = CountingIo::inner;
  EXPECT_EQ(IndexGoTo(f.c(), 0), kErrOutOfRange);
  // With 200 records, 201 is still accepted as the end position and 202 is the first number beyond
  // it.
  EXPECT_EQ(IndexGoTo(f.c(), 202), kErrOutOfRange);
  ASSERT_EQ(IndexGoTo(f.c(), 201), 0);
  EXPECT_EQ(f.Current(), "") << "count + 1 is the end position";
}

TEST_F(PrimaryIndexTest, EmptiedTreeTakesTheDataBlockStillInTheChain) {
  KeyedFile f(220, 30);
  bool replaced, found;
  std::vector<std::string> keys;
  for (int i = 0; i < 120; ++i) {
    char k[8];
    // 53 and 120 have no common factor, so each key from 000 to 119 comes up once.
    std::snprintf(k, sizeof k, "%03d", (i * 53) % 120);
    keys.push_back(f.Key(k));
    ASSERT_EQ(f.Insert(f.Record(keys.back(), ""), &replaced), 0);
  }
  ASSERT_GE(f.Levels(), 3);
  for (const std::string& k : keys) ASSERT_EQ(f.Delete(k, &found), 0);
  EXPECT_EQ(f.Levels(), 0);
  EXPECT_EQ(f.h()->img.recordCount(), 0u);
  // Emptying the tree does not free the last data block, and the next insert takes that one again.
  EXPECT_EQ(f.h()->img.blocksInUse(), 1);
  ASSERT_EQ(bvtest::CheckTree(f.h()), "");
  // Another engine's merges may have kept another data block: the chain's
  // block becomes block 2, while block 1, the number of the B-tree's root, is free.
  TableHeader* ih = f.h()->index;
  int root = ih->img.u16(hdr::kRootBlock);
  ASSERT_EQ(root, 1);
  ASSERT_GE(f.h()->img.blocksInFile(), 3);
  TableHeader* dh = f.h();
  std::vector<int> freeBlocks;
  for (int k = 1; k <= dh->img.blocksInFile(); ++k)
    if (k != 2) freeBlocks.push_back(k);
  for (std::size_t i = 0; i < freeBlocks.size(); ++i) {
    BlockRef r;
    ASSERT_EQ(r.Get(dh, freeBlocks[i]), 0);
    // Links every block but 2 into a free list, with 0 as the end. For four blocks that gives 1,
    // 3, 4, 0. The last field, minus one record size, marks a block without records.
    WriteBlockHeader(r.data(), {static_cast<std::uint16_t>(i + 1 < freeBlocks.size() ? freeBlocks[i + 1] : 0), 0,
                                static_cast<std::int16_t>(-dh->img.recordSize())});
    r.Changed();
  }
  {
    BlockRef r;
    // Block 2 becomes the whole chain: no neighbours on either side and no records.
    ASSERT_EQ(r.Get(dh, 2), 0);
    WriteBlockHeader(r.data(), {0, 0, static_cast<std::int16_t>(-dh->img.recordSize())});
    r.Changed();
  }
  dh->img.set16(hdr::kFreeHead, freeBlocks[0]);
  dh->img.set16(hdr::kFirstBlock, 2);
  dh->img.set16(hdr::kLastBlock, 2);
  // The free list was just replaced by hand, so the mark that it has been checked no longer holds.
  dh->freeListChecked = false;
  ASSERT_EQ(bvtest::CheckTree(f.h()), "");
  int kept = 2;
  std::string rec = f.Record(f.Key("new"), "again");
  ASSERT_EQ(f.Insert(rec, &replaced), 0);
  EXPECT_EQ(f.h()->img.firstBlock(), kept);
  EXPECT_EQ(f.h()->img.blocksInUse(), 1);
  EXPECT_EQ(f.c()->block, kept);
  // The root keeps number 1 in the index file although the data block is number 2. The entry must
  // therefore take its child from the chain and not assume that the two numbers are equal.
  EXPECT_EQ(ih->img.u16(hdr::kRootBlock), root);
  BlockRef r;
  ASSERT_EQ(r.Get(ih, root), 0);
  EXPECT_EQ(EntryChild(r.rec(0), 220), kept);
  // Reopen frees the header this block belongs to, so the reference has to be given up first.
  r.Release();
  EXPECT_EQ(f.Current(), rec);
  ASSERT_EQ(bvtest::CheckTree(f.h()), "");
  f.Reopen();
  ASSERT_EQ(bvtest::CheckTree(f.h()), "");
  ASSERT_EQ(IndexGoTo(f.c(), 1), 0);
  EXPECT_EQ(f.Current(), rec);
}

TEST_F(PrimaryIndexTest, CountsOfOldFilesTakeTwoBytesAndOfNewOnesFour) {
  // An entry here is a 10-byte key, two bytes for the child and four for the count, at offsets 10,
  // 12 and 14. The 0xAA filling shows which bytes a call leaves alone.
  std::uint8_t e[10 + 6];
  std::memset(e, 0xAA, sizeof e);
  SetEntryCount(e, 10, 1, 0x12345);
  EXPECT_EQ(e[12], 0xA3) << "low half as a short: 0x2345 ^ 0x8000, high byte first";
  EXPECT_EQ(e[13], 0x45);
  EXPECT_EQ(e[14], 0xAA) << "version 1 leaves the last two bytes alone";
  EXPECT_EQ(EntryCount(e, 10, 1), 0x2345u);
  SetEntryCount(e, 10, 2, 0x12345);
  // The high half of the count, 0x0001, is stored in the same form as the low half, 0x0001 ^
  // 0x8000, and so gives the bytes 80 01.
  EXPECT_EQ(e[14], 0x80);
  EXPECT_EQ(e[15], 0x01);
  EXPECT_EQ(EntryCount(e, 10, 4), 0x12345u);
  SetEntryChild(e, 10, 1);
  EXPECT_EQ(e[10], 0x80);
  EXPECT_EQ(e[11], 0x01);
  EXPECT_EQ(EntryChild(e, 10), 1);

  // A tree in a version-1 file keeps working with its short counts.
  KeyedFile f(8, 8);
  // Set before the first insert, so that all entries of this tree are written with two-byte
  // counts. The 500 records stay well within that range.
  f.h()->index->img.set8(hdr::kVersion, 1);
  bool replaced;
  for (int i = 0; i < 500; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%04d", (i * 7) % 500);
    ASSERT_EQ(f.Insert(f.Record(f.Key(k), ""), &replaced), 0);
  }
  ASSERT_EQ(bvtest::CheckTree(f.h()), "");
  ASSERT_EQ(IndexGoTo(f.c(), 321), 0);
  EXPECT_EQ(f.Current().substr(0, 4), "0320");
}

TEST_F(PrimaryIndexTest, AFullFileRefusesTheSplitAndChangesNothing) {
  KeyedFile f(10, 90);
  bool replaced;
  for (int i = 0; i < 10; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%02d", i);
    ASSERT_EQ(f.Insert(f.Record(f.Key(k), ""), &replaced), 0);
  }
  HeaderImage& img = f.h()->img;
  int inFile = img.blocksInFile(), inUse = img.blocksInUse();
  // Pretends that the file has reached the largest block number 16 bits can hold. Both counters
  // are changed together and put back before the tree is checked.
  img.set16(hdr::kBlocksInFile, 65535);
  img.set16(hdr::kBlocksInUse, 65535);
  auto before = bvtest::ChainRecords(f.h());
  // 05x sorts between 05 and 06 in the full block, so it cannot be stored without a new one. The
  // refusal has to come before any record moves, as the unchanged chain and count show.
  EXPECT_EQ(f.Insert(f.Record(f.Key("05x"), ""), &replaced), kErrTableFull);
  EXPECT_EQ(bvtest::ChainRecords(f.h()), before);
  EXPECT_EQ(img.recordCount(), 10u);
  img.set16(hdr::kBlocksInFile, inFile);
  img.set16(hdr::kBlocksInUse, inUse);
  EXPECT_EQ(bvtest::CheckTree(f.h()), "");
  // A replacement needs no block and still works.
  ASSERT_EQ(f.Insert(f.Record(f.Key("05"), "new"), &replaced), 0);
  EXPECT_TRUE(replaced);
}

TEST_F(PrimaryIndexTest, ReplacementTellsTheHookFirstAndCanBeStopped) {
  KeyedFile f(4, 4);
  bool replaced;
  ASSERT_EQ(f.Insert(f.Record(f.Key("a"), "old"), &replaced), 0);
  struct Seen {
    std::string oldRec, newRec;
    int answer = 0;
  } seen;
  // The lambda captures nothing and so converts to a plain function pointer; its state comes in
  // through ctx. It copies eight bytes, the full record of this table, because it must not rely on
  // the pointers after it returns.
  ReplaceHook hook = {[](void* ctx, const std::uint8_t* o, const std::uint8_t* n) {
                        auto* s = static_cast<Seen*>(ctx);
                        s->oldRec.assign(reinterpret_cast<const char*>(o), 8);
                        s->newRec.assign(reinterpret_cast<const char*>(n), 8);
                        return s->answer;
                      },
                      &seen};
  std::string rec = f.Record(f.Key("a"), "new");
  ASSERT_EQ(IndexInsert(f.c(), f.U(rec), &hook, &replaced, nullptr), 0);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(seen.oldRec, f.Record(f.Key("a"), "old"));
  EXPECT_EQ(seen.newRec, rec);
  // An answer other than 0 stops the replacement and comes back unchanged as the result of
  // IndexInsert.
  seen.answer = 125;
  EXPECT_EQ(IndexInsert(f.c(), f.U(f.Record(f.Key("a"), "newer")), &hook, &replaced, nullptr), 125);
  EXPECT_EQ(f.Current(), rec) << "a refused replacement leaves the record";
}

TEST_F(PrimaryIndexTest, DamagedTreesGiveTheIndexDamageCode) {
  KeyedFile f(10, 90);
  bool replaced, found, equal;
  for (int i = 0; i < 40; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%02d", i);
    ASSERT_EQ(f.Insert(f.Record(f.Key(k), ""), &replaced), 0);
  }
  TableHeader* ih = f.h()->index;
  std::string key = f.Key("17");
  // Each case damages only the header or cached blocks in memory, and the loop undoes it before
  // the next one.
  struct Case {
    const char* what;
    void (*damage)(TableHeader* ih);
  } cases[] = {
      {"levels beyond any tree", [](TableHeader* ih) { ih->img.set8(hdr::kLevels, 40); }},
      {"root outside the file", [](TableHeader* ih) { ih->img.set16(hdr::kRootBlock, 999); }},
      {"entry pointing outside the data file",
       [](TableHeader* ih) {
         BlockRef r;
         r.Get(ih, ih->img.u16(hdr::kRootBlock));
         // The block is not marked as changed, unlike in the test of the emptied tree, so the
         // damage stays out of the file and goes away when the cache is dropped.
         for (int i = 0; i < r.count(); ++i) SetEntryChild(r.rec(i), 10, 4000);
       }},
      {"empty root over levels", [](TableHeader* ih) {
         BlockRef r;
         r.Get(ih, ih->img.u16(hdr::kRootBlock));
         BlockSetCount(r.data(), r.recordSize(), 0);
       }},
  };
  // The undo step reads the blocks back from the file, so the sound tree has to be there before
  // any damage is done.
  ASSERT_EQ(FlushHeader(f.h(), false, 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderImage saved = ih->img;
    c.damage(ih);
    // The calls run in the order written, each on the same damaged tree. Both kinds of descent, by
    // key and by position, and both kinds of change must report the damage.
    int rcs[] = {IndexFind(f.c(), f.U(key), 10, &found, &equal), IndexGoTo(f.c(), 5),
                 IndexDelete(f.c(), f.U(key), &found, nullptr),
                 f.Insert(f.Record(f.Key("17a"), ""), &replaced)};
    for (int rc : rcs) EXPECT_TRUE(rc == kErrPrimaryCorrupted || rc == kErrTableCorrupted) << rc;
    // Undo: the header from before, the blocks from the file.
    ih->img = saved;
    // The blocks of both files are dropped, so neither a damaged index block nor a data block
    // touched by the failed calls reaches the next case.
    DropHeaderBlocks(ih);
    DropHeaderBlocks(f.h());
  }
}

}  // namespace
