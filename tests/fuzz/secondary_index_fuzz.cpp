// A keyed table with a secondary index on one of its fields: the generator
// (table_gen.cpp) writes the table, the engine builds the index on the field
// the input names (maintained or a snapshot, of the block size it names), a
// few bytes of the index's X and Y files are then set as the input says, and
// the table is opened again with its indexes.
// The engine finds an index by its file's name, so the files stand in a
// folder of the target's own (in /tmp), not in memory. Through two handles, records are
// appended, inserted, replaced and deleted (through the index cursor too),
// the index is walked with each entry followed to its record, and the table
// searched through the index; then it is flushed and opened once more.
// Damage gives the damage code of its file, an index out of step or missing
// its own code, and nothing else: never a crash, a hang, an internal error or
// a read outside a block.
//
// Input: the field, the kind, the block size and the pokes of the index files
// (16 bytes), then the generator's choices; record contents come from what
// the generator leaves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/block_cache.h"
#include "engine/client.h"
#include "engine/cursor.h"
#include "engine/errors.h"
#include "engine/navigate.h"
#include "engine/record_write.h"
#include "engine/search.h"
#include "engine/secondary_index.h"
#include "engine/table_file.h"
#include "engine/table_handle.h"
#include "engine/table_layout.h"
#include "tests/engine/mem_files.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/table_input.h"

namespace {

void RequireAt(bool ok, int line, int rc) {
  if (ok) return;
  std::fprintf(stderr, "rule broken at line %d (code %d)\n", line, rc);
  std::abort();
}
#define Require(ok, rc) RequireAt((ok), __LINE__, (rc))

// The folder's host path, and the table's name in the engine's form.
std::string g_dir;
std::string g_table;

// The input's first bytes choose the index and its pokes; the rest drives the table's generator.
constexpr std::size_t kIndexChoices = 16;

const char* const kNames[] = {"F.DB", "F.BV"};

void RemoveFiles() {
  for (const char* n : kNames) std::remove((g_dir + "/" + n).c_str());
  for (int f = 0; f < 256; ++f)
    for (bool tree : {false, true}) {
      std::string x = bv::SecondaryPath("F.DB", f, tree);
      std::remove((g_dir + "/" + x).c_str());
    }
}

void Setup() {
  if (!g_dir.empty()) return;
  // A name the engine's path rules take: eight characters, no extension.
  std::string pattern = "/tmp/KWXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) std::abort();
  g_dir = buf.data();
  g_table = "C:" + g_dir + "/F.DB";
  for (char& c : g_table)
    if (c == '/') c = '\\';
  std::atexit([] {
    RemoveFiles();
    rmdir(g_dir.c_str());
  });
}

std::string HostPath(const std::string& dosName) {
  std::size_t slash = dosName.find_last_of('\\');
  return g_dir + "/" + dosName.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Damage(int rc) {
  return rc == bv::kErrTableCorrupted || rc == bv::kErrPrimaryCorrupted || rc == bv::kErrSecondaryCorrupted;
}

bool OpenCode(int rc) {
  return rc == 0 || Damage(rc) || rc == bv::kErrReplica || rc == bv::kErrPrimaryOutOfDate || rc == bv::kErrSortMismatch;
}

// What an operation through the table or its index may answer.
bool Allowed(int rc) {
  return OpenCode(rc) || rc == bv::kErrTableFull || rc == bv::kErrOutOfRange || rc == bv::kErrKeyViolation ||
         rc == bv::kErrEndOfTable || rc == bv::kErrStartOfTable || rc == bv::kErrEmptyTable ||
         rc == bv::kErrRecordDeleted || rc == bv::kErrRecordNotFound || rc == bv::kErrSecondaryNotFound ||
         rc == bv::kErrSecondaryOutOfDate || rc == bv::kErrRecordTooBig || rc == bv::kErrDiskFull;
}

// The table in slots 0 and 1, each with its chain of maintained indexes.
int OpenSlots(bv::TableHeader* h) {
  int opened = 0;
  for (int i = 0; i < 2; ++i) {
    bv::TableSlot& s = *bv::Slot(i);
    s.header = h;
    s.indexBits.assign(static_cast<std::size_t>(h->img.fieldCount() / 8 + 1), 0);
    s.adjust = bv::kAdjustKeyed;
    int rc = bv::CursorCreate(h, &s.cursor);
    if (rc == 0) rc = bv::CursorToStart(s.cursor);
    if (rc == 0) rc = bv::SecondaryAttach(s.cursor, 0);
    Require(Allowed(rc), rc);
    if (rc) break;
    ++opened;
  }
  return opened;
}

void CloseSlots(bv::TableHeader* h, int field) {
  for (int i = 0; i < 2; ++i) bv::SecondaryHandleClose(i, field);
  int rc = bv::FlushHeader(h, false, 0);
  Require(Allowed(rc), rc);
  for (int i = 0; i < 2; ++i) {
    bv::TableSlot& s = *bv::Slot(i);
    if (s.cursor) {
      bv::SecondaryDetach(s.cursor);
      bv::CursorFree(s.cursor);
    }
    s = bv::TableSlot();
  }
}

// Walks the index from its start, following every entry to its record; the
// walk ends, whatever the index's links say.
void Walk(bv::TableCursor* xc, bv::TableCursor* dc) {
  int rc = bv::CursorToStart(xc);
  for (std::uint32_t steps = 0; rc == 0; ++steps) {
    const std::uint8_t* e;
    rc = bv::CursorReadForward(xc, &e);
    if (rc || !e) break;
    Require(steps <= xc->header->img.recordCount(), rc);
    rc = bv::SecondaryFollow(xc, dc);
    Require(Allowed(rc), rc);
    if (rc) return;
  }
  Require(Allowed(rc), rc);
}

void Exercise(bv::TableHeader* h, int field, const std::uint8_t* seed, std::size_t seedLen) {
  int rc = bv::SecondaryHandleOpen(0, bv::Slot(0)->cursor, field, 0);
  Require(Allowed(rc), rc);
  int rs = h->img.recordSize();
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(rs), 0);
  for (std::size_t step = 0; step < 14; ++step) {
    int who = static_cast<int>(step % 2);
    bv::TableCursor* c = bv::Slot(who)->cursor;
    std::uint8_t pick = seedLen ? seed[(step * 7) % seedLen] : static_cast<std::uint8_t>(step);
    for (int i = 0; i < rs; ++i) rec[static_cast<std::size_t>(i)] = seedLen ? seed[(i + step) % seedLen] : pick;
    bv::TableCursor* xc = who == 0 ? bv::SecondaryHandleCursor(0, field, 0) : nullptr;
    bv::WriteHandle w;
    w.slotIndex = who;
    w.indexCursor = pick & 8 ? xc : nullptr;
    rc = c->invalid ? bv::Refind(c) : 0;
    Require(Allowed(rc), rc);
    if (rc && rc != bv::kErrRecordDeleted) continue;
    switch (pick % 8) {
      case 0: rc = bv::RecordAppend(w, rec.data()); break;
      case 1: rc = bv::RecordInsert(w, rec.data()); break;
      case 2: rc = bv::RecordUpdate(w, rec.data()); break;
      case 3: rc = bv::RecordDelete(w); break;
      case 4: rc = bv::NavNext(c); break;
      case 5:
        if (xc) Walk(xc, c);
        rc = 0;
        break;
      default: {
        // The value sits where the record holds it; the search reads the field's bytes.
        bv::SearchValue v;
        v.bytes = rec.data();
        v.length = rs;
        v.fields = h->img.fieldCount();
        bv::SearchResult res;
        bool none = false;
        rc = bv::SecondarySearch(h, c, xc, field, v, pick & 16 ? bv::kScanFirst : bv::kScanAfter, pick & 32, 0,
                                 &res, &none);
      }
    }
    Require(Allowed(rc), rc);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kIndexChoices + 2) return 0;
  fuzzin::Choices in(data, kIndexChoices);
  // The generator's first choice is the file type: only a keyed table has maintained indexes.
  std::vector<std::uint8_t> input(data + kIndexChoices, data + size);
  input[0] &= 3;
  Setup();
  RemoveFiles();
  // The files a client may hold open, as a started engine gives it.
  bv::Context().fileBudget = 64;
  bvtest::MemFs mem;
  fuzzin::TableSeed seed = fuzzin::LoadTables(mem, input.data(), input.size());
  for (const char* n : kNames)
    if (mem.Exists(std::string("C:\\") + n)) WriteFile(g_dir + "/" + n, mem.Bytes(std::string("C:\\") + n));
  const char* kTable = g_table.c_str();
  // Room for what two handles, their index cursors and a search hold at once
  // in 4 KB blocks (the engine's default of 32 KB can be too small for that).
  bv::Cache().Create(128);
  bv::SlotsCreate(2, 0);
  bv::TableHeader* h = nullptr;
  int rc = bv::FindOrOpenHeader(kTable, 0, &h);
  Require(OpenCode(rc), rc);
  if (rc == 0 && h->index) {
    int field = in.u8() % (h->img.fieldCount() + 1);
    bool maintained = in.u8() % 4 != 0;
    rc = bv::SecondaryBuild(h, field, maintained, in.Range(4), 0);
    Require(Allowed(rc), rc);
    if (rc == 0) rc = bv::FlushHeader(h, true, 0);
    Require(Allowed(rc), rc);
    bv::FreeHeader(h);
    h = nullptr;
    // The index's header and blocks as the input sets them, the extremes first.
    for (int p = in.u8() % 6; p > 0; --p) {
      std::string path = HostPath(bv::SecondaryPath(kTable, field, in.u8() & 1));
      std::vector<std::uint8_t> file = ReadFile(path);
      int pick = in.u8() % 3;
      if (pick == 2 || file.empty()) {
        fuzzin::Poke(file, in);
      } else {
        std::size_t at = static_cast<std::size_t>(in.u8() % 96) % file.size();
        file[at] = pick ? 0xFF : 0;
      }
      if (!file.empty()) WriteFile(path, file);
    }
    bool built = rc == 0;
    if (built) {
      rc = bv::FindOrOpenHeader(kTable, 0, &h);
      Require(OpenCode(rc), rc);
    }
    if (built && rc == 0) {
      if (OpenSlots(h) == 2) Exercise(h, field, seed.data, seed.size);
      CloseSlots(h, field);
      // What this engine wrote opens again with its indexes.
      rc = bv::FlushHeader(h, true, 0);
      Require(Allowed(rc), rc);
      bv::FreeHeader(h);
      h = nullptr;
      if (rc == 0) {
        rc = bv::FindOrOpenHeader(kTable, 0, &h);
        Require(OpenCode(rc), rc);
        if (rc == 0 && OpenSlots(h) == 2) {
          rc = bv::SecondaryHandleOpen(1, bv::Slot(1)->cursor, field, 0);
          Require(Allowed(rc), rc);
          if (bv::TableCursor* xc = bv::SecondaryHandleCursor(1, field, 0)) Walk(xc, bv::Slot(1)->cursor);
        }
        if (h) CloseSlots(h, field);
      }
    }
  }
  bv::SecondaryStop();
  bv::SlotsDestroy();
  while (bv::FirstCursor()) bv::CursorFree(bv::FirstCursor());
  while (bv::FirstOpenHeader()) bv::FreeHeader(bv::FirstOpenHeader());
  bv::Cache().Destroy();
  return 0;
}
