/*
 * Gives every possible byte a row in a table of 256, so a lookup needs no range check and a caller
 * recognises a non-opcode by its origin.
 */
#include "model/formula/bytecode_ops.h"

namespace kw {

namespace {

constexpr OpcodeInfo kNone = {kOriginNone, 0, 0, 0, nullptr, nullptr, nullptr};

constexpr OpcodeInfo Unary(const char* prefix, const char* suffix, OpcodeOrigin origin = kOriginCompiled) {
  return {static_cast<std::uint8_t>(origin), 0, 1, 1, prefix, "", suffix};
}
// Two values taken and one given back: each binary opcode lowers the stack by one, so 1 2 + goes
// from depth 2 to 1.
constexpr OpcodeInfo Binary(const char* text) { return {kOriginCompiled, 0, 2, 1, "", text, ""}; }

struct OpcodeTable {
  OpcodeInfo rows[256];
  constexpr OpcodeTable() : rows{} {
    // Bytes not assigned below, such as 16 to 19, keep zero operand bytes and null texts.
    for (auto& r : rows) r = kNone;
    rows[kOpEnd] = {kOriginCompiled, 0, 0, 0, "", "", ""};
    rows[kOpNegate] = Unary("-", "");
    rows[kOpPercent] = Unary("", "%");
    rows[kOpPower] = Binary("^");
    rows[kOpMultiply] = Binary("*");
    rows[kOpDivide] = Binary("/");
    rows[kOpAdd] = Binary("+");
    rows[kOpSubtract] = Binary("-");
    rows[kOpConcatenate] = Binary("&");
    rows[kOpEqual] = Binary("=");
    rows[kOpLess] = Binary("<");
    rows[kOpGreater] = Binary(">");
    rows[kOpLessEqual] = Binary("<=");
    rows[kOpGreaterEqual] = Binary(">=");
    rows[kOpNotEqual] = Binary("<>");
    rows[kOpPlus] = Unary("+", "");
    rows[kOpOldPlus] = Unary("+", "", kOriginStored);
    // Depth stays the same, but one value must already be there; the suffix closes what the prefix
    // opened around that operand.
    rows[kOpCloseParen] = Unary("(", ")");
    rows[kOpNextStatement] = {kOriginCompiled, 0, 0, 0, "", "", "\r\n"};
    // The call's prefix is the @function's name and "(", its infix the
    // argument separator of the moment: the unparser writes both itself.
    rows[kOpCall] = {kOriginCompiled, 3, -1, 1, nullptr, nullptr, ")"};
    rows[kOpField] = {kOriginCompiled, 2, 0, 1, "", "", ""};
    rows[kOpFieldStored] = {kOriginStored, 2, 0, 1, "", "", ""};
    rows[kOpConstant] = {kOriginCompiled, 2, 0, 1, "", "", ""};
  }
};

// Constant-initialized, so it is ready before any dynamic initializer runs.
constexpr OpcodeTable kTable;

}  // namespace

const OpcodeInfo& OpcodeInfoOf(std::uint8_t code) { return kTable.rows[code]; }

}  // namespace kw
