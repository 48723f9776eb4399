// The text of the README viewer: README.TXT loaded whole, and broken into
// lines that fit the window's width.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace inst {

// A README.TXT this long or longer is not shown.
constexpr std::size_t kReadmeLimit = 32768;

// The file's text: false when it is missing, cannot be read or reaches the
// limit. The text ends at a NUL byte and loses its trailing Ctrl-Z characters.
bool LoadReadme(const std::string& path, std::string* text);
// The same for bytes already read.
bool ReadmeFromBytes(std::string bytes, std::string* text);

struct TextLine {
  std::size_t start = 0;   // offset in the text
  std::size_t length = 0;  // characters drawn
};

// Width in pixels of n characters of text, as drawn (GetTextExtent).
using TextExtentFn = int (*)(void* ctx, const char* text, std::size_t n);

// Breaks text into lines of at most width pixels: words are added while the
// line up to the word's end fits; a line end (CR LF, CR or LF) ends the line;
// a first word too wide for a line stands alone; blanks after a break are
// skipped. An empty text has one empty line.
std::vector<TextLine> WrapText(const std::string& text, int width, TextExtentFn extent, void* ctx);

// The index of the line that holds the text offset.
std::size_t LineAt(const std::vector<TextLine>& lines, std::size_t offset);

}  // namespace inst
