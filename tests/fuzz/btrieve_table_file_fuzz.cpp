// The stand-in record manager's table file: the input is the file itself,
// opened and walked along its keys and in physical order, read at several
// positions, and written once.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"
#include "links/btrieve/standin/record_manager.h"
#include "links/btrieve/standin/table_file.h"

namespace {

// The process id keeps fuzzers that run side by side from overwriting each other's file.
std::string FilePath() {
  static std::string path = "/tmp/kw_btrieve_fuzz_" + std::to_string(getpid()) + ".dat";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = FilePath();
  // Opening with "wb" empties the file, so the changes made by the last input don't carry over.
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  std::uint8_t pos[btr::kPositionBlockSize] = {};
  std::vector<std::uint8_t> name(path.begin(), path.end());
  // The name is passed with its closing NUL, which the length counts.
  name.push_back(0);
  std::uint16_t n = 0;
  if (btrsi::BtrCall(btr::kOpOpen, pos, nullptr, &n, name.data(), std::uint8_t(name.size()), 0) != 0) return 0;
  std::vector<std::uint8_t> rec(btrsi::kMaxRecordLength), key(255);
  auto call = [&](std::uint16_t op, int k) {
    // The call gets the length by pointer and may change it, so the full buffer size is set again
    // each time.
    n = std::uint16_t(rec.size());
    return btrsi::BtrCall(op, pos, rec.data(), &n, key.data(), 255, std::int8_t(k));
  };
  int steps = 0;
  // The limit of 64 steps ends the walk when damaged links form a loop.
  for (std::int16_t st = call(btr::kOpStepFirst, 0); st == 0 && steps < 64; st = call(btr::kOpStepNext, 0)) ++steps;
  for (int k = 0; k < 3; ++k) {
    steps = 0;
    for (std::int16_t st = call(btr::kOpGetLast, k); st == 0 && steps < 64; st = call(btr::kOpGetPrevious, k)) ++steps;
  }
  for (std::uint32_t p = 1; p <= 4; ++p) {
    // The direct read takes the record's position from the first four bytes of the buffer.
    std::memcpy(rec.data(), &p, 4);
    call(btr::kOpGetDirect + btr::kLockSingleNoWait, 0);
  }
  call(btr::kOpUpdate, 0);
  call(btr::kOpInsert, 0);
  call(btr::kOpDelete, 0);
  btrsi::BtrCall(btr::kOpClose, pos, nullptr, nullptr, nullptr, 0, 0);
  return 0;
}
