// The Tree tool: in tool mode the tree window edits the shown tree. New
// branch and conclusion nodes, a node's condition and conclusion, the field
// a branch node asks and that field's name, cut, copy, paste and clear of
// whole subtrees through a clipboard of the tool's own, and a one-level
// undo. Every formula is typed into the condition or conclusion editor
// until it compiles. The tree surgery keeps the fields' node lists in step:
// each branch node is in its field's asking list once, each conclusion once
// in the list of every field it refers to; nodes on the clipboard or kept
// for undo are in no list.
#pragma once

#include <string>

#include "model/core/moniker_heap.h"

namespace kw {

// Internal-error module of the tree window and the Tree tool.
constexpr int kTreeToolModule = 56;

enum TreeUndoKind : unsigned {
  kTreeUndoNone = 0,
  kTreeUndoCut,
  kTreeUndoCopy,
  kTreeUndoPaste,
  kTreeUndoClear,
  kTreeUndoCondition,
  kTreeUndoConclusion,
  kTreeUndoField,
  kTreeUndoName,
};

// Survives tree switches and the closing of the tool, until the next Cut or
// Copy or the clearing of the application.
struct TreeClipboard {
  Moniker mkClip = 0;        // a detached subtree without next sibling and condition
  Moniker mkCleared = 0;     // the subtree of the last Clear, with its condition
  Moniker mkSavedCode = 0;   // the condition the last Cut took, or the code an edit replaced
  Moniker mkSavedField = 0;  // the field a branch node asked before Field..., 0 once deleted
  std::string savedName;     // that field's name, or a renamed field's old name
};

struct TreeUndo {
  unsigned wKind = kTreeUndoNone;
  Moniker mkUndoNode = 0;       // the node the undo acts on
  bool bWasFirstChild = false;  // the node the last Cut or Clear removed was a first child
};

extern TreeClipboard gTreeClipboard;
extern TreeUndo gTreeUndo;

// A compiled formula from the editors; cancelled when the user gave up.
struct FormulaAnswer {
  bool cancelled = false;
  Moniker code = 0;
};

// A new placeholder node (Otherwise, Empty) whose goal is field.
Moniker TreeNewPlaceholder(Moniker goal);
// Takes the current node (and its subtree) out of the tree; the node at its
// place becomes current (a placeholder where nothing is left).
void RemoveCurrentNode();
// Puts node (detached) next to the current node, before it when above, or in
// the place of a current placeholder; node becomes current.
void InsertTreeNode(Moniker node, bool above);
// The condition of a node about to be inserted next to the current one: code
// 0 where no condition is tested (the root); *above gets Insert Above.
FormulaAnswer AskNodeCondition(bool* above);
// The editors' loop: the text of code (none: empty) is edited until it
// compiles or the user cancels; a compile error is shown each time.
FormulaAnswer EditFormula(Moniker code, bool conclusion, bool* above, const char* fieldName);
// A copy of node, its descendants and its following siblings, in no list.
Moniker CopyTree(Moniker node);
// Every conclusion and placeholder among node, its following siblings and
// their descendants gets field as its goal.
void SetTreeGoalField(Moniker node, Moniker field);
// The clipboard, the cleared subtree and what undo kept are freed (fields
// that nothing holds any more are deleted); the undo state becomes none.
void FreeTreeClipboard();
void TreeUndoReset();
// A node of the clipboard or of the cleared subtree refers to field.
bool TreeClipboardUsesField(Moniker field);
// What the Tree tool holds besides the fields' lists: the clipboard and the
// cleared subtree, and, while it edits a tree, that tree's field and the
// fields its conditions name (they are out of the fields' lists meanwhile).
bool TreeToolHoldsField(Moniker field);

// A field without a tree gets a one-node tree computing formula (which must
// compile). The formula of a link button: function("linkName"), with the
// name's double quotes doubled.
void SetFieldFormula(Moniker field, const char* formula);
void SetFieldLinkFormula(Moniker field, const char* function, const char* linkName);

// The commands and their enable tests. The undo test also sets the item text.
bool TreeCanUndo();
bool TreeCanCut();  // also Copy and Clear
bool TreeCanPaste();
bool TreeCanEditCondition();
bool TreeCanEditConclusion();
bool TreeCanInsert();  // Branch... and Conclusion...
bool TreeCanEditField();  // Field... and Name...
void TreeCmdUndo();
void TreeCmdCut();
void TreeCmdCopy();
void TreeCmdPaste();
void TreeCmdClear();
void TreeCmdEditCondition();
void TreeCmdEditConclusion();
void TreeCmdNewBranch();
void TreeCmdNewConclusion();
void TreeCmdField();
void TreeCmdName();

}  // namespace kw
