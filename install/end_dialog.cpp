// INSTALL_END: the installation is complete; the result says whether the user
// wants to read README.TXT.
#include "install/dialogs.h"
#include "install/install_ids.h"
#include "install/install_state.h"

namespace inst {

INT_PTR CALLBACK KWINSTALLENDDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_COMMAND) return FALSE;
  switch (CommandOf(wParam)) {
    case IDC_CONTINUE: EndDialog(dlg, 1); return TRUE;
    case IDC_CANCEL: EndDialog(dlg, 0); return TRUE;
  }
  return FALSE;
}

}  // namespace inst
