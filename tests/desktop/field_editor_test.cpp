// The field editors and the editing cycle over the recording window layer.
#include "desktop/field_editor.h"

#include <gtest/gtest.h>

#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/shell_state.h"
#include "model/app/app_file.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/app/field_undo.h"
#include "model/values/value.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

class EditorTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    form_ = Form("F", 40, 10);
  }
  // Opens the application as after reading it: the first field to ask gets its editor.
  void Open() { ShowOpenedApplication(); }
  Moniker form_ = 0;
};

TEST_F(EditorTest, TabStoresOnlyWhatChanged) {
  Moniker a = Field("A"), b = Field("B");
  Place(form_, a, 2, 2, 20, 1);
  Place(form_, b, 2, 4, 20, 1);
  Open();
  ASSERT_EQ(gEditor.mkEditorField, a);
  EXPECT_EQ(Editor().kind, "edit");
  EXPECT_EQ(Editor().text, "");
  EXPECT_EQ(layer.focus, layer.Control()) << "the editor has the focus";

  Tab();  // an empty editor on a blank field: nothing stored
  EXPECT_EQ(FieldGetValue(a), 0u);
  EXPECT_FALSE(fAppModified);
  ASSERT_EQ(gEditor.mkEditorField, b);

  Type("12");
  Tab();
  EXPECT_EQ(ValueText(b), "12");
  EXPECT_TRUE(fAppModified);
  ASSERT_EQ(gEditor.mkEditorField, a) << "Tab wraps round";

  ShiftTab();
  ASSERT_EQ(gEditor.mkEditorField, b);
  EXPECT_EQ(Editor().text, "12");
  fAppModified = false;
  FieldSetFlags(b, FF_OVERRIDE, 0);  // so a store would show in the flags too
  Tab();  // unchanged
  EXPECT_FALSE(fAppModified);
  EXPECT_EQ(ValueText(b), "12");
}

TEST_F(EditorTest, EmptiedAndEmptyEditors) {
  Moniker a = Field("A"), b = Field("B");
  Place(form_, a, 2, 2, 20, 1);
  Place(form_, b, 2, 4, 20, 1);
  FieldEnterValue(a, ValueFromText("5"));
  Open();
  ASSERT_EQ(gEditor.mkEditorField, b) << "the first blank field is asked";
  Enter();  // Enter on an empty editor of a blank field stores the empty text
  ASSERT_NE(FieldGetValue(b), 0u);
  EXPECT_EQ(ValueText(b), "");
  GoToField("A");
  EXPECT_EQ(Editor().text, "5");
  Type("");
  Tab();  // emptied: the empty text replaces the value
  ASSERT_NE(FieldGetValue(a), 0u);
  EXPECT_EQ(ValueText(a), "");
}

TEST_F(EditorTest, EscPutsTheStartTextBack) {
  Moniker a = Field("A");
  Place(form_, a, 2, 2, 20, 1);
  FieldEnterValue(a, ValueFromText("5"));
  Open();
  GoToField("A");
  Type("77");
  EditorEscape();
  EXPECT_EQ(Editor().text, "5");
  EXPECT_TRUE(gEditor.bEditorOpen) << "Esc does not end the editor";
}

// A one-row value area of 9 characters shows the first 9 of a longer value;
// the cut text is never stored back, even where a value is stored again.
TEST_F(EditorTest, ACutStartTextIsNeverStoredBack) {
  Moniker a = Field("A");
  Place(form_, a, 2, 2, 12, 1);
  const char* full = "abcdefghijklmnopqrstuvwxyz";
  FieldEnterValue(a, ValueFromString(full));
  Open();
  GoToField("A");
  EXPECT_EQ(Editor().text, "abcdefghi");
  Tab();
  EXPECT_EQ(ValueText(a), full);
  GoToField("A");
  FieldSetFlags(a, FF_CONCLUDED, 0);  // a cycle concluded it: the value is entered again
  Enter();
  EXPECT_EQ(ValueText(a), full);
  EXPECT_TRUE(fAppModified);
  // What the user changed is stored.
  GoToField("A");
  Type("abcdefghi!");
  Tab();
  EXPECT_EQ(ValueText(a), "abcdefghi!");
}

// A Date/Time placement starts with the date as its format shows it; that
// text without the time is never parsed back over the value.
TEST_F(EditorTest, ADateShownWithoutItsTimeKeepsIt) {
  Moniker d = Field("D");
  Place(form_, d, 2, 2, 30, 1, FormatDateTime, 0);
  FieldEnterValue(d, ValueFromText("3/15/1991 10:30"));
  const std::string before = ValueText(d);
  Open();
  GoToField("D");
  EXPECT_EQ(Editor().text, ValueDisplayText(FieldGetValue(d), false, FormatDateTime, 0));
  EXPECT_NE(Editor().text, before);
  FieldSetFlags(d, FF_CONCLUDED, 0);
  Tab();
  EXPECT_EQ(ValueText(d), before);
}

TEST_F(EditorTest, AValueArrivingWhileEditingRefreshesTheEditor) {
  Moniker a = Field("A"), b = Field("B");
  Place(form_, a, 2, 2, 20, 1);
  Place(form_, b, 2, 4, 20, 1);
  Open();
  ASSERT_EQ(gEditor.mkEditorField, a);
  FieldSetLinkValue(a, ValueFromText("9"));
  EXPECT_EQ(Editor().text, "9");
  Tab();  // the text as refreshed is the start text: nothing typed, nothing stored
  EXPECT_FALSE(fAppModified);
}

class ListEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    s_ = Field("S");
    Place(form_, s_, 2, 2, 20, 1, FormatSelectionList);
    Place(form_, Field("After"), 2, 4, 20, 1);
  }
  void Values(std::initializer_list<Moniker> values) {
    LocalValueNode* list = nullptr;
    for (Moniker v : values) {
      auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
      node->mkValue = v;
      LocalListAppend(&list, node);
    }
    FieldSetValueList(s_, list);
  }
  Moniker s_ = 0;
};

TEST_F(ListEditorTest, ABlankValueSelectsNothing) {
  Values({ValueFromString("Low"), ValueFromString("High")});
  Open();
  ASSERT_EQ(Editor().kind, "list");
  EXPECT_EQ(Editor().items, (std::vector<std::string>{"Low", "High"}));
  EXPECT_EQ(Editor().selected, -1);
  Tab();
  EXPECT_EQ(FieldGetValue(s_), 0u) << "no choice, no value";
  EXPECT_FALSE(fAppModified);
}

TEST_F(ListEditorTest, EnterWithoutAChoiceTakesTheFirst) {
  Values({ValueFromString("Low"), ValueFromString("High")});
  Open();
  Enter();
  EXPECT_EQ(ValueText(s_), "Low");
}

TEST_F(ListEditorTest, TheExactMatchIsSelectedFirst) {
  Values({ValueFromString("Lower"), ValueFromString("Low")});
  FieldEnterValue(s_, ValueFromString("low"));
  Open();
  GoToField("S");
  EXPECT_EQ(Editor().selected, 1);
  Editor().selected = 0;
  EditorEscape();
  EXPECT_EQ(Editor().selected, 1) << "Esc selects the value's item again";
  fAppModified = false;
  Tab();  // the same choice is entered again
  EXPECT_TRUE(fAppModified);
  EXPECT_EQ(ValueText(s_), "Low");
}

// A choice is stored as the value it stands for: a text that reads like a
// date or a number stays a text.
TEST_F(ListEditorTest, AChoiceStaysTheValueItStandsFor) {
  Values({ValueFromString("1/2"), ValueFromString("007"), ValueFromText("3")});
  Open();
  Editor().selected = 0;
  Tab();
  EXPECT_EQ(ValueTagOf(FieldGetValue(s_)), kTagText);
  EXPECT_EQ(ValueText(s_), "1/2");
  GoToField("S");
  Editor().selected = 1;
  Tab();
  EXPECT_EQ(ValueTagOf(FieldGetValue(s_)), kTagText);
  EXPECT_EQ(ValueText(s_), "007");
  GoToField("S");
  Editor().selected = 2;
  Tab();
  EXPECT_EQ(ValueTagOf(FieldGetValue(s_)), kTagNumber);
}

TEST_F(ListEditorTest, NineValuesShowSixRowsWithABar) {
  Values({ValueFromText("1"), ValueFromText("2"), ValueFromText("3"), ValueFromText("4"), ValueFromText("5"),
          ValueFromText("6"), ValueFromText("7"), ValueFromText("8"), ValueFromText("9")});
  Open();
  ASSERT_EQ(Editor().kind, "list");
  EXPECT_EQ(Editor().place.Height(), 6 * 16 + 2);
  bool sawBar = false;
  for (const std::string& c : layer.calls) sawBar |= c.rfind("list ", 0) == 0 && c.find("vscroll") != std::string::npos;
  EXPECT_TRUE(sawBar);
}

TEST_F(EditorTest, ProtectedAndTooSmallPlacementsGetTheNullEditor) {
  Moniker p = Field("P"), tiny = Field("T"), b = Field("B");
  Moniker pp = Place(form_, p, 2, 2, 20, 1);
  ObjectPtr(pp)->wAttr = static_cast<std::uint16_t>(ObjectPtr(pp)->wAttr | kObjNoOverride);
  Formula(p, "1");
  Place(form_, tiny, 2, 4, 3, 1);  // the label takes the whole width
  Place(form_, b, 2, 6, 20, 1);
  Open();
  GoToField("P");
  EXPECT_EQ(Editor().kind, "null");
  Tab();
  EXPECT_EQ(gEditor.mkEditorField, tiny);
  EXPECT_EQ(Editor().kind, "null");
  Tab();
  EXPECT_EQ(gEditor.mkEditorField, b);
  EXPECT_EQ(Editor().kind, "edit");
}

TEST_F(EditorTest, AControlWindowsRefusesCountsAsNone) {
  Moniker a = Field("A");
  Place(form_, a, 2, 2, 20, 1);
  layer.refuseControls = true;
  Open();
  EXPECT_TRUE(gEditor.bEditorOpen);
  EXPECT_EQ(layer.Control(), nullptr);
  Tab();  // ends without storing, and the cycle goes on
  EXPECT_FALSE(fAppModified);
  EXPECT_TRUE(gEditor.bEditorOpen);
}

// Goal seeking: the goal form asks its goal; its tree needs A, which is on a
// prompt form only; once A is answered the prompt goes and the goal is known.
class GoalTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    g_ = Field("G");
    a_ = Field("A");
    Place(form_, g_, 2, 2, 20, 1);
    prompt_ = Form("P", 30, 5);
    Place(prompt_, a_, 2, 2, 20, 1);
    Tree(g_, a_, {{"=1", "one"}, {"Otherwise", "other"}});
  }
  Moniker g_ = 0, a_ = 0, prompt_ = 0;
};

TEST_F(GoalTest, EnterAnswersThePromptAndConcludesTheGoal) {
  Open();
  EXPECT_EQ(Title(form_), "F (Goal)");
  ASSERT_EQ(gEditor.mkEditorField, a_);
  EXPECT_EQ(mkCurrentForm, prompt_);
  EXPECT_EQ(Title(prompt_), "P (Prompt)");
  EXPECT_TRUE(WindowOf(prompt_).visible);
  EXPECT_EQ(Editor().parent, FormPtr(prompt_)->hWnd);

  Type("1");
  Enter();
  EXPECT_EQ(ValueText(g_), "one");
  EXPECT_EQ(Title(form_), "F (Complete)");
  EXPECT_FALSE(WindowOf(prompt_).visible) << "the answered prompt goes";
  EXPECT_EQ(FormGetShowState(prompt_), 0u);
  ASSERT_EQ(gEditor.mkEditorField, g_) << "the concluded goal is shown in its editor";
  EXPECT_EQ(Editor().text, "one");
}

TEST_F(GoalTest, TabOnAPromptMakesItAFormOfItsOwn) {
  Open();
  Type("2");
  Tab();
  EXPECT_EQ(ValueText(g_), "other");
  EXPECT_EQ(FormGetShowState(prompt_), 1u);
  EXPECT_EQ(Title(prompt_), "P (Complete)");
  EXPECT_TRUE(WindowOf(prompt_).visible);
}

TEST_F(GoalTest, ACompletePromptKeepsItsTitleUntilLeft) {
  Moniker b = Field("B");
  Place(prompt_, b, 2, 3, 20, 1);
  FieldEnterValue(b, ValueFromText("5"));
  Open();
  ASSERT_EQ(gEditor.mkEditorField, a_);
  FieldSetLinkValue(a_, ValueFromText("1"));  // complete while still asked
  UpdateFormCompleteness();
  EXPECT_EQ(Title(prompt_), "P (Prompt)");
}

// A field placed on no form is asked in the Scratchpad.
TEST_F(EditorTest, TheScratchpadAsksAFieldOnNoForm) {
  Moniker g = Field("G"), x = Field("X");
  Place(form_, g, 2, 2, 20, 1);
  Tree(g, x, {{"=1", "sure"}, {"Otherwise", "nope"}});
  Open();
  ASSERT_EQ(gEditor.mkEditorField, x);
  EXPECT_EQ(mkCurrentForm, 0u);
  EXPECT_TRUE(layer.Of(layer.scratchpad).visible);
  EXPECT_EQ(Editor().parent, layer.scratchpad);
  Type("1");
  Enter();
  EXPECT_EQ(ValueText(g), "sure");
  EXPECT_FALSE(layer.Of(layer.scratchpad).visible);
  EXPECT_EQ(gEditor.mkEditorField, g);
}

// A Scratchpad made while the main window was not active gets its place
// when it is first needed.
TEST_F(EditorTest, TheScratchpadIsPlacedWhenFirstNeeded) {
  gShell.bMainActive = false;
  ScratchpadCreated();
  layer.Of(layer.scratchpad).place = PixRect{};
  gShell.bMainActive = true;
  Moniker g = Field("G"), x = Field("X");
  Place(form_, g, 2, 2, 20, 1);
  Tree(g, x, {{"=1", "sure"}});
  Open();
  ASSERT_EQ(gEditor.mkEditorField, x);
  EXPECT_EQ(Editor().kind, "edit");
  EXPECT_GE(layer.ClientRect(layer.scratchpad).Width(), 40 * 8 - 1);
}

TEST_F(EditorTest, UndoPutsTheOldValueBackAndReopensTheEditor) {
  Moniker a = Field("A"), b = Field("B");
  Place(form_, a, 2, 2, 20, 1);
  Place(form_, b, 2, 4, 20, 1);
  Open();
  Type("12");
  Tab();
  ASSERT_TRUE(UndoEnabled(10));
  UndoFieldEntry(10);
  EXPECT_EQ(FieldGetValue(a), 0u);
  EXPECT_EQ(gEditor.mkEditorField, a);
  EXPECT_TRUE(gEditor.bEditorOpen);
}

// A click on another placement moves the editor there; on the edited one it stays.
TEST_F(EditorTest, ClicksMoveTheEditor) {
  Moniker a = Field("A"), b = Field("B");
  Place(form_, a, 2, 2, 20, 1);
  Place(form_, b, 2, 4, 20, 1);
  Open();
  WinHandle first = layer.Control();
  FormClicked(form_, 30, 20);  // row 2
  EXPECT_EQ(layer.Control(), first);
  FormClicked(form_, 30, 52);  // row 4
  EXPECT_EQ(gEditor.mkEditorField, b);
  EXPECT_TRUE(FormLastPressHitField());
  FormClicked(form_, 300, 150);
  EXPECT_FALSE(FormLastPressHitField());
  EXPECT_EQ(gEditor.mkEditorField, b);
}

}  // namespace
}  // namespace kwtest
