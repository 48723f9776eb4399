// The installer's one instance: its state, folders, pending error and windows,
// the warning box and the message pump of the long steps.
#pragma once

#include <windows.h>

#include <string>

namespace inst {

enum InstallStep { kAskFolder = 1, kCancelled = 2, kGoOn = 3 };

struct PendingError {
  unsigned id = 0;       // string id, 0 = none
  int control = 0;       // the dialog control to select again
  std::string name;      // the %s of the message
};

struct InstallState {
  HINSTANCE instance = nullptr;
  HWND mainWnd = nullptr;
  HBITMAP splash = nullptr;
  int step = kAskFolder;
  std::string target;  // upper case after entry; a trailing "\" from the copy on
  std::string source;  // the folder started in; a trailing "\" from the copy on
  PendingError pending;
  int reselect = 0;  // the control of the error last shown, selected when its dialog comes back
  bool masterOnly = false;  // installing into the source folder, which holds KWMASTER.EXE
  HWND readme = nullptr;    // the README viewer while it is open
};

extern InstallState g;

// The text of a string id.
std::string LoadText(unsigned id);
// Beeps, shows the message (its %s replaced by arg) with the installer's
// caption and ends the installation: the step becomes "cancelled".
void WarningBox(unsigned id, const std::string& arg = "");
// Handles one waiting message, if any; Alt+C cancels. True when cancelled.
bool PumpCancelled();

// Runs the dialog of that name modally over the main window; its result.
INT_PTR RunDialog(const char* name, DLGPROC proc);
// The command id of a dialog's WM_COMMAND, its close (Esc, the system menu's
// Close) taken as its Cancel button.
int CommandOf(WPARAM wParam);

}  // namespace inst
