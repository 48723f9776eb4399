// The null editor: the focus holder of protected fields and of value areas
// too small to type into. Tab and Enter pass on; other keys beep.
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/main_window.h"
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"
#include "model/app/form.h"
#include "platform/env.h"

namespace kw {

LRESULT CALLBACK NULLEDITPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  switch (msg) {
    case WM_KEYDOWN:
      if (FormScrollKey(mkCurrentForm, static_cast<unsigned>(wParam), GetKeyState(VK_CONTROL) < 0)) return 0;
      if (wParam == VK_TAB || wParam == VK_RETURN) {
        SendMessageA(MainWindow(), kMsgEndFieldEdit, wParam, 0);
        return 0;
      }
      // The modifiers of a key that passes on (Shift+Tab) are no keys of their own.
      if (wParam != VK_SHIFT && wParam != VK_CONTROL && wParam != VK_CAPITAL) plat::CurrentEnv()->Beep(0);
      return 0;
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (EditorSystemKey(hwnd, msg, wParam, lParam, GetParent(hwnd))) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
