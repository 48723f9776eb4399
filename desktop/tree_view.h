// The tree window: one window shows one field's decision tree, in view mode
// (Show Tree: looked at, zoomed, scrolled, followed into the trees of asked
// fields) or in tool mode (the Tree tool edits it). This module keeps the
// window's state, places it, moves the selection by keys and mouse, scrolls,
// zooms, switches trees (Select..., Find..., a double-click) and opens and
// closes a tree. The window procedure passes its messages here; painting is
// tree_paint.h, editing tree_tool.h. At most one tree window exists.
#pragma once

#include <string>

#include "desktop/tree_layout.h"
#include "desktop/window_layer.h"
#include "model/core/moniker_heap.h"

namespace kw {

enum TreeViewMode : unsigned { kTreeViewMode = 0, kTreeToolMode = 1 };

// The zoom: tree levels per window width.
constexpr int kTreeScales[] = {2, 3, 4, 6, 8, 12, 16, 24};
constexpr int kTreeStartScale = 3;

struct TreeView {
  unsigned wMode = kTreeViewMode;
  Moniker mkField = 0;    // the goal field whose tree is shown
  Moniker mkRoot = 0;     // its tree
  Moniker mkCurrent = 0;  // the selected node, 0 none
  int nCurColumn = 0, nCurRow = 0;      // the selected node's cell
  int nFirstColumn = 0, nFirstRow = 0;  // the cell at the top left corner
  int nColumns = 1, nRows = 1;          // whole cells the client area shows
  int nMaxColumn = 0, nMaxRow = 0;      // the scroll ranges
  int nScale = kTreeStartScale;         // kept while the program runs
  WinHandle hTreeWnd = nullptr;
  int nLabelHeight = 0;                 // one text line, logical units
  int nClickX = 0, nClickY = 0;         // where in its cell the last press fell

  // The depth limit: nodes this deep or deeper are not shown.
  int Limit() const { return nFirstColumn + nScale; }
};

extern TreeView gTreeView;

// What the tree window needs of the windows beside the window layer: its
// own window, and the dialogs of the Tree tool. The dialogs run modally with
// the moniker heap unlocked; no moniker pointer survives them.
class TreeHost {
 public:
  virtual ~TreeHost() = default;
  // A new hidden tree window at place (main client coordinates) with title;
  // null when none could be made.
  virtual WinHandle CreateTreeWindow(const PixRect& place, const char* title) = 0;
  // Shows it with a frame change and gives it the focus.
  virtual void ShowTreeWindow(WinHandle w) = 0;
  // The condition editor (above null: Insert Above cleared and disabled) and
  // the conclusion editor, text in and out; false when cancelled.
  virtual bool AskCondition(std::string* text, bool* above, const char* fieldName) = 0;
  virtual bool AskConclusion(std::string* text, const char* fieldName) = 0;
  // The field-name picker, name in and out; mode 1 offers "<Add New Field>",
  // which asks for a name and makes the field. False when cancelled.
  virtual bool PickFieldName(std::string* name, int mode) = 0;
  // The one-line prompt, text in and out; false when cancelled.
  virtual bool AskValue(const char* prompt, std::string* text) = 0;
};

// The host in force; the desktop installs it at start-up, tests their own.
void SetTreeHost(TreeHost* host);
TreeHost& TreeHostNow();

// Show Tree: the current field's tree in view mode. The Tree tool: the tree
// of field in tool mode (a field without a tree gets a placeholder).
void ShowTreeView();
void OpenTreeTool(Moniker field);
// Opens or retitles the window on mkField in wMode.
void OpenTreeWindow();
// Ends the tree's showing (a placeholder tree is dropped; in tool mode the
// tree's conditions go back into the fields' lists and the field is
// computed again). The caller then destroys the window with DestroyTreeWindow.
void CloseTree();
void DestroyTreeWindow();

// The mapping of the window as it is now; sets nColumns and nRows (at least 1).
TreeMapping ApplyTreeMapping();
// The extent and the scroll ranges.
void ComputeTreeExtent();
// Makes the node at the cell current (its area and the old one repainted);
// the node, or 0 with nothing changed.
Moniker SelectNodeAt(int column, int row);
// Sets the current cell from mkCurrent when it is shown.
void LocateCurrentNode();
void ScrollTreeTo(int column, int row);
void ScrollToCurrent();
// Makes node current and scrolls it into view (at any depth).
void TreeShowNode(Moniker node);
// Repaints the current node's area / the whole window.
void InvalidateCurrentNode();
void InvalidateTree();

// Input of the window (keys as virtual keys, points in client pixels,
// scroll codes as the form windows have them).
void TreeKeyDown(unsigned key, bool ctrl);
void TreeButtonDown(int x, int y);
void TreeDoubleClick();
void TreeScrollBar(bool vertical, unsigned code, int position);

// The window's commands: Reduce and Expand (a beep beyond the limits),
// Select... and Find....
bool TreeCanReduce();
bool TreeCanExpand();
void TreeReduce();
void TreeExpand();
void TreeSelect();
void TreeFind();

// Whether the node refers to field: a condition or conclusion that names it,
// or a branch node asking it.
bool TreeNodeRefersTo(Moniker node, Moniker field);
// The first node of node, its following siblings and their descendants that
// refers to field, in pre-order; 0 when none.
Moniker TreeFindReference(Moniker node, Moniker field);

}  // namespace kw
