#include "model/formula/scanner.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/values/circular_list.h"
#include "model/values/field_name.h"
#include "model/formula/formula_fields.h"
#include "model/intl/intl.h"
#include "model/values/name_table.h"
#include "model/values/scanner_quote.h"
#include "model/values/value.h"

namespace kw {

namespace {

// ---------------------------------------------------------------------------
// The automata. Each start condition maps characters to classes; two
// transition tables (formulas, lists) run over the classes. A state's accept
// code is the token it ends, -1 when it ends none.

constexpr std::uint8_t kDead = 0xFF;

enum Condition : std::uint8_t {
  kCondNameList,
  kCondAscii,
  kCondCommaPoint,  // separator ',', decimal point '.'
  kCondSemiPoint,   // separator ';', decimal point '.'
  kCondSemiComma,   // separator ';', decimal comma ','
  kCondCount,
};

// Character classes of the formula conditions.
enum FormulaClass : std::uint8_t {
  FC_SPACE,    // a blank that may stand inside a name
  FC_BLANK,    // tab, carriage return: skipped, and they end a name
  FC_LF,
  FC_LETTER,
  FC_DIGIT,
  FC_UNDER,
  FC_DOT,      // '.' when it is no decimal separator: a name character
  FC_DOT_DEC,  // '.' as the decimal separator: a name and a number character
  FC_DEC,      // ',' as the decimal separator
  FC_SEP,      // the list separator
  FC_AT,
  FC_DQ,
  FC_SQ,
  FC_PERCENT,
  FC_CARET,
  FC_STAR,
  FC_SLASH,
  FC_PLUS,
  FC_MINUS,
  FC_AMP,
  FC_EQ,
  FC_LT,
  FC_GT,
  FC_LPAREN,
  FC_RPAREN,
  FC_OTHER,
  FC_COUNT,
};

enum FormulaState : std::uint8_t {
  FS_START,
  FS_PERCENT, FS_CARET, FS_STAR, FS_SLASH, FS_PLUS, FS_MINUS, FS_AMP,
  FS_EQ, FS_LT, FS_GT, FS_LE, FS_GE, FS_NE,
  FS_LPAREN, FS_RPAREN, FS_LF, FS_SEP, FS_UNKNOWN,
  FS_INT, FS_DEC_START, FS_FRAC,
  FS_NAME, FS_NAME_SPACE,
  FS_FUNC,
  FS_DQ_OPEN, FS_DQ_IN, FS_DQ_CLOSE,
  FS_SQ_OPEN, FS_SQ_IN, FS_SQ_CLOSE,
  FS_COUNT,
};

// Character classes and states of the two list conditions; the quote is the
// single quote in name lists and the double quote in ASCII files.
enum ListClass : std::uint8_t { LC_COMMA, LC_LF, LC_QUOTE, LC_OTHER, LC_COUNT };

enum ListState : std::uint8_t {
  LS_START,
  LS_COMMA,
  LS_LF,
  LS_ITEM,          // an unquoted run
  LS_QUOTE_OPEN,    // inside a quote, no comma met yet: also an item run
  LS_QUOTE_CLOSE,   // a closed quote that is the whole run so far
  LS_QUOTE_COMMA,   // inside a quote after a comma: only a quoted token can end it
  LS_QUOTE_COMMA_CLOSE,
  LS_COUNT,
};

struct Automaton {
  std::uint8_t next[FS_COUNT][FC_COUNT];
  std::int8_t accept[FS_COUNT];
  int states;
};

struct Tables {
  Automaton formula;
  Automaton nameList;
  Automaton ascii;
  std::uint8_t classes[kCondCount][256];
  bool skipBlanks[kCondCount];
};

void BuildFormula(Automaton& a) {
  std::memset(a.next, kDead, sizeof a.next);
  std::memset(a.accept, -1, sizeof a.accept);
  a.states = FS_COUNT;

  const std::uint8_t nameChars[] = {FC_LETTER, FC_DIGIT, FC_UNDER, FC_DOT, FC_DOT_DEC};
  struct { std::uint8_t cls, state; std::int8_t code; } singles[] = {
      {FC_PERCENT, FS_PERCENT, TOKEN_PERCENT}, {FC_CARET, FS_CARET, TOKEN_POWER},
      {FC_STAR, FS_STAR, TOKEN_MULTIPLY},      {FC_SLASH, FS_SLASH, TOKEN_DIVIDE},
      {FC_PLUS, FS_PLUS, TOKEN_PLUS},          {FC_MINUS, FS_MINUS, TOKEN_MINUS},
      {FC_AMP, FS_AMP, TOKEN_CONCAT},          {FC_EQ, FS_EQ, TOKEN_EQUAL},
      {FC_LT, FS_LT, TOKEN_LESS},              {FC_GT, FS_GT, TOKEN_GREATER},
      {FC_LPAREN, FS_LPAREN, TOKEN_LEFT_PAREN}, {FC_RPAREN, FS_RPAREN, TOKEN_RIGHT_PAREN},
      {FC_LF, FS_LF, TOKEN_LINE_END},          {FC_SEP, FS_SEP, TOKEN_COMMA},
  };
  // Whatever starts no rule is an unknown character by itself.
  for (int c = 0; c < FC_COUNT; ++c) a.next[FS_START][c] = FS_UNKNOWN;
  for (auto& s : singles) {
    a.next[FS_START][s.cls] = s.state;
    a.accept[s.state] = s.code;
  }
  a.accept[FS_UNKNOWN] = TOKEN_UNKNOWN;
  a.next[FS_LT][FC_EQ] = FS_LE;
  a.next[FS_LT][FC_GT] = FS_NE;
  a.next[FS_GT][FC_EQ] = FS_GE;
  a.accept[FS_LE] = TOKEN_LESS_EQUAL;
  a.accept[FS_NE] = TOKEN_NOT_EQUAL;
  a.accept[FS_GE] = TOKEN_GREATER_EQUAL;

  // Numbers: digits [separator digits*], or the separator and digits.
  a.next[FS_START][FC_DIGIT] = FS_INT;
  a.next[FS_START][FC_DEC] = FS_DEC_START;
  a.next[FS_START][FC_DOT_DEC] = FS_DEC_START;
  a.next[FS_INT][FC_DIGIT] = FS_INT;
  a.next[FS_INT][FC_DEC] = FS_FRAC;
  a.next[FS_INT][FC_DOT_DEC] = FS_FRAC;
  a.next[FS_DEC_START][FC_DIGIT] = FS_FRAC;
  a.next[FS_FRAC][FC_DIGIT] = FS_FRAC;
  a.accept[FS_INT] = TOKEN_NUMBER;
  a.accept[FS_FRAC] = TOKEN_NUMBER;
  a.accept[FS_DEC_START] = TOKEN_UNKNOWN;

  // Names: a letter, then name characters and spaces, not ending in a space.
  a.next[FS_START][FC_LETTER] = FS_NAME;
  for (auto c : nameChars) {
    a.next[FS_NAME][c] = FS_NAME;
    a.next[FS_NAME_SPACE][c] = FS_NAME;
  }
  a.next[FS_NAME][FC_SPACE] = FS_NAME_SPACE;
  a.next[FS_NAME_SPACE][FC_SPACE] = FS_NAME_SPACE;
  a.accept[FS_NAME] = TOKEN_NAME;

  // @names: '@' and name characters, no blanks.
  a.next[FS_START][FC_AT] = FS_FUNC;
  for (auto c : nameChars) a.next[FS_FUNC][c] = FS_FUNC;
  a.accept[FS_FUNC] = TOKEN_FUNCTION;

  // Quoted texts and names: doubled quotes stand for one; no line feed. An
  // unclosed quote is an unknown character by itself.
  struct { std::uint8_t quote, open, in, close; std::int8_t code; } quoted[] = {
      {FC_DQ, FS_DQ_OPEN, FS_DQ_IN, FS_DQ_CLOSE, TOKEN_TEXT},
      {FC_SQ, FS_SQ_OPEN, FS_SQ_IN, FS_SQ_CLOSE, TOKEN_QNAME},
  };
  for (auto& q : quoted) {
    a.next[FS_START][q.quote] = q.open;
    for (int c = 0; c < FC_COUNT; ++c) {
      if (c == FC_LF) continue;
      a.next[q.open][c] = c == q.quote ? q.close : q.in;
      a.next[q.in][c] = c == q.quote ? q.close : q.in;
    }
    a.next[q.close][q.quote] = q.in;
    a.accept[q.open] = TOKEN_UNKNOWN;
    a.accept[q.close] = q.code;
  }
}

void BuildList(Automaton& a, std::int8_t quotedCode) {
  std::memset(a.next, kDead, sizeof a.next);
  std::memset(a.accept, -1, sizeof a.accept);
  a.states = LS_COUNT;
  a.next[LS_START][LC_COMMA] = LS_COMMA;
  a.next[LS_START][LC_LF] = LS_LF;
  a.next[LS_START][LC_QUOTE] = LS_QUOTE_OPEN;
  a.next[LS_START][LC_OTHER] = LS_ITEM;
  a.next[LS_ITEM][LC_OTHER] = LS_ITEM;
  a.next[LS_ITEM][LC_QUOTE] = LS_ITEM;
  a.next[LS_QUOTE_OPEN][LC_OTHER] = LS_QUOTE_OPEN;
  a.next[LS_QUOTE_OPEN][LC_QUOTE] = LS_QUOTE_CLOSE;
  a.next[LS_QUOTE_OPEN][LC_COMMA] = LS_QUOTE_COMMA;
  a.next[LS_QUOTE_CLOSE][LC_QUOTE] = LS_QUOTE_OPEN;  // a doubled quote
  a.next[LS_QUOTE_CLOSE][LC_OTHER] = LS_ITEM;        // more text: one plain item
  a.next[LS_QUOTE_COMMA][LC_OTHER] = LS_QUOTE_COMMA;
  a.next[LS_QUOTE_COMMA][LC_COMMA] = LS_QUOTE_COMMA;
  a.next[LS_QUOTE_COMMA][LC_QUOTE] = LS_QUOTE_COMMA_CLOSE;
  a.next[LS_QUOTE_COMMA_CLOSE][LC_QUOTE] = LS_QUOTE_COMMA;
  a.accept[LS_COMMA] = TOKEN_COMMA;
  a.accept[LS_LF] = TOKEN_LINE_END;
  a.accept[LS_ITEM] = TOKEN_NOTCOMMA;
  a.accept[LS_QUOTE_OPEN] = TOKEN_NOTCOMMA;
  a.accept[LS_QUOTE_CLOSE] = quotedCode;  // the quoted rule comes first
  a.accept[LS_QUOTE_COMMA_CLOSE] = quotedCode;
}

void Set(std::uint8_t* classes, char c, std::uint8_t cls) { classes[static_cast<unsigned char>(c)] = cls; }

void BuildClasses(Tables& t) {
  for (int cond = kCondCommaPoint; cond <= kCondSemiComma; ++cond) {
    std::uint8_t* m = t.classes[cond];
    for (unsigned c = 0; c < 256; ++c) {
      m[c] = IsNameLetter(static_cast<unsigned char>(c)) ? FC_LETTER : (c >= '0' && c <= '9') ? FC_DIGIT : FC_OTHER;
    }
    Set(m, ' ', FC_SPACE);
    Set(m, '\t', FC_BLANK);
    Set(m, '\r', FC_BLANK);
    Set(m, '\n', FC_LF);
    Set(m, '_', FC_UNDER);
    Set(m, '@', FC_AT);
    Set(m, '"', FC_DQ);
    Set(m, '\'', FC_SQ);
    Set(m, '%', FC_PERCENT);
    Set(m, '^', FC_CARET);
    Set(m, '*', FC_STAR);
    Set(m, '/', FC_SLASH);
    Set(m, '+', FC_PLUS);
    Set(m, '-', FC_MINUS);
    Set(m, '&', FC_AMP);
    Set(m, '=', FC_EQ);
    Set(m, '<', FC_LT);
    Set(m, '>', FC_GT);
    Set(m, '(', FC_LPAREN);
    Set(m, ')', FC_RPAREN);
    switch (cond) {
      case kCondCommaPoint: Set(m, '.', FC_DOT_DEC); Set(m, ',', FC_SEP); Set(m, ';', FC_OTHER); break;
      case kCondSemiPoint: Set(m, '.', FC_DOT_DEC); Set(m, ',', FC_OTHER); Set(m, ';', FC_SEP); break;
      default: Set(m, '.', FC_DOT); Set(m, ',', FC_DEC); Set(m, ';', FC_SEP); break;
    }
    t.skipBlanks[cond] = true;
  }
  for (int cond : {kCondNameList, kCondAscii}) {
    std::uint8_t* m = t.classes[cond];
    for (unsigned c = 0; c < 256; ++c) m[c] = LC_OTHER;
    Set(m, ',', LC_COMMA);
    Set(m, '\n', LC_LF);
    Set(m, cond == kCondNameList ? '\'' : '"', LC_QUOTE);
    t.skipBlanks[cond] = false;
  }
}

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t{};
    BuildFormula(t.formula);
    BuildList(t.nameList, TOKEN_QNAME);
    BuildList(t.ascii, TOKEN_TEXT);
    BuildClasses(t);
    return t;
  }();
  return tables;
}

// ---------------------------------------------------------------------------
// The one scanner instance.

constexpr int kBufferSize = kScanMaxToken + 1;

struct Scanner {
  ScanReader reader = nullptr;
  void* context = nullptr;
  Condition cond = kCondCommaPoint;
  char listSep = ',';
  char decimalSep = '.';
  bool atEnd = true;     // the reader reported the end
  bool finished = true;  // no further tokens
  int start = 0;         // first character of the token being read
  int fill = 0;          // characters in the buffer
  char buffer[kBufferSize];
  char text[kBufferSize + 1];
  int textLength = 0;
};

Scanner g_scan;

// Reads more characters, moving the unfinished token to the front when the
// buffer is full. False at the end of the input or when the token alone fills
// the buffer (then start is 0 and fill the buffer size).
bool Refill() {
  Scanner& s = g_scan;
  if (s.atEnd) return false;
  if (s.fill == kBufferSize) {
    if (s.start == 0) return false;
    std::memmove(s.buffer, s.buffer + s.start, static_cast<std::size_t>(s.fill - s.start));
    s.fill -= s.start;
    s.start = 0;
  }
  int room = kBufferSize - s.fill;
  int want = room < kScanReadPiece ? room : kScanReadPiece;
  int got = s.reader ? s.reader(s.context, s.buffer + s.fill, want) : 0;
  if (got <= 0) {
    s.atEnd = true;
    return false;
  }
  if (got > want) got = want;
  // A NUL reads as a blank, so no text ends early.
  for (int i = s.fill; i < s.fill + got; ++i) {
    if (s.buffer[i] == '\0') s.buffer[i] = ' ';
  }
  s.fill += got;
  return true;
}

const Automaton& AutomatonOf(Condition cond) {
  const Tables& t = GetTables();
  switch (cond) {
    case kCondNameList: return t.nameList;
    case kCondAscii: return t.ascii;
    default: return t.formula;
  }
}

struct StringSource {
  const char* p;
};

int ReadString(void* context, char* buffer, int max) {
  auto* src = static_cast<StringSource*>(context);
  int n = 0;
  while (n < max && src->p[n] != '\0') {
    buffer[n] = src->p[n];
    ++n;
  }
  src->p += n;
  return n;
}

StringSource g_stringSource;

}  // namespace

char ScanFormulaDecimalSeparator() { return DecimalSeparator() == '.' ? '.' : ','; }

char ScanFormulaListSeparator() {
  return ScanFormulaDecimalSeparator() == '.' && Intl().sList[0] == ',' ? ',' : ';';
}

void ScanBegin(ScanReader reader, void* context, int mode) {
  Scanner& s = g_scan;
  s.reader = reader;
  s.context = context;
  s.decimalSep = ScanFormulaDecimalSeparator();
  s.listSep = ScanFormulaListSeparator();
  if (mode == kScanNameList) {
    s.cond = kCondNameList;
  } else if (mode == kScanAsciiFile) {
    s.cond = kCondAscii;
  } else if (s.decimalSep != '.') {
    s.cond = kCondSemiComma;
  } else {
    s.cond = s.listSep == ',' ? kCondCommaPoint : kCondSemiPoint;
  }
  s.atEnd = false;
  s.finished = false;
  s.start = 0;
  s.fill = 0;
  s.text[0] = '\0';
  s.textLength = 0;
}

void ScanFromString(const char* text, int mode) {
  g_stringSource.p = text ? text : "";
  ScanBegin(ReadString, &g_stringSource, mode);
}

int ScanToken() {
  Scanner& s = g_scan;
  s.text[0] = '\0';
  s.textLength = 0;
  if (s.finished) return TOKEN_END;
  const Tables& t = GetTables();
  const Automaton& a = AutomatonOf(s.cond);
  const std::uint8_t* classes = t.classes[s.cond];

  for (;;) {
    if (s.start == s.fill) s.start = s.fill = 0;
    if (t.skipBlanks[s.cond]) {
      // Blanks between tokens never count against the buffer.
      for (;;) {
        if (s.start == s.fill) {
          s.start = s.fill = 0;
          if (!Refill()) break;
        }
        std::uint8_t cls = classes[static_cast<unsigned char>(s.buffer[s.start])];
        if (cls != FC_SPACE && cls != FC_BLANK) break;
        ++s.start;
      }
    }
    int length = 0;
    int acceptCode = -1;
    int acceptLength = 0;
    std::uint8_t state = 0;
    for (;;) {
      if (s.start + length == s.fill) {
        if (!Refill()) {
          if (s.start == 0 && s.fill == kBufferSize) {
            // The token alone fills the buffer: the caller reports it.
            std::memcpy(s.text, s.buffer, kScanMaxToken);
            s.text[kScanMaxToken] = '\0';
            s.textLength = kScanMaxToken;
            s.finished = true;
            return TOKEN_TOO_LONG;
          }
          break;
        }
      }
      std::uint8_t cls = classes[static_cast<unsigned char>(s.buffer[s.start + length])];
      std::uint8_t next = a.next[state][cls];
      if (next == kDead) break;
      state = next;
      ++length;
      if (a.accept[state] >= 0) {
        acceptCode = a.accept[state];
        acceptLength = length;
      }
    }
    if (acceptCode < 0) {
      // Nothing left but the end of the input.
      s.finished = true;
      return TOKEN_END;
    }
    std::memcpy(s.text, s.buffer + s.start, static_cast<std::size_t>(acceptLength));
    s.text[acceptLength] = '\0';
    s.textLength = acceptLength;
    s.start += acceptLength;
    if (acceptCode == TOKEN_NAME && IsTruthWord(s.text)) acceptCode = TOKEN_SPECIAL;
    return acceptCode;
  }
}

const char* ScanTokenText() { return g_scan.text; }
int ScanTokenLength() { return g_scan.textLength; }
char ScanListSeparator() { return g_scan.listSep; }
char ScanDecimalSeparator() { return g_scan.decimalSep; }

int IsTruthWord(const char* word) { return ValueWordTag(word, false) != 0 ? 1 : 0; }

namespace {

// The items of a list, in order; false when a token was too long to read.
bool ListItems(const char* text, std::vector<std::string>* items) {
  ScanFromString(text, kScanNameList);
  bool separated = true;  // a comma first gives an empty item
  for (;;) {
    int token = ScanToken();
    if (token == TOKEN_END) return true;
    if (token == TOKEN_TOO_LONG) return false;
    if (token == TOKEN_COMMA || token == TOKEN_LINE_END) {
      if (separated) items->emplace_back();
      separated = true;
      continue;
    }
    std::string item = ScanTokenText();
    if (token == TOKEN_QNAME) {
      Unquote(item.data(), '\'');
      item.resize(std::strlen(item.c_str()));
    } else {
      std::size_t first = item.find_first_not_of(' ');
      item = first == std::string::npos ? "" : item.substr(first, item.find_last_not_of(' ') - first + 1);
    }
    items->push_back(item);
    separated = false;
  }
}

MonikerItemNode* Node(Moniker m) { return static_cast<MonikerItemNode*>(MonikerPtr(m)); }

// Appends a node holding item behind *last (or as the head).
void Append(Moniker* head, Moniker* last, Moniker item) {
  Moniker node = MonikerAlloc(sizeof(MonikerItemNode));
  Node(node)->mkNext = 0;
  Node(node)->mkItem = item;
  if (*last) {
    Node(*last)->mkNext = node;
  } else {
    *head = node;
  }
  *last = node;
}

void FreeChain(Moniker chain, bool texts) {
  while (chain) {
    Moniker next = Node(chain)->mkNext;
    if (texts) MonikerStrFree(Node(chain)->mkItem);
    MonikerFree(chain, sizeof(MonikerItemNode));
    chain = next;
  }
}

}  // namespace

Moniker ParseNameList(const char* text) {
  if (!text || !*text) return 0;
  std::vector<std::string> items;
  if (!ListItems(text, &items)) return 0;
  Moniker head = 0, last = 0;
  for (const std::string& item : items) {
    Moniker m = LocalStrToMoniker(item.c_str());
    Append(&head, &last, m);
  }
  return head;
}

Moniker ParseFieldList(const char* text, bool* refused) {
  if (refused) *refused = false;
  if (!text || !*text) return 0;
  std::vector<std::string> items;
  bool ok = ListItems(text, &items);
  for (const std::string& item : items) {
    if (item.size() > static_cast<std::size_t>(kFieldNameMax)) ok = false;
  }
  if (!ok) {
    if (refused) *refused = true;
    return 0;
  }
  Moniker head = 0, last = 0;
  for (const std::string& item : items) {
    Moniker entry = NameFindOrAdd(item.c_str(), NameKindField, nullptr, 0, 0);
    Append(&head, &last, FormulaFields().createForSymbol(entry));
  }
  return head;
}

void NameListFree(Moniker chain) { FreeChain(chain, true); }
void FieldListFree(Moniker chain) { FreeChain(chain, false); }

}  // namespace kw
