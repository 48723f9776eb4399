// Form windows in run mode: where they go and how large they are, their
// scrolling by bar and keys, and what a click, an activation or a Close of
// their system menu does; the Scratchpad's place; and the desktop's side of
// the application model (FormDesktopOps). The Win32 window procedures pass
// their messages here.
#pragma once

#include <cstdint>

#include "desktop/window_layer.h"
#include "model/core/moniker_heap.h"

namespace kw {

// Virtual keys the forms act on (numbered as Windows numbers them).
enum VirtualKey : unsigned {
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
};

// The form's window, its size in cells (the application model's callback).
void* CreateFormWindowFor(Moniker form, std::uint16_t cxCells, std::uint16_t cyCells);
void PlaceFormWindow(Moniker form, bool move, bool centre);
// Every form window, then the Scratchpad.
void PlaceAllFormWindows(bool centre);
void PlaceScratchpad();
// The Scratchpad was made: no position remembered yet; placed at once when
// the main window is active.
void ScratchpadCreated();

// A form window or the Scratchpad moved: its client area's origin in the
// main client area is (x, y).
void FormWindowMoved(Moniker form, int x, int y);
void ScratchpadMoved(int x, int y);
// A form window's client area changed size.
void FormWindowSized(Moniker form);

// Scrolling: to an origin (only forms larger than the main client area),
// so that a placement is visible, by a scroll-bar code (false: a code that
// does not scroll), and by the form-scrolling keys (true when the key is one).
void ScrollFormTo(Moniker form, int x, int y, bool last);
void ScrollToPlacement(Moniker form, Moniker placement);
bool FormScroll(Moniker form, bool vertical, unsigned code, int thumb);
bool FormScrollKey(Moniker form, unsigned key, bool ctrl);

// The mouse on a form window: a button press at client (x, y); whether the
// last press hit a field placement (a double click then shows its tree);
// the activation of a form that is not the current one (on its title bar
// or elsewhere).
void FormClicked(Moniker form, int x, int y);
bool FormLastPressHitField();
void FormActivated(Moniker form, bool onCaption);
// Close in the system menu of a form window / of the Scratchpad.
void FormSysClose(Moniker form);
void ScratchpadSysClose();
// The Scratchpad's client area changed size while an editor is open in it.
void ScratchpadSized();

// After the main window changed size (not in a tool): the editor reopens,
// or a fully visible placement of the current form gets the focus.
void RefocusAfterResize();
// The window whose title bar shows the activity (the current form's, or the
// Scratchpad while an editor is open in it), and the one that takes the
// focus when the main window gets it; null for none.
WinHandle ActivityWindow();
WinHandle FocusTarget();

// The form of a form window's child id; 0 when it is none.
Moniker FormOfWindowId(std::uintptr_t id);

// Installs the desktop's side of the application model: form windows,
// repaints, completeness, the editor, the font table.
void InstallFormDesktop();

}  // namespace kw
