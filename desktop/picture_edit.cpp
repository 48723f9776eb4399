// The picture editor's control: an "edit" control that never edits its own
// text. Keys, characters and the clipboard messages go to the picture
// editor, which shows the whole text again after each; the control keeps
// only its caret, selection and painting.
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/main_window.h"
#include "desktop/moniker_scope.h"
#include "desktop/picture_editor.h"
#include "desktop/win32_windows.h"
#include "desktop/window_procs.h"
#include "model/app/form.h"

namespace kw {

LRESULT CALLBACK COMBEDITPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (msg) {
    case WM_KEYDOWN: {
      if (FormScrollKey(mkCurrentForm, static_cast<unsigned>(wParam), ctrl)) return 0;
      const unsigned end = PictureEditorKey(static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0, ctrl);
      if (end) SendMessageA(MainWindow(), kMsgEndFieldEdit, end, 0);
      return 0;
    }
    case WM_CHAR:
      PictureEditorChar(static_cast<unsigned char>(wParam));
      return 0;
    case WM_CUT:
      CallWindowProcA(g_pictureClassProc, hwnd, WM_COPY, 0, 0);
      PictureEditorDeleteSelection();
      return 0;
    case WM_CLEAR:
      PictureEditorDeleteSelection();
      return 0;
    // Nothing reaches the text past the mask: no paste, no undo of the
    // control's own, no text from elsewhere.
    case WM_PASTE:
    case WM_UNDO:
    case EM_UNDO:
    case EM_REPLACESEL:
    case WM_SETTEXT:
      return 0;
    case WM_CONTEXTMENU:
      ShowEditMenu(hwnd, lParam);
      return 0;
    case WM_PAINT: {
      const LRESULT r = CallWindowProcA(g_pictureClassProc, hwnd, msg, wParam, lParam);
      DrawTopLine(hwnd);
      return r;
    }
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (EditorSystemKey(hwnd, msg, wParam, lParam, hwnd)) return 0;
      break;
    default:
      break;
  }
  return CallWindowProcA(g_pictureClassProc, hwnd, msg, wParam, lParam);
}

}  // namespace kw
