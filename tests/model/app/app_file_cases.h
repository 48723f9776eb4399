// The application files of the tests, assembled byte by byte: the golden
// files (one per record kind, in the writer's order, so that reading and
// writing one back gives the same bytes), the older files the reader
// upgrades, and the damaged files with the message each must give. The
// fuzz target's corpus starts from the same files.
#pragma once

#include <string>
#include <vector>

#include "tests/model/app/app_file_bytes.h"

namespace kwtest {

struct AppFileCase {
  std::string file;   // under tests/data/app_file/
  Bytes bytes;
  unsigned message;   // 0 for a file that reads; else the message it gives
};

// Files the writer writes back byte for byte.
std::vector<AppFileCase> GoldenFiles();
// An older file and what the writer makes of it.
AppFileCase OldFile();
Bytes OldFileUpgraded();
// Damaged files, each with its message.
std::vector<AppFileCase> DamagedFiles();
// Files with records that this writer never makes but the format allows (as
// other writers may make them): each reads, and saves as it was read.
std::vector<AppFileCase> ForeignFiles();

// Pieces the tests also use on their own.
Bytes Ignore(bool on);
Bytes FormsRec(std::initializer_list<std::string> names);
Bytes FieldsRec(std::initializer_list<std::string> names);
Bytes DefaultFonts();
Bytes FormHeader(unsigned index, unsigned cxCells, unsigned cyCells);
Bytes Placement(unsigned field, unsigned x, unsigned y, unsigned cx, unsigned cy, const Bytes& attrs = Bytes());
// A tree whose root has that many branches, each leading to a conclusion
// (all of them wait on the node stack at once), and a chain of that many levels.
Bytes PendingTree(unsigned branches);
Bytes DeepTree(unsigned levels);
// A file: header, the records, the end.
Bytes File(std::initializer_list<Bytes> records, unsigned version = 8);
// A form "F" of 40 x 10 with one field "A" placed on it, then more records.
Bytes OneField(std::initializer_list<Bytes> more, unsigned version = 8);

}  // namespace kwtest
