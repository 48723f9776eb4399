#include "model/formula/bytecode.h"

#include "model/formula/bytecode_ops.h"
#include "model/core/messages.h"

namespace kw {

namespace {
constexpr int kModule = 8;
}

std::size_t BytecodeOperandBytes(std::uint8_t op) { return OpcodeInfoOf(op).operandBytes; }

Moniker BytecodeBlockAlloc(std::size_t size) {
  Moniker block = MonikerAlloc(size);
  detail::g_monikerHeap.counters.lCodeMemory += static_cast<std::int32_t>(size);
  return block;
}

std::size_t BytecodeBlockSize(Moniker block) {
  const auto* p = static_cast<const unsigned char*>(MonikerPtr(block));
  // A block without its final byte would run past its segment: stop there.
  std::size_t room = MonikerHeapState().aSegments[block & 3].cbSize - (block & 0xFFFCu);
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
    if (op == kOpConstant) ValueFree(static_cast<Moniker>(p[off + 1] | p[off + 2] << 8));
    off += 1 + BytecodeOperandBytes(op);
  }
}

}  // namespace kw
