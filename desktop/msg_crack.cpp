/*
 * Splits the packed parameters of several window messages into plain records and wraps the two
 * edit-selection messages. Nothing is kept between calls, so the functions can be called in any
 * order.
 */
#include "desktop/msg_crack.h"

namespace kw {

CommandMsg CrackCommand(WPARAM wParam, LPARAM lParam) {
  return {LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)};
}

ActivateMsg CrackActivate(WPARAM wParam, LPARAM lParam) {
  return {LOWORD(wParam), HIWORD(wParam) != 0, reinterpret_cast<HWND>(lParam)};
}

MenuSelectMsg CrackMenuSelect(WPARAM wParam, LPARAM lParam) {
  return {LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam)};
}

ScrollMsg CrackScroll(WPARAM wParam, LPARAM lParam) {
  // The cast through short restores the sign: a thumb position sent as 0xFFFF becomes -1, not
  // 65535.
  return {LOWORD(wParam), static_cast<short>(HIWORD(wParam)), reinterpret_cast<HWND>(lParam)};
}

bool IsCtlColorMessage(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

CtlColorMsg CrackCtlColor(UINT msg, WPARAM wParam, LPARAM lParam) {
  return {reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), msg - WM_CTLCOLORMSGBOX};
}

SysCommandMsg CrackSysCommand(WPARAM wParam, LPARAM lParam) {
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  return {static_cast<unsigned>(wParam & 0xFFF0), pt};
}

void EditSetSel(HWND edit, int start, int end) {
  SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

bool EditGetSel(HWND edit, int* start, int* end) {
  DWORD s = 0, e = 0;
  // The bounds come back through the two DWORDs because the message's return value holds only 16
  // bits of each.
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  if (start) *start = static_cast<int>(s);
  if (end) *end = static_cast<int>(e);
  return e > s;
}

}  // namespace kw
