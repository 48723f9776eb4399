// KANDEL's menus, accelerator tables, icon and splash pictures as the
// resource compiler left them in the program.
#include <gtest/gtest.h>

#include <set>

#include "desktop/command_table.h"
#include "desktop/splash.h"
#include "tests/desktop/expected_menus.h"
#include "tests/desktop/menu_dump.h"

namespace {

HINSTANCE Self() { return GetModuleHandleA(nullptr); }

TEST(Resources, MenusOfEveryMode) {
  for (const kwgui::ExpectedMode& m : kwgui::kExpectedModes) {
    HMENU menu = LoadMenuA(Self(), m.name);
    ASSERT_TRUE(menu) << m.name;
    EXPECT_EQ(kwgui::DumpMenu(menu, false), m.menu) << m.name;
    DestroyMenu(menu);
  }
}

TEST(Resources, AcceleratorsOfEveryMode) {
  for (const kwgui::ExpectedMode& m : kwgui::kExpectedModes) {
    HACCEL table = LoadAcceleratorsA(Self(), m.name);
    ASSERT_TRUE(table) << m.name;
    EXPECT_EQ(kwgui::DumpAccelerators(table), m.accelerators) << m.name;
  }
}

// Every id a menu or key sends is a table command or a help request.
TEST(Resources, EveryCommandIdIsDispatched) {
  std::set<unsigned> ids;
  for (const kwgui::ExpectedMode& m : kwgui::kExpectedModes) {
    HMENU menu = LoadMenuA(Self(), m.name);
    std::string dump = kwgui::DumpMenu(menu, false);
    DestroyMenu(menu);
    for (std::size_t at = dump.find(" = "); at != std::string::npos; at = dump.find(" = ", at + 3))
      ids.insert(static_cast<unsigned>(std::stoul(dump.substr(at + 3))));
  }
  ASSERT_FALSE(ids.empty());
  for (unsigned id : ids) {
    EXPECT_TRUE(id < CMD_TABLE_SIZE || (id >= CMD_HELP_FIRST && id <= CMD_HELP_INDEX)) << id;
  }
}

TEST(Resources, IconInBothSizes) {
  for (int size : {32, 16}) {
    HICON icon = static_cast<HICON>(LoadImageA(Self(), "DFICON", IMAGE_ICON, size, size, 0));
    ASSERT_TRUE(icon) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, size);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

SIZE BitmapSize(const char* name) {
  HBITMAP bmp = LoadBitmapA(Self(), name);
  BITMAP bm{};
  if (bmp) {
    GetObjectA(bmp, sizeof bm, &bm);
    DeleteObject(bmp);
  }
  return {bm.bmWidth, bm.bmHeight};
}

// The small picture fits the client area of a maximised window on a 640 x 350
// screen; the large one is bigger in both directions.
TEST(Resources, SplashPicturesOfTwoSizes) {
  SIZE v = BitmapSize("VSPLASH");
  SIZE e = BitmapSize("ESPLASH");
  ASSERT_GT(v.cx, 0);
  ASSERT_GT(e.cx, 0);
  EXPECT_GT(v.cx, e.cx);
  EXPECT_GT(v.cy, e.cy);
  EXPECT_LE(e.cx, 640);
  EXPECT_LE(e.cy, 350 - 60);
  EXPECT_LE(v.cx, 640);
  EXPECT_LE(v.cy, 480 - 60);
}

TEST(Resources, SplashPictureForTheScreen) {
  struct Case {
    int cx, cy;
    const char* name;
  } cases[] = {
      {640, 350, "ESPLASH"}, {640, 480, "VSPLASH"}, {800, 600, "VSPLASH"},
      {720, 348, "ESPLASH"}, {721, 348, "VSPLASH"}, {640, 479, "ESPLASH"},
  };
  for (const Case& c : cases) EXPECT_STREQ(kw::SplashBitmapName(c.cx, c.cy), c.name) << c.cx << "x" << c.cy;
}

}  // namespace
