// KWINSTALWNDPROC: the installer's main window, a full-screen backdrop with
// the splash picture in its middle; it is the partner window of the Program
// Manager conversation.
#include <dde.h>

#include "install/group_dde.h"
#include "install/install_state.h"
#include "install/main_window.h"

namespace inst {
namespace {

void PaintSplash(HWND hwnd) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even without a picture: they validate the window, or WM_PAINT
  // would keep coming.
  HDC dc = BeginPaint(hwnd, &ps);
  BITMAP bm{};
  if (g.splash && GetObjectA(g.splash, sizeof bm, &bm)) {
    RECT client;
    GetClientRect(hwnd, &client);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, g.splash);
    BitBlt(dc, (client.right - bm.bmWidth) / 2, (client.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem,
           0, 0, SRCCOPY);
    // The bitmap must leave the DC here, since DeleteObject fails on one still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

// With the window's left edge at -1, a 1024-pixel screen gives 1026, one pixel past each side.
int FullWidth() { return GetSystemMetrics(SM_CXSCREEN) + 2; }
int FullHeight() { return GetSystemMetrics(SM_CYSCREEN) + GetSystemMetrics(SM_CYCAPTION) + 1; }

LRESULT CALLBACK KWINSTALWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // g.instance must be set before the window is created, as this load uses it.
      g.splash = LoadBitmapA(g.instance, "SPLASH");
      return 0;
    case WM_PAINT:
      PaintSplash(hwnd);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      // Both limits equal the window's own size, so the user cannot drag it any larger.
      mm->ptMaxSize = {FullWidth(), FullHeight()};
      mm->ptMaxTrackSize = mm->ptMaxSize;
      return 0;
    }
    case WM_DDE_ACK:
    case WM_DDE_TERMINATE:
      GroupDdeMessage(hwnd, msg, wParam, lParam);
      return 0;
    case WM_DESTROY:
      if (g.splash) DeleteObject(g.splash);
      g.splash = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace inst
