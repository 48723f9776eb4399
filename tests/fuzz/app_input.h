// How the application-file target's input becomes the file it reads. The
// target links one of two ways:
// - app_input_raw.cpp: the input is the file;
// - app_gen.cpp: the input drives a generator that always writes a
//   well-formed frame (header, tables of forms, fields and fonts, object,
//   tree, help, value, list and link records with their true lengths, the end
//   record) and lets the input choose the counts, indexes, sizes, codes,
//   flags, tree shapes and expressions, up to the extremes each allows, so
//   that the reader's later checks and what follows a read are reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzin {

// With KW_FUZZ_DUMP set to a folder, the generator also writes the file there.
std::string AppFileInput(const std::uint8_t* data, std::size_t size);

}  // namespace fuzzin
