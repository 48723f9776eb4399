// The installer's main window: its procedure and its size, which covers the
// screen with the caption above it.
#pragma once

#include <windows.h>

namespace inst {

LRESULT CALLBACK KWINSTALWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Screen width + 2, and screen height + caption height + 1.
int FullWidth();
int FullHeight();

}  // namespace inst
