// The formula unparser: compiled code back to the text the designer sees, in
// one pass over the postfix code, driven by the texts each opcode writes
// before, between and after its operands (the opcode table). It writes the
// parentheses the code records and no others; blanks are not kept.
#pragma once

#include <cstddef>

#include "model/core/moniker_heap.h"

namespace kw {

enum UnparseForm : int {
  kUnparseEditor = 0,  // a lone text constant gets a leading apostrophe
  kUnparseTree = 1,    // as it is drawn in the tree
};

// The size of the buffers callers pass: 4096 characters and the zero.
constexpr std::size_t kUnparseBufferSize = 4097;

// Writes the zero-terminated text of every statement of code into buffer
// (statements separated by carriage return and line feed), cut at size - 1
// characters. Returns the number of characters written.
std::size_t Unparse(Moniker code, char* buffer, std::size_t size, int display);

}  // namespace kw
