/*
 * Moves cursors over the records of a table, whose blocks form a chain through the next and prev
 * numbers in their headers, and adds or frees blocks in that chain. A cursor holds its block
 * pinned in the cache, and a table with an index has a second cursor for it. Positions and links
 * are checked against the counts in the header image, and a mismatch returns the header's damage
 * code. Code that alters a block must mark it dirty, and code that alters the image must set the
 * header's changed flag.
 */
#include "engine/cursor.h"

#include <cstring>
#include <new>

#include "engine/block_cache.h"

namespace bv {

namespace {

// Linked list of the cursors, newest first; index cursors are on it as well, because CursorCreate
// calls itself for them.
TableCursor* g_cursors = nullptr;

// There is one saved position for all cursors, so a second save replaces the first and saves
// cannot be nested.
struct SavedPosition {
  int block = 0;
  std::int32_t number = 0;
  int cur = 0;
} g_saved;

int Damage(const TableCursor* c) { return c->header->damage; }

// Gives up the pin and the block but leaves cur and number alone. Block 0 means nothing is held,
// so a second call does nothing.
void Release(TableCursor* c) {
  if (c->block) Cache().Unpin(c->slot);
  c->block = 0;
  c->slot = -1;
}

BlockHeader HeaderOf(int slot) { return ReadBlockHeader(Cache().Address(slot)); }
// Writes the header into the cached block without marking it dirty; that is left to the caller.
void SetHeaderOf(int slot, const BlockHeader& h) { WriteBlockHeader(Cache().Address(slot), h); }

}  // namespace


TableCursor* FirstCursor() { return g_cursors; }

int CursorCreate(TableHeader* header, TableCursor** out) {
  TableCursor* c = new (std::nothrow) TableCursor;
  if (!c) return kErrNotEnoughMemory;
  HeaderImage& img = header->img;
  c->header = header;
  c->recordSize = img.recordSize();
  c->lastSlotOffset = img.lastSlotOffset();
  c->keyLength = img.keyLength();
  if (img.blocksInFile() == 0) {
    // A file without blocks gets its first, empty one.
    int rc = Cache().Fetch(header, 1, true, &c->slot);
    if (rc) {
      delete c;
      return rc;
    }
    c->block = 1;
    // A last offset of minus one record size marks an empty block: with 100-byte records it is
    // -100, so the first append lands at 0.
    SetHeaderOf(c->slot, {0, 0, static_cast<std::int16_t>(-c->recordSize)});
    img.set16(hdr::kBlocksInFile, 1);
    img.set16(hdr::kBlocksInUse, 1);
    img.set16(hdr::kFirstBlock, 1);
    img.set16(hdr::kLastBlock, 1);
    header->changed = true;
    // A new cursor holds no block and must be positioned first; until then the read functions
    // return kErrNoCursor.
    Release(c);
  }
  if (header->index) {
    int rc = CursorCreate(header->index, &c->indexCursor);
    if (rc) {
      delete c;
      return rc;
    }
    // The index cursor works with the table's key length instead of the one in its own header.
    c->indexCursor->keyLength = c->keyLength;
  }
  // Linked in only once nothing can fail any more, so the error paths above can simply delete the
  // cursor.
  c->next = g_cursors;
  g_cursors = c;
  *out = c;
  return 0;
}

void CursorFree(TableCursor* c) {
  if (!c) return;
  for (TableCursor** p = &g_cursors; *p; p = &(*p)->next)
    if (*p == c) {
      *p = c->next;
      break;
    }
  CursorFree(c->indexCursor);
  Release(c);
  delete c;
}

// Pins are released before the cache drops the blocks. The cursors themselves stay on the list,
// marked invalid, until CursorFree.
void DropHeaderBlocks(TableHeader* header) {
  for (TableCursor* c = g_cursors; c; c = c->next)
    if (c->header == header) {
      Release(c);
      c->invalid = true;
    }
  Cache().DropOwner(header);
}

bool CursorsUse(const TableHeader* header) {
  for (TableCursor* c = g_cursors; c; c = c->next)
    if (c->header == header) return true;
  return false;
}

// Moves to block k, at its first record or just behind its last one. The record number is not
// adjusted; the caller must do that.
int CursorFetch(TableCursor* c, int k, bool atEnd) {
  if (k < 1 || k > c->header->img.blocksInFile()) return Damage(c);
  if (c->block != k) {
    int slot;
    int rc = Cache().Fetch(c->header, k, false, &slot);
    if (rc) return rc;
    // The old block is let go only after the new one has arrived, so a failed fetch leaves the
    // cursor where it was.
    Release(c);
    c->block = k;
    c->slot = slot;
  }
  // With 100-byte records and a last offset of 300, the end position is 400; in an empty block it
  // is -100 + 100 = 0.
  c->cur = atEnd ? c->lastOffset() + c->recordSize : 0;
  return 0;
}

void CursorMarkChanged(TableCursor* c) { Cache().MarkDirty(c->slot); }

int CursorToStart(TableCursor* c) {
  int rc = CursorFetch(c, c->header->img.firstBlock(), false);
  if (rc) return rc;
  if (HeaderOf(c->slot).prev != 0) return Damage(c);
  // The number belongs to the record the next forward read returns; after CursorToEnd it is
  // therefore the record count plus 1.
  c->number = 1;
  return 0;
}

int CursorToEnd(TableCursor* c) {
  int rc = CursorFetch(c, c->header->img.lastBlock(), true);
  if (rc) return rc;
  if (HeaderOf(c->slot).next != 0) return Damage(c);
  c->number = static_cast<std::int32_t>(c->header->img.recordCount()) + 1;
  return 0;
}

// Returns the record at the cursor and steps past it, crossing empty blocks on the way. The end of
// the table is a result of 0 with a null record.
int CursorReadForward(TableCursor* c, const std::uint8_t** rec) {
  *rec = nullptr;
  if (!c->block) return kErrNoCursor;
  const HeaderImage& img = c->header->img;
  for (int steps = 0;; ++steps) {
    int last = c->lastOffset();
    // The block may have become shorter since the cursor was placed, so the position is pulled
    // back to just behind its last record.
    if (c->cur > last + c->recordSize) c->cur = last + c->recordSize;
    if (c->cur <= last) {
      // A record beyond the header's count means that chain and count disagree.
      if (static_cast<std::uint32_t>(c->number) > img.recordCount()) return Damage(c);
      *rec = c->first() + c->cur;
      c->cur += c->recordSize;
      ++c->number;
      return 0;
    }
    BlockHeader bh = HeaderOf(c->slot);
    bool lastBlock = c->block == img.lastBlock();
    if (bh.next == 0 || lastBlock) {
      // The chain's end must come where the header's count says.
      bool fits = bh.next == 0 && lastBlock && static_cast<std::uint32_t>(c->number) == img.recordCount() + 1;
      return fits ? 0 : Damage(c);
    }
    // Ends the walk if the links form a cycle, since a proper chain needs fewer moves than there
    // are blocks in use.
    if (steps >= img.blocksInUse()) return Damage(c);
    int from = c->block;
    int rc = CursorFetch(c, bh.next, false);
    if (rc) return rc;
    // The link must hold in both directions: the new block has to name the one just left as its
    // predecessor.
    if (HeaderOf(c->slot).prev != from) return Damage(c);
  }
}

// Steps back and returns the record it lands on, so a forward read afterwards gives the same one.
// From offset 400 and number 5, with 100-byte records, it goes to 300 and number 4.
int CursorReadBackward(TableCursor* c, const std::uint8_t** rec) {
  *rec = nullptr;
  if (!c->block) return kErrNoCursor;
  const HeaderImage& img = c->header->img;
  for (int steps = 0;; ++steps) {
    int last = c->lastOffset();
    if (c->cur > last + c->recordSize) c->cur = last + c->recordSize;
    if (c->cur >= c->recordSize) {
      if (c->number <= 1) return Damage(c);
      c->cur -= c->recordSize;
      --c->number;
      *rec = c->first() + c->cur;
      return 0;
    }
    BlockHeader bh = HeaderOf(c->slot);
    bool firstBlock = c->block == img.firstBlock();
    if (bh.prev == 0 || firstBlock) return bh.prev == 0 && firstBlock && c->number == 1 ? 0 : Damage(c);
    if (steps >= img.blocksInUse()) return Damage(c);
    int from = c->block;
    int rc = CursorFetch(c, bh.prev, true);
    if (rc) return rc;
    if (HeaderOf(c->slot).next != from) return Damage(c);
  }
}

int CursorCurrent(TableCursor* c, const std::uint8_t** rec) {
  // Inside the held block the record is where the cursor points: what the
  // step forward and back would give, without the steps.
  if (c->block && c->cur >= 0 && c->cur <= c->lastOffset() &&
      static_cast<std::uint32_t>(c->number) <= c->header->img.recordCount() && c->number >= 1) {
    *rec = c->first() + c->cur;
    return 0;
  }
  const std::uint8_t* r;
  // Here the cursor stands behind the block's last record or holds no block. Reading forward finds
  // the record in a later block, and reading back leaves the cursor on it.
  int rc = CursorReadForward(c, &r);
  if (rc || !r) {
    *rec = nullptr;
    return rc;
  }
  return CursorReadBackward(c, rec);
}

namespace {

// Walks the free list once per header: every entry inside the file, and no
// more entries than free blocks, so that a cycle cannot hand out a block twice.
int CheckFreeList(TableCursor* c) {
  TableHeader* h = c->header;
  if (h->freeListChecked) return 0;
  const HeaderImage& img = h->img;
  int free = img.blocksInFile() - img.blocksInUse();
  int n = 0;
  for (int k = img.freeHead(); k; ++n) {
    // With 10 blocks in the file and 7 in use the list may have 3 entries; a fourth is damage. A
    // shorter list is accepted.
    if (k > img.blocksInFile() || n >= free) return Damage(c);
    int slot;
    int rc = Cache().Fetch(h, k, false, &slot);
    if (rc) return rc;
    // The link is read while the block is still pinned, because its slot may be reused after that.
    k = HeaderOf(slot).next;
    Cache().Unpin(slot);
  }
  // The flag is on the header, so one successful walk serves all its cursors; a failed walk is
  // repeated next time.
  h->freeListChecked = true;
  return 0;
}

}  // namespace

// Links an empty block in behind the held one, from the free list or else by growing the file, and
// moves the cursor to it. Without a held block the new one becomes both first and last, which
// suits only an empty chain.
int CursorNewBlockAfter(TableCursor* c) {
  TableHeader* h = c->header;
  HeaderImage& img = h->img;
  int k = img.freeHead();
  if (k) {
    int rc = CheckFreeList(c);
    // Block numbers are stored in 16 bits, so the file cannot grow past 65535 blocks.
    if (rc) return rc;
  } else if (img.blocksInFile() >= 65535) {
    return kErrTableFull;
  }
  int b = c->block;
  int oldNext = b ? HeaderOf(c->slot).next : 0;
  // Every block is in the cache before anything changes.
  int nextSlot = -1, newSlot = -1;
  if (oldNext) {
    int rc = Cache().Fetch(h, oldNext, false, &nextSlot);
    if (rc) return rc;
  }
  bool fresh = k == 0;
  int rc = Cache().Fetch(h, fresh ? img.blocksInFile() + 1 : k, fresh, &newSlot);
  if (rc) {
    if (nextSlot >= 0) Cache().Unpin(nextSlot);
    return rc;
  }
  if (fresh) {
    k = img.blocksInFile() + 1;
    img.set16(hdr::kBlocksInFile, k);
  } else {
    // Takes the block off the free list; its link must be read before the new header below
    // overwrites it.
    img.set16(hdr::kFreeHead, HeaderOf(newSlot).next);
  }
  img.set16(hdr::kBlocksInUse, img.blocksInUse() + 1);
  if (b) {
    BlockHeader cur = HeaderOf(c->slot);
    cur.next = static_cast<std::uint16_t>(k);
    SetHeaderOf(c->slot, cur);
    Cache().MarkDirty(c->slot);
  } else {
    img.set16(hdr::kFirstBlock, k);
  }
  if (nextSlot >= 0) {
    BlockHeader nh = HeaderOf(nextSlot);
    nh.prev = static_cast<std::uint16_t>(k);
    SetHeaderOf(nextSlot, nh);
    Cache().MarkDirty(nextSlot);
    Cache().Unpin(nextSlot);
  } else {
    img.set16(hdr::kLastBlock, k);
  }
  SetHeaderOf(newSlot, {static_cast<std::uint16_t>(oldNext), static_cast<std::uint16_t>(b),
                        static_cast<std::int16_t>(-c->recordSize)});
  Cache().MarkDirty(newSlot);
  h->changed = true;
  // Only the old block's pin is released; the pin on the new block passes to the cursor.
  Release(c);
  c->block = k;
  c->slot = newSlot;
  c->cur = 0;
  return 0;
}

// Freeing block 5 in the chain 2, 5, 7 links 2 with 7, makes 5 the head of the free list and puts
// the cursor at the start of 7. The record count and the cursor's number are left to the caller.
int CursorFreeBlock(TableCursor* c) {
  TableHeader* h = c->header;
  HeaderImage& img = h->img;
  if (!c->block) return kErrNoCursor;
  // The last remaining block is kept and reported as success, so the chain does not become empty.
  if (img.blocksInUse() <= 1) return 0;
  BlockHeader bh = HeaderOf(c->slot);
  // A block without neighbours in a file of several blocks is in no chain.
  if (!bh.prev && !bh.next) return Damage(c);
  int prevSlot = -1, nextSlot = -1;
  // Both neighbours are pinned before anything is written, so a failed fetch leaves the chain
  // unchanged.
  if (bh.prev) {
    int rc = Cache().Fetch(h, bh.prev, false, &prevSlot);
    if (rc) return rc;
  }
  if (bh.next) {
    int rc = Cache().Fetch(h, bh.next, false, &nextSlot);
    if (rc) {
      if (prevSlot >= 0) Cache().Unpin(prevSlot);
      return rc;
    }
  }
  if (prevSlot >= 0) {
    BlockHeader p = HeaderOf(prevSlot);
    p.next = bh.next;
    SetHeaderOf(prevSlot, p);
    Cache().MarkDirty(prevSlot);
  } else {
    img.set16(hdr::kFirstBlock, bh.next);
  }
  if (nextSlot >= 0) {
    BlockHeader n = HeaderOf(nextSlot);
    n.prev = bh.prev;
    SetHeaderOf(nextSlot, n);
    Cache().MarkDirty(nextSlot);
  } else {
    img.set16(hdr::kLastBlock, bh.prev);
  }
  BlockHeader freed = bh;
  freed.next = static_cast<std::uint16_t>(img.freeHead());
  SetHeaderOf(c->slot, freed);
  Cache().MarkDirty(c->slot);
  img.set16(hdr::kFreeHead, c->block);
  img.set16(hdr::kBlocksInUse, img.blocksInUse() - 1);
  h->changed = true;
  // The cursor moves on to a neighbour it already has pinned.
  Release(c);
  if (nextSlot >= 0) {
    c->block = bh.next;
    c->slot = nextSlot;
    c->cur = 0;
    if (prevSlot >= 0) Cache().Unpin(prevSlot);
  } else {
    // The freed block was the last, so the cursor goes behind the final record of its predecessor,
    // whose pin it takes over.
    c->block = bh.prev;
    c->slot = prevSlot;
    c->cur = c->lastOffset() + c->recordSize;
  }
  return 0;
}

// Writes behind the last record of the held block, wherever cur stands. To extend the table call
// CursorToEnd first, so that number matches the new record.
int CursorAppend(TableCursor* c, const std::uint8_t* rec) {
  if (!c->block) return kErrNoCursor;
  // lastSlotOffset is where the last record that fits begins: if it is 900 with 100-byte records,
  // the eleventh record needs a new block.
  if (c->lastOffset() >= c->lastSlotOffset) {
    int rc = CursorNewBlockAfter(c);
    if (rc) return rc;
  }
  BlockHeader bh = HeaderOf(c->slot);
  bh.lastOffset = static_cast<std::int16_t>(bh.lastOffset + c->recordSize);
  std::memcpy(c->first() + bh.lastOffset, rec, c->recordSize);
  SetHeaderOf(c->slot, bh);
  Cache().MarkDirty(c->slot);
  HeaderImage& img = c->header->img;
  img.set32(hdr::kRecordCount, img.recordCount() + 1);
  c->header->changed = true;
  c->cur = bh.lastOffset + c->recordSize;
  ++c->number;
  return 0;
}

// Walks from the first record, so the cost grows with n: for 3 it reads two records and stands on
// the third. Values below 1 give the first record, and a number past the end returns 89.
int CursorGoTo(TableCursor* c, std::int32_t n) {
  int rc = CursorToStart(c);
  const std::uint8_t* r = nullptr;
  while (rc == 0 && c->number < n) {
    rc = CursorReadForward(c, &r);
    if (rc == 0 && !r) return 89;
  }
  if (rc) return rc;
  rc = CursorCurrent(c, &r);
  return rc ? rc : (r ? 0 : 89);
}

void CursorSavePosition(const TableCursor* c) {
  g_saved.block = c->block;
  g_saved.number = c->number;
  g_saved.cur = c->cur;
}

// Fetches the block again, since saving keeps no pin. It must be the same table, and a position
// saved without a block comes back as the damage code.
int CursorRestorePosition(TableCursor* c) {
  int rc = CursorFetch(c, g_saved.block, false);
  if (rc) return rc;
  c->number = g_saved.number;
  c->cur = g_saved.cur;
  return 0;
}

}  // namespace bv
