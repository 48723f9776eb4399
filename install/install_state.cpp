/*
 * Holds the state g that the installer's steps and dialogs share. WarningBox and PumpCancelled
 * both record an end by setting g.step to kCancelled, which tells later steps not to go on.
 */
#include "install/install_state.h"

#include "install/install_ids.h"
#include "resources/string_table.h"

namespace inst {

InstallState g;

std::string LoadText(unsigned id) {
  char buf[512];
  kw::StringLoad(id, buf, sizeof buf);
  return buf;
}

void WarningBox(unsigned id, const std::string& arg) {
  MessageBeep(0);
  std::string format = LoadText(id);
  std::string text = format;
  std::size_t at = format.find("%s");
  // Only the first %s is replaced, and percent signs inside arg stay as they are.
  if (at != std::string::npos) text = format.substr(0, at) + arg + format.substr(at + 2);
  MessageBoxA(g.mainWnd, text.c_str(), LoadText(IDS_CAPTION).c_str(), MB_SYSTEMMODAL | MB_ICONEXCLAMATION);
  g.step = kCancelled;
}

bool PumpCancelled() {
  MSG msg;
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Alt+C is swallowed here, not dispatched, so no window sees the key.
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == 'C') {
      g.step = kCancelled;
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return g.step == kCancelled;
}

INT_PTR RunDialog(const char* name, DLGPROC proc) {
  return DialogBoxParamA(g.instance, name, g.mainWnd, proc, 0);
}

int CommandOf(WPARAM wParam) {
  int id = LOWORD(wParam);
  return id == IDCANCEL ? IDC_CANCEL : id;
}

}  // namespace inst
