/*
 * Turns typed text into a DateTime in two stages. ParseDateTime prepares the separators and words
 * of the settings, and Tokenize cuts the whole text into an array closed by an end token.
 * MatchShapes then tries a date, a time, or both in either order against small template strings;
 * when nothing fits, the database form is tried. The matchers walk the token array by position and
 * collect fields in a Match. The caller's DateTime is written only after the last validity check.
 */
#include "model/values/date_parse.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "model/values/date_time.h"
#include "model/values/field_name.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "platform/charset.h"

namespace kw {
namespace {

enum DateTokenKind : std::uint16_t {
  // Zero, so a value-initialized DateToken is already the end token.
  kTokEnd = 0,
  // 1..12: a month word
  kTokNumber = 13,
  kTokBlanks = 14,
  kTokDateSep = 15,
  kTokTimeSep = 17,
  kTokAm = 18,
  kTokPm = 19,
  kTokPeriod = 20,
  kTokSuffix24 = 22,
};

struct DateToken {
  std::uint16_t nKind;
  std::uint16_t nValue;     // numbers: the digits' value (saturated)
  std::uint16_t cchLength;  // characters taken
};

constexpr int kMaxTokens = 20;  // the end token included

const char* SkipBlanks(const char* s) {
  if (!s) return "";
  while (*s == ' ') ++s;
  return s;
}

// The separators and words in force, prepared once per parse.
struct Separators {
  const char* longLiteral[2];  // longer first, leading blanks removed
  std::size_t longLength[2];
  char shortSep;
  const char* am;
  const char* pm;
  const char* suffix;
  char timeSep;
};

// The pointers stay borrowed from the settings, which must outlive the result. For the long
// picture "dddd, MMMM d, yyyy" the two literals are " " and ", "; without leading blanks they
// become "" and ", ", and the swap puts ", " first.
Separators PrepareSeparators(const DateParseSettings& s) {
  Separators sep{};
  const char* a = SkipBlanks(DatePictureLiteral(s.longPicture, 1)->pszLiteral);
  const char* b = SkipBlanks(DatePictureLiteral(s.longPicture, 2)->pszLiteral);
  if (std::strlen(b) > std::strlen(a)) std::swap(a, b);
  sep.longLiteral[0] = a;
  sep.longLiteral[1] = b;
  sep.longLength[0] = std::strlen(a);
  sep.longLength[1] = std::strlen(b);
  sep.shortSep = DatePictureLiteral(s.shortPicture, 1)->pszLiteral[0];
  sep.am = SkipBlanks(s.amWord);
  sep.pm = SkipBlanks(s.pmWord);
  sep.suffix = SkipBlanks(s.suffix24);
  sep.timeSep = s.timeSeparator ? s.timeSeparator[0] : '\0';
  return sep;
}

// The n > 0 test makes an absent word match nothing; an empty match would give a token of length
// 0, and Tokenize would not move on.
bool StartsWith(const char* p, const char* word, std::size_t n) {
  return n > 0 && std::strncmp(p, word, n) == 0;
}

// A run of letters as a month word (1..12) or the AM or PM word; 0 when none.
int DateWordKind(const char* run, std::size_t len, const Separators& sep) {
  std::size_t am = std::strlen(sep.am), pm = std::strlen(sep.pm);
  // When the AM and PM words have at most two characters, a run of one or two letters is tried
  // only as AM or PM, and a longer run only as a month.
  if (len > 2 || am > 2 || pm > 2) {
    for (int month = 1; month <= 12; ++month) {
      for (const char* name : {MonthTable[month].pszName, MonthTable[month].pszAbbrev}) {
        // The run may be a shortened name: with English names loaded, "Sept" is taken as
        // September. The lowest month that fits wins, and names not yet loaded are passed over.
        if (name && len <= std::strlen(name) && plat::TextCompareNoCaseN(run, name, len) == 0)
          return month;
      }
    }
    return 0;
  }
  if (len <= am && plat::TextCompareNoCaseN(run, sep.am, len) == 0) return kTokAm;
  if (len <= pm && plat::TextCompareNoCaseN(run, sep.pm, len) == 0) return kTokPm;
  return 0;
}

// The next token at p; false when the text holds no token there.
bool DateNextToken(const char* p, const Separators& sep, DateToken* t) {
  *t = DateToken{};
  if (*p == '\0') return true;
  // Blanks are taken before any separator, which is why PrepareSeparators strips leading blanks
  // from the literals: one that began with a blank could not match below.
  if (*p == ' ') {
    std::size_t n = std::strspn(p, " ");
    t->nKind = kTokBlanks;
    t->cchLength = static_cast<std::uint16_t>(n);
    return true;
  }
  for (int i = 0; i < 2; ++i) {
    if (StartsWith(p, sep.longLiteral[i], sep.longLength[i])) {
      t->nKind = kTokDateSep;
      t->cchLength = static_cast<std::uint16_t>(sep.longLength[i]);
      return true;
    }
  }
  // Comes before the period test, so with '.' as the short picture's separator a dot is a date
  // separator.
  if (*p == '/' || *p == '-' || (sep.shortSep && *p == sep.shortSep)) {
    t->nKind = kTokDateSep;
    t->cchLength = 1;
    return true;
  }
  const struct {
    const char* word;
    std::uint16_t kind;
  } words[] = {{sep.am, kTokAm}, {sep.pm, kTokPm}, {sep.suffix, kTokSuffix24}};
  for (const auto& w : words) {
    std::size_t n = std::strlen(w.word);
    if (StartsWith(p, w.word, n)) {
      t->nKind = w.kind;
      t->cchLength = static_cast<std::uint16_t>(n);
      return true;
    }
  }
  if (*p == '.' || (sep.timeSep && *p == sep.timeSep)) {
    t->nKind = *p == '.' ? kTokPeriod : kTokTimeSep;
    t->cchLength = 1;
    return true;
  }
  if (*p >= '0' && *p <= '9') {
    std::uint32_t value = 0;
    std::size_t n = 0;
    for (; p[n] >= '0' && p[n] <= '9'; ++n) {
      value = value * 10 + static_cast<std::uint32_t>(p[n] - '0');
      // Clamped at each digit, so a long run cannot overflow the 32-bit product. The templates
      // judge the number of digits by cchLength.
      if (value > 0xFFFF) value = 0xFFFF;
    }
    t->nKind = kTokNumber;
    t->nValue = static_cast<std::uint16_t>(value);
    t->cchLength = static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
    return true;
  }
  auto isLetter = [](char c) { return IsNameLetter(static_cast<unsigned char>(c)); };
  if (isLetter(*p)) {
    std::size_t n = 1;
    while (isLetter(p[n])) ++n;
    int kind = DateWordKind(p, n, sep);
    if (kind == 0) return false;
    t->nKind = static_cast<std::uint16_t>(kind);
    t->cchLength = static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
    return true;
  }
  return false;
}

// Cuts text into tokens; false when a character fits no token or there are too many.
bool Tokenize(const char* text, const Separators& sep, DateToken* tokens) {
  const char* p = text;
  for (int i = 0; i < kMaxTokens; ++i) {
    if (!DateNextToken(p, sep, &tokens[i])) return false;
    // Entries after the end token stay unset, so a matcher must not read beyond it.
    if (tokens[i].nKind == kTokEnd) return true;
    p += tokens[i].cchLength;
  }
  return false;
}

// The fields a template sets.
struct Match {
  // -1 marks a year or day that the template did not set; DateMatchDate replaces them with the
  // current year and the first of the month.
  int year = -1, month = 0, day = -1;
  int hour = 0, minute = 0, second = 0;
};

bool IsMonth(const DateToken& t) { return t.nKind >= 1 && t.nKind <= 12; }
bool SmallNumber(const DateToken& t, int lo, int hi) {
  return t.nKind == kTokNumber && t.cchLength <= 2 && t.nValue >= lo && t.nValue <= hi;
}

// Matches tmpl from tokens[pos]; the position after the match, or -1.
int DateMatchTemplate(const DateToken* tokens, int pos, const char* tmpl, Match* m) {
  // Each template letter consumes one token, apart from 'e' and 'o'. Nothing but 'e' accepts the
  // end token, and 'e' does not advance, so pos stays inside the filled part of the array.
  for (const char* c = tmpl; *c; ++c) {
    const DateToken& t = tokens[pos];
    switch (*c) {
      case ' ':
        if (t.nKind != kTokBlanks) return -1;
        break;
      case '-':
        if (t.nKind != kTokDateSep) return -1;
        break;
      case '.':
        if (t.nKind != kTokPeriod) return -1;
        break;
      case ':':
        if (t.nKind != kTokTimeSep) return -1;
        break;
      case 'e':
        if (t.nKind != kTokEnd) return -1;
        continue;  // the end token is never passed
      case 'o': {  // the blank or date separator that follows is optional
        char next = *++c;
        if (next != ' ' && next != '-') InternalError(9, 1299);
        if (t.nKind == (next == ' ' ? kTokBlanks : kTokDateSep)) ++pos;
        continue;
      }
      case 'a':
        if (!IsMonth(t)) return -1;
        m->month = t.nKind;
        break;
      case 'm':
        if (!SmallNumber(t, 1, 12)) return -1;
        m->month = t.nValue;
        break;
      case 'd':
        if (!SmallNumber(t, 1, 31)) return -1;
        m->day = t.nValue;
        break;
      case 'h':
        if (!SmallNumber(t, 0, 23)) return -1;
        m->hour = t.nValue;
        break;
      case 'i':
        if (!SmallNumber(t, 0, 59)) return -1;
        m->minute = t.nValue;
        break;
      case 's':
        if (!SmallNumber(t, 0, 59)) return -1;
        m->second = t.nValue;
        break;
      case 'y':
        if (t.nKind != kTokNumber) return -1;
        // One or two digits belong to the 1900s: 95 gives 1995 and 5 gives 1905. Three digits are
        // refused, as are four outside 1800..2099.
        if (t.cchLength == 1 || t.cchLength == 2) {
          m->year = 1900 + t.nValue;
        } else if (t.cchLength == 4 && t.nValue >= 1800 && t.nValue <= 2099) {
          m->year = t.nValue;
        } else {
          return -1;
        }
        break;
      case 'z':
        if (t.nKind != kTokNumber || t.cchLength > 6) return -1;
        break;
      case 'p':
        // Works on the hour already stored, so 'p' must come after 'h' in a template. 12 AM gives
        // 0, 12 PM stays 12, 3 PM gives 15 and 13 PM is refused. The 24-hour suffix leaves the
        // hour alone.
        if (t.nKind == kTokAm) {
          if (m->hour > 12) return -1;
          if (m->hour == 12) m->hour = 0;
        } else if (t.nKind == kTokPm) {
          if (m->hour > 12) return -1;
          if (m->hour < 12) m->hour += 12;
        } else if (t.nKind != kTokSuffix24) {
          return -1;
        }
        break;
      default:
        InternalError(9, 1299);
    }
    ++pos;
  }
  return pos;
}

// These take "March 1995", "3 March 1995" and "3 March". The day form with a year stands before
// the one without, because DateMatchDate settles on the first match and the shorter one would
// leave the year over.
const char* const kFixedDateTemplates[] = {"ao o-o y", "do o-o ao o-o y", "do o-o a"};
// Longer forms come first: for "3:05 PM" the last template would match "3:05" and leave a rest
// that MatchShapes refuses.
const char* const kTimeTemplates[] = {"ho :o io :o so p", "ho :o io :o s", "ho :o io p", "ho :o i"};
const char kDatabaseTemplate[] = "y-m-d-h.i.s.ze";

enum class DateResult { kNone, kMatched, kInvalid };

// The first date template that matches at pos and is not followed by an
// optional blank and a time separator.
DateResult DateMatchDate(const DateToken* tokens, int pos, const DateParseSettings& s, int* end,
                         Match* out) {
  const char* templates[] = {s.shortTemplate, s.longTemplate, kFixedDateTemplates[0],
                             kFixedDateTemplates[1], kFixedDateTemplates[2]};
  for (const char* tmpl : templates) {
    if (!tmpl) continue;
    Match m;
    int p = DateMatchTemplate(tokens, pos, tmpl, &m);
    if (p < 0) continue;
    // With "3 March 10:30" the template with a year reads 10 as 1910, meets the time separator and
    // gives way to the template without a year, which leaves 10:30 for DateMatchTime.
    int q = tokens[p].nKind == kTokBlanks ? p + 1 : p;
    if (tokens[q].nKind == kTokTimeSep) continue;
    if (m.year < 0) m.year = s.currentYear;
    if (m.day < 0) m.day = 1;
    // A text shaped like a date that does not exist, such as 30 February, ends the search; no
    // later template gets to read it differently.
    if (!DayIsValid(m.day, m.month, m.year)) return DateResult::kInvalid;
    // Only date fields are written here and only time fields in DateMatchTime, so both can fill
    // the same Match.
    out->year = m.year;
    out->month = m.month;
    out->day = m.day;
    *end = p;
    return DateResult::kMatched;
  }
  return DateResult::kNone;
}

bool DateMatchTime(const DateToken* tokens, int pos, int* end, Match* out) {
  for (const char* tmpl : kTimeTemplates) {
    Match m;
    int p = DateMatchTemplate(tokens, pos, tmpl, &m);
    if (p < 0) continue;
    out->hour = m.hour;
    out->minute = m.minute;
    out->second = m.second;
    *end = p;
    return true;
  }
  return false;
}

// An optional blank and the end at pos.
bool EndsAt(const DateToken* tokens, int pos) {
  if (tokens[pos].nKind == kTokBlanks) ++pos;
  return tokens[pos].nKind == kTokEnd;
}

bool MatchShapes(const DateToken* tokens, const DateParseSettings& s, Match* m) {
  int p = 0, q = 0;
  DateResult date = DateMatchDate(tokens, 0, s, &p, m);
  if (date == DateResult::kInvalid) return false;
  if (date == DateResult::kMatched) {
    if (EndsAt(tokens, p)) return true;
    return tokens[p].nKind == kTokBlanks && DateMatchTime(tokens, p + 1, &q, m) && EndsAt(tokens, q);
  }
  if (!DateMatchTime(tokens, 0, &q, m)) return false;
  if (EndsAt(tokens, q)) return true;
  if (tokens[q].nKind != kTokBlanks) return false;
  Match d = *m;
  int r = 0;
  if (DateMatchDate(tokens, q + 1, s, &r, &d) != DateResult::kMatched || !EndsAt(tokens, r))
    return false;
  *m = d;
  return true;
}

}  // namespace

int ParseDateTime(DateTime* out, const char* text, const DateParseSettings& settings) {
  if (!text) return 0;
  Separators sep = PrepareSeparators(settings);
  DateToken tokens[kMaxTokens];
  if (!Tokenize(text, sep, tokens)) return 0;
  Match m;
  // 30 December 1899 is day serial 0, so a time typed alone becomes a pure fraction of a day in
  // DateTimeToSerial.
  m.year = 1899;
  m.month = 12;
  m.day = 30;
  if (!MatchShapes(tokens, settings, &m)) {
    // MatchShapes can leave fields set when it fails, so the database form starts from an empty
    // Match.
    m = Match{};
    if (DateMatchTemplate(tokens, 0, kDatabaseTemplate, &m) < 0) return 0;
  }
  DateTime dt{static_cast<std::int16_t>(m.year),   static_cast<std::int16_t>(m.month),
              static_cast<std::int16_t>(m.day),    static_cast<std::int16_t>(m.hour),
              static_cast<std::int16_t>(m.minute), static_cast<std::int16_t>(m.second)};
  // The templates check each number alone; a database date such as 1995-02-30 is stopped here.
  if (!DateTimeIsValid(dt)) return 0;
  *out = dt;
  return 1;
}

int ParseDateTime(DateTime* out, const char* text) {
  const IntlSettings& intl = Intl();
  // Filled by position, so the order must follow the fields of DateParseSettings. The pictures and
  // templates belong to the date picture module, whose next compile frees them.
  DateParseSettings s{intl.sAmWord,       intl.sPmWord,        intl.s24Suffix,
                      intl.sTime,         DateShortPicture(),  DateLongPicture(),
                      DateInputTemplate(0), DateInputTemplate(1), DateCurrentYear()};
  return ParseDateTime(out, text, s);
}

}  // namespace kw
