// The library's own records: the entries of open data files and indexes, the
// cached index blocks, the record filters, and the library state they hang
// from. Shared by the modules of the library; callers see numbers only.
#pragma once

#include <cstdint>

#include "links/dbase/dbf_services.h"
#include "links/dbase/slot_pool.h"

namespace kw {

// A field of a data file as the library keeps it.
struct DbfFieldDesc {
  char name[11];          // zero-terminated, upper case OEM
  char type;              // C, N, F, D, L, M or another letter
  std::uint16_t width;
  std::uint16_t decimals;
  std::uint16_t offset;   // in the record; the first field at 1
};

// A record filter: 1 passes over the current record, 0 accepts it, negative is an error.
using DbfFilterFn = int (*)();

struct DbfFilter {
  SlotLinks links;
  DbfFilterFn fn;
};

// An open data file.
struct DbfDataFile {
  SlotLinks links;                // in the library's list of open data files
  bool inUse;                     // the slot holds an open file
  char name[kDbfPathMax + 1];     // the full canonical path, default extension applied
  plat::FileHandle handle;
  std::int32_t lockedRecord;      // record whose lock is held, 0 none
  std::int16_t fileLock;          // -1 none, 0 append lock held, 1 whole file locked
  std::int32_t current;           // record in the buffer; count + 1 at end of file
  std::int16_t atBegin, atEnd;
  plat::FileHandle memo;          // kNoFile until the memo file is first used
  std::int16_t memoBlockSize;
  std::int32_t recordLength;      // computed from the fields
  std::int32_t headerLength;
  unsigned char* record2;         // a stored record while a rewrite compares it
  unsigned char* record;          // the current record
  std::int16_t fieldCount;
  DbfFieldDesc* fields;
  Slot firstIndex, selectedIndex; // the file's indexes; selected -1 = record order
  Slot filters;                   // head of the file's filters
  std::uint8_t version;
  std::int32_t cachedCount;       // -1 = not counted
  std::int32_t seenCount;         // the last count taken: records known to be there
  bool changed;                   // records were written since the open
  bool readOnly;                  // opened for reading only
  // Record buffering (DbfInit's record memory): bytes read ahead of an
  // unlocked read, served while fresh. Null without record memory.
  unsigned char* ahead;
  std::int64_t aheadPos;          // file position of ahead[0]
  std::int32_t aheadBytes;        // bytes held; 0 when empty
  std::uint64_t aheadTime;        // clock when they were read
};

constexpr int kNdxBlockSize = 512;
constexpr int kNdxHeaderImage = 280;
constexpr int kNdxKeyMax = 100;
// The largest entry a usable index has (four entries in 504 bytes); a branch's
// extra entry may reach past the block's 512 bytes into the slack, which is
// never written.
constexpr int kNdxEntryMax = 128;

// A cached index block.
struct NdxBlock {
  SlotLinks links;
  std::int16_t changed;
  std::int32_t number;
  std::int16_t entry;             // the current entry
  unsigned char data[kNdxBlockSize + kNdxEntryMax];
};

// An open index.
struct NdxIndexFile {
  SlotLinks links;                // in its data file's list of indexes
  bool inUse;                     // the slot holds an open index
  char name[kDbfPathMax + 1];     // the full canonical path, default extension applied
  plat::FileHandle handle;
  std::int16_t locked;            // -1 while this program holds the index lock
  Slot dataFile;
  unsigned char* key;             // the compiled key expression
  Slot path;                      // the current block; its backward links lead to the root
  Slot oldestSaved, newestSaved;  // cached blocks off the path, oldest first
  std::int16_t savedCount;
  std::int16_t share;
  char keyType;                   // C, N or D
  std::uint32_t seen;             // the change counter when last read or written
  bool readOnly;
  // Decoded from the header at open, and required to stay so.
  std::int16_t keyLength, keysPerBlock, entrySize;
  bool numeric, unique;
  unsigned char header[kNdxHeaderImage];
};

struct DbfLibrary {
  bool initialised = false;
  SlotPool files = nullptr, indexes = nullptr, blocks = nullptr, filters = nullptr;
  Slot firstFile = kNoSlot;       // the open data files, oldest first
  Slot current = kNoSlot;
  int readLockMode = 1;
  std::int32_t recordMemory = 0;  // bytes of record buffering per data file
  bool waitForLocks = true;
  unsigned char* work = nullptr;  // the expression work buffer
  std::size_t workSize = 0;
  Slot rover = kNoSlot;           // the index that gives up a cached block next
};

extern DbfLibrary g_dbf;

inline DbfDataFile& FileAt(Slot f) { return PoolAt<DbfDataFile>(g_dbf.files, f); }
inline NdxIndexFile& IndexAt(Slot i) { return PoolAt<NdxIndexFile>(g_dbf.indexes, i); }
inline NdxBlock& BlockAt(Slot b) { return PoolAt<NdxBlock>(g_dbf.blocks, b); }
// The open data file f, or null (no such file open).
DbfDataFile* OpenFileEntry(Slot f);
// The current data file, or null after error 240.
DbfDataFile* CurrentFileOrError();

// Little-endian words of stored layouts.
inline std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Get32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void Put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace kw
