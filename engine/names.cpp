/*
 * Takes file and table names apart, brings them to one full spelling, checks them, and offers
 * small string and buffer helpers. PathSplit is the base of most path functions: they change or
 * pick parts and join them again. Two kinds of case folding live side by side: paths and StrEqual
 * fold ASCII letters only, whereas the EngineStr, Copy and Bytes functions use ToUpper and ToLower
 * of the sort order. The helpers on char pointers do not know the size of the destination, so the
 * caller must provide the room.
 */
#include "engine/names.h"

#include <cstring>
#include <vector>

#include "engine/errors.h"
#include "engine/os_layer.h"
#include "engine/sort_order.h"

namespace bv {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Looks at the colon only, so "1:" passes too; callers that need a real drive check the letter
// themselves.
bool HasDrive(std::string_view p) { return p.size() >= 2 && p[1] == ':'; }

bool AllNameChars(std::string_view s) {
  for (char c : s)
    if (!IsNameChar(static_cast<std::uint8_t>(c))) return false;
  return true;
}

}  // namespace

// The four parts joined again give the same path: "c:\data\orders.db" splits into "c:", "\data\",
// "orders" and ".db". The directory keeps its last separator and the extension its dot.
PathParts PathSplit(std::string_view path) {
  PathParts p;
  if (HasDrive(path)) {
    p.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string_view::npos) {
    p.directory = std::string(path.substr(0, cut + 1));
    path.remove_prefix(cut + 1);
  }
  // Searched after the directory is cut off, so a dot in a directory name does not start an
  // extension. Of several dots the last counts: "a.b.c" has the extension ".c".
  std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    p.extension = std::string(path.substr(dot));
    path = path.substr(0, dot);
  }
  p.base = std::string(path);
  return p;
}

std::string PathJoin(const PathParts& p) { return p.drive + p.directory + p.base + p.extension; }

// ext comes without its dot; an empty ext leaves a name ending in a dot.
std::string PathForceExtension(std::string_view path, std::string_view ext) {
  PathParts p = PathSplit(path);
  p.extension = "." + std::string(ext);
  return PathJoin(p);
}

bool PathStripExtension(std::string* path) {
  PathParts p = PathSplit(*path);
  if (p.extension.empty()) return false;
  p.extension.clear();
  *path = PathJoin(p);
  return true;
}

// "orders" and "orders." both give an empty string.
std::string PathExtension(std::string_view path) {
  std::string e = PathSplit(path).extension;
  return e.empty() ? e : e.substr(1);
}

bool PathHasExtension(std::string_view path, std::string_view ext) { return StrEqual(PathExtension(path), ext); }

std::string PathDirectory(std::string_view path) {
  PathParts p = PathSplit(path);
  return p.drive + p.directory;
}

// On failure out is untouched and why, if given, gets the code. With c the current drive and
// "data" its directory, "..\x\.\t.db" first becomes "\data\..\x\.\t.db" and then "c:\x\t.db".
bool FullPath(std::string_view name, std::string* out, int* why) {
  auto refuse = [why](int code) {
    if (why) *why = code;
    return false;
  };
  if (name.empty()) return refuse(kErrBadTableName);
  char drive;
  if (HasDrive(name)) {
    if (!IsAsciiLetter(static_cast<unsigned char>(name[0]))) return refuse(kErrBadTableName);
    drive = AsciiLower(name[0]);
    name.remove_prefix(2);
  } else {
    int current = CurrentDrive();
    if (current < 0) return refuse(kErrDirectoryNotFound);
    // CurrentDrive counts from 0 for a, while DriveDirectory below counts from 1, hence the + 1
    // there.
    drive = static_cast<char>('a' + current);
  }
  std::string rest;
  if (name.empty() || !IsSep(name[0])) {
    // Relative to the drive's current directory.
    std::string dir;
    if (int rc = DriveDirectory(AsciiUpper(drive) - 'A' + 1, &dir)) return refuse(rc);
    rest = "\\" + dir + (dir.empty() ? "" : "\\");
  }
  rest.append(name);
  // One spelling per file: "\" separators, "." and ".." resolved, no repeats.
  std::vector<std::string> parts;
  // Remembers that the name means a directory, so that the result ends in a backslash. A last
  // component of "." or ".." sets it too: "\a\b\.." gives "c:\a\".
  bool directory = rest.empty() || IsSep(rest.back());
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::string comp = rest.substr(i, j - i);
    if (comp == ".." ) {
      // At the root there is nothing to remove, so a surplus ".." is dropped without an error.
      if (!parts.empty()) parts.pop_back();
      directory = j >= rest.size() || directory;
    } else if (comp == ".") {
      directory = j >= rest.size() || directory;
    } else if (!comp.empty()) {
      parts.push_back(comp);
    }
    i = j + 1;
  }
  std::string full(1, drive);
  full += ":\\";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    full += parts[k];
    if (k + 1 < parts.size() || directory) full += '\\';
  }
  // The limit applies to the resolved name; a longer spelling that shrinks below it is accepted.
  if (full.size() > kPathMax) return refuse(kErrBadTableName);
  *out = full;
  return true;
}

bool IsNameChar(std::uint8_t c) {
  if (IsAsciiLetter(c) || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminator, so 0 must be excluded first. Blank, colon, "/" and bytes
  // above 127 are not in the set and are refused.
  return c != 0 && std::strchr(".\\$#&@!%()-{}'`_^~", c) != nullptr;
}

// An empty name passes here, though FullPath refuses it. A directory written with "/" fails,
// because PathSplit leaves the slash in the directory and IsNameChar does not accept it.
bool TableNameValid(std::string_view name, bool extensionAllowed) {
  if (name.empty()) return true;
  if (name.size() > kNameMax) return false;
  PathParts p = PathSplit(name);
  // Drive letters are ASCII letters, whatever the sort order.
  if (!p.drive.empty() && !IsAsciiLetter(static_cast<unsigned char>(p.drive[0]))) return false;
  if (!AllNameChars(p.directory) || p.directory.find("\\\\") != std::string::npos) return false;
  if (!p.extension.empty()) {
    // The length compared includes the dot.
    if (!extensionAllowed || p.extension.size() > kExtensionMax || !AllNameChars(p.extension)) return false;
  }
  return p.base.size() <= kBaseMax && AllNameChars(p.base);
}

// Goes by the text alone, without a look at the disk: "c:" and "c:\data\" count as directories,
// "c:\data" does not.
bool NameIsDirectory(std::string_view name) {
  if (name.empty()) return true;
  if (name.size() == 2 && name[1] == ':') return true;
  return name.back() == '\\';
}

bool FileExists(const char* path) {
  FileSearch s;
  return FileFindFirst(path, &s) == 0;
}

// The capital goes to the first character of the whole path: "ORDERS.DB" becomes "Orders", but
// "C:\DATA\ORDERS.DB" becomes "C:\data\orders".
std::string TableDisplayName(std::string_view path) {
  std::string s(path);
  PathStripExtension(&s);
  for (char& c : s) c = AsciiLower(c);
  if (!s.empty()) s[0] = AsciiUpper(s[0]);
  return s;
}

std::string PathUpper(std::string_view path) {
  std::string s(path);
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

bool StrEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

void StrAppendChar(char* s, char c) {
  std::size_t n = std::strlen(s);
  s[n] = c;
  s[n + 1] = 0;
}

// The first character stays even if it is a blank, so a string of blanks shrinks to one; an empty
// string stays empty.
void StrTrimRight(char* s) {
  std::size_t n = std::strlen(s);
  while (n > 1 && s[n - 1] == ' ') --n;
  s[n] = 0;
}

bool CharInSet(const char* set, char c) {
  // Without this test strchr would find the set's own terminator and report 0 as a member.
  if (c == 0) return false;
  return std::strchr(set, c) != nullptr;
}

bool StrHasAnyOf(const char* s, const char* set) {
  for (; *s; ++s)
    if (CharInSet(set, *s)) return true;
  return false;
}

// Tells whether the value occurs, not where.
bool WordIndexIn(const std::uint16_t* words, std::uint16_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (words[i] == value) return true;
  return false;
}

// Not found gives count, one past the last valid index, so compare with count before using the
// result.
std::size_t ByteIndex(const std::uint8_t* buf, std::uint8_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (buf[i] == value) return i;
  return count;
}

bool AnyByteDiffers(const std::uint8_t* buf, std::uint8_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (buf[i] != value) return true;
  return false;
}

bool AnyWordDiffers(const std::uint16_t* words, std::uint16_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (words[i] != value) return true;
  return false;
}

std::size_t LastByteIndex(const std::uint8_t* buf, std::uint8_t value, std::size_t length) {
  // i runs one above the index, because an unsigned index could not fall below 0 to end the loop.
  for (std::size_t i = length; i > 0; --i)
    if (buf[i - 1] == value) return i - 1;
  return length;
}

std::size_t CharIndex(const char* s, char c) {
  std::size_t n = std::strlen(s);
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] == c) return i;
  return n;
}

std::size_t LastCharIndex(const char* s, char c) {
  return LastByteIndex(reinterpret_cast<const std::uint8_t*>(s), static_cast<std::uint8_t>(c), std::strlen(s));
}

std::size_t StrCopyLen(char* dst, const char* src) {
  std::size_t n = std::strlen(src);
  // Takes the terminator along and allows dst and src to overlap; the length returned leaves the
  // terminator out.
  std::memmove(dst, src, n + 1);
  return n;
}

void EngineStrUpper(char* s) {
  for (; *s; ++s) *s = static_cast<char>(ToUpper(static_cast<std::uint8_t>(*s)));
}

void EngineStrLower(char* s) {
  for (; *s; ++s) *s = static_cast<char>(ToLower(static_cast<std::uint8_t>(*s)));
}

void CopyUpper(char* dst, const char* src) {
  // The test follows the copy, so the terminator is written as well and an empty src gives an
  // empty dst.
  do {
    *dst++ = static_cast<char>(ToUpper(static_cast<std::uint8_t>(*src)));
  } while (*src++);
}

void CopyLower(char* dst, const char* src) {
  do {
    *dst++ = static_cast<char>(ToLower(static_cast<std::uint8_t>(*src)));
  } while (*src++);
}

// Bounded by count, so zero bytes do not end it.
void BytesUpper(std::uint8_t* buf, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) buf[i] = ToUpper(buf[i]);
}

// limit includes the terminator, and b has precedence: a is shortened to fit before it. With limit
// 8, "orders" and ".db" leave room for 4 characters of a, giving "orde.db" and false.
bool StrConcatLimited(char* dst, const char* a, const char* b, std::size_t limit) {
  if (limit == 0 || limit > 256) limit = 256;
  std::size_t la = std::strlen(a), lb = std::strlen(b);
  bool whole = true;
  if (lb + 1 > limit) {
    lb = limit - 1;
    whole = false;
  }
  std::size_t room = limit - 1 - lb;
  if (la > room) {
    la = room;
    whole = false;
  }
  // b moves first, so dst may be b itself: copying a first would overwrite it. When dst is a, its
  // kept part is already in place.
  std::memmove(dst + la, b, lb);
  if (dst != a) std::memmove(dst, a, la);
  dst[la + lb] = 0;
  return whole;
}

// The caller guarantees n bytes of room at the cursor, and src must not overlap them.
void CursorAppend(std::uint8_t** cursor, const void* src, std::size_t n) {
  std::memcpy(*cursor, src, n);
  *cursor += n;
}

}  // namespace bv
