// Reading the pieces of a fuzz input from its front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzin {

// A NUL-ended piece of at most max bytes; the input moves past it and its NUL.
inline std::string Piece(const std::uint8_t*& data, std::size_t& size, std::size_t max) {
  std::string s;
  while (size > 0 && *data != 0 && s.size() < max) {
    s += static_cast<char>(*data++);
    --size;
  }
  if (size > 0) {
    ++data;
    --size;
  }
  return s;
}

// The choices of a generator, read from the input's front; past its end
// every byte reads as 0.
class Choices {
 public:
  Choices(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  int u8() {
    if (!n_) return 0;
    --n_;
    return *d_++;
  }
  int u16() {
    int lo = u8();
    return lo | (u8() << 8);
  }
  // A value in 1..max: the largest, the smallest, or one the input names.
  int Range(int max) {
    switch (u8() % 4) {
      case 0: return max;
      case 1: return 1;
      default: return 1 + (max > 255 ? u16() : u8()) % max;
    }
  }
  const std::uint8_t* data() const { return d_; }
  std::size_t size() const { return n_; }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
};

// With KW_FUZZ_DUMP set to a folder, a generator's file is also written there
// (named after the input), so that it seeds the raw target's corpus.
inline const char* DumpFolder() {
  static const char* dir = std::getenv("KW_FUZZ_DUMP");
  return dir;
}
inline void DumpGenerated(const std::string& bytes, const std::uint8_t* data, std::size_t size) {
  const char* dir = DumpFolder();
  if (!dir) return;
  unsigned long sum = 5381;
  for (std::size_t i = 0; i < size; ++i) sum = sum * 33 + data[i];
  std::string path = std::string(dir) + "/gen-" + std::to_string(sum);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace fuzzin
