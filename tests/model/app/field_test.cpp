#include "model/app/field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "model/app/app_file.h"
#include "model/formula/bytecode.h"
#include "model/app/field_dde.h"
#include "model/app/field_undo.h"
#include "model/app/form.h"
#include "model/app/goal_seek.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "tests/model/app/app_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

class FieldTest : public AppTest {
 protected:
  // A conclusion tree of one node: the field's value is the formula.
  void Formula(Moniker field, const char* text) {
    FieldSetTree(field, TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl(text), field));
  }
  Moniker Placed(const char* name) {
    Moniker field = FieldCreate(name);
    if (!form_) {
      form_ = FormCreate("Form");
      FormSetSize(form_, 40, 20);
    }
    FormAddField(form_, field, 1, ++row_, 10, 1);
    return field;
  }
  std::uint16_t Flags(Moniker field) { return FieldPtr(field)->wFlags & 0xFC00; }
  int Repaints() {
    return static_cast<int>(std::count_if(desktop.calls.begin(), desktop.calls.end(),
                                          [](const std::string& c) { return c.rfind("repaint", 0) == 0; }));
  }
  Moniker form_ = 0;
  unsigned row_ = 0;
};

TEST_F(FieldTest, CreationEntersTheNameAndAppendsToTheRing) {
  Moniker a = FieldCreate("Net Price");
  Moniker b = FieldCreate("Qty");
  EXPECT_EQ(a, F("net price"));
  EXPECT_STREQ("Net Price", static_cast<const char*>(MonikerPtr(FieldGetName(a))));
  EXPECT_EQ(a, MonikerListFirst(&mkFieldRing));
  EXPECT_EQ(b, MonikerListNext(&mkFieldRing, a));
  EXPECT_EQ(2u, FieldCount());
  EXPECT_TRUE(FieldIsValid(b));
  EXPECT_FALSE(FieldIsValid(0));
  EXPECT_FALSE(FieldIsInUse(a));
  // A name first met in a formula gets its field from the entry.
  Moniker code = Concl("+Tax*2");
  Moniker tax = F("Tax");
  EXPECT_TRUE(FieldIsValid(tax));
  EXPECT_EQ(3u, FieldCount());
  BytecodeFree(code);
}

TEST_F(FieldTest, EnteringTheSameValueChangesNothing) {
  Moniker a = Placed("A");
  FieldEnterValue(a, Val("1.0"));
  desktop.calls.clear();
  FieldEnterValue(a, Val("1.00"));  // numerically equal
  EXPECT_EQ(0, Repaints());
  EXPECT_EQ("1", Show(FieldGetValue(a)));
  FieldEnterValue(a, Str("ABC"));
  desktop.calls.clear();
  FieldEnterValue(a, Str("Abc"));  // a change: texts compare byte for byte
  EXPECT_EQ(1, Repaints());
  EXPECT_EQ("Abc", Show(FieldGetValue(a)));
  // Unless the field is marked concluded: then the same value is stored again.
  FieldSetFlags(a, FF_CONCLUDED, 0);
  desktop.calls.clear();
  FieldEnterValue(a, Str("Abc"));
  EXPECT_EQ(1, Repaints());
}

TEST_F(FieldTest, OverrideFollowsTheTreeAndEarlierOverride) {
  Moniker plain = Placed("Plain"), computed = Placed("Computed");
  Formula(computed, "+Plain*2");
  FieldEnterValue(plain, Val("3"));
  EXPECT_EQ(0, Flags(plain));  // no tree, no link, no earlier override
  TreeEvaluate(FieldPtr(computed)->mkTree);
  EXPECT_EQ("6", Show(FieldGetValue(computed)));
  EXPECT_EQ(0, Flags(computed));
  FieldEnterValue(computed, Val("10"));
  EXPECT_EQ(FF_OVERRIDE, Flags(computed));
  // A later tree result leaves the user's value.
  FieldEnterValue(plain, Val("4"));
  EXPECT_EQ("10", Show(FieldGetValue(computed)));
  FieldRecalculate(computed);
  EXPECT_EQ("8", Show(FieldGetValue(computed)));
  EXPECT_EQ(0, Flags(computed));
}

TEST_F(FieldTest, SettersOfComputedAndLinkValues) {
  Moniker button = Placed("Button"), linked = Placed("Linked");
  FieldSetFlags(button, FF_BUTTON, 0);
  FieldSetValue(button, Val("5"));
  EXPECT_EQ(0, FieldGetValue(button));  // freed, the field stays blank

  FieldSetLinkValue(linked, Val("7"));
  EXPECT_EQ("7", Show(FieldGetValue(linked)));
  EXPECT_EQ(FF_LINKVALUE, Flags(linked));
  FieldEnterValue(linked, Val("8"));
  EXPECT_EQ(FF_OVERRIDE | FF_LINKVALUE, Flags(linked));
  // A link value into a field the user overrode keeps the user's value.
  FieldSetLinkValue(linked, Val("9"));
  EXPECT_EQ("8", Show(FieldGetValue(linked)));
  EXPECT_TRUE(FieldHasFlag(linked, FF_LINKVALUE));
  // As the links store values: override cleared first.
  FieldSetFlags(linked, 0, FF_OVERRIDE);
  FieldSetLinkValue(linked, Val("9"));
  EXPECT_EQ("9", Show(FieldGetValue(linked)));
  FieldSetNA(linked);
  EXPECT_EQ("NA", Show(FieldGetValue(linked)));
}

TEST_F(FieldTest, LoadedValuesCarryTheirSource) {
  struct Case {
    unsigned source;
    bool tree;
    std::uint16_t flags;
  } cases[] = {{0, false, 0}, {0, true, FF_OVERRIDE}, {1, false, FF_CONCLUDED}, {2, false, FF_LINKVALUE}, {3, true, 0}};
  int n = 0;
  for (const Case& c : cases) {
    Moniker f = Placed(("L" + std::to_string(n++)).c_str());
    if (c.tree) Formula(f, "1");
    FieldPtr(f)->cWatchers = 1;
    links.calls.clear();
    desktop.calls.clear();
    FieldLoadValue(f, Val("1"), c.source);
    EXPECT_EQ(c.flags, Flags(f)) << c.source;
    // The watchers hear of it; nothing is shown or propagated.
    EXPECT_EQ(1u, links.calls.size());
    EXPECT_EQ(0, Repaints());
    FieldPtr(f)->cWatchers = 0;
  }
}

using FieldDeathTest = FieldTest;

TEST_F(FieldDeathTest, ImpossibleStoresAreInternalErrors) {
  Moniker a = Placed("A");
  FieldEnterValue(a, Val("1"));
  EXPECT_EXIT(FieldLoadValue(a, Val("2"), 0), ::testing::ExitedWithCode(1), "18-320");
  EXPECT_EXIT(FieldDelete(a), ::testing::ExitedWithCode(1), "18-771");  // still placed
  EXPECT_EXIT(FieldEnterValue(0, 0), ::testing::ExitedWithCode(1), "18-354");
}

TEST_F(FieldTest, UnadvisingAFieldNobodyWatchesChangesNothing) {
  Moniker item = Placed("Item");
  EXPECT_TRUE(DdeAdviseItem("test.kwd", "item"));
  DdeUnadviseItem("TEST.KWD", "Item");
  EXPECT_EQ(0, FieldPtr(item)->cWatchers);
  DdeUnadviseItem("TEST.KWD", "Item");
  EXPECT_EQ(0, FieldPtr(item)->cWatchers) << "the count never goes below 0";
  FieldEnterValue(item, Val("1"));
  EXPECT_TRUE(links.notified.empty()) << "no partner hears of a field nobody watches";
  EXPECT_TRUE(DdeAdviseItem("TEST.KWD", "Item"));
  EXPECT_EQ(1, FieldPtr(item)->cWatchers);
  DdeUnadviseItem("TEST.KWD", "Item");
  EXPECT_EQ(0, FieldPtr(item)->cWatchers);
}

TEST_F(FieldTest, WatchersHearOfChangesOnlyWhileCounted) {
  Moniker key = Placed("Key");
  FieldEnterValue(key, Val("1"));
  EXPECT_TRUE(links.calls.empty());
  EXPECT_TRUE(links.notified.empty());
  FieldPtr(key)->cWatchers = 1;
  FieldEnterValue(key, Val("2"));
  EXPECT_EQ(std::vector<std::string>{"key changed Key"}, links.calls);
  EXPECT_EQ(std::vector<std::string>{"TEST.KWD/Key"}, links.notified);
  // Watchers run before the forms are repainted.
  FieldPtr(key)->cWatchers = 0;
}

// A keyed link that loads its record into the very field just entered must
// not leave the entry holding a freed value: the entry goes on with what the
// field holds after the watchers.
TEST_F(FieldTest, AnEntryGoesOnWithTheValueTheWatchersLeft) {
  Moniker key = Placed("Key"), goal = Placed("Goal");
  Formula(goal, "+Key&\"!\"");
  TreeEvaluate(FieldPtr(goal)->mkTree);
  FieldPtr(key)->cWatchers = 1;
  links.onKeyFieldChanged = [&](Moniker field) {
    if (Show(FieldGetValue(field)) == "typed") {
      FieldSetFlags(field, 0, FF_OVERRIDE);
      FieldSetLinkValue(field, Str("loaded"));
    }
  };
  FieldEnterValue(key, Str("typed"));
  EXPECT_EQ("loaded", Show(FieldGetValue(key)));
  EXPECT_EQ("loaded!", Show(FieldGetValue(goal)));
  EXPECT_NE(desktop.calls.end(), std::find(desktop.calls.begin(), desktop.calls.end(), "repaint Form Key=loaded"));
  EXPECT_EQ(desktop.calls.end(), std::find(desktop.calls.begin(), desktop.calls.end(), "repaint Form Key=typed"));
  FieldPtr(key)->cWatchers = 0;
  links.onKeyFieldChanged = nullptr;
}

// A link keyed on a field computed from one of its own read fields: taking
// the old value away resets the key, and the link's seek stores into the
// very field being set before the new value arrives. The new value is the
// later one; the program goes on.
TEST_F(FieldTest, AStoreRefilledByAWatcherDuringItsResetKeepsTheNewValue) {
  Moniker item = Placed("Item"), key = Placed("Key");
  Formula(key, "+Item&\"\"");
  TreeEvaluate(FieldPtr(key)->mkTree);
  FieldEnterValue(item, Val("1"));
  ASSERT_EQ("1", Show(FieldGetValue(key)));
  FieldPtr(key)->cWatchers = 1;
  int seeks = 0;
  links.onKeyFieldChanged = [&](Moniker field) {
    // The seek with a blank key finds a record and loads its Item.
    if (field == key && !FieldGetValue(key) && ++seeks < 5) {
      FieldSetFlags(item, 0, FF_OVERRIDE);
      FieldSetLinkValue(item, Val("7"));
    }
  };
  FieldEnterValue(item, Val("2"));
  EXPECT_EQ("2", Show(FieldGetValue(item)));
  EXPECT_EQ("2", Show(FieldGetValue(key)));
  EXPECT_FALSE(FieldHasFlag(item, FF_LINKVALUE)) << "the value the link left is gone";
  // A value computed by a tree goes the same way.
  Moniker total = Placed("Total");
  Formula(total, "+Item*10");
  TreeEvaluate(FieldPtr(total)->mkTree);
  ASSERT_EQ("20", Show(FieldGetValue(total)));
  FieldPtr(total)->cWatchers = 1;
  links.onKeyFieldChanged = [&](Moniker field) {
    if (field == total && !FieldGetValue(total) && ++seeks < 10) {
      FieldSetFlags(item, 0, FF_OVERRIDE);
      FieldSetLinkValue(item, Val("8"));
    }
  };
  FieldSetLinkValue(item, Val("3"));
  EXPECT_EQ("3", Show(FieldGetValue(item)));
  EXPECT_EQ("30", Show(FieldGetValue(total)));
  EXPECT_GE(seeks, 2);
  FieldPtr(key)->cWatchers = 0;
  FieldPtr(total)->cWatchers = 0;
  links.onKeyFieldChanged = nullptr;
}

TEST_F(FieldTest, ShowingRepaintsEveryPlacementInListOrder) {
  Moniker a = Placed("A");
  Moniker other = FormCreate("Other");
  FormSetSize(other, 40, 10);
  FormAddField(other, a, 1, 1, 5, 1);
  FormAddField(form_, a, 1, 5, 5, 1);
  desktop.calls.clear();
  FieldEnterValue(a, Val("3"));
  EXPECT_EQ((std::vector<std::string>{"repaint Form A=3", "repaint Other A=3", "repaint Form A=3"}), desktop.calls);
}

TEST_F(FieldTest, InUseByFormsTreesConditionsAndLinks) {
  Moniker onForm = Placed("OnForm");
  Moniker asked = FieldCreate("Asked"), used = FieldCreate("Used"), inCondition = FieldCreate("InCondition");
  Moniker goal = FieldCreate("Goal");
  Moniker branch = TreeNodeCreate(kTreeBranch, 0, 0, asked);
  Moniker child = TreeNodeCreate(kTreeConclusion, Cond("=InCondition"), Concl("+Used"), goal);
  TreeNodePtr(branch)->mkFirstChild = child;
  TreeNodeRegisterConditions(branch);
  FieldSetTree(goal, branch);
  for (Moniker f : {onForm, asked, used, inCondition}) EXPECT_TRUE(FieldIsInUse(f));
  EXPECT_FALSE(FieldIsInUse(goal));  // only the goal of its own tree
  Moniker db = FieldCreate("Db"), dde = FieldCreate("Dde"), ascii = FieldCreate("Ascii");
  links.dbFields.insert(db);
  links.ddeFields.insert(dde);
  links.asciiFields.insert(ascii);
  for (Moniker f : {db, dde, ascii}) EXPECT_TRUE(FieldIsInUse(f));
  UseLinks(false);
  for (Moniker f : {db, dde, ascii}) EXPECT_FALSE(FieldIsInUse(f));
}

TEST_F(FieldTest, DeletingAFieldTakesItsNameTreeAndTheFieldsOnlyItAsked) {
  Moniker goal = FieldCreate("Goal");
  Moniker asked = FieldCreate("Asked"), held = FieldCreate("Held");
  Moniker root = TreeNodeCreate(kTreeBranch, 0, 0, asked);
  Moniker inner = TreeNodeCreate(kTreeBranch, Cond("Otherwise"), 0, held);
  Moniker leaf = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("1"), goal);
  TreeNodePtr(root)->mkFirstChild = inner;
  TreeNodePtr(inner)->mkFirstChild = leaf;
  FieldSetTree(goal, root);
  FieldSetHelp(goal, LocalStrToMoniker("help"));
  desktop.clipboard.insert(held);  // a design tool's clipboard still holds it
  FieldDelete(goal);
  EXPECT_EQ(0, NameFind("Goal", NameKindField));
  EXPECT_FALSE(FieldIsValid(asked));  // lost its last use
  EXPECT_TRUE(FieldIsValid(held));
  EXPECT_EQ(0, FieldPtr(held)->mkAskNodes);
  EXPECT_EQ(1u, FieldCount());
}

TEST_F(FieldTest, ValueListsComeFromTheFieldItsTreeItsAskersOrALink) {
  Moniker explicitList = FieldCreate("Explicit");
  LocalValueNode* own = nullptr;
  for (const char* t : {"a", "b"}) {
    auto* n = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
    n->mkValue = Str(t);
    LocalListAppend(&own, n);
  }
  FieldSetValueList(explicitList, own);
  bool fromLink = true;
  LocalValueNode* list = FieldGetValueList(explicitList, &fromLink);
  EXPECT_EQ(own, list);
  EXPECT_FALSE(fromLink);
  FieldReleaseValueList(explicitList, list, false);  // the field keeps its own list
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), ListTexts(FieldPtr(explicitList)->pValueList));

  // The constant conclusions of its own tree.
  Moniker level = FieldCreate("Level");
  Moniker root = TreeNodeCreate(kTreeBranch, 0, 0, explicitList);
  Moniker c1 = TreeNodeCreate(kTreeConclusion, Cond("=\"a\""), Concl("Low"), level);
  Moniker c2 = TreeNodeCreate(kTreeConclusion, Cond("=\"b\""), Concl("High"), level);
  Moniker c3 = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("low"), level);
  TreeNodePtr(root)->mkFirstChild = c1;
  TreeNodePtr(c1)->mkNextSibling = c2;
  TreeNodePtr(c2)->mkNextSibling = c3;
  TreeNodeRegisterConditions(root);
  FieldSetTree(level, root);
  list = FieldGetValueList(level, &fromLink);
  EXPECT_EQ((std::vector<std::string>{"Low", "High"}), ListTexts(list));
  FieldReleaseValueList(level, list, fromLink);

  // The branch constants of every node that asks it, without repeats.
  Moniker size = FieldCreate("Size"), g1 = FieldCreate("G1"), g2 = FieldCreate("G2");
  for (auto [goal, texts] : {std::pair{g1, std::vector<const char*>{"S", "M"}}, std::pair{g2, std::vector<const char*>{"m", "L"}}}) {
    Moniker b = TreeNodeCreate(kTreeBranch, 0, 0, size);
    Moniker prev = 0;
    for (const char* t : texts) {
      Moniker c = TreeNodeCreate(kTreeConclusion, Cond(t), Concl("1"), goal);
      if (prev)
        TreeNodePtr(prev)->mkNextSibling = c;
      else
        TreeNodePtr(b)->mkFirstChild = c;
      prev = c;
    }
    TreeNodePtr(prev)->mkNextSibling = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("0"), goal);
    FieldSetTree(goal, b);
  }
  list = FieldGetValueList(size, &fromLink);
  EXPECT_EQ((std::vector<std::string>{"S", "M", "L"}), ListTexts(list));
  EXPECT_FALSE(fromLink);
  FieldReleaseValueList(size, list, fromLink);

  // Else a link's column.
  Moniker key = FieldCreate("Key");
  links.values = {"1", "2"};
  list = FieldGetValueList(key, &fromLink);
  EXPECT_TRUE(fromLink);
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), ListTexts(list));
  FieldReleaseValueList(key, list, fromLink);
  links.values.clear();
  EXPECT_EQ(nullptr, FieldGetValueList(key, &fromLink));
}

TEST_F(FieldTest, DdeAccessByNameActsOnlyOnTheOpenDocument) {
  Moniker item = Placed("Item");
  FieldEnterValue(item, Val("4"));
  EXPECT_TRUE(DdeItemExists("test.kwd", "ITEM"));
  EXPECT_FALSE(DdeItemExists("OTHER.KWD", "Item"));
  EXPECT_FALSE(DdeItemExists("TEST.KWD", "Nothing"));
  EXPECT_EQ(FieldGetValue(item), DdeGetItemValue("TEST.KWD", "Item"));
  EXPECT_EQ(0, DdeGetItemValue("OTHER.KWD", "Item"));
  EXPECT_FALSE(DdeAdviseItem("TEST.KWD", nullptr));
  EXPECT_FALSE(DdeAdviseItem("OTHER.KWD", "Item"));
  EXPECT_TRUE(DdeAdviseItem("TEST.KWD", "Item"));
  DdeUnadviseItem("OTHER.KWD", "Item");  // another document's topic changes nothing
  EXPECT_EQ(1, FieldPtr(item)->cWatchers);
  DdeUnadviseItem("TEST.KWD", "Item");

  FieldEnterValue(item, Val("5"));
  EXPECT_FALSE(FieldHasFlag(item, FF_OVERRIDE));
  desktop.calls.clear();
  DdeSetFieldText("TEST.KWD", item, "12");
  EXPECT_EQ("12", Show(FieldGetValue(item)));
  EXPECT_TRUE(FieldHasFlag(item, FF_LINKVALUE));
  EXPECT_EQ("completeness", desktop.calls.back());
  DdeSetFieldText("OTHER.KWD", item, "99");
  EXPECT_EQ("12", Show(FieldGetValue(item)));
  DdeSetFieldNA("TEST.KWD", item);
  EXPECT_EQ("NA", Show(FieldGetValue(item)));
  EXPECT_TRUE(FieldHasFlag(item, FF_LINKVALUE));
  DdeResetField("TEST.KWD", item);
  EXPECT_EQ(0, FieldGetValue(item));
  EXPECT_FALSE(FieldHasFlag(item, FF_LINKVALUE));
  DdeSetFieldText("TEST.KWD", 0, "1");  // an import without a field
}

TEST_F(FieldTest, UndoRestoresOrRecalculates) {
  Moniker a = Placed("A"), b = Placed("B");
  Formula(b, "+A+1");
  mkCurrentForm = mkEditForm = form_;
  mkEditField = a;
  // Undo of an entry into a blank field clears it again.
  UndoSaveEntry(a, FieldGetValue(a));
  FieldEnterValue(a, Val("5"));
  EXPECT_TRUE(UndoEnabled(10));
  desktop.calls.clear();
  UndoFieldEntry(10);
  EXPECT_EQ(0, FieldGetValue(a));
  EXPECT_EQ("end editor", desktop.calls.front());
  EXPECT_EQ("begin A", desktop.calls.back());
  EXPECT_EQ(a, mkCurrentField);
  EXPECT_FALSE(UndoEnabled(10));
  // Undo of an entry over a value brings the old value back.
  FieldEnterValue(a, Val("5"));
  UndoSaveEntry(a, FieldGetValue(a));
  FieldEnterValue(a, Val("6"));
  UndoFieldEntry(10);
  EXPECT_EQ("5", Show(FieldGetValue(a)));
  // Undo of an entry into a computed field without override recalculates it.
  TreeEvaluate(FieldPtr(b)->mkTree);
  EXPECT_EQ("6", Show(FieldGetValue(b)));
  UndoSaveEntry(b, FieldGetValue(b));
  FieldEnterValue(b, Val("100"));
  EXPECT_TRUE(FieldHasFlag(b, FF_OVERRIDE));
  UndoFieldEntry(10);
  EXPECT_EQ("6", Show(FieldGetValue(b)));
  EXPECT_FALSE(FieldHasFlag(b, FF_OVERRIDE));
  // Nothing to undo: a beep and nothing else.
  const int beeps = env.beeps();
  desktop.calls.clear();
  UndoFieldEntry(10);
  EXPECT_EQ(beeps + 1, env.beeps());
  EXPECT_TRUE(desktop.calls.empty());
}

// The design tools delete a field that lost its last placement; the record
// it had may go to the next field made. Undo and the editor's fields must
// not reach that one.
TEST_F(FieldTest, DeletingAFieldForgetsItsUndoAndTheEditorsHoldOnIt) {
  Moniker a = Placed("A");
  Moniker keep = Placed("Keep");
  mkCurrentForm = mkEditForm = form_;
  mkCurrentField = mkEditField = a;
  UndoSaveEntry(a, FieldGetValue(a));
  FieldEnterValue(a, Val("5"));
  // As the Form tool takes a placement away.
  Moniker placement = FormFindPlacement(form_, a);
  Moniker objects = FormPtr(form_)->mkObjects;
  MonikerListRemove(&objects, placement);
  FormPtr(form_)->mkObjects = objects;
  if (FormPtr(form_)->mkFocus == placement) FormPtr(form_)->mkFocus = 0;
  MonikerFree(placement, sizeof(FormObject));
  FieldRemoveForm(a, form_);
  FieldDelete(a);
  EXPECT_FALSE(UndoEnabled(10));
  EXPECT_EQ(0, mkCurrentField);
  EXPECT_EQ(0, mkEditField);
  Moniker b = FieldCreate("B");
  FormAddField(form_, b, 1, 9, 10, 1);
  FieldEnterValue(b, Val("7"));
  const int beeps = env.beeps();
  UndoFieldEntry(10);
  EXPECT_EQ(beeps + 1, env.beeps()) << "nothing to undo";
  EXPECT_EQ("7", Show(FieldGetValue(b)));
  // An entry into another field keeps its undo when a field is deleted.
  UndoSaveEntry(keep, FieldGetValue(keep));
  FieldEnterValue(keep, Val("1"));
  Moniker c = FieldCreate("C");
  FieldDelete(c);
  EXPECT_TRUE(UndoEnabled(10));
  UndoFieldEntry(10);
  EXPECT_EQ(0, FieldGetValue(keep));
}

// Scenarios of propagation and goal seeking: each step acts, then the next
// question (one goal-seeking step from the goal) and the goal's value are checked.
struct Step {
  const char* what;
  std::function<void()> act;
  const char* ask;   // the field FieldEvaluate(goal) gives, "-" for none
  const char* goal;  // the goal's display text
};

class ScenarioTest : public FieldTest {
 protected:
  void Run(Moniker goal, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.act();
      Moniker next = FieldEvaluate(goal);
      EXPECT_EQ(s.ask, next ? std::string(static_cast<const char*>(MonikerPtr(FieldGetName(next)))) : "-");
      EXPECT_EQ(s.goal, Show(FieldGetValue(goal)));
    }
  }
  std::function<void()> Enter(const char* field, const char* text) {
    return [=] { FieldEnterValue(F(field), text ? Val(text) : 0); };
  }
};

TEST_F(ScenarioTest, AGoalWithATreeOverTwoAskedFields) {
  Moniker x = Placed("X"), y = Placed("Y"), g = Placed("G");
  Moniker root = TreeNodeCreate(kTreeBranch, 0, 0, x);
  Moniker one = TreeNodeCreate(kTreeBranch, Cond("=1"), 0, y);
  Moniker other = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("+X+Y"), g);
  Moniker yOne = TreeNodeCreate(kTreeConclusion, Cond("=1"), Concl("11"), g);
  Moniker yOther = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("+Y*10"), g);
  TreeNodePtr(root)->mkFirstChild = one;
  TreeNodePtr(one)->mkNextSibling = other;
  TreeNodePtr(one)->mkFirstChild = yOne;
  TreeNodePtr(yOne)->mkNextSibling = yOther;
  RegisterTreeConditions(root);
  FieldSetTree(g, root);
  (void)x;
  (void)y;
  Run(g, {
             {"start", [&] { TreeEvaluate(root); }, "X", ""},
             {"X = 1 asks Y", Enter("X", "1"), "Y", ""},
             {"Y = 1 concludes", Enter("Y", "1"), "G", "11"},
             {"Y = 3 takes the other branch", Enter("Y", "3"), "G", "30"},
             {"X = 2 leaves the inner node", Enter("X", "2"), "G", "5"},
             {"Y follows into the conclusion", Enter("Y", "4"), "G", "6"},
             {"X cleared", Enter("X", nullptr), "X", ""},
             {"X = 1 again: Y is known", Enter("X", "1"), "G", "40"},
         });
}

TEST_F(ScenarioTest, ALinkFedField) {
  Moniker amount = Placed("Amount"), rate = Placed("Rate"), g = Placed("Interest");
  Formula(g, "+Amount*Rate");
  auto link = [&](const char* text) {
    return [=] {
      FieldSetFlags(rate, 0, FF_OVERRIDE);
      FieldSetLinkValue(rate, Val(text));
    };
  };
  Run(g, {
             {"start", [&] { TreeEvaluate(FieldPtr(g)->mkTree); }, "Amount", ""},
             {"amount", Enter("Amount", "100"), "Rate", ""},
             {"the link gives the rate", link("0.05"), "Interest", "5"},
             {"the user types over it", Enter("Rate", "0.1"), "Interest", "10"},
             {"the link loads again", link("0.07"), "Interest", "7"},
         });
  EXPECT_EQ(FF_LINKVALUE, Flags(rate));
  (void)amount;
}

TEST_F(ScenarioTest, AnOverriddenField) {
  Moniker cost = Placed("Cost"), price = Placed("Price"), total = Placed("Total");
  Formula(price, "+Cost*2");
  Formula(total, "+Price+1");
  Run(total, {
                 {"start",
                  [&] {
                    TreeEvaluate(FieldPtr(price)->mkTree);
                    TreeEvaluate(FieldPtr(total)->mkTree);
                  },
                  "Cost", ""},
                 {"cost", Enter("Cost", "10"), "Total", "21"},
                 {"the user overrides the price", Enter("Price", "25"), "Total", "26"},
                 {"a new cost leaves the override", Enter("Cost", "12"), "Total", "26"},
                 {"recalculate drops it", [&] { FieldRecalculate(price); }, "Total", "25"},
             });
  EXPECT_EQ(0, Flags(price));
  (void)cost;
}

TEST_F(ScenarioTest, ACycleIsAskedDirectly) {
  Moniker a = Placed("A"), b = Placed("B");
  Formula(a, "+B+1");
  Formula(b, "+A+1");
  // Evaluating A needs B, which needs A again: A is asked.
  Moniker next = FieldEvaluate(a);
  EXPECT_EQ(a, next);
  EXPECT_TRUE(FieldHasFlag(a, FF_CONCLUDED));
  EXPECT_FALSE(FieldHasFlag(a, FF_EVALUATING));
  EXPECT_FALSE(FieldHasFlag(b, FF_EVALUATING));
}

}  // namespace
}  // namespace kwtest
