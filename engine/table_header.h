// The in-memory header of one open table file: its image as on disk, plus
// the words that only live while it is open. One per file, shared by every
// handle and cursor on it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/table_layout.h"

namespace bv {

struct TableHeader;

// How a header reaches its file: whole transfers at a position, 0 or an
// engine code (a short transfer is a failure). The engine's own goes through
// the file layer; tests may give their own.
struct HeaderIo {
  int (*readAt)(TableHeader* h, std::int64_t pos, void* buf, int n);
  int (*writeAt)(TableHeader* h, std::int64_t pos, const void* buf, int n);
};

constexpr int kFileClosed = 0;
constexpr int kFileNotCreated = -1;

struct TableHeader {
  HeaderImage img;
  const HeaderIo* io = nullptr;
  int fileNumber = kFileClosed;  // 0 closed, -1 not created yet, else the file layer's number
  bool dirty = false;            // some block of this file changed in the cache and is unwritten
  bool changed = false;          // the image changed since it was written
  bool isNew = false;            // never written whole yet
  TableHeader* index = nullptr;  // keyed files: the B-tree file's header
  TableHeader* next = nullptr;   // the list of open headers
  std::string path;              // full path of the file
  std::uint8_t rights = 31, rights2 = 15;
  int blocksOnDisk = 0;          // blocks the file held when its header was read
  bool freeListChecked = false;  // the free list was walked once and has no cycle
  int damage = kErrTableCorrupted;  // the code a damaged block or count of this file gives
  // The image's cipher area is deciphered (it was read while the cipher was
  // installed, or it has no entries); else it stays as the file has it.
  bool cipherAreaPlain = true;
};

}  // namespace bv
