// File names and the engine's string helpers. A path is an OEM text of at most
// 259 characters (the platform's MAX_PATH): drive ("X:"), directory (up to and
// including the last "\" or "/"), base (up to the last period of the rest)
// and extension (from that period). No file of the engine holds a path, so
// names and full paths may be as long as the platform allows. Full paths are
// normalised, so that one table has one spelling: "/" becomes "\", "." and
// ".." are resolved, repeated separators collapse and the drive letter is
// lower case; letters otherwise keep the case they were written in and paths
// compare without regard to ASCII case (StrEqual). A path that would not fit
// is refused, never cut. Case changes of paths touch the ASCII letters only;
// the other string helpers follow the current sort order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bv {

constexpr std::size_t kPathMax = 259;         // characters of a path, without the terminator
constexpr std::size_t kNameMax = kPathMax;    // characters of a name handed to the engine
constexpr std::size_t kBaseMax = 8;
constexpr std::size_t kExtensionMax = 4;      // with its period

struct PathParts {
  std::string drive, directory, base, extension;
};

PathParts PathSplit(std::string_view path);
std::string PathJoin(const PathParts& parts);
// The path with the extension of its last component replaced by ext (given
// without period); a period is added when the component has none.
std::string PathForceExtension(std::string_view path, std::string_view ext);
inline std::string PathDefaultDb(std::string_view path) { return PathForceExtension(path, "DB"); }
// Cuts path at the period of its last component; true when one was cut.
bool PathStripExtension(std::string* path);
// The extension of the last component without its period, or "".
std::string PathExtension(std::string_view path);
bool PathHasExtension(std::string_view path, std::string_view ext);
// Drive and directory part only.
std::string PathDirectory(std::string_view path);

// The normalised full path of a name: the current drive and its current
// directory where the name gives none. False (and *out untouched) when it
// cannot be made; *why (when given) then holds the reason: 99 for an empty
// name, a bad drive or a result longer than kPathMax, 2 when the current
// folder cannot be queried or the name is relative to another drive's folder
// (only the current drive's folder is known).
bool FullPath(std::string_view name, std::string* out, int* why = nullptr);

// The validity of a table name (extension allowed or not): see names.cpp.
bool TableNameValid(std::string_view name, bool extensionAllowed);
bool IsNameChar(std::uint8_t c);
// Empty, a drive alone ("X:"), or ending with a backslash.
bool NameIsDirectory(std::string_view name);
// A directory search for path finds a plain file.
bool FileExists(const char* path);
// The path in lower case with its first character upper case, without extension.
std::string TableDisplayName(std::string_view path);
// ASCII-only case of a path.
std::string PathUpper(std::string_view path);

// String helpers.
// Equal, the ASCII letters compared without regard to case.
bool StrEqual(std::string_view a, std::string_view b);
void StrAppendChar(char* s, char c);
// Removes trailing blanks; the first character always stays.
void StrTrimRight(char* s);
// Membership tests; the terminator never matches.
bool CharInSet(const char* set, char c);
bool StrHasAnyOf(const char* s, const char* set);
bool WordIndexIn(const std::uint16_t* words, std::uint16_t value, std::size_t count);
// Index of the first byte equal to value, count when none.
std::size_t ByteIndex(const std::uint8_t* buf, std::uint8_t value, std::size_t count);
inline bool ByteFound(const std::uint8_t* buf, std::uint8_t value, std::size_t count) {
  return ByteIndex(buf, value, count) < count;
}
bool AnyByteDiffers(const std::uint8_t* buf, std::uint8_t value, std::size_t count);
bool AnyWordDiffers(const std::uint16_t* words, std::uint16_t value, std::size_t count);
// Positions; the length when not found.
std::size_t LastByteIndex(const std::uint8_t* buf, std::uint8_t value, std::size_t length);
std::size_t CharIndex(const char* s, char c);
std::size_t LastCharIndex(const char* s, char c);
// Copies with the terminator; returns the length.
std::size_t StrCopyLen(char* dst, const char* src);
// Case conversion by the current sort order.
void EngineStrUpper(char* s);
void EngineStrLower(char* s);
void CopyUpper(char* dst, const char* src);
void CopyLower(char* dst, const char* src);
void BytesUpper(std::uint8_t* buf, std::size_t count);
// a then b into dst, at most limit bytes with the terminator (0 or above 256
// means 256): the whole of b goes in first, a is cut to what is left in front
// of it. True when nothing was cut. dst may not overlap b.
bool StrConcatLimited(char* dst, const char* a, const char* b, std::size_t limit);
inline bool StrConcat(char* dst, const char* a, const char* b) { return StrConcatLimited(dst, a, b, 0); }
// Copies n bytes to *cursor and advances it.
void CursorAppend(std::uint8_t** cursor, const void* src, std::size_t n);

}  // namespace bv
