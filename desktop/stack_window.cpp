// The Stack tool's window. Its list of forms comes with the Stack tool; until
// then it does only the default handling.
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"

namespace kw {

LRESULT CALLBACK STACKWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
