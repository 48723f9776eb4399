/*
 * Converts, folds, classifies and compares single-byte text, looking each byte up in fixed tables;
 * only the ASCII upper-casing works by arithmetic. The counted conversions consult a flag computed
 * at start-up and, where their table leaves ASCII alone, copy plain runs eight bytes at a time.
 * Both whole-text comparisons share one routine, and the case-blind one stops before its last
 * pass.
 */
#include "platform/charset.h"

#include <cstdint>
#include <cstring>

namespace plat {
namespace {
#include "platform/charset_tables.inc"

enum : unsigned char { kAlpha = 1, kIsUpper = 2, kIsLower = 4, kDigit = 8 };

// Plain char may be signed: without this cast byte 0xE9 would index a table at -23 instead of 233.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

bool KeepsAscii(const unsigned char* table) {
  for (int c = 0; c < 128; ++c)
    if (table[c] != c) return false;
  return true;
}
// Checked once at start-up; until then (and if a table ever changed) every
// byte goes through its table.
const bool kAnsiKeepsAscii = KeepsAscii(kAnsiToOem);
const bool kOemKeepsAscii = KeepsAscii(kOemToAnsi);

// A table that keeps the ASCII half: eight such bytes in a row are copied.
void MapBytes(const unsigned char* table, bool keepsAscii, const char* src, char* dst, std::size_t n) {
  std::size_t i = 0;
  if (keepsAscii)
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, src + i, 8);
      // One byte of 0x80 or above sends its whole group of eight through the table.
      if (w & 0x8080808080808080ull) {
        for (std::size_t k = i; k < i + 8; ++k) dst[k] = static_cast<char>(table[U(src[k])]);
      } else {
        std::memcpy(dst + i, &w, 8);
      }
    }
  // Takes the remainder, 4 bytes when n is 20, or the whole buffer when the table changes ASCII.
  for (; i < n; ++i) dst[i] = static_cast<char>(table[U(src[i])]);
}

// Compares a and b in up to three passes: primary weights, folded bytes, raw bytes.
int Compare(const char* a, const char* b, bool withCase) {
  const char* p = a;
  const char* q = b;
  for (;; ++p, ++q) {
    // The end of a text weighs -1, below any non-negative weight, so a prefix sorts before the
    // longer text.
    int wa = *p ? kPrimary[U(*p)] : -1;
    int wb = *q ? kPrimary[U(*q)] : -1;
    if (wa != wb) return wa < wb ? -1 : 1;
    if (!*p) break;
  }
  // Runs only after all weights tie, so an early accent cannot outrank a later base letter. Both
  // texts ended together, hence the test of p alone.
  for (p = a, q = b; *p; ++p, ++q) {
    int fa = kUpper[U(*p)], fb = kUpper[U(*q)];
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (!withCase) return 0;
  for (p = a, q = b; *p; ++p, ++q) {
    if (*p != *q) {
      // Lower case sorts first.
      bool la = (kClass[U(*p)] & kIsLower) != 0;
      return la ? -1 : 1;
    }
  }
  return 0;
}
}  // namespace

unsigned char AnsiToOemChar(unsigned char c) { return kAnsiToOem[c]; }
unsigned char OemToAnsiChar(unsigned char c) { return kOemToAnsi[c]; }

void AnsiToOem(const char* src, char* dst) {
  // The stop test reads src after the store. In place it sees the converted byte, so the table
  // must map NUL, and no other byte, to NUL.
  do { *dst++ = static_cast<char>(kAnsiToOem[U(*src)]); } while (*src++);
}
void OemToAnsi(const char* src, char* dst) {
  do { *dst++ = static_cast<char>(kOemToAnsi[U(*src)]); } while (*src++);
}
void AnsiToOemBuff(const char* src, char* dst, std::size_t n) { MapBytes(kAnsiToOem, kAnsiKeepsAscii, src, dst, n); }
void OemToAnsiBuff(const char* src, char* dst, std::size_t n) { MapBytes(kOemToAnsi, kOemKeepsAscii, src, dst, n); }

unsigned char CharUpper(unsigned char c) { return kUpper[c]; }
unsigned char CharLower(unsigned char c) { return kLower[c]; }
char* StrUpper(char* s) {
  for (char* p = s; *p; ++p) *p = static_cast<char>(kUpper[U(*p)]);
  return s;
}
char* StrLower(char* s) {
  for (char* p = s; *p; ++p) *p = static_cast<char>(kLower[U(*p)]);
  return s;
}
char* StrUpperAscii(char* s) {
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return s;
}

bool IsCharAlpha(unsigned char c) { return (kClass[c] & kAlpha) != 0; }
bool IsCharAlphaNumeric(unsigned char c) { return (kClass[c] & (kAlpha | kDigit)) != 0; }
bool IsCharUpper(unsigned char c) { return (kClass[c] & kIsUpper) != 0; }
bool IsCharLower(unsigned char c) { return (kClass[c] & kIsLower) != 0; }

int TextCompare(const char* a, const char* b) { return Compare(a, b, true); }
int TextCompareNoCase(const char* a, const char* b) { return Compare(a, b, false); }

// Orders by folded byte without primary weights, so its sign can differ from TextCompareNoCase; n
// of 0 gives 0.
int TextCompareNoCaseN(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    int fa = kUpper[U(a[i])], fb = kUpper[U(b[i])];
    if (fa != fb) return fa < fb ? -1 : 1;
    if (!a[i]) break;
  }
  return 0;
}

}  // namespace plat
