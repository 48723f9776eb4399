// A table from outside: its data file and its B-tree file are opened,
// records positioned by number and found by key, the tree walked, a record
// inserted, replaced and deleted, then, through two handles, records written,
// moved to and searched for (keyed or not), and the table flushed and opened
// again.
// A damaged tree gives the damage code of its file (7 for the B-tree, 6 for
// the data file), 31 for numbers outside the table or 128 for a full file,
// and nothing else: never a crash, a hang, an internal error or a read
// outside a block.
//
// Input: the files as they stand (table_input_raw.cpp) or the choices of the
// generator (table_gen.cpp), by the loader the target links; record contents
// and keys come from the data file or from what the generator left.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/block_cache.h"
#include "engine/cursor.h"
#include "engine/errors.h"
#include "engine/navigate.h"
#include "engine/primary_index.h"
#include "engine/record_write.h"
#include "engine/search.h"
#include "engine/table_handle.h"
#include "engine/table_file.h"
#include "engine/table_layout.h"
#include "tests/engine/mem_files.h"
#include "tests/fuzz/table_input.h"

namespace {

void RequireAt(bool ok, int line, int rc) {
  if (ok) return;
  std::fprintf(stderr, "rule broken at line %d (code %d)\n", line, rc);
  std::abort();
}
#define Require(ok, rc) RequireAt((ok), __LINE__, (rc))

// The damage codes follow the file's role: 122 for the files of a secondary index.
bool Damage(int rc) {
  return rc == bv::kErrTableCorrupted || rc == bv::kErrPrimaryCorrupted || rc == bv::kErrSecondaryCorrupted;
}

bool Allowed(int rc) { return rc == 0 || Damage(rc) || rc == bv::kErrTableFull || rc == bv::kErrOutOfRange; }

bool OpenCode(int rc) {
  return rc == 0 || Damage(rc) || rc == bv::kErrReplica || rc == bv::kErrPrimaryOutOfDate || rc == bv::kErrSortMismatch;
}

// Exercises the tree of one open keyed header with keys taken from seed.
void Exercise(bv::TableHeader* h, const std::uint8_t* seed, std::size_t seedLen) {
  bv::TableCursor* c = nullptr;
  int rc = bv::CursorCreate(h, &c);
  Require(rc == 0 || Damage(rc), rc);
  if (rc) return;
  int rs = c->recordSize, kl = c->keyLength;
  std::vector<std::uint8_t> rec(rs, 0);
  for (int i = 0; i < rs; ++i) rec[i] = seedLen ? seed[i % seedLen] : 0x41;
  std::int32_t count = static_cast<std::int32_t>(h->img.recordCount());
  for (std::int32_t n : {1, count / 2, count, count + 1, count + 2}) {
    rc = bv::IndexGoTo(c, n);
    Require(Allowed(rc), rc);
    if (rc == 0 && n <= count) {
      Require(c->block >= 1 && c->cur >= 0 && c->cur <= c->lastOffset(), rc);
    }
  }
  bool found = false, equal = false, replaced = false;
  rc = bv::IndexFind(c, rec.data(), kl, &found, &equal);
  Require(Allowed(rc), rc);
  rc = bv::IndexFindBlock(c, rec.data(), kl);
  Require(Allowed(rc), rc);
  // The walk along the data chain ends, whatever its links say.
  rc = bv::CursorToStart(c);
  for (std::uint32_t steps = 0; rc == 0; ++steps) {
    const std::uint8_t* r;
    rc = bv::CursorReadForward(c, &r);
    if (!r) break;
    Require(steps <= h->img.recordCount(), rc);
  }
  Require(Allowed(rc), rc);
  bv::TreeChange change;
  rc = bv::IndexInsert(c, rec.data(), nullptr, &replaced, &change);
  Require(Allowed(rc), rc);
  if (rc == 0) {
    rec[rs - 1] ^= 0x55;
    rc = bv::IndexInsert(c, rec.data(), nullptr, &replaced, &change);
    Require(Allowed(rc), rc);
  }
  rc = bv::IndexDelete(c, rec.data(), &found, &change);
  Require(Allowed(rc), rc);
  rc = bv::IndexGoTo(c, 1);
  Require(Allowed(rc), rc);
  if (rc == 0 && h->img.recordCount() > 0) {
    std::vector<std::uint8_t> first(c->first() + c->cur, c->first() + c->cur + kl);
    rc = bv::IndexDelete(c, first.data(), &found, &change);
    Require(Allowed(rc), rc);
  }
  bv::CursorFree(c);
}

// What writes, moves and searches through handles may answer besides 0 and damage.
bool HandleCode(int rc) {
  return Allowed(rc) || rc == bv::kErrKeyViolation || rc == bv::kErrEndOfTable || rc == bv::kErrStartOfTable ||
         rc == bv::kErrEmptyTable || rc == bv::kErrRecordDeleted || rc == bv::kErrRecordNotFound;
}

// Two handles on the table, as slots with their own cursors.
void ThroughHandles(bv::TableHeader* h, const std::uint8_t* seed, std::size_t seedLen) {
  bv::SlotsCreate(2, 0);
  int opened = 0;
  for (int i = 0; i < 2; ++i) {
    bv::TableSlot& s = *bv::Slot(i);
    s.header = h;
    if (bv::CursorCreate(h, &s.cursor) || bv::CursorToStart(s.cursor)) break;
    s.adjust = h->index ? bv::kAdjustKeyed : bv::kAdjustUnkeyed;
    ++opened;
  }
  if (opened == 2) {
    int rs = h->img.recordSize();
    std::vector<std::uint8_t> rec(rs, 0);
    for (std::size_t step = 0; step < 12; ++step) {
      int who = static_cast<int>(step % 2);
      bv::TableCursor* c = bv::Slot(who)->cursor;
      std::uint8_t pick = seedLen ? seed[(step * 7) % seedLen] : static_cast<std::uint8_t>(step);
      for (int i = 0; i < rs; ++i) rec[i] = seedLen ? seed[(i + step) % seedLen] : pick;
      bv::WriteHandle w;
      w.slotIndex = who;
      int rc = c->invalid ? bv::Refind(c) : 0;
      Require(HandleCode(rc), rc);
      if (rc && rc != bv::kErrRecordDeleted) continue;
      switch (pick % 8) {
        case 0: rc = bv::RecordAppend(w, rec.data()); break;
        case 1: rc = bv::RecordInsert(w, rec.data()); break;
        case 2: rc = bv::RecordUpdate(w, rec.data()); break;
        case 3: rc = bv::RecordDelete(w); break;
        case 4: rc = bv::NavGoTo(c, pick); break;
        case 5: rc = bv::NavNext(c); break;
        case 6: rc = bv::NavLast(c); break;
        default: {
          bv::SearchValue v;
          v.bytes = rec.data();
          v.length = h->index ? c->keyLength : rs;
          v.fields = h->index ? h->img.keyFields() : h->img.fieldCount();
          bv::SearchResult res;
          rc = h->index ? bv::KeySearch(c, v, bv::kScanFirst, &res) : bv::LinearScan(c, v, bv::kScanFirst, &res);
        }
      }
      Require(HandleCode(rc), rc);
    }
  }
  for (int i = 0; i < 2; ++i) bv::CursorFree(bv::Slot(i)->cursor);
  bv::SlotsDestroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  bvtest::ScopedMemFs mem;
  fuzzin::TableSeed seed = fuzzin::LoadTables(mem.fs(), data, size);
  bv::Cache().Create(32);
  bv::TableHeader* h = nullptr;
  int rc = bv::FindOrOpenHeader("C:\\F.DB", 0, &h);
  Require(OpenCode(rc), rc);
  if (rc == 0) {
    if (h->index) Exercise(h, seed.data, seed.size);
    ThroughHandles(h, seed.data, seed.size);
    // What this engine wrote opens again and holds together as far as it reads.
    rc = bv::FlushHeader(h, true, 0);
    Require(rc == 0 || rc == bv::kErrDiskFull || Damage(rc), rc);
    bv::FreeHeader(h);
    h = nullptr;
    if (rc == 0) {
      rc = bv::FindOrOpenHeader("C:\\F.DB", 0, &h);
      Require(OpenCode(rc), rc);
      if (rc == 0 && h->index) Exercise(h, seed.data, seed.size);
    }
  }
  while (bv::FirstCursor()) bv::CursorFree(bv::FirstCursor());
  while (bv::FirstOpenHeader()) bv::FreeHeader(bv::FirstOpenHeader());
  bv::Cache().Destroy();
  return 0;
}
