/*
 * Builds, copies, reads and compares values, and walks the compiled code that refers to them. A
 * value's size follows from its tag and payload length, so copying and freeing need only the
 * moniker. Typed text is tried as a number, a date and a truth word before it stays text. Pointers
 * into a block last only until the heap moves, so they are taken again after an allocation.
 */
#include "model/values/value.h"

#include <cstring>

#include "model/formula/bytecode.h"
#include "model/values/date_parse.h"
#include "model/values/date_time.h"
#include "model/values/eval_values.h"
#include "model/values/field_name.h"
#include "model/core/messages.h"
#include "model/values/typed_number.h"
#include "model/values/value_text.h"
#include "platform/charset.h"

namespace kw {
namespace {

constexpr int kModule = 8;
// The longest text a value can hold: the largest moniker block less the tag,
// the length word and the NUL.
constexpr std::size_t kMaxTextLength = kMonikerMaxBlock - 4;

Moniker g_sharedNA = 0;

unsigned char* Bytes(Moniker v) { return static_cast<unsigned char*>(MonikerPtr(v)); }

// The length word sits at the odd offset 1, so it is put together from bytes: 14 and 0 give 14.
std::size_t PayloadLength(Moniker v) { return Bytes(v)[1] | Bytes(v)[2] << 8; }

void PutWord(unsigned char* p, std::uint16_t w) {
  p[0] = static_cast<unsigned char>(w & 0xFF);
  p[1] = static_cast<unsigned char>(w >> 8);
}
std::uint16_t GetWord(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Pairs a built-in word with its tag. Several words may share a tag, as 1501 and 1516 both give
// kTagYes.
struct TruthWord {
  StringId id;
  std::uint8_t tag;
};
// The table of constant words in the order they are tried.
const TruthWord kTruthWords[] = {
    {1501, kTagYes}, {1516, kTagYes}, {1503, kTagNo}, {1515, kTagNo}, {1506, kTagOtherwise},
};

// The inverse of Unquote: with a double quote as quote character, a"b becomes "a""b".
std::string Quote(const char* s, char quote) {
  std::string out(1, quote);
  for (const char* p = s; *p; ++p) {
    out += *p;
    if (*p == quote) out += quote;
  }
  out += quote;
  return out;
}

// raw is false, so a literal is compared without its quotes.
std::string GeneralText(Moniker v) { return ValueDisplayText(v, false, 0, 0); }

}  // namespace

std::size_t ValueSize(Moniker v) {
  switch (ValueClass(Bytes(v)[0])) {
    case 0x00:
    case 0x10: return PayloadLength(v) + 3;
    case 0x20:
    case 0x30:
    case 0x40: return 1;
    default: InternalError(kModule, 232);
  }
}

Moniker ValueAlloc(std::size_t cb) { return DataBlockAlloc(cb); }

Moniker ValueCopy(Moniker v) {
  if (!v) return 0;
  std::size_t size = ValueSize(v);
  Moniker copy = DataBlockAlloc(size);
  // Both pointers are taken after the allocation, which may have moved v.
  std::memcpy(MonikerPtr(copy), MonikerPtr(v), size);
  return copy;
}

void ValueFree(Moniker v) {
  // The size is worked out from the block itself, so tag and length must still be intact when a
  // value is freed.
  if (v) DataBlockFree(v, ValueSize(v));
}

// On a little-endian host the payload's seven words are the Decimal's own
// bytes, copied in the pieces of DecCopy.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kPayloadIsDecimal = true;
#else
constexpr bool kPayloadIsDecimal = false;
#endif

bool ValueGetDecimal(Moniker v, Decimal* out) {
  // The length test guards the fixed copies below, which read exactly 14 bytes.
  if (ValueClass(Bytes(v)[0]) != 0x00 || PayloadLength(v) != kDecimalBytes) return false;
  const unsigned char* p = Bytes(v) + 3;
  if (kPayloadIsDecimal) {
    std::memcpy(out, p, 4);
    std::memcpy(out->magnitude, p + 4, 8);
    std::memcpy(&out->magnitude[4], p + 12, 2);
    return true;
  }
  out->sign = GetWord(p);
  out->scale = GetWord(p + 2);
  for (int i = 0; i < 5; ++i) out->magnitude[i] = GetWord(p + 4 + 2 * i);
  return true;
}

std::string ValueTextOf(Moniker v) {
  const char* s = reinterpret_cast<const char*>(Bytes(v) + 3);
  std::size_t cb = PayloadLength(v);
  // The search stops at the payload's end, so a payload without a NUL is not overrun.
  const void* nul = std::memchr(s, 0, cb);
  return std::string(s, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : cb);
}

const char* ValueTextPtr(Moniker v) { return reinterpret_cast<const char*>(Bytes(v) + 3); }

void ValueInitDecimal(Moniker v, const Decimal* d) {
  unsigned char* p = Bytes(v);
  p[0] = kTagNumber;
  PutWord(p + 1, kDecimalBytes);
  if (kPayloadIsDecimal) {
    std::memcpy(p + 3, d, 4);
    std::memcpy(p + 7, d->magnitude, 8);
    std::memcpy(p + 15, &d->magnitude[4], 2);
    return;
  }
  PutWord(p + 3, d->sign);
  PutWord(p + 5, d->scale);
  for (int i = 0; i < 5; ++i) PutWord(p + 7 + 2 * i, d->magnitude[i]);
}

// The stored length counts the NUL: for three characters it is 4, and ValueSize then gives 7, the
// same as TextValueSize(3).
char* ValueInitText(Moniker v, std::size_t len) {
  unsigned char* p = Bytes(v);
  p[0] = kTagText;
  PutWord(p + 1, static_cast<std::uint16_t>(len + 1));
  p[3 + len] = '\0';
  return reinterpret_cast<char*>(p + 3);
}

Moniker ValueFromDecimal(const Decimal* d) {
  Moniker v = ValueAlloc(kNumberValueSize);
  ValueInitDecimal(v, d);
  return v;
}

Moniker ValueFromString(const char* s) {
  std::size_t len = s ? std::strlen(s) : 0;
  if (len > kMaxTextLength) len = kMaxTextLength;
  // s may lie in the moniker heap, which the allocation can move.
  std::string text(s ? s : "", len);
  Moniker v = ValueAlloc(TextValueSize(len));
  std::memcpy(ValueInitText(v, len), text.data(), len);
  return v;
}

std::uint8_t ValueWordTag(const char* s, bool allowOtherwise) {
  if (!s) return 0;
  for (const TruthWord& w : kTruthWords) {
    // Skipped unless asked for, so that Otherwise remains an ordinary text or name elsewhere.
    if (w.tag == kTagOtherwise && !allowOtherwise) continue;
    const char* word = GetBuiltinWord(w.id);
    if (word && plat::TextCompareNoCase(s, word) == 0) return w.tag;
  }
  return 0;
}

Moniker ValueOfTag(std::uint8_t tag) {
  Moniker v = ValueAlloc(1);
  Bytes(v)[0] = tag;
  return v;
}

Moniker ValueFromKeyword(const char* s) {
  std::uint8_t tag = ValueWordTag(s, false);
  // 0 can mean "no word" because no tag in the table is 0.
  return tag ? ValueOfTag(tag) : 0;
}

Moniker ValueFromText(const char* s) {
  std::string text(s ? s : "");
  Decimal d;
  // The order decides the type: "12%" becomes the number 0.12 before any date is tried, and "yes"
  // becomes a logical only after number and date have failed.
  if (TypedNumberParse(&d, text.c_str())) return ValueFromDecimal(&d);
  DateTime dt;
  if (ParseDateTime(&dt, text.c_str())) {
    DateTimeToSerial(&d, dt);
    return ValueFromDecimal(&d);
  }
  if (Moniker v = ValueFromKeyword(text.c_str())) return v;
  return ValueFromString(text.c_str());
}

void ValueMakeSharedNA() {
  // Both NameTableInit and ValueNewNA call this; the test keeps them to one block.
  if (g_sharedNA) return;
  g_sharedNA = MonikerAlloc(1);
  Bytes(g_sharedNA)[0] = kTagNA;
}

Moniker ValueNewNA() {
  ValueMakeSharedNA();
  // Callers own and free what they get, so the shared block itself must not be handed out.
  return ValueCopy(g_sharedNA);
}

void ValueResetForTest() { g_sharedNA = 0; }

int ValueIsYes(Moniker v) { return v && Bytes(v)[0] == kTagYes; }
int ValueIsOtherwise(Moniker v) { return v && ValueClass(Bytes(v)[0]) == 0x40; }
// Class 0x30 takes in both kTagNA and kTagErr.
int ValueIsError(Moniker v) { return v && ValueClass(Bytes(v)[0]) == 0x30; }

int ValuesEqual(Moniker a, Moniker b) {
  if (!a || !b) return !a && !b;
  std::size_t size = ValueSize(a);
  // Numbers of 14 payload bytes all have one size, so this test does not part equal numbers.
  if (size != ValueSize(b)) return 0;
  if (std::memcmp(Bytes(a), Bytes(b), size) == 0) return 1;
  // Different bytes can still be the same number with another scale, such as 1.5 and 1.50.
  return ValueNumbersEqual(a, b);
}

bool ValueTextsEqual(Moniker a, Moniker b) {
  if (!a || !b) return !a && !b;
  return plat::TextCompareNoCase(GeneralText(a).c_str(), GeneralText(b).c_str()) == 0;
}

int ValueTextEquals(Moniker v, const char* s) {
  if (!v || !s) return !v && !s;
  // Copied before GeneralText runs, so a text inside the moniker heap stays readable even if the
  // heap moves.
  std::string other(s);
  return plat::TextCompareNoCase(GeneralText(v).c_str(), other.c_str()) == 0;
}

char* ValueToLocalText(Moniker v, std::uint16_t fieldFormat, std::uint16_t places) {
  return LocalStrDup(ValueDisplayText(v, false, fieldFormat, places).c_str());
}

std::string QuoteName(const char* s) {
  if (!s) s = "";
  return FieldNameIsInvalid(s) ? Quote(s, '\'') : std::string(s);
}

std::string QuoteText(const char* s) { return Quote(s ? s : "", '"'); }

Moniker BytecodeSingleConstant(Moniker chain) {
  if (!chain) return 0;
  const unsigned char* p = Bytes(chain);
  // Bytes 0-1 link to the next block, byte 2 is the operation, bytes 3-4 its operand and byte 5
  // the next operation. A link other than 0 means a longer chain.
  if (GetWord(p) != 0 || p[2] != kOpConstant || p[5] != kOpEnd) return 0;
  return GetWord(p + 3);
}

Moniker BytecodeNextFieldRef(Moniker* pBlock, std::uint16_t* pOffset, bool alsoKind25) {
  Moniker block = *pBlock;
  // Offset 2 is the first operation, just after the link word. A caller passes the same two
  // variables back in to go on from the last field.
  std::size_t off = *pOffset ? *pOffset : 2;
  while (block) {
    const unsigned char* p = Bytes(block);
    std::uint8_t op = p[off];
    // Both operations finish a block, and the walk goes on in the linked one; a link of 0 ends it.
    if (op == kOpEnd || op == kOpNextStatement) {
      block = GetWord(p);
      off = 2;
      continue;
    }
    if (op == kOpField || (op == kOpFieldStored && alsoKind25)) {
      Moniker field = GetWord(p + off + 1);
      *pBlock = block;
      *pOffset = static_cast<std::uint16_t>(off + 3);
      return field;
    }
    // One byte for the operation plus its operand: a constant at offset 2 puts the next operation
    // at 5. A new operation with an operand must be added here, or its operand bytes would be read
    // as operations.
    off += 1 + (op == kOpCall ? 3 : op == kOpFieldStored || op == kOpConstant ? 2 : 0);
  }
  *pBlock = 0;
  *pOffset = 0;
  return 0;
}

}  // namespace kw
