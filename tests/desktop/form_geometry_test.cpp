// The arithmetic of form windows with a cell of 8 by 16, a title bar of 18
// and scroll bars of 16 pixels.
#include "desktop/form_geometry.h"

#include <gtest/gtest.h>

#include "desktop/shell_state.h"
#include "model/app/field.h"
#include "model/values/value.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

using kw::ComputeFormWindowPlace;
using kw::PixRect;

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { kw::gShell = kw::ShellState(); }
  void TearDown() override { kw::gShell = kw::ShellState(); }
};

TEST_F(GeometryTest, CellsToPixels) {
  EXPECT_EQ(kw::CellRectToPixels(1, 1, 1, 1, 0, 0), (PixRect{-1, -1, 8, 16}));
  EXPECT_EQ(kw::CellRectToPixels(3, 2, 10, 2, 0, 0), (PixRect{15, 15, 96, 48}));
  // Scrolled two cells right and one down.
  EXPECT_EQ(kw::CellRectToPixels(3, 2, 10, 2, 2, 1), (PixRect{-1, -1, 80, 32}));
}

TEST_F(GeometryTest, FormWindowPlaces) {
  struct Case {
    const char* name;
    int cx, cy, xPos, yPos, W, H;
    bool move, centre;
    int x, y, w, h, hRange, vRange;
    bool scrolls, centred, moved;
  } cases[] = {
      // 40 x 10 cells are 320 x 178 with the title bar.
      {"unset position centres", 40, 10, -1, -1, 801, 601, true, false, 239, 210, 320, 178, 0, 0, false, true, true},
      {"a stored position that fits stays", 40, 10, 20, 30, 801, 601, true, false, 20, 30, 320, 178, 0, 0, false, false,
       true},
      {"without the move flag nothing moves", 40, 10, 20, 30, 801, 601, false, false, 20, 30, 320, 178, 0, 0, false,
       false, false},
      {"centre on request", 40, 10, 20, 30, 801, 601, false, true, 239, 210, 320, 178, 0, 0, false, true, true},
      {"sticking out at the stored position centres", 40, 10, 700, 30, 801, 601, true, false, 239, 210, 320, 178, 0, 0,
       false, true, true},
      // 100 cells in a main window 80 cells wide: the whole width, scrolling
      // 0..99, and the horizontal bar's height more.
      {"wider than the main window", 100, 10, -1, -1, 641, 601, true, false, -1, 203, 641, 193, 99, 0, true, true,
       true},
      {"higher than the main window", 40, 50, -1, -1, 801, 601, true, false, 232, -1, 335, 601, 0, 49, true, true, true},
      {"wider, and too high for the bar", 100, 36, -1, -1, 641, 590, true, false, -1, -1, 641, 590, 99, 35, true, true,
       true},
  };
  for (const Case& c : cases) {
    kw::FormWindowPlace p = ComputeFormWindowPlace(c.cx, c.cy, c.xPos, c.yPos, c.W, c.H, c.move, c.centre);
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
    EXPECT_EQ(p.w, c.w) << c.name;
    EXPECT_EQ(p.h, c.h) << c.name;
    EXPECT_EQ(p.hRange, c.hRange) << c.name;
    EXPECT_EQ(p.vRange, c.vRange) << c.name;
    EXPECT_EQ(p.scrolls, c.scrolls) << c.name;
    EXPECT_EQ(p.centred, c.centred) << c.name;
    EXPECT_EQ(p.move, c.moved) << c.name;
  }
}

// Keyboard and bar scrolling never leave the form's cells, and a form
// smaller than its window never scrolls to a negative origin.
TEST_F(GeometryTest, ScrollTargets) {
  struct Case {
    unsigned code;
    int thumb, current, page, cells, to;
    bool last;
  } cases[] = {
      {kw::kScrollLineUp, 0, 5, 10, 100, 4, true},
      {kw::kScrollLineUp, 0, 0, 10, 100, 0, true},
      {kw::kScrollLineDown, 0, 5, 10, 100, 6, false},
      {kw::kScrollLineDown, 0, 90, 10, 100, 90, false},
      {kw::kScrollLineDown, 0, 0, 30, 20, 0, false},
      {kw::kScrollPageUp, 0, 5, 10, 100, 0, true},
      {kw::kScrollPageDown, 0, 5, 10, 100, 15, false},
      {kw::kScrollPageDown, 0, 85, 10, 100, 90, false},
      {kw::kScrollPageDown, 0, 0, 30, 20, 0, false},
      {kw::kScrollThumbPosition, 3, 5, 10, 100, 3, true},
      {kw::kScrollThumbPosition, 95, 5, 10, 100, 90, false},
      {kw::kScrollThumbPosition, 7, 0, 30, 20, 0, false},
  };
  for (const auto& c : cases) {
    bool last = !c.last;
    EXPECT_EQ(kw::ScrollTarget(c.code, c.thumb, c.current, c.page, c.cells, &last), c.to)
        << c.code << " from " << c.current;
    EXPECT_EQ(last, c.last) << c.code << " from " << c.current;
  }
  bool last = false;
  EXPECT_EQ(kw::ScrollTarget(8 /* SB_ENDSCROLL */, 0, 5, 10, 100, &last), -1);
}

TEST_F(GeometryTest, ScrollToShowAPlacement) {
  EXPECT_EQ(kw::ScrollToShow(0, 5, 10, 20), 0);    // visible already
  EXPECT_EQ(kw::ScrollToShow(0, 25, 10, 20), 14);  // right of the window
  EXPECT_EQ(kw::ScrollToShow(20, 5, 10, 20), 4);   // left of it
  EXPECT_EQ(kw::ScrollToShow(0, 1, 40, 20), 0);    // wider than the window: its start shows
}

TEST_F(GeometryTest, EditorSizesAndSnapping) {
  const PixRect value{24, 15, 104, 32};
  EXPECT_EQ(kw::EditorColumns(value, false), 9);
  EXPECT_EQ(kw::EditorColumns(value, true), 9);  // (80 - 2 - 1) / 8
  EXPECT_EQ(kw::EditorColumns(PixRect{0, 0, 8, 17}, false), 0);
  EXPECT_EQ(kw::EditorRows(value), 1);
  EXPECT_EQ(kw::EditorRows(PixRect{0, 0, 80, 16}), 0);
  EXPECT_EQ(kw::SnapValueRect(PixRect{24, 15, 107, 32}, false), (PixRect{24, 15, 105, 32}));
  EXPECT_EQ(kw::SnapValueRect(PixRect{24, 15, 107, 32}, true), (PixRect{26, 15, 107, 32}));
}

// A Selection List of 9 values shows 6 rows with a scroll bar; near the
// main window's edges it is pushed back inside.
TEST_F(GeometryTest, ListEditorPlaces) {
  kw::ListEditorPlace p = kw::ComputeListEditorPlace(PixRect{100, 100, 200, 117}, 9, 800, 600);
  EXPECT_EQ(p.rows, 6);
  EXPECT_TRUE(p.border);
  EXPECT_TRUE(p.vscroll);
  EXPECT_EQ(p.x, 115);  // two cells right, one pixel left
  EXPECT_EQ(p.y, 101);
  EXPECT_EQ(p.cx, 116);  // 100 and a scroll bar
  EXPECT_EQ(p.cy, 98);   // 6 rows, the border pixel and one more
  // A value area that holds the whole list keeps inside it.
  kw::ListEditorPlace inside = kw::ComputeListEditorPlace(PixRect{100, 100, 200, 200}, 3, 800, 600);
  EXPECT_FALSE(inside.border);
  EXPECT_FALSE(inside.vscroll);
  EXPECT_EQ(inside.x, 101);
  EXPECT_EQ(inside.cx, 97);
  // At the bottom right corner: shifted up and left.
  kw::ListEditorPlace corner = kw::ComputeListEditorPlace(PixRect{700, 560, 800, 577}, 9, 800, 600);
  EXPECT_EQ(corner.x + corner.cx, 800 - 1);
  EXPECT_EQ(corner.y + corner.cy, 600 + 1 + 1);
  EXPECT_LT(corner.y, 560);
  // In a main window smaller than the list: never past its left or top edge.
  kw::ListEditorPlace tiny = kw::ComputeListEditorPlace(PixRect{10, 10, 200, 27}, 9, 100, 50);
  EXPECT_EQ(tiny.x, -1);
  EXPECT_EQ(tiny.y, 1);
  EXPECT_EQ(tiny.cx, 100);
  EXPECT_EQ(tiny.cy, 51);
}

class VisibleTest : public DesktopTest {};

// The placement to focus at a scroll position: a blank field without a tree
// first, then any field without a tree, then any; first or last of that pass.
TEST_F(VisibleTest, FindVisiblePlacement) {
  kw::Moniker form = Form("F", 60, 20);
  kw::Moniker a = Field("A"), b = Field("B"), c = Field("C"), g = Field("G");
  kw::Moniker pa = Place(form, a, 2, 2, 10, 1);
  kw::Moniker pb = Place(form, b, 2, 4, 10, 1);
  kw::Moniker pc = Place(form, c, 2, 6, 10, 1);
  kw::Moniker pg = Place(form, g, 2, 8, 10, 1);
  kw::Moniker far = Place(form, Field("Far"), 50, 2, 10, 1);
  Formula(g, "1");
  EXPECT_EQ(kw::FindVisiblePlacement(form, 0, 0, 40, 20, false), pa);
  EXPECT_EQ(kw::FindVisiblePlacement(form, 0, 0, 40, 20, true), pc);
  kw::FieldEnterValue(a, kw::ValueFromText("1"));
  kw::FieldEnterValue(b, kw::ValueFromText("1"));
  kw::FieldEnterValue(c, kw::ValueFromText("1"));
  EXPECT_EQ(kw::FindVisiblePlacement(form, 0, 0, 40, 20, false), pa) << "no blank one: any without a tree";
  EXPECT_EQ(kw::FindVisiblePlacement(form, 0, 6, 40, 20, false), pg) << "only the tree's field shows";
  EXPECT_EQ(kw::FindVisiblePlacement(form, 45, 0, 40, 20, false), far);
  EXPECT_EQ(kw::FindVisiblePlacement(form, 0, 0, 5, 20, false), 0u) << "none wholly visible";
  EXPECT_TRUE(kw::IsPlacementVisible(pb, 0, 0, 11, 4));
  EXPECT_FALSE(kw::IsPlacementVisible(pb, 0, 0, 10, 4));
  EXPECT_FALSE(kw::IsPlacementVisible(pb, 0, 4, 40, 20));
}

}  // namespace
}  // namespace kwtest
