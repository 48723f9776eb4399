// The exports that act on whole tables by name: BVTBLADD (one table appended
// to or merged into another), BVTBLCOPY, BVTBLRENAME, BVTBLDELETE and
// BVTBLEMPTY, and what they share: the disk-space checks, the copy of a
// table's records into a table of another structure or kind, and the keyed
// merge. Each export resolves and locks its tables and gives the locks back
// before it returns, also after an error; temporary tables are removed.
#pragma once

#include <cstdint>
#include <string>

namespace bv {

struct TableHeader;
struct TableCursor;

// Table lock types of the maintenance operations (the lock layer's types).
constexpr int kLockAddSource = 3;
constexpr int kLockCopySource = 4;
constexpr int kLockAddTarget = 5;

// The sizes of the table's family fit the free space of the drive of target:
// true, else false with 41 stored.
bool DiskSpaceCheck(const std::string& tablePath, const std::string& targetPath);
// Room for appending source's records to target (converts: the structures
// differ): true, else false with 41 stored.
bool AppendEstimate(const TableHeader& source, const TableHeader& target, bool converts);

// Inserts every record of source (a keyed file in key order) into the keyed
// table dc works on, a record whose key is there replacing it. The records go
// in an order that fills the target's blocks by halves. 0 or a code.
int KeyedMerge(TableHeader* source, TableCursor* dc);
// Copies every record of from into to: appended in order, or inserted by key
// into a keyed to (a record of a key already copied replaces it; with
// refuseDuplicates that is 97 instead). Records convert field by field when
// the structures differ (31 for a value that does not fit). 0 or a code.
int CopyAllRecords(TableHeader* from, TableHeader* to, bool refuseDuplicates);

// Empties a table's files (and its B-tree's): no records, no blocks, the
// files made anew when the header is next written.
void TableEmptyFiles(TableHeader* h);

// The bodies of the exports (inside the full frame).
void TableAdd(const char* srcName, const char* dstName);
void TableCopy(const char* fromName, const char* toName);
void TableRename(const char* fromName, const char* toName);
void TableDelete(const char* tableName);
void TableEmpty(const char* tableName);

}  // namespace bv
