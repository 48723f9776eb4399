#include "engine/search.h"

#include "engine/block_records.h"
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
  if (mode == kScanFirst) rc = CursorToStart(c);
  else if (mode == kScanAfter) rc = CursorReadForward(c, &r);
  if (rc) return rc;
  for (;;) {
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
  std::int32_t start = mode == kScanFirst ? 1 : mode == kScanAfter ? c->number + 1 : c->number;
  const std::uint8_t* r = nullptr;
  int rc = c->block ? CursorCurrent(c, &r) : 0;
  if (rc) return rc;
  if (r) {
    int cmp = shape.Compare(r, v.bytes, v.length);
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
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (shape.Compare(BlockRecord(b, c->recordSize, mid), v.bytes, v.length) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0) out->stop = shape.Compare(BlockRecord(b, c->recordSize, lo - 1), v.bytes, v.length);
  c->cur = lo * c->recordSize;
  c->number += lo;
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

}  // namespace bv
