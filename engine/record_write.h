// Writing records through a table handle: append, insert, update and delete
// on keyed tables (through the B-tree, with the table's maintained secondary
// indexes kept up to date) and on unkeyed ones (in chain order), then the
// correction of every other handle on the same table and the update
// callbacks, and the save a handle asked for. These are the local operations;
// the exports run them inside the engine's frame. Each returns 0 when done, or
// the engine code that stopped it (97 leaves the table as it was and the
// handle on its record).
#pragma once

#include <cstdint>

#include "engine/primary_index.h"
#include "engine/errors.h"
#include "engine/table_handle.h"

namespace bv {

// The operations passed to the position adjusters and the update callbacks.
enum UpdateOp : int { kOpRefreshed = 1, kOpUpdated = 2, kOpDeleted = 3, kOpInserted = 4 };

// The handle a write goes through: its slot, and for a handle in the order of
// a secondary index, that index's cursor.
struct WriteHandle {
  int slotIndex = -1;
  TableCursor* indexCursor = nullptr;
  int sortId = 0;
};

int RecordAppend(const WriteHandle& w, const std::uint8_t* record);
int RecordInsert(const WriteHandle& w, const std::uint8_t* record);
int RecordUpdate(const WriteHandle& w, const std::uint8_t* record);
int RecordDelete(const WriteHandle& w);

// How an unkeyed write moved records: the record at (block, index) was
// inserted or removed; an insert into a full block moved one record to the
// front of `spill` (the block's last, or the new record itself when it went to
// the end); a removal may have freed the block.
struct ChainMove {
  int block = 0;
  int index = 0;
  int spill = 0;
  bool spilledNew = false;
  bool freed = false;
  int next = 0, prev = 0;  // the freed block's neighbours
  std::int32_t countBefore = 0;
};

// Tells every slot on the table of the changing slot: the others have their
// position corrected, then every slot's callback is called as its mode allows.
void NotifyRecordChange(int changingSlot, std::int32_t number, int op, const TreeChange* tree,
                        const ChainMove* chain);
// The table's records were changed by a whole-table operation (an append of
// another table): every slot on it finds its record again before its next
// operation, and the callbacks that hear of others' changes are told (op 1).
void NotifyTableRefreshed(TableHeader* h);

}  // namespace bv
