/*
 * Turns a byte stream into upper-case file names, one for each call of Next. The bytes come
 * through the caller's callback, and ended_ keeps a finished list from being read again. Next
 * hands out a name only after IsPlainFileName accepts it.
 */
#include "install/file_list.h"

#include "install/install_paths.h"
#include "platform/charset.h"

namespace inst {
namespace {

constexpr unsigned char kCtrlZ = 0x1A;

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool EndsName(unsigned char c) { return c == '\n' || c == '\r' || c == kCtrlZ; }

bool IsDeviceName(const std::string& upper) {
  // Only the part before the first dot counts: NUL.TXT is refused like NUL, while COM10 has five
  // characters and passes.
  std::string base = upper.substr(0, upper.find('.'));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

ListStatus FileListReader::Next(std::string* name) {
  if (ended_) return ListStatus::kEnd;
  std::string text;
  for (;;) {
    unsigned char c = 0;
    int got = read_(ctx_, &c);
    if (got < 0) return ListStatus::kError;
    if (got == 0) {
      ended_ = true;
      break;
    }
    if (IsBlank(c)) continue;
    if (EndsName(c)) {
      // The LF of a CR LF pair finds no text and is skipped.
      if (text.empty()) continue;
      break;
    }
    // A list without line ends is no list: stop before the name outgrows any path.
    if (text.size() >= kMaxPath) return ListStatus::kBadName;
    text.push_back(static_cast<char>(c));
  }
  // Text is empty here only at the end of the file; a last name without a line end still goes on
  // to the check.
  if (text.empty()) {
    ended_ = true;
    return ListStatus::kEnd;
  }
  plat::StrUpper(text.data());
  if (!IsPlainFileName(text)) return ListStatus::kBadName;
  *name = text;
  return ListStatus::kName;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > kMaxPath) return false;
  if (name.find_first_of("\\/:") != std::string::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  if (name.find_first_not_of('.') == std::string::npos) return false;
  std::string upper = name;
  plat::StrUpperAscii(upper.data());
  return !IsDeviceName(upper);
}

}  // namespace inst
