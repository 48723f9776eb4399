// Opening and closing tables by name and handle: name resolution with the
// table lock, the handle check that loads the current table of an operation,
// BVTBLOPEN and BVTBLCLOSE, and the closing of a client's tables. These run
// inside the engine's frame: errors are stored (false returned) or thrown.
#pragma once

#include <cstdint>
#include <string>

#include "engine/table_handle.h"

namespace bv {

// Table lock types of the engine (the lock layer's internal types).
constexpr int kLockExclusive = 1;
constexpr int kLockShared = 2;

// The table an operation works on, loaded from a handle.
struct CurrentTable {
  TableHeader* header = nullptr;
  TableCursor* cursor = nullptr;
  TableSlot* slot = nullptr;
  int slotIndex = -1;
  int indexField = 0;
  TableCursor* indexCursor = nullptr;
};
CurrentTable& Current();

// The engine-wide closing flag: on while a handle is being closed.
bool Closing();
// Clears the per-call words (every framed entry).
void TablesCallEnter();

// The full path of a table name, its extension DB (the caller's text is only
// read): false with the error stored for a name that is empty, invalid or
// does not fit (99, or the code of a folder that cannot be reached).
bool TableFullPath(const char* name, std::string* fullPath);
// Resolves a table name to its full path with the extension DB (the caller's
// text is never written), takes the table lock and finds or opens its header.
// mayNotExist: a missing table only takes the lock (*header null). false with
// the error stored (99, 118, 1, 21, 22, the open codes, the lock codes); the
// lock is released again on failure.
bool TableResolveAndLock(const char* name, std::string* fullPath, TableHeader** header, int lockType,
                         bool writeCheck, bool mayNotExist);
// Gives back what TableResolveAndLock took.
void TableUnlockAndRelease(const std::string& fullPath, TableHeader* header, int lockType);
// Whether any slot has the table of this full path open.
bool TableOpenAnywhere(const std::string& fullPath);

// Checks a table handle and loads Current(): false with 76 stored.
bool TableHandleCheck(int handle);
// A keyed table is ordered under one sort order: the current table's refuses
// a task of another (13 stored).
bool CurrentOrderFits();

// BVTBLOPEN's body: *table = the new handle (0 on error).
void TableOpen(const char* name, int indexField, int saveEveryChange, std::int16_t* table);
// Closes a handle (BVTBLCLOSE; forced from a client's shut-down).
void TableClose(int handle, bool forced);
// Closes every handle whose slot belongs to the session (client shut-down).
void TablesCloseForSession(int session, bool forced);

// The engine part of tables: start-up, stop and file release.
void TablesReset();
void TablesStart();
void TablesStop();
void TablesClientLeave(bool forced);
void TablesReleaseFiles();

// Raises a failed header write: fatal with the call's fatal code, else 41.
[[noreturn]] void RaiseHeaderWriteFailure();
// Flushes h as the calling task (its sort id); a failed header write is fatal.
void FlushOrFatal(TableHeader* h, bool close);

}  // namespace bv
