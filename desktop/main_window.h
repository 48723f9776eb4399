// The main window ("KandelwickClass"): its procedure is MainWndProc.
#pragma once

#include <windows.h>

#include "desktop/msg_crack.h"

namespace kw {

// Private messages of the main window, sent (never posted).
constexpr UINT kMsgEndFieldEdit = 0x700;
constexpr UINT kMsgBeginFieldEdit = 0x701;
constexpr UINT kMsgCloseFieldEditor = 0x702;  // goes to editors
constexpr UINT kMsgReloadIntlSettings = 0x703;

// Takes the caption and frame sizes the windows are placed with.
void TakeFrameMetrics();

// Keeps the tree or stack window (mode 1 normal, 2 maximised) inside the main
// window's client area after a resize: maximised with its frame outside the
// client area when so wanted or when it is as large as the client area,
// else centred when it reaches beyond the client area, else left alone.
void FitToolWindow(HWND hwnd, int mode);

// Sets the cell (cxCell, cyCell, cyCellLeading) from font on hwnd's DC.
void MeasureCell(HWND hwnd, HFONT font);

// Destroys the five mode menus except the one attached to hwnd (the window
// destroys that one itself).
void DestroyModeMenus(HWND hwnd);

// The override brush when the control is the open editor's and the current
// field's value overrides its tree or link (WM_CTLCOLOR...); 0 otherwise.
LRESULT OverrideBrushFor(const CtlColorMsg& c);

// Reads WIN.INI [intl] and SYSTEM.INI [boot] again and compiles the date
// pictures (and their input templates) anew. The heap must be locked.
void ReloadIntlSettings();

}  // namespace kw
