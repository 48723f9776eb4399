// The frame of the dBASE-file library's fuzz targets: files in memory, the
// library initialised as the links initialise it for each input and ended
// after it, with every byte of its memory given back; a broken rule ends the
// run with its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/dbase_mem_env.h"

namespace dbfuzz {

void RequireAt(bool ok, int line);
#define Require(ok) ::dbfuzz::RequireAt((ok), __LINE__)

// The in-memory files, emptied; the library initialised.
dbtest::MemEnv& Begin();
// Ends the library and checks that it kept no memory.
void End();
// A data file made by the library itself (fields as "NAME C 10, ..." and
// records of texts, "|"-separated), kept as bytes: name.DBF (and name.DBT).
void MakeFile(const std::string& name, const std::string& layout, const std::vector<std::string>& records);

}  // namespace dbfuzz
