// Secondary indexes: a table ordered by one field. Each is a keyed table of
// its own (the X file, NAME.Xhh for field hh in hexadecimal) with its B-tree
// (the Y file). A non-maintained index (X type 3) is a snapshot of entries
// (value, record number, block, offset), valid while the table is unchanged
// since it was built; a maintained one (X type 5, keyed tables only) holds
// (value, primary key) and is kept up to date by every record write through
// the cursors chained to each data cursor of the table.
//
// Functions return 0 or an engine code. sortId is the calling task's sort
// order id (the validity stamps of the index files carry it).
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor.h"
#include "engine/errors.h"
#include "engine/search.h"

namespace bv {

constexpr int kInvalidStamp = 255;

// The X (tree false) or Y (tree true) file of field h of the table's full path.
std::string SecondaryPath(const std::string& tablePath, int field, bool tree);

// What opening the index of a field found.
enum SecondaryState : int {
  kSecondaryMissing = 0,
  kSecondaryValid = 1,
  kSecondaryInvalid = 2,  // present but out of date or damaged (its header is freed)
  kSecondaryBusy = 3,     // another user is building it
};

// Opens the X file of field h for the table and checks that it fits it and is
// in step with it. *x gets the header when valid; *damaged tells a corrupted
// file from an out-of-date one.
// *maintained tells the kind of a file that could be read.
int SecondaryOpen(TableHeader* table, int field, int sortId, TableHeader** x, int* state, bool* damaged,
                  bool* maintained = nullptr);
bool SecondaryMaintained(const TableHeader* x);

// Builds (or rebuilds) the index on field h from the table's records. The
// table is flushed first. 125 for a maintained index whose entries would be
// larger than a keyed record may be; 95 for a maintained index on an unkeyed
// table. A build that fails leaves an index marked invalid.
int SecondaryBuild(TableHeader* table, int field, bool maintained, int blockFactor, int sortId);
// Forgets the index of field h and deletes its files (121 when there is none).
int SecondaryDrop(TableHeader* table, int field, int sortId);

// The kind of the index file of field h: -1 none, 0 a snapshot, 1 maintained
// (a file that cannot be read counts as a snapshot).
int SecondaryKind(TableHeader* table, int field, int sortId);
// Forgets the open header of field h's index (its cursors go), without
// touching its files.
void SecondaryForget(TableHeader* table, int field);

// A data cursor's chain of cursors on the table's open maintained indexes.
// Attach opens and validates every index file of a keyed table (unless its
// header says none are looked for) and chains one cursor per maintained one.
int SecondaryAttach(TableCursor* dc, int sortId);
// Lets go of the chain: the table must have been flushed first (its flush
// takes the maintained indexes along), else their unwritten blocks are lost.
void SecondaryDetach(TableCursor* dc);
// The chained cursor on the index of field h, or null.
TableCursor* SecondaryChained(const TableCursor* dc, int field);
int SecondaryField(const TableHeader* x);

// Upkeep of every chained index for one record written through dc.
int SecondaryInsert(TableCursor* dc, const std::uint8_t* record);
int SecondaryRemove(TableCursor* dc, const std::uint8_t* record);
int SecondaryReplace(TableCursor* dc, const std::uint8_t* oldRecord, const std::uint8_t* newRecord);

// Index handles: a slot's handle in the order of field h has a cursor of its
// own on the index (for a maintained index, the one chained to the slot's data
// cursor). Open: 121 no index, 122 a damaged one, 96 an out-of-date one.
int SecondaryHandleOpen(int slotIndex, TableCursor* dc, int field, int sortId);
// The handle's cursor while its index is valid, else null.
TableCursor* SecondaryHandleCursor(int slotIndex, int field, int sortId);
void SecondaryHandleClose(int slotIndex, int field);
// Every index handle of the slot must find its entry again.
void SecondaryHandlesInvalidate(int slotIndex);

// Fills the index-search slots of the hook table (before every search).
void SecondaryInstallSearchHooks();

// The engine part of index handles: forgotten at start-up, freed at the stop.
void SecondaryReset();
void SecondaryStop();

// Puts the data cursor on the record of the index cursor's current entry.
int SecondaryFollow(TableCursor* xc, TableCursor* dc);

// Searches field h (1-based; v covers at least that field, and every byte of v
// must match) through its index. The table's records are reached through dc;
// xc is the index cursor of an index handle on h, else null (a cursor of the
// search's own is used). mode is the scan mode, start the data record number
// the scan begins at for plain handles. Found: dc on the record (and xc on its
// entry). Not found: out->stop positive when a greater entry exists, and then,
// for a closest search, the cursors on it. *none when the field has no index.
int SecondarySearch(TableHeader* table, TableCursor* dc, TableCursor* xc, int field, const SearchValue& v, int mode,
                    bool closest, int sortId, SearchResult* out, bool* none);

}  // namespace bv
