// Owner names are kept in a table file only as a salted SHA-256 digest, so
// the file never holds the owner name itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace btrsi {

constexpr std::size_t kOwnerSaltSize = 8;
constexpr std::size_t kOwnerDigestSize = 32;

// SHA-256 of salt followed by the owner name's n bytes.
void OwnerDigest(const std::uint8_t salt[kOwnerSaltSize], const char* owner, std::size_t n,
                 std::uint8_t out[kOwnerDigestSize]);

// SHA-256 of n bytes (the building block, also checked on its own).
void Sha256(const std::uint8_t* data, std::size_t n, std::uint8_t out[kOwnerDigestSize]);

}  // namespace btrsi
