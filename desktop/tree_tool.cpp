/*
 * Carries out the editing commands on the tree open in the tree window: undo, cut, copy, paste,
 * clear, new nodes and changes to a node's condition, conclusion or field. Commands act on the
 * current node and relink the tree through RemoveCurrentNode and InsertTreeNode, which also choose
 * the new current node and refresh the view. There is one level of undo: gTreeUndo tells which
 * step to take back and at which node, and gTreeClipboard owns the pieces that step displaced.
 * Subtrees and conclusions are unregistered when they leave the tree and registered when they
 * enter it.
 */
#include "desktop/tree_tool.h"

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/tree_view.h"
#include "model/formula/bytecode.h"
#include "model/app/app_file.h"
#include "model/formula/compiler.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/formula/unparser.h"
#include "model/values/value.h"
#include "platform/env.h"

namespace kw {

// Holds the cut or copied subtree, the last cleared one, and the code, field and name an undo
// would put back. The top node of mkClip has no condition, since a condition belongs to the place
// a node hangs in.
TreeClipboard gTreeClipboard;
TreeUndo gTreeUndo;

namespace {

constexpr int M = kTreeToolModule;
// Compile errors up to this number have a message for the user; a higher one is an internal error.
constexpr unsigned kLastCompileError = 11;

void Beep() { plat::CurrentEnv()->Beep(0); }

TreeNode* P(Moniker node) { return TreeNodePtr(node); }
unsigned Kind(Moniker node) { return TreeNodeKindOf(node); }

// Returns a copy, which stays good when the heap moves or the field is renamed or deleted. Field 0
// gives an empty name.
std::string NameOf(Moniker field) {
  return field ? std::string(static_cast<const char*>(MonikerPtr(FieldGetName(field)))) : std::string();
}

Moniker FieldNamed(const std::string& name) {
  const Moniker entry = NameFind(name.c_str(), NameKindField);
  return entry ? static_cast<Moniker>(NameEntryPtr(entry)->wValue) : 0;
}

Moniker ParentOf(Moniker node) {
  const Moniker root = gTreeView.mkRoot;
  return node == root ? 0 : TreeNodeFindParent(root, 0, node);
}

// Sibling links run forward only, so this scans the parent's children. The result is 0 for the
// root and for a first child.
Moniker ElderSibling(Moniker node) {
  const Moniker parent = ParentOf(node);
  if (!parent) return 0;
  Moniker prev = 0;
  for (Moniker n = P(parent)->mkFirstChild; n && n != node; n = P(n)->mkNextSibling) prev = n;
  return prev;
}

// The walks of the model go over a node's following siblings too; these
// take the node and its descendants only.
template <typename F>
void OnSubtree(Moniker node, F&& f) {
  // The sibling link is cut during the call and then restored, so f must neither free the node nor
  // depend on that link.
  const Moniker next = P(node)->mkNextSibling;
  P(node)->mkNextSibling = 0;
  f(node);
  P(node)->mkNextSibling = next;
}
void RegisterSubtree(Moniker node) { OnSubtree(node, RegisterTreeNodes); }
void UnregisterSubtree(Moniker node) { OnSubtree(node, UnregisterTreeNodes); }

bool CodeRefersTo(Moniker code, Moniker field) {
  Moniker block = code;
  std::uint16_t offset = 0;
  while (Moniker f = BytecodeNextFieldRef(&block, &offset, true))
    if (f == field) return true;
  return false;
}

bool SubtreeRefersTo(Moniker node, Moniker field) { return node && TreeFindReference(node, field) != 0; }

// The result tells the caller that the moniker is dead and must not be kept.
bool DeleteFieldIfFree(Moniker field) {
  if (!FieldIsFreeToDelete(field)) return false;
  FieldDelete(field);
  return true;
}

// Both relinking functions end here. They must have set mkCurrent first, since the view is located
// and scrolled by it.
void AfterStructureChange() {
  ComputeTreeExtent();
  LocateCurrentNode();
  ScrollToCurrent();
  InvalidateTree();
  fAppModified = true;
}

// For texts that are known to compile: a failure is an internal error. EditFormula is the one that
// reports errors to the user and asks again.
Moniker CompileOrDie(const char* text, bool condition) {
  std::uint16_t error = 0;
  const Moniker code = condition ? CompileCondition(text, &error) : CompileFormula(text, &error);
  if (error || !code) InternalError(M, 2642);
  return code;
}

// Makes the edited node current again before its undo.
void ReturnTo(Moniker node) {
  // Invalidated before mkCurrent changes, so that the node losing the selection is repainted as
  // well.
  InvalidateCurrentNode();
  gTreeView.mkCurrent = node;
  LocateCurrentNode();
  ScrollToCurrent();
}

// Takes the old name out and enters name for field; false (nothing
// changed) when another field has it.
bool Rename(Moniker field, const std::string& name) {
  // The old name leaves the table before the new one is tried, and is entered again when the new
  // one is taken. Either way the field's mkName is then read from the entry it ended up with.
  const std::string old = NameOf(field);
  NameRemove(old.c_str(), NameKindField);
  bool added = false;
  Moniker entry = NameFindOrAdd(name.c_str(), NameKindField, &added, field, 0);
  if (!added) entry = NameFindOrAdd(old.c_str(), NameKindField, nullptr, field, 0);
  FieldPtr(field)->mkName = NameEntryPtr(entry)->mkName;
  return added;
}

bool IsRoot(Moniker node) { return node == gTreeView.mkRoot; }

}  // namespace

Moniker TreeNewPlaceholder(Moniker goal) {
  return TreeNodeCreate(kTreePlaceholder, CompileOrDie(pszOtherwise, true), CompileOrDie(pszEmpty, false), goal);
}

// Unlinks the current node with its subtree but does not free it; the caller takes it over. The
// elder sibling becomes current, else whatever now stands in the node's place. A parent never
// loses its last child and a tree never its root: a placeholder fills the gap.
void RemoveCurrentNode() {
  TreeView& v = gTreeView;
  TreeUndo& u = gTreeUndo;
  const Moniker cur = v.mkCurrent;
  const Moniker elder = ElderSibling(cur);
  const Moniker parent = ParentOf(cur);
  if (elder) {
    P(elder)->mkNextSibling = P(cur)->mkNextSibling;
    P(cur)->mkNextSibling = 0;
    // Undo passes this as the above argument of InsertTreeNode: false puts the node back beneath
    // its elder sibling, true ahead of the sibling that became first.
    u.bWasFirstChild = false;
    v.mkCurrent = elder;
  } else if (parent) {
    Moniker first = P(cur)->mkNextSibling;
    if (!first) first = TreeNewPlaceholder(v.mkField);
    P(parent)->mkFirstChild = first;
    P(cur)->mkNextSibling = 0;
    u.bWasFirstChild = true;
    v.mkCurrent = first;
  } else {
    // bWasFirstChild need not be set here, because InsertTreeNode replaces a placeholder whichever
    // side is asked for.
    const Moniker placeholder = TreeNewPlaceholder(v.mkField);
    v.mkRoot = placeholder;
    // Cleared first, so FieldSetTree does not find the removed tree, which the caller still owns.
    FieldPtr(v.mkField)->mkTree = 0;
    FieldSetTree(v.mkField, placeholder);
    v.mkCurrent = placeholder;
  }
  AfterStructureChange();
}

// A current placeholder is replaced and freed; otherwise the node goes in directly above or
// beneath the current one. The tree takes over the node, which becomes current. Registering its
// fields is left to the caller.
void InsertTreeNode(Moniker node, bool above) {
  TreeView& v = gTreeView;
  const Moniker cur = v.mkCurrent;
  if (Kind(cur) == kTreePlaceholder) {
    if (const Moniker parent = ParentOf(cur)) {
      P(node)->mkNextSibling = P(cur)->mkNextSibling;
      // Relies on a placeholder being its parent's first child, which is where RemoveCurrentNode
      // and TreeCmdNewBranch put it.
      P(parent)->mkFirstChild = node;
    } else {
      v.mkRoot = node;
      FieldPtr(v.mkField)->mkTree = 0;
      FieldSetTree(v.mkField, node);
    }
    // Without this FreeTree would go on to the siblings, which now belong to the new node.
    P(cur)->mkNextSibling = 0;
    FreeTree(cur, false);
  } else if (const Moniker elder = ElderSibling(cur); above && elder) {
    P(node)->mkNextSibling = cur;
    P(elder)->mkNextSibling = node;
  } else if (above) {
    const Moniker parent = ParentOf(cur);
    if (!parent) InternalError(M, 2480);  // the root is only replaced as a placeholder
    P(node)->mkNextSibling = cur;
    P(parent)->mkFirstChild = node;
  } else {
    if (IsRoot(cur)) InternalError(M, 2481);
    P(node)->mkNextSibling = P(cur)->mkNextSibling;
    P(cur)->mkNextSibling = node;
  }
  v.mkCurrent = node;
  AfterStructureChange();
}

// Repeats until the text compiles or the user cancels, keeping the typed text from one round to
// the next. The code passed in is left untouched, and the caller owns the code returned. Condition
// dialogs may also set above.
FormulaAnswer EditFormula(Moniker code, bool conclusion, bool* above, const char* fieldName) {
  std::string text;
  if (code) {
    std::vector<char> buffer(kUnparseBufferSize);
    Unparse(code, buffer.data(), buffer.size(), kUnparseEditor);
    text = buffer.data();
  }
  const std::string name = fieldName ? fieldName : "";
  for (;;) {
    const bool ok = conclusion ? TreeHostNow().AskConclusion(&text, name.c_str())
                               : TreeHostNow().AskCondition(&text, above, name.c_str());
    if (!ok) return {true, 0};
    std::uint16_t error = 0;
    const Moniker compiled =
        conclusion ? CompileFormula(text.c_str(), &error) : CompileCondition(text.c_str(), &error);
    if (error == 0) return {false, compiled};
    if (error > kLastCompileError) InternalError(M, 2597);
    ShowMessage(static_cast<StringId>(kCompileErrorMessageBase + error));
  }
}

// A node that does not hang under a branch needs no condition, so for the root nothing is asked
// and the answer is code 0, not cancelled.
FormulaAnswer AskNodeCondition(bool* above) {
  *above = false;
  const Moniker parent = ParentOf(gTreeView.mkCurrent);
  if (!parent || Kind(parent) != kTreeBranch) return {false, 0};
  return EditFormula(0, false, above, NameOf(P(parent)->mkField).c_str());
}

// Copies the node and its following siblings, recursing only into children. Callers that want a
// single subtree cut the sibling link first, as OnSubtree does. The copy is not registered.
Moniker CopyTree(Moniker node) {
  Moniker first = 0, last = 0;
  for (Moniker n = node; n; n = P(n)->mkNextSibling) {
    const Moniker copy = MonikerAlloc(sizeof(TreeNode));
    const Moniker child = CopyTree(P(n)->mkFirstChild);
    const Moniker condition = BytecodeCopy(P(n)->mkCondition, true);
    const Moniker conclusion = BytecodeCopy(P(n)->mkConclusion, true);
    // Pointers are taken after the four allocating calls, since those may move the heap.
    TreeNode* c = P(copy);
    const TreeNode* from = P(n);
    // Only the kind is kept; marks such as kNodeActive belong to the original.
    c->wFlags = static_cast<std::uint16_t>(from->wFlags & kNodeKindBits);
    c->mkFirstChild = child;
    c->mkNextSibling = 0;
    c->mkCondition = condition;
    c->mkConclusion = conclusion;
    c->mkField = from->mkField;
    if (last)
      P(last)->mkNextSibling = copy;
    else
      first = copy;
    last = copy;
  }
  return first;
}

// Branches keep the field they ask; conclusions and placeholders get the goal. Needed because a
// clipboard subtree may come from the tree of another field.
void SetTreeGoalField(Moniker node, Moniker field) {
  for (Moniker n = node; n; n = P(n)->mkNextSibling) {
    if (Kind(n) == kTreeBranch)
      SetTreeGoalField(P(n)->mkFirstChild, field);
    else
      P(n)->mkField = field;
  }
}

// Drops the saved code and name too, so an earlier undo step loses its material. Cut and copy
// therefore record a new step after calling this.
void FreeTreeClipboard() {
  TreeClipboard& c = gTreeClipboard;
  // Out of the clipboard first, so that its own fields count as free.
  const Moniker clip = c.mkClip, cleared = c.mkCleared, code = c.mkSavedCode;
  c.mkClip = c.mkCleared = c.mkSavedCode = c.mkSavedField = 0;
  c.savedName.clear();
  FreeTree(clip, true);
  FreeTree(cleared, true);
  BytecodeFree(code);
}

void TreeUndoReset() { gTreeUndo = TreeUndo(); }

// mkSavedField does not count as a use: if that field gets deleted, undo creates it again from
// savedName.
bool TreeClipboardUsesField(Moniker field) {
  return SubtreeRefersTo(gTreeClipboard.mkClip, field) || SubtreeRefersTo(gTreeClipboard.mkCleared, field);
}

bool TreeToolHoldsField(Moniker field) {
  if (TreeClipboardUsesField(field)) return true;
  const TreeView& v = gTreeView;
  if (v.wMode != kTreeToolMode || !v.mkRoot) return false;
  // The edited tree's conditions are out of the fields' lists while it is open.
  if (field == v.mkField) return true;
  std::vector<Moniker> stack{v.mkRoot};
  while (!stack.empty()) {
    const Moniker n = stack.back();
    stack.pop_back();
    // The root is passed over, as it has no branch above it and its condition may be 0.
    if (n != v.mkRoot && CodeRefersTo(P(n)->mkCondition, field)) return true;
    if (P(n)->mkNextSibling) stack.push_back(P(n)->mkNextSibling);
    if (P(n)->mkFirstChild) stack.push_back(P(n)->mkFirstChild);
  }
  return false;
}

// Gives the field a tree of a single conclusion that applies in every case. A field that already
// has a tree is left as it is.
void SetFieldFormula(Moniker field, const char* formula) {
  if (FieldPtr(field)->mkTree) return;
  const Moniker code = CompileOrDie(formula, false);
  const Moniker condition = CompileOrDie(pszOtherwise, true);
  FieldSetTree(field, TreeNodeCreate(kTreeConclusion, condition, code, field));
}

void SetFieldLinkFormula(Moniker field, const char* function, const char* linkName) {
  std::string formula = function;
  formula += "(\"";
  for (const char* p = linkName; *p; ++p) {
    // A quote inside the name is doubled so that it does not end the string: a"b becomes "a""b" in
    // the formula.
    if (*p == '"') formula += '"';
    formula += *p;
  }
  formula += "\")";
  SetFieldFormula(field, formula.c_str());
}

// The enable tests.
namespace {
// Indexed by the undo kind; entry 0 also serves for a kind outside the table.
constexpr StringId kUndoWords[] = {1561, 1554, 1555, 1563, 1556, 1557, 1558, 1559, 1560};
}

// Has a side effect besides the answer: it sets the undo wording in the menu to match the recorded
// step.
bool TreeCanUndo() {
  const unsigned kind = gTreeUndo.wKind;
  MenuSetUndoText(32, kUndoWords[kind < std::size(kUndoWords) ? kind : 0]);
  return kind != kTreeUndoNone;
}
// Copy and clear use this test too. A placeholder holds nothing worth taking.
bool TreeCanCut() {
  const Moniker cur = gTreeView.mkCurrent;
  return cur && Kind(cur) != kTreePlaceholder;
}
// A root cannot have siblings, so pasting there is possible only in place of a placeholder.
// TreeCanInsert keeps the same rule.
bool TreeCanPaste() {
  const Moniker cur = gTreeView.mkCurrent;
  return gTreeClipboard.mkClip && cur && (!IsRoot(cur) || Kind(cur) == kTreePlaceholder);
}
bool TreeCanEditCondition() {
  const Moniker cur = gTreeView.mkCurrent;
  if (!cur || Kind(cur) == kTreePlaceholder) return false;
  const Moniker parent = ParentOf(cur);
  return parent && Kind(parent) == kTreeBranch;
}
bool TreeCanEditConclusion() {
  const Moniker cur = gTreeView.mkCurrent;
  return cur && Kind(cur) == kTreeConclusion;
}
bool TreeCanInsert() {
  const Moniker cur = gTreeView.mkCurrent;
  return cur && (!IsRoot(cur) || Kind(cur) == kTreePlaceholder);
}
bool TreeCanEditField() {
  const Moniker cur = gTreeView.mkCurrent;
  return cur && Kind(cur) == kTreeBranch;
}

// Takes back the recorded step and then forgets it, so there is no redo. When the old field name
// has been taken, the function returns early and keeps the step, which can then be tried again.
void TreeCmdUndo() {
  TreeView& v = gTreeView;
  TreeClipboard& c = gTreeClipboard;
  TreeUndo& u = gTreeUndo;
  const unsigned kind = u.wKind;
  const Moniker node = u.mkUndoNode;
  switch (kind) {
    case kTreeUndoNone:
      Beep();
      return;
    case kTreeUndoCut: {
      v.mkCurrent = node;
      // Inserts a copy, so the clipboard keeps its subtree for pasting. The condition the cut had
      // set aside goes back on the copy.
      const Moniker n = CopyTree(c.mkClip);
      P(n)->mkCondition = c.mkSavedCode;
      c.mkSavedCode = 0;
      SetTreeGoalField(n, v.mkField);
      InsertTreeNode(n, u.bWasFirstChild);
      RegisterSubtree(n);
      break;
    }
    case kTreeUndoCopy:
      break;
    case kTreeUndoPaste: {
      v.mkCurrent = node;
      RemoveCurrentNode();
      UnregisterSubtree(node);
      FreeTree(node, false);
      break;
    }
    case kTreeUndoClear: {
      v.mkCurrent = node;
      // The cleared subtree itself goes back, with its condition still on it, so mkCleared must
      // give it up first or it would have two owners.
      const Moniker n = c.mkCleared;
      c.mkCleared = 0;
      SetTreeGoalField(n, v.mkField);
      InsertTreeNode(n, u.bWasFirstChild);
      RegisterSubtree(n);
      break;
    }
    case kTreeUndoCondition: {
      ReturnTo(node);
      const Moniker old = P(node)->mkCondition;
      P(node)->mkCondition = c.mkSavedCode;
      c.mkSavedCode = 0;
      BytecodeFree(old);
      fAppModified = true;
      InvalidateCurrentNode();
      break;
    }
    case kTreeUndoConclusion: {
      ReturnTo(node);
      // Registration follows the fields the conclusion's code refers to, so the old code is
      // unregistered before the swap and the new code registered after it. Conditions are not
      // registered while the tree is open, and their undo above skips this.
      UnregisterSubtree(node);
      const Moniker old = P(node)->mkConclusion;
      P(node)->mkConclusion = c.mkSavedCode;
      c.mkSavedCode = 0;
      BytecodeFree(old);
      RegisterSubtree(node);
      fAppModified = true;
      InvalidateCurrentNode();
      break;
    }
    case kTreeUndoField: {
      ReturnTo(node);
      Moniker old = FieldIsValid(c.mkSavedField) ? c.mkSavedField : 0;
      if (!old) {
        // The old field was deleted; its name may have been taken meanwhile.
        if (NameFind(c.savedName.c_str(), NameKindField)) {
          ShowMessage(1512);
          return;
        }
        old = FieldCreate(c.savedName.c_str());
        c.mkSavedField = old;
      }
      const Moniker now = P(node)->mkField;
      // The lists of asking nodes and the node's mkField change together. Only then can the field
      // given up be tested for deletion, as before that this node still counted as a user.
      FieldRemoveAskingNode(now, node);
      FieldAddAskingNode(old, node);
      P(node)->mkField = old;
      DeleteFieldIfFree(now);
      fAppModified = true;
      InvalidateCurrentNode();
      break;
    }
    case kTreeUndoName: {
      ReturnTo(node);
      // The old name may have been taken meanwhile.
      if (!Rename(P(node)->mkField, c.savedName)) {
        ShowMessage(1512);
        InvalidateTree();
        return;
      }
      fAppModified = true;
      InvalidateTree();
      break;
    }
    default:
      InternalError(M, 2560);
  }
  u.wKind = kTreeUndoNone;
}

void TreeCmdCut() {
  if (!TreeCanCut()) {
    Beep();
    return;
  }
  TreeView& v = gTreeView;
  TreeClipboard& c = gTreeClipboard;
  TreeUndo& u = gTreeUndo;
  const Moniker cut = v.mkCurrent;
  // The old clipboard goes while the cut node still holds its fields.
  FreeTreeClipboard();
  // Set before the subtree is unregistered, so that fields used nowhere else still count as held
  // by the clipboard.
  c.mkClip = cut;
  RemoveCurrentNode();
  UnregisterSubtree(cut);
  u.wKind = kTreeUndoCut;
  // Read after the removal: this is the neighbour or placeholder now current, next to which undo
  // inserts the subtree again.
  u.mkUndoNode = v.mkCurrent;
  // Moved, not copied: the clipboard subtree is left without a condition, and pasting asks for a
  // new one.
  c.mkSavedCode = P(cut)->mkCondition;
  P(cut)->mkCondition = 0;
}

void TreeCmdCopy() {
  if (!TreeCanCut()) {
    Beep();
    return;
  }
  const Moniker cur = gTreeView.mkCurrent;
  Moniker copy = 0;
  // Cutting the sibling link keeps CopyTree from taking the following siblings along.
  OnSubtree(cur, [&](Moniker n) { copy = CopyTree(n); });
  FreeTreeClipboard();
  TreeClipboard& c = gTreeClipboard;
  c.mkClip = copy;
  BytecodeFree(P(copy)->mkCondition);
  P(copy)->mkCondition = 0;
  gTreeUndo.wKind = kTreeUndoCopy;
}

void TreeCmdPaste() {
  if (!TreeCanPaste()) {
    Beep();
    return;
  }
  bool above = false;
  // Asked before anything is changed, so cancelling leaves tree, clipboard and undo step alone.
  const FormulaAnswer condition = AskNodeCondition(&above);
  if (condition.cancelled) return;
  const Moniker n = CopyTree(gTreeClipboard.mkClip);
  P(n)->mkCondition = condition.code;
  SetTreeGoalField(n, gTreeView.mkField);
  gTreeUndo.wKind = kTreeUndoPaste;
  // Here the undo node is the pasted one itself, to be removed; for cut and clear it is the
  // neighbour to insert at.
  gTreeUndo.mkUndoNode = n;
  InsertTreeNode(n, above);
  RegisterSubtree(n);
}

void TreeCmdClear() {
  if (!TreeCanCut()) {
    Beep();
    return;
  }
  TreeView& v = gTreeView;
  TreeClipboard& c = gTreeClipboard;
  TreeUndo& u = gTreeUndo;
  const Moniker removed = v.mkCurrent;
  RemoveCurrentNode();
  UnregisterSubtree(removed);
  u.wKind = kTreeUndoClear;
  u.mkUndoNode = v.mkCurrent;
  // The earlier cleared subtree is freed last, once the new one is in mkCleared, so a field both
  // refer to is still seen as in use. Clearing leaves mkClip as it was.
  const Moniker earlier = c.mkCleared;
  c.mkCleared = removed;
  FreeTree(earlier, true);
}

void TreeCmdEditCondition() {
  if (!TreeCanEditCondition()) return;
  const Moniker cur = gTreeView.mkCurrent;
  const Moniker parent = ParentOf(cur);
  const FormulaAnswer a = EditFormula(P(cur)->mkCondition, false, nullptr, NameOf(P(parent)->mkField).c_str());
  if (a.cancelled) return;
  TreeClipboard& c = gTreeClipboard;
  gTreeUndo.wKind = kTreeUndoCondition;
  // Code saved by an earlier step can go, since only the newest step can be undone.
  BytecodeFree(c.mkSavedCode);
  gTreeUndo.mkUndoNode = cur;
  c.mkSavedCode = P(cur)->mkCondition;
  fAppModified = true;
  P(cur)->mkCondition = a.code;
  InvalidateCurrentNode();
}

void TreeCmdEditConclusion() {
  if (!TreeCanEditConclusion()) return;
  const Moniker cur = gTreeView.mkCurrent;
  const FormulaAnswer a = EditFormula(P(cur)->mkConclusion, true, nullptr, NameOf(gTreeView.mkField).c_str());
  if (a.cancelled) return;
  TreeClipboard& c = gTreeClipboard;
  // Must come before the new code is put in, while the node still has the conclusion it was
  // registered with.
  UnregisterSubtree(cur);
  gTreeUndo.wKind = kTreeUndoConclusion;
  BytecodeFree(c.mkSavedCode);
  gTreeUndo.mkUndoNode = cur;
  c.mkSavedCode = P(cur)->mkConclusion;
  fAppModified = true;
  P(cur)->mkConclusion = a.code;
  RegisterSubtree(cur);
  InvalidateCurrentNode();
}

// Gathers the condition and the field first and builds nodes only when it has both; each exit in
// between frees the compiled condition. The new branch starts with a placeholder child, which is
// shown so that it can be filled in next.
void TreeCmdNewBranch() {
  if (!TreeCanInsert()) return;
  bool above = false;
  const FormulaAnswer condition = AskNodeCondition(&above);
  if (condition.cancelled) return;
  std::string name;
  if (!TreeHostNow().PickFieldName(&name, 1)) {
    BytecodeFree(condition.code);
    return;
  }
  const Moniker field = FieldNamed(name);
  if (!field) {
    BytecodeFree(condition.code);
    return;
  }
  const Moniker branch = TreeNodeCreate(kTreeBranch, 0, 0, field);
  const Moniker placeholder = TreeNewPlaceholder(gTreeView.mkField);
  P(branch)->mkFirstChild = placeholder;
  P(branch)->mkCondition = condition.code;
  InsertTreeNode(branch, above);
  // A new node cannot be undone, and an older step must not stay either: the insertion may have
  // freed the placeholder it names.
  gTreeUndo.wKind = kTreeUndoNone;
  TreeShowNode(placeholder);
}

void TreeCmdNewConclusion() {
  if (!TreeCanInsert()) return;
  bool above = false;
  const FormulaAnswer condition = AskNodeCondition(&above);
  if (condition.cancelled) return;
  const FormulaAnswer conclusion = EditFormula(0, true, nullptr, NameOf(gTreeView.mkField).c_str());
  if (conclusion.cancelled) {
    // No node owns the condition yet, so giving up at the second question has to free it.
    BytecodeFree(condition.code);
    return;
  }
  const Moniker node = TreeNodeCreate(kTreeConclusion, condition.code, conclusion.code, gTreeView.mkField);
  InsertTreeNode(node, above);
  gTreeUndo.wKind = kTreeUndoNone;
}

void TreeCmdField() {
  if (!TreeCanEditField()) return;
  const Moniker cur = gTreeView.mkCurrent;
  const Moniker old = P(cur)->mkField;
  std::string name = NameOf(old);
  // A cancelled choice changes nothing, the undo state included.
  if (!TreeHostNow().PickFieldName(&name, 1)) return;
  const Moniker field = FieldNamed(name);
  if (!field || field == old) return;
  TreeClipboard& c = gTreeClipboard;
  c.savedName = NameOf(old);  // before the field can go
  c.mkSavedField = old;
  FieldRemoveAskingNode(old, cur);
  FieldAddAskingNode(field, cur);
  P(cur)->mkField = field;
  gTreeUndo.wKind = kTreeUndoField;
  gTreeUndo.mkUndoNode = cur;
  // The moniker is cleared once the field is gone; undo then creates a field under savedName
  // instead.
  if (DeleteFieldIfFree(old)) c.mkSavedField = 0;
  fAppModified = true;
  InvalidateCurrentNode();
}

// Renames the field itself, not just this node's use of it, so the whole tree is repainted: other
// nodes may show the same name. An unchanged answer does nothing, an empty one beeps, and a name
// already taken brings a message and keeps the old name.
void TreeCmdName() {
  if (!TreeCanEditField()) return;
  const Moniker cur = gTreeView.mkCurrent;
  const Moniker field = P(cur)->mkField;
  const std::string old = NameOf(field);
  std::string answer = old;
  if (!TreeHostNow().AskValue(pszFieldNamePrompt, &answer)) return;
  if (answer == old) return;
  if (answer.empty()) {
    Beep();
    return;
  }
  if (Rename(field, answer)) {
    gTreeUndo.wKind = kTreeUndoName;
    gTreeUndo.mkUndoNode = cur;
    gTreeClipboard.savedName = old;
    fAppModified = true;
  } else {
    ShowMessage(1512);
  }
  InvalidateTree();
}

}  // namespace kw
