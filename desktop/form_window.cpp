// Form windows in run mode ("KandelwickFormClass"): messages go to the
// portable form code; painting goes through a GDI canvas.
#include "desktop/command_table.h"
#include "desktop/check_items.h"
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/form_paint.h"
#include "desktop/form_windows.h"
#include "desktop/gdi_canvas.h"
#include "desktop/main_window.h"
#include "desktop/moniker_scope.h"
#include "desktop/msg_crack.h"
#include "desktop/win32_windows.h"
#include "desktop/window_procs.h"
#include "model/app/form.h"

namespace kw {
namespace {

// A form window's control id is matched against the monikers in the form ring; an id that is not
// there gives 0, and the window procedure then leaves the message to Windows.
Moniker FormOf(HWND hwnd) { return FormOfWindowId(static_cast<std::uintptr_t>(GetDlgCtrlID(hwnd))); }

// Only the current form shows the active title bar, and not while a tool is open.
bool ShowsActivity(Moniker form) {
  const ShellState& s = gShell;
  return form == mkCurrentForm && !s.nTreeWndMode && !s.nStackWndMode && !s.bFormTool;
}

void Paint(HWND hwnd, Moniker form) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  {
    // The inner block ends the canvas's life before EndPaint gives back the device context it
    // draws on.
    GdiCanvas canvas(dc, &ps.rcPaint);
    PaintForm(canvas, form);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK FORMWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  const Moniker form = FormOf(hwnd);
  if (!form) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_MOVE:
      // The casts keep the sign: a window left of or above its parent's origin reports 0xFFFF for
      // -1, which would otherwise read as 65535.
      FormWindowMoved(form, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_SIZE:
      FormWindowSized(form);
      return 0;
    case WM_PAINT:
      Paint(hwnd, form);
      return 0;
    case WM_SETCURSOR:
      // No sizing cursor over the border: form windows are not sized by hand.
      if (LOWORD(lParam) >= HTLEFT && LOWORD(lParam) <= HTBOTTOMRIGHT) return TRUE;
      break;
    case WM_MOUSEACTIVATE:
      // The low word is the hit-test code, which tells a press on the title bar from one inside
      // the form. Default handling still follows.
      if (form != mkCurrentForm) FormActivated(form, LOWORD(lParam) == HTCAPTION);
      break;
    case WM_NCPAINT: {
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      if (ShowsActivity(form)) PaintActiveCaption(hwnd);
      return r;
    }
    case WM_NCACTIVATE: {
      // FALSE makes Windows draw the inactive title bar whatever the real state; the active one is
      // then painted over it for the current form alone.
      const LRESULT r = DefWindowProcA(hwnd, msg, FALSE, lParam);
      if (ShowsActivity(form)) PaintActiveCaption(hwnd);
      return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      CheckEditorFocus(hwnd, msg == WM_SETFOCUS);
      return 0;
    case WM_CHAR:
      // Control characters such as Tab and Return stop here, as they are dealt with as key presses
      // under WM_KEYDOWN.
      if (wParam >= 32) CheckEditorLetter(hwnd, static_cast<unsigned char>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (FormScrollKey(form, static_cast<unsigned>(wParam), GetKeyState(VK_CONTROL) < 0)) return 0;
      if (CheckEditorKey(hwnd, static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0) == 0) return 0;
      if (gEditor.bEditorOpen && gEditor.look.noOverride && (wParam == VK_TAB || wParam == VK_RETURN)) {
        SendMessageA(MainWindow(), kMsgEndFieldEdit, wParam, 0);
        return 0;
      }
      return 0;
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (EditorSystemKey(hwnd, msg, wParam, lParam, hwnd)) return 0;
      break;
    case WM_SYSCOMMAND: {
      const unsigned command = CrackSysCommand(wParam, lParam).command;
      // Returning here keeps Windows from turning the command into WM_CLOSE, whose default
      // handling would destroy the window.
      if (command == SC_CLOSE) {
        FormSysClose(form);
        return 0;
      }
      if (command == SC_SIZE) return 0;
      if (command == SC_MOVE && (FormPtr(form)->wFlags & kFormScrolls)) return 0;
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const ScrollMsg s = CrackScroll(wParam, lParam);
      FormScroll(form, msg == WM_VSCROLL, s.code, s.position);
      return 0;
    }
    case WM_INITMENUPOPUP:
      // A nonzero high word marks the window menu. Move is greyed under the same flag that makes
      // WM_SYSCOMMAND refuse it.
      if (HIWORD(lParam)) {
        const bool fixed = FormPtr(form)->wFlags & kFormScrolls;
        EnableMenuItem(reinterpret_cast<HMENU>(wParam), SC_MOVE, MF_BYCOMMAND | (fixed ? MF_GRAYED : MF_ENABLED));
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      FormClicked(form, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONDBLCLK:
      // The first press of the pair has already gone through FormClicked, so its hit result is
      // still the one to ask for.
      if (FormLastPressHitField() && TreeCanShow(MainWindow())) SendMessageA(MainWindow(), WM_COMMAND, CMD_SHOW_TREE, 0);
      return 0;
    default:
      if (IsCtlColorMessage(msg)) {
        // A zero brush means no override colour applies, and the default colours are used.
        if (LRESULT brush = OverrideBrushFor(CrackCtlColor(msg, wParam, lParam))) return brush;
      }
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
