/*
 * Holds the shell's one state object and switches menu bar and accelerator table together.
 */
#include "desktop/desktop_state.h"

namespace kw {

const char* const kModeResourceNames[kModeCount] = {"DFFORM", "DFSHOW", "DFTREE", "DFSTACK", "DFLAYOUT"};

DesktopState gDesktop;

void SetInterfaceMode(InterfaceMode mode) {
  // A mode without a loaded menu changes nothing.
  if (mode < 0 || mode >= kModeCount || !gDesktop.ahMenu[mode]) return;
  gDesktop.mode = mode;
  gDesktop.hAccelCurrent = gDesktop.ahAccel[mode];
  SetMenu(MainWindow(), gDesktop.ahMenu[mode]);
  DrawMenuBar(MainWindow());
}

}  // namespace kw
