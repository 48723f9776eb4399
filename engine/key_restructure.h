// Keys and indexes of a whole table: making its first fields its primary key
// or removing the key, by rebuilding the table as one of the new kind
// (table_rebuild.h); and the bodies of BVKEYADD and BVKEYDROP, which also add
// and drop secondary indexes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/table_header.h"

namespace bv {

// Adding: the first m fields become the key (94 when the table is keyed, 31
// for m outside 1..fields, 125 for records longer than keyed records may be,
// 97 when two records share a key). Else the key goes (95 when the table has
// none). *h is the table's header, locked exclusively; it is freed (and set to
// null) once the new files replace the old ones. 0 or a code; on failure the
// table is as it was.
int KeyRestructure(TableHeader** h, const std::string& fullPath, bool add, int m);

// BVKEYADD's and BVKEYDROP's bodies (inside the full frame).
void KeyAdd(const char* tableName, int nFields, const std::int16_t* fields, int mode);
void KeyDrop(const char* tableName, int field);

}  // namespace bv
