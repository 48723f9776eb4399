// Table files held in memory, for the table layer's tests: a file system of
// path -> bytes behind the header's file operations, with a write log and
// scripted write failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/table_file.h"

namespace bvtest {

struct MemFs {
  std::map<std::string, std::vector<std::uint8_t>> files;  // upper-case paths
  std::vector<std::pair<std::string, std::int64_t>> writes;  // (path, position) of every write
  int failWritesAfter = -1;  // writes that succeed before every later one fails
  int opens = 0, closes = 0;

  static std::string Key(const std::string& path);
  bool Exists(const std::string& path) const { return files.count(Key(path)) > 0; }
  std::vector<std::uint8_t>& Bytes(const std::string& path) { return files[Key(path)]; }
};

// Puts a fuzz input into fs: two bytes (little-endian) give the length of
// C:\F.DB, which follows; the rest, when there is any, is C:\F.BV. Gives the
// data file's length (its bytes start at data + 2). The input has 2 bytes or more.
std::size_t LoadTableInput(MemFs& fs, const std::uint8_t* data, std::size_t size);

// Installs fs behind the table layer for the lifetime of the object.
class ScopedMemFs {
 public:
  ScopedMemFs();
  ~ScopedMemFs();
  MemFs& fs() { return fs_; }

 private:
  MemFs fs_;
  const bv::HeaderFiles* savedFiles_;
  const bv::HeaderIo* savedIo_;
};

}  // namespace bvtest
