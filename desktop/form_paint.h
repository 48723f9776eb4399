// The painting of forms: field placements with their labels, values and
// borders, texts, lines, boxes and rounded boxes, the frame around the field
// being edited, and a whole form's update. Every painter draws on a Canvas,
// so forms paint the same on the screen, the printer and in tests.
#pragma once

#include "desktop/canvas.h"
#include "desktop/pixel_rect.h"
#include "desktop/placement_look.h"
#include "model/core/moniker_heap.h"

namespace kw {

// The value rectangle of a placement whose pixel rectangle (its left edge
// already a quarter cell in) is rect: right of the label when there is no
// room for a row below it, else below it; drawing the label when asked and
// the name is displayed.
PixRect FieldValueRect(Canvas& canvas, Moniker field, const PixRect& rect, const PlacementLook& look, bool draw);
// A field placement at its pixel rectangle; layout: as the Form tool shows it.
void PaintField(Canvas& canvas, Moniker field, const PixRect& rect, const PlacementLook& look, bool layout);
// The sides of border (left 1, right 2, top 4, bottom 8) with the pen of the line style.
void DrawBorder(Canvas& canvas, const PixRect& rect, unsigned border, unsigned lineStyle);
// The frame around the placement being edited on form (nothing without an editor there).
void DrawEditFrame(Canvas& canvas, Moniker form);
void PaintTextObject(Canvas& canvas, Moniker object, int xScroll, int yScroll);
void PaintLineObject(Canvas& canvas, Moniker object, int xScroll, int yScroll);
// Boxes and rounded boxes (pictures come with the picture files).
void DrawGraphic(Canvas& canvas, Moniker object, int xScroll, int yScroll);
// A form window's paint: graphics first (the first in object order on top),
// then fields, texts and lines in object order, then the edit frame.
void PaintForm(Canvas& canvas, Moniker form);

}  // namespace kw
