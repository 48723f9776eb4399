// The Form tool's window procedure. Selection and moving come with the Form
// tool; until then it does only the default handling.
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"

namespace kw {

LRESULT CALLBACK LAYOUTWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
