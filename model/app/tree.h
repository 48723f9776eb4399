// Decision trees: every field may own a tree that computes its value. A
// branch node asks a field; its children are the branches, each with a
// condition on the asked field's value; the chosen branch leads to further
// branch nodes, to a conclusion (a formula whose result becomes the goal's
// value) or to a placeholder (the goal becomes NA). This module keeps the
// active path in step with field changes and registers nodes with the fields
// they use; goal seeking is in goal_seek.h.
#pragma once

#include <cstdint>

#include "model/values/circular_list.h"
#include "model/core/moniker_heap.h"

namespace kw {

constexpr int kTreeModule = 43;

enum TreeNodeKind : unsigned {
  kTreeBranch = 0,
  kTreeConclusion = 1,
  kTreePlaceholder = 2,
};

enum TreeNodeFlag : std::uint16_t {
  kNodeKindBits = 0xE000,  // bits 13-15: TreeNodeKind
  kNodeActive = 0x1000,    // on the active path
  kNodeChosen = 0x0800,    // the branch chosen by the last match among its siblings
};

// A moniker record of 12 bytes.
struct [[gnu::packed]] TreeNode {
  std::uint16_t wFlags;
  Moniker mkFirstChild;   // a branch node's branches, 0 = none
  Moniker mkNextSibling;  // 0 = last
  Moniker mkCondition;    // Bytecode tested against the parent's asked field
  Moniker mkConclusion;   // Bytecode of a conclusion
  Moniker mkField;        // branch: the asked field; conclusion, placeholder: the goal
};

inline TreeNode* TreeNodePtr(Moniker node) { return static_cast<TreeNode*>(MonikerPtr(node)); }
inline unsigned TreeNodeKindOf(Moniker node) { return TreeNodePtr(node)->wFlags >> 13; }

// Construction and structure.
Moniker TreeNodeCreate(unsigned kind, Moniker condition, Moniker conclusion, Moniker field);
void TreeNodeRegisterConclusion(Moniker node);
void TreeNodeRegisterConditions(Moniker branchNode);
void TreeNodeUnregisterConditions(Moniker branchNode);
Moniker TreeNodeFindParent(Moniker start, Moniker parentOfStart, Moniker target);
Moniker TreeNodeFindPrevSibling(Moniker start, Moniker prev, Moniker target);
unsigned TreeNodeCount(Moniker first);
unsigned TreeNodeCountAll();
Moniker TreeGoalField(Moniker node);

// Over a node, its following siblings and all their descendants: branch
// nodes into (out of) the asking lists of their fields, conclusions into
// (out of) those of the fields they use; and the condition registrations of
// every branch node.
void RegisterTreeNodes(Moniker node);
void UnregisterTreeNodes(Moniker node);
void RegisterTreeConditions(Moniker node);
void UnregisterTreeConditions(Moniker node);
// Frees a node, its following siblings and their descendants with their
// code. With deleteFields, a field a freed branch node asks is deleted when
// nothing uses it any more and no clipboard refers to it.
void FreeTree(Moniker node, bool deleteFields);
// The one rule by which a field goes with the nodes that used it: valid, in
// use nowhere, and held by none of the design tools' clipboards.
bool FieldIsFreeToDelete(Moniker field);

// Evaluation.
struct TreeMatch {
  int result;     // 1 a branch was chosen, 0 none, -1 a condition was blank
  Moniker child;  // the chosen branch when result is 1
};
TreeMatch TreeMatchBranch(Moniker firstChild, Moniker subject);
void TreeRematch(Moniker first);
void TreeEvaluate(Moniker root);
void TreeActivateNode(Moniker node);
void TreeDeactivate(Moniker node);
void TreeReset(Moniker first);
void TreeOnAnswer(Moniker node, Moniker value);
void TreeOnConditionChanged(Moniker branchNode);
void TreeOnFieldReset(Moniker node);

// The distinct constant conclusions of a tree (the code's own values: release
// the list without freeing them); empty when a conclusion is not a constant
// or the tree holds a placeholder.
LocalValueNode* TreeConstantConclusions(Moniker root);
// The constant conditions of a branch node's branches other than Otherwise
// (the code's own values); null when any is not a single constant.
LocalValueNode* TreeBranchConstants(Moniker branchNode);

}  // namespace kw
