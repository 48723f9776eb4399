// A Button field's "button" control: its presses and releases run the
// field's tree (button_field.h); Tab and Enter pass the editor on.
#include "desktop/command_table.h"
#include "desktop/button_field.h"
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/main_window.h"
#include "desktop/moniker_scope.h"
#include "desktop/win32_windows.h"
#include "desktop/window_procs.h"
#include "model/app/form.h"

namespace kw {

LRESULT CALLBACK BUTTONPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  // The control's id is the field's moniker, so one procedure serves the buttons of different
  // fields.
  const Moniker field = static_cast<Moniker>(GetDlgCtrlID(hwnd));
  switch (msg) {
    case WM_KEYDOWN:
      if (FormScrollKey(mkCurrentForm, static_cast<unsigned>(wParam), GetKeyState(VK_CONTROL) < 0)) return 0;
      // SendMessageA returns after the main window has handled the message; the key is then used
      // up and the button class does not see it.
      if (const unsigned end = ButtonKey(static_cast<unsigned>(wParam))) {
        SendMessageA(MainWindow(), kMsgEndFieldEdit, end, 0);
        return 0;
      }
      break;
    case BM_SETSTATE: {
      // The class procedure goes first, so the button has its new state before ButtonStateChanged,
      // which on a press runs the field's tree.
      const LRESULT r = CallWindowProcA(g_buttonClassProc, hwnd, msg, wParam, lParam);
      ButtonStateChanged(field, wParam != 0);
      return r;
    }
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (EditorSystemKey(hwnd, msg, wParam, lParam, nullptr)) return 0;
      break;
    default:
      break;
  }
  return CallWindowProcA(g_buttonClassProc, hwnd, msg, wParam, lParam);
}

}  // namespace kw
