/*
 * Keeps one shared copy of the number, currency, time and date settings and answers which
 * separators apply now. IntlRead fetches the keys, with defaults for missing ones, and fits the
 * texts into fixed-size fields; IntlReload does this for the shared copy. The separator functions
 * look at that copy on each call, unless a live ScopedFileDecimalPoint overrides it.
 */
#include "model/intl/intl.h"

#include <cstring>
#include <string>

#include "platform/env.h"
#include "resources/string_table.h"

namespace kw {

namespace {

IntlSettings g_intl;
// A depth rather than a flag: when the inner of two scopes ends, the count drops from 2 to 1 and
// the file format stays in force.
int g_fileDecimalPoint = 0;

constexpr unsigned kStrAm24 = 3312;
constexpr unsigned kStrPm24 = 3313;

std::string Get(const char* file, const char* section, const char* key, const char* def) {
  return plat::CurrentEnv()->ProfileGet(file, section, key, def);
}

// At most size - 1 characters of text, terminated.
void Copy(char* out, std::size_t size, const std::string& text) {
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// A profile integer as GetProfileInt reads it: the leading decimal digits
// (none: 0), a negative value as 0, and the default when the key is missing.
int GetInt(const char* key, int def) {
  std::string v = Get("WIN.INI", "intl", key, std::to_string(def).c_str());
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  if (i < v.size() && v[i] == '-') return 0;
  if (i < v.size() && v[i] == '+') ++i;
  long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    // Testing the cap after each digit keeps n from overflowing however long the number is; 40000
    // gives 32767.
    if (n > 32767) return 32767;
  }
  return static_cast<int>(n);
}

void GetText(const char* key, const char* def, char* out, std::size_t size) {
  Copy(out, size, Get("WIN.INI", "intl", key, def));
}

// One character out of a set of allowed ones; anything else is the first.
void GetChoice(const char* key, const char* allowed, char* out) {
  std::string v = Get("WIN.INI", "intl", key, std::string(1, allowed[0]).c_str());
  char c = v.empty() ? '\0' : v[0];
  // c is tested first because strchr also finds the terminating zero, so an empty setting would
  // otherwise pass as an allowed character.
  out[0] = c && std::strchr(allowed, c) ? c : allowed[0];
  out[1] = '\0';
}

}  // namespace

IntlSettings& Intl() { return g_intl; }

void IntlRead(IntlSettings* out) {
  IntlSettings s;
  s.iCurrDigits = GetInt("iCurrDigits", 2);
  s.iNegCurr = GetInt("iNegCurr", 0);
  GetText("sCurrency", "$", s.sCurrency, sizeof s.sCurrency);
  GetChoice("sDecimal", ".,", s.szDecimal);
  GetText("sThousand", ",", s.sThousand, sizeof s.sThousand);
  GetChoice("sList", ",;", s.sList);
  s.iTime = GetInt("iTime", 0);
  s.iTLZero = GetInt("iTLZero", 0);
  // The key s2359 has two roles: the afternoon word of the 12-hour clock, or the suffix of the
  // 24-hour clock, whose morning and afternoon words come from the string table.
  if (s.iTime != 0) {
    StringLoad(kStrAm24, s.sAmWord, sizeof s.sAmWord);
    StringLoad(kStrPm24, s.sPmWord, sizeof s.sPmWord);
    GetText("s2359", "", s.s24Suffix, sizeof s.s24Suffix);
  } else {
    GetText("s1159", "AM", s.sAmWord, sizeof s.sAmWord);
    GetText("s2359", "PM", s.sPmWord, sizeof s.sPmWord);
    s.s24Suffix[0] = '\0';
  }
  GetText("sTime", ":", s.sTime, sizeof s.sTime);
  GetText("sDate", "/", s.sDate, sizeof s.sDate);
  GetText("sShortDate", "M/d/yy", s.sShortDate, sizeof s.sShortDate);
  GetText("sLongDate", "dddd, MMMM d, yyyy", s.sLongDate, sizeof s.sLongDate);
  s.iCountry = GetInt("iCountry", 1);
  Copy(s.szLanguageDll, sizeof s.szLanguageDll, Get("SYSTEM.INI", "boot", "language.dll", ""));
  *out = s;
}

void IntlReload() { IntlRead(&g_intl); }

char DecimalSeparator() { return g_fileDecimalPoint > 0 ? '.' : g_intl.szDecimal[0]; }

char ThousandsSeparator() {
  if (g_fileDecimalPoint > 0) return '\0';
  char c = g_intl.sThousand[0];
  // If sDecimal is a comma and sThousand is missing, both would be commas, so grouping is given
  // up.
  return c == DecimalSeparator() ? '\0' : c;
}

ScopedFileDecimalPoint::ScopedFileDecimalPoint() { ++g_fileDecimalPoint; }
ScopedFileDecimalPoint::~ScopedFileDecimalPoint() { --g_fileDecimalPoint; }

}  // namespace kw
