/*
 * Walks, copies and frees chains of formula bytecode blocks. A block starts with a two-byte link
 * to the next block, 0 at the chain's end, and its ops run from offset 2 through an end or
 * next-statement op. No length is stored, so the sizing walk steps over each op's operands, and
 * copying and freeing build on it.
 */
#include "model/formula/bytecode.h"

#include <cstring>

#include "model/formula/bytecode_ops.h"
#include "model/core/messages.h"
#include "model/values/value.h"

namespace kw {

namespace {
constexpr int kModule = 8;
}

std::size_t BytecodeOperandBytes(std::uint8_t op) { return OpcodeInfoOf(op).operandBytes; }

Moniker BytecodeBlockAlloc(std::size_t size) { return CodeBlockAlloc(size); }

std::size_t BytecodeBlockSize(Moniker block) {
  const auto* p = static_cast<const unsigned char*>(MonikerPtr(block));
  // A block without its final byte would run past its segment: stop there.
  std::size_t room = MonikerRoomFrom(block);
  // An op with two operand bytes at 2 puts the next at 5; if that one ends the block, the size is
  // 6.
  std::size_t off = 2;
  for (;;) {
    if (off >= room) InternalError(kModule, __LINE__);
    std::uint8_t op = p[off];
    if (op == kOpEnd || op == kOpNextStatement) return off + 1;
    off += 1 + BytecodeOperandBytes(op);
  }
}

void BytecodeFreeConstants(Moniker block) {
  std::size_t size = BytecodeBlockSize(block);
  // Stops before the final byte, the terminator, which has no constant to free.
  for (std::size_t off = 2; off + 1 < size;) {
    const auto* p = static_cast<const unsigned char*>(MonikerPtr(block));
    std::uint8_t op = p[off];
    if (op == kOpConstant) ValueFree(static_cast<Moniker>(p[off + 1] | p[off + 2] << 8));
    off += 1 + BytecodeOperandBytes(op);
  }
}

Moniker BytecodeNextBlock(Moniker block) { return CodeWordAt(static_cast<std::uint8_t*>(MonikerPtr(block))); }

void BytecodeSetNextBlock(Moniker block, Moniker next) {
  CodeWordPut(static_cast<std::uint8_t*>(MonikerPtr(block)), next);
}

void BytecodeDupConstants(Moniker block) {
  std::size_t size = BytecodeBlockSize(block);
  for (std::size_t off = 2; off < size;) {
    std::uint8_t op = static_cast<unsigned char*>(MonikerPtr(block))[off];
    if (op == kOpEnd || op == kOpNextStatement) break;
    if (op == kOpConstant) {
      Moniker copy = ValueCopy(CodeWordAt(static_cast<std::uint8_t*>(MonikerPtr(block)) + off + 1));
      // The block's address is looked up again here, not held across ValueCopy.
      CodeWordPut(static_cast<std::uint8_t*>(MonikerPtr(block)) + off + 1, copy);
    }
    off += 1 + BytecodeOperandBytes(op);
  }
}

// Without copyConstants both chains hold the same value monikers, so only one of them may go
// through BytecodeFree.
Moniker BytecodeCopy(Moniker chain, bool copyConstants) {
  Moniker head = 0, last = 0;
  for (Moniker b = chain; b; b = BytecodeNextBlock(b)) {
    std::size_t size = BytecodeBlockSize(b);
    Moniker copy = CodeBlockAlloc(size);
    std::memcpy(MonikerPtr(copy), MonikerPtr(b), size);
    // The memcpy brought along the source's link, which would tie the last copy into the old
    // chain.
    BytecodeSetNextBlock(copy, 0);
    if (copyConstants) BytecodeDupConstants(copy);
    if (last)
      BytecodeSetNextBlock(last, copy);
    else
      head = copy;
    last = copy;
  }
  return head;
}

void BytecodeFree(Moniker chain) {
  while (chain) {
    // Link and size are read from the block itself, so both must be fetched before it is freed.
    Moniker next = BytecodeNextBlock(chain);
    std::size_t size = BytecodeBlockSize(chain);
    BytecodeFreeConstants(chain);
    CodeBlockFree(chain, size);
    chain = next;
  }
}

}  // namespace kw
