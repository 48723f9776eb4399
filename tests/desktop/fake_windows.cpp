/*
 * Turns drawing and window requests into lines of text and in-memory window records that a test
 * can compare. A created window goes into a map under a fresh handle, and later calls find and
 * change its record there. Client areas are computed from the stored place and scroll ranges; when
 * one changes, the form code is called back at once and may call the layer again. Cell, caption
 * and scroll bar sizes come from kw::gShell, which must be set before canvases are built or forms
 * placed.
 */
#include "tests/desktop/fake_windows.h"

#include "desktop/font_table.h"
#include "desktop/form_windows.h"
#include "desktop/shell_state.h"

namespace kwtest {
namespace {

std::string RectText(const kw::PixRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

const char* PenName(kw::PenKind pen) {
  switch (pen) {
    case kw::PenKind::kBlack:
      return "black";
    case kw::PenKind::kWide2:
      return "2";
    case kw::PenKind::kWide3:
      return "3";
    case kw::PenKind::kWide4:
      return "4";
    case kw::PenKind::kCaptionSolid:
      return "caption";
    case kw::PenKind::kCaptionDotted:
      return "dotted";
  }
  // Reached only by a value outside the cases above.
  return "?";
}

}  // namespace

// Sets the cell metrics directly, so a new canvas starts with an empty ops list.
FakeCanvas::FakeCanvas() {
  width = kw::gShell.cxCell;
  height = kw::gShell.cyCell - kw::gShell.cyCellLeading;
  externalLeading = kw::gShell.cyCellLeading;
}

void FakeCanvas::BeginFormPaint() {
  ops.push_back("begin");
  SelectCellFont();
}

void FakeCanvas::SelectFont(const kw::FontEntry* font) {
  if (!font) {
    SelectCellFont();
    return;
  }
  // Integer division: 8 and 9 points are both 6 wide, but 13 and 14 high.
  width = font->nPoints / 2 + 2;
  height = font->nPoints + 5;
  internalLeading = 2;
  externalLeading = 0;
  ops.push_back("font " + std::string(font->szFace) + " " + std::to_string(font->nPoints));
}

void FakeCanvas::SelectCellFont() {
  width = kw::gShell.cxCell;
  height = kw::gShell.cyCell - kw::gShell.cyCellLeading;
  internalLeading = 2;
  // Needed after SelectFont, which sets the external leading to 0.
  externalLeading = kw::gShell.cyCellLeading;
  ops.push_back("cell font");
}

void FakeCanvas::SetPen(kw::PenKind pen) { ops.push_back(std::string("pen ") + PenName(pen)); }

void FakeCanvas::Line(int x1, int y1, int x2, int y2) {
  ops.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
                std::to_string(y2));
}

void FakeCanvas::Frame(const kw::PixRect& r) {
  // SetTransparent records nothing itself; its state shows only in this word.
  ops.push_back(std::string(transparent_ ? "frame " : "opaque frame ") + RectText(r));
}
void FakeCanvas::FocusFrame(const kw::PixRect& r) { ops.push_back("focus " + RectText(r)); }
void FakeCanvas::FillOverride(const kw::PixRect& r) { ops.push_back("fill " + RectText(r)); }
void FakeCanvas::Box(const kw::PixRect& r, unsigned pattern) {
  ops.push_back("box " + RectText(r) + " p" + std::to_string(pattern));
}
void FakeCanvas::RoundBox(const kw::PixRect& r, unsigned pattern, int ew, int eh) {
  ops.push_back("round " + RectText(r) + " p" + std::to_string(pattern) + " e" + std::to_string(ew) + "x" +
                std::to_string(eh));
}

void FakeCanvas::DrawText(int x, int y, const char* text, int count) {
  // The base must run first: it appends the line, with any justification suffix, that drawn.back()
  // then copies.
  FixedText<kw::Canvas>::DrawText(x, y, text, count);
  ops.push_back("text " + drawn.back());
}

std::vector<std::string> FakeCanvas::Texts() const {
  std::vector<std::string> out;
  // The position holds no colon, so the first one ends it: "3,4:10:30" gives "10:30". A
  // justification suffix stays in the text.
  for (const std::string& d : drawn) out.push_back(d.substr(d.find(':') + 1));
  return out;
}

FakeWindowLayer::FakeWindowLayer() {
  FakeWindow pad;
  pad.kind = "scratchpad";
  pad.title = "Scratchpad (Prompt)";
  scratchpad = New(pad);
}

kw::WinHandle FakeWindowLayer::New(FakeWindow w) {
  // Handles count up and are not reused, so a stale one cannot reach a later window.
  auto handle = reinterpret_cast<kw::WinHandle>(next_++);
  windows[handle] = std::move(w);
  return handle;
}

kw::WinHandle FakeWindowLayer::Control() const {
  // Closed controls can still be in the map, hence the destroyed test. Buttons are left out
  // because they are not editors.
  for (const auto& [handle, w] : windows)
    if (!w.destroyed && (w.kind == "edit" || w.kind == "scrolling" || w.kind == "list" || w.kind == "null" ||
                         w.kind == "picture"))
      return handle;
  return nullptr;
}

kw::WinHandle FakeWindowLayer::CreateFormWindow(kw::Moniker form, int width, int height) {
  FakeWindow w;
  w.kind = "form";
  w.form = form;
  w.place = {0, 0, width, height};
  Log("create form " + std::to_string(width) + "x" + std::to_string(height));
  return New(w);
}

void FakeWindowLayer::DestroyWindow(kw::WinHandle w) {
  // The record stays, so its last state can still be read through Of.
  Of(w).destroyed = true;
  Of(w).visible = false;
}

kw::PixRect FakeWindowLayer::ClientRect(kw::WinHandle w) {
  if (!w) return MainClientRect();
  const FakeWindow& f = Of(w);
  if (f.kind != "form" && f.kind != "scratchpad") return {0, 0, f.place.Width(), f.place.Height()};
  const kw::ShellState& s = kw::gShell;
  // A form 320 wide with a vertical range and a 16 pixel bar has 320 - 1 - 16 = 303 left. A range
  // of 0 means no bar.
  const int cw = f.place.Width() - 1 - (f.vRange > 0 ? s.cxVScroll : 0);
  const int ch = f.place.Height() - s.cyCaptionBar - 1 - (f.hRange > 0 ? s.cyHScroll : 0);
  return {0, 0, cw > 0 ? cw : 0, ch > 0 ? ch : 0};
}

void FakeWindowLayer::PlaceFramed(kw::WinHandle w, int x, int y, int width, int height) {
  FakeWindow& f = Of(w);
  // Must be taken before the new place is stored, or the size comparison below would find no
  // change.
  const kw::PixRect before = ClientRect(w);
  f.place = {x, y, x + width, y + height};
  Log("place " + f.kind + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
      std::to_string(height));
  // What Windows sends a moved and sized window.
  const int cx = x + 1, cy = y + kw::gShell.cyCaptionBar + 1;
  if (f.kind == "form") kw::FormWindowMoved(f.form, cx, cy);
  if (f.kind == "scratchpad") kw::ScratchpadMoved(cx, cy);
  // Client rectangles start at 0,0, so a pure move compares equal and sends no size notice. The
  // area is computed afresh because the move notice may have changed the scroll bars.
  if (f.kind == "form" && !(ClientRect(w) == before)) kw::FormWindowSized(Of(w).form);
}

void FakeWindowLayer::SetScrollBars(kw::WinHandle w, int hRange, int hPos, int vRange, int vPos) {
  const kw::PixRect before = ClientRect(w);
  FakeWindow& f = Of(w);
  f.hRange = hRange;
  f.hPos = hPos;
  f.vRange = vRange;
  f.vPos = vPos;
  // Only a bar appearing or going changes the area: a range from 0 to 5 notifies, 5 to 9 does not.
  // So a handler that sets the same ranges again ends the recursion.
  if (f.kind == "form" && !(ClientRect(w) == before)) kw::FormWindowSized(f.form);
}

void FakeWindowLayer::SetScrollPositions(kw::WinHandle w, int hPos, int vPos) {
  Of(w).hPos = hPos;
  Of(w).vPos = vPos;
}

kw::PixRect FakeWindowLayer::ToMainClient(kw::WinHandle w, const kw::PixRect& r) {
  const FakeWindow& f = Of(w);
  // The same offset PlaceFramed reports: with a caption of 20, a window at 10,20 has its client
  // origin at 11,41.
  const int dx = f.place.left + 1, dy = f.place.top + kw::gShell.cyCaptionBar + 1;
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void FakeWindowLayer::SetTitle(kw::WinHandle w, const char* text) {
  Of(w).title = text;
  Log(std::string("title ") + text);
}

void FakeWindowLayer::ShowOnTop(kw::WinHandle w) {
  Of(w).visible = true;
  Log("show " + (Of(w).title.empty() ? Of(w).kind : Of(w).title));
}

void FakeWindowLayer::ShowNormal(kw::WinHandle w) { Of(w).visible = true; }

void FakeWindowLayer::Hide(kw::WinHandle w) {
  // Hiding a hidden window leaves no line, whereas ShowOnTop logs each call.
  if (!Of(w).visible) return;
  Of(w).visible = false;
  Log("hide " + (Of(w).title.empty() ? Of(w).kind : Of(w).title));
}

void FakeWindowLayer::Invalidate(kw::WinHandle, const kw::PixRect*, bool) { ++invalidations; }

kw::WinHandle FakeWindowLayer::CreateEditControl(kw::WinHandle parent, const kw::PixRect& r, bool scrolling) {
  // A refusal comes before the log and the map, so it leaves no trace in either.
  if (refuseControls) return nullptr;
  FakeWindow w;
  w.kind = scrolling ? "scrolling" : "edit";
  w.parent = parent;
  w.place = r;
  Log(w.kind + " " + RectText(r));
  return New(w);
}

kw::WinHandle FakeWindowLayer::CreateListControl(const kw::ListEditorPlace& p) {
  if (refuseControls) return nullptr;
  FakeWindow w;
  w.kind = "list";
  w.place = {p.x, p.y, p.x + p.cx, p.y + p.cy};
  // Border and scroll bar are kept only in this line, so a test must look for them in calls.
  Log("list " + RectText(w.place) + (p.border ? " border" : "") + (p.vscroll ? " vscroll" : ""));
  return New(w);
}

// Does not heed refuseControls, so a null editor can still be made while the others are refused.
kw::WinHandle FakeWindowLayer::CreateNullControl(kw::WinHandle parent) {
  FakeWindow w;
  w.kind = "null";
  w.parent = parent;
  Log("null");
  return New(w);
}

kw::WinHandle FakeWindowLayer::CreatePictureControl(kw::WinHandle parent, const kw::PixRect& r) {
  if (refuseControls) return nullptr;
  FakeWindow w;
  w.kind = "picture";
  w.parent = parent;
  w.place = r;
  Log("picture " + RectText(r));
  return New(w);
}

kw::WinHandle FakeWindowLayer::CreateButtonControl(kw::WinHandle parent, const kw::PixRect& r, const char* title,
                                                   std::uintptr_t id, bool disabled) {
  FakeWindow w;
  w.kind = "button";
  w.parent = parent;
  w.place = r;
  w.title = title;
  w.id = id;
  // Visible from the start, unlike the editor controls, which wait for ShowControl.
  w.visible = true;
  w.disabled = disabled;
  Log("button " + RectText(r) + " " + title + (disabled ? " disabled" : ""));
  return New(w);
}

void FakeWindowLayer::MoveControl(kw::WinHandle c, int dx, int dy) {
  kw::PixRect& r = Of(c).place;
  r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void FakeWindowLayer::CloseControl(kw::WinHandle c, unsigned key) {
  FakeWindow& w = Of(c);
  w.closedWith = key;
  w.destroyed = true;
  w.visible = false;
  if (focus == c) focus = nullptr;
  Log("close " + w.kind + " " + std::to_string(key));
  // Must come last: erasing ends the life of w, which the log line above still reads. Afterwards
  // Of throws for this handle.
  if (dropClosed) windows.erase(c);
}

// Each call gives the caller a new canvas to own, and its record goes with it.
std::unique_ptr<kw::Canvas> FakeWindowLayer::OpenCanvas(kw::WinHandle) { return std::make_unique<FakeCanvas>(); }

}  // namespace kwtest
