// The null editor: the focus holder of protected fields. Its keys come with
// the field editors; until then it does only the default handling.
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"

namespace kw {

LRESULT CALLBACK NULLEDITPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
