// The README viewer: README.TXT in a read-only, word-wrapped window over the
// whole screen, moved through by keys and the scroll bar. Closing it closes
// the installer's main window.
#pragma once

#include <windows.h>

#include <string>

namespace inst {

// Shows the file in a viewer owned by owner; false (and no window) when the
// file is missing, unreadable or too long.
bool OpenReadme(const std::string& path, HWND owner);

LRESULT CALLBACK KWREADMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace inst
