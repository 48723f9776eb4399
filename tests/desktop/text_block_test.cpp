// The text painter over a fixed-width device: 8 pixels a character, 16 a line.
#include "desktop/text_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop/fake_windows.h"

namespace kwtest {
namespace {

using kw::DrawTextBlock;
using kw::PixRect;
using Lines = std::vector<std::string>;

struct Case {
  const char* name;
  const char* text;
  int width, height;  // the rectangle at (0, 0)
  unsigned alignment;
  bool justifySingleLine;
  Lines drawn;  // "x,y:text", "+extra/blanks" while justified
  int used;
};

TEST(TextBlockTest, LayoutTable) {
  const Case cases[] = {
      {"one line", "Hello world", 200, 100, kw::kAlignLeft, false, {"0,0:Hello world"}, 16},
      {"two words justified stay left", "Hello world", 200, 100, kw::kAlignJustified, false, {"0,0:Hello world"}, 16},
      {"one line justified on request", "Hello world", 200, 100, kw::kAlignJustified, true,
       {"0,0:Hello world+112/1"}, 16},
      {"a paragraph stretches all but its last line", "aaa bbb ccc ddd eee", 64, 100, kw::kAlignJustified, false,
       {"0,0:aaa bbb+8/1", "0,16:ccc ddd+8/1", "0,32:eee"}, 48},
      {"a line break ends a paragraph", "aaa\nbbb ccc", 200, 100, kw::kAlignJustified, false,
       {"0,0:aaa", "0,16:bbb ccc"}, 32},
      {"a wide word breaks between characters", "abcdefghij", 32, 100, kw::kAlignLeft, false,
       {"0,0:abc", "0,16:def", "0,32:ghi", "0,48:j"}, 64},
      {"blanks at the start are kept", "  ab\n  cd", 200, 100, kw::kAlignLeft, false, {"0,0:  ab", "0,16:  cd"}, 32},
      {"blanks at a wrap are dropped", "aaa    bbb", 40, 100, kw::kAlignLeft, false, {"0,0:aaa", "0,16:bbb"}, 32},
      {"right alignment keeps a trailing blank", "ab ", 100, 100, kw::kAlignRight, false, {"76,0:ab "}, 16},
      {"right alignment of wrapped lines", "aa bb", 24, 100, kw::kAlignRight, false, {"8,0:aa", "8,16:bb"}, 32},
      {"centred", "ab", 100, 100, kw::kAlignCenter, false, {"42,0:ab"}, 16},
      {"lines below the rectangle are not drawn", "a\nb\nc", 100, 20, kw::kAlignLeft, false, {"0,0:a", "0,16:b"}, 32},
      {"CR LF is one break", "a\r\nb", 100, 100, kw::kAlignLeft, false, {"0,0:a", "0,16:b"}, 32},
      {"LF CR is two", "a\n\rb", 100, 100, kw::kAlignLeft, false, {"0,0:a", "0,32:b"}, 48},
      {"an empty line takes a line's height", "a\n\nb", 100, 100, kw::kAlignLeft, false, {"0,0:a", "0,32:b"}, 48},
      {"nothing for an empty text", "", 100, 100, kw::kAlignLeft, false, {}, 0},
      {"only blanks draw nothing", "   ", 100, 100, kw::kAlignLeft, false, {}, 0},
      // Narrower than one character: still one character a line, never a loop.
      {"a box narrower than a character", "abc", 4, 100, kw::kAlignLeft, false, {"0,0:a", "0,16:b", "0,32:c"}, 48},
      {"a box of no width", "ab cd", 0, 100, kw::kAlignLeft, false,
       {"0,0:a", "0,16:b", "0,32: ", "0,48:c", "0,64:d"}, 80},
  };
  for (const Case& c : cases) {
    FakeTextDevice dev;
    const int used = DrawTextBlock(dev, c.text, PixRect{0, 0, c.width, c.height}, c.alignment, c.justifySingleLine, true);
    EXPECT_EQ(dev.drawn, c.drawn) << c.name;
    EXPECT_EQ(used, c.used) << c.name;
    EXPECT_EQ(dev.Unrestored(), 0) << c.name;
    // Measuring gives the height drawing gives, and draws nothing.
    FakeTextDevice measure;
    EXPECT_EQ(DrawTextBlock(measure, c.text, PixRect{0, 0, c.width, c.height}, c.alignment, c.justifySingleLine, false),
              c.used)
        << c.name;
    EXPECT_TRUE(measure.drawn.empty()) << c.name;
  }
}

TEST(TextBlockTest, StartsBelowTheExternalLeadingAndClipsAtTheBottom) {
  FakeTextDevice dev;
  dev.externalLeading = 2;
  EXPECT_EQ(DrawTextBlock(dev, "a\nb", PixRect{10, 20, 100, 200}, kw::kAlignLeft, false, true), 36);
  EXPECT_EQ(dev.drawn, (Lines{"10,22:a", "10,40:b"}));
  EXPECT_EQ(dev.clipBottoms, (std::vector<int>{200}));
}

// In a mapping mode of its own (here two pixels a unit) the rectangle is
// taken in device pixels, and a line is drawn only when all of it fits.
TEST(TextBlockTest, ScaledMappingDrawsOnlyWholeLines) {
  FakeTextDevice dev;
  dev.scale = 2;
  EXPECT_EQ(DrawTextBlock(dev, "a\nb\nc", PixRect{0, 0, 50, 20}, kw::kAlignLeft, false, true), 32);
  EXPECT_EQ(dev.drawn, (Lines{"0,0:a", "0,16:b"}));
  FakeTextDevice cut;
  cut.scale = 2;
  // 24 units are 48 pixels: the third line would end at 48 and fits.
  EXPECT_EQ(DrawTextBlock(cut, "a\nb\nc\nd", PixRect{0, 0, 50, 24}, kw::kAlignLeft, false, true), 48);
  EXPECT_EQ(cut.drawn, (Lines{"0,0:a", "0,16:b", "0,32:c"}));
}

}  // namespace
}  // namespace kwtest
