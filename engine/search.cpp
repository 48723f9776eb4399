/*
 * Finds a record equal to a value, either by reading records in cursor order or by descending the
 * primary B-tree and halving within the block reached. SearchTable picks the way: an index
 * handle's own order, then the key, then an index that the hooks report, and the plain scan last.
 * Both primitives tell in SearchResult how the last record compared, and SearchTable turns that
 * into the export's codes. The cursor's position is saved before the search and put back when an
 * exact search misses.
 */
#include "engine/search.h"

#include "engine/block_records.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/navigate.h"
#include "engine/primary_index.h"

namespace bv {

namespace {

int Damage(const TableCursor* c) { return CorruptCodeFor(c->header->img.fileType()); }

// The cursor on the record it stood on before its last forward read.
int StepBack(TableCursor* c) {
  const std::uint8_t* r;
  int rc = CursorReadBackward(c, &r);
  if (rc) return rc;
  return r ? 0 : Damage(c);
}

}  // namespace

bool RecordMatches(const HeaderImage& img, const std::uint8_t* record, const SearchValue& v) {
  KeyShape shape(img, v.firstField, v.fields);
  return shape.Compare(record + v.offset, v.bytes, v.length) == 0;
}

int LinearScan(TableCursor* c, const SearchValue& v, int mode, SearchResult* out) {
  *out = SearchResult();
  KeyShape shape(c->header->img, v.firstField, v.fields);
  int rc = 0;
  const std::uint8_t* r;
  // One read passes over the current record, so the loop begins with the one after it;
  // kScanCurrent needs no move.
  if (mode == kScanFirst) rc = CursorToStart(c);
  else if (mode == kScanAfter) rc = CursorReadForward(c, &r);
  if (rc) return rc;
  for (;;) {
    if (StopRequested()) ThrowRestart();
    rc = CursorReadForward(c, &r);
    if (rc) return rc;
    if (!r) return 0;
    if (shape.Compare(r + v.offset, v.bytes, v.length) == 0) {
      out->found = true;
      out->stop = 0;
      return StepBack(c);
    }
  }
}

int KeySearch(TableCursor* c, const SearchValue& v, int mode, SearchResult* out) {
  *out = SearchResult();
  KeyShape shape(c->header->img, 1, v.fields);
  // Record numbers count from 1: on record 5, kScanAfter starts at 6 and kScanCurrent at 5. Taken
  // now, because the descent below moves the cursor.
  std::int32_t start = mode == kScanFirst ? 1 : mode == kScanAfter ? c->number + 1 : c->number;
  const std::uint8_t* r = nullptr;
  int rc = c->block ? CursorCurrent(c, &r) : 0;
  if (rc) return rc;
  if (r) {
    int cmp = shape.Compare(r, v.bytes, v.length);
    // Only a value of the full key length settles the search here; a shorter one can equal several
    // records and needs the descent.
    if (v.length == c->keyLength && cmp == 0) {
      // Keys are unique: the current record is the only one that can equal.
      if (mode == kScanFirst) {
        out->found = true;
        out->stop = 0;
        return 0;
      }
      if (mode == kScanAfter) {
        out->stop = 1;
        return RecordCount(c) >= start ? NavGoTo(c, start) : CursorToEnd(c);
      }
      out->found = true;
      out->stop = 0;
      return 0;
    }
    if (cmp > 0 && mode == kScanAfter) {
      // Every later record is greater still: the next one is the closest.
      out->stop = 1;
      return RecordCount(c) >= start ? NavGoTo(c, start) : CursorToEnd(c);
    }
  }
  if (RecordCount(c) == 0 || start > RecordCount(c)) {
    rc = CursorToEnd(c);
    return rc;
  }
  rc = IndexFindBlock(c, v.bytes, v.length);
  if (rc) return rc;
  // The first record of the block not below the value, by halving.
  std::uint8_t* b = c->blockData();
  int n = BlockCount(b, c->recordSize);
  int lo = 0, hi = n;
  // With keys 10, 20, 30, 40 and the value 25, mid 2 is not below it (hi becomes 2), mid 1 is (lo
  // becomes 2), and the loop ends on 30.
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (shape.Compare(BlockRecord(b, c->recordSize, mid), v.bytes, v.length) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0) out->stop = shape.Compare(BlockRecord(b, c->recordSize, lo - 1), v.bytes, v.length);
  c->cur = lo * c->recordSize;
  // The descent left the number of the block's first record here: 41 with lo 3 gives record 44.
  c->number += lo;
  // On a partial key the descent can land on matches that a kScanAfter search has already passed.
  if (c->number < start) {
    rc = NavGoTo(c, start);
    if (rc) return rc;
  }
  for (;;) {
    rc = CursorReadForward(c, &r);
    if (rc) return rc;
    if (!r) return 0;
    int cmp = shape.Compare(r, v.bytes, v.length);
    out->stop = cmp;
    if (cmp >= 0) {
      out->found = cmp == 0;
      return StepBack(c);
    }
  }
}

int SearchTable(const HandleSearch& s) {
  const HeaderImage& img = s.table->img;
  TableCursor* c = s.xc ? s.xc : s.dc;
  bool keyed = s.table->index != nullptr && img.keyFields() > 0;
  int mode = (s.mode & 1) ? kScanAfter : kScanFirst;
  // A field search after the current record cannot ask for the closest one,
  // on any table; an unkeyed table is then always searched exactly.
  if (s.byField && mode == kScanAfter && (s.mode & 2)) return kErrInvalidArgument;
  bool closest = keyed && (s.mode & 2);
  SearchValue v;
  if (s.byField) {
    // A field ends where the next begins: with fields at 0, 4 and 14, field 2 has offset 4 and
    // length 10, while the first two fields together have length 14.
    v.offset = img.fieldOffset(s.count);
    v.length = img.fieldOffset(s.count + 1) - v.offset;
    v.firstField = s.count;
    v.fields = 1;
  } else {
    v.length = img.fieldOffset(s.count + 1);
    v.fields = s.count;
  }
  v.bytes = s.buffer + v.offset;
  CursorSavePosition(c);
  SearchResult res;
  int rc = 0;
  IndexSearchRequest q;
  q.table = s.table;
  q.dc = s.dc;
  q.xc = s.xc;
  q.value = v;
  q.buffer = s.buffer;
  q.mode = mode;
  q.closest = closest;
  q.sortId = s.sortId;
  if (s.xc) {
    // The handle's own order serves its own field only.
    if (s.byField ? s.count != s.indexField : s.indexField > s.count) return kErrInvalidArgument;
    q.field = s.indexField;
    if (!HookIndexSearch(kHookIndexSearchValue, &q)) return kErrSecondaryOutOfDate;
    rc = q.code;
    res = q.result;
  } else if (keyed && (!s.byField || s.count == 1)) {
    rc = KeySearch(c, v, mode, &res);
  } else {
    // A field with an index of its own is searched through it.
    bool served = false;
    if (s.byField) {
      q.field = s.count;
      served = HookIndexSearch(kHookIndexSearchRecord, &q) != 0;
    } else {
      q.length = v.length;
      // The first hook looks for an indexed field within the value and leaves it in q.field, which
      // the second then searches by.
      served = HookIndexSearch(kHookIndexSearchField, &q) && HookIndexSearch(kHookIndexSearchValue, &q);
    }
    if (served) {
      rc = q.code;
      res = q.result;
    } else {
      rc = LinearScan(c, v, mode, &res);
    }
  }
  if (rc) return rc;
  if (!res.found && !closest) {
    rc = CursorRestorePosition(c);
    if (rc) return rc;
    return kErrRecordNotFound;
  }
  if (!res.found && res.stop < 0) {
    rc = NavLast(c);
    if (rc) return rc;
    TakeImage(c);
    return kErrEndOfTable;
  }
  TakeImage(c);
  return res.found ? 0 : kErrRecordNotFound;
}

}  // namespace bv
