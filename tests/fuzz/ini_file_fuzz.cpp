// Profile text as the POSIX side reads WIN.INI: any bytes must read without
// harm, and a key set in a section reads back while every other key reads as
// before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/charset.h"
#include "platform/ini_file.h"
#include "fuzz_input.h"

namespace {

std::string Piece(const std::uint8_t*& data, std::size_t& size) { return fuzzin::Piece(data, size, 12); }

// A name a profile file can hold: no brackets, equals sign, comment mark or
// line end inside, no blanks around it.
bool Writable(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' || name.back() == '\t')
    return false;
  for (char c : name)
    if (c == '[' || c == ']' || c == '=' || c == ';' || c == '\r' || c == '\n' || c == '"' || c == '\'' ||
        c == '\t')
      return false;
  return true;
}

bool SameName(const std::string& a, const std::string& b) { return plat::TextCompareNoCase(a.c_str(), b.c_str()) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string section = Piece(data, size), key = Piece(data, size);
  std::string otherSection = Piece(data, size), otherKey = Piece(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* kMissing = "\x01missing";

  std::string before = plat::IniGet(text, section.c_str(), key.c_str(), kMissing);
  std::string otherBefore = plat::IniGet(text, otherSection.c_str(), otherKey.c_str(), kMissing);
  if (!Writable(section) || !Writable(key)) {
    plat::IniSet(text, section.c_str(), key.c_str(), "value");
    return 0;
  }
  std::string set = plat::IniSet(text, section.c_str(), key.c_str(), "value");
  if (plat::IniGet(set, section.c_str(), key.c_str(), kMissing) != "value") std::abort();
  if (!(SameName(section, otherSection) && SameName(key, otherKey)) &&
      plat::IniGet(set, otherSection.c_str(), otherKey.c_str(), kMissing) != otherBefore)
    std::abort();
  std::string removed = plat::IniSet(set, section.c_str(), key.c_str(), nullptr);
  // A key that was not there before is gone again once removed.
  if (before == kMissing && plat::IniGet(removed, section.c_str(), key.c_str(), kMissing) != kMissing) std::abort();
  return 0;
}
