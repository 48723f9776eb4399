// Test side: application files assembled byte by byte, independently of the
// writer, so that golden files and damaged files say exactly which bytes they
// hold. Every helper appends little-endian fields to a plain byte string.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kwtest {

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<std::uint8_t> raw) {
    for (auto b : raw) s_.push_back(static_cast<char>(b));
  }

  Bytes& U8(unsigned v) {
    s_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  Bytes& U16(unsigned v) { return U8(v).U8(v >> 8); }
  Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // A string: u16 count, then the characters.
  Bytes& Str(const std::string& text) {
    U16(static_cast<unsigned>(text.size()));
    s_ += text;
    return *this;
  }
  Bytes& Add(const Bytes& more) {
    s_ += more.s_;
    return *this;
  }
  Bytes& Raw(const std::string& raw) {
    s_ += raw;
    return *this;
  }
  // Dialog units of a cell rectangle: x, y, width, height.
  Bytes& Rect(unsigned x, unsigned y, unsigned cx, unsigned cy) { return U16(x * 4).U16(y * 8).U16(cx * 4).U16(cy * 8); }

  const std::string& str() const { return s_; }
  std::size_t size() const { return s_.size(); }

 private:
  std::string s_;
};

// One record: u16 type, u32 body length, the body.
inline Bytes Record(unsigned type, const Bytes& body) {
  return Bytes().U16(type).U32(static_cast<std::uint32_t>(body.size())).Add(body);
}
// A record whose length field says what the caller wants, whatever the body.
inline Bytes RecordWithLength(unsigned type, std::uint32_t length, const Bytes& body) {
  return Bytes().U16(type).U32(length).Add(body);
}
inline Bytes Header(unsigned version = 8) { return Record(1, Bytes().U16(0xA419).U16(version)); }
inline Bytes End() { return Bytes().U16(17).U32(0); }

// Constants.
inline Bytes Number(const std::string& text) { return Bytes().U8(26).Str(text); }
inline Bytes Text(const std::string& text) { return Bytes().U8(27).Str(text); }
inline Bytes Logical(bool yes) { return Bytes().U8(28).U8(yes ? 1 : 0); }
inline Bytes NA() { return Bytes().U8(29).U8(4); }
inline Bytes Err() { return Bytes().U8(29).U8(8); }
inline Bytes Otherwise() { return Bytes().U8(37); }

// An expression: u16 byte count, then the operation bytes.
inline Bytes Expr(const Bytes& code) { return Bytes().U16(static_cast<unsigned>(code.size())).Add(code); }
inline Bytes NoExpr() { return Bytes().U16(0); }
// Operations inside an expression.
inline Bytes FieldRef(unsigned index) { return Bytes().U8(24).U16(index); }
inline Bytes Call(unsigned row, unsigned count) { return Bytes().U8(23).U16(row).U8(count); }
inline Bytes Op(unsigned op) { return Bytes().U8(op); }

// Lists of names for records 3 and 4.
inline Bytes Names(std::initializer_list<std::string> names) {
  Bytes b;
  b.U16(static_cast<unsigned>(names.size()));
  for (const auto& n : names) b.Str(n);
  return b;
}

}  // namespace kwtest
