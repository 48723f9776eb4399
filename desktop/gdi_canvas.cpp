/*
 * Draws and measures through one device context and gives it back in the state it was found in:
 * the constructor saves that state and the destructor restores it before releasing or deleting a
 * context that OnWindow obtained. Pens, the override brush and the printer-cell font are borrowed
 * from gDesktop and not deleted here. PatternBrush instead makes a brush per call, which Box and
 * RoundBox delete after use.
 */
#include "desktop/gdi_canvas.h"

#include "desktop/desktop_state.h"
#include "desktop/font_table.h"
#include "desktop/shell_state.h"

namespace kw {

HFONT CellFont() {
  if (gShell.bViewPrinter && gDesktop.hPrinterCellFont) return gDesktop.hPrinterCellFont;
  return static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
}

// The caller owns the brush and must delete it. A shade is the background colour masked by the
// table entry: pattern 6 leaves the background unchanged, and pattern 8 on white gives 0xDFDFDF.
HBRUSH PatternBrush(HDC dc, unsigned pattern) {
  static const int kHatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
  static const COLORREF kShades[] = {0xFFFFFF, 0xEFEFEF, 0xDFDFDF, 0xCFCFCF, 0xBFBFBF, 0x7F7F7F, 0x3F3F3F};
  if (pattern < 6) return CreateHatchBrush(kHatches[pattern], RGB(0, 0, 0));
  if (pattern < 13) return CreateSolidBrush(GetBkColor(dc) & kShades[pattern - 6]);
  return CreateSolidBrush(RGB(0, 0, 0));
}

GdiCanvas::GdiCanvas(HDC dc, const RECT* update, bool printer) : dc_(dc), printer_(printer) {
  saved_ = SaveDC(dc_);
  if (update) {
    hasUpdate_ = true;
    update_ = *update;
  }
}

GdiCanvas::~GdiCanvas() {
  // The saved level is absolute, so SaveState calls left open are undone too. This comes first
  // because it needs a live DC and takes the shared pens and fonts out of it.
  RestoreDC(dc_, saved_);
  if (owned_ == Owned::kRelease) ReleaseDC(window_, dc_);
  if (owned_ == Owned::kDelete) DeleteDC(dc_);
}

std::unique_ptr<GdiCanvas> GdiCanvas::OnWindow(HWND window) {
  HDC dc = window ? GetDC(window) : CreateCompatibleDC(nullptr);
  if (!window) SetMapperFlags(dc, 1);
  auto canvas = std::make_unique<GdiCanvas>(dc);
  // A DC from GetDC must go back through ReleaseDC, one from CreateCompatibleDC through DeleteDC;
  // the destructor chooses by this mark.
  canvas->owned_ = window ? Owned::kRelease : Owned::kDelete;
  canvas->window_ = window;
  return canvas;
}

bool GdiCanvas::IsTextMapping() { return GetMapMode(dc_) == MM_TEXT; }

PixRect GdiCanvas::LogicalToDevice(const PixRect& r) {
  POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  LPtoDP(dc_, p, 2);
  return {p[0].x, p[0].y, p[1].x, p[1].y};
}

void GdiCanvas::SaveState() { SaveDC(dc_); }
// Pops the latest saved state, so each call needs its own SaveState before it; one too many would
// use up the constructor's save.
void GdiCanvas::RestoreState() { RestoreDC(dc_, -1); }

void GdiCanvas::UseTextMapping() {
  SetMapMode(dc_, MM_TEXT);
  SetWindowOrgEx(dc_, 0, 0, nullptr);
  SetViewportOrgEx(dc_, 0, 0, nullptr);
}

// The clipping stays in force until a state saved earlier is restored.
void GdiCanvas::ClipAbove(int bottom) { ExcludeClipRect(dc_, 0, bottom, 0x7FFF, 0x7FFF); }

TextMetricsInfo GdiCanvas::Metrics() {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc_, &tm);
  return {tm.tmHeight, tm.tmInternalLeading, tm.tmExternalLeading, tm.tmAveCharWidth, tm.tmMaxCharWidth};
}

int GdiCanvas::TextWidth(const char* text, int count) {
  SIZE size{};
  if (count <= 0) return 0;
  GetTextExtentPoint32A(dc_, text, count, &size);
  return size.cx;
}

void GdiCanvas::SetJustification(int extra, int breakCount) { SetTextJustification(dc_, extra, breakCount); }

void GdiCanvas::DrawText(int x, int y, const char* text, int count) { TextOutA(dc_, x, y, text, count); }

void GdiCanvas::BeginFormPaint() {
  SetMapperFlags(dc_, 1);
  SelectCellFont();
  SetTextColor(dc_, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc_, GetSysColor(COLOR_WINDOW));
}

void GdiCanvas::SelectFont(const FontEntry* font) {
  // A null entry, or one whose font has not been made, draws in the cell font.
  if (font && font->hFont)
    SelectObject(dc_, static_cast<HFONT>(font->hFont));
  else
    SelectCellFont();
}

void GdiCanvas::SelectCellFont() { SelectObject(dc_, CellFont()); }

void GdiCanvas::SetTransparent(bool transparent) {
  SetBkMode(dc_, transparent ? TRANSPARENT : OPAQUE);
  if (!transparent) SetBkColor(dc_, GetSysColor(COLOR_WINDOW));
}

void GdiCanvas::SetPen(PenKind pen) {
  const DesktopState& d = gDesktop;
  HGDIOBJ object = GetStockObject(BLACK_PEN);
  switch (pen) {
    case PenKind::kWide2:
      object = d.hPen2;
      break;
    case PenKind::kWide3:
      object = d.hPen3;
      break;
    case PenKind::kWide4:
      object = d.hPen4;
      break;
    case PenKind::kCaptionSolid:
      object = d.hpenCaptionSolid;
      break;
    case PenKind::kCaptionDotted:
      object = d.hpenCaptionDotted;
      break;
    case PenKind::kBlack:
      break;
  }
  // A shared pen that is still null is replaced by the stock black pen, so the pen selected before
  // does not stay in use.
  SelectObject(dc_, object ? object : GetStockObject(BLACK_PEN));
}

void GdiCanvas::Line(int x1, int y1, int x2, int y2) {
  MoveToEx(dc_, x1, y1, nullptr);
  LineTo(dc_, x2, y2);
}

void GdiCanvas::Frame(const PixRect& r) {
  HGDIOBJ old = SelectObject(dc_, GetStockObject(NULL_BRUSH));
  // Rectangle leaves out its right and bottom edges, hence the + 1: with left 10 and right 20 the
  // frame covers columns 10 to 20. The null brush keeps the inside unpainted.
  Rectangle(dc_, r.left, r.top, r.right + 1, r.bottom + 1);
  SelectObject(dc_, old);
}

void GdiCanvas::FocusFrame(const PixRect& r) {
  RECT rect{r.left, r.top, r.right, r.bottom};
  FrameRect(dc_, &rect, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
}

void GdiCanvas::FillOverride(const PixRect& r) {
  RECT rect{r.left, r.top, r.right, r.bottom};
  FillRect(dc_, &rect, gDesktop.hbrOverride);
}

void GdiCanvas::Box(const PixRect& r, unsigned pattern) {
  HBRUSH brush = PatternBrush(dc_, pattern);
  HGDIOBJ oldBrush = SelectObject(dc_, brush);
  // Without a pen there is no outline, and GDI makes the filled area one pixel smaller each way:
  // left 10 and right 20 fill columns 10 to 18.
  HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
  Rectangle(dc_, r.left, r.top, r.right, r.bottom);
  SelectObject(dc_, oldPen);
  // The brush has to be out of the DC before it is deleted.
  SelectObject(dc_, oldBrush);
  DeleteObject(brush);
}

void GdiCanvas::RoundBox(const PixRect& r, unsigned pattern, int ellipseWidth, int ellipseHeight) {
  HBRUSH brush = PatternBrush(dc_, pattern);
  HGDIOBJ oldBrush = SelectObject(dc_, brush);
  // The outline is drawn with whatever pen SetPen selected last, unlike in Box.
  RoundRect(dc_, r.left, r.top, r.right, r.bottom, ellipseWidth, ellipseHeight);
  SelectObject(dc_, oldBrush);
  DeleteObject(brush);
}

void GdiCanvas::Aspect(int* x, int* y) {
  *x = GetDeviceCaps(dc_, ASPECTX);
  *y = GetDeviceCaps(dc_, ASPECTY);
}

bool GdiCanvas::Meets(const PixRect& r) {
  RECT rect{r.left, r.top, r.right, r.bottom};
  // The update rectangle is tested first, then the DC's own clipping; without an update rectangle
  // the clipping alone decides.
  if (hasUpdate_) {
    RECT both;
    if (!IntersectRect(&both, &rect, &update_)) return false;
  }
  return RectVisible(dc_, &rect) != FALSE;
}

}  // namespace kw
