#include "desktop/help_window.h"

#include "desktop/desktop_state.h"
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"
#include "model/core/messages.h"

namespace kw {

HWND CreateHelpWindow(HWND mainWnd) {
  DesktopState& d = gDesktop;
  char title[81] = "";
  FormatString(3900, title, sizeof title, kAppCaption);
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  d.hHelpWnd = CreateWindowExA(0, kHelpClass, title, WS_POPUPWINDOW | WS_DLGFRAME | WS_VSCROLL | WS_THICKFRAME,
                               cx / 4, cy / 4, cx / 2, cy / 2, mainWnd, nullptr, d.hAppInstance, nullptr);
  return d.hHelpWnd;
}

// Showing a field's help text comes with help; until then the window does
// only the default handling.
LRESULT CALLBACK HELPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
