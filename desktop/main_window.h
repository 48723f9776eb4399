// The main window ("KandelwickClass"): its procedure is MainWndProc.
#pragma once

#include <windows.h>

namespace kw {

// Private messages of the main window, sent (never posted).
constexpr UINT kMsgEndFieldEdit = 0x700;
constexpr UINT kMsgBeginFieldEdit = 0x701;
constexpr UINT kMsgCloseFieldEditor = 0x702;  // goes to editors
constexpr UINT kMsgReloadIntlSettings = 0x703;

// Sets the cell (cxCell, cyCell, cyCellLeading) from font on hwnd's DC.
void MeasureCell(HWND hwnd, HFONT font);

// Destroys the five mode menus except the one attached to hwnd (the window
// destroys that one itself).
void DestroyModeMenus(HWND hwnd);

// Reads WIN.INI [intl] and SYSTEM.INI [boot] again.
void ReloadIntlSettings();

}  // namespace kw
