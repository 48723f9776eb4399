// Sort orders: how alpha fields (OEM text) are ordered in indexes and
// searches. Four built-in definitions: "ascii" (plain byte order) and the
// collations "intl", "nordan" and "swedfin". Each client picks one with
// BVSETDEFAULTS; the choice is the engine's current sort state while that
// client's call runs. A collation gives every code a class (one per letter,
// regardless of case and accents) and a distinct weight; two texts compare by
// their classes first and by the first difference of weights after that, with
// a few letters expanding to two (intl: ä as ae, ß as ss). The same state
// gives the engine its upper- and lower-case maps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bv {

// The layout of a sort definition block.
constexpr std::size_t kSortBlockSize = 1650;
constexpr std::size_t kSortTitle = 0;      // 101 bytes: Brelvan "<name>" sort definition ..., 0x1A
constexpr std::size_t kSortTitleSize = 101;
constexpr std::size_t kSortWeights = 101;  // 256 bytes
constexpr std::size_t kSortClasses = 357;  // 256 words: low byte class, high byte expansion letter
constexpr std::size_t kSortUpper = 869;    // 256 bytes, 0 = the code itself
constexpr std::size_t kSortLower = 1125;   // 256 bytes, 0 = the code itself

struct SortOrderTable {
  std::uint8_t bytes[kSortBlockSize];
  std::uint8_t Weight(std::uint8_t c) const { return bytes[kSortWeights + c]; }
  std::uint8_t Class(std::uint8_t c) const { return bytes[kSortClasses + 2 * c]; }
  std::uint8_t Expansion(std::uint8_t c) const { return bytes[kSortClasses + 2 * c + 1]; }
  std::uint8_t UpperEntry(std::uint8_t c) const { return bytes[kSortUpper + c]; }
  std::uint8_t LowerEntry(std::uint8_t c) const { return bytes[kSortLower + c]; }
};

// The built-in block of a letter: 'a' ascii, 'i' intl, 'n' nordan,
// 's' swedfin; null for any other letter.
const SortOrderTable* BuiltinSortTable(char letter);

// The sort ids: 0 for ascii, else the sum of the bytes of the order's name.
constexpr int kSortIdAscii = 0;
constexpr int kSortIdIntl = 439;
constexpr int kSortIdNordan = 642;
constexpr int kSortIdSwedfin = 752;

// A client's choice: the block in use (null = byte order), its id, its letter.
struct SortState {
  const SortOrderTable* table = nullptr;
  int id = kSortIdAscii;
  char letter = 'a';
};

// Finds the name between the first two double quotes of the title: 1 valid
// (*id: 0 for a name beginning with "ascii", else the sum of its bytes),
// 0 when a quote is missing or the name is longer than 10 characters.
int SortTitleParse(const SortOrderTable& block, int* id);
// The state for a letter: byte order for 'a' and anything but 'i', 'n', 's'.
// 0 when the block's title is invalid (*out unchanged).
int SortOrderSelect(char letter, SortState* out);

// The engine's current sort state (the calling client's).
const SortState& CurrentSort();
void SortStateLoad(const SortState& s);
void SortStateReset();  // byte order

// Compares two fixed-length OEM fields of n bytes by the current state; a zero
// byte ends a field. Negative, 0 or positive; 0 only for equal bytes.
int CollateCompare(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
// Unsigned byte order: -1, 0 or 1.
int ByteCompare(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
// Compares keys made of fields back to back (types: their type words) over
// length bytes: with a collation, alpha fields collate and the others (whose
// stored encodings sort as bytes) compare as bytes; in byte order one
// ByteCompare of the whole length.
int KeyCompare(const std::uint16_t* types, int fields, const std::uint8_t* a, const std::uint8_t* b,
               std::size_t length);

// Case by the current state: with a collation its maps, else ASCII only.
std::uint8_t ToUpper(std::uint8_t c);
std::uint8_t ToLower(std::uint8_t c);
bool IsLetter(std::uint8_t c);
inline bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The byte a table header keeps of an id (its low byte).
inline int SortIdByte(int id) { return id & 0xFF; }
// A keyed operation on a table built under another order would mix two
// collations in one index: 13 is stored and returned when the table's byte
// differs from the calling client's; else 0.
int CheckTableSort(int tableSortByte);

}  // namespace bv
