// The field-help popup: a window of its own that shows a field's help text.
#pragma once

#include <windows.h>

namespace kw {

// Makes the hidden popup at start-up, owned by the main window, a quarter of
// the screen in from its top left corner and half the screen in size.
HWND CreateHelpWindow(HWND mainWnd);

}  // namespace kw
