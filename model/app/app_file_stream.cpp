/*
 * Moves bytes between an open file handle and an in-memory buffer, and turns them into
 * little-endian integers and counted strings. On the reading side the typed reads end in Read,
 * which refills the buffer when it runs dry, while Skip moves inside the buffer or seeks past it.
 * On the writing side the typed writes end in Write, and Patch goes back to bytes written earlier.
 * Both classes keep bufferStart_ as the file offset of the first buffered byte, so code that moves
 * the file must keep it in step.
 */
#include "model/app/app_file_stream.h"

#include <cstring>

#include "model/app/app_file_format.h"

namespace kw {

namespace {
constexpr std::size_t kInputBuffer = 8192;
constexpr std::size_t kOutputBuffer = 16384;
}  // namespace

void AppFileThrow(int code) { throw AppFileError{code}; }

AppFileInput::AppFileInput(plat::FileHandle file) : file_(file), buffer_(kInputBuffer) {
  std::int64_t pos = 0;
  // A seek by zero from the current place only asks for the offset, so positions count from the
  // start of the file even when the handle does not stand there.
  if (plat::CurrentEnv()->FileSeek(file_, 0, plat::kSeekCur, &pos) != 0) AppFileThrow(kAppFileReadError);
  bufferStart_ = static_cast<std::uint64_t>(pos);
}

void AppFileInput::Fill() {
  // Call only with the buffer used up: bufferStart_ jumps over all of it, so unread bytes would be
  // lost. A read of nothing leaves end_ at 0, which Read takes as the end of the file.
  bufferStart_ += end_;
  next_ = end_ = 0;
  std::size_t got = 0;
  if (plat::CurrentEnv()->FileRead(file_, buffer_.data(), buffer_.size(), &got) != 0)
    AppFileThrow(kAppFileReadError);
  end_ = got;
}

void AppFileInput::Read(void* dst, std::size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  while (n > 0) {
    if (next_ == end_) {
      Fill();
      if (end_ == 0) AppFileThrow(kAppFileInconsistent);
    }
    // Takes what the buffer still holds, then loops. With 2 bytes left and 4 wanted it copies 2,
    // refills and copies the other 2.
    std::size_t take = end_ - next_ < n ? end_ - next_ : n;
    std::memcpy(out, buffer_.data() + next_, take);
    next_ += take;
    out += take;
    n -= take;
  }
}

std::uint8_t AppFileInput::U8() {
  std::uint8_t b;
  Read(&b, 1);
  return b;
}

std::uint16_t AppFileInput::U16() {
  unsigned char b[2];
  Read(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t AppFileInput::U32() {
  unsigned char b[4];
  Read(b, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void AppFileInput::Skip(std::uint32_t n) {
  if (end_ - next_ >= n) {
    next_ += n;
    return;
  }
  plat::Env* env = plat::CurrentEnv();
  if (!sizeKnown_) {
    std::int64_t size = 0;
    if (env->FileSize(file_, &size) != 0) AppFileThrow(kAppFileReadError);
    size_ = static_cast<std::uint64_t>(size);
    sizeKnown_ = true;
  }
  std::uint64_t target = Position() + n;
  // Checked here, so that a target past the end is reported now and not by a later read.
  if (target > size_) AppFileThrow(kAppFileInconsistent);
  if (env->FileSeek(file_, static_cast<std::int64_t>(target), plat::kSeekSet, nullptr) != 0)
    AppFileThrow(kAppFileReadError);
  // With end_ at 0 the next Fill adds nothing to bufferStart_ and reads from the target.
  bufferStart_ = target;
  next_ = end_ = 0;
}

const std::string& AppFileInput::StringOf(std::uint16_t count) {
  text_.resize(count);
  Read(text_.data(), count);
  if (text_.find('\0') != std::string::npos) AppFileThrow(kAppFileInconsistent);
  return text_;
}

const std::string& AppFileInput::ShortString() {
  std::uint16_t count = U16();
  if (count > kAppFileShortMax) AppFileThrow(kAppFileLimit);
  return StringOf(count);
}

const std::string& AppFileInput::LongString() { return StringOf(U16()); }

AppFileOutput::AppFileOutput(plat::FileHandle file) : file_(file) {
  buffer_.reserve(kOutputBuffer);
  std::int64_t pos = 0;
  if (plat::CurrentEnv()->FileSeek(file_, 0, plat::kSeekCur, &pos) != 0) AppFileThrow(kAppFileWriteFailed);
  bufferStart_ = static_cast<std::uint64_t>(pos);
}

void AppFileOutput::WriteOut(const void* src, std::size_t n) {
  if (n == 0) return;
  if (plat::WriteAll(file_, src, n) != 0) AppFileThrow(kAppFileWriteFailed);
}

void AppFileOutput::Flush() {
  WriteOut(buffer_.data(), buffer_.size());
  bufferStart_ += buffer_.size();
  buffer_.clear();
}

void AppFileOutput::Write(const void* src, std::size_t n) {
  const auto* in = static_cast<const unsigned char*>(src);
  // Buffered bytes go out before the new ones to keep their order. With 16000 held and 500 coming,
  // 16500 exceeds 16384, so the 16000 are flushed and the 500 buffered.
  if (buffer_.size() + n > kOutputBuffer) {
    Flush();
    if (n >= kOutputBuffer) {
      WriteOut(in, n);
      bufferStart_ += n;
      return;
    }
  }
  buffer_.insert(buffer_.end(), in, in + n);
}

void AppFileOutput::U8(std::uint8_t v) { Write(&v, 1); }

void AppFileOutput::U16(std::uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  Write(b, 2);
}

void AppFileOutput::U32(std::uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  Write(b, 4);
}

void AppFileOutput::String(const char* s, std::size_t len) {
  if (len > 0xFFFF) AppFileThrow(kAppFileWriteFailed);
  U16(static_cast<std::uint16_t>(len));
  Write(s, len);
}

void AppFileOutput::Patch(std::uint64_t at, const unsigned char* bytes, std::size_t n) {
  if (at + n > Position()) AppFileThrow(kAppFileWriteFailed);
  // Bytes that straddle bufferStart_ fail this test too and take the seeking path, where the flush
  // puts the whole range in the file.
  if (at >= bufferStart_) {
    std::memcpy(buffer_.data() + (at - bufferStart_), bytes, n);
    return;
  }
  // The bytes went out already: write them in place and come back to the end.
  Flush();
  plat::Env* env = plat::CurrentEnv();
  std::int64_t pos = -1;
  if (env->FileSeek(file_, static_cast<std::int64_t>(at), plat::kSeekSet, &pos) != 0 ||
      pos != static_cast<std::int64_t>(at))
    AppFileThrow(kAppFileWriteFailed);
  // This overwrites old bytes, so bufferStart_ stays as it is. After the flush it marks the end of
  // the output, which is where the seek below returns.
  WriteOut(bytes, n);
  if (env->FileSeek(file_, static_cast<std::int64_t>(bufferStart_), plat::kSeekSet, &pos) != 0 ||
      pos != static_cast<std::int64_t>(bufferStart_))
    AppFileThrow(kAppFileWriteFailed);
}

void AppFileOutput::PatchU16(std::uint64_t at, std::uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  Patch(at, b, 2);
}

void AppFileOutput::PatchU32(std::uint64_t at, std::uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  Patch(at, b, 4);
}

}  // namespace kw
