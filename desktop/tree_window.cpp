// The tree window. Its layout and drawing come with the tree window's own
// module; until then it does only the default handling.
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"

namespace kw {

LRESULT CALLBACK TREEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
