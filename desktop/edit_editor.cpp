// The edit and list editors' controls: keys and clicks go to the editing
// cycle; everything else is the controls' own.
#include "desktop/command_table.h"
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/main_window.h"
#include "desktop/moniker_scope.h"
#include "desktop/win32_windows.h"
#include "desktop/window_procs.h"
#include "model/app/form.h"

namespace kw {
namespace {

// GetKeyState sets the top bit while the key is down, which makes its short result negative.
bool CtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

// Sent and not posted, so the end of the edit has been dealt with on return; the callers then
// return 0 at once and do not pass the key on to the control.
void SendEnd(WPARAM key) { SendMessageA(MainWindow(), kMsgEndFieldEdit, key, 0); }

}  // namespace

// Redraws the part of the field's frame that the edit control covers. Only a value area that
// starts at the very top of the field (offset 0) hides that line. The pen is solid for a field
// that takes entries and dotted for others.
void DrawTopLine(HWND edit) {
  const EditorState& e = gEditor;
  if (e.cyValueOffset != 0 || !e.mkEditorField) return;
  HDC dc = GetDC(edit);
  HGDIOBJ old = SelectObject(dc, FieldTakesEntries(e.mkEditorField) ? gDesktop.hpenCaptionSolid
                                                                     : gDesktop.hpenCaptionDotted);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, e.cxTopLine, 0);
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
}

namespace {

// The edit control's own shortcuts and context menu would change its text
// past the editor: they run the Edit menu's commands instead.
unsigned CommandOfControlChar(WPARAM ch) {
  // Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V is 22 (0x16), X is
  // 24 (0x18), Z is 26 (0x1A).
  switch (ch) {
    case 0x03:  // Ctrl+C
      return CMD_COPY;
    case 0x16:  // Ctrl+V
      return CMD_PASTE;
    case 0x18:  // Ctrl+X
      return CMD_CUT;
    case 0x1A:  // Ctrl+Z
      return CMD_UNDO;
    default:
      return 0;
  }
}

}  // namespace

void ShowEditMenu(HWND edit, LPARAM lParam) {
  // The items as the Edit menu of run mode names them.
  HMENU menu = CreatePopupMenu();
  for (unsigned id : {CMD_UNDO, CMD_CUT, CMD_COPY, CMD_PASTE}) {
    char text[64] = "";
    GetMenuStringA(gDesktop.ahMenu[kModeRun], id, text, sizeof text, MF_BYCOMMAND);
    const bool enabled = CommandEnabled(MainWindow(), id);
    AppendMenuA(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text);
  }
  // The casts to short keep the sign: on a screen left of the primary one, x = -10 arrives as
  // 0xFFF6 and would otherwise read as 65526.
  POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  // An lParam of -1 means the keyboard asked for the menu, so there is no mouse position and the
  // control's top left corner serves.
  if (lParam == -1) {
    at = {0, 0};
    ClientToScreen(edit, &at);
  }
  // TPM_RETURNCMD hands back the chosen id, or 0 when the menu is dismissed, so the command can go
  // to the main window and not to the edit control.
  const UINT id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, edit, nullptr);
  DestroyMenu(menu);
  if (id) SendMessageA(MainWindow(), WM_COMMAND, id, 0);
}

namespace {

HWND CurrentFormWindow() {
  return mkCurrentForm ? static_cast<HWND>(FormPtr(mkCurrentForm)->hWnd) : gDesktop.hScratchpadWnd;
}

}  // namespace

// Returns true when the key has been dealt with and false when the class procedure should get it.
// Alt+Backspace becomes Undo; the release of Alt and the other Alt characters go to the main
// window, which owns the menu bar.
bool EditorSystemKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HWND menuOwner) {
  if (msg == WM_SYSKEYUP && wParam == VK_MENU) {
    SendMessageA(MainWindow(), msg, wParam, lParam);
    return true;
  }
  if (msg != WM_SYSCHAR) return false;
  if (wParam == VK_BACK) {
    SendMessageA(MainWindow(), WM_COMMAND, CMD_UNDO, 0);
    return true;
  }
  if (wParam == '-') {
    // EDITPROC passes its own window as owner, so there Alt+- stays with the control; LISTPROC
    // passes the form or scratchpad window, whose system menu opens.
    if (!menuOwner || menuOwner == hwnd) return false;
    SendMessageA(menuOwner, WM_SYSCOMMAND, SC_KEYMENU, '-');
    return true;
  }
  SendMessageA(MainWindow(), msg, wParam, lParam);
  return true;
}

LRESULT CALLBACK EDITPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  switch (msg) {
    case WM_KEYDOWN: {
      if (FormScrollKey(mkCurrentForm, static_cast<unsigned>(wParam), CtrlDown())) return 0;
      if (wParam == VK_ESCAPE) {
        EditorEscape();
        return 0;
      }
      if (wParam == VK_TAB || (wParam == VK_RETURN && !CtrlDown())) {
        SendEnd(wParam);
        return 0;
      }
      const LRESULT r = CallWindowProcA(g_editClassProc, hwnd, msg, wParam, lParam);
      // The control may have painted over the frame while handling the key, so the line is drawn
      // again after it.
      DrawTopLine(hwnd);
      return r;
    }
    case WM_CHAR: {
      // These keys were acted on at WM_KEYDOWN; their characters still arrive and must not reach
      // the text. Enter with Ctrl held is left to the control in both places.
      if (wParam == VK_ESCAPE || wParam == '\t' || (wParam == '\r' && !CtrlDown())) return 0;
      if (const unsigned id = CommandOfControlChar(wParam)) {
        SendMessageA(MainWindow(), WM_COMMAND, id, 0);
        return 0;
      }
      const LRESULT r = CallWindowProcA(g_editClassProc, hwnd, msg, wParam, lParam);
      DrawTopLine(hwnd);
      return r;
    }
    case WM_PAINT: {
      const LRESULT r = CallWindowProcA(g_editClassProc, hwnd, msg, wParam, lParam);
      DrawTopLine(hwnd);
      return r;
    }
    case WM_CONTEXTMENU:
      ShowEditMenu(hwnd, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (TreeCanShow(MainWindow())) {
        SendMessageA(MainWindow(), WM_COMMAND, CMD_SHOW_TREE, 0);
        return 0;
      }
      break;
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (EditorSystemKey(hwnd, msg, wParam, lParam, hwnd)) return 0;
      break;
    default:
      break;
  }
  return CallWindowProcA(g_editClassProc, hwnd, msg, wParam, lParam);
}

// Unlike in the edit control, Enter ends the edit here even with Ctrl held.
LRESULT CALLBACK LISTPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  switch (msg) {
    case WM_KEYDOWN:
      if (FormScrollKey(mkCurrentForm, static_cast<unsigned>(wParam), CtrlDown())) return 0;
      if (wParam == VK_TAB || wParam == VK_RETURN) {
        SendEnd(wParam);
        return 0;
      }
      if (wParam == VK_ESCAPE) {
        EditorEscape();
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == '\t' || wParam == '\r' || wParam == VK_ESCAPE) return 0;
      break;
    case WM_LBUTTONDOWN:
      // Remembers that the button went down in this list: a release whose press landed elsewhere
      // then does not end the edit.
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 1);
      break;
    case WM_LBUTTONUP:
      if (GetWindowLongPtrA(hwnd, GWLP_USERDATA)) {
        // One click chooses and ends: the list box takes the click first.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        CallWindowProcA(g_listClassProc, hwnd, msg, wParam, lParam);
        SendEnd(VK_RETURN);
        return 0;
      }
      break;
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (EditorSystemKey(hwnd, msg, wParam, lParam, CurrentFormWindow())) return 0;
      break;
    default:
      break;
  }
  return CallWindowProcA(g_listClassProc, hwnd, msg, wParam, lParam);
}

}  // namespace kw
