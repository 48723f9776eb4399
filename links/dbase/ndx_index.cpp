/*
 * Keeps dBASE NDX indexes as B-trees of cached blocks and moves the data file through its records
 * in key order. An open index has a path, from the root to the leaf entry that is its position,
 * and a saved list of blocks kept for reuse. Work starts with NdxLock, which drops the cache when
 * another program has changed the header's counter. Searches then walk down from the root, while
 * inserts and removals change blocks and header in memory. NdxFlush ends the work by writing the
 * changed blocks, then the header, and giving up the lock.
 */
#include "links/dbase/ndx_index.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbf_expr.h"
#include "links/dbase/dbf_file.h"
#include "platform/charset.h"

namespace kw {

namespace {

// An entry is a child block number at 0, a record number at 4 and the key from 8. A branch with n
// keys has n + 1 child pointers; the key beside the extra one is not used.
constexpr int kEntriesAt = 4;
constexpr int kMaxDepth = 24;        // deeper than any index of 2^31 keys; a deeper path is a loop
constexpr int kHeaderReadTries = 3;
constexpr int kShare = 20;

// Header words.
std::uint32_t Root(const NdxIndexFile& x) { return Get32(x.header + 0); }
std::uint32_t NextFree(const NdxIndexFile& x) { return Get32(x.header + 4); }
std::uint32_t Counter(const NdxIndexFile& x) { return Get32(x.header + 8); }

NdxIndexFile* IndexEntry(Slot ix) {
  if (!g_dbf.initialised || !PoolHolds(g_dbf.indexes, ix)) return nullptr;
  NdxIndexFile& x = IndexAt(ix);
  return x.inUse ? &x : nullptr;
}

// Entries of a cached block.
int Count(const NdxBlock& b) { return Get16(b.data); }
void SetCount(NdxBlock& b, int n) { Put32(b.data, static_cast<std::uint32_t>(n)); }
unsigned char* EntryAt(const NdxIndexFile& x, NdxBlock& b, int i) { return b.data + kEntriesAt + i * x.entrySize; }
std::uint32_t ChildOf(const NdxIndexFile& x, NdxBlock& b, int i) { return Get32(EntryAt(x, b, i)); }
std::uint32_t RecordOf(const NdxIndexFile& x, NdxBlock& b, int i) { return Get32(EntryAt(x, b, i) + 4); }
unsigned char* KeyAt(const NdxIndexFile& x, NdxBlock& b, int i) { return EntryAt(x, b, i) + 8; }
// A block of zeros thus reads as an empty leaf. CreateNdxIndex makes its first root that way, and
// RemoveEntry leaves an emptied root so.
bool IsLeaf(const NdxIndexFile& x, NdxBlock& b) { return ChildOf(x, b, 0) == 0; }

bool Fail(int code) {
  DbfReportError(code);
  return false;
}

double KeyDouble(const unsigned char* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

// The order of search key k (n bytes) against an entry's key: character keys
// by the program's collation of their ANSI texts over the compared length.
int CompareKey(const NdxIndexFile& x, const unsigned char* k, int n, const unsigned char* entry) {
  if (x.numeric) {
    double a = KeyDouble(k), b = KeyDouble(entry);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  // A shorter search key is compared over its own length, so SMI equals SMITH here. Keys with
  // different bytes can also be equal by collation, which is why callers that need the exact key
  // go on to SameKey.
  int len = std::min<int>(n, x.keyLength);
  char a[kNdxKeyMax + 1], b[kNdxKeyMax + 1];
  plat::OemToAnsiBuff(reinterpret_cast<const char*>(k), a, len);
  plat::OemToAnsiBuff(reinterpret_cast<const char*>(entry), b, len);
  a[len] = b[len] = 0;
  int c = plat::TextCompare(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Equality of a search key with an entry's key, byte for byte over the
// compared length (doubles for numeric keys).
bool SameKey(const NdxIndexFile& x, const unsigned char* k, int n, const unsigned char* entry) {
  if (x.numeric) return KeyDouble(k) == KeyDouble(entry);
  return std::memcmp(k, entry, std::min<int>(n, x.keyLength)) == 0;
}

// --- The block cache ---

void LinkNewest(NdxIndexFile& x, Slot b) {
  PoolLink(g_dbf.blocks, x.newestSaved, b);
  if (x.oldestSaved == kNoSlot) x.oldestSaved = b;
  x.newestSaved = b;
  ++x.savedCount;
}

void UnlinkSaved(NdxIndexFile& x, Slot b) {
  if (x.oldestSaved == b) x.oldestSaved = PoolLinks(g_dbf.blocks, b).next;
  if (x.newestSaved == b) x.newestSaved = PoolLinks(g_dbf.blocks, b).prev;
  PoolUnlink(g_dbf.blocks, b);
  --x.savedCount;
}

bool WriteBlock(const NdxIndexFile& x, NdxBlock& b) {
  if (DbfWriteAt(x.handle, static_cast<std::int64_t>(b.number) * kNdxBlockSize, b.data, kNdxBlockSize) !=
      kNdxBlockSize)
    return Fail(kDbfErrWrite);
  // Cleared after a full write, so a block whose write failed stays changed and a later flush
  // tries it again.
  b.changed = 0;
  return true;
}

// The next open index after ix: the next in its data file's list, else the
// first of the next data file with indexes (wrapping round).
Slot NextIndex(Slot ix) {
  NdxIndexFile& x = IndexAt(ix);
  if (x.links.next != kNoSlot) return x.links.next;
  // With data files F1 (indexes a, b), F2 (none) and F3 (c), b leads to c and c wraps round to a.
  // The two passes cover the rest of the file list, then the list from its start.
  Slot f = FileAt(x.dataFile).links.next;
  for (int i = 0; i < 2; ++i) {
    for (; f != kNoSlot; f = FileAt(f).links.next)
      if (FileAt(f).firstIndex != kNoSlot) return FileAt(f).firstIndex;
    f = g_dbf.firstFile;
  }
  return ix;
}

// A free block buffer (not linked), taken from the oldest saved block of the
// index at the rover when the pool is full; kNoSlot after a report.
Slot TakeBuffer(Slot asking) {
  // Blocks on a path are not candidates, so a path's slots stay valid across this call;
  // InsertEntry depends on that while it splits a block.
  if (PoolFirstFree(g_dbf.blocks) >= PoolCapacity(g_dbf.blocks)) {
    Slot start = IndexEntry(g_dbf.rover) ? g_dbf.rover : asking;
    Slot ix = start;
    do {
      NdxIndexFile& x = IndexAt(ix);
      if ((x.savedCount > 0) != (x.oldestSaved != kNoSlot)) DbfReportError(kDbfErrFatal);
      if (x.oldestSaved != kNoSlot) {
        Slot b = x.oldestSaved;
        if (BlockAt(b).changed && !WriteBlock(x, BlockAt(b))) return kNoSlot;
        UnlinkSaved(x, b);
        // With a share of 20, an index with 21 saved blocks gives one, still has 20 and keeps the
        // rover. The next call leaves it 19 and moves the rover on, which spreads the loss of
        // blocks over the open indexes.
        g_dbf.rover = x.savedCount < x.share ? NextIndex(ix) : ix;
        return b;
      }
      ix = NextIndex(ix);
    } while (ix != start);
  }
  return PoolAlloc(&g_dbf.blocks, kNoSlot);
}

void FreeBlock(Slot b) { PoolFree(&g_dbf.blocks, b); }

// Drops every cached block of the index; a changed one is written first when
// write is set, else it is lost and false is returned.
bool DropBlocks(Slot ix, bool write) {
  NdxIndexFile& x = IndexAt(ix);
  bool ok = true;
  for (Slot* list : {&x.path, &x.newestSaved}) {
    while (*list != kNoSlot) {
      Slot b = *list;
      NdxBlock& blk = BlockAt(b);
      if (blk.changed) {
        if (!write || !WriteBlock(x, blk)) ok = false;
      }
      *list = PoolLinks(g_dbf.blocks, b).prev;
      FreeBlock(b);
    }
  }
  x.oldestSaved = kNoSlot;
  x.savedCount = 0;
  return ok;
}

// A block read from the file is whole: its key count, its children and its
// record numbers lie inside the index.
bool ValidBlock(const NdxIndexFile& x, NdxBlock& b) {
  // The searches and InsertEntry index a block by its count and follow its pointers without
  // further checks, so a bad block must stop here. A branch is checked at n + 1 pointers. A block
  // that points at itself is refused; longer loops end at the depth limit in ReadBlock.
  int n = Count(b);
  if (n > x.keysPerBlock) return false;
  if (IsLeaf(x, b)) {
    for (int i = 0; i < n; ++i)
      if (RecordOf(x, b, i) == 0 || RecordOf(x, b, i) > 0x7FFFFFFEu) return false;
    return true;
  }
  for (int i = 0; i <= n; ++i) {
    std::uint32_t c = ChildOf(x, b, i);
    if (c == 0 || c >= NextFree(x) || c == static_cast<std::uint32_t>(b.number)) return false;
  }
  return true;
}

int PathDepth(const NdxIndexFile& x) {
  int d = 0;
  for (Slot b = x.path; b != kNoSlot; b = PoolLinks(g_dbf.blocks, b).prev) ++d;
  return d;
}

// Reads block number onto the path below its head (a saved copy comes back
// from the saved list); the block's slot, or kNoSlot after a report.
Slot ReadBlock(Slot ix, std::uint32_t number) {
  NdxIndexFile* x = &IndexAt(ix);
  if (PathDepth(*x) >= kMaxDepth) {
    DbfReportError(kDbfErrIndexDamaged);
    return kNoSlot;
  }
  Slot b = kNoSlot;
  // A saved copy must be preferred to the file, for it may hold changes not yet written. It keeps
  // its old entry, so the caller has to set the position.
  for (Slot s = x->oldestSaved; s != kNoSlot; s = PoolLinks(g_dbf.blocks, s).next)
    if (BlockAt(s).number == static_cast<std::int32_t>(number)) b = s;
  if (b != kNoSlot) {
    UnlinkSaved(*x, b);
  } else {
    b = TakeBuffer(ix);
    if (b == kNoSlot) return kNoSlot;
    x = &IndexAt(ix);
    NdxBlock& blk = BlockAt(b);
    blk.number = static_cast<std::int32_t>(number);
    blk.changed = 0;
    blk.entry = 0;
    long got = DbfReadAt(x->handle, static_cast<std::int64_t>(number) * kNdxBlockSize, blk.data, kNdxBlockSize);
    if (got != kNdxBlockSize || !ValidBlock(*x, blk)) {
      FreeBlock(b);
      DbfReportError(got != kNdxBlockSize ? kDbfErrRead : kDbfErrIndexDamaged);
      return kNoSlot;
    }
  }
  PoolLink(g_dbf.blocks, x->path, b);
  x->path = b;
  return b;
}

// The head goes to the saved list with any changes unwritten. Its parent becomes the head, with
// its entry still on the pointer to the block just left.
void GoUp(Slot ix) {
  NdxIndexFile& x = IndexAt(ix);
  Slot b = x.path;
  if (b == kNoSlot) return;
  x.path = PoolLinks(g_dbf.blocks, b).prev;
  PoolUnlink(g_dbf.blocks, b);
  LinkNewest(x, b);
}

// The leaf goes first and the root last, so the root is this index's newest saved block and the
// last of them that TakeBuffer would reuse.
void ClearPath(Slot ix) {
  while (IndexAt(ix).path != kNoSlot) GoUp(ix);
}

// The path holds the root alone.
bool ToRoot(Slot ix) {
  ClearPath(ix);
  // Read from the header each time, because a root split in InsertEntry changes it.
  std::uint32_t root = Root(IndexAt(ix));
  return ReadBlock(ix, root) != kNoSlot;
}

bool IsRoot(Slot b) { return PoolLinks(g_dbf.blocks, b).prev == kNoSlot; }

// Down from the head's current entry to its child, positioned at its first
// entry, or at its last (the extra entry of a branch, the last key of a leaf).
bool Descend(Slot ix, bool last) {
  NdxIndexFile& x = IndexAt(ix);
  NdxBlock& head = BlockAt(x.path);
  Slot b = ReadBlock(ix, ChildOf(x, head, head.entry));
  if (b == kNoSlot) return false;
  NdxIndexFile& y = IndexAt(ix);
  NdxBlock& blk = BlockAt(b);
  int n = Count(blk);
  // For a block with 3 keys the last position is 3 on a branch, its fourth pointer, and 2 on a
  // leaf. The max keeps an empty leaf at 0 instead of -1.
  blk.entry = static_cast<std::int16_t>(!last ? 0 : IsLeaf(y, blk) ? std::max(n - 1, 0) : n);
  return true;
}

// From the root to the first (last) leaf entry.
bool DownToEdge(Slot ix, bool last) {
  if (!ToRoot(ix)) return false;
  for (;;) {
    NdxIndexFile& x = IndexAt(ix);
    NdxBlock& b = BlockAt(x.path);
    int n = Count(b);
    if (IsLeaf(x, b)) {
      b.entry = static_cast<std::int16_t>(last ? std::max(n - 1, 0) : 0);
      return true;
    }
    b.entry = static_cast<std::int16_t>(last ? n : 0);
    if (!Descend(ix, last)) return false;
  }
}

// One key on (or back) through the leaves: 1 moved, 0 at the edge of the
// index (the path is left where it was), -1 after a report.
int StepEntry(Slot ix, int dir) {
  // A copy of the path's positions, to put back when the edge is reached.
  struct Level {
    std::uint32_t number;
    std::int16_t entry;
  };
  std::vector<Level> saved;
  {
    NdxIndexFile& x = IndexAt(ix);
    for (Slot b = x.path; b != kNoSlot; b = PoolLinks(g_dbf.blocks, b).prev)
      saved.push_back({static_cast<std::uint32_t>(BlockAt(b).number), BlockAt(b).entry});
  }
  for (int guard = 0; guard < 1 << 20; ++guard) {
    NdxIndexFile& x = IndexAt(ix);
    NdxBlock& leaf = BlockAt(x.path);
    int n = Count(leaf);
    int next = leaf.entry + dir;
    if (IsLeaf(x, leaf) && next >= 0 && next < n) {
      leaf.entry = static_cast<std::int16_t>(next);
      return 1;
    }
    // Up to the first branch with an entry further on, then down its edge.
    bool found = false;
    while (!found) {
      if (IsRoot(IndexAt(ix).path)) break;
      GoUp(ix);
      NdxIndexFile& y = IndexAt(ix);
      NdxBlock& b = BlockAt(y.path);
      int e = b.entry + dir;
      // e may equal the count, which is the branch's extra pointer. From entry 2 of a branch with
      // 3 keys a step on goes to 3; the next step from there has to climb further.
      if (e >= 0 && e <= Count(b)) {
        b.entry = static_cast<std::int16_t>(e);
        found = true;
      }
    }
    if (!found) {
      // The edge: back to where the step started.
      if (!ToRoot(ix)) return -1;
      // saved was filled from leaf to root, so it is read backwards: set the root's entry, descend
      // to that child, set its entry, and so on to the leaf. Move and NdxAddKey count on finding
      // the old position after a 0.
      for (std::size_t i = saved.size(); i-- > 0;) {
        NdxIndexFile& y = IndexAt(ix);
        BlockAt(y.path).entry = saved[i].entry;
        if (i > 0 && !Descend(ix, false)) return -1;
        if (i > 0) BlockAt(IndexAt(ix).path).entry = saved[i - 1].entry;
      }
      return 0;
    }
    for (;;) {
      if (!Descend(ix, dir < 0)) return -1;
      NdxIndexFile& y = IndexAt(ix);
      NdxBlock& b = BlockAt(y.path);
      if (IsLeaf(y, b)) break;
    }
    NdxIndexFile& z = IndexAt(ix);
    NdxBlock& b = BlockAt(z.path);
    if (Count(b) > 0) return 1;
    // An empty leaf (a damaged or foreign index) is passed over.
    b.entry = static_cast<std::int16_t>(dir > 0 ? -1 : 0);
  }
  DbfReportError(kDbfErrIndexDamaged);
  return -1;
}

// The position of key (n bytes) from the root down: 0 exact, 1 a key that
// begins with it, 2 on the next greater key, 3 past the last key; -1.
int SeekInTree(Slot ix, const unsigned char* k, int n) {
  // A branch's key is an upper bound for the keys under its pointer. The search therefore goes
  // down at the first key not less than k, or at the extra pointer when k is greater than them
  // all.
  if (!ToRoot(ix)) return -1;
  for (;;) {
    NdxIndexFile& x = IndexAt(ix);
    NdxBlock& b = BlockAt(x.path);
    int count = Count(b);
    int result;
    if (count == 0) {
      b.entry = 0;
      result = 3;
    } else {
      // An equal entry is taken once the one before it is known to be less, which yields the first
      // of several equal keys. For B in A B B B C: mid 2 and mid 1 are equal and pull hi to 3 and
      // then 2, mid 0 is less and sets lo to 0, and mid 1 is then found.
      int lo = -1, hi = count, found = -1;
      while (lo < hi - 1) {
        int mid = (lo + hi) / 2;
        int c = CompareKey(x, k, n, KeyAt(x, b, mid));
        if (c < 0) {
          hi = mid;
        } else if (c > 0) {
          lo = mid;
        } else if (lo + 1 >= mid) {
          found = mid;
          break;
        } else {
          hi = mid + 1;
        }
      }
      if (found >= 0) {
        b.entry = static_cast<std::int16_t>(found);
        result = x.numeric || n >= x.keyLength ? 0 : 1;
      } else if (hi < count) {
        b.entry = static_cast<std::int16_t>(hi);
        result = 2;
      } else {
        b.entry = static_cast<std::int16_t>(count);
        result = 3;
      }
    }
    if (IsLeaf(x, b)) {
      if (result != 3) return result;
      // Past this leaf's keys: the next leaf may still hold greater ones.
      if (count > 0) b.entry = static_cast<std::int16_t>(count - 1);
      int moved = count > 0 ? StepEntry(ix, 1) : 0;
      if (moved < 0) return -1;
      NdxIndexFile& y = IndexAt(ix);
      NdxBlock& leaf = BlockAt(y.path);
      if (!moved) {
        // StepEntry has put the path back on the last key; the place after it is where NdxAddKey
        // appends.
        leaf.entry = static_cast<std::int16_t>(Count(leaf));
        return 3;
      }
      if (CompareKey(y, k, n, KeyAt(y, leaf, leaf.entry)) != 0) return 2;
      return y.numeric || n >= y.keyLength ? 0 : 1;
    }
    if (!Descend(ix, false)) return -1;
    // Descend positions at the first entry; the search of the child sets it.
  }
}

// Finds key (n bytes) with record: 0 found; 1 equal keys with other records
// then a different key; 4 the index ended; 2, 3 as from the search; -1.
int FindKeyRecord(Slot ix, const unsigned char* k, int n, std::int32_t record) {
  int r = SeekInTree(ix, k, n);
  if (r < 0 || r == 2 || r == 3) return r;
  for (;;) {
    NdxIndexFile& x = IndexAt(ix);
    NdxBlock& b = BlockAt(x.path);
    if (RecordOf(x, b, b.entry) == static_cast<std::uint32_t>(record)) return 0;
    int moved = StepEntry(ix, 1);
    if (moved < 0) return -1;
    if (!moved) return 4;
    NdxIndexFile& y = IndexAt(ix);
    NdxBlock& nb = BlockAt(y.path);
    // After a prefix match just the n bytes given are compared. A return of 1 leaves the path on
    // the first different key, so an insert there goes behind the equal ones; a return of 4 leaves
    // it on the last key.
    if (!SameKey(y, k, r == 1 ? n : y.keyLength, KeyAt(y, nb, nb.entry))) return 1;
  }
}

// out may be partly filled after a failure, so NdxLock reads into a buffer of its own and keeps
// the image it has.
bool ReadHeaderImage(NdxIndexFile& x, unsigned char* out) {
  for (int i = 0; i < kHeaderReadTries; ++i)
    if (DbfReadAt(x.handle, 0, out, kNdxHeaderImage) == kNdxHeaderImage) return true;
  return false;
}

// The header's fixed words as an index can use them.
bool HeaderUsable(const unsigned char* h) {
  // These words later size copies and file offsets. An entry needs 8 bytes besides its key, and a
  // block's entries have to fit in 504 bytes. Four keys a block let a split leave keys on both
  // sides, the limit on next keeps byte offsets below 2^31, and the zero byte ends the key
  // expression, which ExprCompile gets as C text.
  int keyLength = Get16(h + 12), perBlock = Get16(h + 14), entry = Get16(h + 18);
  std::uint32_t root = Get32(h), next = Get32(h + 4);
  return keyLength >= 1 && keyLength <= kNdxKeyMax && entry >= keyLength + 8 && perBlock >= 4 && perBlock <= 50 &&
         perBlock * entry <= 504 && root >= 1 && root < next && next < 0x7FFFFFFFu / kNdxBlockSize &&
         std::memchr(h + 24, 0, kNdxHeaderImage - 24) != nullptr;
}

void UnlinkFromFile(Slot ix) {
  NdxIndexFile& x = IndexAt(ix);
  DbfDataFile& f = FileAt(x.dataFile);
  if (f.firstIndex == ix) f.firstIndex = x.links.next;
  if (f.selectedIndex == ix) f.selectedIndex = kNoSlot;
  PoolUnlink(g_dbf.indexes, ix);
}

void JoinFile(Slot ix, Slot file) {
  DbfDataFile& f = FileAt(file);
  NdxIndexFile& x = IndexAt(ix);
  // The index goes to the front of the list and is selected, so the newest one in the list is also
  // what SeekIndex falls back on when none is selected.
  x.links.prev = kNoSlot;
  x.links.next = f.firstIndex;
  if (f.firstIndex != kNoSlot) IndexAt(f.firstIndex).links.prev = ix;
  f.firstIndex = ix;
  f.selectedIndex = ix;
}

bool FullIndexName(const char* name, std::string* full) {
  std::string withExt;
  return DbfDefaultExtension(&withExt, name, ".NDX") && DbfCanonicalPath(full, withExt);
}

Slot FindByPath(const std::string& full) {
  for (Slot f = g_dbf.firstFile; f != kNoSlot; f = FileAt(f).links.next)
    for (Slot ix = FileAt(f).firstIndex; ix != kNoSlot; ix = IndexAt(ix).links.next)
      if (DbfSamePath(IndexAt(ix).name, full.c_str())) return ix;
  return kNoSlot;
}

// Evaluates the key on a blank record (the record itself waits in the second
// buffer): its type, or 0 after a report.
char ProbeKey(unsigned char* key, int* length) {
  DbfDataFile* f = DbfCurrent();
  // The key's type and length are wanted whatever record is current, hence the blanks. The record
  // is put back before the result is tested, so a failed evaluation does not leave it blank. What
  // record2 held is lost.
  std::memcpy(f->record2, f->record, f->recordLength);
  std::memset(f->record, ' ', f->recordLength);
  const unsigned char* r = ExprEvaluateKey(key);
  f = DbfCurrent();
  std::memcpy(f->record, f->record2, f->recordLength);
  if (!r) return 0;
  *length = ExprResultLength();
  return ExprResultType();
}

void FreeEntry(Slot ix) {
  NdxIndexFile& x = IndexAt(ix);
  ExprFree(x.key);
  x.key = nullptr;
  x.inUse = false;
  PoolFree(&g_dbf.indexes, ix);
}

// Inserts entry (entrySize bytes) at the current entry of the path's head,
// splitting full blocks upwards.
bool InsertEntry(Slot ix, const unsigned char* entry) {
  unsigned char carry[kNdxEntryMax] = {};
  for (;;) {
    NdxIndexFile* x = &IndexAt(ix);
    Slot bs = x->path;
    NdxBlock* b = &BlockAt(bs);
    int es = x->entrySize;
    int n = Count(*b);
    int pos = b->entry;
    bool leaf = IsLeaf(*x, *b);
    // The entries from at on move up one, a branch's extra entry with them.
    auto insertInto = [&](NdxBlock& blk, int at) {
      int count = Count(blk);
      // Inserting at 2 in a block of 5 keys moves 3 entries in a leaf and 4 in a branch.
      int moving = count - at + (leaf ? 0 : 1);
      unsigned char* p = EntryAt(*x, blk, at);
      std::memmove(p + es, p, static_cast<std::size_t>(std::max(moving, 0)) * es);
      std::memcpy(p, entry, es);
      SetCount(blk, count + 1);
      blk.changed = 1;
    };
    // No ancestor needs a new key here: the search came down under a bound not less than this key,
    // or by the last pointer.
    if (n < x->keysPerBlock) {
      insertInto(*b, pos);
      return true;
    }
    // Split: the lower half moves to a new block, the upper stays.
    Slot ns = TakeBuffer(ix);
    if (ns == kNoSlot) return false;
    x = &IndexAt(ix);
    b = &BlockAt(bs);
    NdxBlock& nb = BlockAt(ns);
    // The number comes from the header's next free block, which just grows; blocks that
    // RemoveEntry empties are not handed out again.
    std::uint32_t newNumber = NextFree(*x);
    Put32(x->header + 4, newNumber + 1);
    // For n = 5, d is 2. A leaf gives entries 0 and 1 to the new block and keeps three. A branch
    // gives pointers 0 and 1, of which 1 becomes the extra pointer, so the new count is 1 and its
    // key goes up to the parent; pointers 2 to 5 stay.
    int d = n / 2;
    std::memset(nb.data, 0, sizeof nb.data);
    nb.number = static_cast<std::int32_t>(newNumber);
    nb.changed = 1;
    nb.entry = 0;
    std::memcpy(EntryAt(*x, nb, 0), EntryAt(*x, *b, 0), static_cast<std::size_t>(d) * es);
    SetCount(nb, leaf ? d : d - 1);
    // The old block keeps its number and its greatest key, so the pointer that leads to it stays
    // right. The parent needs one more entry in front of that, with the lower half's greatest key.
    unsigned char parent[kNdxEntryMax] = {};
    std::memcpy(parent + 8, KeyAt(*x, *b, d - 1), x->keyLength);
    Put32(parent, newNumber);
    int keep = n - d + (leaf ? 0 : 1);
    std::memmove(EntryAt(*x, *b, 0), EntryAt(*x, *b, d), static_cast<std::size_t>(keep) * es);
    std::memset(EntryAt(*x, *b, keep), 0, sizeof b->data - kEntriesAt - static_cast<std::size_t>(keep) * es);
    SetCount(*b, n - d);
    b->changed = 1;
    // An entry at d goes first into the upper half. A lower one goes before the new block's last
    // entry, so the key taken for the parent is still that block's greatest.
    if (pos < d) {
      insertInto(nb, pos);
    } else {
      insertInto(*b, pos - d);
    }
    // Linked once it is filled and marked changed, because from here on TakeBuffer may write it
    // out and reuse its buffer. nb must not be used after the next TakeBuffer.
    LinkNewest(*x, ns);
    if (IsRoot(bs)) {
      // A new root above the old one: the new block's entry, then the old block.
      Slot rs = TakeBuffer(ix);
      if (rs == kNoSlot) return false;
      x = &IndexAt(ix);
      b = &BlockAt(bs);
      NdxBlock& rb = BlockAt(rs);
      std::uint32_t rootNumber = NextFree(*x);
      Put32(x->header + 4, rootNumber + 1);
      std::memset(rb.data, 0, sizeof rb.data);
      rb.number = static_cast<std::int32_t>(rootNumber);
      rb.changed = 1;
      rb.entry = 0;
      // The new root has one key and two pointers: entry 0 leads to the lower half, the bare
      // pointer in entry 1 to the old root. The path still starts at the old root until the caller
      // clears it.
      std::memcpy(EntryAt(*x, rb, 0), parent, es);
      Put32(EntryAt(*x, rb, 1), static_cast<std::uint32_t>(b->number));
      SetCount(rb, 1);
      Put32(x->header, rootNumber);
      LinkNewest(*x, rs);
      return true;
    }
    // The parent's entry still points at the block just split, so inserting there puts the new
    // block right before it.
    GoUp(ix);
    std::memcpy(carry, parent, sizeof carry);
    entry = carry;
  }
}

// The key of the path's last entry replaces the key of the first ancestor
// entry that is not its block's last pointer.
void CarryLastKey(Slot ix, const unsigned char* key) {
  NdxIndexFile& x = IndexAt(ix);
  // Starts above the head. An ancestor on its extra pointer has no key for this child, so the
  // bound lies higher up; if none is found, the block is at the right edge of the tree and has no
  // bound.
  for (Slot s = PoolLinks(g_dbf.blocks, x.path).prev; s != kNoSlot; s = PoolLinks(g_dbf.blocks, s).prev) {
    NdxBlock& b = BlockAt(s);
    if (b.entry < Count(b)) {
      std::memcpy(KeyAt(x, b, b.entry), key, x.keyLength);
      b.changed = 1;
      return;
    }
  }
}

// Removes the path head's current entry, and upwards the entries of blocks it empties.
bool RemoveEntry(Slot ix) {
  for (;;) {
    NdxIndexFile& x = IndexAt(ix);
    NdxBlock& b = BlockAt(x.path);
    int es = x.entrySize;
    int n = Count(b);
    int pos = b.entry;
    bool leaf = IsLeaf(x, b);
    int pointers = leaf ? n : n + 1;
    bool last = pos == pointers - 1;
    // Removing 30 from a leaf of 10, 20, 30 makes 20 the greatest key, and the ancestor's bound is
    // lowered to it. On a branch, the key before the removed extra pointer serves in the same way.
    if (last && pointers > 1) {
      unsigned char key[kNdxKeyMax];
      std::memcpy(key, KeyAt(x, b, pos - 1), x.keyLength);
      CarryLastKey(ix, key);
    }
    unsigned char* p = EntryAt(x, b, pos);
    // The last pointer is going: zeros make the block an empty leaf, and unless it is the root the
    // next round removes the pointer to it from the parent. Blocks that merely run low are not
    // merged.
    if (pointers == 1) {
      std::memset(b.data, 0, sizeof b.data);
    } else if (!leaf && last) {
      // The entry before becomes the extra pointer; its key is no longer used.
      SetCount(b, n - 1);
    } else {
      std::memmove(p, p + es, static_cast<std::size_t>(pointers - pos - 1) * es);
      std::memset(EntryAt(x, b, pointers - 1), 0, es);
      SetCount(b, n - 1);
    }
    b.changed = 1;
    if (pointers > 1) return true;
    if (IsRoot(x.path)) return true;  // an emptied root stays as an empty leaf
    GoUp(ix);
  }
}

}  // namespace

Slot NdxFind(const char* name) {
  std::string full;
  if (!g_dbf.initialised || !FullIndexName(name, &full)) return kNoSlot;
  return FindByPath(full);
}

Slot NdxOpen(const char* name) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return kNoSlot;
  Slot file = DbfCurrentNumber();
  std::string full;
  if (!FullIndexName(name, &full)) {
    DbfReportError(kDbfErrOpen);
    return kNoSlot;
  }
  Slot found = FindByPath(full);
  // An index already open is returned as it is, even when it belongs to another data file; it is
  // neither joined to the current file nor selected.
  if (found != kNoSlot) return found;
  Slot ix = PoolAlloc(&g_dbf.indexes, kNoSlot);
  if (ix == kNoSlot) return kNoSlot;
  NdxIndexFile& x = IndexAt(ix);
  x.inUse = true;
  std::memcpy(x.name, full.c_str(), full.size() + 1);
  x.path = x.oldestSaved = x.newestSaved = kNoSlot;
  x.dataFile = file;
  x.share = kShare;
  x.handle = DbfOpenFile(x.name, kDbfOpenExisting, &x.readOnly);
  if (x.handle == plat::kNoFile) {
    FreeEntry(ix);
    return kNoSlot;
  }
  auto fail = [&](int code) {
    // Serves failures before JoinFile, so there is no list to unlink from. Code 0 is for errors
    // the expression code has already reported.
    NdxIndexFile& y = IndexAt(ix);
    DbfCloseFile(y.handle);
    FreeEntry(ix);
    if (code) DbfReportError(code);
    return kNoSlot;
  };
  if (!ReadHeaderImage(x, x.header)) return fail(kDbfErrRead);
  if (!HeaderUsable(x.header)) return fail(kDbfErrNotIndex);
  x.keyLength = static_cast<std::int16_t>(Get16(x.header + 12));
  x.keysPerBlock = static_cast<std::int16_t>(Get16(x.header + 14));
  x.numeric = Get16(x.header + 16) != 0;
  x.entrySize = static_cast<std::int16_t>(Get16(x.header + 18));
  x.unique = Get16(x.header + 22) != 0;
  x.seen = Counter(x);
  unsigned char* key = nullptr;
  if (ExprCompile(reinterpret_cast<const char*>(x.header + 24), &key) < 0) return fail(0);
  IndexAt(ix).key = key;
  int length = 0;
  char type = ProbeKey(key, &length);
  NdxIndexFile& y = IndexAt(ix);
  if (!type) return fail(0);
  if (type == 'L') return fail(kDbfErrLogicalKey);
  // The header must agree with what the expression gives now: character keys of exactly the same
  // length, or 8-byte doubles for numbers and dates. An index on a character field that has since
  // been widened is refused here.
  if ((type == 'C') == y.numeric || (type == 'C' && length != y.keyLength) || (type != 'C' && y.keyLength != 8))
    return fail(kDbfErrKeyChanged);
  // The header tells just numeric or not, while NdxSeekText has to know a date from a number.
  y.keyType = type;
  y.locked = 0;
  JoinFile(ix, file);
  return ix;
}

Slot NdxSelect(Slot index) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return kNoSlot;
  Slot old = f->selectedIndex;
  if (old != kNoSlot) NdxFlush(old);
  f = DbfCurrent();
  f->selectedIndex = kNoSlot;
  // A slot that is not in this file's list, kNoSlot included, leaves no index selected.
  for (Slot ix = f->firstIndex; ix != kNoSlot; ix = IndexAt(ix).links.next)
    if (ix == index) f->selectedIndex = index;
  return old;
}

int NdxClose(Slot index) {
  NdxIndexFile* x = IndexEntry(index);
  if (!x) {
    DbfReportError(kDbfErrCloseIndex);
    return -1;
  }
  bool inList = false;
  for (Slot s = FileAt(x->dataFile).firstIndex; s != kNoSlot; s = IndexAt(s).links.next) inList |= s == index;
  if (g_dbf.rover == index) g_dbf.rover = kNoSlot;
  // Blocks are written and dropped first, which leaves NdxFlush the header and the lock; both need
  // the handle still open. The entry is freed even when -1 comes back, so the loop in NdxCloseAll
  // moves on.
  bool ok = DropBlocks(index, true);
  ok = NdxFlush(index) == 0 && ok;
  x = &IndexAt(index);
  DbfCloseFile(x->handle);
  if (inList) UnlinkFromFile(index);
  FreeEntry(index);
  if (!ok || !inList) {
    DbfReportError(kDbfErrCloseIndex);
    return -1;
  }
  return 0;
}

int NdxCloseAll(Slot file) {
  int rc = 0;
  while (FileAt(file).firstIndex != kNoSlot)
    if (NdxClose(FileAt(file).firstIndex) != 0) rc = -1;
  return rc;
}

int NdxLock(Slot index, bool wait) {
  NdxIndexFile* x = IndexEntry(index);
  if (!x) return -1;
  // Locks do not nest: a call on a locked index returns at once, and one NdxFlush releases it.
  if (x->locked) return 0;
  int rc = DbfLockRange(x->handle, kDbfLockBase, 1, wait);
  if (rc) return rc;
  x = &IndexAt(index);
  unsigned char h[kNdxHeaderImage];
  // The sizes were copied into the entry when the index was opened and are not taken anew here, so
  // a file whose sizes have changed is refused.
  int error = !ReadHeaderImage(*x, h) ? kDbfErrRead
              : !HeaderUsable(h) || Get16(h + 12) != Get16(x->header + 12) ||
                      Get16(h + 14) != Get16(x->header + 14) || Get16(h + 16) != Get16(x->header + 16) ||
                      Get16(h + 18) != Get16(x->header + 18)
                  ? kDbfErrIndexDamaged
                  : 0;
  if (error) {
    DbfUnlockRange(x->handle, kDbfLockBase, 1);
    DbfReportError(error);
    return -1;
  }
  x->locked = -1;
  // The same counter: the file holds what this program last read or wrote, and
  // its own image (with any change a failed flush left) stands.
  if (Get32(h + 8) == x->seen) return 0;
  // Another program changed the index: what this one cached is stale, and a
  // change of its own that never reached the file is not written over theirs.
  std::memcpy(x->header, h, kNdxHeaderImage);
  x->unique = Get16(h + 22) != 0;
  x->seen = Counter(*x);
  // The path goes with the cache; Move then finds the current record again by its key.
  if (!DropBlocks(index, false)) DbfReportError(kDbfErrIndexOutOfDate);
  return 0;
}

int NdxFlush(Slot index) {
  if (index == kNoSlot) {
    DbfDataFile* f = DbfCurrent();
    if (!f) return 0;
    int rc = 0;
    for (Slot ix = f->firstIndex; ix != kNoSlot; ix = IndexAt(ix).links.next)
      if (NdxFlush(ix) != 0) rc = -1;
    return rc;
  }
  NdxIndexFile* x = IndexEntry(index);
  if (!x) return -1;
  int rc = 0;
  for (Slot list : {x->path, x->newestSaved})
    for (Slot b = list; b != kNoSlot; b = PoolLinks(g_dbf.blocks, b).prev)
      if (BlockAt(b).changed && !WriteBlock(*x, BlockAt(b))) rc = -1;
  // Without the lock the header is left alone. After a failed write seen stays behind the counter,
  // so the next locked flush tries the header again. The lock itself is given up either way.
  if (x->locked) {
    // The header goes out only after every block it may lead to.
    if (rc == 0 && Counter(*x) != x->seen) {
      if (DbfWriteAt(x->handle, 0, x->header, kNdxHeaderImage) != kNdxHeaderImage) {
        DbfReportError(kDbfErrWrite);
        rc = -1;
      } else {
        x->seen = Counter(*x);
      }
    }
    if (DbfUnlockRange(x->handle, kDbfLockBase, 1) != 0) rc = -1;
    x->locked = 0;
  }
  return rc;
}

int NdxLockOrder(Slot file, Slot* out, int max) {
  std::vector<Slot> all;
  for (Slot ix = FileAt(file).firstIndex; ix != kNoSlot; ix = IndexAt(ix).links.next) all.push_back(ix);
  // Sorting by path, with ASCII letters taken as capitals, gives the same order however the
  // indexes were opened. Programs that lock several indexes in one common order do not end up
  // waiting for each other.
  std::sort(all.begin(), all.end(), [](Slot a, Slot b) {
    const char* x = IndexAt(a).name;
    const char* y = IndexAt(b).name;
    for (; *x && *y; ++x, ++y) {
      char p = *x >= 'a' && *x <= 'z' ? static_cast<char>(*x - 32) : *x;
      char q = *y >= 'a' && *y <= 'z' ? static_cast<char>(*y - 32) : *y;
      if (p != q) return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
    }
    return *y != 0 && *x == 0;
  });
  int n = static_cast<int>(all.size());
  for (int i = 0; i < n && i < max; ++i) out[i] = all[i];
  // The full number, even above max, so the caller can tell that out was too small.
  return n;
}

bool NdxKeyOfRecord(Slot index, NdxKey* key) {
  NdxIndexFile* x = IndexEntry(index);
  if (!x) return false;
  const unsigned char* r = ExprEvaluateKey(x->key);
  if (!r) return false;
  x = &IndexAt(index);
  char type = ExprResultType();
  if (type == 'L') return Fail(kDbfErrLogicalKey);
  if ((type == 'C') == x->numeric) return Fail(kDbfErrKeyChanged);
  if (type == 'C') {
    // A result of 7 bytes for a 10-byte key gets 3 blanks, and a longer one is cut. NdxAddKey
    // copies keyLength bytes, so the whole width must be filled.
    int n = std::min(ExprResultLength(), static_cast<int>(x->keyLength));
    std::memcpy(key->bytes, r, n);
    std::memset(key->bytes + n, ' ', x->keyLength - n);
    key->length = x->keyLength;
    return true;
  }
  double d;
  if (type == 'D') {
    // Dates become day numbers in a double, so they are stored and compared like numbers.
    if (DbfDateToJulian(reinterpret_cast<const char*>(r), &d) == -1) return Fail(kDbfErrIllegalDate);
  } else {
    std::memcpy(&d, r, sizeof d);
  }
  std::memcpy(key->bytes, &d, sizeof d);
  key->length = 8;
  return true;
}

namespace {

// A failed operation leaves the index unlocked.
int Released(Slot index, int rc) {
  // NdxFlush is what releases the lock. After a success with a record found, the lock is left for
  // a later flush.
  if (rc < 0 && IndexEntry(index)) NdxFlush(index);
  return rc;
}

// Reads the record of the path's current entry: 0, or -1.
int ReadEntryRecord(Slot ix) {
  NdxIndexFile& x = IndexAt(ix);
  NdxBlock& b = BlockAt(x.path);
  std::int32_t record = static_cast<std::int32_t>(RecordOf(x, b, b.entry));
  return DbfReadRecord(record);
}

int AtEndOfFile(bool alsoBegin) {
  DbfDataFile* f = DbfCurrent();
  std::int32_t count = DbfRecordCount();
  f = DbfCurrent();
  std::memset(f->record, ' ', f->recordLength);
  // With 12 records the position becomes 13, one past the last; a failed count gives 1.
  f->current = (count < 0 ? 0 : count) + 1;
  f->atEnd = 1;
  if (alsoBegin) f->atBegin = 1;
  return 3;
}

int Seek(Slot ix, const unsigned char* k, int n) {
  if (NdxLock(ix, true) != 0) return -1;
  int r = SeekInTree(ix, k, n);
  if (r < 0) return r;
  DbfDataFile* f = DbfCurrent();
  f->atBegin = f->atEnd = 0;
  if (r == 3) {
    NdxFlush(ix);
    return AtEndOfFile(DbfRecordCount() == 0);
  }
  if (ReadEntryRecord(ix) != 0) return -1;
  int reject = DbfFiltersReject();
  if (reject < 0) return -1;
  if (!reject) return r;
  // The record found is filtered out, so DbfSkip moves on. The key reached may differ from the one
  // sought, so the answer is worked out anew from the path's entry.
  int s = DbfSkip(1);
  if (s != 0) return s < 0 ? s : 3;
  NdxIndexFile& x = IndexAt(ix);
  NdxBlock& b = BlockAt(x.path);
  const unsigned char* now = KeyAt(x, b, b.entry);
  if (x.numeric) return KeyDouble(k) == KeyDouble(now) ? 0 : 2;
  int len = std::min<int>(n, x.keyLength);
  if (std::memcmp(k, now, len) != 0) return 2;
  return n >= x.keyLength ? 0 : 1;
}

Slot SeekIndex() {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return kNoSlot;
  Slot ix = f->selectedIndex != kNoSlot ? f->selectedIndex : f->firstIndex;
  if (ix == kNoSlot) DbfReportError(kDbfErrNoIndex);
  return ix;
}

}  // namespace

int NdxSeekText(const char* text) {
  Slot ix = SeekIndex();
  if (ix == kNoSlot) return -1;
  NdxIndexFile& x = IndexAt(ix);
  if (x.numeric) {
    double d;
    if (x.keyType == 'D') {
      // A shorter date text is filled with blanks to 8 characters and a longer one is cut.
      char date[9] = "        ";
      std::memcpy(date, text, strnlen(text, 8));
      if (DbfDateToJulian(date, &d) == -1) {
        DbfReportError(kDbfErrIllegalDate);
        return -1;
      }
    } else {
      d = DbfTextToDouble(text, std::strlen(text));
    }
    return NdxSeekDouble(d);
  }
  // The text is cut to the key length but not padded: SMI stays 3 bytes and finds the first key
  // that begins with it, with result 1.
  int n = static_cast<int>(std::min<std::size_t>(std::strlen(text), x.keyLength));
  return Released(ix, Seek(ix, reinterpret_cast<const unsigned char*>(text), n));
}

int NdxSeekDouble(double value) {
  Slot ix = SeekIndex();
  if (ix == kNoSlot) return -1;
  if (!IndexAt(ix).numeric) return 3;
  unsigned char k[8];
  std::memcpy(k, &value, sizeof value);
  return Released(ix, Seek(ix, k, 8));
}

// Returns 0 when added, 1 when a unique index has the key for another record, 2 when key and
// record are already there, -1 on failure. Changed blocks and the lock are left for NdxFlush.
int NdxAddKey(Slot index, const NdxKey& key, std::int32_t record) {
  if (!IndexEntry(index) || NdxLock(index, true) != 0) return -1;
  int r = FindKeyRecord(index, key.bytes, key.length, record);
  if (r < 0) return -1;
  if (r == 0) return 2;
  if ((r == 1 || r == 4) && IndexAt(index).unique) return 1;
  NdxIndexFile& x = IndexAt(index);
  NdxBlock& leaf = BlockAt(x.path);
  // After 4 the path stands on the last equal key, so the position is moved behind it.
  if (r == 3 || r == 4) leaf.entry = static_cast<std::int16_t>(Count(leaf));
  // The raised counter makes NdxFlush write the header, and makes other programs drop their cached
  // blocks at their next lock.
  Put32(x.header + 8, Counter(x) + 1);
  // The child number stays 0, which keeps the block a leaf when the entry lands at position 0.
  unsigned char entry[kNdxEntryMax] = {};
  Put32(entry + 4, static_cast<std::uint32_t>(record));
  std::memcpy(entry + 8, key.bytes, x.keyLength);
  bool ok = InsertEntry(index, entry);
  // After a root split the path no longer starts at the root, so the next search must begin
  // afresh.
  ClearPath(index);
  return ok ? 0 : -1;
}

int NdxRemoveKey(Slot index, const NdxKey& key, std::int32_t record) {
  if (!IndexEntry(index) || NdxLock(index, true) != 0) return -1;
  int r = SeekInTree(index, key.bytes, key.length);
  if (r < 0) return -1;
  if (r == 2 || r == 3) return 1;
  for (;;) {
    NdxIndexFile& x = IndexAt(index);
    NdxBlock& b = BlockAt(x.path);
    // The search goes by collation and may stop on a key with other bytes, so the bytes are
    // compared from the first entry on.
    if (!SameKey(x, key.bytes, x.keyLength, KeyAt(x, b, b.entry))) return 1;
    if (RecordOf(x, b, b.entry) == static_cast<std::uint32_t>(record)) break;
    int moved = StepEntry(index, 1);
    if (moved < 0) return -1;
    if (!moved) return 1;
  }
  NdxIndexFile& x = IndexAt(index);
  Put32(x.header + 8, Counter(x) + 1);
  bool ok = RemoveEntry(index);
  ClearPath(index);
  return ok ? 0 : -1;
}

namespace {

int Edge(Slot index, bool last) {
  if (!IndexEntry(index) || NdxLock(index, true) != 0) return -1;
  if (!DownToEdge(index, last)) return -1;
  DbfDataFile* f = DbfCurrent();
  f->atBegin = f->atEnd = 0;
  NdxIndexFile& x = IndexAt(index);
  // An empty leaf at the edge is stepped over inwards. If there is no key that way either, the
  // index is empty and both edge flags are set.
  if (Count(BlockAt(x.path)) == 0) {
    int moved = StepEntry(index, last ? -1 : 1);
    if (moved < 0) return -1;
    if (!moved) {
      NdxFlush(index);
      return AtEndOfFile(true);
    }
  }
  return ReadEntryRecord(index);
}

int Move(Slot index, std::int32_t count);

}  // namespace

int NdxFirst(Slot index) { return Released(index, Edge(index, false)); }
int NdxLast(Slot index) { return Released(index, Edge(index, true)); }
int NdxMove(Slot index, std::int32_t count) { return Released(index, Move(index, count)); }

namespace {

int Move(Slot index, std::int32_t count) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f || !IndexEntry(index)) return -1;
  // 64 bits, since the most negative 32-bit count has no positive counterpart.
  std::int64_t steps = count < 0 ? -static_cast<std::int64_t>(count) : count;
  int dir = count < 0 ? -1 : 1;
  if (f->atEnd) {
    if (dir > 0) return 3;
    // From past the end, the first step back is the last record: a count of -3 takes it and then
    // two more steps.
    int rc = NdxLast(index);
    if (rc != 0 || --steps == 0) return rc;
  }
  if (NdxLock(index, true) != 0) return -1;
  // The index's position must be the current record's; else it is found again.
  f = DbfCurrent();
  NdxIndexFile* x = &IndexAt(index);
  bool onRecord = false;
  if (x->path != kNoSlot) {
    NdxBlock& b = BlockAt(x->path);
    onRecord = IsLeaf(*x, b) && b.entry < Count(b) &&
               RecordOf(*x, b, b.entry) == static_cast<std::uint32_t>(f->current);
  }
  if (!onRecord) {
    // The position is lost after ClearPath, or when the current record was chosen without this
    // index. The key is built from the record now in the buffer and must be found together with
    // its record number.
    NdxKey key;
    if (!NdxKeyOfRecord(index, &key)) return -1;
    int r = FindKeyRecord(index, key.bytes, key.length, DbfCurrent()->current);
    if (r < 0) return -1;
    if (r != 0) {
      NdxFlush(index);
      DbfReportError(kDbfErrIndexOutOfDate);
      return -3;
    }
  }
  std::int64_t moved = 0;
  while (moved < steps) {
    int s = StepEntry(index, dir);
    if (s < 0) return -1;
    if (!s) break;
    ++moved;
  }
  f = DbfCurrent();
  f->atBegin = f->atEnd = 0;
  if (moved == steps) return ReadEntryRecord(index);
  if (dir > 0) {
    NdxFlush(index);
    return AtEndOfFile(false);
  }
  // From the third key with a count of -5, two steps reach the first key; its record is read and 1
  // returned. atBegin is set after the read.
  int rc = ReadEntryRecord(index);
  DbfCurrent()->atBegin = 1;
  return rc == 0 ? 1 : rc;
}

}  // namespace

Slot CreateNdxIndex(const char* dataFileName, const char* expression) {
  DbfDataFile* f = DbfCurrent();
  std::string name = dataFileName ? dataFileName : "";
  std::size_t cut = name.find_last_of("\\/:");
  std::size_t dot = name.rfind('.');
  // The dot counts when it stands after the last separator: CUST.DBF becomes CUST.NDX, while
  // DATA.OLD\CUST keeps its directory and becomes DATA.OLD\CUST.NDX.
  if (dot != std::string::npos && (cut == std::string::npos || dot > cut)) name.resize(dot);
  name += ".NDX";
  std::string full;
  if (!f || !g_dbf.initialised || !expression || !DbfCanonicalPath(&full, name) || FindByPath(full) != kNoSlot ||
      std::strlen(expression) > 255) {
    DbfReportError(kDbfErrCreate);
    return kNoSlot;
  }
  Slot file = DbfCurrentNumber();
  Slot ix = PoolAlloc(&g_dbf.indexes, kNoSlot);
  if (ix == kNoSlot) return kNoSlot;
  NdxIndexFile& x = IndexAt(ix);
  x.inUse = true;
  std::memcpy(x.name, full.c_str(), full.size() + 1);
  x.path = x.oldestSaved = x.newestSaved = kNoSlot;
  x.dataFile = file;
  x.share = kShare;
  // Block 0 is the header, so the root is block 1 and the next free block is 2.
  Put32(x.header + 0, 1);
  Put32(x.header + 4, 2);
  Put32(x.header + 8, 1);
  std::memcpy(x.header + 24, expression, std::strlen(expression));
  x.handle = DbfOpenFile(x.name, kDbfOpenCreate);
  if (x.handle == plat::kNoFile) {
    FreeEntry(ix);
    return kNoSlot;
  }
  // A file this call made and could not finish is taken away again.
  auto fail = [&](int code) {
    NdxIndexFile& y = IndexAt(ix);
    DbfCloseFile(y.handle);
    plat::CurrentEnv()->FileRemove(y.name);
    FreeEntry(ix);
    if (code) DbfReportError(code);
    return kNoSlot;
  };
  unsigned char* key = nullptr;
  if (ExprCompile(expression, &key) < 0) return fail(0);
  IndexAt(ix).key = key;
  int length = 0;
  char type = ProbeKey(key, &length);
  if (!type) return fail(0);
  if (type == 'L') return fail(kDbfErrLogicalKey);
  bool numeric = type != 'C';
  int keyLength = numeric ? 8 : length;
  if (keyLength < 1 || keyLength > kNdxKeyMax) return fail(kDbfErrKeyLength);
  // A 10-byte key is rounded up to 12 and takes 20 bytes with the two numbers, so 504 / 20 = 25
  // fit in a block. HeaderUsable asks for at least 4.
  int entrySize = (keyLength + 3) / 4 * 4 + 8;
  int perBlock = 504 / entrySize;
  if (perBlock <= 3) return fail(kDbfErrNotIndex);
  NdxIndexFile& y = IndexAt(ix);
  Put16(y.header + 12, static_cast<std::uint32_t>(keyLength));
  Put16(y.header + 14, static_cast<std::uint32_t>(perBlock));
  Put16(y.header + 16, numeric ? 1 : 0);
  Put16(y.header + 18, static_cast<std::uint32_t>(entrySize));
  Put16(y.header + 22, 256);
  // The second block stays zero and is the empty leaf that serves as root.
  unsigned char blocks[2 * kNdxBlockSize] = {};
  std::memcpy(blocks, y.header, kNdxHeaderImage);
  if (DbfWriteAt(y.handle, 0, blocks, sizeof blocks) != static_cast<long>(sizeof blocks))
    return fail(kDbfErrWrite);
  y.keyLength = static_cast<std::int16_t>(keyLength);
  y.keysPerBlock = static_cast<std::int16_t>(perBlock);
  y.entrySize = static_cast<std::int16_t>(entrySize);
  y.numeric = numeric;
  y.unique = true;
  y.keyType = numeric ? type : 'C';
  y.seen = Counter(y);
  // Comes last, so that a failure above leaves nothing in the data file's list.
  JoinFile(ix, file);
  return ix;
}

}  // namespace kw
