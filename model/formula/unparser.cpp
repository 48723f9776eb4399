/*
 * Turns compiled postfix code back into formula text without building a tree. Elements decodes a
 * block into operands and operators; Unparse walks them once, and before each operand WritePending
 * looks ahead for the operator texts that belong there. An operator's closing text is written when
 * the walk reaches the operator itself, as its operands are out by then. The text goes through
 * Output, which cuts it at the buffer's end; Finish must come last, because it writes the final
 * zero.
 */
#include "model/formula/unparser.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_ops.h"
#include "model/formula/evaluator.h"
#include "model/formula/formula_fields.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/formula/scanner.h"
#include "model/values/value.h"
#include "model/values/value_text.h"

namespace kw {

namespace {

constexpr int kModule = 50;

struct Element {
  std::uint8_t op;
  bool operand;
  int arity;
  std::uint16_t word;  // the operand word (field, value, name entry)
  std::string prefix, infix, suffix;
};

class Output {
 public:
  Output(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}
  // Appends as much of s as fits before the final zero.
  void Write(const std::string& s) {
    if (size_ == 0) return;
    // length_ stays at most size_ - 1, which keeps a byte for the zero: with size 4, abcde leaves
    // abc and later texts add nothing.
    std::size_t room = size_ - 1 - length_;
    std::size_t n = s.size() < room ? s.size() : room;
    std::memcpy(buffer_ + length_, s.data(), n);
    length_ += n;
  }
  std::size_t Finish() {
    if (size_ > 0) buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

std::string MonikerText(Moniker m) {
  if (!m) return "";
  return static_cast<const char*>(MonikerPtr(m));
}

// The elements of the statement in block, without its end byte.
std::vector<Element> Elements(Moniker block, char separator) {
  std::vector<Element> out;
  std::size_t pc = 2;
  for (;;) {
    const std::uint8_t* code = static_cast<const std::uint8_t*>(MonikerPtr(block));
    std::uint8_t op = code[pc];
    if (op == kOpEnd) break;
    const OpcodeInfo& info = OpcodeInfoOf(op);
    if (info.origin == kOriginNone) InternalError(kModule, __LINE__);
    Element e{op, false, info.arity, 0, "", "", ""};
    if (info.operandBytes >= 2) e.word = CodeWordAt(code + pc + 1);
    if (op == kOpCall) {
      int count = code[pc + 3];
      std::string name = MonikerText(NameEntryPtr(e.word)->mkName);
      // A call without arguments is written as its bare name and counts as an operand. With
      // arguments it acts as an operator whose prefix is the name and opening parenthesis.
      if (count == 0) {
        e.operand = true;
        e.arity = 0;
        e.prefix = name;
      } else {
        e.arity = count;
        e.prefix = name + "(";
        e.infix = std::string(1, separator);
        e.suffix = ")";
      }
    } else if (op == kOpField || op == kOpFieldStored || op == kOpConstant) {
      e.operand = true;
    } else {
      e.prefix = info.prefix;
      e.infix = info.infix;
      e.suffix = info.suffix;
    }
    out.push_back(std::move(e));
    // The element is stored before the loop ends, so that the separator's own suffix still gets
    // written.
    if (op == kOpNextStatement) break;
    pc += 1 + info.operandBytes;
  }
  return out;
}

// A name that is no plain field name is written in single quotes.
std::string FieldText(Moniker field) { return QuoteName(MonikerText(FormulaFields().getName(field)).c_str()); }

std::string ConstantText(Moniker v, bool lone, int display) {
  std::uint8_t tag = ValueTagOf(v);
  bool literal = tag == kTagLiteral;
  Moniker m = ValueToText(v, literal, 0, 0);
  std::string text = MonikerText(m);
  MonikerStrFree(m);
  if ((tag & 0x70) != kClassText) return text;
  if (lone) return display == kUnparseEditor ? "'" + text : text;
  // Inside an expression a text must read back as a text.
  return literal ? text : QuoteText(text.c_str());
}

std::string OperandText(const Element& e, bool lone, int display) {
  switch (e.op) {
    case kOpCall: return e.prefix;
    case kOpConstant: return ConstantText(e.word, lone, display);
    default: return FieldText(e.word);
  }
}

// The texts that stand before operand i: the prefixes of the operators whose
// first operand begins with it and the infix of the one whose later operand
// it begins, outermost first.
void WritePending(const std::vector<Element>& elements, std::size_t i, Output& out) {
  std::vector<const std::string*> pending;
  int counter = 0;
  for (std::size_t j = i + 1; j < elements.size(); ++j) {
    const Element& e = elements[j];
    if (e.operand) {
      ++counter;
      continue;
    }
    // An operator takes arity operands and leaves one result, so the counter shows where operand i
    // stands: at 0 it begins the first operand, below 0 a later one. For a+b*c, stored as a b c *
    // +, operand b meets c (1), * (0, prefix) and + (-1, infix), so the plus sign goes before b.
    counter -= e.arity - 1;
    if (counter == 0) {
      if (!e.prefix.empty()) pending.push_back(&e.prefix);
    } else if (counter < 0) {
      if (counter >= 1 - e.arity && !e.infix.empty()) pending.push_back(&e.infix);
      // Operators further out start before operand i, so their texts have already been written.
      break;
    }
  }
  // Inner operators come first in postfix code, hence the reversal: for F(G(a)) the list holds G(
  // and then F(, but F( must be written first.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) out.Write(**it);
}

}  // namespace

std::size_t Unparse(Moniker code, char* buffer, std::size_t size, int display) {
  Output out(buffer, size);
  char separator = ScanFormulaListSeparator();
  for (Moniker block = code; block; block = BytecodeNextBlock(block)) {
    std::vector<Element> elements = Elements(block, separator);
    bool lone = true;
    // A constant is alone when its statement has no operator; the statement separator does not
    // count as one.
    for (const Element& e : elements) {
      if (!e.operand && e.op != kOpNextStatement) lone = false;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const Element& e = elements[i];
      if (!e.operand) {
        out.Write(e.suffix);
        continue;
      }
      WritePending(elements, i, out);
      out.Write(OperandText(e, lone, display));
    }
  }
  return out.Finish();
}

}  // namespace kw
