// Values of the formula language (a ValueRec in the moniker heap; moniker 0 is
// the blank value): a tag byte (class in bits 4-6, subtype in bits 0-3); for
// numbers (class 0x00) and texts (class 0x10) a 16-bit payload length and the
// payload: a 14-byte decimal, or the characters and their NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/moniker_heap.h"

namespace kw {

enum ValueTag : std::uint8_t {
  kTagNumber = 0x01,
  kTagLiteral = 0x10,  // text written in a formula, kept with its quotes
  kTagText = 0x11,
  kTagNo = 0x20,
  kTagYes = 0x21,
  kTagNA = 0x34,
  kTagErr = 0x38,
  kTagOtherwise = 0x40,
};

constexpr std::uint8_t ValueClass(std::uint8_t tag) { return tag & 0x70; }

// Bytes of value v (non-blank): payload + 3 for numbers and texts, 1 for the
// one-byte classes.
std::size_t ValueSize(Moniker v);

// A copy of the shared NA value (counted in data memory).
Moniker ValueNewNA();
// Makes the shared NA value: one uncounted 1-byte block kept for the run.
void ValueMakeSharedNA();
// Forgets the shared NA value (tests only, after a fresh heap).
void ValueResetForTest();

// Text equality as a user sees it: the General display texts of a and b,
// case ignored; two blanks are equal, a blank and a value are not.
bool ValueTextsEqual(Moniker a, Moniker b);

// The General display text of a number value (all its places, trailing zeros
// of the fraction dropped), for ValueTextsEqual. The module that formats
// values installs it; a number compared before that is an internal error.
using NumberGeneralTextFn = std::string (*)(Moniker number);
extern NumberGeneralTextFn ValueNumberGeneralText;

}  // namespace kw
