// The opcodes of compiled formulas, in one table that the compiler, the code
// builder, the evaluator, the unparser and the stored-code check all read:
// operand bytes, what each opcode takes from and gives to the evaluation stack,
// and the texts the unparser writes around its operands.
//
// A statement block is: WORD next, the opcodes with their operands in postfix
// order, and a final byte (22 when another statement follows, 0 in the last).
// Operand words are stored least significant byte first.
#pragma once

#include <cstdint>

#include "model/formula/bytecode.h"

namespace kw {

// Where a code byte may come from.
enum OpcodeOrigin : std::uint8_t {
  kOriginNone = 0,      // no opcode
  kOriginCompiled = 1,  // the compiler makes it (and stored code may hold it)
  kOriginStored = 2,    // only code read from an application file holds it
};

struct OpcodeInfo {
  std::uint8_t origin;        // OpcodeOrigin
  std::uint8_t operandBytes;  // bytes that follow the opcode
  std::int8_t arity;          // values taken from the stack; -1: the call's count
  std::uint8_t pushes;        // values given back
  const char* prefix;         // unparser: before the first operand
  const char* infix;          // unparser: before each further operand (calls: the separator)
  const char* suffix;         // unparser: when the opcode itself is reached
};

// The row of one code byte; bytes that are no opcode get a row of origin kOriginNone.
const OpcodeInfo& OpcodeInfoOf(std::uint8_t code);

// True for 9..14, the comparisons.
inline bool OpcodeIsComparison(std::uint8_t code) {
  return code >= kOpEqual && code <= kOpNotEqual;
}

// The statement-end bytes: 0 and 22.
inline bool OpcodeEndsStatement(std::uint8_t code) {
  return code == kOpEnd || code == kOpNextStatement;
}

// Reads and writes a 16-bit operand at p (least significant byte first).
inline std::uint16_t CodeWordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void CodeWordPut(std::uint8_t* p, std::uint16_t w) {
  p[0] = static_cast<std::uint8_t>(w & 0xFF);
  p[1] = static_cast<std::uint8_t>(w >> 8);
}

}  // namespace kw
