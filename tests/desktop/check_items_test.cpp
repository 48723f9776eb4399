// Check Boxes, True/False and Button fields on forms and in the Scratchpad,
// over the recording window layer: layout, keys, clicks and what is stored.
#include "desktop/check_items.h"

#include <gtest/gtest.h>

#include <set>

#include "desktop/button_field.h"
#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/text_block.h"
#include "model/app/app_file.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/values/value.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

class CheckItemsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    form_ = Form("F", 40, 12);
  }
  void Values(Moniker field, std::initializer_list<const char*> texts, bool asText = true) {
    LocalValueNode* list = nullptr;
    for (const char* t : texts) {
      auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
      node->mkValue = asText ? ValueFromString(t) : ValueFromText(t);
      LocalListAppend(&list, node);
    }
    FieldSetValueList(field, list);
  }
  CheckRing* RingOfPlacement(Moniker p) { return RingOf(ObjectPtr(p)->mkExtra); }
  // Columns and rows in use: the distinct lefts and tops of the items.
  std::pair<std::size_t, std::size_t> Grid(const CheckRing* ring) {
    std::set<int> lefts, tops;
    for (const CheckItem& i : ring->items) {
      lefts.insert(i.rc.left);
      tops.insert(i.rc.top);
    }
    return {lefts.size(), tops.size()};
  }
  std::vector<bool> Checked(const CheckRing* ring) {
    std::vector<bool> on;
    for (const CheckItem& i : ring->items) on.push_back((i.wFlags & kItemChecked) != 0);
    return on;
  }
  WinHandle FormWindow() { return FormPtr(form_)->hWnd; }
  // A key on the form window, as its window procedure passes it.
  void FormKey(unsigned key, bool shift = false) { CheckEditorKey(FormWindow(), key, shift); }
  // The centre of an item's box (its text starts right of it).
  std::pair<int, int> BoxOf(const CheckItem& item) { return {item.rc.left + 2, item.rc.top + 2}; }
  Moniker form_ = 0;
};

// 5 values whose widest text fits twice across a placement 4 cells high
// lie in 2 columns and 3 rows; 7 values do not fit and make a list.
TEST_F(CheckItemsTest, LayoutInColumnsOrNone) {
  struct Case {
    int count, cx, cy;
    std::size_t columns, rows;  // 0, 0: no boxes
  };
  const Case cases[] = {{5, 10, 4, 2, 3}, {7, 10, 4, 0, 0}, {5, 38, 9, 1, 5}};
  const char* names[] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " values in " << c.cx << "x" << c.cy);
    Moniker f = Field(("C" + std::to_string(++n)).c_str());
    LocalValueNode* list = nullptr;
    for (int i = 0; i < c.count; ++i) {
      auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
      node->mkValue = ValueFromString(names[i]);
      LocalListAppend(&list, node);
    }
    FieldSetValueList(f, list);
    Moniker form = Form(("Form" + std::to_string(n)).c_str(), 40, 12);
    Moniker p = Place(form, f, 2, 2, c.cx, c.cy, FormatCheckBoxes);
    FormShow(form, kShowGoal);
    CheckRing* ring = RingOfPlacement(p);
    if (c.columns == 0) {
      EXPECT_EQ(ring, nullptr);
      continue;
    }
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->items.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(Grid(ring), std::make_pair(c.columns, c.rows));
    EXPECT_EQ(ring->items[1].text, "A2");
    FormHide(form);
    EXPECT_EQ(ObjectPtr(p)->mkExtra, 0u) << "a hidden form keeps no check items";
  }
}

TEST_F(CheckItemsTest, RightAlignmentPacksAgainstTheRightEdge) {
  Moniker left = Field("L"), right = Field("R");
  Values(left, {"A1", "A2"});
  Values(right, {"A1", "A2"});
  Moniker pl = Place(form_, left, 2, 2, 38, 4, FormatCheckBoxes);
  Moniker pr = Place(form_, right, 2, 6, 38, 4, FormatCheckBoxes);
  ObjectSetAlignment(pr, kAlignRight);
  FormShow(form_, kShowGoal);
  const CheckRing* l = RingOfPlacement(pl);
  const CheckRing* r = RingOfPlacement(pr);
  ASSERT_TRUE(l && r);
  // The placement's right edge is 8 * 39 = 312, less half a character (3).
  EXPECT_EQ(r->items.back().rc.right, 312 - 3);
  EXPECT_LT(l->items.back().rc.right, 150);
  EXPECT_EQ(r->items[1].rc.left - r->items[0].rc.left, l->items[1].rc.left - l->items[0].rc.left);
}

// The user's choices by the keyboard, and what each stores.
TEST_F(CheckItemsTest, KeysCheckMoveAndStore) {
  Moniker c = Field("Colour");
  Values(c, {"Red", "Green", "Blue"});
  Moniker pc = Place(form_, c, 2, 2, 38, 5, FormatCheckBoxes);
  Place(form_, Field("Next"), 2, 8, 20, 1);
  ShowOpenedApplication();
  ASSERT_EQ(gEditor.mkEditorField, c);
  EXPECT_EQ(gEditor.kind, EditorKind::kCheck);
  EXPECT_EQ(layer.focus, FormWindow()) << "the form window takes the keys";
  CheckRing* ring = RingOfPlacement(pc);
  EXPECT_EQ(FocusedCheckItem(ring), 0);

  FormKey(kVkTab);  // nothing checked on a blank field: nothing stored
  EXPECT_EQ(FieldGetValue(c), 0u);
  EXPECT_FALSE(fAppModified);
  ShiftTab();
  ASSERT_EQ(gEditor.mkEditorField, c);

  FormKey(kVkLeft);  // from the first to the last
  EXPECT_EQ(FocusedCheckItem(ring), 2);
  FormKey(kVkRight);
  FormKey(kVkDown);
  EXPECT_EQ(FocusedCheckItem(ring), 1);
  FormKey(kVkSpace);
  EXPECT_EQ(Checked(ring), (std::vector<bool>{false, true, false}));
  FormKey(kVkEscape);  // the stored value (none) shows again
  EXPECT_EQ(Checked(ring), (std::vector<bool>{false, false, false}));
  CheckEditorLetter(FormWindow(), 'b');
  EXPECT_EQ(FocusedCheckItem(ring), 2);
  CheckEditorLetter(FormWindow(), 'x');
  EXPECT_EQ(FocusedCheckItem(ring), 2) << "no item begins with x";
  FormKey(kVkSpace);
  FormKey(kVkTab);
  EXPECT_EQ(ValueText(c), "Blue");
  EXPECT_TRUE(fAppModified);
  EXPECT_EQ(Checked(ring), (std::vector<bool>{false, false, true}));

  // Tabbing through it again changes nothing and marks nothing.
  ShiftTab();
  ASSERT_EQ(gEditor.mkEditorField, c);
  EXPECT_EQ(FocusedCheckItem(ring), 2) << "the checked box has the focus";
  fAppModified = false;
  FormKey(kVkTab);
  EXPECT_FALSE(fAppModified);
  EXPECT_EQ(ValueText(c), "Blue");
}

TEST_F(CheckItemsTest, EnterOnNothingCheckedStoresAnEmptyText) {
  Moniker c = Field("Colour");
  Values(c, {"Red", "Green"});
  Place(form_, c, 2, 2, 38, 5, FormatCheckBoxes);
  ShowOpenedApplication();
  ASSERT_EQ(gEditor.kind, EditorKind::kCheck);
  EndFieldEditor(kEndEnter);
  ASSERT_NE(FieldGetValue(c), 0u);
  EXPECT_EQ(ValueText(c), "");
}

// A value list of texts that look like numbers: the choice stays a text, so
// its box stays checked and the value is the list's own.
TEST_F(CheckItemsTest, AChoiceIsStoredAsTheValueItStandsFor) {
  Moniker c = Field("Code");
  Values(c, {"007", "010"});
  Moniker pc = Place(form_, c, 2, 2, 38, 5, FormatCheckBoxes);
  ShowOpenedApplication();
  FormKey(kVkDown);
  FormKey(kVkReturn);
  const Moniker v = FieldGetValue(c);
  ASSERT_NE(v, 0u);
  EXPECT_EQ(ValueTextOf(v), "010");
  EXPECT_EQ(ValueDisplayText(v, false, FormatGeneral, 0), "010") << "not the number 10";
  EXPECT_EQ(Checked(RingOfPlacement(pc)), (std::vector<bool>{false, true}));
}

// A click on a box stores at once and goes on like Enter; on the item's
// text it does nothing.
TEST_F(CheckItemsTest, ClicksOnBoxesStore) {
  Moniker a = Field("First"), c = Field("Colour");
  Place(form_, a, 2, 2, 20, 1);
  Values(c, {"Red", "Green"});
  Moniker pc = Place(form_, c, 2, 4, 38, 5, FormatCheckBoxes);
  ShowOpenedApplication();
  ASSERT_EQ(gEditor.mkEditorField, a);
  Type("typed");
  CheckRing* ring = RingOfPlacement(pc);
  const CheckItem green = ring->items[1];
  FormClicked(form_, green.rc.right - 2, green.rc.top + 2);  // on the text: the field's editor, no choice
  EXPECT_EQ(ValueText(a), "typed") << "the open editor stored first";
  EXPECT_EQ(gEditor.mkEditorField, c);
  EXPECT_EQ(FieldGetValue(c), 0u);
  const auto [x, y] = BoxOf(green);
  FormClicked(form_, x, y);
  EXPECT_EQ(ValueText(c), "Green");
  EXPECT_EQ(Checked(ring), (std::vector<bool>{false, true}));
}

// A True/False box: Space toggles, Tab stores Yes or No.
TEST_F(CheckItemsTest, TrueFalseTogglesAndStoresYesOrNo) {
  Moniker t = Field("Insured");
  Moniker pt = Place(form_, t, 2, 2, 20, 1, FormatTrueFalse);
  Place(form_, Field("Next"), 2, 4, 20, 1);
  ShowOpenedApplication();
  ASSERT_EQ(gEditor.kind, EditorKind::kCheck);
  CheckRing* ring = RingOfPlacement(pt);
  ASSERT_EQ(ring->items.size(), 1u);
  EXPECT_EQ(ring->items[0].text, "Insured") << "the box carries the field's name";
  FormKey(kVkSpace);
  FormKey(kVkTab);
  EXPECT_TRUE(ValueIsYes(FieldGetValue(t)));
  ShiftTab();
  EXPECT_EQ(Checked(ring), (std::vector<bool>{true}));
  FormKey(kVkSpace);  // a checked box unchecks
  FormKey(kVkTab);
  EXPECT_EQ(ValueText(t), pszNo);
}

// A field on no form with values that fit is asked as check boxes in the Scratchpad.
TEST_F(CheckItemsTest, ScratchpadShowsCheckBoxes) {
  Moniker goal = Field("Goal"), asked = Field("Size");
  Place(form_, goal, 2, 2, 20, 1);
  Values(asked, {"1", "2"}, false);
  Tree(goal, asked, {{"=1", "little"}, {"=2", "big"}});
  ShowOpenedApplication();
  ASSERT_EQ(gEditor.mkEditorField, asked);
  ASSERT_EQ(gEditor.kind, EditorKind::kCheck);
  CheckRing* ring = RingOf(gEditor.pScratchChecks);
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->items.size(), 2u);
  CheckEditorKey(layer.Scratchpad(), kVkRight, false);
  CheckEditorKey(layer.Scratchpad(), kVkReturn, false);
  EXPECT_EQ(ValueText(goal), "big");
  EXPECT_EQ(gEditor.pScratchChecks, 0u) << "the Scratchpad's boxes go with its editor";
}

class ButtonTest : public CheckItemsTest {
 protected:
  void SetUp() override {
    CheckItemsTest::SetUp();
    b_ = Field("Go");
    pb_ = Place(form_, b_, 2, 2, 10, 2, FormatButton);
    FieldSetFlags(b_, FF_BUTTON, 0);
    Formula(b_, "@MESSAGE(\"pressed\")");
    Place(form_, Field("Next"), 2, 5, 20, 1);
  }
  int Boxes() const { return static_cast<int>(env.boxes().size()); }
  Moniker b_ = 0, pb_ = 0;
};

TEST_F(ButtonTest, PressingRunsTheTreeEachTime) {
  ShowOpenedApplication();
  const WinHandle button = reinterpret_cast<WinHandle>(ObjectPtr(pb_)->mkExtra);
  ASSERT_TRUE(button);
  EXPECT_EQ(layer.Of(button).kind, "button");
  EXPECT_EQ(layer.Of(button).title, "Go");
  EXPECT_EQ(layer.Of(button).id, b_);
  // Pressed, dragged off (released) and back: the conclusion runs twice, No in between.
  ButtonStateChanged(b_, true);
  EXPECT_EQ(Boxes(), 1);
  ButtonStateChanged(b_, false);
  EXPECT_EQ(ValueText(b_), pszNo);
  EXPECT_TRUE(fAppModified);
  ButtonStateChanged(b_, true);
  EXPECT_EQ(Boxes(), 2);
  ButtonStateChanged(b_, true);  // still down: nothing more
  EXPECT_EQ(Boxes(), 2);
  ButtonStateChanged(b_, false);
  EXPECT_FALSE(ButtonIsDown());
  EXPECT_EQ(ValueText(b_), pszNo);
}

// The conclusion's message box lets the release arrive while the press
// still runs: it waits for the press to end.
TEST_F(ButtonTest, AReleaseDuringTheConclusionWaits) {
  ShowOpenedApplication();
  bool downDuringBox = false;
  env.onBox = [&] {
    ButtonStateChanged(b_, false);
    downDuringBox = ButtonIsDown();
  };
  ButtonStateChanged(b_, true);
  env.onBox = nullptr;
  EXPECT_TRUE(downDuringBox) << "released inside the press";
  EXPECT_FALSE(ButtonIsDown());
  EXPECT_EQ(ValueText(b_), pszNo);
  EXPECT_EQ(Boxes(), 1);
}

TEST_F(ButtonTest, TabAndEnterPassOn) {
  ShowOpenedApplication();
  EXPECT_EQ(ButtonKey(kVkSpace), 0u);
  EXPECT_EQ(ButtonKey(kVkTab), kVkTab);
  EXPECT_EQ(gEditor.startText, pszNo);
}

}  // namespace
}  // namespace kwtest
