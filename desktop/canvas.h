// What the painters of forms need of a device context besides text: fonts,
// pens, lines, frames, the fills of boxes, and the area being painted. The
// GDI side wraps a window's or a printer's DC; tests record the calls.
#pragma once

#include "desktop/pixel_rect.h"
#include "desktop/text_device.h"

namespace kw {

struct FontEntry;

enum class PenKind {
  kBlack,          // 1 pixel
  kWide2,          // the black pens of widths 2, 3 and 4
  kWide3,
  kWide4,
  kCaptionSolid,   // the frames of the field being edited
  kCaptionDotted,
};

class Canvas : public TextDevice {
 public:
  // Before a form is painted: aspect filtering, the cell font (the printer
  // cell font in View Printer), window-text colour on the window colour.
  virtual void BeginFormPaint() = 0;
  // The entry's font; without an entry or a font of its own, the cell font.
  virtual void SelectFont(const FontEntry* font) = 0;
  virtual void SelectCellFont() = 0;
  // Text and dotted lines on a transparent background, or opaque on the window colour.
  virtual void SetTransparent(bool transparent) = 0;
  virtual void SetPen(PenKind pen) = 0;
  // A line with the current pen from (x1, y1) to (x2, y2), the end excluded.
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  // A rectangle's outline with the current pen through its four corner
  // pixels (left, top) and (right, bottom), both included.
  virtual void Frame(const PixRect& r) = 0;
  // A one-pixel grey frame inside r (the focus mark of a check item).
  virtual void FocusFrame(const PixRect& r) = 0;
  // Fills with the override brush, no outline.
  virtual void FillOverride(const PixRect& r) = 0;
  // A box: r filled with the fill pattern, no outline.
  virtual void Box(const PixRect& r, unsigned pattern) = 0;
  // A rounded box filled with the pattern, outlined with the current pen.
  virtual void RoundBox(const PixRect& r, unsigned pattern, int ellipseWidth, int ellipseHeight) = 0;
  // ASPECTX and ASPECTY of the device.
  virtual void Aspect(int* x, int* y) = 0;
  // Whether r meets the area being painted (the update region).
  virtual bool Meets(const PixRect& r) = 0;
  virtual bool IsPrinter() = 0;
};

}  // namespace kw
