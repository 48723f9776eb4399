// Form windows. Their placement, scrolling and painting come with the form
// windows' own module; until then a form window does only the default handling.
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"

namespace kw {

LRESULT CALLBACK FORMWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
