// The block cipher of encrypted tables and the codes derived from passwords.
// It enciphers 256-byte pieces with four key bytes through three constant
// tables (the second a permutation of 0..255, the third its inverse). The key
// of a table is the 32-bit code in its own header: this hides the contents
// from a casual look at the file, it does not protect them from anyone who
// reads this code. The cipher reaches the cache and the header reader and
// writer through hook slots 4 and 5, which InstallCipherHooks fills.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bv {

struct TableHeader;

constexpr int kCipherPiece = 256;
constexpr int kMaxPasswordLength = 15;

// The three tables (tests pin their effect through known results).
const std::uint8_t* CipherTable(int which);  // 1, 2 or 3

// Enciphers (direction 1) or deciphers (0) one 256-byte piece in place.
void CipherBlock256(int direction, std::uint8_t* piece, std::uint8_t k1, std::uint8_t k2, std::uint8_t k3,
                    std::uint8_t k4);

// The code of a password of 1..15 bytes: never 0; the empty text gives 0.
std::uint32_t PasswordCode(const char* password, std::size_t length);

// Slot 4: a whole data block of the header's file (its block size) in
// 256-byte pieces; returns the block size in bytes (0 for a plain file).
int CipherDataBlock(int direction, TableHeader* header, std::uint16_t block, std::uint8_t* data);
// Slot 5: the cipher area of the header image, when it has entries; 0.
int CipherHeaderArea(int direction, TableHeader* header);

// Fills slots 4 and 5 (each of the password exports does so first).
void InstallCipherHooks();
bool CipherHooksInstalled();

}  // namespace bv
