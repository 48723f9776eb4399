// Table files from outside: a data file (and, when the input holds one, its
// primary index) is opened, its chain walked both ways, a record appended (in
// key order through the index of a keyed table) and the table flushed and
// read again. A damaged file gives its damage code (6,
// or 7 for the primary index) and nothing else: never a crash, a hang, an
// internal error or a read outside a block. The cipher is installed, so that
// an encrypted file's header area and blocks are deciphered as they are read.
//
// Input: the files as they stand (table_input_raw.cpp) or the choices of the
// generator (table_gen.cpp), by the loader the target links.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/block_cache.h"
#include "engine/cipher.h"
#include "engine/cursor.h"
#include "engine/primary_index.h"
#include "engine/table_file.h"
#include "engine/table_layout.h"
#include "tests/engine/mem_files.h"
#include "tests/fuzz/table_input.h"

namespace {

// Ends the run with the line of the broken rule.
void RequireAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "rule broken at line %d\n", line);
  std::abort();
}
#define Require(ok) RequireAt((ok), __LINE__)

bool OpenCode(int rc) {
  return rc == 0 || rc == bv::kErrTableCorrupted || rc == bv::kErrPrimaryCorrupted || rc == bv::kErrReplica ||
         rc == bv::kErrPrimaryOutOfDate || rc == bv::kErrSortMismatch;
}

// Walks the whole chain one way; 0 or the damage code.
int Walk(bv::TableCursor* c, bool forward, std::uint32_t* seen) {
  int rc = forward ? bv::CursorToStart(c) : bv::CursorToEnd(c);
  *seen = 0;
  while (rc == 0) {
    const std::uint8_t* r;
    rc = forward ? bv::CursorReadForward(c, &r) : bv::CursorReadBackward(c, &r);
    if (rc || !r) break;
    Require(r >= c->first() && r + c->recordSize <= c->blockData() + c->header->img.blockBytes());
    ++*seen;
  }
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  bvtest::ScopedMemFs mem;
  fuzzin::LoadTables(mem.fs(), data, size);
  bv::Cache().Create(32);
  bv::InstallCipherHooks();

  bv::TableHeader* h = nullptr;
  int rc = bv::FindOrOpenHeader("C:\\F.DB", 0, &h);
  Require(OpenCode(rc));
  if (rc == 0) {
    bv::TableCursor* c = nullptr;
    rc = bv::CursorCreate(h, &c);
    Require(rc == 0);
    std::uint32_t ahead = 0, back = 0;
    int fw = Walk(c, true, &ahead);
    int bw = Walk(c, false, &back);
    Require(fw == 0 || fw == bv::kErrTableCorrupted);
    Require(bw == 0 || bw == bv::kErrTableCorrupted);
    if (fw == 0 && bw == 0) {
      Require(ahead == back && ahead == h->img.recordCount());
      // Append one record (a keyed table's goes to its place in key order)
      // and flush: what this engine writes reads back.
      std::vector<std::uint8_t> rec(c->recordSize, 0x41);
      if (h->index) {
        bool replaced = false;
        bv::TreeChange change;
        rc = bv::IndexInsert(c, rec.data(), nullptr, &replaced, &change);
      } else {
        rc = bv::CursorToEnd(c);
        if (rc == 0) rc = bv::CursorAppend(c, rec.data());
      }
      Require(rc == 0 || rc == bv::kErrTableCorrupted || rc == bv::kErrPrimaryCorrupted ||
              rc == bv::kErrSecondaryCorrupted || rc == bv::kErrTableFull);
      bv::CursorFree(c);
      c = nullptr;
      if (rc == 0) {
        Require(bv::FlushHeader(h, true, 0) == 0);
        bv::FreeHeader(h);
        h = nullptr;
        Require(bv::FindOrOpenHeader("C:\\F.DB", 0, &h) == 0);
        Require(bv::CursorCreate(h, &c) == 0);
        Require(Walk(c, true, &ahead) == 0 && ahead == h->img.recordCount());
      }
    }
    bv::CursorFree(c);
  }
  while (bv::FirstCursor()) bv::CursorFree(bv::FirstCursor());
  while (bv::FirstOpenHeader()) bv::FreeHeader(bv::FirstOpenHeader());
  bv::Cache().Destroy();
  return 0;
}
