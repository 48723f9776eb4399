/*
 * Loads both files from the input and seeds from the data file's bytes.
 */
#include "tests/fuzz/table_input.h"

namespace fuzzin {

TableSeed LoadTables(bvtest::MemFs& fs, const std::uint8_t* data, std::size_t size) {
  std::size_t dbLen = bvtest::LoadTableInput(fs, data, size);
  return {data + 2, dbLen};
}

}  // namespace fuzzin
