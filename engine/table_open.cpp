#include "engine/table_open.h"

#include "engine/block_cache.h"
#include "engine/client.h"
#include "engine/errors.h"
#include "engine/file_holds.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/passwords.h"
#include "engine/secondary_index.h"
#include "engine/sort_order.h"
#include "engine/table_file.h"

namespace bv {

namespace {

CurrentTable g_current;
bool g_closing = false;

// The lock layer's way to a header when it has none of its own: find or open it.
TableHeader* FindHeaderDirect(const char* path) {
  TableHeader* h = nullptr;
  int rc = FindOrOpenHeader(path, CurrentSort().id, &h);
  if (rc) {
    SetError(rc);
    return nullptr;
  }
  return h;
}

// A cache write that failed: fatal at the end of the call.
int CacheWriteFailure() {
  SetPendingFatal(kErrDiskFull);
  return PendingFatalCode();
}

// A block read from the file: when another user changed the table meanwhile,
// its header was reloaded and the operation starts again.
void CacheBlockRead(TableHeader* owner) {
  if (HookRefreshIfChanged(owner)) ThrowRestart();
}

[[noreturn]] void Raise(int rc) {
  if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
  ThrowError(rc);
}

}  // namespace

CurrentTable& Current() { return g_current; }
bool Closing() { return g_closing; }

void TablesCallEnter() { g_closing = false; }

[[noreturn]] void RaiseHeaderWriteFailure() {
  ThrowInternalError(CallFatalCode() ? CallFatalCode() : kErrDiskFull);
}

void FlushOrFatal(TableHeader* h, bool close) {
  int rc = FlushHeader(h, close, CurrentSort().id);
  if (rc == 0) return;
  // A failed block write is already the call's pending fatal error.
  for (TableHeader* f = h; f; f = f->index)
    if (f->img.u8(hdr::kWriteFailure)) return;
  if (rc == kErrDiskFull) RaiseHeaderWriteFailure();
  Raise(rc);
}

bool TableOpenAnywhere(const std::string& fullPath) {
  for (int i = 0; i < SlotCount(); ++i)
    if (Slot(i)->header && StrEqual(Slot(i)->name, fullPath)) return true;
  return false;
}

void TableUnlockAndRelease(const std::string& fullPath, TableHeader* header, int lockType) {
  ReleaseHeader(header);
  HookTableUnlockAndRelease(fullPath.c_str(), lockType);
}

bool TableFullPath(const char* name, std::string* fullPath) {
  if (!name) return SetError(kErrBadTableName), false;
  // The caller's text stays as it is: the extension is cut from a copy.
  std::string base(name);
  PathStripExtension(&base);
  std::string full;
  if (base.empty() || !TableNameValid(base, false)) return SetError(kErrBadTableName), false;
  int why = 0;
  if (!FullPath(base, &full, &why)) return SetError(why), false;
  // Every file of the family (the longest extensions have four characters
  // with their period) must fit as well.
  if (full.size() + kExtensionMax > kPathMax) return SetError(kErrBadTableName), false;
  *fullPath = PathDefaultDb(full);
  return true;
}

bool TableResolveAndLock(const char* name, std::string* fullPath, TableHeader** header, int lockType,
                         bool writeCheck, bool mayNotExist) {
  *header = nullptr;
  std::string full;
  if (!TableFullPath(name, &full)) return false;
  if (lockType == kLockExclusive && TableOpenAnywhere(full)) return SetError(kErrTableBusy), false;
  if (!DriveReady(full[0])) return SetError(kErrDriveNotReady), false;
  TableHeader* h = HookTableLockAndFind(full.c_str(), lockType, FindHeaderDirect);
  if (!h) {
    if (!mayNotExist) return false;
    // The table is missing (or unreadable): reserve its name with the lock alone.
    if (!HookTableLock(full.c_str(), lockType)) return false;
    if (!HoldReserve(full.c_str())) {
      int refused = ErrorWord();
      HookTableUnlock(full.c_str(), lockType);
      return SetError(refused), false;
    }
    SetError(kOk);
    *fullPath = full;
    return true;
  }
  int refused = 0;
  if (!GrantRights(h)) refused = kErrPasswordRights;
  else if (writeCheck && h->img.u8(hdr::kWriteProtect)) refused = kErrWriteProtected;
  if (refused) {
    TableUnlockAndRelease(full, h, lockType);
    return SetError(refused), false;
  }
  *fullPath = full;
  *header = h;
  return true;
}

bool TableHandleCheck(int handle) {
  handle &= 0xFFFF;
  int index = (handle & 0xFF) - 1;
  int field = handle >> 8;
  TableSlot* s = Slot(index);
  if (!handle || !s || !s->header) return SetError(kErrBadTableHandle), false;
  if (field && (field > s->header->img.fieldCount() || !IndexBitSet(*s, field)))
    return SetError(kErrBadTableHandle), false;
  g_current.header = s->header;
  g_current.cursor = s->cursor;
  g_current.slot = s;
  g_current.slotIndex = index;
  g_current.indexField = field;
  g_current.indexCursor = nullptr;
  if (field) {
    // The handle's own cursor on its index, while the index is valid.
    TableCursor* ic = SecondaryHandleCursor(index, field, CurrentSort().id);
    s->cachedIndex = field;
    s->indexCursor = ic;
    g_current.indexCursor = ic;
    if (!ic && !g_closing) return SetError(kErrSecondaryOutOfDate), false;
  }
  return true;
}

bool CurrentOrderFits() {
  const TableHeader* h = g_current.header;
  return !h || !h->index || CheckTableSort(h->img.u8(hdr::kSortId)) == kOk;
}

void TableOpen(const char* name, int indexField, int saveEveryChange, std::int16_t* table) {
  if (table) *table = 0;
  if (!table) ThrowError(kErrInvalidArgument);
  ClientRec* client = CurrentClient();
  int lockType = client && client->shareMode == 2 ? kLockShared : kLockExclusive;
  std::string full;
  TableHeader* h;
  if (!TableResolveAndLock(name, &full, &h, lockType, false, false)) return;
  // Open already for a task of another sort order: this one would order it otherwise.
  if (h->index && CheckTableSort(h->img.u8(hdr::kSortId)) != kOk) {
    TableUnlockAndRelease(full, h, lockType);
    return;
  }
  int index = FreeSlotIndex();
  if (index < 0) {
    TableUnlockAndRelease(full, h, lockType);
    SetError(kErrNoTableHandles);
    return;
  }
  HookLockBracketEnter("addtbl");
  HookLockFileTouch(full.c_str());
  HookRefreshIfChanged(h);
  HookLockBracketLeave("addtbl");
  TableCursor* c = nullptr;
  int rc = CursorCreate(h, &c);
  if (rc == 0) rc = CursorToStart(c);
  if (rc) {
    CursorFree(c);
    TableUnlockAndRelease(full, h, lockType);
    Raise(rc);
  }
  TableSlot& s = *Slot(index);
  s = TableSlot();
  s.name = full;
  s.header = h;
  s.cursor = c;
  s.indexBits.assign(h->img.fieldCount() / 8 + 1, 0);
  s.saveEveryChange = saveEveryChange;
  s.ownerSession = Context().session;
  s.lockType = lockType;
  bool keyed = IsKeyedFile(h->img.fileType());
  s.adjust = keyed ? kAdjustKeyed : kAdjustUnkeyed;
  if (!keyed) {
    std::uint16_t area = 0;
    std::int32_t start = 0;
    HookAreaNew(&s, &area, &start);
    s.areaId = area;
    s.areaStart = start;
  }
  s.shared = s.areaId != 0 || HookNeedsLockFile(full.c_str());
  HookRecordLockTableShare(&s);
  int handle = index + 1;
  // Every write through this handle keeps the table's maintained indexes.
  if (keyed) {
    rc = SecondaryAttach(c, CurrentSort().id);
    if (rc) {
      TableClose(handle, false);
      Raise(rc);
    }
  }
  if (indexField > 0) {
    // A handle in the order of a secondary index: that index must be there and valid.
    rc = indexField > h->img.fieldCount() ? kErrBadFieldHandle
                                          : SecondaryHandleOpen(index, c, indexField, CurrentSort().id);
    if (rc) {
      TableClose(handle, false);
      if (rc == kErrNoSwapSpace || IsInternalError(rc)) Raise(rc);
      SetError(rc);
      return;
    }
    s.indexField = indexField;
    s.adjust = kAdjustIndexHandle;
    SetIndexBit(s, indexField, true);
    handle |= indexField << 8;
  }
  *table = static_cast<std::int16_t>(handle);
}

void TableClose(int handle, bool forced) {
  g_closing = true;
  if (!TableHandleCheck(handle)) {
    g_closing = false;
    return;
  }
  CurrentTable cur = g_current;
  TableSlot& s = *cur.slot;
  bool ready = DriveReady(s.name.empty() ? 0 : s.name[0]);
  if (!forced && !ready) {
    g_closing = false;
    SetError(kErrDriveNotReady);
    return;
  }
  // The slot closes with every index handle on it.
  for (int f = 1; f <= s.header->img.fieldCount(); ++f)
    if (IndexBitSet(s, f)) {
      SetIndexBit(s, f, false);
      SecondaryHandleClose(cur.slotIndex, f);
    }
  if (s.shared) HookSyncRec();
  HookRecordLockTableRelease(&s);
  // The maintained indexes go to disk with the table, stamped in step, before
  // the handle lets go of them.
  if (s.cursor && s.cursor->maintainedChain && !(forced && !ready)) FlushOrFatal(s.header, false);
  if (s.cursor) SecondaryDetach(s.cursor);
  CursorFree(s.cursor);
  TableHeader* h = s.header;
  if (h->img.u32(hdr::kCipherCode)) h->rights = h->rights2 = 0;
  std::string name = s.name;
  int lockType = s.lockType;
  int area = s.areaId;
  s = TableSlot();
  if (forced && !ready) {
    ReleaseHeader(h);
  } else {
    FlushOrFatal(h, true);
    HookLockBracketEnter("imret");
    TableUnlockAndRelease(name, h, lockType);
    HookAreaDelete(name.c_str(), static_cast<std::uint16_t>(area));
    HookLockBracketLeave("imret");
  }
  RecordBuffersCloseForSlot(cur.slotIndex);
  g_closing = false;
}

void TablesCloseForSession(int session, bool forced) {
  for (int i = 0; i < SlotCount(); ++i)
    if (Slot(i)->header && Slot(i)->ownerSession == session) Catch([&] { TableClose(i + 1, forced); });
}

void TablesReset() {
  g_current = CurrentTable();
  g_closing = false;
  SwapCache::writeFailureCode = CacheWriteFailure;
  SwapCache::blockRead = CacheBlockRead;
}

void TablesStart() {
  if (Cache().Create(Config().swapBuffers)) ThrowError(kErrNotEnoughMemory);
  SlotsCreate(Config().maxTables, Config().recBufs);
}

void TablesStop() {
  SlotsDestroy();
  while (FirstCursor()) CursorFree(FirstCursor());
  for (TableHeader* h = FirstOpenHeader(); h; h = h->next) Catch([&] { FlushOrFatal(h, true); });
  while (FirstOpenHeader()) FreeHeader(FirstOpenHeader());
  Cache().Destroy();
  g_current = CurrentTable();
}

void TablesClientLeave(bool forced) { TablesCloseForSession(Context().session, forced); }

void TablesReleaseFiles() {
  for (TableHeader* h = FirstOpenHeader(); h; h = h->next)
    for (TableHeader* f = h; f; f = f->index) CloseHeaderFile(f);
}

}  // namespace bv
