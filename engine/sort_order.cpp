/*
 * Builds the sort definition blocks in memory and compares texts, keys and case by the one in
 * force. Build turns a Collation, a list of letter classes in order, into weights, classes and
 * case maps; the four blocks are made together on first use and then kept. SortOrderSelect turns a
 * client's letter into a SortState, and SortStateLoad makes that state the current one. The
 * compare and case functions all read this shared state, so it must be loaded before a client's
 * keys are compared. With a null table they fall back to byte order and ASCII case.
 */
#include "engine/sort_order.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/frame.h"

namespace bv {
namespace {

// Code page 437 letters named by the collations.
enum : std::uint8_t {
  kCcedilU = 0x80, kUumlL = 0x81, kEacuteL = 0x82, kAcircL = 0x83, kAumlL = 0x84, kAgraveL = 0x85,
  kAringL = 0x86, kCcedilL = 0x87, kEcircL = 0x88, kEumlL = 0x89, kEgraveL = 0x8A, kIumlL = 0x8B,
  kIcircL = 0x8C, kIgraveL = 0x8D, kAumlU = 0x8E, kAringU = 0x8F, kEacuteU = 0x90, kAeligL = 0x91,
  kAeligU = 0x92, kOcircL = 0x93, kOumlL = 0x94, kOgraveL = 0x95, kUcircL = 0x96, kUgraveL = 0x97,
  kYumlL = 0x98, kOumlU = 0x99, kUumlU = 0x9A, kOslashL = 0x9B, kOslashU = 0x9D, kAacuteL = 0xA0,
  kIacuteL = 0xA1, kOacuteL = 0xA2, kUacuteL = 0xA3, kNtildeL = 0xA4, kNtildeU = 0xA5, kSzlig = 0xE1,
  kPhiU = 0xE8, kPhiL = 0xED,
};

using Codes = std::initializer_list<std::uint8_t>;

// One collation as the order of its classes: the members of each letter
// class (A..Z) in weight order, then the groups that follow Z, each a class;
// every code not named comes after them, each in a class of its own, in code
// order. Codes 0..64 are their own class and weight.
struct Collation {
  const char* title;
  std::vector<std::vector<std::uint8_t>> letters;  // 26 lists, A..Z
  std::vector<std::vector<std::uint8_t>> afterZ;
  // Code and second letter: {ä, 'e'} makes ä compare as its class letter A followed by e.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> expansions;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> caseExtra;  // lower, upper pairs beyond the common ones
};

// Lower case comes first in each pair, so "a" gets the smaller weight and sorts before "A" when
// nothing else differs.
std::vector<std::vector<std::uint8_t>> PlainLetters() {
  std::vector<std::vector<std::uint8_t>> v(26);
  for (int i = 0; i < 26; ++i) v[i] = {static_cast<std::uint8_t>('a' + i), static_cast<std::uint8_t>('A' + i)};
  return v;
}

// Replaces the whole list of a letter, which must be 'A' to 'Z'. The order is plain lower,
// accented lower, plain capital, accented capitals: for 'C' it gives c, ç, C, Ç, and weights are
// handed out in that order.
void SetLetter(std::vector<std::vector<std::uint8_t>>& v, char letter, Codes lower, Codes upper) {
  std::vector<std::uint8_t>& l = v[letter - 'A'];
  l.clear();
  l.push_back(static_cast<std::uint8_t>(letter - 'A' + 'a'));
  l.insert(l.end(), lower.begin(), lower.end());
  l.push_back(static_cast<std::uint8_t>(letter));
  l.insert(l.end(), upper.begin(), upper.end());
}

// The accented forms every collation keeps with their base letter.
void CommonLetters(std::vector<std::vector<std::uint8_t>>& v) {
  SetLetter(v, 'C', {kCcedilL}, {kCcedilU});
  SetLetter(v, 'E', {kEumlL, kEacuteL, kEgraveL, kEcircL}, {kEacuteU});
  SetLetter(v, 'I', {kIumlL, kIacuteL, kIgraveL, kIcircL}, {});
  SetLetter(v, 'N', {kNtildeL}, {kNtildeU});
  // ß shares the class of s. Where a collation gives it no expansion, it counts as a single s.
  SetLetter(v, 'S', {kSzlig}, {});
}

Collation Intl() {
  Collation c;
  c.title = "Brelvan \"intl\" sort definition version 3.01";
  c.letters = PlainLetters();
  CommonLetters(c.letters);
  SetLetter(c.letters, 'A', {kAumlL, kAacuteL, kAgraveL, kAcircL}, {kAumlU});
  SetLetter(c.letters, 'O', {kOumlL, kOacuteL, kOgraveL, kOcircL}, {kOumlU});
  SetLetter(c.letters, 'U', {kUumlL, kUacuteL, kUgraveL, kUcircL}, {kUumlU});
  SetLetter(c.letters, 'Y', {kYumlL}, {});
  // å and Å are two groups here, so they differ by class and not just by weight.
  c.afterZ = {{kAringL}, {kAringU}};
  c.expansions = {{kAumlL, 'e'}, {kOumlL, 'e'}, {kUumlL, 'e'}, {kAumlU, 'E'},
                  {kOumlU, 'E'}, {kUumlU, 'E'}, {kSzlig, 's'}};
  c.caseExtra = {{kPhiL, kPhiU}};
  return c;
}

// ä sorts with æ and ö with ø, in classes after Z, with å last of the three groups. ü belongs to y
// here, not to u.
Collation Nordan() {
  Collation c;
  c.title = "Brelvan \"nordan\" sort definition version 3.5 ";
  c.letters = PlainLetters();
  CommonLetters(c.letters);
  SetLetter(c.letters, 'A', {kAacuteL, kAgraveL, kAcircL}, {});
  SetLetter(c.letters, 'O', {kOacuteL, kOgraveL, kOcircL}, {});
  SetLetter(c.letters, 'U', {kUacuteL, kUgraveL, kUcircL}, {});
  SetLetter(c.letters, 'Y', {kUumlL, kYumlL}, {kUumlU});
  c.afterZ = {{kAeligL, kAumlL, kAeligU, kAumlU}, {kOslashL, kOumlL, kOslashU, kOumlU}, {kAringL, kAringU}};
  c.caseExtra = {{kOslashL, kOslashU}};
  return c;
}

Collation Swedfin() {
  Collation c;
  c.title = "Brelvan \"swedfin\" sort definition version 3.01";
  c.letters = PlainLetters();
  CommonLetters(c.letters);
  SetLetter(c.letters, 'A', {kAacuteL, kAgraveL, kAcircL}, {});
  SetLetter(c.letters, 'O', {kOacuteL, kOgraveL, kOcircL}, {});
  SetLetter(c.letters, 'U', {kUacuteL, kUgraveL, kUcircL}, {});
  SetLetter(c.letters, 'Y', {kYumlL}, {});
  // Six groups take classes 91 to 96, so ä, ö and ü are letters of their own after Z and not
  // variants of a, o and u.
  c.afterZ = {{kAeligL, kAeligU}, {kPhiL, kPhiU}, {kAringL, kAringU},
              {kAumlL, kAumlU}, {kOumlL, kOumlU}, {kUumlL, kUumlU}};
  c.caseExtra = {{kPhiL, kPhiU}};
  return c;
}

// Expects a zeroed block, as Build and BuildAscii provide. The longest title here has 46 bytes, so
// its 0x1A at offset 46 stays clear of the byte set at offset 50.
void PutTitle(SortOrderTable* t, const char* title) {
  std::size_t n = std::strlen(title);
  std::memcpy(t->bytes + kSortTitle, title, n);
  t->bytes[kSortTitle + n] = 0x1A;
  t->bytes[kSortTitle + 50] = 2;
}

// The case maps shared by the three collations: a letter's entry in the lower
// map is its lower-case form (itself for a lower-case letter), so a nonzero
// entry marks a letter; the upper map likewise.
void PutCase(SortOrderTable* t, const Collation& c) {
  std::uint8_t* up = t->bytes + kSortUpper;
  std::uint8_t* low = t->bytes + kSortLower;
  for (int i = 0; i < 26; ++i) {
    std::uint8_t l = static_cast<std::uint8_t>('a' + i), u = static_cast<std::uint8_t>('A' + i);
    up[l] = up[u] = u;
    low[l] = low[u] = l;
  }
  // é is in this list so that É lowers to é. The upper entry it gets here is replaced below, so
  // that step must come after this loop.
  const std::pair<std::uint8_t, std::uint8_t> pairs[] = {
      {kUumlL, kUumlU}, {kAumlL, kAumlU}, {kAringL, kAringU}, {kCcedilL, kCcedilU},
      {kAeligL, kAeligU}, {kOumlL, kOumlU}, {kNtildeL, kNtildeU}, {kEacuteL, kEacuteU}};
  for (auto [l, u] : pairs) {
    up[l] = up[u] = u;
    low[l] = low[u] = l;
  }
  // é has an upper-case form in the code page, yet maps to the plain letter.
  up[kEacuteL] = 'E';
  // One-way entries: â gives 'A' in the upper map, while the entries of 'A' itself stay as they
  // are and lower to 'a'.
  const std::pair<std::uint8_t, char> plain[] = {
      {kAcircL, 'A'}, {kAgraveL, 'A'}, {kEcircL, 'E'}, {kEumlL, 'E'}, {kEgraveL, 'E'}, {kIumlL, 'I'},
      {kIcircL, 'I'}, {kIgraveL, 'I'}, {kOcircL, 'O'}, {kOgraveL, 'O'}, {kUcircL, 'U'}, {kUgraveL, 'U'},
      {kYumlL, 'Y'}, {kAacuteL, 'A'}, {kIacuteL, 'I'}, {kOacuteL, 'O'}, {kUacuteL, 'U'}};
  for (auto [l, u] : plain) {
    up[l] = static_cast<std::uint8_t>(u);
    low[l] = l;
  }
  // ß gets a lower entry only: IsLetter accepts it, and ToUpper finds 0 and returns it unchanged.
  low[kSzlig] = kSzlig;
  for (auto [l, u] : c.caseExtra) {
    up[l] = up[u] = u;
    low[l] = low[u] = l;
  }
}

// The order of the steps below is the sort order, because put gives each code the next free
// weight.
SortOrderTable Build(const Collation& c) {
  SortOrderTable t;
  std::memset(t.bytes, 0, sizeof t.bytes);
  PutTitle(&t, c.title);
  bool placed[256] = {};
  // Each of the 256 codes must be put exactly once, which gives the weights 0 to 255. A code named
  // twice in a collation would use up two weights and push the last one past a byte.
  int weight = 0;
  auto put = [&](std::uint8_t code, int cls) {
    t.bytes[kSortWeights + code] = static_cast<std::uint8_t>(weight++);
    t.bytes[kSortClasses + 2 * code] = static_cast<std::uint8_t>(cls);
    placed[code] = true;
  };
  // Code 0 gets class 0 and no other code does; CollateCompare relies on this to see the end of a
  // field.
  for (int code = 0; code <= 64; ++code) put(static_cast<std::uint8_t>(code), code);
  for (int i = 0; i < 26; ++i)
    for (std::uint8_t code : c.letters[i]) put(code, 'A' + i);
  // Classes go on from 91, so even '[' (code 91) comes after the groups that follow Z. In intl the
  // last class is 199, well within a byte.
  int cls = 'Z' + 1;
  for (const auto& group : c.afterZ) {
    for (std::uint8_t code : group) put(code, cls);
    ++cls;
  }
  for (int code = 0; code < 256; ++code)
    if (!placed[code]) put(static_cast<std::uint8_t>(code), cls++);
  for (auto [code, letter] : c.expansions) t.bytes[kSortClasses + 2 * code + 1] = letter;
  PutCase(&t, c);
  return t;
}

// Weight and class are both the code itself. SortOrderSelect never hands this block out: for 'a'
// it leaves the table null.
SortOrderTable BuildAscii() {
  SortOrderTable t;
  std::memset(t.bytes, 0, sizeof t.bytes);
  PutTitle(&t, "Brelvan \"ascii\" sort definition version 3.00");
  for (int code = 0; code < 256; ++code) {
    t.bytes[kSortWeights + code] = static_cast<std::uint8_t>(code);
    t.bytes[kSortClasses + 2 * code] = static_cast<std::uint8_t>(code);
  }
  for (int i = 0; i < 26; ++i) {
    t.bytes[kSortUpper + 'a' + i] = t.bytes[kSortUpper + 'A' + i] = static_cast<std::uint8_t>('A' + i);
    t.bytes[kSortLower + 'a' + i] = t.bytes[kSortLower + 'A' + i] = static_cast<std::uint8_t>('a' + i);
  }
  return t;
}

struct Builtins {
  SortOrderTable ascii = BuildAscii();
  SortOrderTable intl = Build(Intl());
  SortOrderTable nordan = Build(Nordan());
  SortOrderTable swedfin = Build(Swedfin());
};

const Builtins& B() {
  static const Builtins b;
  return b;
}

// Byte order until SortStateLoad sets another state.
SortState g_sort;

// Inequality is tested before the zero, so a shorter text sorts first. Bytes behind a zero that
// both share are ignored.
int SortedByBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

}  // namespace

const SortOrderTable* BuiltinSortTable(char letter) {
  switch (letter) {
    case 'a': return &B().ascii;
    case 'i': return &B().intl;
    case 'n': return &B().nordan;
    case 's': return &B().swedfin;
    default: return nullptr;
  }
}

int SortTitleParse(const SortOrderTable& block, int* id) {
  const std::uint8_t* t = block.bytes + kSortTitle;
  const std::uint8_t* q1 = static_cast<const std::uint8_t*>(std::memchr(t, '"', kSortTitleSize));
  if (!q1) return 0;
  // Counts only the bytes after the first quote, so the second search stays inside the title: with
  // the quote at offset 8, 101 - 9 = 92 are left.
  std::size_t rest = kSortTitleSize - (q1 + 1 - t);
  const std::uint8_t* q2 = static_cast<const std::uint8_t*>(std::memchr(q1 + 1, '"', rest));
  if (!q2) return 0;
  std::size_t len = q2 - q1 - 1;
  if (len > 10) return 0;
  if (len >= 5 && std::memcmp(q1 + 1, "ascii", 5) == 0) {
    *id = kSortIdAscii;
    return 1;
  }
  // For intl: 105 + 110 + 116 + 108 = 439.
  int sum = 0;
  for (const std::uint8_t* p = q1 + 1; p < q2; ++p) sum += *p;
  *id = sum;
  return 1;
}

int SortOrderSelect(char letter, SortState* out) {
  if (letter != 'i' && letter != 'n' && letter != 's') {
    *out = SortState{};
    return 1;
  }
  const SortOrderTable* t = BuiltinSortTable(letter);
  int id = 0;
  // The title is parsed before anything is written, so a failure leaves *out as it was.
  if (!SortTitleParse(*t, &id)) return 0;
  out->table = t;
  out->id = id;
  out->letter = letter;
  return 1;
}

const SortState& CurrentSort() { return g_sort; }
void SortStateLoad(const SortState& s) { g_sort = s; }
void SortStateReset() { g_sort = SortState{}; }

int ByteCompare(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  int r = std::memcmp(a, b, n);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Walks both fields once. The first difference of class decides at once; the first difference of
// weight is only remembered, and counts if the classes agree to the end. So "Ab" sorts before "ac"
// although A outweighs a.
int CollateCompare(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  const SortOrderTable* t = g_sort.table;
  if (!t) return SortedByBytes(a, b, n);
  // A cursor over one field: the character under it (a byte, or the
  // expansion letter standing in front of it) and the bytes left.
  struct Cursor {
    const std::uint8_t* p;
    std::size_t left;
    std::uint8_t ch;
    void Advance() {
      if (left) {
        --left;
        ++p;
      }
      // Past the last byte the character reads as 0, so a field filled to its full width ends like
      // one closed by a zero.
      ch = left ? *p : 0;
    }
  };
  Cursor x{a, n, n ? a[0] : std::uint8_t{0}};
  Cursor y{b, n, n ? b[0] : std::uint8_t{0}};
  int result = 0;
  for (;;) {
    std::uint8_t cx = t->Class(x.ch), cy = t->Class(y.ch);
    // Weights are handed out class by class, so their difference has the sign of the class order.
    if (cx != cy) return t->Weight(x.ch) - t->Weight(y.ch);
    if (cx == 0) return result;
    std::uint8_t ex = t->Expansion(x.ch), ey = t->Expansion(y.ch);
    if (!ex && !ey) {
      if (!result) result = t->Weight(x.ch) - t->Weight(y.ch);
      x.Advance();
      y.Advance();
      continue;
    }
    // With "ä" against "ae" in intl, result becomes 'e' - 0, the e's then match, and ä sorts just
    // after ae. When both expand, their second letters decide instead.
    if (!result && !(ex && ey)) result = ex - ey;
    // The expansion letter replaces the character without moving on; the next Advance then steps
    // past the original byte. An expansion letter must have no expansion of its own.
    if (ex)
      x.ch = ex;
    else
      x.Advance();
    if (ey)
      y.ch = ey;
    else
      y.Advance();
  }
}

int KeyCompare(const std::uint16_t* types, int fields, const std::uint8_t* a, const std::uint8_t* b,
               std::size_t length) {
  if (!g_sort.table) return ByteCompare(a, b, length);
  std::size_t at = 0;
  for (int i = 0; i < fields && at < length; ++i) {
    std::size_t width = types[i] >> 8;
    // The last field is cut to the bytes left, so the leading part of a key can be compared too.
    if (width > length - at) width = length - at;
    int cls = types[i] & 0xFF;
    // Alpha type group (classes 1 and 7) collates; other encodings sort as bytes.
    int r = cls == 1 || cls == 7 ? CollateCompare(a + at, b + at, width) : ByteCompare(a + at, b + at, width);
    if (r) return r;
    at += width;
  }
  return 0;
}

std::uint8_t ToUpper(std::uint8_t c) {
  if (const SortOrderTable* t = g_sort.table) {
    std::uint8_t u = t->UpperEntry(c);
    return u ? u : c;
  }
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}

std::uint8_t ToLower(std::uint8_t c) {
  if (const SortOrderTable* t = g_sort.table) {
    std::uint8_t l = t->LowerEntry(c);
    return l ? l : c;
  }
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
}

bool IsLetter(std::uint8_t c) {
  if (const SortOrderTable* t = g_sort.table) return t->LowerEntry(c) != 0;
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The low bytes of the four ids are 0, 183, 130 and 240, all different, so one byte is enough to
// tell them apart.
int CheckTableSort(int tableSortByte) {
  if ((tableSortByte & 0xFF) == SortIdByte(g_sort.id)) return kOk;
  SetError(kErrSortMismatch);
  return kErrSortMismatch;
}

}  // namespace bv
