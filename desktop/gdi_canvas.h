// The Canvas and TextDevice over a GDI device context: a window's paint or
// window DC, a memory DC for measuring, or a printer's.
#pragma once

#include <windows.h>

#include <memory>

#include "desktop/canvas.h"

namespace kw {

class GdiCanvas : public Canvas {
 public:
  // Over dc, painting the update rectangle (null: everything the DC shows).
  explicit GdiCanvas(HDC dc, const RECT* update = nullptr, bool printer = false);
  ~GdiCanvas() override;
  // A canvas on a window's DC, given back when the canvas goes; without a
  // window, on a memory DC compatible with the screen (for measuring).
  static std::unique_ptr<GdiCanvas> OnWindow(HWND window);
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;
  HDC dc() const { return dc_; }

  bool IsTextMapping() override;
  PixRect LogicalToDevice(const PixRect& r) override;
  void SaveState() override;
  void RestoreState() override;
  void UseTextMapping() override;
  void ClipAbove(int bottom) override;
  TextMetricsInfo Metrics() override;
  int TextWidth(const char* text, int count) override;
  void SetJustification(int extra, int breakCount) override;
  void DrawText(int x, int y, const char* text, int count) override;

  void BeginFormPaint() override;
  void SelectFont(const FontEntry* font) override;
  void SelectCellFont() override;
  void SetTransparent(bool transparent) override;
  void SetPen(PenKind pen) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void Frame(const PixRect& r) override;
  void FocusFrame(const PixRect& r) override;
  void FillOverride(const PixRect& r) override;
  void Box(const PixRect& r, unsigned pattern) override;
  void RoundBox(const PixRect& r, unsigned pattern, int ellipseWidth, int ellipseHeight) override;
  void Aspect(int* x, int* y) override;
  bool Meets(const PixRect& r) override;
  bool IsPrinter() override { return printer_; }

 private:
  HDC dc_;
  bool hasUpdate_ = false;
  RECT update_{};
  bool printer_;
  int saved_;
  enum class Owned { kNo, kRelease, kDelete } owned_ = Owned::kNo;
  HWND window_ = nullptr;  // the DC's state before the canvas changed it
};

// The fill brush of a box's pattern 0 to 13 on dc: the six hatch styles in
// black, seven shades of dc's background colour, then solid black.
HBRUSH PatternBrush(HDC dc, unsigned pattern);

// The cell font: the printer-cell font in View Printer, else the system fixed font.
HFONT CellFont();

}  // namespace kw
