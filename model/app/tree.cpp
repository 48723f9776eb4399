/*
 * Builds decision trees, ties their nodes to the fields they use, and carries field changes
 * through to the goal's value. Matching and activation are separate steps: a match marks one
 * branch kNodeChosen, and activation follows those marks downwards, setting kNodeActive, until a
 * leaf sets the goal or a branch node lacks a value. Inactive nodes are matched too, so their
 * marks are ready when the path reaches them. Answers, condition changes and resets enter through
 * the TreeOn functions, which act on the goal only from active nodes.
 */
#include "model/app/tree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/formula/bytecode.h"
#include "model/formula/evaluator.h"
#include "model/app/field.h"
#include "model/app/form_desktop.h"
#include "model/core/messages.h"
#include "model/values/value.h"

namespace kw {

namespace {

constexpr int kModule = kTreeModule;

std::uint16_t NodeFlags(Moniker node) { return TreeNodePtr(node)->wFlags; }
bool IsActive(Moniker node) { return NodeFlags(node) & kNodeActive; }
// Clears before it sets, so a bit named in both ends up set. The kind shares the word: an active
// conclusion is 0x3000, and clearing kNodeActive leaves 0x2000.
void SetNodeFlags(Moniker node, std::uint16_t set, std::uint16_t clear) {
  TreeNode* n = TreeNodePtr(node);
  n->wFlags = static_cast<std::uint16_t>((n->wFlags & ~clear) | set);
}
Moniker FirstChild(Moniker node) { return TreeNodePtr(node)->mkFirstChild; }
Moniker Next(Moniker node) { return TreeNodePtr(node)->mkNextSibling; }
Moniker NodeField(Moniker node) { return TreeNodePtr(node)->mkField; }
bool FieldHasValue(Moniker field) { return field && FieldGetValue(field) != 0; }

// The fields a piece of code refers to, in code order (with repeats).
std::vector<Moniker> FieldRefs(Moniker code, bool alsoKind25) {
  std::vector<Moniker> refs;
  Moniker block = code;
  // The pair is the cursor of the scan: each call gets both by address, and the scan ends when the
  // call returns 0.
  std::uint16_t offset = 0;
  while (Moniker field = BytecodeNextFieldRef(&block, &offset, alsoKind25)) refs.push_back(field);
  return refs;
}

// Whether every field the children's conditions refer to has a value.
bool ConditionFieldsHaveValues(Moniker branch) {
  // True for a branch node without children. Passing false leaves out the extra references that
  // the registrations ask for with true.
  for (Moniker c = FirstChild(branch); c; c = Next(c))
    for (Moniker field : FieldRefs(TreeNodePtr(c)->mkCondition, false))
      if (!FieldHasValue(field)) return false;
  return true;
}

Moniker ChosenChild(Moniker branch) {
  for (Moniker c = FirstChild(branch); c; c = Next(c))
    if (NodeFlags(c) & kNodeChosen) return c;
  return 0;
}

Moniker ActiveChild(Moniker branch) {
  for (Moniker c = FirstChild(branch); c; c = Next(c))
    if (IsActive(c)) return c;
  return 0;
}

// Marks child as the chosen branch; its siblings lose their marks, so a
// later activation cannot follow a branch an earlier match chose.
void Choose(Moniker firstChild, Moniker child) {
  for (Moniker c = firstChild; c; c = Next(c)) SetNodeFlags(c, c == child ? kNodeChosen : 0, c == child ? 0 : kNodeChosen);
}

// For callers that cannot go on without a goal; line is the number reported when the tree has
// none.
Moniker GoalOf(Moniker node, int line) {
  Moniker goal = TreeGoalField(node);
  if (!goal) InternalError(kModule, line);
  return goal;
}

void ResetAndShow(Moniker field) {
  FieldResetValue(field);
  FieldShowValue(field, 0);
}

// After a match of an active branch node: follow the chosen branch, or make
// the goal NA when no branch fits; a blank condition changes nothing.
void FollowMatch(Moniker branch, const TreeMatch& match, int line) {
  if (!IsActive(branch)) return;
  if (match.result == 1)
    TreeActivateNode(match.child);
  else if (match.result == 0)
    FieldSetNA(GoalOf(branch, line));
}

// Leaves children and siblings alone, so the caller must read the links it still needs first.
void FreeNode(Moniker node) {
  BytecodeFree(TreeNodePtr(node)->mkCondition);
  BytecodeFree(TreeNodePtr(node)->mkConclusion);
  MonikerFree(node, sizeof(TreeNode));
}

// Returns false at the first leaf that is not a single constant; the list may be partly filled by
// then and is the caller's to release. Items refer to the values inside the code and own nothing.
bool CollectConstants(Moniker node, LocalValueNode** list) {
  switch (TreeNodeKindOf(node)) {
    case kTreeConclusion: {
      Moniker constant = BytecodeSingleConstant(TreeNodePtr(node)->mkConclusion);
      if (!constant) return false;
      if (!LocalListContainsValue(list, constant)) {
        auto* item = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
        item->mkValue = constant;
        LocalListAppend(list, item);
      }
      return true;
    }
    case kTreeBranch:
      for (Moniker c = FirstChild(node); c; c = Next(c))
        if (!CollectConstants(c, list)) return false;
      return true;
    default:
      return false;
  }
}

}  // namespace

// The kind goes into the top three bits: 1 << 13 is 0x2000, a conclusion. Registration comes last
// because it reads the stored code, and a conclusion node must be given some. Conditions are not
// registered here: that is done from the parent, once its children are linked.
Moniker TreeNodeCreate(unsigned kind, Moniker condition, Moniker conclusion, Moniker field) {
  Moniker node = MonikerAlloc(sizeof(TreeNode));
  TreeNode* n = TreeNodePtr(node);
  std::memset(n, 0, sizeof(TreeNode));
  n->wFlags = static_cast<std::uint16_t>(kind << 13);
  n->mkCondition = condition;
  n->mkConclusion = conclusion;
  n->mkField = field;
  if (kind == kTreeBranch && field) FieldAddAskingNode(field, node);
  if (kind == kTreeConclusion) TreeNodeRegisterConclusion(node);
  return node;
}

void TreeNodeRegisterConclusion(Moniker node) {
  if (!node || !TreeNodePtr(node)->mkConclusion) InternalError(kModule, 551);
  // Once per field, however often the conclusion names it.
  std::vector<Moniker> done;
  for (Moniker field : FieldRefs(TreeNodePtr(node)->mkConclusion, true)) {
    if (std::find(done.begin(), done.end(), field) != done.end()) continue;
    done.push_back(field);
    FieldAddAskingNode(field, node);
  }
}

// The branch node is registered, not the child that holds the condition, because a change to the
// field means matching all the branches again. Each child must have a condition.
void TreeNodeRegisterConditions(Moniker branchNode) {
  if (!branchNode) InternalError(kModule, 509);
  for (Moniker c = FirstChild(branchNode); c; c = Next(c)) {
    Moniker condition = TreeNodePtr(c)->mkCondition;
    if (!condition) InternalError(kModule, 519);
    for (Moniker field : FieldRefs(condition, true)) FieldAddDependent(field, branchNode);
  }
}

void TreeNodeUnregisterConditions(Moniker branchNode) {
  if (!branchNode) InternalError(kModule, 925);
  for (Moniker c = FirstChild(branchNode); c; c = Next(c))
    for (Moniker field : FieldRefs(TreeNodePtr(c)->mkCondition, true)) FieldRemoveDependent(field, branchNode);
}

// Depth-first search through start, its following siblings and their descendants. A target in
// start's own chain gives parentOfStart, so with 0 passed there, a result of 0 means either a top
// node or not found.
Moniker TreeNodeFindParent(Moniker start, Moniker parentOfStart, Moniker target) {
  if (!start || !target) InternalError(kModule, 339);
  for (Moniker n = start; n; n = Next(n)) {
    if (n == target) return parentOfStart;
    if (Moniker child = FirstChild(n)) {
      if (Moniker found = TreeNodeFindParent(child, n, target)) return found;
    }
  }
  return 0;
}

// Of children A, B, C, the target C gives B. A first child gives 0, the same as a target that is
// not in the tree, so callers cannot tell these apart by the result.
Moniker TreeNodeFindPrevSibling(Moniker start, Moniker prev, Moniker target) {
  if (!start || !target) InternalError(kModule, 382);
  for (Moniker n = start; n; prev = n, n = Next(n)) {
    if (n == target) return prev;
    if (Moniker child = FirstChild(n)) {
      if (Moniker found = TreeNodeFindPrevSibling(child, 0, target)) return found;
    }
  }
  return 0;
}

// Counts first, its following siblings and all descendants: a root with two children, one of which
// has two of its own, gives 5. Zero gives 0, which ends the recursion.
unsigned TreeNodeCount(Moniker first) {
  unsigned count = 0;
  for (Moniker n = first; n; n = Next(n)) count += 1 + TreeNodeCount(FirstChild(n));
  return count;
}

unsigned TreeNodeCountAll() {
  unsigned count = 0;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    count += TreeNodeCount(FieldPtr(f)->mkTree);
  return count;
}

// Goes down first children only, relying on the leaves below a node sharing one goal. Gives 0 when
// a branch node on the way has no children.
Moniker TreeGoalField(Moniker node) {
  for (Moniker n = node; n; n = FirstChild(n)) {
    const unsigned kind = TreeNodeKindOf(n);
    if (kind > kTreePlaceholder) InternalError(kModule, 1207);
    if (kind != kTreeBranch) return NodeField(n);
  }
  return 0;
}

// A conclusion node without code is passed over here, since TreeNodeRegisterConclusion treats it
// as an internal error.
void RegisterTreeNodes(Moniker node) {
  for (Moniker n = node; n; n = Next(n)) {
    const unsigned kind = TreeNodeKindOf(n);
    if (kind == kTreeBranch) {
      if (NodeField(n)) FieldAddAskingNode(NodeField(n), n);
      RegisterTreeNodes(FirstChild(n));
    } else if (kind == kTreeConclusion && TreeNodePtr(n)->mkConclusion) {
      TreeNodeRegisterConclusion(n);
    }
  }
}

void UnregisterTreeNodes(Moniker node) {
  for (Moniker n = node; n; n = Next(n)) {
    const unsigned kind = TreeNodeKindOf(n);
    if (kind == kTreeBranch) {
      if (NodeField(n)) FieldRemoveAskingNode(NodeField(n), n);
      UnregisterTreeNodes(FirstChild(n));
    } else if (kind == kTreeConclusion) {
      for (Moniker field : FieldRefs(TreeNodePtr(n)->mkConclusion, true)) FieldRemoveAskingNode(field, n);
    }
  }
}

// Only branch nodes matter: each registers the conditions of its children, so a leaf's condition
// is covered by its parent.
void RegisterTreeConditions(Moniker node) {
  for (Moniker n = node; n; n = Next(n)) {
    if (TreeNodeKindOf(n) != kTreeBranch) continue;
    TreeNodeRegisterConditions(n);
    RegisterTreeConditions(FirstChild(n));
  }
}

void UnregisterTreeConditions(Moniker node) {
  for (Moniker n = node; n; n = Next(n)) {
    if (TreeNodeKindOf(n) != kTreeBranch) continue;
    TreeNodeUnregisterConditions(n);
    UnregisterTreeConditions(FirstChild(n));
  }
}

namespace {

// Frees the nodes; the fields their branch nodes ask are collected.
void FreeNodesOf(Moniker node, std::vector<Moniker>* asked) {
  while (node) {
    // Read before the node is freed, as the link goes with it. Children are freed before their
    // parent for the same reason.
    Moniker next = Next(node);
    if (TreeNodeKindOf(node) == kTreeBranch && NodeField(node)) asked->push_back(NodeField(node));
    FreeNodesOf(FirstChild(node), asked);
    FreeNode(node);
    node = next;
  }
}

}  // namespace

// Without a desktop, or without its clipboard hook, only validity and use decide.
bool FieldIsFreeToDelete(Moniker field) {
  if (!FieldIsValid(field) || FieldIsInUse(field)) return false;
  const FormDesktopOps* desktop = FormDesktop();
  return !(desktop && desktop->clipboardsUseField && desktop->clipboardsUseField(field));
}

void FreeTree(Moniker node, bool deleteFields) {
  std::vector<Moniker> asked;
  FreeNodesOf(node, &asked);
  if (!deleteFields) return;
  // Only once the whole subtree is gone: a field two of its nodes ask is
  // held until both are freed.
  for (Moniker field : asked)
    if (FieldIsFreeToDelete(field)) FieldDelete(field);
}

namespace {

// Branches are tried in order and the first that evaluates to 1 wins. The first Otherwise branch
// is only noted and is used after the loop has found no match, wherever it stands among its
// siblings.
TreeMatch MatchOwnSubject(Moniker firstChild, Moniker subject) {
  Moniker otherwise = 0;
  for (Moniker c = firstChild; c; c = Next(c)) {
    Moniker condition = TreeNodePtr(c)->mkCondition;
    Moniker constant = BytecodeSingleConstant(condition);
    if (!otherwise && constant && ValueIsOtherwise(constant)) otherwise = c;
    const int r = EvaluateCondition(subject, condition);
    if (r == 1) {
      Choose(firstChild, c);
      return {1, c};
    }
    // A blank condition might still turn out to match, so neither a later branch nor Otherwise may
    // be chosen yet.
    if (r < 0) return {-1, 0};
  }
  if (otherwise) {
    Choose(firstChild, otherwise);
    return {1, otherwise};
  }
  return {0, 0};
}

}  // namespace

TreeMatch TreeMatchBranch(Moniker firstChild, Moniker subject) {
  if (!firstChild) return {0, 0};
  // A copy: the subject is the asked field's own value, which a condition
  // (a link @function loading a record) may replace while the match runs.
  Moniker own = ValueCopy(subject);
  TreeMatch match = MatchOwnSubject(firstChild, own);
  ValueFree(own);
  return match;
}

// Visits every branch node below, active or not, and uses the match only for the marks it leaves;
// no goal is touched.
void TreeRematch(Moniker first) {
  for (Moniker n = first; n; n = Next(n)) {
    const unsigned kind = TreeNodeKindOf(n);
    if (kind > kTreePlaceholder) InternalError(kModule, 1472);
    if (kind != kTreeBranch) continue;
    if (FirstChild(n) && FieldHasValue(NodeField(n))) TreeMatchBranch(FirstChild(n), FieldGetValue(NodeField(n)));
    TreeRematch(FirstChild(n));
  }
}

void TreeEvaluate(Moniker root) {
  if (!root) InternalError(kModule, 604);
  // Must come before activation, which follows an existing mark without testing it again.
  TreeRematch(root);
  TreeActivateNode(root);
}

// Walks down one path. A branch node with a chosen child passes control on; one whose fields all
// have values is matched on the spot; otherwise the path stops there, waiting for an answer. A
// leaf sets the goal.
void TreeActivateNode(Moniker node) {
  if (!node) return;
  SetNodeFlags(node, kNodeActive, 0);
  switch (TreeNodeKindOf(node)) {
    case kTreeBranch: {
      if (Moniker chosen = ChosenChild(node)) {
        TreeActivateNode(chosen);
        return;
      }
      Moniker asked = NodeField(node);
      if (FieldHasValue(asked) && ConditionFieldsHaveValues(node)) {
        TreeMatch match = TreeMatchBranch(FirstChild(node), FieldGetValue(asked));
        if (match.result == 1) {
          // The fresh match is followed at once, so the goal is never left
          // blank with nothing to ask.
          TreeActivateNode(match.child);
        } else {
          // Both 0 and -1 end here. Unlike FollowMatch, a blank condition also gives NA, because
          // all the fields it refers to already have values and nothing is left to ask.
          FieldSetNA(GoalOf(node, 810));
        }
        return;
      }
      Moniker goal = GoalOf(node, 822);
      if (FieldHasFlag(goal, FF_CONCLUDED)) ResetAndShow(goal);
      return;
    }
    case kTreeConclusion:
      FieldSetConclusion(NodeField(node), TreeNodePtr(node)->mkConclusion, node);
      return;
    case kTreePlaceholder:
      FieldSetNA(NodeField(node));
      return;
    default:
      InternalError(kModule, 846);
  }
}

// Follows the active path down and clears it on the way; chosen marks stay, so the same path can
// be activated again.
void TreeDeactivate(Moniker node) {
  if (!node || !IsActive(node)) return;
  SetNodeFlags(node, 0, kNodeActive);
  const unsigned kind = TreeNodeKindOf(node);
  if (kind == kTreeBranch) {
    if (Moniker active = ActiveChild(node)) {
      TreeDeactivate(active);
    } else if (FieldHasValue(NodeField(node)) && ConditionFieldsHaveValues(node)) {
      ResetAndShow(GoalOf(node, 658));
    }
    return;
  }
  if (kind > kTreePlaceholder) InternalError(kModule, 682);
  Moniker goal = NodeField(node);
  if (!goal) InternalError(kModule, 667);
  // FieldEvaluate sets FF_CONCLUDED on a field asked directly in a cycle; a goal with that flag
  // keeps its value.
  if (!FieldHasFlag(goal, FF_CONCLUDED)) ResetAndShow(goal);
}

// Unlike TreeDeactivate, covers all nodes, on the path or not, and drops the chosen marks as well.
void TreeReset(Moniker first) {
  for (Moniker n = first; n; n = Next(n)) {
    if (TreeNodeKindOf(n) == kTreeBranch) {
      TreeReset(FirstChild(n));
    } else if (IsActive(n)) {
      Moniker goal = NodeField(n);
      if (!goal) InternalError(kModule, 721);
      if (!FieldHasFlag(goal, FF_CONCLUDED)) ResetAndShow(goal);
    }
    // Cleared last, because the test above still needs the active bit.
    SetNodeFlags(n, 0, kNodeActive | kNodeChosen);
  }
}

// Runs when a field used in a condition changes. Without an answer to the asked field there is
// nothing to match.
void TreeOnConditionChanged(Moniker branchNode) {
  if (!branchNode) InternalError(kModule, 867);
  if (TreeNodeKindOf(branchNode) != kTreeBranch) InternalError(kModule, 868);
  Moniker asked = NodeField(branchNode);
  if (!FieldHasValue(asked)) return;
  TreeMatch match = TreeMatchBranch(FirstChild(branchNode), FieldGetValue(asked));
  FollowMatch(branchNode, match, 890);
}

void TreeOnAnswer(Moniker node, Moniker value) {
  if (!node) InternalError(kModule, 960);
  switch (TreeNodeKindOf(node)) {
    case kTreeBranch: {
      if (!value) return;
      // Matched even when the node is inactive, which renews the marks; FollowMatch then stops
      // unless the node is active.
      TreeMatch match = TreeMatchBranch(FirstChild(node), value);
      FollowMatch(node, match, 992);
      return;
    }
    case kTreeConclusion:
      // An inactive conclusion has no say over the goal; an active one is set again because a
      // field it uses has changed.
      if (!IsActive(node)) return;
      if (!NodeField(node)) InternalError(kModule, 1002);
      FieldSetConclusion(NodeField(node), TreeNodePtr(node)->mkConclusion, node);
      return;
    default:
      InternalError(kModule, 983);
  }
}

// Undoes what an answer led to. The branch node itself stays active, so the next answer is
// followed at once.
void TreeOnFieldReset(Moniker node) {
  if (!node) InternalError(kModule, 1023);
  switch (TreeNodeKindOf(node)) {
    case kTreeBranch:
      if (Moniker chosen = ChosenChild(node)) {
        SetNodeFlags(chosen, 0, kNodeChosen);
        TreeDeactivate(chosen);
      } else if (IsActive(node)) {
        ResetAndShow(GoalOf(node, 1063));
      }
      return;
    case kTreeConclusion: {
      if (!IsActive(node)) return;
      Moniker goal = NodeField(node);
      if (!goal) InternalError(kModule, 1063);
      if (!FieldHasFlag(goal, FF_CONCLUDED)) ResetAndShow(goal);
      return;
    }
    default:
      InternalError(kModule, 1045);
  }
}

LocalValueNode* TreeConstantConclusions(Moniker root) {
  LocalValueNode* list = nullptr;
  // One leaf that is not a constant discards everything collected so far.
  if (root && !CollectConstants(root, &list)) LocalListFree(&list, false);
  return list;
}

// Null can also mean that the node is no branch node, has no children or has only Otherwise. Equal
// constants are kept, unlike in TreeConstantConclusions.
LocalValueNode* TreeBranchConstants(Moniker branchNode) {
  if (!branchNode) InternalError(kModule, 189);
  if (TreeNodeKindOf(branchNode) != kTreeBranch) return nullptr;
  LocalValueNode* list = nullptr;
  for (Moniker c = FirstChild(branchNode); c; c = Next(c)) {
    Moniker constant = BytecodeSingleConstant(TreeNodePtr(c)->mkCondition);
    if (!constant) {
      LocalListFree(&list, false);
      return nullptr;
    }
    if (ValueIsOtherwise(constant)) continue;
    auto* item = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
    item->mkValue = constant;
    LocalListAppend(&list, item);
  }
  return list;
}

}  // namespace kw
