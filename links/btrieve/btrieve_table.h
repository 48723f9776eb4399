// A Btrieve table as the data dictionary describes it, checked before use:
// every field inside the record, every key segment on a field, the segments
// of each key in ascending order, field names trimmed and in ANSI, and the
// table's file named with the dictionary's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"

namespace kw {

struct BtrieveTable {
  std::string file;            // the table's file (OEM), as the record manager opens it
  std::uint16_t recordLength = 0;
  std::vector<btr::FieldDef> fields;
  std::vector<btr::KeySegment> segments;

  // The field whose name equals name (case ignored), or null.
  const btr::FieldDef* FindField(const char* name) const;
};

// A table or folder name as the libraries take it: upper case, OEM.
std::string BtrieveName(const char* text);

// The description of table (upper case OEM, at most 20 characters) from the
// open dictionary handle of folder (OEM). 0, -1, or the status to show: the
// library's, 65 for a field outside the record, 27 for a key segment on no
// field, 28 for a record length beyond 16 bits, 62 for arrays missing, 11
// for a file name that cannot be formed, 12 for a name too long for any table.
// The library's arrays are freed in every case.
int DescribeBtrieveTable(std::uint16_t dictionary, const char* folder, const char* table, BtrieveTable* out);

// Opens the dictionary of folder, describes table and closes it again.
int ReadBtrieveTable(const char* folder, const char* table, BtrieveTable* out);

}  // namespace kw
