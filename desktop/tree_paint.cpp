/*
 * Paints the tree by walking its cells, moving the window origin to each one and then drawing in
 * coordinates relative to that cell. A cell draws its own node and the connector that comes in
 * from its parent, with the condition as a label on that line. Which cells are drawn depends on
 * the first cell and the counts in gTreeView. The label height is kept there too and has to be
 * measured for the current mapping before any connector is drawn.
 */
#include "desktop/tree_paint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "desktop/shell_state.h"
#include "desktop/text_block.h"
#include "desktop/tree_view.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/app/tree.h"
#include "model/formula/unparser.h"

namespace kw {
namespace {

constexpr int kModule = 56;
// Connectors to children further down than this many rows are not drawn.
constexpr int kLongestConnector = 64;
// Above this label height (logical units) the labels would not fit their boxes.
constexpr int kLargestLabelHeight = 110;

// A missing formula leaves the rectangle blank. The code is unparsed into a local buffer first, so
// nothing drawn points into the heap.
void DrawFormula(TreeCanvas& c, Moniker code, const PixRect& r) {
  if (!code) return;
  std::vector<char> text(kUnparseBufferSize);
  Unparse(code, text.data(), text.size(), kUnparseTree);
  DrawTextBlock(c, text.data(), r, kAlignLeft, false, true);
}

// Joins the cell's left edge to the node's shape at height 300, where the connector from the
// parent ends.
void Stub(TreeCanvas& c, int right) {
  c.SelectPen(TreePen::kNode);
  const TreePoint line[] = {{0, 300}, {right, 300}};
  c.Polyline(line, 2);
}

void DrawNode(TreeCanvas& c, Moniker node, bool print) {
  const unsigned kind = TreeNodeKindOf(node);
  if (!print && node == gTreeView.mkCurrent) {
    c.SelectPen(TreePen::kSelection);
    c.SelectBrush(TreeBrush::kNone);
    // Drawn before the node, so the shapes lie over the frame. It is wider for a conclusion, whose
    // formula runs on to 980.
    c.Rect(-300, 0, kind == kTreeConclusion ? 980 : 700, 500);
  }
  // Taken by value, because the heap may move during the drawing calls below.
  const TreeNode n = *TreeNodePtr(node);
  switch (kind) {
    case kTreeBranch: {
      Stub(c, 100);
      c.SelectPen(TreePen::kNone);
      c.SelectBrush(TreeBrush::kGrey);
      // The shadow comes first and shows only where the body, drawn over it, leaves it free: the
      // body's right and bottom edges shifted by 20 units.
      c.Rect(670, 170, 690, 510);
      c.Rect(120, 490, 690, 510);
      c.SelectPen(TreePen::kBlack);
      c.SelectBrush(TreeBrush::kMenu);
      const TreePoint body[] = {{100, 230}, {250, 150}, {670, 150}, {670, 490}, {100, 490}};
      c.Polygon(body, 5);
      c.SelectPen(TreePen::kNode);
      c.SelectBrush(TreeBrush::kWindow);
      c.Rect(150, 250, 650, 480);
      c.SelectPen(TreePen::kBlack);
      const TreePoint out[] = {{650, 300}, {750, 300}};
      c.Polyline(out, 2);
      c.SelectBrush(TreeBrush::kCaption);
      if (n.mkField && FieldPtr(n.mkField)->mkTree) {
        // The asked field is computed by a tree of its own.
        c.Rect(300, 150, 400, 190);
        c.Rect(500, 150, 600, 190);
        c.Rect(500, 200, 600, 240);
        const TreePoint link[] = {{500, 170}, {400, 170}, {500, 220}};
        c.Polyline(link, 3);
      } else {
        const TreePoint corner[] = {{100, 230}, {250, 150}, {250, 230}};
        c.Polygon(corner, 3);
      }
      if (n.mkField) {
        const char* name = static_cast<const char*>(MonikerPtr(FieldGetName(n.mkField)));
        std::vector<char> copy(name, name + std::strlen(name) + 1);  // the heap may move while drawing
        DrawTextBlock(c, copy.data(), {160, 270, 640, 470}, kAlignLeft, false, true);
      }
      break;
    }
    case kTreeConclusion: {
      Stub(c, 130);
      c.SelectPen(TreePen::kNone);
      c.SelectBrush(TreeBrush::kGrey);
      const TreePoint shadow[] = {{120, 270}, {220, 270}, {170, 370}};
      c.Polygon(shadow, 3);
      c.SelectPen(TreePen::kBlack);
      c.SelectBrush(TreeBrush::kCaption);
      const TreePoint mark[] = {{100, 250}, {200, 250}, {150, 350}};
      c.Polygon(mark, 3);
      DrawFormula(c, n.mkConclusion, {220, 220, 980, 500});
      break;
    }
    case kTreePlaceholder:
      Stub(c, 100);
      c.SelectPen(TreePen::kNode);
      c.SelectBrush(TreeBrush::kWindow);
      c.Rect(100, 150, 700, 500);
      DrawFormula(c, n.mkConclusion, {160, 260, 640, 470});
      break;
    default:
      InternalError(kModule, 1600);
  }
}

// Draws in the child's cell. The parent's cell lies one column to the left and d rows up, hence
// the negative coordinates. A root has no connector. A line that is too long is left out, but its
// label may still be drawn.
void DrawConnector(TreeCanvas& c, const TreeMapping& m, Moniker node, int depth, int row, int parentRow,
                   bool labelAllowed) {
  if (depth <= 0) return;
  const int d = row - parentRow;
  c.SelectPen(TreePen::kNode);
  if (d <= kLongestConnector) {
    // The start is x 650, y 300 in the parent's cell, seen from the child: two rows down gives
    // (-350, -700).
    const TreePoint line[] = {{-350, 300 - 500 * d}, {0, 300}};
    c.Polyline(line, 2);
  }
  const int labelHeight = gTreeView.nLabelHeight;
  const Moniker condition = TreeNodePtr(node)->mkCondition;
  if (!labelAllowed || labelHeight > kLargestLabelHeight || !condition) return;
  std::vector<char> text(kUnparseBufferSize);
  Unparse(condition, text.data(), text.size(), kUnparseTree);
  int wp = 0, hp = 0;
  c.TextExtentPixels(text.data(), static_cast<int>(std::strlen(text.data())), &wp, &hp);
  const int w = m.PixelsToLogicalX(wp), h = m.PixelsToLogicalY(hp);
  int left, top, right, bottom;
  if (d == 0) {
    // On the parent's own row the line is level, so the label sits across it. A text wider than
    // 350 keeps this tall box and wraps in it; a shorter one gets a box one line high and at least
    // 300 wide.
    left = -280, top = 110, right = 70, bottom = 390;
    if (w <= 350) {
      bottom = h / 3 + 300;
      top = bottom - labelHeight;
      right = -280 + std::max(w + 10, 300);
    }
  } else {
    // The point where the sloping line crosses the top of the cell: it rises 500 * d over 350
    // units, so 300 units up from its end it is 210 / d to the left. For d = 2 the label starts at
    // -105.
    left = -210 / d, top = 20, right = left + 700, bottom = 130;
    if (w <= 700) {
      bottom = labelHeight + 20;
      right = left + std::max(w + 10, 300);
    }
  }
  if (bottom - top < labelHeight) return;
  c.SelectPen(TreePen::kNone);
  c.SelectBrush(TreeBrush::kGrey);
  c.RoundRect(left + 10, top + 10, right + 30, bottom + 30, 40, 40);
  c.SelectPen(TreePen::kBlack);
  c.SelectBrush(TreeBrush::kWindow);
  c.RoundRect(left - 10, top - 10, right + 10, bottom + 10, 40, 40);
  DrawTextBlock(c, text.data(), {left, top, right, bottom}, kAlignLeft, false, true);
}

}  // namespace

// Stores the result for DrawConnector as well as returning it. A 16 pixel line at 1320 units over
// 200 pixels gives 105.6, so 106, and labels appear; at 1650 units it gives 132, above the limit,
// and they do not.
int MeasureTreeLabelHeight(const TreeMapping& m) {
  // The system font's line: the cell and its external leading.
  const std::int64_t line = gShell.cyCell + gShell.cyCellLeading;
  gTreeView.nLabelHeight = static_cast<int>((line * m.windowY + m.viewY - 1) / m.viewY);
  return gTreeView.nLabelHeight;
}

void PaintTreeNodes(TreeCanvas& canvas, const TreeMapping& m, Moniker node, int depth, int parentColumn,
                    int parentRow, bool print) {
  if (!node) InternalError(kModule, 1607);
  const TreeView& v = gTreeView;
  const int firstColumn = v.nFirstColumn, firstRow = v.nFirstRow;
  const int lastColumn = firstColumn + v.nColumns, lastRow = firstRow + v.nRows;
  // A partly visible last row and column are drawn on screen, not on paper.
  auto upTo = [print](int x, int last) { return print ? x < last : x <= last; };
  TreeLayoutEach(node, v.Limit(), depth, parentColumn, parentRow, 0, [&](const TreeCell& cell) {
    // A cell at column 2 with the view starting at column 0 gets origin -2000, which puts its x =
    // 0 two cells to the right. Printing shifts everything by a further 350 units, the distance a
    // connector reaches out to the left of its cell.
    canvas.SetOrigin((firstColumn - cell.column) * kTreeCellWidth - (print ? 350 : 0),
                     (firstRow - cell.row) * kTreeCellHeight);
    canvas.SetNodePen(!print && (TreeNodePtr(cell.node)->wFlags & kNodeActive));
    if (cell.row >= firstRow && upTo(cell.row, lastRow) && cell.column >= firstColumn &&
        upTo(cell.column, lastColumn))
      DrawNode(canvas, cell.node, print);
    // The lower and right bounds test the parent's cell, not the child's, so a line to a child
    // outside the view is still drawn from its visible parent. Its label needs the child's cell in
    // view.
    if (cell.row >= firstRow && upTo(cell.parentRow, lastRow) && cell.column >= firstColumn &&
        upTo(cell.parentColumn, lastColumn)) {
      const bool label = upTo(cell.row, lastRow) && upTo(cell.column, lastColumn);
      DrawConnector(canvas, m, cell.node, cell.column, cell.row, cell.parentRow, label);
    }
  });
}

void PaintTree(TreeCanvas& canvas, const TreeMapping& m) {
  // The active pen is two device pixels wide, converted to logical units and rounded up.
  canvas.BeginTreePaint(m, (2 * m.windowY + m.viewY - 1) / m.viewY);
  MeasureTreeLabelHeight(m);
  if (gTreeView.mkRoot) PaintTreeNodes(canvas, m, gTreeView.mkRoot, 0, -1, -1, false);
}

}  // namespace kw
