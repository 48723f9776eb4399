/*
 * Fills and clears the pen and brush handles in gDesktop. The black pens last from creation to the
 * final deletion, while the objects made from system colours are also remade in between. Deletion
 * goes through Delete, which nulls the handle, so a second pass finds nothing to do.
 */
#include "desktop/gdi_objects.h"

#include <windows.h>

#include "desktop/desktop_state.h"

namespace kw {
namespace {

template <typename T>
void Delete(T*& object) {
  if (object) DeleteObject(object);
  object = nullptr;
}

void DeleteColourObjects() {
  DesktopState& d = gDesktop;
  Delete(d.hbrCaption);
  Delete(d.hbrTreeCaption);
  Delete(d.hbrMenu);
  Delete(d.hbrWindow);
  Delete(d.hbrOverride);
  Delete(d.hpenMenuInverse);
  Delete(d.hpenCaptionDotted);
  Delete(d.hpenCaptionSolid);
}

void CreateColourObjects() {
  DesktopState& d = gDesktop;
  COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
  COLORREF menu = GetSysColor(COLOR_MENU);
  COLORREF window = GetSysColor(COLOR_WINDOW);
  d.hbrCaption = CreateSolidBrush(caption);
  d.hbrTreeCaption = CreateSolidBrush(caption);
  d.hbrMenu = CreateSolidBrush(menu);
  d.hbrWindow = CreateSolidBrush(window);
  // Clears one bit in each colour channel: a white window gives the light grey 0xEFEFEF.
  d.hbrOverride = CreateSolidBrush(window & 0xEFEFEF);
  // Flipping every bit inverts the menu colour, so white gives a black pen.
  d.hpenMenuInverse = CreatePen(PS_SOLID, 1, menu ^ 0xFFFFFF);
  d.hpenCaptionDotted = CreatePen(PS_DOT, 1, caption);
  d.hpenCaptionSolid = CreatePen(PS_SOLID, 1, caption);
}

}  // namespace

void CreateShellGdiObjects() {
  DesktopState& d = gDesktop;
  d.hPen2 = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  d.hPen3 = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  d.hPen4 = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
  CreateColourObjects();
}

void RemakeColourObjects() {
  // Must come first, since creating overwrites the handles and the old objects would leak.
  DeleteColourObjects();
  CreateColourObjects();
}

void DeleteShellGdiObjects() {
  DesktopState& d = gDesktop;
  Delete(d.hPen2);
  Delete(d.hPen3);
  Delete(d.hPen4);
  DeleteColourObjects();
}

}  // namespace kw
