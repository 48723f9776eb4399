#include "desktop/scratchpad.h"

#include <initializer_list>

#include "desktop/desktop_state.h"
#include "desktop/moniker_scope.h"
#include "desktop/window_procs.h"
#include "model/messages.h"
#include "resources/string_table.h"

namespace kw {
namespace {

// Its system menu keeps only Move, Size and Close, with the keys of the
// accelerator tables: it cannot be minimised, maximised or restored.
void TrimSystemMenu(HWND hwnd) {
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  for (UINT sc : {SC_TASKLIST, SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE}) DeleteMenu(menu, sc, MF_BYCOMMAND);
  // Where Switch To stood, a separator of its own follows Close.
  if (GetMenuItemCount(menu) > 4 && (GetMenuState(menu, 4, MF_BYPOSITION) & MF_SEPARATOR))
    DeleteMenu(menu, 4, MF_BYPOSITION);
  MenuSetItemText(menu, SC_MOVE, 1550);
  MenuSetItemText(menu, SC_SIZE, 1551);
  MenuSetItemText(menu, SC_CLOSE, 1552);
}

}  // namespace

HWND CreateScratchpad(HWND mainWnd) {
  DesktopState& d = gDesktop;
  char title[81];
  StringLoad(2990, title, sizeof title);
  d.hScratchpadWnd = CreateWindowExA(0, kFieldClass, title, WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                                     WS_THICKFRAME, -d.cxFrame2 / 2 - 1, -d.cyFrame2 / 2 - 1, 0, 0, mainWnd,
                                     nullptr, d.hAppInstance, nullptr);
  if (d.hScratchpadWnd) TrimSystemMenu(d.hScratchpadWnd);
  return d.hScratchpadWnd;
}

// Editing in the Scratchpad comes with the field editors; until then it does
// only the default handling.
LRESULT CALLBACK FIELDWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
