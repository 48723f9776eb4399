// A stand-in table to call: a fixture file and one position block per handle.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"
#include "links/btrieve/standin/record_manager.h"
#include "links/btrieve/standin/table_file.h"

namespace btrtest {

// Records of 16 bytes: a 10-byte name (key 0, unique), a 2-byte signed count
// (key 1, duplicates, modifiable) and 4 bytes of payload.
constexpr std::uint16_t kRecordLength = 16;
// The first two numbers of a segment are its offset and length: bytes 0 to 9 for the name, 10 and
// 11 for the count. Record fills its buffer to the same layout, so the two must change together.
inline btrsi::FileHeader PeopleHeader() {
  btrsi::FileHeader h;
  h.recordLength = kRecordLength;
  h.segments = {{0, 10, 0, btr::kTypeString, 0},
                {10, 2, btr::kKeyDuplicates | btr::kKeyModifiable, btr::kTypeInteger, 1}};
  return h;
}

struct Record {
  std::uint8_t b[kRecordLength] = {};
  Record() = default;
  // The name is cut at 10 characters and padded with blanks, without a terminating zero. A default
  // Record is all zeros instead, so its name is not blank.
  Record(const char* name, std::int16_t count, std::uint32_t payload = 0) {
    std::memset(b, ' ', 10);
    std::memcpy(b, name, std::min<std::size_t>(std::strlen(name), 10));
    // Low byte first: -1 is stored as FF FF, and 5 as 05 00.
    b[10] = std::uint8_t(count);
    b[11] = std::uint8_t(std::uint16_t(count) >> 8);
    std::memcpy(b + 12, &payload, 4);
  }
  std::string Name() const {
    std::string s(reinterpret_cast<const char*>(b), 10);
    // A name of blanks only gives an empty string, since npos + 1 wraps to 0.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::int16_t Count() const { return std::int16_t(b[10] | b[11] << 8); }
};

// One open handle on a table file.
struct Handle {
  // Filled by Open and passed to every later call. Nothing closes the handle when it goes out of
  // scope.
  std::uint8_t pos[btr::kPositionBlockSize] = {};
  Record rec;
  std::uint8_t key[255] = {};
  std::uint16_t length = kRecordLength;

  std::int16_t Open(const std::string& path, const char* owner = nullptr, int mode = 0) {
    char name[256] = {};
    std::strncpy(name, path.c_str(), sizeof name - 1);
    char ownerBuf[64] = {};
    // Stays 0 without an owner. Otherwise it counts the name and its terminating zero.
    std::uint16_t n = 0;
    if (owner) {
      std::strncpy(ownerBuf, owner, sizeof ownerBuf - 1);
      n = std::uint16_t(std::strlen(ownerBuf) + 1);
    }
    return btrsi::BtrCall(btr::kOpOpen, pos, ownerBuf, &n, name, std::uint8_t(std::strlen(name) + 1),
                          std::int8_t(mode));
  }
  std::int16_t Op(std::uint16_t op, int keyNumber = 0) {
    // BtrCall gets the address of length, so the full size is restored before each operation.
    length = kRecordLength;
    return btrsi::BtrCall(op, pos, rec.b, &length, key, sizeof key, std::int8_t(keyNumber));
  }
  // A keyed get with the key buffer filled from a record's key.
  std::int16_t Find(std::uint16_t op, const char* name) {
    Record r(name, 0);
    std::memcpy(key, r.b, 10);
    return Op(op, 0);
  }
  std::int16_t Insert(const Record& r, int keyNumber = 0) {
    rec = r;
    return Op(btr::kOpInsert, keyNumber);
  }
  std::uint32_t Position() {
    std::uint32_t p = 0;
    std::uint16_t n = 4;
    // 0 stands for a failed call, which works because 0 is never a valid record address.
    return btrsi::BtrCall(btr::kOpGetPosition, pos, &p, &n, nullptr, 0, 0) == 0 ? p : 0;
  }
  std::int16_t Direct(std::uint32_t p, int keyNumber = 0, std::uint16_t bias = 0) {
    // The address goes in through the first 4 bytes of the record buffer, so whatever rec held is
    // lost even if the get fails.
    std::memcpy(rec.b, &p, 4);
    return Op(btr::kOpGetDirect + bias, keyNumber);
  }
  std::int16_t Owner(std::uint16_t op, const char* owner, int mode) {
    char a[64] = {}, b[64] = {};
    std::strncpy(a, owner, 63);
    std::strncpy(b, owner, 63);
    // The owner name is passed twice, in the data and in the key buffer, with the same length for
    // both.
    std::uint16_t n = std::uint16_t(std::strlen(a) + 1);
    return btrsi::BtrCall(op, pos, a, &n, b, std::uint8_t(n), std::int8_t(mode));
  }
  std::int16_t Close() { return btrsi::BtrCall(btr::kOpClose, pos, nullptr, nullptr, nullptr, 0, 0); }
};

}  // namespace btrtest
