// INSTALL.EXE: asks for a folder, copies the product's files into it, writes
// the WIN.INI settings, makes the Program Manager group, tests for SHARE and
// offers README.TXT. One instance at a time.
#include <windows.h>

#include <string>

#include "install/dialogs.h"
#include "install/group_dde.h"
#include "install/install_ids.h"
#include "install/install_paths.h"
#include "install/install_settings.h"
#include "install/install_state.h"
#include "install/main_window.h"
#include "install/readme_window.h"
#include "install/share_test.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace inst {
namespace {

bool IsFile(const std::string& path) {
  unsigned attributes = 0;
  return plat::CurrentEnv()->FileAttributes(path.c_str(), &attributes) == 0 && !(attributes & plat::kAttrDirectory);
}

// Makes the folder; true when it exists as a folder afterwards.
bool MakeFolder(const std::string& folder) {
  plat::Env* env = plat::CurrentEnv();
  if (env->DirCreate(folder.c_str()) == 0) return true;
  unsigned attributes = 0;
  return env->FileAttributes(folder.c_str(), &attributes) == 0 && (attributes & plat::kAttrDirectory);
}

void CheckTargetAndCopy() {
  if (IsFile(WithBackslash(g.target) + kProgramFile)) {
    RunDialog("KWEXISTS", KWEXISTSDBPROC);
    if (g.step != kGoOn) return;
  }
  if (!MakeFolder(g.target)) {
    RunDialog("KWDIRCREATE", KWDIRCREATEERRORDBPROC);
    return;
  }
  g.source = WithBackslash(g.source);
  g.target = WithBackslash(g.target);
  g.masterOnly = SameFile(g.source, g.target) && IsFile(g.source + LoadText(IDS_MASTER));
  RunDialog("KWCOPYFILES", KWCOPYFILESDBPROC);
  // A failed copy leaves a part of the system behind, as a cancelled one does.
  if (g.pending.id) {
    PendingError e = g.pending;
    g.pending = {};
    WarningBox(e.id, e.name);
  }
  if (g.step == kCancelled) WarningBox(IDS_CANCELLED, g.target);
}

void AskAndCopy() {
  while (g.step == kAskFolder) {
    g.pending = {};
    if (RunDialog("INSTALL_START", KWINSTALLSTARTDBPROC) <= 0) g.step = kCancelled;
    if (g.pending.id) {
      WarningBox(g.pending.id, g.pending.name);
      g.reselect = g.pending.control;
      g.step = kAskFolder;
    } else if (g.step == kGoOn) {
      CheckTargetAndCopy();
    }
  }
}

// The settings, the group, the SHARE test and the last dialog; true when the
// README viewer was opened.
bool Finish() {
  plat::StrLower(g.target.data());
  for (const std::string& section : WriteSettings(g.target)) BroadcastIniChange(section);
  CreateProductGroup(g.target);
  SetFocus(g.mainWnd);
  ShareTest(g.target + LoadText(IDS_README), g.mainWnd);
  if (RunDialog("INSTALL_END", KWINSTALLENDDBPROC) != 1) return false;
  return OpenReadme(g.target + LoadText(IDS_README), g.mainWnd);
}

std::string WindowsFolder() {
  char folder[MAX_PATH + 1] = {};
  GetWindowsDirectoryA(folder, sizeof folder);
  std::string f = folder;
  if (f.find(':') == std::string::npos) f = "C:" + f;
  return f;
}

bool CreateMainWindow(HINSTANCE instance) {
  std::string cls = LoadText(IDS_CLASS);
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = KWINSTALWNDPROC;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "KWICON");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
  wc.lpszClassName = cls.c_str();
  if (!RegisterClassA(&wc)) return false;
  g.mainWnd = CreateWindowExA(0, cls.c_str(), "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, -1,
                              -GetSystemMetrics(SM_CYCAPTION), FullWidth(), FullHeight(), nullptr, nullptr,
                              instance, nullptr);
  if (!g.mainWnd) return false;
  UpdateWindow(g.mainWnd);
  return true;
}

}  // namespace
}  // namespace inst

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace inst;
  // The mutex lives as long as the process: it tells a second copy to end.
  CreateMutexA(nullptr, FALSE, "Local\\KandelwickInstallClass");
  if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  g.instance = instance;
  if (!CreateMainWindow(instance)) return 1;
  plat::CurrentEnv()->CurrentDir(&g.source);

  AskAndCopy();
  bool readmeOpen = false;
  std::string finalFolder = g.step == kGoOn ? g.target : "";
  if (g.step == kGoOn) {
    readmeOpen = Finish();
    if (g.step != kGoOn) finalFolder = "";
  }
  if (finalFolder.empty()) finalFolder = WindowsFolder();
  SetCurrentDirectoryA(WithoutBackslash(finalFolder).c_str());

  if (!readmeOpen) PostMessageA(g.mainWnd, WM_CLOSE, 0, 0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}
