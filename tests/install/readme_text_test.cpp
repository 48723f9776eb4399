// README.TXT as the viewer shows it: loading, the length limit, and lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/readme_text.h"
#include "platform/test_env.h"
#include "tests/test_util.h"

namespace {

using inst::TextLine;

// Every character is 10 pixels wide.
int Fixed(void*, const char*, std::size_t n) { return static_cast<int>(n) * 10; }

std::vector<std::string> Lines(const std::string& text, int width) {
  std::vector<std::string> out;
  // WrapText gives offsets and lengths into the text, so the pieces are cut out here to be
  // compared. Fixed ignores its first argument, so nullptr will do for it.
  for (const TextLine& l : inst::WrapText(text, width, Fixed, nullptr)) out.push_back(text.substr(l.start, l.length));
  return out;
}

TEST(ReadmeText, LinesBreakBetweenWordsThatFit) {
  using V = std::vector<std::string>;
  // At 10 pixels a character the widths sit right on the limits: "one two three" has 13 characters
  // and needs 130, so 120 moves the last word down. "one two" needs 70 and fits at 70, but not at
  // 69.
  const struct {
    const char* text;
    int width;
    V lines;
  } cases[] = {
      {"one two three", 130, V{"one two three"}},
      {"one two three", 120, V{"one two", "three"}},
      {"one two three", 70, V{"one two", "three"}},
      {"one two three", 69, V{"one", "two", "three"}},
      {"one   two", 200, V{"one   two"}},
      {"one   two", 40, V{"one", "two"}},                 // blanks after a break are skipped
      {"unbreakable word", 50, V{"unbreakable", "word"}},  // a first word too wide stands alone
      {"a\r\nb\rc\nd", 500, V{"a", "b", "c", "d"}},        // CR LF, CR or LF end a line
      {"a\r\n\r\nb", 500, V{"a", "", "b"}},
      {"para one\r\n", 500, V{"para one"}},
      {"", 500, V{""}},
      {"word", 0, V{"word"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.text << " at " << c.width;
}

TEST(ReadmeText, TheLineHoldingAnOffset) {
  std::string text = "one two three four";
  // A line of 80 pixels holds 8 characters and "three four" needs 10, so the lines start at
  // offsets 0, 8 and 14.
  std::vector<TextLine> lines = inst::WrapText(text, 80, Fixed, nullptr);
  ASSERT_EQ(lines.size(), 3u);  // "one two", "three", "four"
  EXPECT_EQ(inst::LineAt(lines, 0), 0u);
  EXPECT_EQ(inst::LineAt(lines, 5), 0u);
  EXPECT_EQ(inst::LineAt(lines, 8), 1u);
  EXPECT_EQ(inst::LineAt(lines, 14), 2u);
  // An offset past the end of the text gives the last line.
  EXPECT_EQ(inst::LineAt(lines, 1000), 2u);
}

TEST(ReadmeText, LoadingKeepsTheTextWithoutItsEnd) {
  plat::ScopedTestEnv env;
  std::string dir = kwtest::ScratchDir();
  std::string text;
  // 0x1A is the DOS end-of-file character. The text stops before the first one, but keeps its last
  // line end.
  kwtest::WriteFileBytes(dir + "A.TXT", "hello\r\n\x1A\x1A\x1A");
  ASSERT_TRUE(inst::LoadReadme(dir + "A.TXT", &text));
  EXPECT_EQ(text, "hello\r\n");
  // The length 12 is given because a string made from the literal alone would stop at the NUL.
  kwtest::WriteFileBytes(dir + "B.TXT", std::string("before\0after", 12));
  ASSERT_TRUE(inst::LoadReadme(dir + "B.TXT", &text));
  EXPECT_EQ(text, "before");

  // The limit itself is excluded: kReadmeLimit - 1 characters load, one more is refused.
  kwtest::WriteFileBytes(dir + "MAX.TXT", std::string(inst::kReadmeLimit - 1, 'x'));
  EXPECT_TRUE(inst::LoadReadme(dir + "MAX.TXT", &text));
  EXPECT_EQ(text.size(), inst::kReadmeLimit - 1);
  kwtest::WriteFileBytes(dir + "LONG.TXT", std::string(inst::kReadmeLimit, 'x'));
  EXPECT_FALSE(inst::LoadReadme(dir + "LONG.TXT", &text));
  EXPECT_FALSE(inst::LoadReadme(dir + "NONE.TXT", &text));
  kwtest::WriteFileBytes(dir + "BAD.TXT", "text");
  env->AddFault({plat::FileOp::kRead, 0, 1, plat::kDosReadFault, -1, ""});
  EXPECT_FALSE(inst::LoadReadme(dir + "BAD.TXT", &text));
  // Checked after the failed read, so a file left open on that path would show here.
  EXPECT_EQ(env->openFiles(), 0);
}

}  // namespace
