// The BTRIEVE dialog's column rows: the fields of a dictionary's table paired
// with a link's read and write fields, or, for a table the dictionary lacks,
// a new table made from a form's columns (the dictionary too when missing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/core/moniker_heap.h"

namespace kw {

struct BtrieveColumnRow {
  std::string column;  // the table's field name (ANSI)
  Moniker readField = 0, writeField = 0;
};

// Rows of table (in field order) with the fields paired with the column of
// each name in the given lists; a missing table is offered (3407) for
// creation from form's columns, form 0 offering nothing. Failures are shown.
void CheckBtrieveTable(const char* dictionary, const char* table, Moniker columns, Moniker readFields,
                       Moniker writeFields, Moniker form, std::vector<BtrieveColumnRow>* rows);

// The alternate collating sequence of new tables' string keys: 0xAC, the name
// "INTERNTL", 256 weights by OEM code.
const std::uint8_t* BtrieveIntlSort();

}  // namespace kw
