// The stand-in data dictionary behind WBTRVDEF.DLL: three files of our own in
// the dictionary folder describe its tables. FILE.DDF names each table, its
// table file and record length; FIELD.DDF gives every field of a table
// (name, type, offset, size, decimals); INDEX.DDF every key segment (field,
// key number, segment number, flags). Each file is an 8-byte header (a
// 4-character mark, a 16-bit version 1, a 16-bit entry count), then its
// fixed-size entries, little-endian:
//   FILE.DDF  96 bytes: id, name[20], file[65], record length (32 bits), 5 zero bytes
//   FIELD.DDF 32 bytes: id, table id, name[20], type, offset, size, decimals
//   INDEX.DDF 10 bytes: table id, field id, key number, segment number, flags
// Names are OEM, NUL-padded. The reader refuses any file whose size, entries
// or references do not agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"

namespace btrsi {

struct DictField {
  std::uint16_t id = 0, table = 0;
  std::string name;
  std::uint16_t type = 0, offset = 0, size = 0, decimals = 0;
};
struct DictSegment {
  std::uint16_t table = 0, field = 0, key = 0, segment = 0, flags = 0;
};
struct DictTable {
  std::uint16_t id = 0;
  std::string name, file;
  std::uint32_t recordLength = 0;
};
struct Dictionary {
  std::string folder;  // ANSI, without a trailing backslash
  std::vector<DictTable> tables;
  std::vector<DictField> fields;
  std::vector<DictSegment> segments;
};

// The three files' contents into out; 0, or 2 when they do not form a
// dictionary.
std::int16_t ParseDictionary(const std::vector<std::uint8_t>& fileDdf, const std::vector<std::uint8_t>& fieldDdf,
                             const std::vector<std::uint8_t>& indexDdf, Dictionary* out);
// Fills props (its table name given) from the dictionary, the arrays new
// global blocks; 12 when the table is not there.
std::int16_t DescribeTable(const Dictionary& d, btr::TableProperties* props);
// The three files' contents of a dictionary.
void EncodeDictionary(const Dictionary& d, std::vector<std::uint8_t>* fileDdf, std::vector<std::uint8_t>* fieldDdf,
                      std::vector<std::uint8_t>* indexDdf);

// The library's calls.
std::int16_t OpenDictionary(const char* folder, std::uint16_t* handle);
std::int16_t CloseDictionary(std::uint16_t handle);
std::int16_t GetTableProperties(std::uint16_t handle, btr::TableProperties* props);
std::int16_t CreateDictionary(const char* folder, std::uint16_t* handle, std::uint16_t reserved);
std::int16_t CreateTable(std::uint16_t handle, btr::TableProperties* props);

}  // namespace btrsi
