/*
 * Runs the one tree window from the state in gTreeView: which field's tree is shown, the current
 * node and its cell, the scroll position and the scale. Opening sets the mode and the field first
 * and then calls OpenTreeWindow; switching trees runs CloseTree before the field changes, because
 * closing still works on the old field and root. Mouse, keyboard and scroll bar input changes the
 * current cell or the first row and column, then repaints. Rows depend on the first column shown,
 * so a horizontal move must look up the current node's row again.
 */
#include "desktop/tree_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/form_geometry.h"
#include "desktop/form_windows.h"
#include "desktop/shell_state.h"
#include "desktop/tree_tool.h"
#include "model/app/field.h"
#include "model/app/field_undo.h"
#include "model/app/form.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "platform/env.h"

namespace kw {

// mkRoot is 0 while no tree is shown, and mkCurrent may be 0 when no node is in view. hTreeWnd
// survives CloseTree, so the next OpenTreeWindow reuses the window.
TreeView gTreeView;

namespace {

TreeHost* g_host = nullptr;

constexpr int kVkHome = 0x24;
constexpr unsigned kTitleMax = 40;

void Beep() { plat::CurrentEnv()->Beep(0); }

Moniker Root() {
  const Moniker root = gTreeView.mkRoot;
  if (!root) InternalError(kTreeToolModule, 1736);
  return root;
}

// The columns a scroll brings into view: whole cells of the client area,
// but no more than the levels the painter shows.
int ShownColumns() { return std::max(1, std::min(gTreeView.nColumns, gTreeView.nScale)); }

void SetThumbs() {
  const TreeView& v = gTreeView;
  if (v.hTreeWnd) Windows().SetScrollPositions(v.hTreeWnd, v.nFirstColumn, v.nFirstRow);
}

void AfterScroll() {
  ComputeTreeExtent();
  SetThumbs();
  InvalidateTree();
}

// The column and row must be the node's cell in the present layout; they are not checked.
// InvalidateCurrentNode reads the cell from gTreeView, so the first call repaints the old node and
// the second the new one.
void MakeCurrent(Moniker node, int column, int row) {
  InvalidateCurrentNode();
  TreeView& v = gTreeView;
  v.mkCurrent = node;
  v.nCurColumn = column;
  v.nCurRow = row;
  InvalidateCurrentNode();
}

std::string NameOfField(Moniker field) {
  return field ? std::string(static_cast<const char*>(MonikerPtr(FieldGetName(field)))) : std::string();
}

Moniker FieldNamed(const std::string& name) {
  const Moniker entry = NameFind(name.c_str(), NameKindField);
  return entry ? static_cast<Moniker>(NameEntryPtr(entry)->wValue) : 0;
}

// Moves one entry along kTreeScales. The mapping comes first because it sets the visible cell
// counts the scrolling needs. ScrollToCurrent repaints only when the view moves, so the whole tree
// is invalidated at the end.
void StepScale(int direction) {
  TreeView& v = gTreeView;
  const int* at = std::find(std::begin(kTreeScales), std::end(kTreeScales), v.nScale);
  const int index = static_cast<int>(at - std::begin(kTreeScales)) + direction;
  // A scale missing from the table needs its own test: with direction -1 the index would still
  // point at the last valid entry.
  if (at == std::end(kTreeScales) || index < 0 || index >= static_cast<int>(std::size(kTreeScales))) {
    Beep();
    return;
  }
  v.nScale = kTreeScales[index];
  ApplyTreeMapping();
  ComputeTreeExtent();
  LocateCurrentNode();
  ScrollToCurrent();
  InvalidateTree();
}

// The nodes of a tree in pre-order.
std::vector<Moniker> PreOrder(Moniker root) {
  // An explicit stack replaces recursion. The following siblings of the starting node are visited
  // too, so the result is one subtree only if that node has none.
  std::vector<Moniker> order, stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const Moniker n = stack.back();
    stack.pop_back();
    order.push_back(n);
    const TreeNode* p = TreeNodePtr(n);
    // The sibling goes in below the child, so the child's subtree comes out first. For A with
    // children B and C, and D under B, the order is A, B, D, C.
    if (p->mkNextSibling) stack.push_back(p->mkNextSibling);
    if (p->mkFirstChild) stack.push_back(p->mkFirstChild);
  }
  return order;
}

bool CodeRefersTo(Moniker code, Moniker field) {
  // block and offset form the cursor that BytecodeNextFieldRef moves on, so each call resumes
  // after the reference found last.
  Moniker block = code;
  std::uint16_t offset = 0;
  while (Moniker f = BytecodeNextFieldRef(&block, &offset, true))
    if (f == field) return true;
  return false;
}

}  // namespace

void SetTreeHost(TreeHost* host) { g_host = host; }
// SetTreeHost must have supplied a host before the first call, and that host must stay alive, as
// only its pointer is kept.
TreeHost& TreeHostNow() { return *g_host; }

void ShowTreeView() {
  if (!mkCurrentField || !FieldPtr(mkCurrentField)->mkTree) return;
  gTreeView.wMode = kTreeViewMode;
  gTreeView.mkField = mkCurrentField;
  OpenTreeWindow();
}

// Unlike ShowTreeView, this accepts a field without a tree; OpenTreeWindow then gives it a
// placeholder root, which CloseTree removes if it is still there.
void OpenTreeTool(Moniker field) {
  if (!field) return;
  gTreeView.wMode = kTreeToolMode;
  gTreeView.mkField = field;
  OpenTreeWindow();
}

// Expects wMode and mkField to be set and any earlier tree to be closed, since mkRoot is
// overwritten here and CloseTree needs the old one to register its conditions again.
void OpenTreeWindow() {
  TreeView& v = gTreeView;
  // A maximised window that only switches trees stays maximised.
  if (!v.hTreeWnd || gShell.nTreeWndMode != 2) gShell.nTreeWndMode = 1;
  v.nCurColumn = v.nCurRow = v.nFirstColumn = v.nFirstRow = 0;
  const Moniker field = v.mkField;
  if (v.wMode == kTreeToolMode && !FieldPtr(field)->mkTree) FieldSetTree(field, TreeNewPlaceholder(field));
  v.mkRoot = FieldPtr(field)->mkTree;
  v.mkCurrent = v.mkRoot;
  Root();
  // While the tool edits, the tree's conditions are out of the fields' lists; CloseTree puts them
  // back. Both undo states start afresh for the new tree.
  if (v.wMode == kTreeToolMode) {
    Windows().SetBusy(true);
    TreeUndoReset();
    UndoClear();
    TreeReset(v.mkRoot);
    UnregisterTreeConditions(v.mkRoot);
    Windows().SetBusy(false);
  }
  char title[kTitleMax + 1] = "";
  FormatString(2651, title, sizeof title);
  // The field name is appended outside the fixed buffer, so kTitleMax limits only the message
  // text.
  const std::string text = title + NameOfField(field);
  if (v.hTreeWnd) {
    Windows().SetTitle(v.hTreeWnd, text.c_str());
    InvalidateTree();
  } else {
    const PixRect main = Windows().MainClientRect();
    const int w = main.Width(), h = main.Height();
    // A new window takes three quarters of the main client area, centred: 800 by 600 gives left
    // 100, top 75, right 700, bottom 525.
    v.hTreeWnd = TreeHostNow().CreateTreeWindow({w / 8, h / 8, w / 8 + 3 * w / 4, h / 8 + 3 * h / 4}, text.c_str());
    if (!v.hTreeWnd) return;
  }
  ApplyTreeMapping();
  ComputeTreeExtent();
  TreeHostNow().ShowTreeWindow(v.hTreeWnd);
}

// Ends work on the shown tree but leaves the window open; DestroyTreeWindow removes that. A root
// that is still a placeholder is discarded in either mode, while a real tree needs work only after
// tool mode.
void CloseTree() {
  TreeView& v = gTreeView;
  const Moniker root = v.mkRoot, field = v.mkField;
  if (root && TreeNodeKindOf(root) == kTreePlaceholder) {
    // The field lets go of the tree before it is freed, so it never points at freed nodes.
    FieldPtr(field)->mkTree = 0;
    FreeTree(root, false);
    // What the placeholder concluded (NA) goes with it; a typed or linked value stays.
    if (!FieldHasFlag(field, FF_OVERRIDE | FF_LINKVALUE)) {
      FieldResetValue(field);
      FieldShowValue(field, 0);
    }
    if (!FieldHasFlag(field, FF_LINKVALUE)) FieldSetFlags(field, 0, FF_OVERRIDE);
  } else if (root && v.wMode == kTreeToolMode) {
    Windows().SetBusy(true);
    // The conditions return to the fields' lists before the value is reset and worked out again
    // from the edited tree. Button fields are not evaluated here.
    RegisterTreeConditions(root);
    if (!FieldHasFlag(field, FF_BUTTON)) {
      FieldResetValue(field);
      TreeEvaluate(root);
    }
    Windows().SetBusy(false);
  }
  v.mkRoot = v.mkCurrent = 0;
  gShell.nTreeWndMode = 0;
}

void DestroyTreeWindow() {
  TreeView& v = gTreeView;
  if (!v.hTreeWnd) return;
  WinHandle w = v.hTreeWnd;
  // The handle is cleared first, so anything that runs during the destruction already finds no
  // window.
  v.hTreeWnd = nullptr;
  Windows().DestroyWindow(w);
}

// Refreshes nColumns and nRows from the present client size, so call it before using either. The
// division drops partly visible cells: a width of 3.7 cells counts as 3.
TreeMapping ApplyTreeMapping() {
  TreeView& v = gTreeView;
  const PixRect client = v.hTreeWnd ? Windows().ClientRect(v.hTreeWnd) : PixRect{};
  TreeMapping m = TreeMapping::For(v.nScale, client.Width(), client.Height());
  // A tiny window still shows one cell.
  v.nColumns = std::max(1, m.ToLogicalX(std::max(1, client.Width())) / kTreeCellWidth);
  v.nRows = std::max(1, m.ToLogicalY(std::max(1, client.Height())) / kTreeCellHeight);
  return m;
}

void ComputeTreeExtent() {
  TreeView& v = gTreeView;
  const TreeExtent e = TreeLayoutExtent(Root(), v.Limit());
  v.nMaxColumn = e.maxColumn;
  v.nMaxRow = e.maxRow;
  if (v.hTreeWnd) Windows().SetScrollBars(v.hTreeWnd, v.nMaxColumn, v.nFirstColumn, v.nMaxRow, v.nFirstRow);
}

// An empty cell returns 0 and leaves the current node as it was.
Moniker SelectNodeAt(int column, int row) {
  const TreeCell c = TreeLayoutFind(Root(), gTreeView.Limit(), column, row);
  if (c.node) MakeCurrent(c.node, column, row);
  return c.node;
}

// Needed whenever the layout's limit may have changed. A node outside the limit keeps its previous
// cell.
void LocateCurrentNode() {
  TreeView& v = gTreeView;
  if (!v.mkRoot) InternalError(kTreeToolModule, 1881);
  if (!v.mkCurrent) return;
  const TreeCell c = TreeLayoutLocate(v.mkRoot, v.Limit(), v.mkCurrent);
  if (!c.node) return;
  v.nCurColumn = c.column;
  v.nCurRow = c.row;
}

void ScrollTreeTo(int column, int row) {
  TreeView& v = gTreeView;
  const Moniker root = Root();
  ApplyTreeMapping();
  // Both ordinals must be taken before nFirstColumn changes, as they identify nodes by the old
  // rows; afterwards they are turned back into rows of the new layout.
  if (column != v.nFirstColumn) {
    // The top row and the current row keep the nodes they begin with.
    const int top = TreeLayoutOrdinalOfRow(root, v.Limit(), row);
    const int current = TreeLayoutOrdinalOfRow(root, v.Limit(), v.nCurRow);
    v.nFirstColumn = column;
    if (top >= 0) row = TreeLayoutRowOfOrdinal(root, v.Limit(), top);
    if (current >= 0) v.nCurRow = TreeLayoutRowOfOrdinal(root, v.Limit(), current);
  }
  // A current node scrolled out of view gives way to the nearest shown one.
  const int lastColumn = column + v.nColumns - 1, lastRow = row + v.nRows - 1;
  const std::vector<TreeCell> shown = TreeLayoutCellsIn(root, v.Limit(), column, lastColumn, row, lastRow);
  auto byColumn = [](const TreeCell& a, const TreeCell& b) {
    return a.column != b.column ? a.column < b.column : a.row < b.row;
  };
  auto byRow = [](const TreeCell& a, const TreeCell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; };
  // Picks the first or last shown cell in the given order, which is the one nearest the edge the
  // current node crossed. With no cell in view there is no current node.
  auto take = [&](bool columnsFirst, bool last) {
    if (shown.empty()) {
      InvalidateCurrentNode();
      v.mkCurrent = 0;
      return;
    }
    // The unary plus turns each lambda into a function pointer, giving both branches the same
    // type.
    bool (*less)(const TreeCell&, const TreeCell&) = columnsFirst ? +byColumn : +byRow;
    const TreeCell& c = last ? *std::max_element(shown.begin(), shown.end(), less)
                             : *std::min_element(shown.begin(), shown.end(), less);
    MakeCurrent(c.node, c.column, c.row);
  };
  // Having no current node also ends up here, so one is chosen again as soon as a scroll brings a
  // cell into view.
  if (!v.mkCurrent || v.nCurColumn < column) take(true, false);
  if (v.nCurColumn > lastColumn) take(true, true);
  if (v.nCurRow < row) take(false, false);
  if (v.nCurRow > lastRow) take(false, true);
  v.nFirstColumn = column;
  v.nFirstRow = row;
  AfterScroll();
}

// Moves the view no further than needed to show the current cell, and repaints only if the first
// row or column changed.
void ScrollToCurrent() {
  TreeView& v = gTreeView;
  ApplyTreeMapping();
  // Distance of the current row from the top, kept when scrolling right. With current row 12 and
  // first row 9 it is 3; if the node moves to row 7, the first row becomes 4.
  const int d = v.nCurRow - v.nFirstRow;
  const int firstColumn = v.nFirstColumn, firstRow = v.nFirstRow;
  if (v.nCurColumn < v.nFirstColumn) {
    v.nFirstColumn = v.nCurColumn;
    LocateCurrentNode();
  } else if (v.nCurColumn > v.nFirstColumn + ShownColumns() - 1) {
    // With 3 columns shown and the node in column 5, the first column becomes 3 and the view
    // covers 3 to 5.
    v.nFirstColumn = v.nCurColumn - ShownColumns() + 1;
    LocateCurrentNode();
    v.nFirstRow = v.nCurRow - d;
  }
  if (v.nCurRow < v.nFirstRow)
    v.nFirstRow = v.nCurRow;
  else if (v.nCurRow > v.nFirstRow + v.nRows - 1)
    v.nFirstRow = v.nCurRow - v.nRows + 1;
  if (v.nFirstRow < 0) v.nFirstRow = 0;
  if (v.nFirstColumn != firstColumn || v.nFirstRow != firstRow) AfterScroll();
}

void InvalidateCurrentNode() {
  const TreeView& v = gTreeView;
  if (!v.mkCurrent || !v.hTreeWnd) return;
  TreeMapping m = ApplyTreeMapping();
  // Shifting the origin puts the node's cell at logical 0,0, so the rectangle below can use fixed
  // coordinates. It starts at -300, the same offset TreeButtonDown adds to a click.
  m.originX = (v.nFirstColumn - v.nCurColumn) * kTreeCellWidth;
  m.originY = (v.nFirstRow - v.nCurRow) * kTreeCellHeight;
  const int right = TreeNodeKindOf(v.mkCurrent) == kTreeConclusion ? 980 : 700;
  const PixRect r{m.ToDeviceX(-300), m.ToDeviceY(0), m.ToDeviceX(right) + 1, m.ToDeviceY(520) + 1};
  Windows().Invalidate(v.hTreeWnd, &r, true);
}

void TreeShowNode(Moniker node) {
  TreeView& v = gTreeView;
  InvalidateCurrentNode();
  v.mkCurrent = node;
  // A node beyond the levels shown has no cell yet: its depth and its
  // unfolded row bring the view to it.
  TreeCell c = TreeLayoutLocate(Root(), v.Limit(), node);
  if (!c.node) c = TreeLayoutLocate(v.mkRoot, kTreeNoLimit, node);
  v.nCurColumn = c.column;
  v.nCurRow = c.row;
  InvalidateCurrentNode();
  // If the first column moves, this also replaces a row taken from the unlimited layout with the
  // row in the new one.
  ScrollToCurrent();
}

void InvalidateTree() {
  if (gTreeView.hTreeWnd) Windows().Invalidate(gTreeView.hTreeWnd, nullptr, true);
}

// The page keys scroll the view and return; ctrl makes them horizontal. The other handled keys
// move the current node and then scroll to it.
void TreeKeyDown(unsigned key, bool ctrl) {
  TreeView& v = gTreeView;
  if (!v.mkRoot) return;
  ApplyTreeMapping();
  switch (key) {
    case kVkPrior:
      TreeScrollBar(!ctrl, kScrollPageUp, 0);
      return;
    case kVkNext:
      TreeScrollBar(!ctrl, kScrollPageDown, 0);
      return;
    case kVkHome:
      MakeCurrent(v.mkRoot, 0, 0);
      break;
    case kVkLeft:
      if (!v.mkCurrent) return;
      // The root has no parent, so Left does nothing there. The parent's row has to be looked up,
      // which is why MakeCurrent is not used.
      if (Moniker parent = TreeNodeFindParent(v.mkRoot, 0, v.mkCurrent)) {
        InvalidateCurrentNode();
        v.mkCurrent = parent;
        LocateCurrentNode();
        InvalidateCurrentNode();
      }
      break;
    case kVkRight:
      if (!v.mkCurrent) return;
      // A first child lies one column to the right in its parent's row, so cell 2,5 leads to 3,5
      // without a search.
      if (Moniker child = TreeNodePtr(v.mkCurrent)->mkFirstChild) MakeCurrent(child, v.nCurColumn + 1, v.nCurRow);
      break;
    case kVkUp:
    case kVkDown: {
      if (!v.mkCurrent) return;
      const TreeCell c =
          TreeLayoutNearestInColumn(v.mkRoot, v.Limit(), v.nCurColumn, v.nCurRow, key == kVkUp ? -1 : 1);
      if (c.node) MakeCurrent(c.node, c.column, c.row);
      break;
    }
    default:
      return;
  }
  ScrollToCurrent();
}

void TreeButtonDown(int x, int y) {
  TreeView& v = gTreeView;
  if (!v.mkRoot) return;
  const TreeMapping m = ApplyTreeMapping();
  const int lx = m.ToLogicalX(x) + 300, ly = m.ToLogicalY(y);
  // The position inside the cell is kept for TreeDoubleClick, which therefore depends on a button
  // press coming first.
  v.nClickX = lx % kTreeCellWidth;
  v.nClickY = ly % kTreeCellHeight;
  SelectNodeAt(v.nFirstColumn + lx / kTreeCellWidth, v.nFirstRow + ly / kTreeCellHeight);
}

void TreeDoubleClick() {
  TreeView& v = gTreeView;
  const Moniker node = v.mkCurrent;
  if (!node) return;
  const unsigned kind = TreeNodeKindOf(node);
  const bool tool = v.wMode == kTreeToolMode;
  // The lower right part of the cell stands for the node's conclusion or asked field, the rest for
  // its condition. As nClickX includes the 300 offset, 400 is 100 units right of the cell's
  // origin.
  if (v.nClickY >= 150 && v.nClickX >= 400) {
    if (tool && kind == kTreeConclusion) {
      TreeCmdEditConclusion();
    } else if (tool && kind == kTreeBranch) {
      TreeCmdField();
    } else if (!tool && kind == kTreeBranch) {
      const Moniker asked = TreeNodePtr(node)->mkField;
      if (!asked || !FieldPtr(asked)->mkTree) return;
      CloseTree();
      v.mkField = asked;
      OpenTreeWindow();
    }
    return;
  }
  if (tool && node != v.mkRoot && TreeNodePtr(node)->mkCondition) TreeCmdEditCondition();
}

void TreeScrollBar(bool vertical, unsigned code, int position) {
  TreeView& v = gTreeView;
  if (!v.mkRoot) return;
  ApplyTreeMapping();
  const int first = vertical ? v.nFirstRow : v.nFirstColumn;
  const int page = vertical ? v.nRows : ShownColumns();
  const int max = vertical ? v.nMaxRow : v.nMaxColumn;
  int to = first;
  switch (code) {
    case kScrollLineUp:
      to = first - 1;
      break;
    case kScrollLineDown:
      to = first + 1;
      break;
    case kScrollPageUp:
      to = first - page;
      break;
    case kScrollPageDown:
      to = first + page;
      break;
    case kScrollThumbPosition:
      to = position;
      break;
    default:
      return;
  }
  // Steps past either end stop there: paging up by 5 from row 2 gives -3, which becomes 0.
  to = std::clamp(to, 0, max);
  if (vertical)
    ScrollTreeTo(v.nFirstColumn, to);
  else
    ScrollTreeTo(to, v.nFirstRow);
}

// The table runs upwards in levels shown, so reducing steps towards its end and expanding towards
// its start.
bool TreeCanReduce() { return gTreeView.nScale < kTreeScales[std::size(kTreeScales) - 1]; }
bool TreeCanExpand() { return gTreeView.nScale > kTreeScales[0]; }
void TreeReduce() { StepScale(+1); }
void TreeExpand() { StepScale(-1); }

// Every refusal comes before CloseTree, so a cancelled or unknown choice leaves the present tree
// open. The mode carries over: a field without a tree is refused in view mode but gets a
// placeholder in tool mode.
void TreeSelect() {
  TreeView& v = gTreeView;
  std::string name;
  if (v.mkCurrent && TreeNodeKindOf(v.mkCurrent) == kTreeBranch) name = NameOfField(TreeNodePtr(v.mkCurrent)->mkField);
  if (!TreeHostNow().PickFieldName(&name, 0)) return;
  const Moniker field = FieldNamed(name);
  if (!field) return;
  if (v.wMode == kTreeViewMode && !FieldPtr(field)->mkTree) {
    Beep();
    return;
  }
  CloseTree();
  v.mkField = field;
  OpenTreeWindow();
}

bool TreeNodeRefersTo(Moniker node, Moniker field) {
  const TreeNode* n = TreeNodePtr(node);
  // The node kind sits in the flag bits from 13 up. A matching mkField counts only for a branch,
  // where it is the field asked.
  if ((n->wFlags >> 13) == kTreeBranch && n->mkField == field) return true;
  const Moniker condition = n->mkCondition, conclusion = n->mkConclusion;
  return CodeRefersTo(condition, field) || CodeRefersTo(conclusion, field);
}

Moniker TreeFindReference(Moniker node, Moniker field) {
  for (Moniker n : PreOrder(node))
    if (TreeNodeRefersTo(n, field)) return n;
  return 0;
}

// Searches the rest of this tree, then the other fields' trees, then this tree from its root, and
// last the clipboard. Starting after the current node lets a repeated search move on to the next
// hit.
void TreeFind() {
  TreeView& v = gTreeView;
  std::string name;
  if (!TreeHostNow().PickFieldName(&name, 0)) return;
  const Moniker field = FieldNamed(name);
  if (!field || !v.mkRoot) return;
  // This tree after the current node.
  bool after = v.mkCurrent == 0;
  for (Moniker n : PreOrder(v.mkRoot)) {
    if (after && TreeNodeRefersTo(n, field)) {
      TreeShowNode(n);
      return;
    }
    // Set after the match test, so the current node itself is not reported.
    if (n == v.mkCurrent) after = true;
  }
  // The trees of the other fields, from the next one round.
  std::vector<Moniker> fields;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f)) fields.push_back(f);
  const auto at = std::find(fields.begin(), fields.end(), v.mkField);
  // With fields A, B, C, D and C shown, the order becomes D, A, B, C; C itself is skipped in the
  // loop.
  if (at != fields.end()) std::rotate(fields.begin(), at + 1, fields.end());
  for (Moniker f : fields) {
    if (f == v.mkField || !FieldPtr(f)->mkTree) continue;
    if (Moniker hit = TreeFindReference(FieldPtr(f)->mkTree, field)) {
      CloseTree();
      v.mkField = f;
      OpenTreeWindow();
      TreeShowNode(hit);
      return;
    }
  }
  // This tree from its root.
  if (Moniker hit = TreeFindReference(v.mkRoot, field); hit && hit != v.mkCurrent) {
    // Later nodes were already searched, so a hit here lies before the current node. If the only
    // reference is the current node, the search counts as having found nothing new.
    TreeShowNode(hit);
    return;
  }
  if (TreeClipboardUsesField(field))
    ShowMessage(2650);
  else
    Beep();
}

}  // namespace kw
