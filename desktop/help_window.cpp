// The field-help popup. Showing a field's help text comes with help; until
// then the window does only the default handling.
#include "desktop/window_procs.h"

namespace kw {

LRESULT CALLBACK HELPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
