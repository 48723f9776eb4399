/*
 * Walks a bytecode block instruction by instruction, using the operand length of each opcode to
 * find the next one. BytecodeFreeConstants relies on the measured size to stop before the closing
 * byte.
 */
#include "model/bytecode.h"

#include "model/messages.h"

namespace kw {

namespace {
constexpr int kModule = 8;
}

std::size_t BytecodeOperandBytes(std::uint8_t op) {
  switch (op) {
    case kOpCall: return 3;
    case kOpField:
    case kOpFieldStored:
    case kOpConstant: return 2;
    default: return 0;
  }
}

std::size_t BytecodeBlockSize(Moniker block) {
  const auto* p = static_cast<const unsigned char*>(MonikerPtr(block));
  // A block without its final byte would run past its segment: stop there.
  std::size_t room = MonikerHeapState().aSegments[block & 3].cbSize - (block & 0xFFFCu);
  // Code starts after two leading bytes. A constant at 2 takes three bytes, so an end byte at 5
  // gives size 6.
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
  for (std::size_t off = 2; off + 1 < size;) {
    const auto* p = static_cast<const unsigned char*>(MonikerPtr(block));
    std::uint8_t op = p[off];
    // The operand is stored low byte first.
    if (op == kOpConstant) ValueFree(static_cast<Moniker>(p[off + 1] | p[off + 2] << 8));
    off += 1 + BytecodeOperandBytes(op);
  }
}

}  // namespace kw
