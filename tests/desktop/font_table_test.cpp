// The font table and the arithmetic by which point sizes become heights.
#include "desktop/font_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "desktop/forms_run.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

// Hands out numbered fonts and counts those not yet destroyed.
struct CountingMaker {
  static std::set<std::uintptr_t> live;
  static std::uintptr_t next;
  static std::string lastFace;
  static void* Create(void*, const char* face, unsigned, unsigned) {
    lastFace = face;
    live.insert(++next);
    return reinterpret_cast<void*>(next);
  }
  static void Destroy(void* font) { EXPECT_EQ(live.erase(reinterpret_cast<std::uintptr_t>(font)), 1u) << "twice"; }
};
std::set<std::uintptr_t> CountingMaker::live;
std::uintptr_t CountingMaker::next = 0;
std::string CountingMaker::lastFace;
const kw::FontMaker kCounting = {CountingMaker::Create, CountingMaker::Destroy};

class FontTableTest : public DesktopTest {
 protected:
  void SetUp() override {
    CountingMaker::live.clear();
    kw::SetFontMaker(&kCounting);
    DesktopTest::SetUp();
  }
  void TearDown() override {
    DesktopTest::TearDown();
    EXPECT_TRUE(CountingMaker::live.empty()) << "fonts left";
    kw::SetFontMaker(nullptr);
  }
};

TEST_F(FontTableTest, OneEntryPerFaceSizeAndStyle) {
  kw::FontEntry* bold = kw::FindOrCreateFont(nullptr, "Helv", 10, kw::kFontBold);
  EXPECT_EQ(kw::FindOrCreateFont(nullptr, "Helv", 10, kw::kFontBold), bold);
  EXPECT_EQ(kw::FindOrCreateFont(nullptr, "helv", 10, kw::kFontBold), bold);
  EXPECT_NE(kw::FindOrCreateFont(nullptr, "Helv", 10, 0), bold);
  EXPECT_NE(kw::FindOrCreateFont(nullptr, "Helv", 12, kw::kFontBold), bold);
  EXPECT_EQ(kw::FindFontEntry("HELV", 10, kw::kFontBold), bold);
  EXPECT_EQ(kw::FindFontEntry("Tms Rmn", 10, 0), nullptr);
  EXPECT_TRUE(bold->hFont);
  EXPECT_EQ(kw::FontEntryCount(), 4u);  // the default Helv 8 first
  EXPECT_EQ(kw::FirstFontEntry(), kw::pDefaultFont);
  EXPECT_STREQ(kw::pDefaultFont->szFace, "Helv");
  EXPECT_EQ(kw::pDefaultFont->nPoints, 8);
  EXPECT_EQ(kw::pDefaultFont->wStyle, 0);
}

TEST_F(FontTableTest, ALongFaceIsCutToItsField) {
  const std::string face(40, 'F');
  kw::FontEntry* e = kw::FindOrCreateFont(nullptr, face.c_str(), 10, 0);
  EXPECT_EQ(std::string(e->szFace), face.substr(0, kw::kFontFaceMax));
  EXPECT_EQ(kw::FindOrCreateFont(nullptr, face.c_str(), 10, 0), e);
}

TEST_F(FontTableTest, RecreatingMakesEveryFontAgain) {
  kw::FontEntry* e = kw::FindOrCreateFont(nullptr, "Courier", 12, 0);
  void* before = e->hFont;
  kw::RecreateAllFonts(nullptr);
  EXPECT_NE(e->hFont, before);
  EXPECT_EQ(CountingMaker::live.size(), kw::FontEntryCount());
}

// Every clearing of the application frees the fonts its objects used: a
// hundred opens leave no more fonts than the last one made.
TEST_F(FontTableTest, ClearingFreesTheFonts) {
  for (int i = 0; i < 100; ++i) {
    kw::NewApplication();
    for (unsigned points : {8u, 10u, 12u, 14u}) kw::FindOrCreateFont(nullptr, "Tms Rmn", points, kw::kFontItalic);
    ASSERT_EQ(CountingMaker::live.size(), 5u) << "after open " << i;
  }
  EXPECT_EQ(kw::pDefaultFont, kw::FindFontEntry("Helv", 8, 0));
  // The model's table is this one.
  const kw::FormFontOps* ops = kw::FormFonts();
  ASSERT_TRUE(ops);
  EXPECT_EQ(ops->defaultFont(), kw::pDefaultFont);
  EXPECT_EQ(ops->findOrCreate("tms rmn", 10, kw::kFontItalic), kw::FindFontEntry("Tms Rmn", 10, kw::kFontItalic));
}

TEST(FontSizeTest, RasterSizesRoundHalfUp) {
  // At 96 dots per inch: 13 pixels less 2 of leading are 8.25 points.
  EXPECT_EQ(kw::RasterFontPoints(13, 2, 96), 8);
  EXPECT_EQ(kw::RasterFontPoints(16, 2, 96), 11);  // 10.5 rounds up
  EXPECT_EQ(kw::RasterFontPoints(16, 0, 96), 12);
  EXPECT_EQ(kw::RasterFontPoints(16, 2, 0), 0);
}

TEST(FontSizeTest, ScalableHeights) {
  struct Case {
    int points, dpi, height, leading;
    bool bare;
    int want;
  } cases[] = {
      {10, 96, 16, 3, false, 16},  // 13 pixels of characters, scaled by 16 / 13
      {12, 96, 19, 3, false, 19},
      {10, 96, 16, 0, false, 13},
      {10, 96, 13, 0, true, 15},   // a bare face: 2 points more at 10 points
      {12, 96, 16, 0, true, 17},   // and 1 point more at 12
      {8, 96, 11, 0, true, 10},
      // A face that reports all leading (or no height) cannot divide by it.
      {10, 96, 3, 3, false, 13},
      {10, 96, 0, 0, false, 13},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kw::ScalableFontHeight(c.points, c.dpi, c.height, c.leading, c.bare), c.want)
        << c.points << " " << c.height << " " << c.leading;
  EXPECT_EQ(kw::PointHeight(8, 96), 10);
}

// A raster face with sizes 8, 10 and 12 at the screen's resolution lists
// them once each in order; a scalable face lists the eleven standard sizes.
TEST(FontSizeTest, TheSizesOfAFace) {
  std::vector<int> raster;
  struct Font {
    int height, leading;
    bool aspect;
  } fonts[] = {{16, 3, true}, {13, 2, true}, {19, 3, true}, {13, 2, true}, {40, 3, false}};
  for (const Font& f : fonts) EXPECT_TRUE(kw::AddFontSizes(&raster, true, f.aspect, f.height, f.leading, 96));
  EXPECT_EQ(raster, (std::vector<int>{8, 10, 12}));
  std::vector<int> scalable;
  EXPECT_FALSE(kw::AddFontSizes(&scalable, false, false, 16, 3, 96));
  EXPECT_EQ(scalable, (std::vector<int>{6, 8, 10, 12, 14, 16, 18, 20, 24, 32, 40}));
}

}  // namespace
}  // namespace kwtest
