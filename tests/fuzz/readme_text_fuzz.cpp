// README.TXT as the viewer loads and wraps it: any bytes give lines in order,
// inside the text, without line ends, each within the width unless it is one
// word, and together holding every character that is not a blank or a line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/readme_text.h"

namespace {

// Characters of three widths, as a proportional font would draw them.
int Extent(void*, const char* text, std::size_t n) {
  int w = 0;
  for (std::size_t i = 0; i < n; ++i) w += 4 + (static_cast<unsigned char>(text[i]) % 3) * 3;
  return w;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int width = data[0] * 2;
  std::string text;
  if (!inst::ReadmeFromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), &text)) {
    if (size - 1 < inst::kReadmeLimit) std::abort();
    return 0;
  }
  if (!text.empty() && text.back() == 0x1A) std::abort();
  std::vector<inst::TextLine> lines = inst::WrapText(text, width, Extent, nullptr);
  if (lines.empty()) std::abort();
  std::vector<bool> covered(text.size(), false);
  std::size_t previousEnd = 0;
  for (const inst::TextLine& l : lines) {
    if (l.start < previousEnd || l.start + l.length > text.size()) std::abort();
    std::string line = text.substr(l.start, l.length);
    for (char c : line)
      if (IsLineEnd(c)) std::abort();
    // Too wide only as a first word alone (after the blanks that indent it).
    std::size_t word = line.find_first_not_of(' ');
    if (Extent(nullptr, line.data(), line.size()) > width && word != std::string::npos &&
        line.find(' ', word) != std::string::npos)
      std::abort();
    for (std::size_t i = l.start; i < l.start + l.length; ++i) covered[i] = true;
    previousEnd = l.start + l.length;
  }
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!covered[i] && text[i] != ' ' && !IsLineEnd(text[i])) std::abort();
  if (inst::LineAt(lines, text.size()) >= lines.size()) std::abort();
  return 0;
}
