// dBASE III memo files (.DBT): the texts of 'M' fields in 512-byte blocks
// beside the data file, the record holding the number of the memo's first
// block. A memo is its text followed by two 0x1A bytes; blocks that begin with
// FF FF carry an 8-byte header with the text's offset and length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "links/dbase/dbf_file.h"

namespace kw {

constexpr int kDbtBlockSize = 512;

// The memo of field ref, ending in a zero byte: its length, 0 for no memo
// (the buffer is left as it was), or -1.
long DbtRead(DbfFieldRefT ref, char* buffer, std::size_t size);
// Stores text (n bytes) as the field's memo and its first block in the field:
// n, or -1. An empty text stores no block and leaves the field blank.
long DbtWrite(DbfFieldRefT ref, const char* text, std::size_t n);

// For the data-file layer: a new memo file for the data file name (0 or -1),
// and the closing of a data file's memo file.
int DbtCreate(const char* dataFileName);
void DbtClose(DbfDataFile& file);
// The memo file's name: the data file's with ".DBT" for its extension.
std::string DbtFileName(const char* dataFileName);

}  // namespace kw
