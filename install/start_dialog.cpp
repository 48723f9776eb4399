// INSTALL_START: the folder to install into. It first offers the folder of a
// KANDEL.EXE already found (else C:\KANDEL); a folder without a drive or too
// long for its files' paths comes back selected with its message.
#include <string>

#include "install/dialogs.h"
#include "install/install_ids.h"
#include "install/install_paths.h"
#include "install/install_state.h"
#include "platform/charset.h"

namespace inst {
namespace {

constexpr int kEditLimit = 260;

// The folder of the KANDEL.EXE found in C:'s current folder, the Windows
// folders or the PATH; "C:\KANDEL" when there is none.
std::string DefaultTarget() {
  char saved[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof saved, saved);
  std::string where;
  char folder[MAX_PATH + 1] = {};
  if (SetCurrentDirectoryA("C:") && GetCurrentDirectoryA(sizeof folder, folder)) where = folder;
  SetCurrentDirectoryA(saved);
  if (GetSystemDirectoryA(folder, sizeof folder)) where += std::string(";") + folder;
  if (GetWindowsDirectoryA(folder, sizeof folder)) where += std::string(";") + folder;
  DWORD n = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (n > 0) {
    std::string path(n, '\0');
    path.resize(GetEnvironmentVariableA("PATH", path.data(), n));
    where += ";" + path;
  }
  char found[MAX_PATH + 1] = {};
  char* name = nullptr;
  DWORD len = SearchPathA(where.c_str(), kProgramFile, nullptr, sizeof found, found, &name);
  if (len == 0 || len >= sizeof found || !name) return "C:\\KANDEL";
  return WithoutBackslash(std::string(found, name));
}

void Continue(HWND dlg) {
  char text[kEditLimit + 2] = {};
  GetDlgItemTextA(dlg, IDC_FOLDER, text, sizeof text);
  if (!*text) {
    SetFocus(GetDlgItem(dlg, IDC_FOLDER));
    return;
  }
  std::string entered = text;
  if (!HasDrive(entered)) {
    g.pending = {IDS_NEED_DRIVE, IDC_FOLDER, ""};
  } else if (entered.size() > kMaxTargetLength) {
    g.pending = {IDS_FOLDER_TOO_LONG, IDC_FOLDER, std::to_string(kMaxTargetLength)};
  }
  plat::StrUpper(entered.data());
  g.target = entered;
  if (!g.pending.id) g.step = kGoOn;
  EndDialog(dlg, 1);
}

}  // namespace

INT_PTR CALLBACK KWINSTALLSTARTDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      HWND edit = GetDlgItem(dlg, IDC_FOLDER);
      SendMessageA(edit, EM_LIMITTEXT, kEditLimit, 0);
      if (g.target.empty()) g.target = DefaultTarget();
      SetWindowTextA(edit, g.target.c_str());
      if (g.reselect == IDC_FOLDER) SendMessageA(edit, EM_SETSEL, 0, -1);
      g.reselect = 0;
      SetFocus(edit);
      return FALSE;
    }
    case WM_COMMAND:
      switch (CommandOf(wParam)) {
        case IDC_CANCEL:
          g.step = kCancelled;
          EndDialog(dlg, 0);
          return TRUE;
        case IDC_CONTINUE:
          Continue(dlg);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace inst
