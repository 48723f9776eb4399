/*
 * Lets the user edit a condition or a conclusion as text in a modal dialog and hands the result
 * back. AskCondition and AskConclusion fill the shared g_edit and call Run; both dialogs use
 * EditorProc, which sets up the text, pastes names from the pickers and stores the answer on OK.
 * Run copies that answer to the caller only when OK ended the dialog. The moniker locks are
 * released around each modal dialog and taken again after it. The conclusion's edit control is
 * subclassed so that it receives more keys.
 */
#include "desktop/formula_editors.h"

#include <cstring>

#include "desktop/desktop_state.h"
#include "desktop/formula_insert.h"
#include "desktop/moniker_scope.h"
#include "desktop/pickers.h"
#include "model/core/messages.h"
#include "model/core/run_dialog.h"
#include "resources/string_table.h"

namespace kw {
namespace {

constexpr int kPromptItem = 220;
constexpr int kTextItem = 221;
constexpr int kAboveItem = 222;
constexpr int kFieldButton = 260;
constexpr int kFunctionButton = 261;
constexpr int kTextLimit = 4096;
constexpr int kPromptMax = 40;
constexpr std::size_t kPickedNameSize = 511;

// The editor that runs (one at a time).
struct Edit {
  // Chooses the prompt, the error numbers for inserted functions and whether the edit is
  // subclassed.
  bool conclusion = false;
  HWND owner = nullptr;  // the pickers' owner too
  // This and the next two pointers refer to the caller's data. They are good only while Run is
  // active, which is enough because the dialog is modal.
  const std::string* start = nullptr;
  const char* fieldName = nullptr;
  bool* above = nullptr;
  std::string answer;
};
Edit g_edit;
// The edit control's own procedure, to which EDITMACROPROC passes its messages on.
WNDPROC g_macroEditProc = nullptr;

HWND TextOf(HWND dialog) { return GetDlgItem(dialog, kTextItem); }

void Init(HWND dialog) {
  hMsgOwnerWnd = dialog;
  HWND text = TextOf(dialog);
  // A stock font, so nobody has to delete it.
  SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
  SendMessageA(text, EM_LIMITTEXT, kTextLimit, 0);
  if (g_edit.start && !g_edit.start->empty()) SetWindowTextA(text, g_edit.start->c_str());
  char prompt[kPromptMax + 1] = "";
  StringLoad(g_edit.conclusion ? 2950 : 2500, prompt, sizeof prompt);
  SetDlgItemTextA(dialog, kPromptItem, (std::string(prompt) + (g_edit.fieldName ? g_edit.fieldName : "")).c_str());
  // Only the condition uses the check box. Without a place to store its state it is shown
  // unchecked and disabled.
  if (g_edit.conclusion) {
    g_macroEditProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EDITMACROPROC)));
  } else if (g_edit.above) {
    CheckDlgButton(dialog, kAboveItem, *g_edit.above ? BST_CHECKED : BST_UNCHECKED);
  } else {
    CheckDlgButton(dialog, kAboveItem, BST_UNCHECKED);
    EnableWindow(GetDlgItem(dialog, kAboveItem), FALSE);
  }
  SetFocus(text);
}

void End(HWND dialog, bool ok) {
  if (ok) {
    HWND text = TextOf(dialog);
    // One byte more than the length, for the terminating zero. The reported length can exceed the
    // real one, so the string is cut at the zero: "abc" is read into 4 bytes and ends with size 3.
    std::string s(static_cast<std::size_t>(GetWindowTextLengthA(text)) + 1, '\0');
    GetWindowTextA(text, s.data(), static_cast<int>(s.size()));
    s.resize(std::strlen(s.c_str()));
    g_edit.answer = s;
    // Written only on OK, so Cancel leaves the caller's value as it was.
    if (!g_edit.conclusion && g_edit.above) *g_edit.above = IsDlgButtonChecked(dialog, kAboveItem) == BST_CHECKED;
  }
  hMsgOwnerWnd = GetParent(dialog) ? GetParent(dialog) : MainWindow();
  EndDialog(dialog, ok ? 1 : 0);
}

// Field... and Function...: the pickers run with the dialog disabled; the
// pressed button gives the default back to OK and the edit gets the focus.
void Paste(HWND dialog, int button) {
  HWND text = TextOf(dialog);
  // Keeps the user from pressing OK or a second picker button while the first picker is open.
  EnableWindow(dialog, FALSE);
  char name[kPickedNameSize + 1] = "";
  bool arguments = false;
  MonikerUnlockAll();
  const bool chosen = button == kFieldButton ? PickFieldName(g_edit.owner, nullptr, name, sizeof name)
                                             : PickFunction(g_edit.owner, name, sizeof name, &arguments);
  MonikerLockAll();
  EnableWindow(dialog, TRUE);
  if (chosen && button == kFieldButton) {
    const std::string quoted = FieldInsertText(name);
    SendMessageA(text, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(quoted.c_str()));
  } else if (chosen) {
    DWORD start = 0;
    // Taken before the text goes in, because the replacement moves the selection to its end.
    SendMessageA(text, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    const InsertErrorSite site = g_edit.conclusion ? InsertErrorSite{38, 168} : InsertErrorSite{7, 184};
    const FunctionInsert f = FunctionInsertText(name, arguments, site);
    SendMessageA(text, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(f.text.c_str()));
    // The offsets count from the start of the inserted text. With the selection at 10 and offsets
    // 4 and 9, characters 14 to 19 are selected, ready to be typed over.
    SendMessageA(text, EM_SETSEL, start + f.selectFrom, start + f.selectTo);
  }
  SendDlgItemMessageA(dialog, button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
  SendDlgItemMessageA(dialog, IDOK, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  SetFocus(text);
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  MonikerScope heap;
  switch (msg) {
    case WM_INITDIALOG:
      Init(dialog);
      return FALSE;  // the focus is set
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          End(dialog, true);
          return TRUE;
        case IDCANCEL:
          End(dialog, false);
          return TRUE;
        case kFieldButton:
        case kFunctionButton:
          if (HIWORD(wParam) == BN_CLICKED) Paste(dialog, LOWORD(wParam));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK CONDDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EditorProc(dialog, msg, wParam, lParam);
}
INT_PTR CALLBACK MACEDITDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EditorProc(dialog, msg, wParam, lParam);
}

// Returns true only for the result 1 that End gives on OK. After Cancel or a dialog that could not
// run, the answer is untouched. An empty text confirmed with OK still counts as an answer.
bool Run(HWND owner, const char* name, DLGPROC proc, std::string* answer) {
  g_edit.owner = owner;
  MonikerUnlockAll();
  const std::intptr_t result = RunDialog(gDesktop.hAppInstance, name, owner, reinterpret_cast<void*>(proc));
  MonikerLockAll();
  if (result != 1) return false;
  *answer = g_edit.answer;
  return true;
}

}  // namespace

LRESULT CALLBACK EDITMACROPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDLGCODE) {
    // The message may be null, when the dialog asks in general and not about a key.
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (m && (m->message == WM_KEYDOWN || m->message == WM_CHAR)) {
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      const WPARAM key = m->wParam;
      // A key-down carries a virtual key and WM_CHAR a character, so each is compared with its own
      // codes. Ctrl+Enter is left to the edit control and can start a new line.
      const bool enter = m->message == WM_KEYDOWN ? key == VK_RETURN : key == '\r' || key == '\n';
      const bool tab = m->message == WM_KEYDOWN ? key == VK_TAB : key == '\t';
      const bool escape = m->message == WM_KEYDOWN ? key == VK_ESCAPE : key == 27;
      // The dialog takes them: Enter is OK, Escape Cancel, Tab the next item.
      if ((enter && !ctrl) || tab || escape) return 0;
    }
    // Added to what the edit itself wants, not in its place.
    return CallWindowProcA(g_macroEditProc, hwnd, msg, wParam, lParam) | DLGC_WANTALLKEYS;
  }
  return CallWindowProcA(g_macroEditProc, hwnd, msg, wParam, lParam);
}

bool AskCondition(HWND owner, bool* above, const std::string& start, const char* fieldName, std::string* answer) {
  // Everything is reset first, so nothing from an earlier dialog, such as its answer, carries
  // over.
  g_edit = Edit();
  g_edit.start = &start;
  g_edit.fieldName = fieldName;
  g_edit.above = above;
  return Run(owner, "CONDITION", CONDDLGPROC, answer);
}

// Leaves g_edit.above null, as a conclusion has no such choice to give back.
bool AskConclusion(HWND owner, const std::string& start, const char* fieldName, std::string* answer) {
  g_edit = Edit();
  g_edit.conclusion = true;
  g_edit.start = &start;
  g_edit.fieldName = fieldName;
  return Run(owner, "MACEDIT", MACEDITDLGPROC, answer);
}

}  // namespace kw
