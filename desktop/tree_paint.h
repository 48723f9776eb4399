// Drawing a decision tree: the nodes in their cells, the connectors from
// parent to child and the condition labels on them, over a tree canvas and
// the tree window's mapping. The window paints with it, tree printing too
// (which sets the view's first cell, cell counts and scale per page).
#pragma once

#include "desktop/tree_canvas.h"
#include "desktop/tree_layout.h"
#include "model/core/moniker_heap.h"

namespace kw {

// One text line in logical units, rounded up: the cell height plus the
// system font's external leading.
int MeasureTreeLabelHeight(const TreeMapping& mapping);

// Draws node and its following siblings with their descendants, as far as
// the view's depth limit, the first at depth and row 0 below a parent at
// (parentColumn, parentRow). Printing draws only whole cells, in black, and
// without the selection frame.
void PaintTreeNodes(TreeCanvas& canvas, const TreeMapping& mapping, Moniker node, int depth, int parentColumn,
                    int parentRow, bool print);

// The window's whole paint: the pens made for the mapping, the label height
// measured, every node from the root.
void PaintTree(TreeCanvas& canvas, const TreeMapping& mapping);

}  // namespace kw
