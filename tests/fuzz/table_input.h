// How a table target's input becomes table files C:\F.DB and C:\F.BV in a
// memory file system. Each target links one of two ways:
// - table_input_raw.cpp: the input is the files themselves (two bytes give
//   the data file's length, the data file, then the index file);
// - table_gen.cpp: the input drives a generator that always writes a
//   well-formed header, block chain and B-tree, and lets the input choose the
//   file type, block size, field count, types and widths, key fields, names,
//   version, counts and flags, including the extremes each allows, then poke
//   a few bytes of either file. Random bytes seldom make a header that passes
//   the reader's checks; generated ones always do, so the targets reach what
//   such a header can declare.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vector>

#include "tests/engine/mem_files.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzzin {

// Bytes the target may take record contents and keys from.
struct TableSeed {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// With KW_FUZZ_DUMP set to a folder, the generator also writes the files it
// made there, in the raw layout, so that they seed the raw targets' corpora.
TableSeed LoadTables(bvtest::MemFs& fs, const std::uint8_t* data, std::size_t size);

// table_gen.cpp only: sets one byte of file the input names, in its header
// (the first 96 bytes) or anywhere.
void Poke(std::vector<std::uint8_t>& file, Choices& in);

}  // namespace fuzzin
