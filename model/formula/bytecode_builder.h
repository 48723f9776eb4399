// The code builder: one statement at a time into a work block of the moniker
// heap, each finished statement copied into a block of its exact size and
// chained in statement order. The compiler and the application file reader
// build their Bytecode with it; one build is open at a time.
//
// The builder follows the opcodes as they come (an opcode, then its operand
// bytes), so every block it finishes can be walked opcode by opcode to its
// final byte. Bytes that cannot form such a block (an end byte in the middle
// of a statement, a statement that ends inside an operand) fail the build:
// CodeEnd then frees everything and returns 0.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

// The work block starts with this many bytes and grows by as many, each time
// by copying into a new block.
constexpr std::uint16_t kCodeWorkGrowth = 64;

// Opens a build; a build already open is an internal error.
void CodeBegin();
// Appends one code byte. A 22 given with statementEnd set closes the
// statement; operand bytes (and every other byte) pass false.
void CodeEmit(std::uint8_t byte, bool statementEnd);
// Appends an opcode and its 16-bit operand (least significant byte first).
// The value of a constant (opcode 30) belongs to the build from then on: it
// is freed with the build, at once when the build has already failed.
void CodeEmitWord(std::uint8_t opcode, std::uint16_t operand);
// Closes the last statement (its final 0) and returns the chain in statement
// order; 0 when the bytes did not form whole statements (all freed then).
Moniker CodeEnd();
// Gives up the open build: the finished blocks, the work block and every
// constant they own are freed. Nothing happens when no build is open.
void CodeAbandon();
// True while a build is open.
bool CodeIsOpen();

}  // namespace kw
