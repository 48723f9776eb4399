// The shell's module state: the main window, the shared GDI objects, the
// menus and accelerator tables of the five interface modes. The character
// cell, the frame metrics and the mode flags are the portable ShellState's.
// One instance, plain data.
#pragma once

#include <windows.h>

#include "desktop/shell_state.h"
#include "model/core/messages.h"

namespace kw {

// The interface modes, in the order of their menus and accelerator tables.
enum InterfaceMode : int {
  kModeRun = 0,    // DFFORM
  kModeTreeView,   // DFSHOW
  kModeTreeTool,   // DFTREE
  kModeStackTool,  // DFSTACK
  kModeFormTool,   // DFLAYOUT
  kModeCount
};

// The resource names of each mode's menu and accelerator table.
extern const char* const kModeResourceNames[kModeCount];

// Where the main window stands in closing.
enum CloseState : int { kCloseOpen = 0, kCloseWaitingForDde = 1, kCloseDestroyed = 2 };

struct DesktopState {
  HINSTANCE hAppInstance = nullptr;
  int nCloseState = kCloseOpen;

  // The splash and the string ids of its lines (zero-terminated).
  HWND hSplashWnd = nullptr;
  HBITMAP hSplashBitmap = nullptr;
  const unsigned* pSplashLines = nullptr;

  // Courier 12 without internal leading: the cell font in View Printer.
  HFONT hPrinterCellFont = nullptr;

  // Pens of widths 2, 3 and 4 (black), made with the main window.
  HPEN hPen2 = nullptr, hPen3 = nullptr, hPen4 = nullptr;
  // Made anew at every system colour change.
  HBRUSH hbrCaption = nullptr;      // title bar of the current form
  HBRUSH hbrTreeCaption = nullptr;  // the tree window's
  HBRUSH hbrMenu = nullptr;
  HBRUSH hbrWindow = nullptr;
  HBRUSH hbrOverride = nullptr;     // window colour AND 0xEFEFEF: overridden values
  HPEN hpenMenuInverse = nullptr;   // menu colour XOR 0xFFFFFF
  HPEN hpenCaptionDotted = nullptr, hpenCaptionSolid = nullptr;  // the edited field's frame

  HACCEL ahAccel[kModeCount] = {};
  HMENU ahMenu[kModeCount] = {};
  HACCEL hAccelCurrent = nullptr;
  InterfaceMode mode = kModeRun;

  unsigned nMenuHelpContext = 0;  // the last plain menu item selected, for F1

  HWND hScratchpadWnd = nullptr;
  HWND hHelpWnd = nullptr;

  // Where the help file and the libraries are looked for: a full path ending in "\".
  char szHomeFolder[MAX_PATH + 1] = {};
};

extern DesktopState gDesktop;

// The main window; the message module keeps it (it owns message boxes).
inline HWND MainWindow() { return static_cast<HWND>(hMainWnd); }

// Switches the menu bar and the accelerator table to those of mode.
void SetInterfaceMode(InterfaceMode mode);

}  // namespace kw
