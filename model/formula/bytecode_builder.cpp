#include "model/formula/bytecode_builder.h"

#include <cstring>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_ops.h"
#include "model/core/messages.h"
#include "model/values/value.h"

namespace kw {

namespace {

constexpr int kModule = 8;  // internal-error module of the builder

struct Builder {
  bool open = false;
  bool failed = false;
  Moniker work = 0;
  std::size_t capacity = 0;
  std::size_t offset = 0;     // next byte of the work block
  int pendingOperands = 0;    // operand bytes still owed to the last opcode
  Moniker head = 0, tail = 0; // finished statements, in order
};

Builder g_builder;

std::uint8_t* WorkPtr() { return static_cast<std::uint8_t*>(MonikerPtr(g_builder.work)); }

// Frees the constants of the work block's complete statement so far.
void FreeWorkConstants() {
  Builder& b = g_builder;
  std::size_t pos = 2;
  while (pos < b.offset) {
    std::uint8_t op = WorkPtr()[pos];
    const OpcodeInfo& info = OpcodeInfoOf(op);
    if (pos + 1 + info.operandBytes > b.offset) break;
    if (op == kOpConstant) ValueFree(CodeWordAt(WorkPtr() + pos + 1));
    pos += 1 + info.operandBytes;
  }
}

// Frees everything built so far; the build stays open (failed) so that
// CodeEnd still pairs with CodeBegin.
void Fail() {
  Builder& b = g_builder;
  if (b.work) {
    FreeWorkConstants();
    MonikerFree(b.work, b.capacity);
  }
  BytecodeFree(b.head);
  b.work = 0;
  b.capacity = 0;
  b.head = b.tail = 0;
  b.failed = true;
}

void Release() {
  Fail();
  g_builder = Builder{};
}

void NewWorkBlock() {
  Builder& b = g_builder;
  b.capacity = kCodeWorkGrowth;
  b.work = MonikerAlloc(b.capacity);
  CodeWordPut(WorkPtr(), 0);
  b.offset = 2;
  b.pendingOperands = 0;
}

void Put(std::uint8_t byte) {
  Builder& b = g_builder;
  if (b.offset == b.capacity) {
    std::size_t bigger = b.capacity + kCodeWorkGrowth;
    if (bigger > kMonikerMaxBlock) {
      // No statement can be this long: the bytes are not code.
      Fail();
      return;
    }
    Moniker grown = MonikerAlloc(bigger);
    std::memcpy(MonikerPtr(grown), MonikerPtr(b.work), b.capacity);
    MonikerFree(b.work, b.capacity);
    b.work = grown;
    b.capacity = bigger;
  }
  WorkPtr()[b.offset++] = byte;
}

// Copies the work block, ended by its final byte, into an exact-size block.
void CloseStatement(std::uint8_t endByte) {
  Builder& b = g_builder;
  Put(endByte);
  if (b.failed) return;
  std::size_t size = b.offset;
  Moniker block = BytecodeBlockAlloc(size);
  std::memcpy(MonikerPtr(block), MonikerPtr(b.work), size);
  BytecodeSetNextBlock(block, 0);
  if (b.tail) {
    BytecodeSetNextBlock(b.tail, block);
  } else {
    b.head = block;
  }
  b.tail = block;
  b.offset = 2;
  b.pendingOperands = 0;
}

}  // namespace

void CodeBegin() {
  if (g_builder.open) InternalError(kModule, __LINE__);
  g_builder = Builder{};
  g_builder.open = true;
  NewWorkBlock();
}

void CodeEmit(std::uint8_t byte, bool statementEnd) {
  Builder& b = g_builder;
  if (!b.open) InternalError(kModule, __LINE__);
  if (b.failed) return;
  if (b.pendingOperands > 0) {
    if (statementEnd) {
      Fail();  // the statement would end inside an operand
      return;
    }
    --b.pendingOperands;
    Put(byte);
    return;
  }
  if (byte == kOpNextStatement && statementEnd) {
    CloseStatement(byte);
    return;
  }
  if (statementEnd || OpcodeEndsStatement(byte)) {
    // An end byte that closes nothing, or a close on another byte.
    Fail();
    return;
  }
  Put(byte);
  b.pendingOperands = OpcodeInfoOf(byte).operandBytes;
}

void CodeEmitWord(std::uint8_t opcode, std::uint16_t operand) {
  CodeEmit(opcode, false);
  CodeEmit(static_cast<std::uint8_t>(operand & 0xFF), false);
  CodeEmit(static_cast<std::uint8_t>(operand >> 8), false);
  // A failed build keeps nothing: a constant handed to it goes with the rest.
  if (opcode == kOpConstant && g_builder.failed) ValueFree(operand);
}

Moniker CodeEnd() {
  Builder& b = g_builder;
  if (!b.open) InternalError(kModule, __LINE__);
  if (!b.failed && b.pendingOperands > 0) Fail();
  if (!b.failed) CloseStatement(kOpEnd);
  if (b.failed) {
    Release();
    return 0;
  }
  Moniker chain = b.head;
  b.head = b.tail = 0;
  MonikerFree(b.work, b.capacity);
  b = Builder{};
  return chain;
}

void CodeAbandon() {
  if (g_builder.open) Release();
}

bool CodeIsOpen() { return g_builder.open; }

}  // namespace kw
