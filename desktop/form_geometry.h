// The arithmetic of form windows: cells to pixels, where a form window goes
// and how large it is, what is visible at a scroll position, where scrolling
// goes, and the sizes of the editors over a placement's value area. Pure
// functions over the cell size and frame metrics of the shell state.
#pragma once

#include "desktop/pixel_rect.h"
#include "model/core/moniker_heap.h"

namespace kw {

// A cell rectangle (1-based x, y, width cx, height cy) in client pixels with
// the scroll origin: left = cxCell (x - xScroll - 1) - 1, right = cxCell
// (x + cx - xScroll - 1), the same down.
PixRect CellRectToPixels(int x, int y, int cx, int cy, int xScroll, int yScroll);
// A form object's cell rectangle in pixels with that scroll origin.
PixRect ObjectPixels(Moniker object, int xScroll, int yScroll);

// Where a form window goes. x, y, w, h: the rectangle inside its frame (the
// title bar's top left, the title bar and client area with their scroll
// bars). Ranges are the scroll ranges' maximum, 0 for none.
struct FormWindowPlace {
  int x = 0, y = 0, w = 0, h = 0;
  int hRange = 0, vRange = 0;
  bool scrolls = false;  // larger than the main client area: it scrolls and cannot be moved
  bool centred = false;  // placed at the centre (the new stored position)
  bool move = false;     // the window is moved and its scroll bars set
};
// For a form of cxCells by cyCells whose stored position is xPos, yPos (-1
// unset) in a main client area of W by H (its right + 1 and bottom + 1).
FormWindowPlace ComputeFormWindowPlace(int cxCells, int cyCells, int xPos, int yPos, int W, int H, bool move,
                                       bool centre);

// The columns and rows a client area of that size shows (its right + 1 and bottom + 1 in cells).
int VisibleColumns(int clientRight);
int VisibleRows(int clientBottom);

// Whether the object's rectangle lies wholly inside the columns and rows visible from the scroll origin.
bool IsPlacementVisible(Moniker placement, int xScroll, int yScroll, int columns, int rows);
// The field placement to focus at a scroll position: first one whose field
// has no tree and is blank, else one whose field has no tree, else any,
// among the visible ones; the first match of the first pass that has one, or
// with last the last match of that pass. 0 when none is visible.
Moniker FindVisiblePlacement(Moniker form, int xScroll, int yScroll, int columns, int rows, bool last);

// The scroll-bar codes, numbered as Windows numbers them.
enum ScrollCode : unsigned {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
};
// The new scroll origin for code (thumb: the thumb's position) from current
// with page cells visible of cells; never below 0. -1 for a code that does
// not scroll. *last: the focus goes to the last visible placement.
int ScrollTarget(unsigned code, int thumb, int current, int page, int cells, bool* last);
// The scroll origin that shows cells x .. x + cx - 1 with columns visible.
int ScrollToShow(int scroll, int x, int cx, int columns);

// A value rectangle snapped to whole characters: n = width / cxCell; right
// aligned keeps its right edge, anything else its left.
PixRect SnapValueRect(const PixRect& value, bool rightAligned);
// The characters and rows of an edit editor over a value rectangle.
int EditorColumns(const PixRect& value, bool rightAligned);
int EditorRows(const PixRect& value);

// The list editor over a value rectangle (in main-window client
// coordinates) for count values, kept inside a main client area of W by H.
struct ListEditorPlace {
  int x = 0, y = 0, cx = 0, cy = 0;  // the list box's position and size
  bool border = false, vscroll = false;
  int rows = 0;
};
ListEditorPlace ComputeListEditorPlace(const PixRect& value, int count, int W, int H);

}  // namespace kw
