// The primary index of a keyed file: a B-tree in a second file (BV for
// tables, Y for X files) whose entries map the smallest key of a subtree to
// its block and carry the number of data records below it, so that record
// numbers turn into positions and back without scanning. The data file keeps
// its records in key order in its block chain; every level of the B-tree is a
// chain of its own, in key order. Keys are unique and compared under the
// calling task's sort order.
//
// The operations work on the keyed file's cursor (its index cursor walks the
// B-tree) and return 0 or an engine code: the damage code of the file for a
// tree that does not hold together, 128 when a split finds the file full (then
// nothing has changed), and the cache's codes.
#pragma once

#include <cstdint>

#include "engine/cursor.h"

namespace bv {

constexpr int kMaxTreeLevels = 16;

// The order of a keyed file's keys: the types of its key fields and the key
// length. Compare looks at the first len bytes of both keys. The same order
// serves any run of fields of a record (searches on fields).
class KeyShape {
 public:
  explicit KeyShape(const HeaderImage& data);
  // Fields first .. first + count - 1 (1-based) of a data or X file.
  KeyShape(const HeaderImage& data, int first, int count);
  int length() const { return length_; }
  int Compare(const std::uint8_t* a, const std::uint8_t* b, int len) const;

 private:
  std::uint16_t types_[kMaxFields];
  int fields_ = 0;
  int length_ = 0;
};

// An entry of a B-tree block: the key, the child block, the record count below.
int EntryChild(const std::uint8_t* entry, int keyLength);
void SetEntryChild(std::uint8_t* entry, int keyLength, int child);
// Files of version 1 keep a 16-bit count; later ones 32 bits in two halves.
std::uint32_t EntryCount(const std::uint8_t* entry, int keyLength, int version);
void SetEntryCount(std::uint8_t* entry, int keyLength, int version, std::uint32_t count);

// Inside one block of records (entries or data records): the greatest one whose
// first len bytes are not above key, or -1; *equal when it equals key.
int BlockSearch(const std::uint8_t* block, int recordSize, const KeyShape& keys, const std::uint8_t* key, int len,
                bool* equal);

int TreeLevels(const TableCursor* dc);

// A key of len bytes shorter than the file's keys stands for the smallest key
// it begins (it is padded with zero bytes).
//
// Puts dc on the record with the greatest key not above key; *found false when
// there is none (key below every key, or an empty tree: dc's position is then
// left to the caller). *equal when that record's key equals key.
int IndexFind(TableCursor* dc, const std::uint8_t* key, int len, bool* found, bool* equal);
// Puts dc on the first record of the data block that can hold key (the first
// block for a key below every key); an empty tree gives the end position.
int IndexFindBlock(TableCursor* dc, const std::uint8_t* key, int len);
// Puts dc on record n (1..count), or at the end for count + 1 (31 outside).
int IndexGoTo(TableCursor* dc, std::int32_t n);

// The data blocks whose records an insert or a delete moved (split, merged,
// redistributed or freed), for the handles that stand in them.
struct TreeChange {
  int blocks[4] = {};
  int n = 0;
  void Add(int block) {
    for (int i = 0; i < n; ++i)
      if (blocks[i] == block) return;
    if (n < 4) blocks[n++] = block;
  }
  bool Touches(int block) const {
    for (int i = 0; i < n; ++i)
      if (blocks[i] == block) return true;
    return false;
  }
};

// Told before a record is overwritten by one with an equal key: 0 or a code
// that stops the insert.
struct ReplaceHook {
  int (*before)(void* ctx, const std::uint8_t* oldRecord, const std::uint8_t* newRecord);
  void* ctx;
};

// Inserts rec into its place in key order; dc ends on it. A record with an
// equal key is overwritten instead (hook first) and *replaced is set; no count
// changes then.
int IndexInsert(TableCursor* dc, const std::uint8_t* rec, const ReplaceHook* hook, bool* replaced,
                TreeChange* change);
// Removes the record whose key equals key; dc ends on the record that followed
// it (the end when it was the last). *found false: nothing changed.
int IndexDelete(TableCursor* dc, const std::uint8_t* key, bool* found, TreeChange* change);

}  // namespace bv
