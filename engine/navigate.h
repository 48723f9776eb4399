// Moving a table cursor through its file: to the first and last record, one
// step on, one step back, to a record number (keyed files through the counts
// of their B-tree, unkeyed files by walking the chain), and finding a record
// again after changes made through other handles: keyed cursors by the image
// of their record's key, unkeyed ones by their position. The cursor is the one
// of a handle's order: the data cursor, or the secondary-index cursor of an
// index handle. Functions return 0 or an engine code.
#pragma once

#include <cstdint>

#include "engine/cursor.h"
#include "engine/errors.h"

namespace bv {

inline bool CursorKeyed(const TableCursor* c) { return c->header->index != nullptr; }
inline std::int32_t RecordCount(const TableCursor* c) {
  return static_cast<std::int32_t>(c->header->img.recordCount());
}

// 105 on an empty file; else the first record.
int NavFirst(TableCursor* c);
// 105 on an empty file; else the end, then one step back.
int NavLast(TableCursor* c);
// 101 without a move on the last record (or beyond); else one step forward.
int NavNext(TableCursor* c);
// 102 without a move on the first record; else one step back.
int NavPrev(TableCursor* c);
// Record n of 1..count (31 outside it), or count + 1 for the end position.
int NavGoTo(TableCursor* c, std::int32_t n);

// Keeps the key of the cursor's current record (and the maintained-index change
// count of its header) so that the record can be found again. Cursors without
// a key keep their position instead.
void TakeImage(TableCursor* c);
// Finds the cursor's record again: 0 when it is there (the cursor on it), 50
// when it is gone (the cursor then stands on the record that followed it, or
// the last one, and takes its image), or a code of the walk.
int Refind(TableCursor* c);
// What the operation runner asks of a handle's cursor before each operation:
// true unless it was marked and its record is gone or the file is now empty
// (the mark is gone then too); a walk that fails is raised. In the frame only.
bool RefindMarked(TableCursor* c);

}  // namespace bv
