// The columns of a database table made from a form (the links' table
// creation): one per field placement that is not a Button, typed by the
// placement's format and as wide as its value area shows.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

struct ColumnSpec {
  ColumnSpec* pNext;        // a linear chain, null at the end
  Moniker mkField;
  char chType;              // 'D' date, '$' currency, 'N' number, 'L' logical, 'A' text
  std::uint16_t cchWidth;
  std::uint16_t cDecimals;
  char szName[26];          // filled in by the link code
};

// The chain in ring order (local blocks; free with FormColumnListFree).
ColumnSpec* FormColumnList(Moniker form);
void FormColumnListFree(ColumnSpec* list);

}  // namespace kw
