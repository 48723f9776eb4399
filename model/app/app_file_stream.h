// Buffered byte streams over an open file for the application file reader and
// writer: whole buffers go to the platform layer, never one call per field.
// Every failure throws AppFileError with the code the caller reports; the
// throw never leaves the one read or write operation that caught it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"

namespace kw {

struct AppFileError {
  int code;  // AppFileCode
};

[[noreturn]] void AppFileThrow(int code);

// Reads from the file's current position. A DOS error throws 4, fewer bytes
// than asked throw 3 (the file ended inside a record).
class AppFileInput {
 public:
  explicit AppFileInput(plat::FileHandle file);
  AppFileInput(const AppFileInput&) = delete;
  AppFileInput& operator=(const AppFileInput&) = delete;

  void Read(void* dst, std::size_t n);
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  // Skips n bytes; a skip past the end of the file throws 3.
  void Skip(std::uint32_t n);
  // The offset of the next byte from the start of the file.
  std::uint64_t Position() const { return bufferStart_ + next_; }

  // A short string: a count above 254 throws 5, a NUL inside throws 3. The
  // text stays valid until the next string is read.
  const std::string& ShortString();
  // A long string: any count, no NUL inside (3). Valid until the next string.
  const std::string& LongString();

 private:
  void Fill();
  const std::string& StringOf(std::uint16_t count);

  plat::FileHandle file_;
  std::vector<unsigned char> buffer_;
  std::size_t next_ = 0, end_ = 0;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  bool sizeKnown_ = false;
  std::uint64_t size_ = 0;
  std::string text_;
};

// Writes from the file's current position. Any failure (an error, a short
// write, a failed seek) throws 1. Patches of earlier bytes stay in memory when
// they are still buffered, else they seek back and forth.
class AppFileOutput {
 public:
  explicit AppFileOutput(plat::FileHandle file);
  AppFileOutput(const AppFileOutput&) = delete;
  AppFileOutput& operator=(const AppFileOutput&) = delete;

  void Write(const void* src, std::size_t n);
  void U8(std::uint8_t v);
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  // A string: u16 count and the characters; more than 65535 throws 1.
  void String(const char* s, std::size_t len);
  std::uint64_t Position() const { return bufferStart_ + buffer_.size(); }
  void PatchU16(std::uint64_t at, std::uint16_t v);
  void PatchU32(std::uint64_t at, std::uint32_t v);
  // Writes what is buffered; must be called before the file is closed.
  void Flush();

 private:
  void Patch(std::uint64_t at, const unsigned char* bytes, std::size_t n);
  void WriteOut(const void* src, std::size_t n);

  plat::FileHandle file_;
  std::vector<unsigned char> buffer_;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
};

}  // namespace kw
