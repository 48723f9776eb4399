/*
 * Loads a text file into memory and breaks it into lines for a given width. LoadReadme reads the
 * bytes and passes them through ReadmeFromBytes; WrapText yields offsets into the text it is
 * given, not copies, so that text must stay unchanged while its lines are in use.
 */
#include "install/readme_text.h"

#include "platform/env.h"

namespace inst {
namespace {

constexpr char kCtrlZ = 0x1A;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool ReadmeFromBytes(std::string bytes, std::string* text) {
  if (bytes.size() >= kReadmeLimit) return false;
  std::size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  while (!bytes.empty() && bytes.back() == kCtrlZ) bytes.pop_back();
  *text = std::move(bytes);
  return true;
}

bool LoadReadme(const std::string& path, std::string* text) {
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle h;
  if (env->FileOpen(path.c_str(), plat::kAccessRead, plat::kShareDenyWrite, plat::kOpenExisting, &h) != 0)
    return false;
  std::int64_t size = 0;
  bool ok = env->FileSize(h, &size) == 0 && size >= 0 && static_cast<std::uint64_t>(size) < kReadmeLimit;
  std::string bytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    ok = env->FileRead(h, bytes.data(), bytes.size(), &got) == 0 && got == bytes.size();
  }
  env->FileClose(h);
  return ok && ReadmeFromBytes(std::move(bytes), text);
}

// Each pass makes one line. With one unit per character and width 7, "one two three" gives {0, 7}
// and {8, 5}: the blank at 7 belongs to neither.
std::vector<TextLine> WrapText(const std::string& text, int width, TextExtentFn extent, void* ctx) {
  std::vector<TextLine> lines;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  for (;;) {
    std::size_t start = pos, end = pos;  // the line drawn so far: [start, end)
    bool first = true;
    while (pos < n && !IsLineEnd(text[pos])) {
      // Blanks join the line only when a word that fits follows them.
      if (text[pos] == ' ') {
        ++pos;
        continue;
      }
      std::size_t wordEnd = pos;
      while (wordEnd < n && text[wordEnd] != ' ' && !IsLineEnd(text[wordEnd])) ++wordEnd;
      // The first word is taken whatever its width, or a word wider than the line would loop
      // forever.
      if (!first && extent(ctx, text.data() + start, wordEnd - start) > width) break;
      end = wordEnd;
      first = false;
      pos = wordEnd;
    }
    lines.push_back({start, end - start});
    if (pos >= n) break;
    if (IsLineEnd(text[pos])) {
      // The line end itself, one CR LF pair at most.
      if (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ++pos;
      ++pos;
      // A line end closing the text adds no empty line after it, while an empty text still gives
      // one empty line.
      if (pos >= n) break;
    }
  }
  return lines;
}

std::size_t LineAt(const std::vector<TextLine>& lines, std::size_t offset) {
  // Stops at the last line that starts at or before offset; an empty list gives 0.
  std::size_t i = 0;
  while (i + 1 < lines.size() && lines[i + 1].start <= offset) ++i;
  return i;
}

}  // namespace inst
