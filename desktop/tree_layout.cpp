/*
 * Answers every question about rows and columns by running one template walk with a different
 * visitor, so the layout rule stands in a single place and no result is cached between calls. The
 * visitor gets a node with its cell and ends the walk by returning kStop. Queries for a cell under
 * the limit prune the deeper nodes, while the extent and the two ordinal conversions go through
 * those as well. The mapping arithmetic is separate from the walk and does its conversions in 64
 * bits.
 */
#include "desktop/tree_layout.h"

#include <algorithm>
#include <cstdint>

#include "model/app/tree.h"

namespace kw {
namespace {

enum class Step { kGoOn, kStop };

// The pre-order walk every layout question is answered by. A node's next
// sibling starts a new row only when the node is shallower than limit; with
// prune, nodes at or beyond the limit are not visited at all (they take no
// rows). Rows never decrease along the walk, so a question about one row may
// stop once the walk has passed it; no subtree may be skipped, as its
// siblings take rows.
template <typename F>
void Walk(Moniker first, int limit, int depth, int parentColumn, int parentRow, int firstRow, bool prune, F&& visit) {
  struct Frame {
    Moniker node;
    int depth, parentColumn, parentRow;
    bool nextSibling;  // the rows advance before it
  };
  if (!first || (prune && depth >= limit)) return;
  std::vector<Frame> stack;
  stack.push_back({first, depth, parentColumn, parentRow, false});
  // Example without prune: a root has children A and B, and A has children A1 and A2. The rows are
  // root 0, A 0, A1 0, A2 1, B 2. With limit 2 A2 adds no row, so B moves up to row 1 while its
  // ordinal stays 2.
  int row = firstRow, ordinal = firstRow;
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    if (f.nextSibling) {
      ++ordinal;
      if (f.depth < limit) ++row;
    }
    const Step step = visit(TreeCell{f.node, f.depth, row, ordinal, f.parentColumn, f.parentRow});
    if (step == Step::kStop) return;
    const TreeNode* n = TreeNodePtr(f.node);
    // Pushed before the child, so that the child's whole subtree is popped and has used its rows
    // before the sibling advances them.
    if (n->mkNextSibling) stack.push_back({n->mkNextSibling, f.depth, f.parentColumn, f.parentRow, true});
    if (n->mkFirstChild && !(prune && f.depth + 1 >= limit))
      stack.push_back({n->mkFirstChild, f.depth + 1, f.depth, row, false});
  }
}

int Clamp1(int n) { return n < 1 ? 1 : n; }

}  // namespace

// Keeps the axis on which the client area is tighter and shrinks the other. The products are
// compared instead of the quotients, which avoids rounding and needs 64 bits.
TreeMapping TreeMapping::For(int scale, int clientWidth, int clientHeight) {
  TreeMapping m;
  m.windowX = scale * kTreeCellWidth;
  m.windowY = scale * kTreeLevelExtentY;
  const std::int64_t vx = Clamp1(clientWidth), vy = Clamp1(clientHeight);
  if (vx * m.windowY > vy * m.windowX) {
    // Rounded to nearest: scale 4 on 800 by 200 pixels has window extents 4000 by 1320, so viewX
    // is (200 * 4000 + 660) / 1320 = 606.
    m.viewX = Clamp1(static_cast<int>((vy * m.windowX + m.windowY / 2) / m.windowY));
    m.viewY = static_cast<int>(vy);
  } else {
    m.viewX = static_cast<int>(vx);
    m.viewY = Clamp1(static_cast<int>((vx * m.windowY + m.windowX / 2) / m.windowX));
  }
  return m;
}

int TreeMapping::ToLogicalX(int x) const { return static_cast<int>(std::int64_t{x} * windowX / viewX) + originX; }
int TreeMapping::ToLogicalY(int y) const { return static_cast<int>(std::int64_t{y} * windowY / viewY) + originY; }
int TreeMapping::ToDeviceX(int x) const { return static_cast<int>(std::int64_t{x - originX} * viewX / windowX); }
int TreeMapping::ToDeviceY(int y) const { return static_cast<int>(std::int64_t{y - originY} * viewY / windowY); }
int TreeMapping::PixelsToLogicalX(int n) const {
  // Rounding up keeps a measured text from being given too little room: 10 pixels at 4000 units
  // over 606 pixels are 66.007 units, returned as 67.
  return static_cast<int>((std::int64_t{n} * windowX + viewX - 1) / viewX);
}
int TreeMapping::PixelsToLogicalY(int n) const {
  return static_cast<int>((std::int64_t{n} * windowY + viewY - 1) / viewY);
}

TreeExtent TreeLayoutExtent(Moniker root, int limit) {
  TreeExtent e;
  // Not pruned, since maxColumn must see nodes beyond the limit; those add nothing to maxRow.
  Walk(root, limit, 0, -1, -1, 0, false, [&](const TreeCell& c) {
    e.maxColumn = std::max(e.maxColumn, c.column);
    e.maxRow = std::max(e.maxRow, c.row);
    return Step::kGoOn;
  });
  return e;
}

TreeCell TreeLayoutFind(Moniker root, int limit, int column, int row) {
  TreeCell found;
  if (column >= limit) return found;
  Walk(root, limit, 0, -1, -1, 0, true, [&](const TreeCell& c) {
    if (c.row > row) return Step::kStop;  // rows only grow along the walk
    if (c.column == column && c.row == row) {
      found = c;
      return Step::kStop;
    }
    return Step::kGoOn;
  });
  return found;
}

TreeCell TreeLayoutLocate(Moniker root, int limit, Moniker node) {
  TreeCell found;
  Walk(root, limit, 0, -1, -1, 0, true, [&](const TreeCell& c) {
    if (c.node != node) return Step::kGoOn;
    found = c;
    return Step::kStop;
  });
  return found;
}

int TreeLayoutOrdinalOfRow(Moniker root, int limit, int row) {
  int ordinal = -1;
  // Not pruned, because the ordinal counts siblings beyond the limit too. Rows grow by at most one
  // per node, so the first node not above the row is on it, unless the row is negative or past the
  // end.
  Walk(root, limit, 0, -1, -1, 0, false, [&](const TreeCell& c) {
    if (c.row < row) return Step::kGoOn;
    if (c.row == row) ordinal = c.ordinal;
    return Step::kStop;
  });
  return ordinal;
}

int TreeLayoutRowOfOrdinal(Moniker root, int limit, int ordinal) {
  int row = -1;
  Walk(root, limit, 0, -1, -1, 0, false, [&](const TreeCell& c) {
    if (c.ordinal < ordinal) return Step::kGoOn;
    if (c.ordinal == ordinal) row = c.row;
    return Step::kStop;
  });
  return row;
}

// Going up, the last match before the given row wins; going down, the first match after it does.
// Both rest on rows never decreasing along the walk.
TreeCell TreeLayoutNearestInColumn(Moniker root, int limit, int column, int row, int direction) {
  TreeCell found;
  if (column >= limit) return found;
  Walk(root, limit, 0, -1, -1, 0, true, [&](const TreeCell& c) {
    if (direction < 0 && c.row >= row) return Step::kStop;
    if (c.column != column) return Step::kGoOn;
    if (direction < 0) {
      found = c;  // a later one is nearer
      return Step::kGoOn;
    }
    if (c.row <= row) return Step::kGoOn;
    found = c;
    return Step::kStop;
  });
  return found;
}

std::vector<TreeCell> TreeLayoutCellsIn(Moniker root, int limit, int c0, int c1, int r0, int r1) {
  std::vector<TreeCell> cells;
  Walk(root, limit, 0, -1, -1, 0, true, [&](const TreeCell& c) {
    if (c.row > r1) return Step::kStop;
    if (c.column >= c0 && c.column <= c1 && c.row >= r0) cells.push_back(c);
    return Step::kGoOn;
  });
  return cells;
}

// The visitor has no way to stop this walk, so a caller that wants part of the tree has to test
// the cells itself.
void TreeLayoutEach(Moniker first, int limit, int depth, int parentColumn, int parentRow, int firstRow,
                    const std::function<void(const TreeCell&)>& visit) {
  Walk(first, limit, depth, parentColumn, parentRow, firstRow, true, [&](const TreeCell& c) {
    visit(c);
    return Step::kGoOn;
  });
}

}  // namespace kw
