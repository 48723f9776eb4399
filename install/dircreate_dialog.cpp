// KWDIRCREATE: the chosen folder cannot be made. Choose another, or stop.
#include "install/dialogs.h"
#include "install/install_ids.h"
#include "install/install_state.h"

namespace inst {

INT_PTR CALLBACK KWDIRCREATEERRORDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_COMMAND) return FALSE;
  switch (CommandOf(wParam)) {
    case IDC_CANCEL: g.step = kCancelled; break;
    case IDC_CHANGE_FOLDER: g.step = kAskFolder; break;
    default: return FALSE;
  }
  EndDialog(dlg, 1);
  return TRUE;
}

}  // namespace inst
