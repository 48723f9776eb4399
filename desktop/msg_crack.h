// The messages whose parameters Win32 packs differently from the 16-bit
// Windows the desktop was designed for, unpacked into one plain record each
// (and EM_SETSEL packed the Win32 way). Window procedures read these records
// instead of picking wParam and lParam apart themselves.
#pragma once

#include <windows.h>

namespace kw {

// WM_COMMAND. Win32: LOWORD(wParam) id, HIWORD(wParam) notification code,
// lParam the control; 16-bit Windows had the code and the control in lParam.
struct CommandMsg {
  unsigned id;
  unsigned code;  // 0 from a menu, 1 from an accelerator, else a notification
  HWND control;   // null from a menu or an accelerator
  // A command of the menu bar, a system menu item with a command id, or an
  // accelerator key: the only WM_COMMANDs that may run a command.
  bool FromMenuOrAccelerator() const { return control == nullptr && (code == 0 || code == 1); }
};
CommandMsg CrackCommand(WPARAM wParam, LPARAM lParam);

// WM_ACTIVATE. Win32: LOWORD(wParam) state, HIWORD(wParam) minimised flag,
// lParam the other window; 16-bit Windows packed the last two into lParam.
struct ActivateMsg {
  unsigned state;  // WA_INACTIVE, WA_ACTIVE or WA_CLICKACTIVE
  bool minimized;
  HWND other;
  bool Active() const { return state != WA_INACTIVE; }
};
ActivateMsg CrackActivate(WPARAM wParam, LPARAM lParam);

// WM_MENUSELECT. Win32: LOWORD(wParam) item, HIWORD(wParam) flags, lParam the
// menu; 16-bit Windows had the item in wParam and flags and menu in lParam.
struct MenuSelectMsg {
  unsigned item;   // command id, or the popup's position when flags has MF_POPUP
  unsigned flags;  // MF_ flags; 0xFFFF together with a null menu: the menu closed
  HMENU menu;
  bool MenuClosed() const { return menu == nullptr && flags == 0xFFFF; }
  // A plain command item: neither a popup, a system-menu item nor a help item.
  bool PlainCommand() const {
    return !MenuClosed() && (flags & (MF_POPUP | MF_SYSMENU | MF_HELP)) == 0;
  }
};
MenuSelectMsg CrackMenuSelect(WPARAM wParam, LPARAM lParam);

// WM_HSCROLL and WM_VSCROLL. Win32: LOWORD(wParam) code, HIWORD(wParam) the
// 16-bit thumb position, lParam the scroll-bar control (null for a window's
// own bar); 16-bit Windows had position and control in lParam.
struct ScrollMsg {
  unsigned code;  // SB_LINEUP, SB_PAGEDOWN, SB_THUMBTRACK ...
  int position;   // meaningful for SB_THUMBPOSITION and SB_THUMBTRACK
  HWND control;
};
ScrollMsg CrackScroll(WPARAM wParam, LPARAM lParam);

// WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC: 16-bit Windows sent one WM_CTLCOLOR
// with the control type in HIWORD(lParam); Win32 has one message per type.
struct CtlColorMsg {
  HDC dc;
  HWND control;
  unsigned type;  // CTLCOLOR_MSGBOX .. CTLCOLOR_STATIC
};
bool IsCtlColorMessage(UINT msg);
CtlColorMsg CrackCtlColor(UINT msg, WPARAM wParam, LPARAM lParam);

// WM_SYSCOMMAND: the low four bits of wParam are the system's own, so the
// command is wParam & 0xFFF0; lParam is the mouse position in screen
// coordinates (or -1/0 when the command came from a key or an accelerator).
struct SysCommandMsg {
  unsigned command;  // SC_MOVE, SC_SIZE, SC_CLOSE ...
  POINT point;
};
SysCommandMsg CrackSysCommand(WPARAM wParam, LPARAM lParam);

// EM_SETSEL: Win32 takes the start in wParam and the end in lParam, where
// 16-bit Windows took both in lParam. Selects [start, end) in an edit control;
// end -1 means the end of the text.
void EditSetSel(HWND edit, int start, int end);
// EM_GETSEL into start and end; returns whether the selection is non-empty.
bool EditGetSel(HWND edit, int* start, int* end);

}  // namespace kw
