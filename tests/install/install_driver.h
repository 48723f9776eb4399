// Driving INSTALL.EXE under Wine: a copy of the build's install folder to
// install from, the installer's dialogs and message boxes found by the
// controls they hold, the WIN.INI keys and the Program Manager group it
// leaves, and screenshots of what it shows.
#pragma once

#include <windows.h>

#include <string>

#include "tests/desktop/gui_driver.h"

namespace kwinst {

// Copies the files of the build's install folder into dir (a DOS folder with
// its trailing "\").
void CopyInstallFolder(const std::string& dir);

// Removes what an installation leaves in the prefix: the WIN.INI keys, the
// Program Manager group and windows that show it.
void ForgetInstallations();

// The folder of the Program Manager group "Kandelwick" (the Start Menu's).
std::string GroupFolder();
// The program an item (.lnk) of the group starts; "" when it cannot be read.
std::string ItemTarget(const std::string& lnkPath);

// The Program Manager's window that shows the group, once it is there.
HWND WaitGroupView(int timeoutMs = 10000);

std::string WinIni(const char* section, const char* key);

// Saves the screen as <name>.bmp under the tree's install-shots folder, for
// a person to look at.
void SaveShot(const std::string& name);

class Installer {
 public:
  // Starts folder + "INSTALL.EXE" with folder as its current folder.
  bool Start(const std::string& folder);
  kwgui::Program& program() { return program_; }

  // A visible dialog of the installer that holds control id; null when none
  // appeared within timeoutMs. Message boxes hold IDOK.
  HWND WaitDialog(int id, int timeoutMs = 20000) const;
  HWND WaitBox(int timeoutMs = 20000) const { return WaitDialog(IDOK, timeoutMs); }
  // A visible dialog of the installer that shows text in one of its controls.
  HWND WaitDialogSaying(const std::string& text, int timeoutMs = 20000) const;
  // The installer's top-level window of class cls, visible or not.
  HWND WaitWindow(const char* cls, int timeoutMs = 20000) const;
  // Waits for a message box, reads its text, presses OK and waits for it to go.
  std::string AnswerBox(int timeoutMs = 20000) const;

  static std::string Text(HWND dlg, int id);
  static void SetText(HWND dlg, int id, const std::string& text);
  // Presses a button as its click does.
  static void Click(HWND dlg, int id);
  // True when the window went within timeoutMs.
  static bool WaitGone(HWND hwnd, int timeoutMs = 10000);

  // The exit code once the installer ended, or -1 when it still runs.
  long WaitExit(int timeoutMs = 20000);

 private:
  kwgui::Program program_;
};

}  // namespace kwinst
