// The splash: the product picture with its notice lines, a child of the main
// window from start-up until the first menu selection or a command-line open.
#pragma once

#include <windows.h>

namespace kw {

// The bitmap for a screen of cx by cy pixels: "VSPLASH" when the screen is at
// least 480 high or more than 720 wide, else the smaller "ESPLASH".
const char* SplashBitmapName(int cxScreen, int cyScreen);

// Shows the splash centred in the main window's client area; null when the
// bitmap is missing (then there is no splash).
HWND ShowSplash();
// Destroys the splash and its bitmap; nothing when none is shown.
void RemoveSplash();

}  // namespace kw
