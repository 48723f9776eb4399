// Table creation: the checks of a new field list, the images of new data and
// B-tree headers, BVTBLCREATE and the temporary tables of the maintenance
// operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/table_layout.h"

namespace bv {

constexpr int kMaxFieldNameLength = 25;
constexpr int kMaxRecordUnkeyed = 4000;
constexpr int kMaxRecordKeyed = 1350;

// A type text: "A" with a width 1..255, "N", "$", "D" or "S" (either case),
// then an optional "*" key mark. 0 or 33.
int ParseTypeText(const char* text, std::uint16_t* type, bool* keyMark);

// A checked field list: OEM names without trailing blanks and their type words.
struct FieldList {
  std::vector<std::string> names;
  std::vector<std::uint16_t> types;
  int recordSize = 0;
};
// Checks and converts the list of BVTBLCREATE: 31 for a count outside 1..255,
// 33 for a bad, duplicate or too long name or a bad type text, 125 for a record
// above 4000 bytes. The caller's texts are only read.
int CheckFieldList(int n, const char* const* names, const char* const* types, FieldList* out);

// The image of a new data-file header: version 4, the type words, the names,
// the record size, the block size by the record size (at least blockFactor KB)
// and the low byte of the sort order's id.
void BuildDataImage(HeaderImage* img, int fileType, const FieldList& fields, int keyFields, int blockFactor,
                    int sortId);
// The image of the B-tree file of a keyed data header (type 1, or 4 for an X file).
void BuildIndexImage(HeaderImage* img, const HeaderImage& data, int blockFactor, int sortId);

// Seeds the change counts of a new data header (and of its B-tree header, when
// given) from a random number, keeping them inside 0..254.
void SeedChangeCount(HeaderImage* data, HeaderImage* index, unsigned random, int sortId);

}  // namespace bv

namespace bv {

struct TableHeader;

// A new header for path (dropping, with its file, a header of that path still
// open), on the list of open headers, not yet written: file type, fields, key
// field count, the creating task's block factor and sort id, and the random
// number that seeds its change count. Keyed types get their B-tree header.
// 0, 40, or 200 for a record too big for its type.
int BuildNewHeader(const char* path, int fileType, const FieldList& fields, int keyFields, int blockFactor,
                   int sortId, unsigned random, TableHeader** out);

}  // namespace bv

namespace bv {

// BVTBLCREATE's body (inside the full frame).
void TableCreate(const char* name, int nFields, const char* const* names, const char* const* types);
// A temporary table "TMPn" in the current directory with the structure of
// like (its names, types and block size), locked exclusively: 0, 86, or the
// lock's code.
int TempTableCreate(const TableHeader& like, int fileType, int keyFields, TableHeader** out);
// Drops a temporary table with its file and releases its lock.
void TempTableDiscard(TableHeader* temp);

}  // namespace bv
