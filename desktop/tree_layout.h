// Where the nodes of a decision tree stand in the tree window: every node
// takes one cell of a grid, its column its depth and its row given by a
// pre-order walk (a first child on its parent's row, a next sibling one row
// below everything the walk has used so far). Only nodes shallower than the
// depth limit take rows of their own; a subtree that reaches beyond the
// limit folds into the row of its first node. A node's ordinal is the row it
// would have with no limit. Every walk here is iterative and linear in the
// nodes it visits, so trees of any depth are safe.
//
// Also the window's mapping: the cells are 1000 by 500 logical units, and a
// window shows `scale` levels across, isotropically.
#pragma once

#include <functional>
#include <vector>

#include "model/core/moniker_heap.h"

namespace kw {

constexpr int kTreeCellWidth = 1000;
constexpr int kTreeCellHeight = 500;
// The window extent per level shown: 1000 across, 330 down.
constexpr int kTreeLevelExtentY = 330;
// A depth limit that no tree reaches.
constexpr int kTreeNoLimit = 0x7FFFFFFF;

// The mapping of the tree window's device contexts: window extents of scale
// x 1000 by scale x 330 onto the client area, the viewport extents reduced
// on one axis so that a logical unit is as wide as it is high (as the
// isotropic mapping mode makes them on a device of square pixels).
struct TreeMapping {
  int windowX = 1, windowY = 1;  // window extents
  int viewX = 1, viewY = 1;      // viewport extents after the adjustment
  int originX = 0, originY = 0;  // the window origin, logical units

  // For a client area of clientWidth by clientHeight pixels (below 1: 1).
  static TreeMapping For(int scale, int clientWidth, int clientHeight);
  // Device pixels to logical units and back (the origin applied).
  int ToLogicalX(int x) const;
  int ToLogicalY(int y) const;
  int ToDeviceX(int x) const;
  int ToDeviceY(int y) const;
  // A length of n device pixels in logical units, rounded up.
  int PixelsToLogicalY(int n) const;
  int PixelsToLogicalX(int n) const;
};

// The extent of a tree: the greatest depth of any node (no limit) and the
// greatest row any node takes under the limit.
struct TreeExtent {
  int maxColumn = 0;
  int maxRow = 0;
};
TreeExtent TreeLayoutExtent(Moniker root, int limit);

// A node with its cell, as the walks see it.
struct TreeCell {
  Moniker node = 0;
  int column = 0, row = 0;              // under the limit
  int ordinal = 0;                      // the row without a limit
  int parentColumn = -1, parentRow = -1;
};

// The first node in pre-order at (column, row) among the nodes shallower than
// limit; node 0 when none.
TreeCell TreeLayoutFind(Moniker root, int limit, int column, int row);
// The cell of node when it is shallower than limit; node 0 when not.
TreeCell TreeLayoutLocate(Moniker root, int limit, Moniker node);
// The ordinal of the first node in pre-order on row (under limit), -1 none;
// the row (under limit) of the first node with ordinal, -1 none.
int TreeLayoutOrdinalOfRow(Moniker root, int limit, int row);
int TreeLayoutRowOfOrdinal(Moniker root, int limit, int ordinal);
// The node of column nearest to row, above it (direction -1: the greatest
// row below `row`) or beneath it (+1: the least row above `row`); node 0 when
// none.
TreeCell TreeLayoutNearestInColumn(Moniker root, int limit, int column, int row, int direction);
// Every node shallower than limit whose cell lies in columns c0..c1 and rows
// r0..r1, in pre-order.
std::vector<TreeCell> TreeLayoutCellsIn(Moniker root, int limit, int c0, int c1, int r0, int r1);
// Every node shallower than limit with its cell, in pre-order (the painter's
// walk): first's cell has column `depth` and row firstRow, its parent cell is
// (parentColumn, parentRow).
void TreeLayoutEach(Moniker first, int limit, int depth, int parentColumn, int parentRow, int firstRow,
                   const std::function<void(const TreeCell&)>& visit);

}  // namespace kw
