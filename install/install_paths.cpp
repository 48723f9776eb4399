/*
 * Handles paths as plain text, and only SameFile asks the file system. It compares the
 * CanonicalPath of both names first and falls back on the system's file identity, so equal
 * spellings match even when nothing exists there.
 */
#include "install/install_paths.h"

#include <vector>

#include "platform/charset.h"
#include "platform/env.h"

namespace inst {

bool HasDrive(const std::string& text) {
  if (text.size() < 2 || text[1] != ':') return false;
  char c = text[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
  return folder;
}

std::string WithoutBackslash(std::string folder) {
  // Without its backslash "C:\" would become "C:", which means the current folder of that drive.
  bool root = folder.size() == 3 && HasDrive(folder);
  if (!root && folder.size() > 1 && folder.back() == '\\') folder.pop_back();
  return folder;
}

// Splits at backslashes and keeps a stack of parts that ".." pops: "c:/kw/./sub/../a.txt" leaves
// kw and a.txt and gives "C:\KW\A.TXT".
std::string CanonicalPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  std::string head;
  std::size_t at = 0;
  if (HasDrive(p)) {
    head = p.substr(0, 2);
    at = 2;
  }
  // A drive alone does not make a path absolute: "C:sub" becomes "C:SUB", still relative to the
  // drive's current folder.
  bool absolute = at < p.size() && p[at] == '\\';
  std::vector<std::string> parts;
  while (at < p.size()) {
    std::size_t end = p.find('\\', at);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    // ".." above a root stays at the root; above a relative start it is kept.
    if (part == ".." && absolute) continue;
    parts.push_back(part);
  }
  std::string out = head + (absolute ? "\\" : "");
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  plat::StrUpper(out.data());
  return out;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (CanonicalPath(a) == CanonicalPath(b)) return true;
  plat::FileId ia, ib;
  plat::Env* env = plat::CurrentEnv();
  // A failed lookup on either side counts as different.
  return env->FileIdentity(a.c_str(), &ia) == 0 && env->FileIdentity(b.c_str(), &ib) == 0 && ia == ib;
}

std::string QuotedPath(const std::string& path) {
  if (path.find_first_of(" ,()[]") == std::string::npos) return path;
  return "\"" + path + "\"";
}

}  // namespace inst
