// Table handles and record buffers. A table handle names a TableSlot, one
// open use of a table (its shared header, its own cursor, who opened it, its
// callback and secondary-index order); a record handle names a record buffer
// bound to a table handle. Both arrays are engine-wide and sized at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/table_header.h"

namespace bv {

// The callback a client registers on a table handle: called with the handle,
// the operation, 0 and the changed record's number.
using BvUpdateCallback = std::int16_t (*)(std::int16_t table, std::int16_t operation, std::int32_t zero,
                                         std::int32_t recordNumber);

// How a slot's position is corrected after a change through another slot.
enum AdjustKind : std::uint8_t { kAdjustNone, kAdjustKeyed, kAdjustUnkeyed, kAdjustIndexHandle };

struct TableSlot {
  std::string name;                    // the table's full path
  TableHeader* header = nullptr;       // null: the slot is free
  TableCursor* cursor = nullptr;       // the slot's own cursor on the data file
  int areaId = 0;
  std::int32_t areaStart = 0;
  int shared = 0;
  std::vector<std::uint8_t> indexBits;  // fields with a secondary-index handle open
  int cachedIndex = 0;
  TableCursor* indexCursor = nullptr;
  int saveEveryChange = 0;
  int indexField = 0;
  void* recordLocks = nullptr;
  BvUpdateCallback callback = nullptr;
  AdjustKind adjust = kAdjustNone;
  std::uint8_t callbackMode = 0;
  int ownerSession = -1;
  int sesId = 0;
  int lockType = 0;                    // the table lock taken at open
};

// The slot array (MaxTables entries) and the record buffers (RecBufs).
void SlotsCreate(int maxTables, int recBufs);
void SlotsDestroy();
int SlotCount();
TableSlot* Slot(int index);  // 0-based, null outside the array
// True when some slot in use has h as its header.
bool SlotsUse(const TableHeader* h);
int FreeSlotIndex();         // -1 when none

bool IndexBitSet(const TableSlot& s, int field);
void SetIndexBit(TableSlot& s, int field, bool on);

// Record buffers: entry index + 1 is the record handle.
int RecordBufferCount();
std::uint8_t* RecordBuffer(int record);  // null when the handle names no buffer
int RecordBufferTable(int record);        // the table handle it was opened with
// A zero-filled buffer of size bytes bound to table; the record handle, or 0
// when every entry is taken (or memory is short: *code says which).
int RecordBufferOpen(int table, int size, int* code);
void RecordBufferClose(int record);
// Frees every buffer opened with a handle on slot index (index byte or not).
void RecordBuffersCloseForSlot(int slotIndex);

}  // namespace bv
