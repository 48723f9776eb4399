// KWCOPYFILES: shows the folder installed into; Continue copies the files
// while the dialog shows each name, Cancel (or Alt+C while copying) stops.
#include "install/dialogs.h"
#include "install/install_copy.h"
#include "install/install_ids.h"
#include "install/install_paths.h"
#include "install/install_state.h"
#include "platform/charset.h"

namespace inst {
namespace {

bool Pump(void*) { return PumpCancelled(); }

void Show(void* dlg, const std::string& text) {
  SetDlgItemTextA(static_cast<HWND>(dlg), IDC_FILE_TEXT, text.c_str());
}

// Continue is disabled first, so a click handled while the copying pumps messages cannot start a
// second copy. g.step is set before CopyFiles, so that a Cancel during the copying, which stores
// kCancelled, is not overwritten afterwards.
void Copy(HWND dlg) {
  EnableWindow(GetDlgItem(dlg, IDC_CONTINUE), FALSE);
  g.step = kGoOn;
  CopyHooks hooks{Pump, Show, dlg};
  CopyError error;
  if (CopyFiles(g.source, g.target, g.masterOnly, hooks, &error) == CopyResult::kFailed)
    g.pending = {error.id, 0, error.name};
}

}  // namespace

INT_PTR CALLBACK KWCOPYFILESDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      std::string shown = WithoutBackslash(g.target);
      plat::StrUpper(shown.data());
      SetDlgItemTextA(dlg, IDC_TARGET_TEXT, shown.c_str());
      // Returning FALSE below keeps this focus; after TRUE the dialog manager would set its own.
      SetFocus(GetDlgItem(dlg, IDC_CANCEL));
      return FALSE;
    }
    case WM_COMMAND:
      switch (CommandOf(wParam)) {
        case IDC_CANCEL:
          g.step = kCancelled;
          EndDialog(dlg, 0);
          return TRUE;
        case IDC_CONTINUE:
          Copy(dlg);
          // The result is 1 after a failed copy too; g.pending then holds the error.
          EndDialog(dlg, 1);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace inst
