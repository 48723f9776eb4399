// Record writes through several handles on one table, checked after every
// step against a model: a std::map with each handle's record for keyed tables
// (handles marked for re-finding find their record again, or get 50 when it is
// gone), a std::vector with each handle's position for unkeyed ones (handles
// are moved exactly). Then the edge cases: key violations, updates that keep
// or change their key, unkeyed inserts into full blocks, the last record,
// callbacks by mode, and saving every change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "engine/block_records.h"
#include "engine/navigate.h"
#include "engine/table_file.h"
#include "tests/engine/index_fixture.h"
#include "tests/engine/tree_check.h"

using namespace bv;
using bvtest::IndexFixture;

namespace {
// Never reset, so running the keyed test again in one process adds to the same total; the unkeyed
// test counts in a local instead.
std::uint64_t g_ops = 0;

// Rec and W are made public because the step functions of the saving test call them through a
// plain RecordWriteTest pointer. Were they protected, the class TEST_F derives could not reach
// them that way.
class RecordWriteTest : public IndexFixture {
 public:
  using IndexFixture::Rec;
  using IndexFixture::W;
};

// Zero-padding to five digits makes text order equal number order: 42 gives "k00042", which sorts
// before "k00100". Any unsigned fits the buffer: k, at most ten digits and the terminator are 12
// bytes.
std::string KeyText(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "k%05u", v);
  return b;
}

// Each handle of the keyed model stands on a key, or nowhere (no image: it is
// found again by its number, 1 in an empty table).
struct KeyedHandle {
  // While this is false, key may still hold the last key the handle stood on and must not be read.
  bool onKey = false;
  std::string key;
};

// Each step has a fixed order: every handle is found again and compared, one handle acts, then
// that handle, the tree and the record count are checked. With four records to a block, blocks
// fill and empty often under random writes.
TEST_F(RecordWriteTest, KeyedWritesThroughThreeHandlesAgreeWithAMap) {
  TableHeader* h = MakeTable("C:\\K.DB", {{"Key", "A40"}, {"Name", "A200"}, {"Qty", "S"}}, 1);
  ASSERT_EQ(h->img.recordsPerBlock(), 4);
  int slots[3] = {Open(h), Open(h), Open(h)};
  KeyedHandle hm[3];
  std::map<std::string, std::string> rows;  // full 40-byte key -> record
  std::mt19937 rng(bvtest::ModelSeed(7));
  // Takes the key bytes from a built record, so the model's keys have the same padding as the
  // stored field and compare byte for byte.
  auto key40 = [&](const std::string& k) { return Rec(h, {k}).substr(0, 40); };
  // The 1-based number a key has in key order. With keys b, d, f, the key d has one key before it,
  // so its rank is 2.
  auto rank = [&](const std::string& k) {
    return static_cast<std::int32_t>(std::distance(rows.begin(), rows.lower_bound(k))) + 1;
  };
  // Callers step back from the end while rows remain, so an end iterator here means that the table
  // is empty.
  auto place = [&](KeyedHandle& m, std::map<std::string, std::string>::iterator it) {
    if (it == rows.end()) {
      m.onKey = false;
    } else {
      m.onKey = true;
      m.key = it->first;
    }
  };
  const int kSteps = 8000;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // The runner's first step for every handle, and the model's view of it.
    for (int i = 0; i < 3; ++i) {
      // A handle whose record another handle deleted expects 50 and the next record, or the last
      // one if none follows. With b, d, f: losing d puts it on f, losing f puts it on d. It must
      // be worked out before Refound, which moves the real handle.
      int want = 0;
      if (hm[i].onKey && !rows.count(hm[i].key)) {
        want = kErrRecordDeleted;
        auto it = rows.upper_bound(hm[i].key);
        if (it == rows.end() && !rows.empty()) --it;
        place(hm[i], it);
      } else if (!hm[i].onKey && !rows.empty()) {
        // A handle without a record comes back at its number: 1.
        place(hm[i], rows.begin());
      }
      ASSERT_EQ(Refound(slots[i]), want) << "handle " << i;
      if (hm[i].onKey) {
        ASSERT_EQ(Current(slots[i]), rows[hm[i].key]) << "handle " << i << " found again on its own record";
      }
    }
    int i = static_cast<int>(rng() % 3);
    int s = slots[i];
    KeyedHandle& m = hm[i];
    unsigned op = rng() % 100;
    // Splits the run in thirds: steps 0 to 2666 are phase 0, 2667 to 5333 phase 1, the rest phase
    // 2.
    int phase = step * 3 / kSteps;
    // Deletes take 20 of 100 draws, and an insert of an existing key fails. So with 45 insert
    // draws the table settles near 333 of the 600 keys (45 * 267/600 is about 20), and with 25 it
    // shrinks towards 120. The middle phase thus empties blocks that the others fill.
    unsigned inserts = phase == 1 ? 25 : 45;
    if (op < inserts) {
      std::string k = key40(KeyText(rng() % 600));
      // The step number in the name makes each new record different from an earlier one with the
      // same key, so stale data shows up in the comparisons.
      std::string rec = Rec(h, {k, "n" + std::to_string(step), "\x80\x01"});
      // In a keyed table the key decides the place, so append and insert must give the same
      // result; the low bit of op picks one.
      int rc = (op & 1) ? RecordAppend(W(s), U(rec)) : RecordInsert(W(s), U(rec));
      if (rows.count(k)) {
        // The model's handle is left alone here, so the checks at the end of the step prove that a
        // refused write puts the real handle back on its record and number.
        ASSERT_EQ(rc, kErrKeyViolation);
      } else {
        ASSERT_EQ(rc, 0);
        rows[k] = rec;
        place(m, rows.find(k));
      }
    } else if (op < inserts + 25 && m.onKey) {
      bool newKey = rng() % 2;
      // The random key may be free, taken by another record or, by chance, the handle's own. The
      // last must succeed, which is why the test below compares k with m.key first.
      std::string k = newKey ? key40(KeyText(rng() % 600)) : m.key;
      std::string rec = Rec(h, {k, "u" + std::to_string(step)});
      int rc = RecordUpdate(W(s), U(rec));
      if (k != m.key && rows.count(k)) {
        ASSERT_EQ(rc, kErrKeyViolation);
      } else {
        ASSERT_EQ(rc, 0);
        // Erasing before storing covers both cases: a kept key is simply put back, a changed key
        // leaves no old row behind.
        rows.erase(m.key);
        rows[k] = rec;
        place(m, rows.find(k));
      }
    } else if (op < inserts + 45 && m.onKey) {
      ASSERT_EQ(RecordDelete(W(s)), 0);
      // erase gives the row after the deleted one, which is where the handle should land; if the
      // last row went, it steps back to the new last.
      auto it = rows.erase(rows.find(m.key));
      if (it == rows.end() && !rows.empty()) --it;
      place(m, it);
    } else {
      TableCursor* c = C(s);
      int which = static_cast<int>(rng() % 5);
      int rc = 0;
      std::int32_t n = 0;
      switch (which) {
        case 0: rc = NavFirst(c); break;
        case 1: rc = NavLast(c); break;
        case 2: rc = NavNext(c); break;
        case 3: rc = NavPrev(c); break;
        default:
          n = rows.empty() ? 1 : static_cast<std::int32_t>(rng() % rows.size()) + 1;
          rc = NavGoTo(c, n);
      }
      if (rows.empty()) {
        // The result of NavGoTo on an empty table is left unchecked.
        if (which < 4) {
          ASSERT_EQ(rc, kErrEmptyTable);
        }
      } else {
        // With rows present, the loop at the top of the step has put each handle on an existing
        // key, so find succeeds and the std::next and --it below start from a real row.
        auto it = m.onKey ? rows.find(m.key) : rows.end();
        switch (which) {
          case 0: ASSERT_EQ(rc, 0); it = rows.begin(); break;
          case 1: ASSERT_EQ(rc, 0); it = std::prev(rows.end()); break;
          case 2:
            // When there is no next or previous row, the iterator stays where it was: a failed
            // move must leave the handle on its record.
            if (std::next(it) == rows.end()) {
              ASSERT_EQ(rc, kErrEndOfTable);
            } else { ASSERT_EQ(rc, 0); ++it; }
            break;
          case 3:
            if (it == rows.begin()) {
              ASSERT_EQ(rc, kErrStartOfTable);
            } else { ASSERT_EQ(rc, 0); --it; }
            break;
          default: ASSERT_EQ(rc, 0); it = std::next(rows.begin(), n - 1);
        }
        place(m, it);
      }
      // The Nav calls work on the cursor directly, so the image is taken here; without one a keyed
      // handle would be found again by its number, not its key.
      TakeImage(c);
    }
    ++g_ops;
    // The handle that acted stands on its record; every tree invariant holds.
    if (m.onKey) {
      ASSERT_EQ(Current(s), rows[m.key]);
      ASSERT_EQ(C(s)->number, rank(m.key));
    } else {
      ASSERT_TRUE(rows.empty());
    }
    ASSERT_EQ(bvtest::CheckTree(h), "");
    ASSERT_EQ(h->img.recordCount(), rows.size());
  }
  std::printf("[ model ] %llu keyed record operations checked\n", static_cast<unsigned long long>(g_ops));
}

// Unlike the keyed test, no handle is found again between steps: each write must itself shift the
// other handles, and all three are checked after every step.
TEST_F(RecordWriteTest, UnkeyedWritesThroughThreeHandlesAgreeWithAVector) {
  TableHeader* h = MakeTable("C:\\U.DB", {{"Name", "A240"}, {"Qty", "S"}}, 0);
  ASSERT_EQ(h->img.recordsPerBlock(), 4);
  int slots[3] = {Open(h), Open(h), Open(h)};
  std::int32_t pos[3] = {0, 0, 0};  // 0-based; rows.size() is the end
  std::vector<std::string> rows;
  std::mt19937 rng(bvtest::ModelSeed(11));
  const int kSteps = 8000;
  std::uint64_t ops = 0;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    int i = static_cast<int>(rng() % 3);
    int s = slots[i];
    unsigned op = rng() % 100;
    int phase = step * 3 / kSteps;
    unsigned inserts = phase == 1 ? 20 : 40;
    std::int32_t size = static_cast<std::int32_t>(rows.size());
    if (op < inserts) {
      std::string rec = Rec(h, {"r" + std::to_string(step)});
      bool append = op & 1;
      // Here the two calls differ: append goes to the end, insert goes before the handle's own
      // record.
      std::int32_t at = append ? size : pos[i];
      ASSERT_EQ(append ? RecordAppend(W(s), U(rec)) : RecordInsert(W(s), U(rec)), 0);
      rows.insert(rows.begin() + at, rec);
      // Handles at or behind the new record move up by one to stay on their own records. On an
      // empty table the others go from 0 to 1, which is then the end, and the loop after the
      // operation brings them back to 0.
      for (int j = 0; j < 3; ++j)
        if (j != i && pos[j] >= at) ++pos[j];
      pos[i] = at;
    } else if (op < inserts + 20 && pos[i] < size) {
      std::string rec = Rec(h, {"u" + std::to_string(step)});
      ASSERT_EQ(RecordUpdate(W(s), U(rec)), 0);
      rows[pos[i]] = rec;
    } else if (op < inserts + 45 && pos[i] < size) {
      std::int32_t at = pos[i];
      ASSERT_EQ(RecordDelete(W(s)), 0);
      rows.erase(rows.begin() + at);
      // The comparison is strict: a handle on the deleted record keeps its position and so gets
      // the record that moved up. Deleting at 3 leaves a handle at 3 and moves one at 5 to 4.
      for (int j = 0; j < 3; ++j)
        if (j != i && pos[j] > at) --pos[j];
      // The acting handle steps back if it deleted the last record; when the table becomes empty
      // it stays at 0.
      if (at == static_cast<std::int32_t>(rows.size()) && at > 0) pos[i] = at - 1;
    } else {
      TableCursor* c = C(s);
      int which = static_cast<int>(rng() % 5);
      // An empty table uses 1, which also avoids a remainder by zero.
      std::int32_t n = size ? static_cast<std::int32_t>(rng() % size) + 1 : 1;
      int rc = which == 0 ? NavFirst(c) : which == 1 ? NavLast(c) : which == 2 ? NavNext(c)
               : which == 3 ? NavPrev(c) : NavGoTo(c, n);
      if (size == 0) {
        if (which < 4) {
          ASSERT_EQ(rc, kErrEmptyTable);
        }
      } else if (which == 0) {
        { ASSERT_EQ(rc, 0); pos[i] = 0; }
      } else if (which == 1) {
        { ASSERT_EQ(rc, 0); pos[i] = size - 1; }
      } else if (which == 2) {
        if (pos[i] + 1 >= size) {
          ASSERT_EQ(rc, kErrEndOfTable);
        } else { ASSERT_EQ(rc, 0); ++pos[i]; }
      } else if (which == 3) {
        if (pos[i] == 0) {
          ASSERT_EQ(rc, kErrStartOfTable);
        } else { ASSERT_EQ(rc, 0); --pos[i]; }
      } else {
        { ASSERT_EQ(rc, 0); pos[i] = n - 1; }
      }
    }
    ++ops;
    // The end is no record to stand on: a handle left there by another
    // handle's write (it stood on an empty table, or its last record went)
    // takes the last record.
    for (int j = 0; j < 3; ++j)
      if (pos[j] == static_cast<std::int32_t>(rows.size()) && !rows.empty()) pos[j] = pos[j] - 1;
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE("handle " + std::to_string(j));
      ASSERT_FALSE(C(slots[j])->invalid);
      ASSERT_EQ(C(slots[j])->number, pos[j] + 1);
      // On an empty table the handle has number 1 and reads as an empty string.
      ASSERT_EQ(Current(slots[j]), pos[j] < static_cast<std::int32_t>(rows.size()) ? rows[pos[j]] : "");
    }
    ASSERT_EQ(h->img.recordCount(), rows.size());
    // The whole chain is read on every 50th step, and on each step with fewer than six rows, where
    // the table is down to a block or two and blocks run empty.
    if (step % 50 == 0 || rows.size() < 6) {
      auto chain = bvtest::ChainRecords(h);
      ASSERT_EQ(chain.size(), rows.size());
      for (std::size_t k = 0; k < rows.size(); ++k) ASSERT_EQ(std::string(chain[k].begin(), chain[k].end()), rows[k]);
      int blocks = 0;
      for (int b = h->img.firstBlock(); b; ++blocks) {
        BlockRef r;
        ASSERT_EQ(r.Get(h, b), 0);
        // A single block may be empty, since an empty table keeps one.
        if (h->img.blocksInUse() > 1) {
          ASSERT_GT(r.count(), 0) << "no empty block in a longer chain";
        }
        b = ReadBlockHeader(r.data()).next;
      }
      ASSERT_EQ(blocks, h->img.blocksInUse());
    }
  }
  std::printf("[ model ] %llu unkeyed record operations checked\n", static_cast<unsigned long long>(ops));
}

TEST_F(RecordWriteTest, AKeyThatExistsIsRefusedAndNothingChanges) {
  TableHeader* h = MakeTable("C:\\K.DB", {{"Key", "A4"}, {"Name", "A8"}}, 1);
  int s = Open(h);
  ASSERT_EQ(RecordAppend(W(s), U(Rec(h, {"a", "one"}))), 0);
  ASSERT_EQ(RecordAppend(W(s), U(Rec(h, {"b", "two"}))), 0);
  // The appends left the handle on b. Moving it to a makes the check below meaningful: the refused
  // writes look for b and must still return to a.
  ASSERT_EQ(NavFirst(C(s)), 0);
  TakeImage(C(s));
  auto before = bvtest::ChainRecords(h);
  EXPECT_EQ(RecordAppend(W(s), U(Rec(h, {"b", "other"}))), kErrKeyViolation);
  EXPECT_EQ(RecordInsert(W(s), U(Rec(h, {"b", "other"}))), kErrKeyViolation);
  EXPECT_EQ(bvtest::ChainRecords(h), before);
  EXPECT_EQ(Current(s), Rec(h, {"a", "one"})) << "the handle is back on its record";
  // An update that changes the key to one that exists is refused too; one that
  // keeps its key is not.
  EXPECT_EQ(RecordUpdate(W(s), U(Rec(h, {"b", "x"}))), kErrKeyViolation);
  EXPECT_EQ(Current(s), Rec(h, {"a", "one"}));
  EXPECT_EQ(RecordUpdate(W(s), U(Rec(h, {"a", "uno"}))), 0);
  EXPECT_EQ(Current(s), Rec(h, {"a", "uno"}));
  EXPECT_EQ(h->img.recordCount(), 2u);
}

// Starting from b, d, f, the update turns b into e: deleting number 1 leaves d, f, and e then goes
// in as number 2.
TEST_F(RecordWriteTest, AnUpdateThatChangesTheKeyMovesTheRecordAndTellsDeleteThenInsert) {
  TableHeader* h = MakeTable("C:\\K.DB", {{"Key", "A4"}, {"Name", "A8"}}, 1);
  int s = Open(h), other = Open(h);
  for (const char* k : {"b", "d", "f"}) ASSERT_EQ(RecordAppend(W(s), U(Rec(h, {k}))), 0);
  // Static because a callback without captures can still use it; cleared because it outlives one
  // run of the test.
  static std::vector<std::pair<int, long>> seen;
  seen.clear();
  Slot(other)->callback = [](short, short op, std::int32_t, std::int32_t n) -> short {
    seen.emplace_back(op, n);
    return 0;
  };
  Slot(other)->callbackMode = 3;
  ASSERT_EQ(NavFirst(C(s)), 0);  // on b
  ASSERT_EQ(RecordUpdate(W(s), U(Rec(h, {"e", "moved"}))), 0);
  EXPECT_EQ(Current(s), Rec(h, {"e", "moved"}));
  EXPECT_EQ(C(s)->number, 2);
  // Each pair is an operation and a record number: 3 for the delete at 1, then 4 for the insert at
  // 2.
  EXPECT_EQ(seen, (std::vector<std::pair<int, long>>{{3, 1}, {4, 2}}));
  auto chain = bvtest::ChainRecords(h);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0][0], 'd');
  EXPECT_EQ(chain[1][0], 'e');
  EXPECT_EQ(chain[2][0], 'f');
}

TEST_F(RecordWriteTest, AnUpdateThatCannotPlaceItsNewKeyLosesNothing) {
  TableHeader* h = MakeTable("C:\\K.DB", {{"Key", "A40"}, {"Name", "A200"}}, 1);  // four to a block
  int s = Open(h);
  for (const char* k : {"a", "c", "e", "g"}) ASSERT_EQ(RecordAppend(W(s), U(Rec(h, {k}))), 0);
  ASSERT_EQ(NavGoTo(C(s), 1), 0);
  TakeImage(C(s));
  // The block of the new key is full and the file has no block left to split into.
  HeaderImage& img = h->img;
  // Kept so the true counts can be put back before CheckTree reads the table.
  int inFile = img.blocksInFile(), inUse = img.blocksInUse();
  img.set16(hdr::kBlocksInFile, 65535);
  img.set16(hdr::kBlocksInUse, 65535);
  // The new key belongs between c and e in the full block. Removing a would free a place there,
  // yet kErrTableFull is expected: the new record has to find room while the old one is still
  // stored.
  EXPECT_EQ(RecordUpdate(W(s), U(Rec(h, {"d", "moved"}))), kErrTableFull);
  img.set16(hdr::kBlocksInFile, inFile);
  img.set16(hdr::kBlocksInUse, inUse);
  auto chain = bvtest::ChainRecords(h);
  ASSERT_EQ(chain.size(), 4u) << "the old record is still there";
  EXPECT_EQ(chain[0][0], 'a');
  EXPECT_EQ(Current(s), Rec(h, {"a"}));
  EXPECT_EQ(bvtest::CheckTree(h), "");
}

TEST_F(RecordWriteTest, CallbacksFollowTheirMode) {
  TableHeader* h = MakeTable("C:\\U.DB", {{"Name", "A8"}}, 0);
  int a = Open(h), b = Open(h);
  static std::vector<std::pair<int, int>> calls;  // (handle, op)
  auto cb = [](short table, short op, std::int32_t, std::int32_t) -> short {
    calls.emplace_back(table, op);
    return 0;
  };
  // Handle a makes both writes, and callbacks receive the slot plus one. The rows show that mode 1
  // hears the handle's own writes, mode 2 those of others and also its own inserts, mode 3 both
  // kinds, and modes 0 and 4 none. Operation 4 is an insert, 2 an update.
  struct Case {
    int modeA, modeB;
    std::vector<std::pair<int, int>> insertCalls, updateCalls;
  } cases[] = {
      {0, 0, {}, {}},
      {1, 1, {{a + 1, 4}}, {{a + 1, 2}}},
      {2, 2, {{a + 1, 4}, {b + 1, 4}}, {{b + 1, 2}}},
      {3, 3, {{a + 1, 4}, {b + 1, 4}}, {{a + 1, 2}, {b + 1, 2}}},
      {1, 3, {{a + 1, 4}, {b + 1, 4}}, {{a + 1, 2}, {b + 1, 2}}},
      {4, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("modes " + std::to_string(c.modeA) + " " + std::to_string(c.modeB));
    Slot(a)->callback = Slot(b)->callback = cb;
    Slot(a)->callbackMode = static_cast<std::uint8_t>(c.modeA);
    Slot(b)->callbackMode = static_cast<std::uint8_t>(c.modeB);
    calls.clear();
    ASSERT_EQ(RecordAppend(W(a), U(Rec(h, {"x"}))), 0);
    EXPECT_EQ(calls, c.insertCalls);
    calls.clear();
    // The append left a on the new record, so the update changes that one.
    ASSERT_EQ(RecordUpdate(W(a), U(Rec(h, {"y"}))), 0);
    EXPECT_EQ(calls, c.updateCalls);
  }
}

TEST_F(RecordWriteTest, InsertIntoAFullBlockInTheMiddleKeepsTheOrder) {
  TableHeader* h = MakeTable("C:\\U.DB", {{"Name", "A250"}}, 0);  // four records to a block
  int s = Open(h);
  for (const char* r : {"a", "b", "c", "d", "e", "f", "g", "h"}) ASSERT_EQ(RecordAppend(W(s), U(Rec(h, {r}))), 0);
  auto order = [&] {
    std::string o;
    for (const auto& r : bvtest::ChainRecords(h)) o += static_cast<char>(r[0]);
    return o;
  };
  auto counts = [&] {
    std::vector<int> n;
    for (int b = h->img.firstBlock(); b;) {
      BlockRef r;
      // EXPECT, since ASSERT returns without a value and cannot be used in a lambda that returns
      // one.
      EXPECT_EQ(r.Get(h, b), 0);
      n.push_back(r.count());
      b = ReadBlockHeader(r.data()).next;
    }
    return n;
  };
  ASSERT_EQ(counts(), (std::vector<int>{4, 4}));
  // Both blocks full: an insert before b sends d to a new block after the first.
  ASSERT_EQ(NavGoTo(C(s), 2), 0);
  ASSERT_EQ(RecordInsert(W(s), U(Rec(h, {"B"}))), 0);
  EXPECT_EQ(Current(s), Rec(h, {"B"}));
  EXPECT_EQ(C(s)->number, 2);
  EXPECT_EQ(order(), "aBbcdefgh");
  // The blocks are now a B b c, then d, then e f g h.
  EXPECT_EQ(counts(), (std::vector<int>{4, 1, 4}));
  // The next block has room now: an insert before c sends c's block's last to it.
  ASSERT_EQ(NavGoTo(C(s), 4), 0);
  ASSERT_EQ(RecordInsert(W(s), U(Rec(h, {"C"}))), 0);
  EXPECT_EQ(order(), "aBbCcdefgh");
  // C took the fourth place of the first block and c moved to the front of the second: a B b C,
  // then c d.
  EXPECT_EQ(counts(), (std::vector<int>{4, 2, 4}));
  // At the end of a full block the record itself goes to the next block's front.
  ASSERT_EQ(NavGoTo(C(s), 4), 0);  // C, the last of the first block
  ASSERT_EQ(NavNext(C(s)), 0);     // c, reached from the first block's end
  EXPECT_EQ(Current(s), Rec(h, {"c"}));
  // D belongs between C and c, so either the end of the first block or the front of the second
  // would keep the order. The first is full, so it goes to the second, and no record has to move
  // out.
  EXPECT_EQ(RecordInsert(W(s), U(Rec(h, {"D"}))), 0);
  EXPECT_EQ(order(), "aBbCDcdefgh");
  EXPECT_EQ(counts(), (std::vector<int>{4, 3, 4}));
  EXPECT_EQ(C(s)->number, 5);
  EXPECT_EQ(Current(s), Rec(h, {"D"}));
}

TEST_F(RecordWriteTest, DeletingTheLastRecordLeavesTheHandleOnTheNewLast) {
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyed" : "unkeyed");
    TableHeader* h = MakeTable(keyed ? "C:\\K.DB" : "C:\\U.DB", {{"Name", "A8"}}, keyed ? 1 : 0);
    int s = Open(h), other = Open(h);
    for (const char* r : {"a", "b", "c"}) ASSERT_EQ(RecordAppend(W(s), U(Rec(h, {r}))), 0);
    ASSERT_EQ(NavLast(C(s)), 0);
    ASSERT_EQ(NavLast(C(other)), 0);
    // Gives the keyed round a key, c, to look for after the other handle deletes it.
    TakeImage(C(other));
    ASSERT_EQ(RecordDelete(W(s)), 0);
    EXPECT_EQ(Current(s), Rec(h, {"b"}));
    EXPECT_EQ(C(s)->number, 2);
    // The other handle's record is gone: it takes the new last record (keyed,
    // finding it again with 50).
    if (keyed) {
      // A keyed handle learns of the loss when it is found again, while the unkeyed one below has
      // already been moved by the delete itself.
      EXPECT_EQ(Refound(other), kErrRecordDeleted);
      EXPECT_EQ(Current(other), Rec(h, {"b"}));
    } else {
      EXPECT_EQ(Current(other), Rec(h, {"b"}));
      EXPECT_EQ(C(other)->number, 2);
    }
    ASSERT_EQ(RecordDelete(W(s)), 0);
    ASSERT_EQ(RecordDelete(W(s)), 0);
    EXPECT_EQ(h->img.recordCount(), 0u);
    // The last block stays in use even with no records.
    EXPECT_EQ(h->img.blocksInUse(), 1);
    EXPECT_EQ(RecordDelete(W(s)), kErrEmptyTable);
    EXPECT_EQ(NavFirst(C(s)), kErrEmptyTable);
    if (keyed) {
      EXPECT_EQ(bvtest::CheckTree(h), "");
    }
    Close(s);
    Close(other);
  }
}

TEST_F(RecordWriteTest, AnUnkeyedHandleIsFoundAgainByItsPosition) {
  TableHeader* h = MakeTable("C:\\U.DB", {{"Name", "A250"}}, 0);
  int s = Open(h);
  for (const char* r : {"a", "b", "c", "d", "e", "f"}) ASSERT_EQ(RecordAppend(W(s), U(Rec(h, {r}))), 0);
  ASSERT_EQ(NavGoTo(C(s), 5), 0);
  // Written out first, because the table is read back from the file once its blocks are dropped.
  ASSERT_EQ(FlushHeader(h, false, sortId), 0);
  DropHeaderBlocks(h);  // as when another user's changes reload the table
  ASSERT_TRUE(C(s)->invalid);
  EXPECT_EQ(Refound(s), 0);
  EXPECT_EQ(C(s)->number, 5);
  EXPECT_EQ(Current(s), Rec(h, {"e"})) << "its own record, not the first";
  // A position the table no longer has: 50, and the last record.
  C(s)->number = 9;
  C(s)->invalid = true;
  EXPECT_EQ(Refound(s), kErrRecordDeleted);
  EXPECT_EQ(Current(s), Rec(h, {"f"}));
}

TEST_F(RecordWriteTest, SavingEveryChangeLeavesTheFilesClosedAndTheDataOnDisk) {
  TableHeader* h = MakeTable("C:\\K.DB", {{"Key", "A4"}, {"Name", "A8"}}, 1);
  int s = Open(h);
  Slot(s)->saveEveryChange = 1;
  struct Step {
    const char* what;
    // Plain function pointers cannot capture, so the test, slot and header are passed in.
    int (*run)(RecordWriteTest* t, int s, TableHeader* h);
    std::uint32_t count;
  } steps[] = {
      {"append", [](RecordWriteTest* t, int s, TableHeader* h) { return RecordAppend(t->W(s), U(t->Rec(h, {"a"}))); }, 1},
      {"insert", [](RecordWriteTest* t, int s, TableHeader* h) { return RecordInsert(t->W(s), U(t->Rec(h, {"b"}))); }, 2},
      {"update", [](RecordWriteTest* t, int s, TableHeader* h) { return RecordUpdate(t->W(s), U(t->Rec(h, {"c"}))); }, 2},
      {"delete", [](RecordWriteTest* t, int s, TableHeader*) { return RecordDelete(t->W(s)); }, 1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    ASSERT_EQ(st.run(this, s, h), 0);
    // Checked after each step, so the next write also proves that it can start with both files
    // closed.
    EXPECT_EQ(h->fileNumber, kFileClosed);
    EXPECT_EQ(h->index->fileNumber, kFileClosed);
    EXPECT_FALSE(h->dirty);
    const auto& disk = mem.fs().Bytes("C:\\K.DB");
    // Reads the count from the file's own bytes, not from h->img, so a header changed in memory
    // but not written would fail here.
    EXPECT_EQ(GetU32(&disk[hdr::kRecordCount]), st.count);
  }
}

}  // namespace
