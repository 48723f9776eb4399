// The installer's dialog procedures, one source file each, run modally over
// the main window (RunDialog).
#pragma once

#include <windows.h>

namespace inst {

// INSTALL_START: asks for the target folder.
INT_PTR CALLBACK KWINSTALLSTARTDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// KWEXISTS: the target already holds the program.
INT_PTR CALLBACK KWEXISTSDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// KWDIRCREATE: the target cannot be made.
INT_PTR CALLBACK KWDIRCREATEERRORDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// KWCOPYFILES: shows the target, copies on Continue.
INT_PTR CALLBACK KWCOPYFILESDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// INSTALL_END: the installation is complete; View README or not.
INT_PTR CALLBACK KWINSTALLENDDBPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace inst
