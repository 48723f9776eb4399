// Stand-ins for the device and the windows of the portable desktop code: a
// fixed-width text device and canvas that record what is drawn, and a window
// layer that records what it is asked and keeps titles, texts, list items,
// visibility and the focus as USER would. The native tests and the
// benchmark run the forms and the editing cycle over them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "desktop/canvas.h"
#include "desktop/form_geometry.h"
#include "desktop/window_layer.h"

namespace kwtest {

// Characters are `width` pixels wide and `height` high with the given
// leadings; with scale > 1 logical units are scaled up (a mapping mode other
// than MM_TEXT). Every drawn run is recorded as "x,y:text" (with "+extra/n"
// while justification is in force).
template <class Base>
class FixedText : public Base {
 public:
  int width = 8, height = 16, internalLeading = 2, externalLeading = 0, scale = 1;
  std::vector<std::string> drawn;
  std::vector<int> clipBottoms;  // as ClipAbove saw them

  bool IsTextMapping() override { return scale == 1; }
  kw::PixRect LogicalToDevice(const kw::PixRect& r) override {
    return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
  }
  void SaveState() override { ++saved_; }
  void RestoreState() override { --saved_; }
  void UseTextMapping() override {}
  void ClipAbove(int bottom) override { clipBottoms.push_back(bottom); }
  kw::TextMetricsInfo Metrics() override { return {height, internalLeading, externalLeading, width, width}; }
  int TextWidth(const char* text, int count) override {
    int blanks = 0;
    for (int i = 0; i < count; ++i) blanks += text[i] == ' ';
    return count * width + (breaks_ > 0 ? extra_ * blanks / breaks_ : 0);
  }
  void SetJustification(int extra, int breakCount) override {
    extra_ = extra;
    breaks_ = breakCount;
  }
  void DrawText(int x, int y, const char* text, int count) override {
    std::string line = std::to_string(x) + "," + std::to_string(y) + ":" + std::string(text, count);
    if (breaks_ > 0) line += "+" + std::to_string(extra_) + "/" + std::to_string(breaks_);
    drawn.push_back(line);
  }
  // SaveState calls without their RestoreState.
  int Unrestored() const { return saved_; }

 private:
  int saved_ = 0, extra_ = 0, breaks_ = 0;
};

using FakeTextDevice = FixedText<kw::TextDevice>;

// The canvas adds fonts (an entry of n points is n/2 + 2 pixels wide and n +
// 5 high; the cell font is the cell), pens, lines and fills, each recorded
// in `ops` as one line: "font Helv 8", "cell font", "pen 2", "line 1,2-3,4",
// "frame l,t,r,b", "fill l,t,r,b", "box l,t,r,b p3", "round l,t,r,b p0 e32x32",
// "text x,y:abc". Only what meets `update` is painted by PaintForm.
class FakeCanvas : public FixedText<kw::Canvas> {
 public:
  FakeCanvas();
  std::vector<std::string> ops;
  kw::PixRect update{-10000, -10000, 10000, 10000};
  int aspectX = 10, aspectY = 10;

  void BeginFormPaint() override;
  void SelectFont(const kw::FontEntry* font) override;
  void SelectCellFont() override;
  void SetTransparent(bool transparent) override { transparent_ = transparent; }
  void SetPen(kw::PenKind pen) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void Frame(const kw::PixRect& r) override;
  void FocusFrame(const kw::PixRect& r) override;
  void FillOverride(const kw::PixRect& r) override;
  void Box(const kw::PixRect& r, unsigned pattern) override;
  void RoundBox(const kw::PixRect& r, unsigned pattern, int ellipseWidth, int ellipseHeight) override;
  void Aspect(int* x, int* y) override {
    *x = aspectX;
    *y = aspectY;
  }
  bool Meets(const kw::PixRect& r) override { return r.Meets(update); }
  bool IsPrinter() override { return false; }
  void DrawText(int x, int y, const char* text, int count) override;
  // The texts drawn, without positions.
  std::vector<std::string> Texts() const;

 private:
  bool transparent_ = true;
};

// A window of the fake layer.
struct FakeWindow {
  std::string kind;  // "form", "scratchpad", "edit", "scrolling", "list", "null", "picture", "button"
  kw::Moniker form = 0;
  kw::WinHandle parent = nullptr;
  bool visible = false;
  bool destroyed = false;
  std::string title, text;
  kw::PixRect place;   // the rectangle inside the frame (forms) or the control's
  int clientWidth = 0, clientHeight = 0;
  int hRange = 0, hPos = 0, vRange = 0, vPos = 0;
  std::vector<std::string> items;
  int selected = -1;
  unsigned closedWith = 0;
  int selStart = 0, selEnd = 0;  // an edit control's selection
  std::uintptr_t id = 0;         // a button's child id
  bool disabled = false;
};

class FakeWindowLayer : public kw::WindowLayer {
 public:
  FakeWindowLayer();
  // The main window's client area; the calls made, one line each when `log` is set.
  int mainWidth = 800, mainHeight = 600;
  bool log = true;
  std::vector<std::string> calls;
  std::map<kw::WinHandle, FakeWindow> windows;
  kw::WinHandle focus = nullptr;
  kw::WinHandle scratchpad = nullptr;
  std::string mainTitle;
  int invalidations = 0;
  bool refuseControls = false;  // CreateEditControl and CreateListControl fail
  bool dropClosed = false;      // closed controls are forgotten (long runs)

  FakeWindow& Of(kw::WinHandle w) { return windows.at(w); }
  // The open editor control (the only live one of the editor kinds), or null.
  kw::WinHandle Control() const;
  void ClearCalls() { calls.clear(); }
  // A window the layer has no maker for (the tree window): its client area
  // is its place.
  kw::WinHandle AddWindow(FakeWindow w) { return New(std::move(w)); }

  kw::WinHandle CreateFormWindow(kw::Moniker form, int width, int height) override;
  void DestroyWindow(kw::WinHandle w) override;
  void PlaceFramed(kw::WinHandle w, int x, int y, int width, int height) override;
  void SetScrollBars(kw::WinHandle w, int hRange, int hPos, int vRange, int vPos) override;
  void SetScrollPositions(kw::WinHandle w, int hPos, int vPos) override;
  kw::PixRect ClientRect(kw::WinHandle w) override;
  kw::PixRect MainClientRect() override { return {0, 0, mainWidth, mainHeight}; }
  kw::PixRect ToMainClient(kw::WinHandle w, const kw::PixRect& r) override;
  void SetTitle(kw::WinHandle w, const char* text) override;
  void ShowOnTop(kw::WinHandle w) override;
  void ShowNormal(kw::WinHandle w) override;
  void Hide(kw::WinHandle w) override;
  void Invalidate(kw::WinHandle w, const kw::PixRect* r, bool erase) override;
  void InvalidateCaption(kw::WinHandle) override {}
  void Update(kw::WinHandle) override {}
  void SetFocus(kw::WinHandle w) override { focus = w; }
  kw::WinHandle Scratchpad() override { return scratchpad; }
  void SetMainTitle(const char* text) override { mainTitle = text; }
  void SetBusy(bool) override {}
  kw::WinHandle CreateEditControl(kw::WinHandle parent, const kw::PixRect& r, bool scrolling) override;
  kw::WinHandle CreateListControl(const kw::ListEditorPlace& place) override;
  kw::WinHandle CreateNullControl(kw::WinHandle parent) override;
  kw::WinHandle CreatePictureControl(kw::WinHandle parent, const kw::PixRect& r) override;
  kw::WinHandle CreateButtonControl(kw::WinHandle parent, const kw::PixRect& r, const char* title, std::uintptr_t id,
                                    bool disabled) override;
  void EditSelection(kw::WinHandle c, int* start, int* end) override {
    *start = Of(c).selStart;
    *end = Of(c).selEnd;
  }
  void SetEditSelection(kw::WinHandle c, int start, int end) override {
    Of(c).selStart = start;
    Of(c).selEnd = end;
  }
  void AddListItem(kw::WinHandle list, const char* text) override { Of(list).items.push_back(text); }
  void SelectListItem(kw::WinHandle list, int index) override { Of(list).selected = index; }
  int ListSelection(kw::WinHandle list) override { return Of(list).selected; }
  void SetControlText(kw::WinHandle c, const char* text) override { Of(c).text = text; }
  std::string ControlText(kw::WinHandle c) override { return Of(c).text; }
  void ShowControl(kw::WinHandle c) override { Of(c).visible = true; }
  void MoveControl(kw::WinHandle c, int dx, int dy) override;
  void CloseControl(kw::WinHandle c, unsigned key) override;
  std::unique_ptr<kw::Canvas> OpenCanvas(kw::WinHandle w) override;

 private:
  kw::WinHandle New(FakeWindow w);
  void Log(const std::string& line) {
    if (log) calls.push_back(line);
  }
  std::uintptr_t next_ = 0x100;
};

}  // namespace kwtest
