// KANDEL's string table: every text the program shows, addressed by id.
// StringLoad reads the Win64 build's STRINGTABLE resource, and natively the
// table generated from the same source (kandel_strings.txt).
#pragma once

namespace kw {

struct StringTableEntry {
  unsigned id;
  const char* text;
};

// Copies the text of id (at most cb - 1 characters and a NUL) into buf, as
// LoadString does; returns the characters copied, 0 when the id is missing.
int StringLoad(unsigned id, char* buf, int cb);

// The generated table, in source order.
extern const StringTableEntry kStringTable[];
extern const unsigned kStringTableSize;

}  // namespace kw
