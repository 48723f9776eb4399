// The Scratchpad: the window in which a field placed on no form is asked.
#pragma once

#include <windows.h>

namespace kw {

// Makes the hidden Scratchpad at start-up (its size comes with its first use).
HWND CreateScratchpad(HWND mainWnd);

}  // namespace kw
