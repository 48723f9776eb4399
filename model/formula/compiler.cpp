#include "model/formula/compiler.h"

#include <cstring>
#include <string>

#include "model/formula/bytecode_builder.h"
#include "model/formula/bytecode_ops.h"
#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/formula/evaluator.h"
#include "model/values/eval_values.h"
#include "model/formula/formula_fields.h"
#include "model/formula/function_table.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/formula/scanner.h"
#include "model/values/scanner_quote.h"
#include "model/values/value.h"
#include "platform/charset.h"

namespace kw {

namespace {

constexpr int kEntryModule = 8;  // the entry points

struct CompileFailure {
  int code;
};

[[noreturn]] void Raise(int code) { throw CompileFailure{code}; }

// The characters that make a line (or a condition) an expression.
bool StartsExpression(char c, char decimalSep) {
  if (c >= '0' && c <= '9') return true;
  return c != '\0' && (c == decimalSep || std::strchr("+-(@#$", c) != nullptr);
}

bool StartsText(char c) { return c == '\'' || c == '"' || c == '^'; }

// A text constant (tag 0x11) of the first n characters of s.
void EmitText(const char* s, std::size_t n) {
  std::string copy(s, n);
  Moniker v = ValueFromString(copy.c_str());
  CodeEmitWord(kOpConstant, v);
}

void EmitValue(Moniker v) { CodeEmitWord(kOpConstant, v); }

// The value of a constant word: Yes, TRUE, No, FALSE and, when allowed,
// Otherwise; 0 for any other text.
Moniker ConstantWord(const char* word, bool allowOtherwise) {
  std::uint8_t tag = ValueWordTag(word, allowOtherwise);
  return tag ? ValueOfTag(tag) : 0;
}

// Recursive descent over the scanner's tokens, emitting postfix code.
class Parser {
 public:
  void Start(const char* text) {
    ScanFromString(text, kScanFormula);
    Advance();
  }
  int token() const { return token_; }
  void Advance() { token_ = ScanToken(); }

  // expression = level 1
  void Expression() { Binary(1); }

 private:
  class Level {
   public:
    explicit Level(int& depth) : depth_(depth) {
      if (++depth_ > kCompileMaxDepth) Raise(kCompileTooComplex);
    }
    ~Level() { --depth_; }
   private:
    int& depth_;
  };

  static bool IsOperatorOf(int level, int token) {
    switch (level) {
      case 1: return token == TOKEN_CONCAT;
      case 2: return token >= TOKEN_EQUAL && token <= TOKEN_NOT_EQUAL;
      case 3: return token == TOKEN_PLUS || token == TOKEN_MINUS;
      case 4: return token == TOKEN_MULTIPLY || token == TOKEN_DIVIDE;
      default: return false;
    }
  }

  // Levels 1 to 4: left-associative binary operators.
  void Binary(int level) {
    Level guard(depth_);
    auto operand = [&] {
      if (level < 4) {
        Binary(level + 1);
      } else {
        Signed();
      }
    };
    operand();
    while (IsOperatorOf(level, token_)) {
      int op = token_;
      Advance();
      operand();
      CodeEmit(static_cast<std::uint8_t>(op), false);
    }
  }

  // Level 5: a sign before a power expression.
  void Signed() {
    Level guard(depth_);
    if (token_ == TOKEN_PLUS || token_ == TOKEN_MINUS) {
      int op = token_;
      Advance();
      Signed();
      CodeEmit(op == TOKEN_PLUS ? kOpPlus : kOpNegate, false);
      return;
    }
    Power();
  }

  // Level 6: postfix operands joined by '^', left-associative.
  void Power() {
    Level guard(depth_);
    Postfix();
    while (token_ == TOKEN_POWER) {
      Advance();
      Postfix();
      CodeEmit(kOpPower, false);
    }
  }

  void Postfix() {
    Level guard(depth_);
    Primary();
    while (token_ == TOKEN_PERCENT) {
      Advance();
      CodeEmit(kOpPercent, false);
    }
  }

  void Primary() {
    Level guard(depth_);
    switch (token_) {
      case TOKEN_PLUS:
      case TOKEN_MINUS: {
        int op = token_;
        Advance();
        Primary();
        CodeEmit(op == TOKEN_PLUS ? kOpPlus : kOpNegate, false);
        return;
      }
      case TOKEN_FUNCTION:
        Call();
        return;
      case TOKEN_NAME:
      case TOKEN_QNAME:
        FieldReference();
        return;
      case TOKEN_NUMBER: {
        Decimal d;
        bool wasMuted = EvalMute(true);
        const Decimal* ok = DecFromString(&d, ScanTokenText());
        EvalMute(wasMuted);
        if (!ok) Raise(kCompileSyntax);
        EmitValue(ValueFromDecimal(&d));
        Advance();
        return;
      }
      case TOKEN_TEXT: {
        // A formula literal keeps its quotes; display and evaluation drop them.
        Moniker v = ValueFromString(ScanTokenText());
        static_cast<std::uint8_t*>(MonikerPtr(v))[0] = kTagLiteral;
        EmitValue(v);
        Advance();
        return;
      }
      case TOKEN_SPECIAL: {
        Moniker v = ConstantWord(ScanTokenText(), false);
        if (!v) Raise(kCompileBadExpression);
        EmitValue(v);
        Advance();
        return;
      }
      case TOKEN_LEFT_PAREN:
        Advance();
        Expression();
        if (token_ != TOKEN_RIGHT_PAREN) Raise(kCompileSyntax);
        Advance();
        CodeEmit(kOpCloseParen, false);
        return;
      case TOKEN_TOO_LONG:
        Raise(kCompileTokenTooLong);
      default:
        Raise(kCompileSyntax);
    }
  }

  void FieldReference() {
    std::string name = ScanTokenText();
    if (token_ == TOKEN_QNAME) {
      Unquote(name.data(), '\'');
      name.resize(std::strlen(name.c_str()));
    }
    if (name.size() > static_cast<std::size_t>(kFieldNameMax)) name.resize(kFieldNameMax);
    Moniker entry = NameFindOrAdd(name.c_str(), NameKindField, nullptr, 0, 0);
    Moniker field = FormulaFields().createForSymbol(entry);
    CodeEmitWord(kOpField, field);
    Advance();
  }

  void Call() {
    Moniker entry = NameFind(ScanTokenText(), kFunctionNameKind);
    int row = entry ? NameEntryPtr(entry)->wExtra : 0;
    if (!entry || row <= 0 || row >= kFunctionRows || !FunctionTable[row].pszSignature) {
      Raise(kCompileUnknownFunction);
    }
    Advance();
    int count = 0;
    if (token_ == TOKEN_LEFT_PAREN) {
      Advance();
      if (token_ != TOKEN_RIGHT_PAREN) {
        for (;;) {
          Expression();
          ++count;
          if (token_ != TOKEN_COMMA) break;
          Advance();
        }
      }
      if (token_ != TOKEN_RIGHT_PAREN) Raise(kCompileSyntax);
      Advance();
    }
    CheckSignature(FunctionTable[row].pszSignature, count);
    CodeEmitWord(kOpCall, entry);
    CodeEmit(static_cast<std::uint8_t>(count), false);
  }

  static void CheckSignature(const char* signature, int count) {
    if (count > kCompileMaxArguments) Raise(kCompileTooManyArguments);
    int length = static_cast<int>(std::strlen(signature));
    bool repeats = length > 0 && signature[length - 1] == '.';
    bool fits = repeats ? count >= length - 2 : count == length - 1;
    if (!fits) Raise(kCompileWrongArgumentCount);
  }

  int token_ = TOKEN_END;
  int depth_ = 0;
};

// One expression over the whole of text; tokens left over are error 2.
void CompileExpression(const char* text) {
  Parser p;
  p.Start(text);
  p.Expression();
  if (p.token() == TOKEN_TOO_LONG) Raise(kCompileTokenTooLong);
  if (p.token() != TOKEN_END) Raise(kCompileSyntax);
}

// Where the first line break at or after pos ends (the first character of the
// next line), or npos when there is none. A run of carriage returns with an
// optional line feed, or a line feed alone, is one break.
std::size_t LineEnd(const std::string& text, std::size_t pos, std::size_t* breakAt) {
  std::size_t e = text.find_first_of("\r\n", pos);
  *breakAt = e;
  if (e == std::string::npos) return e;
  if (text[e] == '\n') return e + 1;
  while (e < text.size() && text[e] == '\r') ++e;
  if (e < text.size() && text[e] == '\n') ++e;
  return e;
}

// What the first character of a line (or a condition) makes of it: an
// expression, a text after a quote or a caret, a constant word, or else the
// whole of it as a text.
void CompileByFirstCharacter(const std::string& text, bool condition) {
  if (StartsExpression(text[0], ScanFormulaDecimalSeparator())) {
    CompileExpression(text.c_str());
    return;
  }
  if (StartsText(text[0])) {
    EmitText(text.c_str() + 1, text.size() - 1);
    return;
  }
  if (Moniker v = ConstantWord(text.c_str(), condition)) {
    EmitValue(v);
    return;
  }
  if (text.size() >= static_cast<std::size_t>(kCompileMaxLine)) Raise(kCompileTokenTooLong);
  EmitText(text.c_str(), text.size());
}

void CompileConclusionLine(const std::string& line) {
  if (line.size() > static_cast<std::size_t>(kCompileMaxLine)) Raise(kCompileLineTooLong);
  if (line.empty()) {
    EmitText("", 0);
    return;
  }
  CompileByFirstCharacter(line, false);
}

template <typename Step>
int RunStep(Step step) {
  try {
    step();
    return kCompileOk;
  } catch (const CompileFailure& f) {
    return f.code;
  }
}

}  // namespace

int CompileConclusionText(const char* text) {
  // The caller's text is never written: the lines are cut from a copy.
  std::string copy = text ? text : "";
  return RunStep([&] {
    std::size_t pos = 0;
    for (;;) {
      std::size_t breakAt;
      std::size_t next = LineEnd(copy, pos, &breakAt);
      std::size_t end = breakAt == std::string::npos ? copy.size() : breakAt;
      CompileConclusionLine(copy.substr(pos, end - pos));
      if (next == std::string::npos) break;
      CodeEmit(kOpNextStatement, true);
      pos = next;
      if (pos == copy.size()) break;  // the empty last statement
    }
  });
}

int CompileConditionText(const char* text) {
  std::string copy = text ? text : "";
  return RunStep([&] {
    ScanFromString(copy.c_str(), kScanFormula);
    int first = ScanToken();
    if (first == TOKEN_END) {
      EmitText("", 0);
      return;
    }
    if (OpcodeIsComparison(static_cast<std::uint8_t>(first))) {
      // The tested value stands below the expression: "> 5" is subject > 5.
      Parser p;
      p.Advance();
      p.Expression();
      if (p.token() == TOKEN_TOO_LONG) Raise(kCompileTokenTooLong);
      if (p.token() != TOKEN_END) Raise(kCompileSyntax);
      CodeEmit(static_cast<std::uint8_t>(first), false);
      return;
    }
    CompileByFirstCharacter(copy, true);
  });
}

namespace {

Moniker Compile(const char* text, std::uint16_t* error, int (*step)(const char*), int line) {
  CodeBegin();
  int code = step(text);
  if (code != kCompileOk) {
    CodeAbandon();
    if (!error) InternalError(kEntryModule, line);
    *error = static_cast<std::uint16_t>(code);
    return 0;
  }
  Moniker chain = CodeEnd();
  if (!chain) InternalError(kEntryModule, __LINE__);
  if (error) *error = kCompileOk;
  return chain;
}

}  // namespace

Moniker CompileFormula(const char* text, std::uint16_t* error) {
  return Compile(text, error, CompileConclusionText, __LINE__);
}

Moniker CompileCondition(const char* text, std::uint16_t* error) {
  if (!text) {
    if (!error) InternalError(kEntryModule, __LINE__);
    *error = kCompileNullCondition;
    return 0;
  }
  return Compile(text, error, CompileConditionText, __LINE__);
}

}  // namespace kw
