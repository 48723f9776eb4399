// KANDEL's start: the window classes, the home folder, the main window with
// its menus and accelerators, the hidden helper windows, and the message loop.
#pragma once

#include <string>

#include <windows.h>

namespace kw {

// The entry function's body: start-up, then the message loop. The exit code is
// the quit message's (0 after the main window closed), or 1 when start-up
// failed.
int KandelMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showState);

// The main window, or null when start-up failed (it has said why where it must).
HWND InitInstance(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showState);

// Registers the nine classes; false when any failed.
bool RegisterWindowClasses(HINSTANCE instance);

// Whether folder holds the file "KANDEL.EXE"; an empty folder never does.
bool IsHomeFolder(const std::string& folder);

// The home folder, a full path ending in "\": the current folder when it holds
// KANDEL.EXE, else WIN.INI [Kandelwick] HomeDir (made a full path) when that
// does, else the folder of the running program. Libraries are loaded from it
// by full path, so a data folder never takes the program's place.
std::string FindHomeFolder(const std::string& currentFolder, const std::string& homeDirSetting,
                           const std::string& programFolder);

}  // namespace kw
