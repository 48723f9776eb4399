// Reading the pieces of a fuzz input from its front.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace fuzzin
