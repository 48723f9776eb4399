// A keyed table from outside: its data file and its B-tree file are opened,
// records positioned by number and found by key, the tree walked, a record
// inserted, replaced and deleted, and the table flushed and opened again.
// A damaged tree gives the damage code of its file (7 for the B-tree, 6 for
// the data file), 31 for numbers outside the table or 128 for a full file,
// and nothing else: never a crash, a hang, an internal error or a read
// outside a block.
//
// Input: two bytes (little-endian) giving the data file's length, the data
// file, then the B-tree file (the layout of the table-file target's input).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/block_cache.h"
#include "engine/cursor.h"
#include "engine/errors.h"
#include "engine/primary_index.h"
#include "engine/table_file.h"
#include "engine/table_layout.h"
#include "tests/engine/mem_files.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t dbLen = data[0] | (data[1] << 8);
  if (dbLen > size - 2) dbLen = size - 2;
  bvtest::ScopedMemFs mem;
  mem.fs().Bytes("C:\\F.DB").assign(data + 2, data + 2 + dbLen);
  if (size > 2 + dbLen) mem.fs().Bytes("C:\\F.BV").assign(data + 2 + dbLen, data + size);
  bv::Cache().Create(32);
  bv::TableHeader* h = nullptr;
  int rc = bv::FindOrOpenHeader("C:\\F.DB", 0, &h);
  Require(OpenCode(rc), rc);
  if (rc == 0 && h->index) {
    Exercise(h, data + 2, dbLen);
    // What this engine wrote opens again and holds together as far as it reads.
    rc = bv::FlushHeader(h, true, 0);
    Require(rc == 0 || rc == bv::kErrDiskFull || Damage(rc), rc);
    bv::FreeHeader(h);
    h = nullptr;
    if (rc == 0) {
      rc = bv::FindOrOpenHeader("C:\\F.DB", 0, &h);
      Require(OpenCode(rc), rc);
      if (rc == 0 && h->index) Exercise(h, data + 2, dbLen);
    }
  }
  while (bv::FirstCursor()) bv::CursorFree(bv::FirstCursor());
  while (bv::FirstOpenHeader()) bv::FreeHeader(bv::FirstOpenHeader());
  bv::Cache().Destroy();
  return 0;
}
