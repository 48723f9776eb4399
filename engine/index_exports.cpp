// The exports that move through tables, search them and write their records,
// at global scope with C linkage. Each runs in the full frame; its record
// operation runs through the operation runner, which first finds the
// handle's record again when another handle changed the table.
#include "engine/block_cache.h"
#include "engine/brelvcor.h"
#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/navigate.h"
#include "engine/record_write.h"
#include "engine/search.h"
#include "engine/secondary_index.h"
#include "engine/sort_order.h"
#include "engine/table_handle.h"
#include "engine/table_open.h"

namespace {

using bv::SetError;

std::int16_t Code(int code) { return static_cast<std::int16_t>(code); }

// An operation that did not get done: fatal codes end the call; any other is
// the call's result (stored: the operation is over anyway, nothing to unwind).
int Fail(int rc) {
  if (rc == bv::kErrNoSwapSpace || bv::IsInternalError(rc)) bv::ThrowInternalError(rc);
  // The only disk-full a record operation meets is its table's header write.
  if (rc == bv::kErrDiskFull) bv::RaiseHeaderWriteFailure();
  SetError(rc);
  return 0;
}

// What every operation hands the runner: first, the cursor of the handle's
// order (an index handle's, else the data cursor), which is found again.
struct OpArgs {
  bv::TableCursor* cursor;
};

bool RefindHandle(void* arg) { return bv::RefindMarked(static_cast<OpArgs*>(arg)->cursor); }

bv::TableCursor* OrderCursor(const bv::CurrentTable& cur) { return cur.indexCursor ? cur.indexCursor : cur.cursor; }

// The record buffer of a write or a search: it must belong to the handle's table (104).
const std::uint8_t* BufferOf(std::int16_t table, std::int16_t record, const bv::CurrentTable& cur) {
  std::uint8_t* buf = bv::RecordBuffer(record);
  // A buffer opened with this very handle passes the check the handle just passed.
  bool same = buf && (bv::RecordBufferTable(record) == (table & 0xFFFF) ||
                      (bv::TableHandleCheck(bv::RecordBufferTable(record)) && bv::Current().header == cur.header));
  bv::Current() = cur;
  if (!same) {
    SetError(bv::kErrBadRecordHandle);
    return nullptr;
  }
  return buf;
}

// --- moves ---

enum Move { kFirst, kLast, kNext, kPrev, kGoTo };

struct MoveArgs : OpArgs {
  Move move;
  std::int32_t number;
};

int RunMove(void* arg) {
  auto* a = static_cast<MoveArgs*>(arg);
  bv::TableCursor* c = a->cursor;
  int rc;
  switch (a->move) {
    case kFirst: rc = bv::NavFirst(c); break;
    case kLast: rc = bv::NavLast(c); break;
    case kNext: rc = bv::NavNext(c); break;
    case kPrev: rc = bv::NavPrev(c); break;
    default:
      rc = a->number < 1 || a->number > bv::RecordCount(c) ? bv::kErrOutOfRange : bv::NavGoTo(c, a->number);
  }
  if (rc) return Fail(rc);
  bv::TakeImage(c);
  return 1;
}

std::int16_t MoveExport(std::int16_t table, Move move, std::int32_t number = 0) {
  return Code(bv::FramedCall([&] {
    if (!bv::TableHandleCheck(table) || !bv::CurrentOrderFits()) return;
    MoveArgs a;
    a.cursor = OrderCursor(bv::Current());
    a.move = move;
    a.number = number;
    bv::RunTableOperation(bv::TableOperation{RunMove, &a, RefindHandle});
  }));
}

// --- searches ---

struct SearchArgs : OpArgs {
  bv::HandleSearch search;
};

int RunSearch(void* arg) {
  auto* a = static_cast<SearchArgs*>(arg);
  int rc = bv::SearchTable(a->search);
  return rc ? Fail(rc) : 1;
}

std::int16_t SearchExport(std::int16_t table, std::int16_t record, std::int16_t count, std::int16_t mode,
                          bool byField) {
  return Code(bv::FramedCall([&] {
    if (!bv::TableHandleCheck(table) || !bv::CurrentOrderFits()) return;
    bv::CurrentTable cur = bv::Current();
    const std::uint8_t* buf = BufferOf(table, record, cur);
    if (!buf) return;
    if (count < 1 || count > cur.header->img.fieldCount()) {
      SetError(bv::kErrBadFieldHandle);
      return;
    }
    if (cur.header->img.recordCount() == 0) {
      SetError(bv::kErrRecordNotFound);
      return;
    }
    bv::SecondaryInstallSearchHooks();
    SearchArgs a;
    a.cursor = OrderCursor(cur);
    a.search.table = cur.header;
    a.search.dc = cur.cursor;
    a.search.xc = cur.indexCursor;
    a.search.indexField = cur.indexField;
    a.search.buffer = buf;
    a.search.byField = byField;
    a.search.count = count;
    a.search.mode = mode;
    a.search.sortId = bv::CurrentSort().id;
    bv::RunTableOperation(bv::TableOperation{RunSearch, &a, RefindHandle});
  }));
}

// --- writes ---

enum Write { kAppend, kInsert, kUpdate, kDelete };

struct WriteArgs : OpArgs {
  Write write;
  bv::WriteHandle handle;
  const std::uint8_t* record;
};

// The write the network versions end in; set while a write runs.
WriteArgs* g_write = nullptr;
// Set by an append, cleared by an insert or an update.
bool g_append = false;

int Done(int rc) { return rc ? Fail(rc) : 1; }

int PlainInsert(const std::uint8_t* record) {
  return Done(g_append ? bv::RecordAppend(g_write->handle, record) : bv::RecordInsert(g_write->handle, record));
}
int PlainUpdate(const std::uint8_t* record) { return Done(bv::RecordUpdate(g_write->handle, record)); }
int PlainDelete() { return Done(bv::RecordDelete(g_write->handle)); }

int RunWrite(void* arg) {
  auto* a = static_cast<WriteArgs*>(arg);
  g_write = a;
  int done = 0;
  switch (a->write) {
    case kAppend:
    case kInsert: done = bv::HookInsRec(a->record, PlainInsert); break;
    case kUpdate: done = bv::HookPostMod(a->record, PlainUpdate); break;
    case kDelete:
      if (bv::RecordCount(a->handle.indexCursor ? a->handle.indexCursor : bv::Slot(a->handle.slotIndex)->cursor) == 0)
        return Fail(bv::kErrEmptyTable);
      done = bv::HookNetDelRec(PlainDelete);
      break;
  }
  return done;
}

std::int16_t WriteExport(std::int16_t table, std::int16_t record, Write write) {
  return Code(bv::FramedCall([&] {
    if (!bv::TableHandleCheck(table) || !bv::CurrentOrderFits()) return;
    bv::CurrentTable cur = bv::Current();
    if (cur.header->img.u8(bv::hdr::kWriteProtect)) {
      SetError(bv::kErrWriteProtected);
      return;
    }
    if (cur.indexField && !bv::SecondaryMaintained(cur.indexCursor->header)) {
      SetError(bv::kErrNonMaintainedIndex);
      return;
    }
    WriteArgs a;
    a.cursor = OrderCursor(cur);
    a.write = write;
    a.handle.slotIndex = cur.slotIndex;
    a.handle.indexCursor = cur.indexCursor;
    a.handle.sortId = bv::CurrentSort().id;
    a.record = nullptr;
    if (write != kDelete) {
      a.record = BufferOf(table, record, cur);
      if (!a.record) return;
    }
    if (write == kAppend) g_append = true;
    else if (write != kDelete) g_append = false;
    bv::RunTableOperation(bv::TableOperation{RunWrite, &a, RefindHandle});
    g_write = nullptr;
  }));
}

}  // namespace

extern "C" {

std::int16_t BVRECFIRST(std::int16_t table) { return MoveExport(table, kFirst); }
std::int16_t BVRECLAST(std::int16_t table) { return MoveExport(table, kLast); }
std::int16_t BVRECNEXT(std::int16_t table) { return MoveExport(table, kNext); }
std::int16_t BVRECPREV(std::int16_t table) { return MoveExport(table, kPrev); }
std::int16_t BVRECGOTO(std::int16_t table, std::int32_t recordNumber) {
  return MoveExport(table, kGoTo, recordNumber);
}

std::int16_t BVSRCHKEY(std::int16_t table, std::int16_t record, std::int16_t nFields, std::int16_t mode) {
  return SearchExport(table, record, nFields, mode, false);
}
std::int16_t BVSRCHFLD(std::int16_t table, std::int16_t record, std::int16_t field, std::int16_t mode) {
  return SearchExport(table, record, field, mode, true);
}

std::int16_t BVRECAPPEND(std::int16_t table, std::int16_t record) { return WriteExport(table, record, kAppend); }
std::int16_t BVRECINSERT(std::int16_t table, std::int16_t record) { return WriteExport(table, record, kInsert); }
std::int16_t BVRECUPDATE(std::int16_t table, std::int16_t record) { return WriteExport(table, record, kUpdate); }
std::int16_t BVRECDELETE(std::int16_t table) { return WriteExport(table, 0, kDelete); }

}  // extern "C"
