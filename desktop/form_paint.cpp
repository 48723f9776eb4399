/*
 * Draws forms object by object on a Canvas, from the scroll origin stored in each form. PaintForm
 * gathers the objects, sends the graphics and then the rest to their painters, and adds the edit
 * frame at the end. A field is painted by finding its value rectangle beside or below the label,
 * then filling it with check items or text. The painters share the canvas's font, pen and
 * transparency, so each one selects what it needs before drawing.
 */
#include "desktop/form_paint.h"

#include <string>
#include <vector>

#include "desktop/check_items.h"
#include "desktop/field_editor.h"
#include "desktop/form_geometry.h"
#include "desktop/picture_mask.h"
#include "desktop/shell_state.h"
#include "desktop/text_block.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/values/value_text.h"

namespace kw {
namespace {

// The pen of a line style, and whether its coordinates move one pixel up
// and left (the two thickest pens).
PenKind StylePen(unsigned lineStyle) {
  switch (lineStyle) {
    case 1:
      return PenKind::kWide2;
    case 2:
      return PenKind::kWide3;
    case 3:
      return PenKind::kWide4;
    default:
      return PenKind::kBlack;
  }
}
int StyleShift(unsigned lineStyle) { return lineStyle >= 2 ? 1 : 0; }

// The name is copied into a string, so callers need not hold on to the moniker's pointer while
// they measure and draw.
std::string NameOf(Moniker field) { return static_cast<const char*>(MonikerPtr(FieldGetName(field))); }

}  // namespace

PixRect FieldValueRect(Canvas& canvas, Moniker field, const PixRect& rect, const PlacementLook& look, bool draw) {
  // A True/False box carries the name itself and a button its title.
  if (look.format == FormatTrueFalse || look.format == FormatButton) return rect;
  canvas.SelectFont(look.font);
  const std::string name = NameOf(field);
  const int labelWidth = canvas.TextWidth(name.c_str(), static_cast<int>(name.size())) + gShell.cxCell + 1;
  // A hidden label keeps its place, so a value stands where it would stand
  // beside or below a shown one, whether it is painted or edited.
  const int labelHeight = DrawTextBlock(canvas, name.c_str(), rect, kAlignLeft, false, draw && look.displayName);
  // The metrics are those of the label's font, so they must be read before the cell font is
  // selected below; check box rows are sized from them.
  const TextMetricsInfo tm = canvas.Metrics();
  const int row = look.format == FormatCheckBoxes ? 3 * (tm.height + tm.externalLeading) / 2 : gShell.cyCell;
  canvas.SelectCellFont();
  PixRect value;
  // With a row of 16, a label 60 wide and 16 high in a rectangle 200 wide, a height of 20 leaves 3
  // pixels below, so the value goes beside the label. A height of 40 leaves 23, so it goes below.
  // A rectangle no wider than the label puts the value below whatever its height.
  if (rect.Width() > labelWidth && rect.Height() - labelHeight - 1 < row)
    value = {rect.left + labelWidth, rect.top, 0, 0};
  else
    value = {rect.left, rect.top + labelHeight, 0, 0};
  // The line style counts as pixels here: a heavier border takes more from the right and bottom of
  // the value.
  value.right = rect.right - static_cast<int>(look.lineStyle);
  value.bottom = rect.bottom - static_cast<int>(look.lineStyle);
  return value;
}

void PaintField(Canvas& canvas, Moniker field, const PixRect& rect, const PlacementLook& look, bool layout) {
  const ShellState& s = gShell;
  PixRect r = rect;
  r.left += s.cxCell / 4;
  const std::uint16_t flags = FieldPtr(field)->wFlags;
  // The override background goes down before the label, value and border, which would otherwise be
  // covered by it.
  if (!layout && (flags & FF_OVERRIDE) && !(flags & FF_CONCLUDED))
    canvas.FillOverride({rect.left + 1, rect.top + 1, rect.right, rect.bottom});
  PlacementLook resolved = look;
  resolved.format = ResolveFormat(look.format, look.control);
  PixRect value = FieldValueRect(canvas, field, r, resolved, true);
  const bool checkItems = (resolved.format == FormatCheckBoxes || resolved.format == FormatTrueFalse) && look.control;
  if (checkItems) {
    for (const CheckItem& item : RingOf(look.control)->items)
      PaintCheckItem(canvas, item, look.font, canvas.IsPrinter(), layout);
  }
  // These formats show no value text. A True/False field without a control still gets its border,
  // while a button gets none, and check items are already painted by now, so the border is drawn
  // over them.
  if (checkItems || resolved.format == FormatTrueFalse || resolved.format == FormatButton) {
    if (resolved.format != FormatButton && look.border) DrawBorder(canvas, rect, look.border, look.lineStyle);
    return;
  }
  const bool right = resolved.alignment == kAlignRight;
  if (resolved.alignment != kAlignLeft) value.right -= s.cxCell / 4;
  // Snapping comes after the margin is taken off, so a right-aligned value ends a quarter cell
  // inside the placement and the character count below allows for it.
  value = SnapValueRect(value, right);
  std::string text = ValueDisplayText(FieldGetValue(field), false, static_cast<std::uint16_t>(resolved.format),
                                      static_cast<std::uint16_t>(resolved.places));
  if (layout && text.empty() && resolved.format == FormatPicture && look.picture)
    text = PictureTemplateText(static_cast<const char*>(MonikerPtr(look.picture)));
  if (!text.empty()) {
    const int n = s.cxCell > 0 ? value.Width() / s.cxCell : 0;
    // A single-row value that does not fit is replaced as a whole, so that no cut number can be
    // misread: "123456" in five columns shows as "#####". With no room for even one character the
    // text becomes empty. Values with more rows are passed on uncut.
    if (EditorRows(value) <= 1 && static_cast<int>(text.size()) > n) text.assign(n > 0 ? n : 0, '#');
    canvas.SetTransparent(true);
    DrawTextBlock(canvas, text.c_str(), value, resolved.alignment, false, true);
  }
  if (resolved.format != FormatButton && look.border) DrawBorder(canvas, rect, look.border, look.lineStyle);
}

// The sides run clockwise, each starting at the corner where the one before it ends. They lie on
// the last pixel inside right and bottom, so a rectangle with right 24 has its right side at 23
// before any shift for thick pens.
void DrawBorder(Canvas& canvas, const PixRect& rect, unsigned border, unsigned lineStyle) {
  canvas.SetPen(StylePen(lineStyle));
  const int d = StyleShift(lineStyle);
  const int l = rect.left - d, t = rect.top - d, r = rect.right - d, b = rect.bottom - d;
  if (border & 4) canvas.Line(l, t, r - 1, t);
  if (border & 2) canvas.Line(r - 1, t, r - 1, b - 1);
  if (border & 8) canvas.Line(r - 1, b - 1, l, b - 1);
  if (border & 1) canvas.Line(l, b - 1, l, t);
}

void DrawEditFrame(Canvas& canvas, Moniker form) {
  const EditorState& e = gEditor;
  if (!e.bEditorOpen || !e.mkEditedPlacement || form != mkCurrentForm) return;
  const PixRect r = ObjectPixels(e.mkEditedPlacement, FormPtr(form)->xScroll, FormPtr(form)->yScroll);
  canvas.SetTransparent(false);
  canvas.SetPen(PenKind::kCaptionSolid);
  canvas.Frame({r.left - 1, r.top - 1, r.right, r.bottom});
  int ax = 1, ay = 1;
  canvas.Aspect(&ax, &ay);
  // Where ay is clearly larger than ax, the upright sides get an extra line each to match the
  // weight of the level ones. With ax and ay both 36 the test is 18 < 0 and adds nothing; with 24
  // and 48 it is 12 < 48 and adds both lines.
  if (ax / 2 < 2 * (ay - ax)) {
    canvas.Line(r.left - 2, r.top - 1, r.left - 2, r.bottom + 1);
    canvas.Line(r.right + 1, r.top - 1, r.right + 1, r.bottom + 1);
  }
  canvas.SetPen(FieldTakesEntries(e.mkEditorField) ? PenKind::kCaptionSolid : PenKind::kCaptionDotted);
  canvas.Frame({r.left, r.top, r.right - 1, r.bottom - 1});
  canvas.SetTransparent(true);
}

void PaintTextObject(Canvas& canvas, Moniker object, int xScroll, int yScroll) {
  const ShellState& s = gShell;
  const PixRect r = ObjectPixels(object, xScroll, yScroll);
  PixRect t = r;
  const unsigned alignment = ObjectAlignment(object);
  t.left += s.cxCell / 4;
  if (alignment != kAlignLeft) t.right -= s.cxCell / 4;
  const FormObject* o = ObjectPtr(object);
  const std::string text = o->mkItem ? static_cast<const char*>(MonikerPtr(o->mkItem)) : "";
  canvas.SelectFont(o->pFont);
  canvas.SetTransparent(true);
  DrawTextBlock(canvas, text.c_str(), t, alignment, true, true);
  // The object's own font was selected for the text; the cell font is put back for whatever is
  // drawn next.
  canvas.SelectCellFont();
  if (const unsigned border = ObjectBorder(object)) DrawBorder(canvas, r, border, ObjectLineStyle(object));
}

void PaintLineObject(Canvas& canvas, Moniker object, int xScroll, int yScroll) {
  const unsigned style = ObjectLineStyle(object);
  const int d = StyleShift(style);
  const PixRect r = ObjectPixels(object, xScroll, yScroll);
  canvas.SetPen(StylePen(style));
  if (ObjectFormat(object) == 1)  // rising
    canvas.Line(r.left - d, r.bottom - 1 - d, r.right - 1 - d, r.top - d);
  else
    canvas.Line(r.left - d, r.top - d, r.right - 1 - d, r.bottom - 1 - d);
}

void DrawGraphic(Canvas& canvas, Moniker object, int xScroll, int yScroll) {
  const PixRect r = ObjectPixels(object, xScroll, yScroll);
  const unsigned pattern = ObjectPlaces(object);
  const unsigned style = ObjectLineStyle(object);
  canvas.SetTransparent(true);
  switch (ObjectClassOf(object)) {
    case kObjectBox:
      canvas.Box(r, pattern);
      break;
    case kObjectRoundBox: {
      const int d = StyleShift(style);
      canvas.SetPen(StylePen(style));
      int ax = 1, ay = 1;
      canvas.Aspect(&ax, &ay);
      // The corner ellipse is two cell heights high, and its width is scaled by the aspect so that
      // it looks round. At cell height 16, equal aspects give 32 by 32, and ax 24 with ay 48 gives
      // 64 by 32. The test keeps a zero ax from dividing.
      const int ellipseWidth = ax > 0 ? ay * gShell.cyCell * 2 / ax : 2 * gShell.cyCell;
      canvas.RoundBox({r.left - d, r.top - d, r.right - d, r.bottom - d}, pattern, ellipseWidth, 2 * gShell.cyCell);
      break;
    }
    default:  // pictures are drawn once they can be loaded
      break;
  }
  const unsigned border = ObjectBorder(object);
  if (border || gShell.bFormTool) DrawBorder(canvas, r, border, style);
}

void PaintForm(Canvas& canvas, Moniker form) {
  canvas.BeginFormPaint();
  const int xs = FormPtr(form)->xScroll, ys = FormPtr(form)->yScroll;
  // The objects are collected once because they are walked in both directions: backwards for the
  // graphics, forwards for the others.
  std::vector<Moniker> objects;
  Moniker ring = FormPtr(form)->mkObjects;
  for (Moniker o = MonikerListFirst(&ring); o; o = MonikerListNext(&ring, o)) objects.push_back(o);
  // Graphics in reverse order, so that the first in object order ends on top.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    const unsigned cls = ObjectClassOf(*it);
    if ((cls == kObjectPicture || cls == kObjectBox || cls == kObjectRoundBox) &&
        canvas.Meets(ObjectPixels(*it, xs, ys)))
      DrawGraphic(canvas, *it, xs, ys);
  }
  for (Moniker o : objects) {
    const PixRect r = ObjectPixels(o, xs, ys);
    if (!canvas.Meets(r)) continue;
    switch (ObjectClassOf(o)) {
      case kObjectField:
        PaintField(canvas, ObjectPtr(o)->mkItem, r, LookOf(o), false);
        break;
      case kObjectText:
        PaintTextObject(canvas, o, xs, ys);
        break;
      case kObjectLine:
        PaintLineObject(canvas, o, xs, ys);
        break;
      default:
        break;
    }
  }
  if (!gShell.bFormTool && form == mkCurrentForm) DrawEditFrame(canvas, form);
}

}  // namespace kw
