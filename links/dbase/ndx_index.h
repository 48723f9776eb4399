// dBASE III index files (.NDX) of an open data file: B+ trees of 512-byte
// blocks whose branch entries carry the greatest key of their subtree, kept
// in a shared block cache, keyed by an expression on the record. Character
// keys are ordered by the program's collation of their ANSI text, numeric and
// date keys (a date as its day number) as doubles. Another program's changes
// are seen through the lock byte and the header's change counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "links/dbase/dbf_state.h"

namespace kw {

// A key as the index stores it: text (OEM, the key length) or an 8-byte double.
struct NdxKey {
  unsigned char bytes[kNdxKeyMax];
  int length = 0;
};

// An index of the current data file, which becomes its selected order: the
// index number, or -1. An index already open (the same full path) gives its number.
Slot NdxOpen(const char* name);
// The number of an open index of that name (any data file), or -1.
Slot NdxFind(const char* name);
// Selects index (kNoSlot: record order) for the current data file; returns
// the index selected before, which is flushed.
Slot NdxSelect(Slot index);
int NdxClose(Slot index);

// The key of the current record: false (reported) when it cannot be made.
bool NdxKeyOfRecord(Slot index, NdxKey* key);
// 0 exact, 1 a key that begins with the text, 2 not found (on the next
// greater key, whose record is read), 3 past the last key, negative.
int NdxSeekText(const char* text);
int NdxSeekDouble(double value);

// 0 added, 1 refused (unique index, equal key present), 2 already there, -1.
int NdxAddKey(Slot index, const NdxKey& key, std::int32_t record);
// 0 removed, 1 not present, -1.
int NdxRemoveKey(Slot index, const NdxKey& key, std::int32_t record);

// 0, -1, -2 (held elsewhere and not waiting).
int NdxLock(Slot index, bool wait);
// Writes the changed blocks and the header and releases the lock; kNoSlot
// for every index of the current data file. 0 or -1.
int NdxFlush(Slot index);

// Moves in key order (the data file's moves when an index is selected):
// first and last key's record (0, 3 empty), n keys on (0, 1 stopped at the
// first key, 3 past the last, negative).
int NdxFirst(Slot index);
int NdxLast(Slot index);
int NdxMove(Slot index, std::int32_t count);

// The indexes of data file f in the order in which they are always locked
// (by their full path), so that two programs never wait on each other.
int NdxLockOrder(Slot file, Slot* out, int max);

// Creates an empty unique index named after dataFileName (its extension
// replaced by ".NDX") on the current data file with the key expression, and
// opens it as the selected order. The index number, or -1.
Slot CreateNdxIndex(const char* dataFileName, const char* expression);

// For the data-file layer: drops the caches of a data file being closed.
int NdxCloseAll(Slot file);

}  // namespace kw
