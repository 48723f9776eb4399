// The windows as the run-time forms and the field editors see them: form
// windows, the Scratchpad, the main window, and the editors' child
// controls. One narrow interface without policy; the Win32 side calls USER,
// tests install a layer that records what it was asked and keeps the texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/canvas.h"
#include "desktop/pixel_rect.h"
#include "model/core/moniker_heap.h"

namespace kw {

using WinHandle = void*;

struct ListEditorPlace;

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;

  // A new hidden form window for form (its child id), width by height pixels
  // inside its frame; null when none could be made.
  virtual WinHandle CreateFormWindow(Moniker form, int width, int height) = 0;
  virtual void DestroyWindow(WinHandle w) = 0;
  // Moves w so that the rectangle inside its frame is (x, y, width, height)
  // in the main client area: its client area starts one pixel in and below
  // the title bar, whatever the frame's real size.
  virtual void PlaceFramed(WinHandle w, int x, int y, int width, int height) = 0;
  // Scroll ranges 0 .. range (0: no bar) and positions.
  virtual void SetScrollBars(WinHandle w, int hRange, int hPos, int vRange, int vPos) = 0;
  virtual void SetScrollPositions(WinHandle w, int hPos, int vPos) = 0;
  // Client rectangles (0, 0, width, height), of w and of the main window.
  virtual PixRect ClientRect(WinHandle w) = 0;
  virtual PixRect MainClientRect() = 0;
  // r in w's client coordinates as main-window client coordinates.
  virtual PixRect ToMainClient(WinHandle w, const PixRect& r) = 0;
  virtual void SetTitle(WinHandle w, const char* text) = 0;
  // Shows w normally at the top of its siblings / hides it.
  virtual void ShowOnTop(WinHandle w) = 0;
  virtual void ShowNormal(WinHandle w) = 0;  // where it stands among them
  virtual void Hide(WinHandle w) = 0;
  // Invalidates r (null: everything) of w's client area.
  virtual void Invalidate(WinHandle w, const PixRect* r, bool erase) = 0;
  // Makes a child window repaint its own title bar.
  virtual void InvalidateCaption(WinHandle w) = 0;
  // UpdateWindow of w (null: the main window).
  virtual void Update(WinHandle w) = 0;
  // Gives w (null: the main window) the focus.
  virtual void SetFocus(WinHandle w) = 0;
  virtual WinHandle Scratchpad() = 0;
  virtual void SetMainTitle(const char* text) = 0;
  // The hourglass cursor on / the cursor before it back.
  virtual void SetBusy(bool busy) = 0;

  // The field editors' controls, children of parent (the list box: of the
  // main window, at a place in its client area). Null when none could be made.
  virtual WinHandle CreateEditControl(WinHandle parent, const PixRect& r, bool scrolling) = 0;
  virtual WinHandle CreateListControl(const ListEditorPlace& place) = 0;
  virtual WinHandle CreateNullControl(WinHandle parent) = 0;
  // The picture editor's "edit" control: one row, its keys its own.
  virtual WinHandle CreatePictureControl(WinHandle parent, const PixRect& r) = 0;
  // A Button field's push button titled title, whose child id is id (the
  // field), disabled when asked; shown. Null when none could be made.
  virtual WinHandle CreateButtonControl(WinHandle parent, const PixRect& r, const char* title, std::uintptr_t id,
                                        bool disabled) = 0;
  // An edit control's selection (start, end) and setting it.
  virtual void EditSelection(WinHandle control, int* start, int* end) = 0;
  virtual void SetEditSelection(WinHandle control, int start, int end) = 0;
  virtual void AddListItem(WinHandle list, const char* text) = 0;
  // Selects item index, -1 none.
  virtual void SelectListItem(WinHandle list, int index) = 0;
  // The selected item, -1 none.
  virtual int ListSelection(WinHandle list) = 0;
  virtual void SetControlText(WinHandle control, const char* text) = 0;
  // The control's whole text.
  virtual std::string ControlText(WinHandle control) = 0;
  virtual void ShowControl(WinHandle control) = 0;
  // Moves a control by dx, dy and repaints it.
  virtual void MoveControl(WinHandle control, int dx, int dy) = 0;
  // Tells the control the editor closes with key, then destroys it.
  virtual void CloseControl(WinHandle control, unsigned key) = 0;

  // Drawing outside painting: a canvas on w's client area (null w: a memory
  // context compatible with the screen, for measuring).
  virtual std::unique_ptr<Canvas> OpenCanvas(WinHandle w) = 0;
};

// The layer in force; the desktop installs it at start-up, tests their own.
void SetWindowLayer(WindowLayer* layer);
WindowLayer& Windows();

}  // namespace kw
