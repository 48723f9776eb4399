/*
 * Turns the text of a dBASE expression into postfix code and runs that code against the current
 * records. Compiler emits operands as it meets them and holds operators on a stack until their
 * priority or a bracket releases them; TypeCheck then patches the tokens to fitting rows of
 * kExprRows. The code starts with the source text and the file number current at compile time, and
 * ends with kEndToken. ExprEvaluate keeps its values in g_dbf.work and leaves type and length in
 * two statics, so a result must be used before the next evaluation.
 */
#include "links/dbase/dbf_expr.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/expr_table.h"
#include "platform/charset.h"

namespace kw {

namespace {

// Both marks are negative, so neither can be taken for a row of kExprRows, whose numbers start at
// 0.
constexpr std::int16_t kMarker = -2;
constexpr std::int16_t kEndToken = -1;
constexpr std::size_t kOperatorStack = 64;
constexpr std::size_t kValueStack = 19;
constexpr std::size_t kTypeStack = 18;
constexpr std::size_t kOperatorRoom = 128;  // the work buffer's tail holds the operator stack

// Set by the last evaluation that succeeded; a failed ExprEvaluate leaves the older values.
char result_type = 0;
int result_length = 0;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Path characters belong to a name because a file path may stand before "->". So does the dot: an
// operator such as .AND. right after a name needs a blank between.
bool IsNameChar(char c) {
  return plat::IsCharAlphaNumeric(static_cast<unsigned char>(c)) || c == '\\' || c == '.' || c == '_' || c == ':';
}
int ParamCount(int row) { return static_cast<int>(std::strlen(kExprRows[row].params)); }

// The open data file a name before "->" stands for: the file of that path,
// else (a name without folder) the one whose name it is.
Slot FindFileNamed(const std::string& name) {
  Slot f = DbfFindOpen(name.c_str());
  if (f != kNoSlot || name.find_first_of("\\/:") != std::string::npos) return f;
  for (Slot s = g_dbf.firstFile; s != kNoSlot; s = FileAt(s).links.next) {
    std::string base = DbfFileNamePart(FileAt(s).name, false, false);
    if (DbfSamePath(base.c_str(), name.c_str())) return s;
  }
  return kNoSlot;
}

// The size of the token at p (its row word included).
std::size_t TokenSize(const unsigned char* p) {
  std::int16_t w = static_cast<std::int16_t>(Get16(p));
  // A row word and a 4-byte field reference. These sizes must match what Compiler emits, since
  // each walk over the code steps by them.
  if (w >= kRowCharField && w <= kRowNumFieldText) return 6;
  if (w == kRowText) return 4 + Get16(p + 2);
  if (w == kRowNumber) return 10;
  return 2;
}
// The first token of compiled code.
std::size_t FirstToken(const unsigned char* code) { return 4 + Get16(code + 2) + 2; }

class Compiler {
 public:
  explicit Compiler(const char* source) : s_(source) {}

  bool Run() {
    std::size_t len = std::strlen(s_) + 1;
    // The source leads as a text token with its NUL, which lets ExprSource point into the block.
    // For "A+B" the length is 4, so the first real token lies at 4 + 4 + 2 = 10.
    Emit16(kRowText);
    Emit16(static_cast<std::uint32_t>(len));
    EmitBytes(s_, len);
    Emit16(static_cast<std::uint16_t>(DbfCurrentNumber()));
    if (!ok_) return false;
    Expression();
    if (ok_ && !ops_.empty()) Fail(kDbfErrExprIncomplete);
    Emit16(static_cast<std::uint16_t>(kEndToken));
    if (ok_) TypeCheck();
    return ok_;
  }
  const std::vector<unsigned char>& code() const { return code_; }

 private:
  void Fail(int code) {
    // Only the first error passed here is reported; ok_ then stays false and the callers unwind.
    if (ok_) DbfReportError(code);
    ok_ = false;
  }
  void EmitBytes(const void* p, std::size_t n) {
    if (code_.size() + n > g_dbf.workSize - kOperatorRoom) {
      Fail(kDbfErrExprOverflow);
      return;
    }
    auto* b = static_cast<const unsigned char*>(p);
    code_.insert(code_.end(), b, b + n);
  }
  void Emit16(std::uint32_t v) {
    unsigned char b[2];
    Put16(b, v);
    EmitBytes(b, 2);
  }
  void Push(std::int16_t op) {
    if (ops_.size() >= kOperatorStack) {
      Fail(kDbfErrExprOverflow);
      return;
    }
    ops_.push_back(op);
  }
  void PopToMarker() {
    // The marker itself stays; whoever pushed it drops it.
    while (ok_ && !ops_.empty() && ops_.back() != kMarker) {
      Emit16(static_cast<std::uint16_t>(ops_.back()));
      ops_.pop_back();
    }
  }
  void DropMarker() {
    if (!ops_.empty() && ops_.back() == kMarker) ops_.pop_back();
  }
  void SkipBlanks() {
    while (s_[i_] && static_cast<unsigned char>(s_[i_]) < '!') ++i_;
  }
  // The text from i_ up to the next blank, at most max characters, ASCII upper case.
  std::string Word(std::size_t max) const {
    std::string w;
    for (std::size_t j = i_; s_[j] && s_[j] != ' ' && w.size() < max; ++j) w += AsciiUpper(s_[j]);
    return w;
  }

  void Expression() {
    for (;;) {
      Operand();
      if (!ok_) return;
      int op = Operator();
      if (!ok_) return;
      if (op < 0) {
        PopToMarker();
        return;
      }
      int priority = kExprRows[op].priority;
      // The >= makes equal priorities run left to right: in A-B-C the second minus first releases
      // the earlier one, giving A B - C -. With > alone it would mean A-(B-C).
      while (ok_ && !ops_.empty() && ops_.back() != kMarker && kExprRows[ops_.back()].priority >= priority) {
        Emit16(static_cast<std::uint16_t>(ops_.back()));
        ops_.pop_back();
      }
      Push(static_cast<std::int16_t>(op));
      if (!ok_) return;
    }
  }

  // The operator row at i_ (moved past it), or -1 at the end, a ')' or a ','.
  int Operator() {
    SkipBlanks();
    char c = s_[i_];
    // The ')' or ',' is left in place for the caller that opened the bracket or argument list.
    if (!c || c == ')' || c == ',') return -1;
    std::string w = Word(19);
    for (int r = kRowFirstOperator; r < kRowFirstFunction; ++r) {
      std::size_t n = std::strlen(kExprRows[r].name);
      // The first row whose name begins the word wins, so an operator that begins with another's
      // name has to stand before it in the table.
      if (w.compare(0, n, kExprRows[r].name) == 0) {
        i_ += n;
        return r;
      }
    }
    Fail(kDbfErrExprOperator);
    return -1;
  }

  void Operand() {
    SkipBlanks();
    char c = s_[i_];
    if (c == '(') {
      ++i_;
      // Shields the operators waiting outside: the inner expression empties the stack down to this
      // marker only.
      Push(kMarker);
      if (!ok_) return;
      Expression();
      if (!ok_) return;
      if (s_[i_] != ')') {
        Fail(kDbfErrExprBracket);
        return;
      }
      ++i_;
      DropMarker();
      return;
    }
    if (c == '.' && DotWord()) return;
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      Number();
      return;
    }
    if (c == '\'' || c == '"') {
      // The text ends at the next quote of the same kind; there is no escape, but the other kind
      // may stand inside.
      const char* end = std::strchr(s_ + i_ + 1, c);
      if (!end) {
        Fail(kDbfErrExprString);
        return;
      }
      std::size_t n = static_cast<std::size_t>(end - (s_ + i_ + 1));
      Emit16(kRowText);
      Emit16(static_cast<std::uint32_t>(n));
      EmitBytes(s_ + i_ + 1, n);
      i_ += n + 2;
      return;
    }
    if (c && IsNameChar(c)) {
      Name();
      return;
    }
    Fail(kDbfErrExprValue);
  }

  // .TRUE., .T., .FALSE., .F. and .NOT.: true when one stood at i_.
  bool DotWord() {
    std::string w = Word(64);
    for (int r = kRowFirstWord; r <= kRowNot; ++r) {
      std::size_t n = std::strlen(kExprRows[r].name);
      if (w.compare(0, n, kExprRows[r].name) != 0) continue;
      i_ += n;
      if (r == kRowNot) {
        // .NOT. takes everything up to the next ')', ',' or the end.
        Push(kMarker);
        // In ".NOT. A .AND. B" the whole of A .AND. B comes first and the .NOT. row after it, so
        // the conjunction is negated.
        if (ok_) Expression();
        DropMarker();
      }
      Emit16(static_cast<std::uint32_t>(r));
      return true;
    }
    return false;
  }

  void Number() {
    std::size_t j = i_;
    if (s_[j] == '+' || s_[j] == '-') ++j;
    int digits = 0;
    while (IsDigit(s_[j])) ++j, ++digits;
    if (s_[j] == '.') {
      ++j;
      while (IsDigit(s_[j])) ++j, ++digits;
    }
    // For "-A" this leaves i_ on the minus, which gives 0 A -.
    if (!digits) {
      // A sign alone is 0, and the sign is read next as an operator.
      EmitNumber(0);
      return;
    }
    if (s_[j] == 'e' || s_[j] == 'E') {
      std::size_t k = j + 1;
      if (s_[k] == '+' || s_[k] == '-') ++k;
      if (IsDigit(s_[k])) {
        while (IsDigit(s_[k])) ++k;
        j = k;
      }
    }
    // In "5.AND.B" the dot was read as a decimal point; it is given back so the operator keeps it.
    if (s_[j - 1] == '.') {
      std::string rest;
      for (std::size_t k = j; s_[k] && rest.size() < 4; ++k) rest += AsciiUpper(s_[k]);
      if (rest.compare(0, 4, "AND.") == 0 || rest.compare(0, 3, "OR.") == 0 || rest.compare(0, 4, "NOT.") == 0) --j;
    }
    EmitNumber(std::strtod(std::string(s_ + i_, j - i_).c_str(), nullptr));
    i_ = j;
  }
  void EmitNumber(double d) {
    Emit16(kRowNumber);
    EmitBytes(&d, sizeof d);
  }

  std::string ReadName() {
    std::string n;
    while (s_[i_] && IsNameChar(s_[i_])) n += s_[i_++];
    return n;
  }

  void Name() {
    std::string name = ReadName();
    std::size_t after = i_;
    SkipBlanks();
    if (s_[i_] == '(') {
      Function(name);
      return;
    }
    Slot file = DbfCurrentNumber();
    if (s_[i_] == '-' && s_[i_ + 1] == '>') {
      file = FindFileNamed(name);
      if (file == kNoSlot) {
        Fail(kDbfErrExprDatabase);
        return;
      }
      i_ += 2;
      SkipBlanks();
      name = ReadName();
    } else {
      i_ = after;
    }
    if (name.empty() || name.size() > 10) {
      Fail(kDbfErrExprValue);
      return;
    }
    // DbfFieldRef is given only a name, so the wanted file is made current for the lookup and the
    // former one put back before any error return.
    Slot keep = DbfSelect(file);
    DbfFieldRefT ref = file == kNoSlot ? -1 : DbfFieldRef(name.c_str());
    if (file == kNoSlot) DbfReportError(kDbfErrNoDatabase);
    DbfSelect(keep);
    int row = -1;
    if (ref >= 0) {
      switch (DbfFieldType(ref)) {
        case 'C': row = kRowCharField; break;
        // Dates and numbers start as the field's text; TypeCheck changes the row where a parameter
        // wants a value.
        case 'D': row = kRowDateFieldText; break;
        case 'N':
        case 'F': row = kRowNumFieldText; break;
        case 'L': row = kRowLogicalField; break;
        default: break;
      }
    }
    if (row < 0) {
      Fail(kDbfErrExprValue);
      return;
    }
    Emit16(static_cast<std::uint32_t>(row));
    unsigned char b[4];
    Put32(b, static_cast<std::uint32_t>(ref));
    EmitBytes(b, 4);
  }

  void Function(const std::string& name) {
    std::string upper;
    for (char c : name) upper += AsciiUpper(c);
    int row = -1;
    for (int r = kRowFirstFunction; r < kExprRowCount && row < 0; ++r) {
      const char* rn = kExprRows[r].name;
      std::size_t n = upper.size(), rl = std::strlen(rn);
      // A name may be cut to four letters or more; shorter ones must match in full. The first row
      // found is the start of its overloads, where TypeCheck begins.
      if (n <= rl && upper[0] == rn[0] && upper.compare(0, n, rn, n) == 0 && (n > 3 || n == rl)) row = r;
    }
    if (row < 0) {
      Fail(kDbfErrExprFunction);
      return;
    }
    ++i_;  // the '('
    Push(kMarker);
    if (!ok_) return;
    int args = 0;
    SkipBlanks();
    if (s_[i_] == ')') {
      ++i_;
    } else {
      for (;;) {
        Expression();
        if (!ok_) return;
        ++args;
        char c = s_[i_];
        if (c == ',') {
          ++i_;
          continue;
        }
        if (c == ')') {
          ++i_;
          break;
        }
        Fail(c ? kDbfErrExprComma : kDbfErrExprBracket);
        return;
      }
    }
    DropMarker();
    int code = kExprRows[row].code;
    // Missing last arguments can be emitted here because postfix operands just follow one another.
    // The first two lines chain: one argument gets 10, then 0, making three.
    if (code == 250 && args == 1) EmitNumber(10), ++args;
    if (code == 250 && args == 2) EmitNumber(0), ++args;
    if (code == 260 && args == 2) EmitNumber(32767), ++args;
    if (args != ParamCount(row)) {
      Fail(kDbfErrExprParams);
      return;
    }
    Emit16(static_cast<std::uint32_t>(row));
  }

  // Resolves each operator and function to the overload its operands fit,
  // turning numeric texts into numbers and date texts into day numbers where
  // a parameter asks for them.
  void TypeCheck() {
    struct Entry {
      std::size_t pos;
      char type;
    };
    // The code is replayed with types in place of values; pos remembers each value's token so it
    // can be patched later.
    std::vector<Entry> stack;
    for (std::size_t p = FirstToken(code_.data());;) {
      std::int16_t w = static_cast<std::int16_t>(Get16(&code_[p]));
      if (w == kEndToken) break;
      std::size_t size = TokenSize(&code_[p]);
      if (w < kRowFirstWord) {
        stack.push_back({p, kExprRows[w].result});
      } else {
        // The count comes from the row the parser chose, so the rows of one code must have equally
        // many parameters.
        int n = ParamCount(w);
        if (static_cast<int>(stack.size()) < n) DbfReportError(kDbfErrFatal);
        Entry* args = stack.data() + stack.size() - n;
        int fit = -1;
        // Rows of one code stand together and the first that fits wins, so their order sets the
        // preference.
        for (int r = w; r < kExprRowCount && kExprRows[r].code == kExprRows[w].code && fit < 0; ++r) {
          bool fits = true;
          for (int k = 0; k < n && fits; ++k) {
            char want = kExprRows[r].params[k], have = args[k].type;
            // 'n' and 'D' are texts of a number and a date, 'N' and 'd' the double and the day
            // number; only text to value converts.
            fits = want == have || (want == 'N' && have == 'n') || (want == 'd' && have == 'D');
          }
          if (fits) fit = r;
        }
        if (fit < 0) {
          Fail(kDbfErrExprType);
          return;
        }
        for (int k = 0; k < n; ++k) {
          char want = kExprRows[fit].params[k], have = args[k].type;
          // Only the row word changes and both forms take 6 bytes, so no later token moves.
          if (want == 'N' && have == 'n') Put16(&code_[args[k].pos], kRowNumFieldNumber);
          if (want == 'd' && have == 'D') Put16(&code_[args[k].pos], kRowDateFieldDay);
        }
        Put16(&code_[p], static_cast<std::uint32_t>(fit));
        stack.resize(stack.size() - n);
        stack.push_back({p, kExprRows[fit].result});
      }
      if (stack.size() > kTypeStack) {
        Fail(kDbfErrExprOverflow);
        return;
      }
      p += size;
    }
    if (stack.size() != 1) DbfReportError(kDbfErrFatal);
  }

  const char* s_;
  std::size_t i_ = 0;
  bool ok_ = true;
  std::vector<unsigned char> code_;
  std::vector<std::int16_t> ops_;
};

// The field of an operand token as the code was compiled, or null (500) when
// its file has closed or no longer has such a field.
const unsigned char* OperandField(int row, DbfFieldRefT ref, const DbfFieldDesc** desc) {
  // The high half of ref is the file's slot, the low half the field's index: 0x00020003 is field 3
  // of slot 2.
  DbfDataFile* f = OpenFileEntry(static_cast<Slot>(ref >> 16));
  int field = ref & 0xFFFF;
  if (f && field < f->fieldCount) {
    char t = f->fields[field].type;
    // The slot may hold another file by now, so the type is compared with the one compiled in.
    bool fits = row == kRowCharField ? t == 'C'
                : row == kRowLogicalField ? t == 'L'
                : row == kRowDateFieldDay || row == kRowDateFieldText ? t == 'D'
                                                                      : t == 'N' || t == 'F';
    if (fits) {
      *desc = &f->fields[field];
      return f->record + f->fields[field].offset;
    }
  }
  DbfReportError(kDbfErrExprDatabase);
  return nullptr;
}

}  // namespace

long ExprCompile(const char* source, unsigned char** out) {
  if (!g_dbf.initialised || !source) {
    DbfReportError(kDbfErrExprValue);
    return -1;
  }
  Compiler c(source);
  if (!c.Run()) return -1;
  const std::vector<unsigned char>& code = c.code();
  // The caller owns the block and gives it back through ExprFree; *out is untouched on failure.
  auto* block = static_cast<unsigned char*>(DbfAlloc(code.size()));
  std::memcpy(block, code.data(), code.size());
  *out = block;
  return static_cast<long>(code.size());
}

void ExprFree(unsigned char* code) { DbfFree(code); }

const char* ExprSource(const unsigned char* code) { return reinterpret_cast<const char*>(code + 4); }

int ExprFieldRefs(const unsigned char* code, DbfFieldRefT* out, int max) {
  int n = 0;
  for (std::size_t p = FirstToken(code);; p += TokenSize(code + p)) {
    std::int16_t w = static_cast<std::int16_t>(Get16(code + p));
    if (w == kEndToken) break;
    if (w >= kRowCharField && w <= kRowNumFieldText) {
      // References past max are still counted, so a result above max tells that out was too short;
      // a field used twice counts twice.
      if (n < max) out[n] = static_cast<DbfFieldRefT>(Get32(code + p + 2));
      ++n;
    }
  }
  return n;
}

const unsigned char* ExprEvaluate(const unsigned char* code) {
  unsigned char* work = g_dbf.work;
  std::size_t size = g_dbf.workSize;
  g_exprDefaultFile = static_cast<Slot>(static_cast<std::int16_t>(Get16(code + FirstToken(code) - 2)));
  ExprValue stack[kValueStack];
  std::size_t n = 0, used = 0;
  // Room for a value of len bytes (and the zero after the result) on the stack.
  auto room = [&](std::size_t len) {
    if (n >= kValueStack || used + len + 1 > size) {
      DbfReportError(kDbfErrExprOverflow);
      return false;
    }
    return true;
  };
  auto push = [&](char type, const void* bytes, std::size_t len) {
    std::memcpy(work + used, bytes, len);
    stack[n++] = {work + used, type, static_cast<int>(len)};
    used += len;
  };
  for (std::size_t p = FirstToken(code);; p += TokenSize(code + p)) {
    std::int16_t w = static_cast<std::int16_t>(Get16(code + p));
    if (w == kEndToken) break;
    if (w >= kRowCharField && w <= kRowNumFieldText) {
      const DbfFieldDesc* d = nullptr;
      const unsigned char* bytes = OperandField(w, static_cast<DbfFieldRefT>(Get32(code + p + 2)), &d);
      // A field of width 1 can grow to an 8-byte double, hence at least 8.
      if (!bytes || !room(std::max<std::size_t>(d->width, 8))) return nullptr;
      if (w == kRowLogicalField) {
        unsigned char b = bytes[0];
        unsigned char v[2] = {static_cast<unsigned char>(b == 'T' || b == 'Y' || b == 't' || b == 'y'), 0};
        push('L', v, 2);
      } else if (w == kRowDateFieldDay) {
        double day;
        char text[8];
        std::memset(text, ' ', 8);
        std::memcpy(text, bytes, std::min<int>(8, d->width));
        // -2, a blank date, is let through: day then holds kDbfNoDate.
        if (DbfDateToJulian(text, &day) == -1) {
          DbfReportError(kDbfErrIllegalDate);
          return nullptr;
        }
        push('d', &day, sizeof day);
      } else if (w == kRowNumFieldNumber) {
        double v = DbfTextToDouble(reinterpret_cast<const char*>(bytes), d->width);
        push('N', &v, sizeof v);
      } else {
        push(kExprRows[w].result, bytes, d->width);
        // Sets the point at its place: width 8 with 2 decimals puts it at index 5.
        if (w == kRowNumFieldText && d->decimals > 0 && d->decimals < d->width)
          work[used - d->decimals - 1] = '.';
      }
    } else if (w == kRowText) {
      std::size_t len = Get16(code + p + 2);
      if (!room(len)) return nullptr;
      push('C', code + p + 4, len);
    } else if (w == kRowNumber) {
      if (!room(8)) return nullptr;
      push('N', code + p + 2, 8);
    } else {
      const ExprRow& row = kExprRows[w];
      std::size_t k = static_cast<std::size_t>(ParamCount(w));
      if (n < k) DbfReportError(kDbfErrFatal);
      // The function writes to a string of its own, since its result goes where its arguments lie.
      std::string out;
      ExprValue* args = stack + n - k;
      if (!row.fn(args, &out)) return nullptr;
      // The result takes the place of the first argument, so values stay packed from the start of
      // work; without arguments it goes on top.
      std::size_t at = k ? static_cast<std::size_t>(args[0].p - work) : used;
      n -= k;
      used = at;
      if (!room(out.size())) return nullptr;
      push(row.result, out.data(), out.size());
    }
  }
  if (n != 1 || static_cast<std::size_t>(stack[0].p - work) + stack[0].len != used) DbfReportError(kDbfErrFatal);
  work[used] = 0;
  result_type = stack[0].type;
  result_length = stack[0].len;
  return stack[0].p;
}

// Gives keys one form each: numbers as doubles, dates as "CCYYMMDD". The only value left lies at
// the start of work, so the result is written there once it has been read into a local.
const unsigned char* ExprEvaluateKey(const unsigned char* code) {
  const unsigned char* r = ExprEvaluate(code);
  if (!r) return nullptr;
  unsigned char* work = g_dbf.work;
  if (result_type == 'n') {
    double v = DbfTextToDouble(reinterpret_cast<const char*>(r), result_length);
    std::memcpy(work, &v, sizeof v);
    result_type = 'N';
    result_length = 8;
  } else if (result_type == 'd') {
    double v;
    std::memcpy(&v, r, sizeof v);
    char text[8];
    // A no-date day number becomes 8 blanks; other days outside the years 1 to 9999 fail.
    if (!DbfJulianToDate(v, text)) {
      DbfReportError(kDbfErrIllegalDate);
      return nullptr;
    }
    std::memcpy(work, text, 8);
    result_type = 'D';
    result_length = 8;
  } else {
    return r;
  }
  work[result_length] = 0;
  return work;
}

char ExprResultType() { return result_type; }
int ExprResultLength() { return result_length; }

}  // namespace kw
