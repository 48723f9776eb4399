// KANDEL's string table: every text the program shows, addressed by id.
// StringLoad reads the Win64 build's STRINGTABLE resource, and natively the
// table generated from the same source (kandel_strings.txt); both give the
// same Windows-1252 bytes.
#pragma once

namespace kw {

struct StringTableEntry {
  unsigned id;
  const char* text;
};

// Copies the text of id (at most cb - 1 characters and a NUL) into buf, as
// LoadString does; returns the characters copied, 0 when the id is missing
// (buf then holds an empty text). A null buf or a cb below 1 copies nothing.
int StringLoad(unsigned id, char* buf, int cb);

// The generated table, in ascending id order.
extern const StringTableEntry kStringTable[];
extern const unsigned kStringTableSize;

}  // namespace kw
