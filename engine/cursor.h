// Table cursors: one held (pinned) block of one file and a position in it.
// Every navigation, search and record write goes through a cursor; the block
// operations here keep the file's chain, free list and counts in step. A
// cursor stands before one record: the record the next forward step returns.
//
// Walking the chain checks every link it follows (the next block's back link,
// the ends against the header, the record count), so a damaged file ends a
// walk with its damage code instead of looping or reading outside a block.
// Functions return 0 or an engine code; 129, 203 and 216 are fatal.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/block_cache.h"
#include "engine/errors.h"
#include "engine/table_header.h"

namespace bv {

struct TableCursor {
  int recordSize = 0;
  TableHeader* header = nullptr;
  int block = 0;          // the held block, 0 = none
  int slot = -1;          // its run in the cache
  int cur = 0;            // offset of the current record from the block's first record
  std::int32_t number = 1;  // 1-based number of the current record in the file's order
  int lastSlotOffset = 0;
  TableCursor* indexCursor = nullptr;  // keyed files: the cursor over the B-tree file
  int keyLength = 0;
  TableCursor* next = nullptr;  // the list of all cursors
  bool invalid = false;         // blocks dropped or position uncertain: find the record again
  TableCursor* maintainedChain = nullptr;
  std::vector<std::uint8_t> keyBuffer;
  std::vector<std::uint8_t> recordImage;
  std::uint8_t imageChangeCount = 0;

  std::uint8_t* blockData() const { return Cache().Address(slot); }  // the held block, header included
  std::uint8_t* first() const { return blockData() + kBlockHeaderSize; }
  int lastOffset() const { return ReadBlockHeader(blockData()).lastOffset; }  // of the held block
  int recordsInBlock() const { return (lastOffset() + recordSize) / recordSize; }
};

// The engine-wide list of cursors, newest first.
TableCursor* FirstCursor();

// A cursor on header, positioned before the first record; a file without
// blocks gets its first block. Keyed headers get a cursor on their index too.
int CursorCreate(TableHeader* header, TableCursor** out);
void CursorFree(TableCursor* c);
// Every cursor on header loses its block and is marked for re-finding, and
// the header's cached blocks are forgotten without being written.
void DropHeaderBlocks(TableHeader* header);
// True when some cursor uses header.
bool CursorsUse(const TableHeader* header);

// Makes block k held, positioned on its first record or after its last.
int CursorFetch(TableCursor* c, int k, bool atEnd);
// Marks the held block changed.
void CursorMarkChanged(TableCursor* c);

int CursorToStart(TableCursor* c);
int CursorToEnd(TableCursor* c);
// The record at the position and one step forward; *rec null at the end.
int CursorReadForward(TableCursor* c, const std::uint8_t** rec);
// One step back and the record there; *rec null at the start.
int CursorReadBackward(TableCursor* c, const std::uint8_t** rec);
// The record at the position without moving; *rec null at the end.
int CursorCurrent(TableCursor* c, const std::uint8_t** rec);

// A new block after the held one (from the free list, else the next number of
// the file); the cursor then holds it. 128 when the file has 65535 blocks.
int CursorNewBlockAfter(TableCursor* c);
// Frees the held block, which must be empty, unless it is the chain's only
// one; the cursor moves to the next block's start, or the previous one's end.
int CursorFreeBlock(TableCursor* c);
// Appends a record after the held block's last one (a new block when it is
// full); the cursor stands after it.
int CursorAppend(TableCursor* c, const std::uint8_t* rec);

// Puts the cursor on record n (1..count) by stepping from the start: 0, or
// 89 when the file holds fewer records, or the walk's code.
int CursorGoTo(TableCursor* c, std::int32_t n);

// One saved position (block, record number, offset), engine-wide.
void CursorSavePosition(const TableCursor* c);
int CursorRestorePosition(TableCursor* c);

}  // namespace bv
