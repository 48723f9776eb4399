/*
 * Enciphers and deciphers table blocks and the header's cipher area in pieces of 256 bytes, and
 * turns a password into the 32-bit code that supplies the keys. CipherBlock256 does the work for
 * both directions: it moves bytes by a permutation and xors them with table values picked by four
 * key bytes. The cache reaches it through the hooks that InstallCipherHooks sets. Files depend on
 * the exact tables and key choices, so a change to either makes existing enciphered files
 * unreadable.
 */
#include "engine/cipher.h"

#include <array>
#include <cstring>
#include <vector>

#include "engine/hooks.h"
#include "engine/table_header.h"

namespace bv {

namespace {

struct Tables {
  std::array<std::uint8_t, 256> t1{}, t2{}, t3{};
};

// The tables come from a fixed generator, so that every build has the same
// ones: files enciphered by one build are read by every other.
constexpr Tables MakeTables() {
  // The order of the next() calls is part of the result: 256 for t1, then 255 for the shuffle of
  // t2. The seed must not be 0, since the shifts and xors would then yield 0 for ever.
  Tables t;
  std::uint32_t x = 0x2545F491u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int i = 0; i < 256; ++i) {
    t.t1[i] = static_cast<std::uint8_t>(next() >> 11);
    t.t2[i] = static_cast<std::uint8_t>(i);
  }
  for (int i = 255; i > 0; --i) {
    int j = static_cast<int>(next() % static_cast<std::uint32_t>(i + 1));
    std::uint8_t v = t.t2[i];
    t.t2[i] = t.t2[j];
    t.t2[j] = v;
  }
  // t3 undoes t2: if t2[7] is 90, t3[90] is 7. Deciphering relies on this to find where a byte
  // went.
  for (int i = 0; i < 256; ++i) t.t3[t.t2[i]] = static_cast<std::uint8_t>(i);
  return t;
}

constexpr Tables kTables = MakeTables();

// Indexes wrap at 256, so key plus position may run over: 250 + 10 reads entry 4.
std::uint8_t At(const std::array<std::uint8_t, 256>& t, int i) { return t[static_cast<std::uint8_t>(i)]; }

// The piece number is added to k3, so equal pieces of one block come out differently. A block of
// 1024 bytes with k3 = 0 uses 0, 1, 2 and 3.
void CipherPieces(int direction, std::uint8_t* data, int bytes, std::uint8_t k1, std::uint8_t k2, int k3, int k4) {
  for (int piece = 0; piece * kCipherPiece < bytes; ++piece)
    CipherBlock256(direction, data + piece * kCipherPiece, k1, k2, static_cast<std::uint8_t>(k3 + piece),
                   static_cast<std::uint8_t>(k4));
}

}  // namespace

const std::uint8_t* CipherTable(int which) {
  // Any number other than 1 or 2 gives t3.
  return which == 1 ? kTables.t1.data() : which == 2 ? kTables.t2.data() : kTables.t3.data();
}

// A nonzero direction enciphers, 0 deciphers with the same four keys. The work goes through w
// because bytes change places, and writing straight into p would destroy some not yet read.
void CipherBlock256(int direction, std::uint8_t* p, std::uint8_t k1, std::uint8_t k2, std::uint8_t k3,
                    std::uint8_t k4) {
  const auto& t1 = kTables.t1;
  const auto& t2 = kTables.t2;
  const auto& t3 = kTables.t3;
  std::uint8_t w[kCipherPiece];
  if (direction) {
    for (int i = 0; i < kCipherPiece; ++i) {
      int e = At(t2, k4 + i);
      w[i] = At(t1, k1 + e) ^ At(t2, k2 + i) ^ At(t3, k3 + i) ^ p[e];
    }
    std::memcpy(p, w, kCipherPiece);
  } else {
    std::memcpy(w, p, kCipherPiece);
    for (int i = 0; i < kCipherPiece; ++i) {
      // Solves t2[k4 + e] = i for e, the place where enciphering put byte i.
      int e = static_cast<std::uint8_t>(At(t3, i) - k4);
      p[i] = At(t1, k1 + i) ^ At(t2, e + k2) ^ At(t3, e + k3) ^ w[e];
    }
  }
}

std::uint32_t PasswordCode(const char* password, std::size_t length) {
  if (length == 0) return 0;
  const auto* pw = reinterpret_cast<const std::uint8_t*>(password);
  std::uint8_t b[kCipherPiece];
  // Repeats the password to fill the piece: "abc" becomes "abcabc" and so on. The first pass over
  // it gives the low half of the code.
  for (std::size_t i = 0; i < sizeof b; ++i) b[i] = pw[i % length];
  CipherBlock256(1, b, b[0], b[1], b[2], b[3]);
  std::uint32_t low = static_cast<std::uint32_t>(b[1]) << 8 | b[0];
  std::memcpy(b, pw, length);
  // Fills the rest from the byte one password length back, mixed with the position; this second
  // pass gives the high half.
  for (std::size_t i = length; i < sizeof b; ++i)
    b[i] = static_cast<std::uint8_t>(kTables.t1[b[i - length]] ^ static_cast<std::uint8_t>(i));
  CipherBlock256(1, b, b[0], b[20], b[40], b[255]);
  std::uint8_t x = 0, y = 0;
  for (std::size_t i = 0; i < sizeof b; i += 2) {
    x ^= b[i];
    y ^= b[i + 1];
  }
  std::uint32_t high = static_cast<std::uint32_t>(y) << 8 | x;
  // Keeps the code of a non-empty password from being 0, which CipherDataBlock takes to mean a
  // table that is not enciphered.
  if (high == 0) high = 1;
  return high << 16 | low;
}

int CipherDataBlock(int direction, TableHeader* header, std::uint16_t block, std::uint8_t* data) {
  std::uint32_t code = header->img.u32(hdr::kCipherCode);
  if (!code) return 0;
  int bytes = header->img.blockBytes();
  // The keys are the code's two low bytes and the low byte of the block number, so block 300 uses
  // 44. A block must therefore be deciphered under the number it was written with.
  CipherPieces(direction, data, bytes, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8), 0,
               block & 0xFF);
  return bytes;
}

int CipherHeaderArea(int direction, TableHeader* header) {
  HeaderImage& img = header->img;
  int bytes = img.cipherAreaBytes();
  if (bytes == 0) return 0;
  std::uint32_t code = img.u32(hdr::kCipherCode);
  std::uint8_t c0 = static_cast<std::uint8_t>(code), c1 = static_cast<std::uint8_t>(code >> 8);
  // The area lies inside the image (the reader checked its entry count).
  std::vector<std::uint8_t> area(img.bytes().begin() + img.cipherAreaOffset(),
                                 img.bytes().begin() + img.cipherAreaOffset() + bytes);
  // k3 and k4 stay the same for every piece of the area.
  for (int piece = 0; piece * kCipherPiece < bytes; ++piece)
    CipherBlock256(direction, area.data() + piece * kCipherPiece, c0, c1, static_cast<std::uint8_t>(c0 + 1),
                   static_cast<std::uint8_t>(c1 + 1));
  // The area was transformed in a copy and goes back byte by byte through set8.
  for (int i = 0; i < bytes; ++i) img.set8(img.cipherAreaOffset() + i, area[i]);
  return 0;
}

void InstallCipherHooks() {
  SetHook(&Hooks(), kHookCipherBlock, CipherDataBlock);
  SetHook(&Hooks(), kHookCipherHeader, CipherHeaderArea);
}

// Looks at the block hook alone, which stands for both because InstallCipherHooks sets them
// together.
bool CipherHooksInstalled() { return Hooks().slot[kHookCipherBlock] != nullptr; }

}  // namespace bv
