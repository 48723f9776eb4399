#include "engine/record_write.h"

#include <cstring>
#include <vector>

#include "engine/block_cache.h"
#include "engine/block_records.h"
#include "engine/hooks.h"
#include "engine/navigate.h"
#include "engine/secondary_index.h"
#include "engine/table_file.h"

namespace bv {

namespace {

TableSlot* SlotOf(const WriteHandle& w) { return Slot(w.slotIndex); }
TableCursor* OrderCursor(const WriteHandle& w) { return w.indexCursor ? w.indexCursor : SlotOf(w)->cursor; }

int Save(const TableSlot* s, int sortId) {
  if (s->saveEveryChange) return FlushHeader(s->header, true, sortId);
  if (s->shared) return FlushHeader(s->header, false, sortId);
  return 0;
}

bool Keyed(const TableCursor* dc) { return dc->header->index && dc->indexCursor; }

// The handle back on its record after a search moved its cursor.
void BackOnRecord(const WriteHandle& w) {
  TableCursor* c = SlotOf(w)->cursor;
  if (Refind(c) != 0) c->invalid = true;
}

int ReplaceUpkeep(void* ctx, const std::uint8_t* oldRecord, const std::uint8_t* newRecord) {
  return SecondaryReplace(static_cast<TableCursor*>(ctx), oldRecord, newRecord);
}

int RefuseEqualKey(void*, const std::uint8_t*, const std::uint8_t*) { return kErrKeyViolation; }

// A keyed record goes into its place with its index entries (97, and nothing
// written, when its key is there already); when an entry cannot be made the
// record is taken out again, so that nothing is half written.
int KeyedPut(TableCursor* dc, const std::uint8_t* record, TreeChange* tree) {
  bool replaced;
  ReplaceHook refuse = {RefuseEqualKey, nullptr};
  int rc = IndexInsert(dc, record, &refuse, &replaced, tree);
  if (rc) return rc;
  rc = SecondaryInsert(dc, record);
  if (rc) {
    SecondaryRemove(dc, record);
    bool found;
    IndexDelete(dc, record, &found, tree);
  }
  return rc;
}

// The index handle's cursor on the entry of the record just written.
int IndexCursorOnRecord(const WriteHandle& w, const std::uint8_t* record) {
  if (!w.indexCursor) return 0;
  TableCursor* dc = SlotOf(w)->cursor;
  std::vector<std::uint8_t> entry;
  int field = SecondaryField(w.indexCursor->header);
  const HeaderImage& t = dc->header->img;
  int width = w.indexCursor->header->img.fieldOffset(2);
  entry.resize(static_cast<std::size_t>(width + dc->keyLength));
  if (field == 0) std::memset(entry.data(), 0, width);
  else std::memcpy(entry.data(), record + t.fieldOffset(field), width);
  std::memcpy(entry.data() + width, record, dc->keyLength);
  bool found, equal;
  int rc = IndexFind(w.indexCursor, entry.data(), static_cast<int>(entry.size()), &found, &equal);
  if (rc == 0 && !(found && equal)) rc = kErrSecondaryCorrupted;
  return rc;
}

// Inserts before the cursor's record in chain order: a full block passes its
// last record (or the new one, at its end) to the front of the next block when
// that has room, else to a new block after it.
int ChainInsert(TableCursor* c, const std::uint8_t* record, ChainMove* mv) {
  TableHeader* h = c->header;
  int rs = c->recordSize;
  int per = h->img.recordsPerBlock();
  int n = c->recordsInBlock();
  int i = c->cur / rs;
  if (i > n) i = n;
  mv->block = c->block;
  mv->index = i;
  mv->countBefore = RecordCount(c);
  std::int32_t number = c->number;
  if (n < per) {
    BlockInsert(c->blockData(), rs, i, record);
    CursorMarkChanged(c);
    c->cur = i * rs;
  } else {
    BlockRef b;
    int rc = b.Get(h, c->block);
    if (rc) return rc;
    int next = ReadBlockHeader(b.data()).next;
    BlockRef r;
    if (next) {
      rc = r.Get(h, next);
      if (rc) return rc;
      if (r.count() >= per) r.Release();
    }
    if (!r.held()) {
      rc = CursorNewBlockAfter(c);
      if (rc) return rc;
      rc = r.Get(h, c->block);
      if (rc) return rc;
      // A free list that hands out a block in use (a damaged file) gives a full one back.
      if (r.block() == b.block() || r.count() != 0) return CorruptCodeFor(h->img.fileType());
    }
    mv->spill = r.block();
    if (i < n) {
      BlockMoveTail(b.data(), r.data(), rs, 1);
      BlockInsert(b.data(), rs, i, record);
      rc = CursorFetch(c, b.block(), false);
      c->cur = i * rs;
    } else {
      BlockInsert(r.data(), rs, 0, record);
      mv->spilledNew = true;
      rc = CursorFetch(c, r.block(), false);
      c->cur = 0;
    }
    b.Changed();
    r.Changed();
    if (rc) return rc;
  }
  c->number = number;
  h->img.set32(hdr::kRecordCount, h->img.recordCount() + 1);
  h->changed = true;
  return 0;
}

// Removes the cursor's record; a block left empty is freed (unless it is the
// chain's only one) and the cursor stands before the record that followed.
int ChainRemove(TableCursor* c, ChainMove* mv) {
  TableHeader* h = c->header;
  int rs = c->recordSize;
  const std::uint8_t* r;
  int rc = CursorCurrent(c, &r);
  if (rc) return rc;
  if (!r) return kErrEmptyTable;
  int i = c->cur / rs;
  mv->block = c->block;
  mv->index = i;
  mv->countBefore = RecordCount(c);
  std::int32_t number = c->number;
  BlockRemove(c->blockData(), rs, i);
  CursorMarkChanged(c);
  h->img.set32(hdr::kRecordCount, h->img.recordCount() - 1);
  h->changed = true;
  if (c->recordsInBlock() == 0 && h->img.blocksInUse() > 1) {
    BlockHeader bh = ReadBlockHeader(c->blockData());
    mv->next = bh.next;
    mv->prev = bh.prev;
    rc = CursorFreeBlock(c);
    if (rc) return rc;
    mv->freed = true;
  }
  c->number = number;
  return 0;
}

// Puts a cursor on record n of an unkeyed chain, walking from block b whose
// first record has the number first.
void PlaceFrom(TableCursor* c, int b, std::int32_t first, std::int32_t n) {
  if (CursorFetch(c, b, false) == 0) {
    c->cur = 0;
    c->number = first;
    c->invalid = false;
    if (NavGoTo(c, n) == 0) return;
  }
  c->number = n;
  c->invalid = true;
}

void AdjustUnkeyed(TableCursor* c, std::int32_t p, int op, const ChainMove& mv) {
  std::int32_t m = c->number;
  bool atEnd = m == mv.countBefore + 1;
  std::int32_t first = p - mv.index;  // the number of the first record of the written block
  if (op == kOpInserted) {
    if (m < p) return;
    if (atEnd) {
      if (CursorToEnd(c)) c->invalid = true;
      return;
    }
    if (c->block == mv.block || (mv.spill && c->block == mv.spill)) {
      PlaceFrom(c, mv.block, first, m + 1);
    } else {
      c->number = m + 1;
    }
  } else if (op == kOpDeleted) {
    if (m < p) return;
    std::int32_t n = m > p ? m - 1 : p;
    if (atEnd) {
      if (CursorToEnd(c)) c->invalid = true;
      return;
    }
    if (c->block == mv.block) {
      if (!mv.freed) {
        PlaceFrom(c, mv.block, first, n);
      } else if (mv.next) {
        if (CursorFetch(c, mv.next, false)) c->invalid = true;
        c->cur = 0;
        c->number = n;
      } else if (CursorToEnd(c)) {
        c->invalid = true;
      }
    } else {
      c->number = n;
    }
  }
}

void Adjust(TableSlot& s, std::int32_t number, int op, const TreeChange* tree, const ChainMove* chain) {
  TableCursor* c = s.cursor;
  if (!c) return;
  switch (s.adjust) {
    case kAdjustKeyed:
      if (op == kOpRefreshed || ((op == kOpInserted || op == kOpDeleted) && number <= c->number) ||
          (tree && c->block && tree->Touches(c->block)))
        c->invalid = true;
      break;
    case kAdjustUnkeyed:
      // A table shared through a change area is found again by its area.
      if (s.areaId) c->invalid = true;
      else if (chain) AdjustUnkeyed(c, number, op, *chain);
      // The end of a table is no record to stand on: a handle left there (it
      // stood on an empty table, or on the last record, now gone) takes the last one.
      if (!c->invalid && RecordCount(c) > 0 && c->number > RecordCount(c) && NavLast(c)) c->invalid = true;
      break;
    case kAdjustIndexHandle:
      c->invalid = true;
      SecondaryHandlesInvalidate(static_cast<int>(&s - Slot(0)));
      break;
    default:
      break;
  }
}

int KeyedInsert(const WriteHandle& w, const std::uint8_t* record) {
  TableSlot* s = SlotOf(w);
  TableCursor* dc = s->cursor;
  TreeChange tree;
  int rc = KeyedPut(dc, record, &tree);
  if (rc == kErrKeyViolation) BackOnRecord(w);
  if (rc) return rc;
  // The change tracking of shared tables: a record inserted after record n.
  HookRecordMoveNotice(1, 0, 0, dc->number - 1);
  NotifyRecordChange(w.slotIndex, dc->number, kOpInserted, &tree, nullptr);
  rc = IndexCursorOnRecord(w, record);
  TakeImage(OrderCursor(w));
  if (rc) return rc;
  return Save(s, w.sortId);
}

int UnkeyedInsert(const WriteHandle& w, const std::uint8_t* record, bool atEnd) {
  TableSlot* s = SlotOf(w);
  TableCursor* dc = s->cursor;
  int rc = atEnd ? CursorToEnd(dc) : 0;
  if (rc) return rc;
  if (!dc->block) return kErrNoCursor;
  ChainMove mv;
  rc = ChainInsert(dc, record, &mv);
  if (rc) return rc;
  HookRecordMoveNotice(1, static_cast<std::uint16_t>(mv.block), static_cast<std::uint16_t>(mv.spill), dc->number);
  NotifyRecordChange(w.slotIndex, dc->number, kOpInserted, nullptr, &mv);
  TakeImage(dc);
  return Save(s, w.sortId);
}

}  // namespace

int RecordAppend(const WriteHandle& w, const std::uint8_t* record) {
  TableCursor* dc = SlotOf(w)->cursor;
  return Keyed(dc) ? KeyedInsert(w, record) : UnkeyedInsert(w, record, true);
}

int RecordInsert(const WriteHandle& w, const std::uint8_t* record) {
  TableCursor* dc = SlotOf(w)->cursor;
  return Keyed(dc) ? KeyedInsert(w, record) : UnkeyedInsert(w, record, false);
}

int RecordUpdate(const WriteHandle& w, const std::uint8_t* record) {
  TableSlot* s = SlotOf(w);
  TableCursor* dc = s->cursor;
  if (RecordCount(dc) == 0) return kErrEmptyTable;
  int rc = w.indexCursor ? SecondaryFollow(w.indexCursor, dc) : 0;
  if (rc) return rc;
  const std::uint8_t* cur;
  rc = CursorCurrent(dc, &cur);
  if (rc) return rc;
  if (!cur) return kErrEndOfTable;
  int rs = dc->recordSize;
  if (!Keyed(dc)) {
    std::memcpy(const_cast<std::uint8_t*>(cur), record, rs);
    CursorMarkChanged(dc);
    NotifyRecordChange(w.slotIndex, dc->number, kOpUpdated, nullptr, nullptr);
    TakeImage(dc);
    return Save(s, w.sortId);
  }
  int kl = dc->keyLength;
  if (std::memcmp(cur, record, kl) == 0) {
    // The same key: the record is replaced where it stands.
    ReplaceHook hook = {ReplaceUpkeep, dc};
    bool replaced;
    rc = IndexInsert(dc, record, &hook, &replaced, nullptr);
    if (rc) return rc;
    NotifyRecordChange(w.slotIndex, dc->number, kOpUpdated, nullptr, nullptr);
  } else {
    std::vector<std::uint8_t> old(cur, cur + rs);
    std::int32_t oldNumber = dc->number;
    // The new record goes in before the old one goes, so that a failure loses nothing.
    TreeChange tree;
    rc = KeyedPut(dc, record, &tree);
    if (rc) {
      BackOnRecord(w);
      return rc;
    }
    bool found;
    rc = IndexDelete(dc, old.data(), &found, &tree);
    if (rc == 0) rc = SecondaryRemove(dc, old.data());
    if (rc) return rc;
    bool equal;
    rc = IndexFind(dc, record, kl, &found, &equal);
    if (rc) return rc;
    HookRecordMoveNotice(-1, 0, 0, oldNumber);
    NotifyRecordChange(w.slotIndex, oldNumber, kOpDeleted, &tree, nullptr);
    HookRecordMoveNotice(1, 0, 0, dc->number - 1);
    NotifyRecordChange(w.slotIndex, dc->number, kOpInserted, &tree, nullptr);
  }
  rc = IndexCursorOnRecord(w, record);
  TakeImage(OrderCursor(w));
  if (rc) return rc;
  return Save(s, w.sortId);
}

int RecordDelete(const WriteHandle& w) {
  TableSlot* s = SlotOf(w);
  TableCursor* dc = s->cursor;
  if (RecordCount(dc) == 0) return kErrEmptyTable;
  int rc = w.indexCursor ? SecondaryFollow(w.indexCursor, dc) : 0;
  if (rc) return rc;
  std::int32_t number = dc->number;
  if (Keyed(dc)) {
    const std::uint8_t* cur;
    rc = CursorCurrent(dc, &cur);
    if (rc) return rc;
    if (!cur) return kErrEndOfTable;
    std::vector<std::uint8_t> old(cur, cur + dc->recordSize);
    TreeChange tree;
    bool found;
    rc = IndexDelete(dc, old.data(), &found, &tree);
    if (rc == 0 && found) rc = SecondaryRemove(dc, old.data());
    if (rc) return rc;
    if (!found) return kErrRecordDeleted;
    if (w.indexCursor) Refind(w.indexCursor);
    HookRecordMoveNotice(-1, 0, 0, number);
    NotifyRecordChange(w.slotIndex, number, kOpDeleted, &tree, nullptr);
  } else {
    ChainMove mv;
    rc = ChainRemove(dc, &mv);
    if (rc) return rc;
    HookRecordMoveNotice(-1, static_cast<std::uint16_t>(mv.block), 0, number);
    NotifyRecordChange(w.slotIndex, number, kOpDeleted, nullptr, &mv);
  }
  // The last record went: the handle stands on the new last one.
  TableCursor* oc = OrderCursor(w);
  if (RecordCount(oc) > 0 && oc->number > RecordCount(oc)) {
    rc = NavLast(oc);
    if (rc) return rc;
  }
  TakeImage(oc);
  return Save(s, w.sortId);
}

void NotifyRecordChange(int changingSlot, std::int32_t number, int op, const TreeChange* tree,
                        const ChainMove* chain) {
  TableSlot* changing = Slot(changingSlot);
  if (!changing) return;
  TableHeader* h = changing->header;
  // Every handle is corrected before any callback runs: a callback may move
  // one handle onto another (BVRECSEEK), which must then not be corrected again.
  for (int i = 0; i < SlotCount(); ++i) {
    TableSlot* s = Slot(i);
    if (s->header && s->header == h && i != changingSlot) Adjust(*s, number, op, tree, chain);
  }
  for (int i = 0; i < SlotCount(); ++i) {
    TableSlot* s = Slot(i);
    if (!s->header || s->header != h) continue;
    bool call = false;
    switch (s->callbackMode) {
      case 1: call = i == changingSlot; break;
      case 2: call = !(i == changingSlot && op == kOpUpdated); break;
      case 3: call = true; break;
      default: break;
    }
    if (s->callback && call) s->callback(static_cast<short>(i + 1), static_cast<short>(op), 0, number);
  }
}

void NotifyTableRefreshed(TableHeader* h) {
  for (int i = 0; i < SlotCount(); ++i) {
    TableSlot* s = Slot(i);
    if (!s->header || s->header != h) continue;
    Adjust(*s, 0, kOpRefreshed, nullptr, nullptr);
  }
  for (int i = 0; i < SlotCount(); ++i) {
    TableSlot* s = Slot(i);
    if (s->header == h && s->callback && s->callbackMode >= 2)
      s->callback(static_cast<short>(i + 1), static_cast<short>(kOpRefreshed), 0, 0);
  }
}

}  // namespace bv
