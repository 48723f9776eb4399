// Painting forms on a recording canvas: cells of 8 by 16, the default font
// (Helv 8) 6 pixels a character and 13 high.
#include "desktop/form_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/field_editor.h"
#include "desktop/forms_run.h"
#include "desktop/shell_state.h"
#include "desktop/text_block.h"
#include "model/app/field.h"
#include "model/values/value.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

using namespace kw;
using Ops = std::vector<std::string>;

class PaintTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    form_ = Form("F", 40, 10);
  }
  Ops Paint() {
    FakeCanvas canvas;
    canvas.update = update_;
    PaintForm(canvas, form_);
    texts_ = canvas.Texts();
    return canvas.ops;
  }
  // Whether want appears in ops in this order (other lines may come between).
  static bool InOrder(const Ops& ops, const Ops& want) {
    auto at = ops.begin();
    for (const std::string& w : want) {
      at = std::find(at, ops.end(), w);
      if (at == ops.end()) return false;
      ++at;
    }
    return true;
  }
  static bool Has(const Ops& ops, const std::string& line) { return std::find(ops.begin(), ops.end(), line) != ops.end(); }
  static std::string Dump(const Ops& ops) {
    std::string out;
    for (const std::string& o : ops) out += o + "\n";
    return out;
  }
  Moniker form_ = 0;
  PixRect update_{-10000, -10000, 10000, 10000};
  std::vector<std::string> texts_;
};

// A one-row placement at cell (2, 2), 12 cells wide: pixels (7, 15)-(104, 32);
// its label "A" a quarter cell in, its value right of the label.
TEST_F(PaintTest, AFieldWithItsLabelValueAndBorder) {
  Moniker a = Field("A");
  Place(form_, a, 2, 2, 12, 1);
  FieldEnterValue(a, ValueFromText("42"));
  Ops ops = Paint();
  EXPECT_TRUE(InOrder(ops, {"begin", "font Helv 8", "text 9,15:A", "cell font", "text 24,15:42", "pen black",
                            "line 7,15-103,15", "line 103,15-103,31", "line 103,31-7,31", "line 7,31-7,15"}))
      << Dump(ops);
}

TEST_F(PaintTest, ValuesByFormatAndTheOverflowMark) {
  struct Case {
    const char* value;
    unsigned format, places, alignment;
    int cx;
    const char* shown;
  } cases[] = {
      {"42", FormatGeneral, 0, kAlignLeft, 12, "42"},
      {"12345678901", FormatGeneral, 0, kAlignLeft, 12, "##########"},  // 10 characters fit
      {"1234.5", FormatCurrency, 2, kAlignLeft, 10, "########"},  // "$1,234.50 " in 8
      {"1234.5", FormatCurrency, 2, kAlignLeft, 12, "$1,234.50"},  // its trailing blank is not drawn
      {"0.25", FormatPercent, 1, kAlignLeft, 12, "25.0%"},
  };
  int row = 1;
  const char* names[] = {"P", "Q", "R", "S", "T"};
  for (const Case& c : cases) {
    Moniker f = Field(names[row - 1]);
    Moniker p = Place(form_, f, 2, row, c.cx, 1, c.format, c.places);
    ObjectSetAlignment(p, c.alignment);
    FieldEnterValue(f, ValueFromText(c.value));
    ++row;
  }
  Paint();
  std::vector<std::string> values, want;
  for (const std::string& t : texts_)
    if (t.size() > 1) values.push_back(t);  // without the one-letter labels
  for (const Case& c : cases) want.push_back(c.shown);
  EXPECT_EQ(values, want);
}

TEST_F(PaintTest, RightAlignedValuesEndAQuarterCellIn) {
  Moniker a = Field("A");
  Moniker p = Place(form_, a, 2, 2, 12, 1);
  ObjectSetAlignment(p, kAlignRight);
  FieldEnterValue(a, ValueFromText("42"));
  Ops ops = Paint();
  // Right edge 104 less a quarter cell: 102, snapped: the text ends at 102.
  EXPECT_TRUE(Has(ops, "text 86,15:42")) << Dump(ops);
}

TEST_F(PaintTest, AnOverriddenValueHasItsOwnBackground) {
  Moniker a = Field("A"), g = Field("G");
  Place(form_, g, 2, 2, 12, 1);
  Formula(g, "+A + 1");
  FieldEnterValue(g, ValueFromText("7"));  // typed over the tree's value
  ASSERT_TRUE(FieldHasFlag(g, FF_OVERRIDE));
  EXPECT_TRUE(Has(Paint(), "fill 8,16,104,32"));
  FieldRecalculate(g);
  EXPECT_FALSE(Has(Paint(), "fill 8,16,104,32"));
  (void)a;
}

TEST_F(PaintTest, TextsLinesAndBorders) {
  Moniker text = FormAddText(form_, "Hello there", 2, 5, 20, 1);
  ObjectSetBorder(text, 4 | 8);  // top and bottom only
  Moniker rising = FormAddLine(form_, 2, 8, 12, 6);
  Moniker falling = FormAddLine(form_, 2, 6, 12, 8);
  ObjectSetLineStyle(falling, 3);  // 4 pixels: one pixel up and left
  Ops ops = Paint();
  EXPECT_TRUE(InOrder(ops, {"font Helv 8", "text 9,63:Hello there", "cell font", "pen black", "line 7,63-167,63",
                            "line 167,79-7,79"}))
      << Dump(ops);
  EXPECT_FALSE(Has(ops, "line 167,63-167,79")) << "no right edge";
  EXPECT_TRUE(InOrder(ops, {"pen black", "line 7,111-87,79", "pen 4", "line 6,78-86,110"})) << Dump(ops);
  (void)rising;
}

// Boxes and rounded boxes are drawn first, in reverse object order, so the
// first in object order ends on top; fields and texts come after them.
TEST_F(PaintTest, GraphicsFirstInReverseOrder) {
  Moniker a = Field("A");
  Place(form_, a, 2, 2, 12, 1);
  FormAddBox(form_, 1, 1, 5, 3, 3);
  Moniker round = FormAddRoundBox(form_, 10, 1, 5, 3, 0);
  ObjectSetLineStyle(round, 2);
  Ops ops = Paint();
  EXPECT_TRUE(InOrder(ops, {"pen 3", "round 70,-2,111,47 p0 e32x32", "box -1,-1,40,48 p3", "text 9,15:A"}))
      << Dump(ops);
}

TEST_F(PaintTest, OnlyWhatMeetsTheUpdateIsPainted) {
  Place(form_, Field("A"), 2, 2, 12, 1);
  Place(form_, Field("B"), 2, 6, 12, 1);
  update_ = {0, 80, 400, 100};  // row 6 only
  Paint();
  EXPECT_EQ(texts_, (std::vector<std::string>{"B"}));
}

// The frame around the field being edited: solid for a field that takes
// entries, dotted inside for one whose value comes from its tree.
TEST_F(PaintTest, TheEditFrame) {
  Moniker a = Field("A"), g = Field("G");
  Place(form_, a, 2, 2, 12, 1);
  Place(form_, g, 2, 4, 12, 1);
  Formula(g, "+A + 1");
  ShowOpenedApplication();
  ASSERT_TRUE(gEditor.bEditorOpen);
  ASSERT_EQ(gEditor.mkEditorField, a);
  Ops ops = Paint();
  EXPECT_TRUE(InOrder(ops, {"pen caption", "opaque frame 6,14,104,32", "pen caption", "opaque frame 7,15,103,31"}))
      << Dump(ops);
  Type("1");
  Tab();
  ASSERT_EQ(gEditor.mkEditorField, g);
  ops = Paint();
  EXPECT_TRUE(InOrder(ops, {"pen caption", "opaque frame 6,46,104,64", "pen dotted", "opaque frame 7,47,103,63"}))
      << Dump(ops);
  // Tall pixels get the verticals doubled.
  FakeCanvas tall;
  tall.aspectX = 10;
  tall.aspectY = 14;
  DrawEditFrame(tall, form_);
  EXPECT_TRUE(Has(tall.ops, "line 5,46-5,65")) << Dump(tall.ops);
}

// A one-row placement without its name shown still starts its value after
// the name's width.
TEST_F(PaintTest, AHiddenLabelKeepsItsPlace) {
  Moniker a = Field("Amount");
  Moniker p = Place(form_, a, 2, 2, 20, 1);
  ObjectPtr(p)->wAttr = static_cast<std::uint16_t>(ObjectPtr(p)->wAttr & ~kObjDisplayName);
  FieldEnterValue(a, ValueFromText("5"));
  Ops ops = Paint();
  EXPECT_FALSE(Has(ops, "text 9,15:Amount"));
  // "Amount" is 36 pixels, the label 36 + 8 + 1.
  EXPECT_TRUE(Has(ops, "text 54,15:5")) << Dump(ops);
}

}  // namespace
}  // namespace kwtest
