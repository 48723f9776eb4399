// The places where the shell calls subsystems that are not built yet. Each
// hook does what the shell needs while its subsystem is absent: no save
// question (nothing can be saved yet), no help file, no tools. When
// a subsystem lands, its own function replaces the hook here and the shell
// calls it directly. The links' hooks are in link_hooks.h.
#pragma once

#include <windows.h>

#include "desktop/tree_view.h"

namespace kw::hooks {

// The Form tool: never open, so it has no form and no focus.
inline bool FormToolFormExists() { return false; }
inline bool FormToolFocusIsField() { return false; }

// Printing: no printer output yet. A form is not printed, and the print
// stops there as if cancelled.
inline bool PrintForm(HWND /*mainWnd*/, unsigned /*form*/) {
  MessageBeep(0);
  return false;
}

// Tool windows: the tree window's is the tree view's; no stack window yet.
inline HWND TreeWindow() { return static_cast<HWND>(gTreeView.hTreeWnd); }
inline HWND StackWindow() { return nullptr; }

// Help: no help file yet, no F1 hook.
inline void HelpCommand(HWND, unsigned /*id*/, unsigned /*arg*/) {}
inline void InstallF1Hook() {}
inline void RemoveF1Hook() {}

}  // namespace kw::hooks
