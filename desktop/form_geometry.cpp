/*
 * Turns cell coordinates into client pixels and works out where form windows, scroll origins and
 * value editors end up. The results come from the arguments, the cell and frame sizes in gShell
 * and, for placements, the form objects; nothing here moves a window or stores a scroll origin. A
 * caller takes the visible columns and rows first, then asks for a scroll target or for a
 * placement that can be seen from it.
 */
#include "desktop/form_geometry.h"

#include <algorithm>

#include "desktop/shell_state.h"
#include "model/app/field.h"
#include "model/app/form.h"

namespace kw {

// Neighbouring rectangles share an edge pixel, so their borders fall on one line. With cxCell 8
// and no scrolling, x 1 and cx 3 give left -1 and right 24; an object at x 4 starts at 23, where
// the first one's right side is drawn.
PixRect CellRectToPixels(int x, int y, int cx, int cy, int xScroll, int yScroll) {
  const ShellState& s = gShell;
  return {s.cxCell * (x - xScroll - 1) - 1, s.cyCell * (y - yScroll - 1) - 1, s.cxCell * (x + cx - xScroll - 1),
          s.cyCell * (y + cy - yScroll - 1)};
}

PixRect ObjectPixels(Moniker object, int xScroll, int yScroll) {
  const FormObject* o = ObjectPtr(object);
  return CellRectToPixels(o->x, o->y, o->cx, o->cy, xScroll, yScroll);
}

FormWindowPlace ComputeFormWindowPlace(int cxCells, int cyCells, int xPos, int yPos, int W, int H, bool move,
                                       bool centre) {
  const ShellState& s = gShell;
  FormWindowPlace p;
  p.w = cxCells * s.cxCell;
  p.h = cyCells * s.cyCell + s.cyCaptionBar;
  bool wideCut = false, highCut = false;
  if (p.w >= W) {
    p.hRange = std::max(0, cxCells - 1);
    p.w = W;
    wideCut = true;
  }
  if (p.h >= H) {
    p.vRange = std::max(0, cyCells - 1);
    p.h = H;
    highCut = true;
  }
  // A scroll bar in one direction takes room from the other.
  if (wideCut && !highCut) {
    // With H 480, a cut width and a bar of 17, a height of 340 needs 357, which fits, and becomes
    // 356. A height of 470 would need 487, so it is set to 480 and gets a range of its own.
    if (p.h + s.cyHScroll > H) {
      p.h = H;
      p.vRange = std::max(0, cyCells - 1);
      highCut = true;
    } else {
      p.h += s.cyHScroll - 1;
    }
  }
  if (highCut && !wideCut) {
    if (p.w + s.cxVScroll > W) {
      p.w = W;
      p.hRange = std::max(0, cxCells - 1);
      wideCut = true;
    } else {
      p.w += s.cxVScroll - 1;
    }
  }
  p.scrolls = wideCut || highCut;
  const int cx = (W - p.w) / 2 - 1, cy = (H - p.h) / 2 - 1;
  const bool unset = xPos == -1 || yPos == -1;
  const bool sticksOut = xPos + p.w > W || yPos + p.h > H;
  // A direction that fills the area gives a centre of -1, so a cut form is placed and moved again
  // even when move is false. Both coordinates are replaced together, also when just one is unset
  // or sticks out.
  if (centre || cx == -1 || cy == -1 || unset || sticksOut) {
    p.x = cx;
    p.y = cy;
    p.centred = true;
    p.move = true;
  } else {
    p.x = xPos;
    p.y = yPos;
    p.move = move;
  }
  return p;
}

int VisibleColumns(int clientRight) { return gShell.cxCell > 0 ? (clientRight + 1) / gShell.cxCell : 0; }
int VisibleRows(int clientBottom) { return gShell.cyCell > 0 ? (clientBottom + 1) / gShell.cyCell : 0; }

bool IsPlacementVisible(Moniker placement, int xScroll, int yScroll, int columns, int rows) {
  const FormObject* o = ObjectPtr(placement);
  return o->x > xScroll && o->y > yScroll && o->x + o->cx - 1 <= xScroll + columns &&
         o->y + o->cy - 1 <= yScroll + rows;
}

Moniker FindVisiblePlacement(Moniker form, int xScroll, int yScroll, int columns, int rows, bool last) {
  for (int pass = 0; pass < 3; ++pass) {
    Moniker found = 0;
    Moniker objects = FormPtr(form)->mkObjects;
    for (Moniker o = MonikerListFirst(&objects); o; o = MonikerListNext(&objects, o)) {
      if (ObjectClassOf(o) != kObjectField) continue;
      const Moniker field = ObjectPtr(o)->mkItem;
      const bool noTree = FieldPtr(field)->mkTree == 0;
      const bool blank = FieldGetValue(field) == 0;
      const bool wanted = pass == 0 ? noTree && blank : pass == 1 ? noTree : true;
      if (!wanted || !IsPlacementVisible(o, xScroll, yScroll, columns, rows)) continue;
      found = o;
      // Without this break later matches overwrite found, which leaves the last one.
      if (!last) break;
    }
    if (found) return found;
  }
  return 0;
}

int ScrollTarget(unsigned code, int thumb, int current, int page, int cells, bool* last) {
  // The furthest origin: the last page shows the last cells, and a form
  // smaller than its window never scrolls at all.
  const int far = std::max(0, cells - page);
  int to = current;
  switch (code) {
    case kScrollLineUp:
      to = current - 1;
      *last = true;
      break;
    case kScrollLineDown:
      to = std::min(current + 1, far);
      *last = false;
      break;
    case kScrollPageUp:
      to = current - page;
      *last = true;
      break;
    case kScrollPageDown:
      // With 40 cells and a page of 25, far is 15, so a page down from 10 stops at 15 instead of
      // 35.
      to = std::min(current + page, far);
      *last = false;
      break;
    case kScrollThumbPosition:
      *last = thumb < current;
      to = *last ? thumb : std::min(thumb, far);
      break;
    default:
      return -1;
  }
  return std::max(0, to);
}

int ScrollToShow(int scroll, int x, int cx, int columns) {
  // The far edge is settled first and the near edge second, so an object wider than the window
  // shows its start. With 20 columns and scroll 0, x 30 and cx 5 give 14, which shows cells 15 to
  // 34; cx 25 gives 34, pulled back to 29.
  if (scroll + columns < x + cx - 1) scroll = x + cx - columns - 1;
  if (scroll >= x) scroll = x - 1;
  return std::max(0, scroll);
}

PixRect SnapValueRect(const PixRect& value, bool rightAligned) {
  PixRect r = value;
  const int cx = gShell.cxCell;
  const int n = cx > 0 ? r.Width() / cx : 0;
  if (rightAligned)
    r.left = r.right - (n * cx + 1);
  else
    r.right = r.left + n * cx + 1;
  return r;
}

// A width of 81 at cell width 8 holds 10 characters, or 9 when right aligned, because the margin
// of 2 comes off first.
int EditorColumns(const PixRect& value, bool rightAligned) {
  const int cx = gShell.cxCell;
  const int margin = rightAligned ? cx / 4 : 0;
  return cx > 0 ? (value.Width() - margin - 1) / cx : 0;
}

int EditorRows(const PixRect& value) { return gShell.cyCell > 0 ? (value.Height() - 1) / gShell.cyCell : 0; }

ListEditorPlace ComputeListEditorPlace(const PixRect& value, int count, int W, int H) {
  const ShellState& s = gShell;
  ListEditorPlace p;
  p.rows = std::min(count, 6);
  PixRect r = value;
  const int wantedBottom = value.top + p.rows * s.cyCell + 1;
  if (value.bottom < wantedBottom) {
    p.border = true;
    r.bottom = wantedBottom;
    r.left += 2 * s.cxCell;
    r.right += 2 * s.cxCell;
  } else {
    r.left += 2;
    r.right -= 1;
  }
  if (r.Height() < count * s.cyCell) {
    p.vscroll = true;
    r.right += s.cxVScroll;
  }
  // Back inside the main client area: shifted, never past its left or top
  // edge, then cut at the far edge.
  if (r.right > W) {
    // With W 640, left 10 and right 660, the box shifts by 10 to left 0, and its right edge is
    // then cut from 650 to 640.
    const int shift = std::min(r.right - W, std::max(0, r.left));
    r.left -= shift;
    r.right = std::min(r.right - shift, W);
  }
  if (r.bottom > H) {
    const int shift = std::min(r.bottom - H, std::max(0, r.top));
    r.top -= shift;
    r.bottom = std::min(r.bottom - shift, H);
  }
  p.x = r.left - 1;
  p.y = r.top + 1;
  p.cx = r.Width();
  p.cy = r.Height() + 1;
  return p;
}

}  // namespace kw
