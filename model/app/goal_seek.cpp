/*
 * Finds the next field to ask by two functions that call each other: FieldEvaluate sends a field
 * without a value into its tree, and TreeNextQuestion sends a blank field it meets there back to
 * FieldEvaluate. FF_EVALUATING, held on a field for the length of its step, ends the recursion
 * when trees refer to each other in a circle.
 */
#include "model/app/goal_seek.h"

#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/app/tree.h"
#include "model/values/value.h"

namespace kw {

namespace {

// The first field of code (plain references, in code order) without a value.
Moniker FirstBlankField(Moniker code) {
  Moniker block = code;
  std::uint16_t offset = 0;
  while (Moniker field = BytecodeNextFieldRef(&block, &offset, false))
    if (!FieldGetValue(field)) return field;
  return 0;
}

}  // namespace

Moniker TreeNextQuestion(Moniker node) {
  if (!node) return 0;
  const TreeNode* n = TreeNodePtr(node);
  switch (TreeNodeKindOf(node)) {
    case kTreeConclusion:
      if (Moniker blank = FirstBlankField(n->mkConclusion)) return FieldEvaluate(blank);
      return n->mkField;
    case kTreePlaceholder:
      return n->mkField;
    default:
      break;
  }
  Moniker asked = n->mkField;
  if (!asked) InternalError(kTreeModule, 125);
  if (!FieldGetValue(asked)) return FieldEvaluate(asked);
  for (Moniker c = TreeNodePtr(node)->mkFirstChild; c; c = TreeNodePtr(c)->mkNextSibling)
    if (TreeNodePtr(c)->wFlags & kNodeChosen) return TreeNextQuestion(c);
  // The asked field has a value but no branch is chosen, so a blank field in a condition may be
  // holding up the match.
  for (Moniker c = TreeNodePtr(node)->mkFirstChild; c; c = TreeNodePtr(c)->mkNextSibling)
    if (Moniker blank = FirstBlankField(TreeNodePtr(c)->mkCondition)) return FieldEvaluate(blank);
  return 0;
}

Moniker FieldEvaluate(Moniker field) {
  if (!field) InternalError(kFieldModule, 281);
  if (FieldHasFlag(field, FF_BUTTON)) return field;
  if (FieldHasFlag(field, FF_EVALUATING)) {
    FieldSetFlags(field, FF_CONCLUDED, 0);
    return field;
  }
  FieldSetFlags(field, FF_EVALUATING, 0);
  Moniker root = FieldPtr(field)->mkTree;
  // A field that has a value or owns no tree is returned itself; a tree with nothing to ask gives
  // 0.
  Moniker next = root && !FieldGetValue(field) ? TreeNextQuestion(root) : field;
  FieldSetFlags(field, 0, FF_EVALUATING);
  return next;
}

}  // namespace kw
