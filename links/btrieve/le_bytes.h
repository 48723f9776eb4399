// Little-endian integers in records, position blocks and files, read and
// written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace btr {

inline std::uint64_t GetLE(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}
// The n-byte (1 to 8) two's complement value at p.
inline std::int64_t GetSignedLE(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = GetLE(p, n);
  if (n < 8 && ((v >> (8 * n - 1)) & 1)) v |= ~std::uint64_t(0) << (8 * n);
  return std::int64_t(v);
}
inline void PutLE(std::uint8_t* p, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(GetLE(p, 2)); }
inline std::uint32_t Get32(const std::uint8_t* p) { return std::uint32_t(GetLE(p, 4)); }
inline void Put16(std::uint8_t* p, std::uint16_t v) { PutLE(p, v, 2); }
inline void Put32(std::uint8_t* p, std::uint32_t v) { PutLE(p, v, 4); }

}  // namespace btr
