// Forms at run time: show states and titles, completeness, the run-time
// commands and the clearing of the application.
#include "desktop/forms_run.h"

#include <gtest/gtest.h>

#include <random>

#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/form_windows.h"
#include "desktop/pixel_rect.h"
#include "model/app/app_file.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/app/field_links.h"
#include "model/app/field_undo.h"
#include "model/values/value.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

// Which fields told their watchers (the keyed links and DDE partners) of a change.
std::vector<std::string> g_notified;
void Notified(const char*, const char* field) { g_notified.push_back(field); }
bool NotInLink(Moniker) { return false; }
const FieldLinkOps kWatchers = {NotInLink, NotInLink, NotInLink, nullptr, Notified, nullptr};

class FormsRunTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    goal_ = Form("Goal", 40, 10);
    other_ = Form("Other", 40, 10);
    a_ = Field("A");
    b_ = Field("B");
    c_ = Field("C");
    Place(goal_, a_, 2, 2, 20, 1);
    Place(goal_, b_, 2, 4, 20, 1);
    Place(other_, c_, 2, 2, 20, 1);
  }
  void TearDown() override {
    SetFieldLinkOps(nullptr);
    g_notified.clear();
    DesktopTest::TearDown();
  }
  static Moniker F(const char* name) { return FieldByName(name); }
  Moniker goal_ = 0, other_ = 0, a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(FormsRunTest, TitlesFollowShowStateAndCompleteness) {
  ShowOpenedApplication();
  EXPECT_EQ(Title(goal_), "Goal (Goal)");
  EXPECT_TRUE(WindowOf(goal_).visible);
  EXPECT_FALSE(WindowOf(other_).visible);
  Type("1");
  Tab();
  Type("2");
  Tab();
  EXPECT_EQ(Title(goal_), "Goal (Complete)");
  GoToField("B");
  Type("");
  EndFieldEditor(0);
  FieldResetValue(b_);
  FieldShowValue(b_, 0);
  UpdateFormCompleteness();
  EXPECT_EQ(Title(goal_), "Goal (Goal)");
}

// The completeness worked out as fields change is the one a full count gives.
TEST_F(FormsRunTest, CompletenessFollowsEveryChange) {
  ShowOpenedApplication();
  std::mt19937 random(7);
  const Moniker fields[] = {a_, b_, c_};
  for (int step = 0; step < 200; ++step) {
    Moniker f = fields[random() % 3];
    if (random() % 3 == 0) {
      FieldResetValue(f);
      FieldShowValue(f, 0);
    } else {
      FieldEnterValue(f, ValueFromText(std::to_string(random() % 4).c_str()));
    }
    UpdateFormCompleteness();
    for (Moniker form : {goal_, other_})
      ASSERT_EQ((FormPtr(form)->wFlags & kFormComplete) != 0, FormIsComplete(form)) << "step " << step;
  }
}

TEST_F(FormsRunTest, FieldFindShowsAHiddenFormAsGoal) {
  ShowOpenedApplication();
  GoToField("C");
  EXPECT_EQ(mkCurrentForm, other_);
  EXPECT_EQ(FormGetShowState(other_), 1u);
  EXPECT_EQ(Title(other_), "Other (Goal)");
  EXPECT_EQ(gEditor.mkEditorField, c_);
  EXPECT_EQ(MonikerListFirst(&mkFormRing), other_) << "in front";
}

TEST_F(FormsRunTest, ResumeShowsTheGoalFormAgainAndKeepsValues) {
  ShowOpenedApplication();
  Type("5");
  Tab();
  GoToField("C");
  CmdResume();
  EXPECT_EQ(ValueText(a_), "5");
  EXPECT_FALSE(WindowOf(other_).visible);
  EXPECT_EQ(mkCurrentForm, goal_);
  EXPECT_EQ(gEditor.mkEditorField, b_) << "the first field still needed";
}

// Clear All resets typed values, recalculates overridden fields and keeps
// link values; a field computed by a tree goes with the fields it needs.
TEST_F(FormsRunTest, ClearAllResetsWhatTheUserTyped) {
  Moniker t = Field("T"), l = Field("L"), o = Field("O");
  Place(goal_, t, 2, 6, 20, 1);
  Place(goal_, l, 2, 7, 20, 1);
  Place(goal_, o, 2, 8, 20, 1);
  Formula(t, "+A*2");
  Formula(o, "+B+1");
  ShowOpenedApplication();
  FieldEnterValue(a_, ValueFromText("3"));
  FieldEnterValue(b_, ValueFromText("4"));
  FieldSetLinkValue(l, ValueFromText("9"));
  FieldEnterValue(o, ValueFromText("100"));  // over its tree
  ASSERT_EQ(ValueText(t), "6");
  ASSERT_TRUE(FieldHasFlag(o, FF_OVERRIDE));
  CmdClearAll();
  EXPECT_EQ(FieldGetValue(a_), 0u);
  EXPECT_EQ(FieldGetValue(b_), 0u);
  EXPECT_EQ(ValueText(l), "9") << "a link value stays";
  EXPECT_FALSE(FieldHasFlag(o, FF_OVERRIDE)) << "an overridden field is computed again";
  EXPECT_NE(ValueText(o), "100");
  EXPECT_NE(ValueText(t), "6") << "reset with the field it needs";
  EXPECT_TRUE(fAppModified);
  EXPECT_EQ(mkCurrentForm, goal_);
  EXPECT_FALSE(UndoEnabled(10));
}

TEST_F(FormsRunTest, ClearAllWithoutAStackLeavesNoCurrentForm) {
  ShowOpenedApplication();
  FormDeleteAll();
  FormCompletenessChanged(0);
  CmdClearAll();
  EXPECT_EQ(mkCurrentForm, 0u);
  EXPECT_FALSE(layer.Of(layer.scratchpad).visible);
}

// Form Clear resets the current form's fields; a field that keeps its
// value is neither reset nor shown blank (its watchers hear nothing).
TEST_F(FormsRunTest, FormClearKeepsWhatItDoesNotReset) {
  Moniker l = Field("L");
  Place(goal_, l, 2, 6, 20, 1);
  ShowOpenedApplication();
  FieldEnterValue(a_, ValueFromText("3"));
  FieldSetLinkValue(l, ValueFromText("9"));
  FieldPtr(a_)->cWatchers = 1;
  FieldPtr(l)->cWatchers = 1;
  SetFieldLinkOps(&kWatchers);
  CmdFormClear();
  EXPECT_EQ(FieldGetValue(a_), 0u);
  EXPECT_EQ(ValueText(l), "9");
  EXPECT_EQ(g_notified, (std::vector<std::string>{"A"}));
  FieldPtr(a_)->cWatchers = 0;
  FieldPtr(l)->cWatchers = 0;
}

TEST_F(FormsRunTest, CalculateComputesAnOverriddenFieldAgain) {
  Moniker t = Field("T");
  Place(goal_, t, 2, 6, 20, 1);
  Formula(t, "+A*2");
  ShowOpenedApplication();
  FieldEnterValue(a_, ValueFromText("3"));
  FieldEnterValue(t, ValueFromText("100"));
  GoToField("T");
  CmdCalculate();
  EXPECT_EQ(ValueText(t), "6");
  EXPECT_FALSE(FieldHasFlag(t, FF_OVERRIDE));
  EXPECT_TRUE(UndoEnabled(10)) << "the overridden value can come back";
}

// The front form, asked by the user to be the goal while it is a prompt,
// becomes one and says so in its title.
TEST_F(FormsRunTest, TheFrontPromptAskedAsGoalIsRetitled) {
  Moniker g = Field("G");
  Place(goal_, g, 2, 6, 20, 1);
  Tree(g, c_, {{"=1", "one"}, {"Otherwise", "other"}});
  FieldEnterValue(a_, ValueFromText("1"));
  FieldEnterValue(b_, ValueFromText("1"));
  ShowOpenedApplication();
  ASSERT_EQ(gEditor.mkEditorField, c_);
  ASSERT_EQ(Title(other_), "Other (Prompt)");
  FormSelectByName("Other");
  EXPECT_EQ(FormGetShowState(other_), 1u);
  EXPECT_EQ(Title(other_), "Other (Goal)");
}

// An application with fields and trees but no form opens too.
TEST_F(FormsRunTest, AnApplicationWithoutFormsOpens) {
  FormDeleteAll();
  Moniker g = Field("G");
  Tree(g, a_, {{"=1", "one"}});
  ShowOpenedApplication();
  EXPECT_EQ(mkCurrentForm, 0u);
  EXPECT_EQ(mkCurrentField, 0u);
  EXPECT_FALSE(gEditor.bEditorOpen);
}

TEST_F(FormsRunTest, NewApplicationClearsEverything) {
  ShowOpenedApplication();
  Type("5");
  Tab();
  FindOrCreateFont(nullptr, "Tms Rmn", 12, 0);
  NewApplication();
  EXPECT_EQ(FieldCount(), 0u);
  EXPECT_EQ(FormCount(), 0u);
  EXPECT_FALSE(gEditor.bEditorOpen);
  EXPECT_EQ(mkCurrentForm, 0u);
  EXPECT_EQ(FontEntryCount(), 1u);
  EXPECT_EQ(FirstFontEntry(), pDefaultFont);
}

// Closing the current form from its system menu hides it and goes back to the goal.
TEST_F(FormsRunTest, SystemMenuCloseHidesTheForm) {
  ShowOpenedApplication();
  GoToField("C");
  FormSysClose(other_);
  EXPECT_FALSE(WindowOf(other_).visible);
  EXPECT_EQ(FormGetShowState(other_), 0u);
  EXPECT_EQ(mkCurrentForm, goal_);
  EXPECT_EQ(gEditor.mkEditorField, a_);
}

// The form-scrolling keys: Page Up and Down scroll a page up and down, with
// Ctrl they and the arrows scroll across; a form that fits does not move.
TEST_F(FormsRunTest, TheScrollingKeys) {
  Moniker big = Form("Big", 200, 100);
  Place(big, Field("Near"), 2, 2, 20, 1);
  FormSelectByName("Big");
  ASSERT_TRUE(FormPtr(big)->wFlags & kFormScrolls);
  const PixRect client = layer.ClientRect(FormPtr(big)->hWnd);
  const int rows = client.bottom / 16, columns = client.right / 8;
  struct Case {
    unsigned key;
    bool ctrl;
    int x, y;
  } cases[] = {{kVkNext, false, 0, rows}, {kVkRight, true, 1, rows}, {kVkNext, true, 1 + columns, rows},
               {kVkDown, true, 1 + columns, rows + 1}, {kVkUp, true, 1 + columns, rows},
               {kVkPrior, true, 1, rows}, {kVkLeft, true, 0, rows}, {kVkPrior, false, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(FormScrollKey(big, c.key, c.ctrl));
    EXPECT_EQ(FormPtr(big)->xScroll, c.x) << c.key;
    EXPECT_EQ(FormPtr(big)->yScroll, c.y) << c.key;
  }
  EXPECT_FALSE(FormScrollKey(big, kVkRight, false)) << "an arrow alone is the editor's";
  EXPECT_FALSE(FormScrollKey(big, 'A', true));
  // The goal form fits the main window: its keys scroll nothing.
  EXPECT_TRUE(FormScrollKey(goal_, kVkNext, false));
  EXPECT_EQ(FormPtr(goal_)->yScroll, 0);
}

// A click on a text lying over a field reaches the field.
TEST_F(FormsRunTest, AClickOnATextOverAFieldReachesTheField) {
  Moniker form = Form("T", 40, 10);
  FormAddText(form, "over D", 2, 4, 20, 1);  // before the field in object order
  Moniker d = Field("D");
  Place(form, Field("E"), 2, 2, 20, 1);
  Place(form, d, 2, 4, 20, 1);
  FormSelectByName("T");
  ASSERT_EQ(gEditor.mkEditorField, F("E"));
  FormClicked(form, 40, 52);  // row 4: the text, and D under it
  EXPECT_EQ(gEditor.mkEditorField, d);
}

}  // namespace
}  // namespace kwtest
