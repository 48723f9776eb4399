// Folder and path texts of the installer: the checks of the folder the user
// types, joining names, telling whether two names mean one file, and the
// quoting of paths handed to the Program Manager and to WIN.INI.
#pragma once

#include <cstddef>
#include <string>

namespace inst {

// The program's file in the target folder, and in the Program Manager item and
// the association (lower case there).
constexpr char kProgramFile[] = "KANDEL.EXE";

// The longest path (without its NUL) the installer forms or accepts.
constexpr std::size_t kMaxPath = 259;
// The longest file name the product's folder holds (KWMASTER.EXE, an 8.3 name).
constexpr std::size_t kLongestName = 12;
// The longest target folder: its files' paths must still fit.
constexpr std::size_t kMaxTargetLength = kMaxPath - 1 - kLongestName;

// True when text starts with a drive ("C:").
bool HasDrive(const std::string& text);

std::string WithBackslash(std::string folder);
// Without its trailing backslash, except for a root such as "C:\".
std::string WithoutBackslash(std::string folder);

// The path as a comparison sees it: "/" as "\", no repeated "\", "." and ".."
// resolved, no trailing "\" but for a root, upper case.
std::string CanonicalPath(const std::string& path);

// True when both name the same existing file or folder: the same canonical
// path, or one identity under two spellings (another drive, a link).
bool SameFile(const std::string& a, const std::string& b);

// The path as one argument of a command: in double quotes when it holds a
// blank or a character that separates or ends arguments (",", "(", ")",
// "[", "]").
std::string QuotedPath(const std::string& path);

}  // namespace inst
