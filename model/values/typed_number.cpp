/*
 * Reads a number as a user types it under the international settings. The text is first cut into
 * at most nine tokens and an end token, then held against a list of shapes; the first shape that
 * fits settles sign and percent. Only then are the separators checked and the digits converted.
 * The result is stored as the last step, so a failure leaves the caller's number alone.
 */
#include "model/values/typed_number.h"

#include <cstring>
#include <string>

#include "model/decimal/decimal_text.h"
#include "model/intl/intl.h"

namespace kw {
namespace {

enum TypedKind : int {
  kEnd = 0,
  kNumber = 1,
  kBlanks = 2,
  kCurrency = 3,
  kPercent = 4,
  kOpen = 5,
  kClose = 6,
  kSign = 7,
};

struct TypedToken {
  int nKind;
  bool bNegative;  // a "-" sign
  const char* pszStart;
  std::size_t cchLength;
};

constexpr int kMaxTokens = 10;  // the end token included
constexpr std::size_t kMaxNumberChars = 100;

// The sixteen shapes, tried in order: a blank stands for optional blanks,
// "$" the currency sign, "+" a sign, "n" the number, "e" the end.
const char* const kNumberPatterns[] = {
    " $ + n e", " $ n + e", " $ n e",   " ( $ n ) e", " ( n $ ) e", " ( n ) e", " + $ n e", " + n $ e",
    " + n % e", " + n e",   " n $ + e", " n $ e",     " n % e",     " n + $ e", " n + e",   " n e",
};

struct Separators {
  const char* currency;  // without leading blanks
  std::size_t currencyLength;
  char decimal;
  char thousand;
};

bool Tokenize(const char* text, const Separators& sep, TypedToken* tokens) {
  const char* p = text;
  for (int i = 0; i < kMaxTokens; ++i) {
    TypedToken& t = tokens[i];
    // Preset as an end token, so reaching the NUL leaves the row properly closed.
    t = TypedToken{kEnd, false, p, 0};
    if (*p == '\0') return true;
    // An empty currency sign must be skipped: it would match everywhere with length 0 and p would
    // never advance.
    if (sep.currencyLength && std::strncmp(p, sep.currency, sep.currencyLength) == 0) {
      t.nKind = kCurrency;
      t.cchLength = sep.currencyLength;
    } else if (*p == '%' || *p == '(' || *p == ')' || *p == '-' || *p == '+') {
      t.nKind = *p == '%' ? kPercent : *p == '(' ? kOpen : *p == ')' ? kClose : kSign;
      t.bNegative = *p == '-';
      t.cchLength = 1;
    } else if (*p == ' ') {
      t.nKind = kBlanks;
      t.cchLength = std::strspn(p, " ");
    } else if ((*p >= '0' && *p <= '9') || *p == sep.decimal) {
      std::size_t n = 0;
      while ((p[n] >= '0' && p[n] <= '9') || p[n] == sep.decimal || (sep.thousand && p[n] == sep.thousand))
        ++n;
      while (n > 0 && p[n - 1] == ' ') --n;  // blanks as thousands separators
      // Refuses "1,234,". Where the separator is a blank, the loop above has already given
      // trailing blanks back, and they become a token of their own.
      if (sep.thousand && p[n - 1] == sep.thousand) return false;
      t.nKind = kNumber;
      t.cchLength = n;
    } else {
      return false;
    }
    p += t.cchLength;
  }
  // Ten tokens were filled without meeting the end of the text.
  return false;
}

// Separators: the first anywhere, each later one a positive multiple of three
// digits after the one before, one decimal separator at most; without a
// decimal separator the digits after the last thousands separator make whole
// groups of three.
bool GroupingIsValid(const char* s, std::size_t n, const Separators& sep) {
  bool anySeparator = false, decimalSeen = false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      continue;
    }
    bool isDecimal = c == sep.decimal;
    if (isDecimal && decimalSeen) return false;
    // The digits before the first separator are free, as in "12,345". In "1,234.50" the check runs
    // at the point and finds three digits; the digits after the point are not counted.
    if (anySeparator && (digits == 0 || digits % 3 != 0)) return false;
    anySeparator = true;
    decimalSeen = decimalSeen || isDecimal;
    digits = 0;
  }
  if (decimalSeen || !anySeparator) return true;
  // "1,23" fails here with two digits, while "1,234567" passes with six.
  return digits > 0 && digits % 3 == 0;
}

// The tokens against one pattern; the number token, its sign and percent.
bool MatchPattern(const TypedToken* tokens, const char* pattern, const TypedToken** number,
                  bool* negative, bool* percent) {
  // The results are reset for each pattern, since a shape that fails halfway may have set them.
  // The index cannot pass the end token, because a match there returns.
  int i = 0;
  *negative = *percent = false;
  *number = nullptr;
  for (const char* c = pattern; *c; ++c) {
    const TypedToken& t = tokens[i];
    int want;
    switch (*c) {
      case ' ':
        if (t.nKind == kBlanks) ++i;
        continue;
      case '$': want = kCurrency; break;
      case '+': want = kSign; break;
      case 'n': want = kNumber; break;
      case '(': want = kOpen; break;
      case ')': want = kClose; break;
      case '%': want = kPercent; break;
      default: want = kEnd; break;  // 'e'
    }
    if (t.nKind != want) return false;
    if (want == kEnd) return true;
    // "(5)" and "5-" both come out negative; a "+" changes nothing.
    if (want == kOpen || (want == kSign && t.bNegative)) *negative = true;
    if (want == kPercent) *percent = true;
    if (want == kNumber) *number = &t;
    ++i;
  }
  return false;
}

}  // namespace

int TypedNumberParse(Decimal* out, const char* text) {
  if (!text) return 0;
  const IntlSettings& intl = Intl();
  Separators sep{};
  // Leading blanks are dropped so that "$5" is recognized even when the setting puts a blank
  // before its sign.
  sep.currency = intl.sCurrency;
  while (*sep.currency == ' ') ++sep.currency;
  sep.currencyLength = std::strlen(sep.currency);
  sep.decimal = DecimalSeparator();
  sep.thousand = ThousandsSeparator();

  TypedToken tokens[kMaxTokens];
  if (!Tokenize(text, sep, tokens)) return 0;
  for (const char* pattern : kNumberPatterns) {
    const TypedToken* number;
    bool negative, percent;
    if (!MatchPattern(tokens, pattern, &number, &negative, &percent)) continue;
    // Every shape contains a number, so the pointer is set after a match. A badly grouped number
    // ends the search instead of trying further shapes.
    if (number->cchLength > kMaxNumberChars || !GroupingIsValid(number->pszStart, number->cchLength, sep))
      return 0;
    std::string digits(number->pszStart, number->cchLength);
    Decimal d;
    bool ok;
    {
      ScopedDecMute muted;
      ok = DecFromString(&d, digits.c_str()) != nullptr;
      // Sign first, then percent: "-12%" goes from 12 to -12 to -0.12.
      if (ok && negative) ok = DecNegate(&d, &d) != nullptr;
      if (ok && percent) ok = DecDivideShort(&d, &d, 100) != nullptr;
    }
    if (!ok) return 0;
    *out = d;
    return 1;
  }
  return 0;
}

}  // namespace kw
