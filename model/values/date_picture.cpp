/*
 * Compiles date pictures such as "M/d/yy" into linked lists of codes and literals and uses a list
 * in two ways: DateFormatPicture walks it to write a date, and BuildTemplate turns it into the
 * template string that the date parser matches. The two lists in force and their templates are
 * owned here. DatePicturesCompile replaces the lists first and then rebuilds the templates from
 * them, so pointers handed out earlier are dead after it.
 */
#include "model/values/date_picture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "model/values/date_serial.h"
#include "model/core/moniker_heap.h"

namespace kw {
namespace {

DatePictureToken* g_shortPicture = nullptr;
DatePictureToken* g_longPicture = nullptr;
char* g_templates[2] = {nullptr, nullptr};

// Returned by DatePictureLiteral when a picture has too few literals, so its result is never null.
// It belongs to no list and must not be freed.
const DatePictureToken kDashLiteral = {nullptr, kPicLiteral, "-", 1};

struct CodeText {
  const char* text;
  std::uint16_t code;
};
// Longest first within each letter.
const CodeText kCodes[] = {
    {"MMMM", kPicMMMM}, {"MMM", kPicMMM}, {"MM", kPicMM},     {"M", kPicM},   {"dddd", kPicdddd},
    {"ddd", kPicddd},   {"dd", kPicdd},   {"d", kPicd},       {"yyyy", kPicyyyy}, {"yy", kPicyy},
};

// A token and, for a literal, its characters in the same local block.
DatePictureToken* NewToken(std::uint16_t code, const char* literal, std::size_t cch) {
  std::size_t extra = code == kPicLiteral ? cch + 1 : 0;
  auto* token = static_cast<DatePictureToken*>(LocalAllocCounted(sizeof(DatePictureToken) + extra));
  token->pNext = nullptr;
  token->nCode = code;
  token->pszLiteral = nullptr;
  token->cchLiteral = 0;
  if (code == kPicLiteral) {
    char* copy = reinterpret_cast<char*>(token + 1);
    std::memcpy(copy, literal, cch);
    copy[cch] = '\0';
    token->pszLiteral = copy;
    token->cchLiteral = static_cast<std::uint16_t>(cch);
  }
  return token;
}

void FreeToken(DatePictureToken* token) {
  // Repeats the size NewToken asked for. strlen equals its cch because the characters come from a
  // NUL-terminated picture and hold no NUL.
  std::size_t extra = token->nCode == kPicLiteral ? std::strlen(token->pszLiteral) + 1 : 0;
  LocalFreeCounted(token, sizeof(DatePictureToken) + extra);
}

bool IsDayName(std::uint16_t code) { return code == kPicddd || code == kPicdddd; }

// Appends to a bounded output: keeps the NUL, counts what was written.
struct Out {
  char* buf;
  std::size_t cb;
  std::size_t len;
  void Put(const char* s, std::size_t n) {
    // Without this, cb - 1 would wrap around for an empty buffer. Past it, len stays at most cb -
    // 1, which leaves a place for the NUL.
    if (cb == 0) return;
    std::size_t room = cb - 1 - len;
    if (n > room) n = room;
    std::memcpy(buf + len, s, n);
    len += n;
    buf[len] = '\0';
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  void Number(const char* format, int n) {
    char digits[16];
    int k = std::snprintf(digits, sizeof digits, format, n);
    if (k > 0) Put(digits, static_cast<std::size_t>(k));
  }
};

// Appends the template letters of one picture; returns the new text, null when empty.
char* BuildTemplate(const DatePictureToken* list) {
  std::string t;
  for (const DatePictureToken* token = list; token; token = token->pNext) {
    switch (token->nCode) {
      case kPicM:
      case kPicMM:
        t += 'm';
        break;
      case kPicMMM:
      case kPicMMMM:
        t += 'a';
        break;
      case kPicd:
      case kPicdd:
        t += 'd';
        break;
      case kPicddd:
      case kPicdddd:
        // Weekdays get no template letter, so the token is dropped with the literal after it:
        // "dddd, MMMM d, yyyy" gives "a do -o y".
        if (token->pNext && token->pNext->nCode == kPicLiteral) token = token->pNext;
        break;
      case kPicyy:
      case kPicyyyy:
        t += 'y';
        break;
      case kPicLiteral: {
        bool blanksOnly = true;
        for (std::size_t i = 0; i < token->cchLiteral; ++i)
          if (token->pszLiteral[i] != ' ') blanksOnly = false;
        // A literal with any non-blank character becomes one required date separator with optional
        // blanks around it: "M/d/yy" gives "mo -o do -o y". The parser makes '/', '-' and the
        // picture's own separator the same token, so 3-7-95 fits too.
        t += blanksOnly ? " " : "o -o ";
        break;
      }
    }
  }
  return t.empty() ? nullptr : LocalStrDup(t.c_str());
}

}  // namespace

DatePictureToken* DatePictureCompile(const char* picture) {
  DatePictureToken* head = nullptr;
  DatePictureToken** tail = &head;
  const char* p = picture ? picture : "";
  while (*p) {
    DatePictureToken* token = nullptr;
    // The table order makes the longest code win; "MMMMM" becomes MMMM and then M.
    for (const CodeText& c : kCodes) {
      std::size_t n = std::strlen(c.text);
      if (std::strncmp(p, c.text, n) == 0) {
        token = NewToken(c.code, nullptr, 0);
        p += n;
        break;
      }
    }
    if (!token) {
      if (*p == '\'') {
        // Text after an opening quote is one literal without its quotes, so M, d and y in it are
        // not codes. A missing closing quote lets it run to the end of the picture.
        const char* start = p + 1;
        const char* end = std::strchr(start, '\'');
        if (!end) end = start + std::strlen(start);
        token = NewToken(kPicLiteral, start, static_cast<std::size_t>(end - start));
        p = *end ? end + 1 : end;
      } else {
        std::size_t n = std::strcspn(p, "Mdy");
        if (n == 0) n = 1;  // a lone "y" that begins no "yy"
        token = NewToken(kPicLiteral, p, n);
        p += n;
      }
    }
    *tail = token;
    tail = &token->pNext;
  }
  return head;
}

void DatePictureFree(DatePictureToken* list) {
  while (list) {
    DatePictureToken* next = list->pNext;
    FreeToken(list);
    list = next;
  }
}

const DatePictureToken* DatePictureLiteral(const DatePictureToken* list, int n) {
  const DatePictureToken* token = list;
  // In "dddd, MMMM d, yyyy" this passes the comma after the weekday, so literal 1 is the blank
  // after the month and literal 2 the ", " before the year.
  if (token && IsDayName(token->nCode)) {
    token = token->pNext;
    if (token && token->nCode == kPicLiteral) token = token->pNext;
  }
  for (; token; token = token->pNext)
    if (token->nCode == kPicLiteral && --n == 0) return token;
  return &kDashLiteral;
}

std::size_t DateFormatPicture(const DatePictureToken* list, char* out, std::size_t cbOut, int day,
                              int month, int year, bool fourDigitYear) {
  Out o{out, cbOut, 0};
  if (cbOut) out[0] = '\0';
  // A month outside 1..12 writes no name, though the numeric codes still print it.
  const MonthRow* row = month >= 1 && month <= 12 ? &MonthTable[month] : nullptr;
  for (const DatePictureToken* token = list; token; token = token->pNext) {
    switch (token->nCode) {
      case kPicM: o.Number("%d", month); break;
      case kPicMM: o.Number("%02d", month); break;
      case kPicMMM:
        if (row && row->pszAbbrev) o.Put(row->pszAbbrev, strnlen(row->pszAbbrev, 3));
        break;
      case kPicMMMM:
        if (row && row->pszName) o.Put(row->pszName);
        break;
      case kPicd: o.Number("%d", day); break;
      case kPicdd: o.Number("%02d", day); break;
      case kPicddd:
      case kPicdddd:
        if (token->pNext && token->pNext->nCode == kPicLiteral) token = token->pNext;
        break;
      case kPicyy:
        // Two digits lose the century: 2005 would be written 05, which the parser reads as 1905.
        if (fourDigitYear)
          o.Number("%04d", year);
        else
          o.Number("%02d", year % 100);
        break;
      case kPicyyyy: o.Number("%04d", year); break;
      case kPicLiteral: o.Put(token->pszLiteral, token->cchLiteral); break;
    }
  }
  return o.len;
}

const DatePictureToken* DateShortPicture() { return g_shortPicture; }
const DatePictureToken* DateLongPicture() { return g_longPicture; }

void DatePicturesFree() {
  DatePictureFree(g_shortPicture);
  DatePictureFree(g_longPicture);
  // Cleared so that DateShortPicture and DateLongPicture return null and not freed lists.
  g_shortPicture = g_longPicture = nullptr;
}

void DatePicturesCompile(const char* shortDate, const char* longDate) {
  DatePicturesFree();
  g_shortPicture = DatePictureCompile(shortDate);
  g_longPicture = DatePictureCompile(longDate);
  DateInputTemplatesBuild();
}

void DateInputTemplatesBuild() {
  for (char*& t : g_templates) {
    LocalStrFree(t);
    t = nullptr;
  }
  g_templates[0] = BuildTemplate(g_shortPicture);
  g_templates[1] = BuildTemplate(g_longPicture);
}

const char* DateInputTemplate(int which) {
  return which == 0 || which == 1 ? g_templates[which] : nullptr;
}

}  // namespace kw
