/*
 * Makes the window that asks a field without a form and turns its messages into calls on the
 * shared editor. The window is created once, hidden and without a size, and FIELDWNDPROC passes
 * moves, keys, clicks and focus changes on. Painting and clicks read gEditor afresh, so the window
 * keeps no copy of the field or its check items.
 */
#include "desktop/scratchpad.h"

#include "desktop/desktop_state.h"
#include "desktop/check_items.h"
#include "desktop/field_editor.h"
#include "desktop/form_paint.h"
#include "desktop/form_windows.h"
#include "desktop/gdi_canvas.h"
#include "desktop/main_window.h"
#include "desktop/moniker_scope.h"
#include "desktop/msg_crack.h"
#include "desktop/win32_windows.h"
#include "desktop/window_procs.h"
#include "desktop/font_table.h"
#include "model/app/form.h"
#include "model/values/value_text.h"
#include "resources/string_table.h"

namespace kw {
namespace {

// The field being asked, painted over the whole client area as the
// Scratchpad's one placement.
void PaintScratchpad(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // With a form current or no editor open there is no field to draw, yet BeginPaint and EndPaint
  // still run: without them the area stays invalid and WM_PAINT comes again and again.
  const Moniker field = gEditor.bEditorOpen && !mkCurrentForm ? gEditor.mkEditorField : 0;
  if (field) {
    RECT client;
    GetClientRect(hwnd, &client);
    GdiCanvas canvas(dc, &ps.rcPaint);
    canvas.BeginFormPaint();
    // One pixel larger on each side, so the field's outermost edge falls outside the window: a
    // client of 200 by 100 gives -1, -1, 201, 101.
    const PixRect r{client.left - 1, client.top - 1, client.right + 1, client.bottom + 1};
    PlacementLook look = ScratchpadLook();
    look.control = gEditor.pScratchChecks;
    PaintField(canvas, field, r, look, false);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

HWND CreateScratchpad(HWND mainWnd) {
  const ShellState& s = gShell;
  char title[81];
  StringLoad(2990, title, sizeof title);
  gDesktop.hScratchpadWnd = CreateWindowExA(0, kFieldClass, title,
                                            WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                            -s.cxFrame2 / 2 - 1, -s.cyFrame2 / 2 - 1, 0, 0, mainWnd, nullptr,
                                            gDesktop.hAppInstance, nullptr);
  if (!gDesktop.hScratchpadWnd) return nullptr;
  // It keeps only Move, Size and Close: it cannot be minimised, maximised or restored.
  TrimChildSystemMenu(gDesktop.hScratchpadWnd, true);
  ScratchpadCreated();
  return gDesktop.hScratchpadWnd;
}

LRESULT CALLBACK FIELDWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  switch (msg) {
    case WM_MOVE:
      // The position can be negative, and LOWORD is unsigned: 65532 must become -4.
      ScratchpadMoved(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_SIZE:
      ScratchpadSized();
      return 0;
    case WM_PAINT:
      PaintScratchpad(hwnd);
      return 0;
    case WM_NCPAINT: {
      // The default drawing comes first, or it would cover the caption painted here.
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      PaintActiveCaption(hwnd);
      return r;
    }
    case WM_NCACTIVATE: {
      // A child's title bar shows the active look only as this program paints it.
      const LRESULT r = DefWindowProcA(hwnd, msg, FALSE, lParam);
      PaintActiveCaption(hwnd);
      return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      CheckEditorFocus(hwnd, msg == WM_SETFOCUS);
      return 0;
    case WM_KEYDOWN:
      CheckEditorKey(hwnd, static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0);
      return 0;
    case WM_CHAR:
      // Codes below 32, such as Enter and Backspace, already came as WM_KEYDOWN.
      if (wParam >= 32) CheckEditorLetter(hwnd, static_cast<unsigned char>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      if (gEditor.pScratchChecks && gEditor.mkEditorField)
        CheckItemClick(hwnd, RingOf(gEditor.pScratchChecks), static_cast<short>(LOWORD(lParam)),
                       static_cast<short>(HIWORD(lParam)), gEditor.mkEditorField, FormatCheckBoxes, pDefaultFont, 0);
      return 0;
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (EditorSystemKey(hwnd, msg, wParam, lParam, hwnd)) return 0;
      break;
    case WM_SYSCOMMAND:
      if (CrackSysCommand(wParam, lParam).command == SC_CLOSE) {
        // The default handling of Close would destroy the window, which is made only once.
        ScratchpadSysClose();
        return 0;
      }
      break;
    default:
      if (IsCtlColorMessage(msg)) {
        // A null brush means no override, so the default colours apply.
        if (LRESULT brush = OverrideBrushFor(CrackCtlColor(msg, wParam, lParam))) return brush;
      }
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
