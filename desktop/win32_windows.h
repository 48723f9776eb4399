// The window layer over USER: form windows of "KandelwickFormClass", the
// Scratchpad, and the editors' "edit", "listbox" and null controls with
// their subclass procedures.
#pragma once

#include <windows.h>

#include "desktop/window_layer.h"

namespace kw {

// Installs the layer (once, at start-up).
void InstallWin32Windows();

// The window procedures the editors' controls had before their subclassing.
extern WNDPROC g_editClassProc;
extern WNDPROC g_listClassProc;
extern WNDPROC g_pictureClassProc;
extern WNDPROC g_buttonClassProc;

// Removes Switch To, Maximize, Minimize, Restore (and Size unless keepSize)
// from a child window's system menu by command, drops the separators left
// at either end or doubled, and gives Move, Size and Close their key texts.
void TrimChildSystemMenu(HWND hwnd, bool keepSize);

// Paints the active look of a child window's title bar while the main
// window is active (the title centred in the bar, clipped when too long).
void PaintActiveCaption(HWND hwnd);

}  // namespace kw
