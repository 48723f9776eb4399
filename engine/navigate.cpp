#include "engine/navigate.h"

#include <cstring>

#include "engine/block_cache.h"
#include "engine/block_records.h"
#include "engine/frame.h"
#include "engine/field_codec.h"
#include "engine/primary_index.h"

namespace bv {

namespace {

int Damage(const TableCursor* c) { return CorruptCodeFor(c->header->img.fileType()); }

// Walks an unkeyed chain to record n (1..count) from where the cursor stands,
// a whole block at a time, checking every link it follows.
int WalkTo(TableCursor* c, std::int32_t n) {
  std::int32_t count = RecordCount(c);
  // The nearest of the start, the end and the cursor's own place.
  std::int32_t here = c->block && !c->invalid ? c->number : -1;
  std::int32_t fromHere = here > 0 ? (here > n ? here - n : n - here) : INT32_MAX;
  int rc = 0;
  if (n - 1 <= fromHere && n - 1 <= count + 1 - n) rc = CursorToStart(c);
  else if (count + 1 - n < fromHere) rc = CursorToEnd(c);
  if (rc) return rc;
  int rs = c->recordSize;
  int guard = c->header->img.blocksInUse();
  for (;;) {
    int inBlock = c->recordsInBlock();
    int i = c->cur / rs;
    if (i > inBlock) i = inBlock;
    if (n >= c->number) {
      if (n - c->number < inBlock - i) {
        c->cur = (i + (n - c->number)) * rs;
        c->number = n;
        return 0;
      }
      BlockHeader bh = ReadBlockHeader(c->blockData());
      if (!bh.next || guard-- <= 0) return Damage(c);
      int from = c->block;
      c->number += inBlock - i;
      rc = CursorFetch(c, bh.next, false);
      if (rc) return rc;
      if (ReadBlockHeader(c->blockData()).prev != from) return Damage(c);
    } else {
      if (c->number - n <= i) {
        c->cur = (i - (c->number - n)) * rs;
        c->number = n;
        return 0;
      }
      BlockHeader bh = ReadBlockHeader(c->blockData());
      if (!bh.prev || guard-- <= 0) return Damage(c);
      int from = c->block;
      c->number -= i;
      rc = CursorFetch(c, bh.prev, true);
      if (rc) return rc;
      if (ReadBlockHeader(c->blockData()).next != from) return Damage(c);
    }
    if (c->number < 1 || c->number > count + 1) return Damage(c);
  }
}

}  // namespace

int NavFirst(TableCursor* c) {
  if (RecordCount(c) == 0) return kErrEmptyTable;
  return CursorToStart(c);
}

int NavLast(TableCursor* c) {
  if (RecordCount(c) == 0) return kErrEmptyTable;
  int rc = CursorToEnd(c);
  if (rc) return rc;
  const std::uint8_t* r;
  rc = CursorReadBackward(c, &r);
  if (rc) return rc;
  return r ? 0 : Damage(c);
}

int NavNext(TableCursor* c) {
  if (RecordCount(c) == 0) return kErrEmptyTable;
  if (c->number >= RecordCount(c)) return kErrEndOfTable;
  const std::uint8_t* r;
  int rc = CursorReadForward(c, &r);
  if (rc) return rc;
  return r ? 0 : Damage(c);
}

int NavPrev(TableCursor* c) {
  if (RecordCount(c) == 0) return kErrEmptyTable;
  if (c->number <= 1) return kErrStartOfTable;
  const std::uint8_t* r;
  int rc = CursorReadBackward(c, &r);
  if (rc) return rc;
  return r ? 0 : Damage(c);
}

int NavGoTo(TableCursor* c, std::int32_t n) {
  std::int32_t count = RecordCount(c);
  if (n < 1 || n > count + 1) return kErrOutOfRange;
  if (CursorKeyed(c)) return IndexGoTo(c, n);
  if (n == count + 1) return CursorToEnd(c);
  return WalkTo(c, n);
}

void TakeImage(TableCursor* c) {
  if (!CursorKeyed(c) || c->keyLength <= 0) return;
  const std::uint8_t* r = nullptr;
  if (!c->block || CursorCurrent(c, &r) || !r) {
    c->recordImage.clear();
    return;
  }
  // Same length every time: the bytes go over the old ones.
  if (c->recordImage.size() == static_cast<std::size_t>(c->keyLength))
    std::memcpy(c->recordImage.data(), r, c->recordImage.size());
  else
    c->recordImage.assign(r, r + c->keyLength);
  c->imageChangeCount = static_cast<std::uint8_t>(c->header->img.u8(hdr::kMaintStamp));
}

int Refind(TableCursor* c) {
  std::int32_t count = RecordCount(c);
  if (!CursorKeyed(c) || c->recordImage.empty()) {
    // By position: the same record number, while the file still has it; the
    // end of a table that has records is no record: the last one is.
    std::int32_t n = c->number;
    if (n == count + 1 && count > 0) n = count;
    if (n >= 1 && n <= count + 1) {
      int rc = NavGoTo(c, n);
      if (rc) return rc;
      c->invalid = false;
      // A keyed cursor without an image (it stood at the end) keeps the key it lands on.
      TakeImage(c);
      return 0;
    }
    int rc = count ? NavGoTo(c, count) : CursorToStart(c);
    if (rc) return rc;
    c->invalid = false;
    return kErrRecordDeleted;
  }
  bool found, equal;
  int rc = IndexFind(c, c->recordImage.data(), c->keyLength, &found, &equal);
  if (rc) return rc;
  if (found && equal) {
    c->invalid = false;
    return 0;
  }
  // Gone: the record that followed it, or the last one.
  if (!found) rc = count ? IndexGoTo(c, 1) : CursorToStart(c);
  else if (c->number < count) rc = IndexGoTo(c, c->number + 1);
  if (rc) return rc;
  c->invalid = false;
  TakeImage(c);
  return kErrRecordDeleted;
}

bool RefindMarked(TableCursor* c) {
  if (!c->invalid) return true;
  if (RecordCount(c) == 0) {
    // Emptied meanwhile: the mark goes, the cursor stands at the start.
    c->recordImage.clear();
    if (CursorToStart(c) == 0) c->invalid = false;
    return false;
  }
  int rc = Refind(c);
  if (rc && rc != kErrRecordDeleted) {
    if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
    ThrowError(rc);
  }
  return rc == 0;
}

}  // namespace bv
