/*
 * Shows a picture with notice lines over it in a child of the main window, and takes it away
 * again. ShowSplash sets the lines and the bitmap in gDesktop before it makes the window, because
 * PaintSplash draws from there on each WM_PAINT; RemoveSplash clears the handles. The main window
 * must exist and have its final size first, as the position is worked out from its client area.
 */
#include "desktop/splash.h"

#include "desktop/desktop_state.h"
#include "desktop/font_table.h"
#include "desktop/fonts_gdi.h"
#include "desktop/gdi_canvas.h"
#include "desktop/moniker_scope.h"
#include "desktop/text_block.h"
#include "desktop/window_procs.h"
#include "resources/string_table.h"

namespace kw {
namespace {

// The version line and the notice lines.
const unsigned kSplashLines[] = {2992, 2994, 2995, 2996, 0};

// Helv 8 bold at the paint DC's resolution; its size is the characters'
// own, without internal leading.
HFONT MakeSplashFont(HDC dc) { return CreatePointFont(dc, "Helv", 8, kFontBold, true); }

void DrawLines(HDC dc, const RECT& client, int dx, int dy) {
  const DesktopState& d = gDesktop;
  const ShellState& s = gShell;
  int n = 0;
  while (d.pSplashLines[n]) ++n;
  // The block ends half a cell above the bottom: with a height of 300, 4 lines and a 16-pixel cell
  // it starts at 300 - 64 - 8 = 228.
  int top = client.bottom - n * s.cyCell - s.cyCell / 2;
  GdiCanvas canvas(dc);
  for (int i = 0; i < n; ++i) {
    char text[101];
    if (StringLoad(d.pSplashLines[i], text, sizeof text) <= 0) continue;
    const PixRect line{2 * s.cxCell + dx, top + i * s.cyCell + dy, client.right, top + (i + 1) * s.cyCell + dy};
    DrawTextBlock(canvas, text, line, kAlignLeft, false, true);
  }
}

void PaintSplash(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  DesktopState& d = gDesktop;
  if (d.hSplashBitmap) {
    BITMAP bm;
    GetObjectA(d.hSplashBitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, d.hSplashBitmap);
    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  if (d.pSplashLines) {
    RECT client;
    GetClientRect(hwnd, &client);
    HFONT font = MakeSplashFont(dc);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // Two passes make a shadow: first in the DC's own text colour, then in white one pixel up and
    // left, which must come last to lie on top.
    DrawLines(dc, client, 0, 0);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawLines(dc, client, -1, -1);
    if (font) {
      SelectObject(dc, oldFont);
      DeleteObject(font);
    }
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

const char* SplashBitmapName(int cxScreen, int cyScreen) {
  return cyScreen >= 480 || cxScreen > 720 ? "VSPLASH" : "ESPLASH";
}

HWND ShowSplash() {
  DesktopState& d = gDesktop;
  d.pSplashLines = kSplashLines;
  const char* name = SplashBitmapName(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  d.hSplashBitmap = LoadBitmapA(d.hAppInstance, name);
  if (!d.hSplashBitmap) return nullptr;
  BITMAP bm;
  GetObjectA(d.hSplashBitmap, sizeof bm, &bm);
  RECT client;
  GetClientRect(MainWindow(), &client);
  int x = (client.right - bm.bmWidth) / 2;
  if (x < client.left) x = client.left;
  int below = client.bottom - bm.bmHeight;
  // A quarter of the spare height goes above: 100 spare pixels give y 25. A picture too tall by 50
  // gets y -50, which loses its top and keeps the notice lines at the bottom in view.
  int y = below >= 0 ? below / 4 : below;
  d.hSplashWnd = CreateWindowExA(0, kCopyrightClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER, x, y,
                                 bm.bmWidth, bm.bmHeight, MainWindow(), nullptr, d.hAppInstance, nullptr);
  if (!d.hSplashWnd) {
    DeleteObject(d.hSplashBitmap);
    d.hSplashBitmap = nullptr;
    return nullptr;
  }
  ShowWindow(d.hSplashWnd, SW_SHOW);
  UpdateWindow(MainWindow());
  return d.hSplashWnd;
}

void RemoveSplash() {
  DesktopState& d = gDesktop;
  if (d.hSplashWnd) DestroyWindow(d.hSplashWnd);
  if (d.hSplashBitmap) DeleteObject(d.hSplashBitmap);
  // Cleared so that a second call does nothing.
  d.hSplashWnd = nullptr;
  d.hSplashBitmap = nullptr;
}

LRESULT CALLBACK COPYRIGHTWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  if (msg == WM_PAINT) {
    PaintSplash(hwnd);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
