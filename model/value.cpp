/*
 * Measures formula values, hands out copies of one shared NA value and compares values by the text
 * they display. GeneralText picks that text by the tag; numbers go through ValueNumberGeneralText,
 * which must be installed before a number is compared. The shared NA is made on first use.
 */
#include "model/value.h"

#include <cstring>

#include "model/messages.h"
#include "model/scanner_quote.h"
#include "platform/charset.h"

namespace kw {

NumberGeneralTextFn ValueNumberGeneralText = nullptr;

namespace {

Moniker g_sharedNA = 0;

constexpr int kModule = 8;

const unsigned char* Bytes(Moniker v) { return static_cast<const unsigned char*>(MonikerPtr(v)); }

// The length is stored low byte first: bytes 14 and 0 give 14, so ValueSize of such a number is
// 17.
std::size_t PayloadLength(Moniker v) { return Bytes(v)[1] | Bytes(v)[2] << 8; }

// The characters of a text value: its payload up to the NUL.
std::string TextOf(Moniker v) {
  const char* s = reinterpret_cast<const char*>(Bytes(v) + 3);
  std::size_t cb = PayloadLength(v);
  // The search is bounded by the payload length, so a text without a NUL is not read past its end.
  const void* nul = std::memchr(s, 0, cb);
  return std::string(s, nul ? static_cast<const char*>(nul) - s : cb);
}

// A formula literal without its surrounding quotes, doubled quotes made single.
std::string Unquoted(std::string s) {
  Unquote(s.data(), '"');
  // Unquote gets only the characters and cannot change the string's size; going through c_str cuts
  // the result at its new end.
  return s.c_str();
}

std::string Word(const char* w) { return w ? w : ""; }

std::string GeneralText(Moniker v) {
  std::uint8_t tag = Bytes(v)[0];
  switch (ValueClass(tag)) {
    case 0x00:
      if (!ValueNumberGeneralText) InternalError(kModule, __LINE__);
      return ValueNumberGeneralText(v);
    case 0x10: return tag == kTagLiteral ? Unquoted(TextOf(v)) : TextOf(v);
    default: break;
  }
  switch (tag) {
    case kTagNo: return Word(pszNo);
    case kTagYes: return Word(pszYes);
    case kTagNA: return Word(pszNA);
    case kTagErr: return Word(pszErr);
    case kTagOtherwise: return Word(pszOtherwise);
    default: InternalError(39, 1042);
  }
}

}  // namespace

void ValueMakeSharedNA() {
  if (g_sharedNA) return;
  g_sharedNA = MonikerAlloc(1);
  *static_cast<unsigned char*>(MonikerPtr(g_sharedNA)) = kTagNA;
}

Moniker ValueNewNA() {
  ValueMakeSharedNA();
  return ValueCopy(g_sharedNA);
}

void ValueResetForTest() { g_sharedNA = 0; }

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

bool ValueTextsEqual(Moniker a, Moniker b) {
  if (!a || !b) return !a && !b;
  // Kinds of value are not compared, so a text spelled like the word in pszYes equals a kTagYes
  // value.
  return plat::TextCompareNoCase(GeneralText(a).c_str(), GeneralText(b).c_str()) == 0;
}

}  // namespace kw
