// Compiled formulas: a chain of moniker blocks, one per statement. Each block
// holds the next block's moniker (a word, 0 in the last), the statement's
// postfix opcodes with their operands (words least significant byte first),
// and a final byte: 22 when another statement follows, 0 in the last block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

enum BytecodeOp : std::uint8_t {
  kOpEnd = 0,             // end of the last statement
  kOpNegate = 1,
  kOpPercent = 2,
  kOpPower = 3,
  kOpMultiply = 4,
  kOpDivide = 5,
  kOpAdd = 6,
  kOpSubtract = 7,
  kOpConcatenate = 8,
  kOpEqual = 9,
  kOpLess = 10,
  kOpGreater = 11,
  kOpLessEqual = 12,
  kOpGreaterEqual = 13,
  kOpNotEqual = 14,
  kOpPlus = 15,
  kOpOldPlus = 20,        // no effect; written as a leading +
  kOpCloseParen = 21,     // no effect; kept for the unparser
  kOpNextStatement = 22,  // end of a statement that has a successor
  kOpCall = 23,           // word: the @function's name entry; byte: argument count
  kOpField = 24,          // word: the field
  kOpFieldStored = 25,    // word: the field (only stored code holds it)
  kOpConstant = 30,       // word: a value owned by the block
};

// Operand bytes after opcode op (every opcode not listed above has none).
std::size_t BytecodeOperandBytes(std::uint8_t op);
// The used size of a block: its link word, its code and its final byte.
std::size_t BytecodeBlockSize(Moniker block);
// A block for size bytes of code, counted in the code memory (BytecodeFree
// gives it back).
Moniker BytecodeBlockAlloc(std::size_t size);
// Frees the constant values of one block.
void BytecodeFreeConstants(Moniker block);
// The link word of a block: the next block's moniker, 0 in the last.
Moniker BytecodeNextBlock(Moniker block);
void BytecodeSetNextBlock(Moniker block, Moniker next);
// A copy of the chain, counted in the code memory; its constants are copied
// too with copyConstants, else shared with the original.
Moniker BytecodeCopy(Moniker chain, bool copyConstants);
// Replaces each constant of one block by a copy of its own.
void BytecodeDupConstants(Moniker block);
// Frees the chain with its constants.
void BytecodeFree(Moniker chain);

}  // namespace kw
