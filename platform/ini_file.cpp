/*
 * Reads and edits INI text held in a string, touching no file itself. Both entry points split the
 * text into lines and walk them once with a flag that tells whether the walk is inside the wanted
 * section; a section line sets or clears it, and a key line counts only while it is set. IniGet
 * returns at the first match, while IniSet rebuilds the text and changes at most one key line.
 */
#include "platform/ini_file.h"

#include <cstring>
#include <vector>

#include "platform/charset.h"

namespace plat {
namespace {

// The carriage return counts as blank, so names and values from CRLF text match as they do from LF
// text.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b) { return TextCompareNoCase(a.c_str(), b) == 0; }

// A final newline adds no empty line, but inner ones are kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// "[name]" gives name; anything else gives false.
bool SectionOf(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  std::size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// Splits at the first equals sign, so "a=b=c" gives key "a" and value "b=c". A line whose key part
// is empty or starts with a semicolon is no key.
bool KeyOf(const std::string& line, std::string* key, std::string* value) {
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  std::string k = Trim(line.substr(0, eq));
  if (k.empty() || k[0] == ';') return false;
  *key = k;
  *value = Trim(line.substr(eq + 1));
  return true;
}

}  // namespace

std::string IniGet(const std::string& text, const char* section, const char* key, const char* def) {
  bool in = false;
  for (const std::string& line : Lines(text)) {
    std::string name, k, v;
    if (SectionOf(line, &name)) {
      in = SameName(name, section);
    } else if (in && KeyOf(line, &k, &v) && SameName(k, key)) {
      // The size test keeps a lone quote character from being taken for both ends of a pair.
      if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return def ? def : "";
}

std::string IniSet(const std::string& text, const char* section, const char* key, const char* value) {
  std::vector<std::string> lines = Lines(text);
  std::string out;
  bool in = false, found = false, done = false;
  auto emit = [&](const std::string& l) { out += l; out += '\n'; };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (SectionOf(lines[i], &name)) {
      // The wanted section ends without the key, so the pair goes in just before the next header:
      // y=2 set in "[a]", "x=1", "[b]" lands after "x=1".
      if (in && !done && value) {
        emit(std::string(key) + "=" + value);
        done = true;
      }
      in = SameName(name, section);
      found = found || in;
      emit(lines[i]);
    } else if (in && !done && KeyOf(lines[i], &k, &v) && SameName(k, key)) {
      if (value) emit(std::string(key) + "=" + value);
      done = true;
    } else {
      emit(lines[i]);
    }
  }
  // Reached the end inside the section, or the section is missing.
  if (!done && value) {
    // If found is set here, the text ended inside the section, since leaving it would have set
    // done; the pair then needs no new header.
    if (!found) emit(std::string("[") + section + "]");
    emit(std::string(key) + "=" + value);
  }
  return out;
}

}  // namespace plat
