#include "model/app/tree.h"

#include <gtest/gtest.h>

#include "model/formula/evaluator.h"
#include "model/app/field.h"
#include "model/formula/function_table.h"
#include "model/formula/functions.h"
#include "model/app/goal_seek.h"
#include "model/values/value.h"
#include "tests/model/app/app_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

class TreeTest : public AppTest {
 protected:
  // Goal G over a branch asking A with the branches =1, =2 and Otherwise.
  void SetUp() override {
    AppTest::SetUp();
    a_ = FieldCreate("A");
    g_ = FieldCreate("G");
    root_ = TreeNodeCreate(kTreeBranch, 0, 0, a_);
    c_[0] = TreeNodeCreate(kTreeConclusion, Cond("=1"), Concl("10"), g_);
    c_[1] = TreeNodeCreate(kTreeConclusion, Cond("=2"), Concl("20"), g_);
    c_[2] = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("99"), g_);
    TreeNodePtr(root_)->mkFirstChild = c_[0];
    TreeNodePtr(c_[0])->mkNextSibling = c_[1];
    TreeNodePtr(c_[1])->mkNextSibling = c_[2];
    TreeNodeRegisterConditions(root_);
    FieldSetTree(g_, root_);
  }
  std::uint16_t Marks(Moniker node) { return TreeNodePtr(node)->wFlags & (kNodeActive | kNodeChosen); }
  Moniker a_ = 0, g_ = 0, root_ = 0, c_[3] = {};
};

TEST_F(TreeTest, MatchingTakesTheFirstTrueBranchOrOtherwise) {
  struct Case {
    const char* value;
    int result;
    int child;
  } cases[] = {{"2", 1, 1}, {"1", 1, 0}, {"7", 1, 2}};
  for (const Case& c : cases) {
    Moniker v = Val(c.value);
    TreeMatch m = TreeMatchBranch(c_[0], v);
    EXPECT_EQ(c.result, m.result) << c.value;
    EXPECT_EQ(c_[c.child], m.child) << c.value;
    // Marking one branch clears the marks of its siblings.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i == c.child ? kNodeChosen : 0, Marks(c_[i])) << c.value << " " << i;
    ValueFree(v);
  }
  EXPECT_EQ(0, TreeMatchBranch(0, 0).result);
}

TEST_F(TreeTest, ABlankConditionStopsTheMatch) {
  Moniker b = FieldCreate("B");
  Moniker first = TreeNodeCreate(kTreeConclusion, Cond("=B"), Concl("1"), g_);
  Moniker other = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("2"), g_);
  TreeNodePtr(first)->mkNextSibling = other;
  Moniker v = Val("5");
  TreeMatch m = TreeMatchBranch(first, v);
  EXPECT_EQ(-1, m.result);
  EXPECT_EQ(0, Marks(other));  // Otherwise is not chosen either
  ValueFree(v);
  TreeNodePtr(first)->mkNextSibling = 0;
  FreeTree(first, false);
  FreeTree(other, false);
  (void)b;
}

// Stands in for a link @function in a condition that loads a record into the
// asked field: the field's old value goes while the match still tests it.
Moniker g_loaded = 0;
void LoadIntoAskedField(int, int count) {
  for (int i = 0; i < count; ++i) EvalPop();
  ValueFree(FieldPtr(g_loaded)->mkValue);
  FieldPtr(g_loaded)->mkValue = Val("7");
  EvalPushLogical(0);
}

TEST_F(TreeTest, AMatchTestsTheValueTheAskedFieldHadWhenItBegan) {
  Moniker first = TreeNodeCreate(kTreeConclusion, Cond("=@NEXT(\"L\")&\"\""), Concl("1"), g_);
  Moniker seven = TreeNodeCreate(kTreeConclusion, Cond("=7"), Concl("2"), g_);
  TreeNodePtr(first)->mkNextSibling = seven;
  g_loaded = a_;
  FieldLoadValue(a_, Val("5"), 3);
  FunctionImpl saved = FunctionTable[kFnNext].pfnImpl;
  FunctionTable[kFnNext].pfnImpl = LoadIntoAskedField;
  TreeMatch m = TreeMatchBranch(first, FieldGetValue(a_));
  FunctionTable[kFnNext].pfnImpl = saved;
  EXPECT_EQ(0, m.result) << "5 is not 7, whatever the field holds by now";
  EXPECT_EQ("7", Show(FieldGetValue(a_)));
  TreeNodePtr(first)->mkNextSibling = 0;
  FreeTree(first, false);
  FreeTree(seven, false);
}

TEST_F(TreeTest, AnswersFollowTheActivePath) {
  TreeEvaluate(root_);
  EXPECT_EQ(kNodeActive, Marks(root_));
  EXPECT_EQ(0, FieldGetValue(g_));
  FieldEnterValue(a_, Val("2"));
  EXPECT_EQ("20", Show(FieldGetValue(g_)));
  EXPECT_EQ(kNodeActive | kNodeChosen, Marks(c_[1]));
  FieldEnterValue(a_, Val("7"));
  EXPECT_EQ("99", Show(FieldGetValue(g_)));
  EXPECT_EQ(0, Marks(c_[1]));  // deactivated when A was reset
  FieldEnterValue(a_, 0);
  EXPECT_EQ(0, FieldGetValue(g_));
}

TEST_F(TreeTest, WithoutAMatchingBranchTheGoalIsNA) {
  // Drop the Otherwise branch.
  TreeNodePtr(c_[1])->mkNextSibling = 0;
  TreeNodeUnregisterConditions(root_);
  UnregisterTreeNodes(c_[2]);
  FreeTree(c_[2], false);
  TreeNodeRegisterConditions(root_);
  TreeEvaluate(root_);
  FieldEnterValue(a_, Val("5"));
  EXPECT_EQ("NA", Show(FieldGetValue(g_)));
}

// A branch node activated after its asked field got a value it was never
// matched against follows the branch the fresh match chooses, so the goal
// is not left blank with nothing to ask.
TEST_F(TreeTest, ActivationFollowsAFreshMatch) {
  FieldLoadValue(a_, Val("2"), 0);  // no propagation, no match yet
  TreeActivateNode(root_);
  EXPECT_EQ("20", Show(FieldGetValue(g_)));
  EXPECT_EQ(kNodeActive | kNodeChosen, Marks(c_[1]));
  EXPECT_EQ(g_, FieldEvaluate(g_));  // answered: nothing left to ask
}

TEST_F(TreeTest, RematchingBeforeActivationChoosesEveryBranch) {
  FieldLoadValue(a_, Val("1"), 0);
  TreeEvaluate(root_);
  EXPECT_EQ("10", Show(FieldGetValue(g_)));
  TreeReset(root_);
  EXPECT_EQ(0, FieldGetValue(g_));
  for (Moniker n : {root_, c_[0], c_[1], c_[2]}) EXPECT_EQ(0, Marks(n));
}

TEST_F(TreeTest, AConditionFieldChangeRematches) {
  // Branches that compare A with another field B.
  Moniker b = FieldCreate("B"), h = FieldCreate("H");
  Moniker root = TreeNodeCreate(kTreeBranch, 0, 0, a_);
  Moniker below = TreeNodeCreate(kTreeConclusion, Cond("<B"), Concl("1"), h);
  Moniker above = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("2"), h);
  TreeNodePtr(root)->mkFirstChild = below;
  TreeNodePtr(below)->mkNextSibling = above;
  TreeNodeRegisterConditions(root);
  FieldSetTree(h, root);
  EXPECT_NE(0, FieldPtr(b)->mkDependents);
  FieldEnterValue(b, Val("10"));
  FieldEnterValue(a_, Val("5"));
  TreeEvaluate(root);
  EXPECT_EQ("1", Show(FieldGetValue(h)));
  FieldEnterValue(b, Val("3"));
  EXPECT_EQ("2", Show(FieldGetValue(h)));
  TreeNodeUnregisterConditions(root);
  EXPECT_EQ(0, FieldPtr(b)->mkDependents);
}

TEST_F(TreeTest, GoalSeekingAsksTheConclusionsFieldsInOrder) {
  Moniker p = FieldCreate("P"), q = FieldCreate("Q"), goal = FieldCreate("Goal");
  FieldSetTree(goal, TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("+P*Q"), goal));
  TreeEvaluate(FieldPtr(goal)->mkTree);
  EXPECT_EQ(p, FieldEvaluate(goal));
  FieldEnterValue(p, Val("3"));
  EXPECT_EQ(q, FieldEvaluate(goal));
  FieldEnterValue(q, Val("4"));
  EXPECT_EQ("12", Show(FieldGetValue(goal)));
  EXPECT_EQ(goal, FieldEvaluate(goal));
  // A branch asks its field first, then the fields of its conditions.
  EXPECT_EQ(a_, FieldEvaluate(g_));
  // A Button field is asked itself.
  FieldSetFlags(goal, FF_BUTTON, 0);
  EXPECT_EQ(goal, FieldEvaluate(goal));
}

TEST_F(TreeTest, StructureQueries) {
  EXPECT_EQ(4u, TreeNodeCount(root_));
  EXPECT_EQ(4u, TreeNodeCountAll());
  EXPECT_EQ(g_, TreeGoalField(root_));
  EXPECT_EQ(root_, TreeNodeFindParent(root_, 0, c_[2]));
  EXPECT_EQ(0, TreeNodeFindParent(root_, 0, root_));
  EXPECT_EQ(c_[1], TreeNodeFindPrevSibling(root_, 0, c_[2]));
  EXPECT_EQ(0, TreeNodeFindPrevSibling(root_, 0, c_[0]));
  // Registration: the branch asks A; every condition is constant, so nothing depends.
  EXPECT_NE(0, FieldPtr(a_)->mkAskNodes);
  UnregisterTreeNodes(root_);
  EXPECT_EQ(0, FieldPtr(a_)->mkAskNodes);
  RegisterTreeNodes(root_);
  EXPECT_NE(0, FieldPtr(a_)->mkAskNodes);
}

TEST_F(TreeTest, ConstantsOfConclusionsAndBranches) {
  LocalValueNode* list = TreeConstantConclusions(root_);
  EXPECT_EQ((std::vector<std::string>{"10", "20", "99"}), ListTexts(list));
  LocalListFree(&list, false);
  list = TreeBranchConstants(root_);
  EXPECT_EQ((std::vector<std::string>{}), ListTexts(list));  // =1 is no single constant
  LocalListFree(&list, false);

  Moniker goal = FieldCreate("Level");
  Moniker root = TreeNodeCreate(kTreeBranch, 0, 0, a_);
  Moniker low = TreeNodeCreate(kTreeConclusion, Cond("Small"), Concl("Low"), goal);
  Moniker high = TreeNodeCreate(kTreeConclusion, Cond("Big"), Concl("High"), goal);
  Moniker again = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("Low"), goal);
  TreeNodePtr(root)->mkFirstChild = low;
  TreeNodePtr(low)->mkNextSibling = high;
  TreeNodePtr(high)->mkNextSibling = again;
  FieldSetTree(goal, root);
  list = TreeConstantConclusions(root);
  EXPECT_EQ((std::vector<std::string>{"Low", "High"}), ListTexts(list));
  LocalListFree(&list, false);
  list = TreeBranchConstants(root);
  EXPECT_EQ((std::vector<std::string>{"Small", "Big"}), ListTexts(list));
  LocalListFree(&list, false);
  // A formula conclusion gives no list.
  Moniker formula = FieldCreate("Formula");
  FieldSetTree(formula, TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("+A*2"), formula));
  EXPECT_EQ(nullptr, TreeConstantConclusions(FieldPtr(formula)->mkTree));
}

}  // namespace
}  // namespace kwtest
