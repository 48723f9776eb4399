/*
 * Runs small modal dialogs and hands their answers back through file-level state. A picker
 * function resets g_pick, fills in its request and calls Run; the shared dialog procedure fills
 * the list from that request and, on OK or a double click, stores the selection in g_pick before
 * the dialog ends. The function then copies the answer into the caller's buffer. AskValue works
 * the same way with g_value and its own procedure, while the About box only displays texts and
 * counts. The state is not per dialog, so two pickers cannot run at once.
 */
#include "desktop/pickers.h"

#include <cstring>
#include <string>
#include <vector>

#include "desktop/desktop_state.h"
#include "desktop/moniker_scope.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/app/tree.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/core/run_dialog.h"
#include "model/formula/function_table.h"
#include "model/values/name_table.h"
#include "platform/charset.h"
#include "resources/string_table.h"

namespace kw {
namespace {

constexpr int kPromptItem = 220;
constexpr int kValueEdit = 221;
constexpr int kFieldList = 230;
constexpr int kFormList = 231;
constexpr int kFunctionList = 235;
constexpr int kPasteArguments = 262;
constexpr std::size_t kNameMax = 254;
constexpr unsigned kStrAddNewField = 2850, kStrNotConnected = 1514, kMsgFieldExists = 1512;

// The running picker's request and answer.
struct Pick {
  int list = 0;
  const char* prompt = nullptr;
  std::string wanted;  // select the item that begins with it
  std::vector<std::string> above;  // entries above the names, in order
  std::string chosen;
  int chosenIndex = -1;
  bool paste = false;
};
Pick g_pick;
bool bPasteArguments = false;

std::vector<std::string> FormNames() {
  std::vector<std::string> names;
  // Each name is copied into a string at once, so no pointer from MonikerPtr is kept across the
  // next heap call. The order is the ring's.
  for (Moniker f = MonikerListFirst(&mkFormRing); f; f = MonikerListNext(&mkFormRing, f))
    names.emplace_back(static_cast<const char*>(MonikerPtr(FormGetName(f))));
  return names;
}

std::vector<std::string> FieldNames() {
  std::vector<std::string> names;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    names.emplace_back(static_cast<const char*>(MonikerPtr(FieldGetName(f))));
  return names;
}

// The functions a formula may call: the obsolete ones have no signature.
std::vector<std::string> FunctionNames() {
  std::vector<std::string> names;
  for (int row = kFunctionFirstRow; row <= kFunctionLastRow; ++row) {
    const FunctionRow& f = FunctionTable[row];
    // Names are listed without a leading '@'; PickFunction puts one back, so a table name gives
    // the same result with or without it.
    if (f.pszSignature && f.pszName) names.emplace_back(f.pszName[0] == '@' ? f.pszName + 1 : f.pszName);
  }
  return names;
}

std::vector<std::string> Names() {
  if (g_pick.list == kFormList) return FormNames();
  if (g_pick.list == kFunctionList) return FunctionNames();
  return FieldNames();
}

void Fill(HWND dialog) {
  HWND list = GetDlgItem(dialog, g_pick.list);
  for (const std::string& n : Names()) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  // Inserted after the sorted names, at the top in their order.
  for (std::size_t i = 0; i < g_pick.above.size(); ++i)
    SendMessageA(list, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(g_pick.above[i].c_str()));
  LRESULT at = 0;
  if (!g_pick.wanted.empty()) {
    // Searching from -1 covers the whole list, including the entries inserted above the names, and
    // matches by prefix without regard to case. No match falls back to the first item.
    at = SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(g_pick.wanted.c_str()));
    if (at == LB_ERR) at = 0;
  }
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SetFocus(list);
}

// The selected item's text, when there is one that a name can hold.
bool TakeSelection(HWND dialog) {
  HWND list = GetDlgItem(dialog, g_pick.list);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return false;
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  // A function name gets an '@' in front later, so it may have only 253 characters here to stay
  // within 254.
  const std::size_t limit = g_pick.list == kFunctionList ? kNameMax - 1 : kNameMax;
  if (length == LB_ERR || length > static_cast<LRESULT>(limit)) return false;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  // LB_GETTEXTLEN may report more than the text's real length, so the string is cut at the
  // terminator that LB_GETTEXT wrote.
  text.resize(std::strlen(text.c_str()));
  g_pick.chosen = text;
  g_pick.chosenIndex = static_cast<int>(at);
  // The check box has to be read now, while the dialog's controls still exist.
  if (g_pick.list == kFunctionList) g_pick.paste = IsDlgButtonChecked(dialog, kPasteArguments) == BST_CHECKED;
  return true;
}

void End(HWND dialog, bool chosen) {
  // Message boxes go back to the dialog's owner before the dialog closes, so none is left owned by
  // a destroyed window.
  hMsgOwnerWnd = GetParent(dialog) ? GetParent(dialog) : MainWindow();
  EndDialog(dialog, chosen ? TRUE : FALSE);
}

INT_PTR CALLBACK PICKERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  MonikerScope heap;
  switch (msg) {
    case WM_INITDIALOG:
      hMsgOwnerWnd = dialog;
      if (g_pick.prompt) SetDlgItemTextA(dialog, kPromptItem, g_pick.prompt);
      if (g_pick.list == kFunctionList) CheckDlgButton(dialog, kPasteArguments, bPasteArguments ? BST_CHECKED : 0);
      Fill(dialog);
      return FALSE;  // the list has the focus
    case WM_COMMAND: {
      const unsigned id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK || (static_cast<int>(id) == g_pick.list && code == LBN_DBLCLK)) {
        // With no usable selection TakeSelection returns false, and the dialog closes as if
        // cancelled.
        End(dialog, TakeSelection(dialog));
        return TRUE;
      }
      if (id == IDCANCEL) {
        End(dialog, false);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The request part of g_pick must be set before this call, because WM_INITDIALOG reads it while
// RunDialog is running. Any result but TRUE counts as cancelled.
bool Run(HWND owner, const char* templateName) {
  g_pick.chosen.clear();
  g_pick.chosenIndex = -1;
  return RunDialog(gDesktop.hAppInstance, templateName, owner, reinterpret_cast<void*>(PICKERDLGPROC)) == TRUE;
}

bool CopyOut(const std::string& text, char* name, std::size_t size) {
  // The size counts the terminator: a 254-character name needs 255 bytes. A longer text leaves
  // name untouched rather than cut.
  if (text.size() + 1 > size) return false;
  std::memcpy(name, text.c_str(), text.size() + 1);
  return true;
}

std::string Loaded(unsigned id) {
  char text[256] = "";
  StringLoad(id, text, sizeof text);
  return text;
}

// The value prompt's request and answer.
struct ValuePrompt {
  std::string prompt, initial, text;
};
ValuePrompt g_value;

INT_PTR CALLBACK VALUEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      hMsgOwnerWnd = dialog;
      HWND edit = GetDlgItem(dialog, kValueEdit);
      SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
      // The limit holds for typing only; SetWindowTextA below can still put in a longer initial
      // text.
      SendMessageA(edit, EM_LIMITTEXT, kNameMax, 0);
      SetDlgItemTextA(dialog, kPromptItem, g_value.prompt.c_str());
      SetWindowTextA(edit, g_value.initial.c_str());
      SendMessageA(edit, EM_SETSEL, 0, 0);
      SetFocus(edit);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        HWND edit = GetDlgItem(dialog, kValueEdit);
        std::string text(static_cast<std::size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
        // GetWindowTextA also writes a terminator, hence the extra byte above; its return value
        // leaves the terminator out.
        text.resize(static_cast<std::size_t>(GetWindowTextA(edit, text.data(), static_cast<int>(text.size()))));
        g_value.text = text;
        End(dialog, true);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        End(dialog, false);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void SetNumber(HWND dialog, int id, long n) { SetDlgItemTextA(dialog, id, std::to_string(n).c_str()); }

INT_PTR CALLBACK ABOUTDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  MonikerScope heap;
  switch (msg) {
    case WM_INITDIALOG: {
      hMsgOwnerWnd = dialog;
      const std::pair<int, unsigned> lines[] = {{115, 2992}, {116, 2993}, {117, 2994}, {118, 2995}, {114, 2996}};
      for (const auto& [item, id] : lines) {
        char text[101] = "";
        StringLoad(id, text, sizeof text);
        SetDlgItemTextA(dialog, item, text);
      }
      SetNumber(dialog, 110, static_cast<long>(FormCount()));
      SetNumber(dialog, 111, static_cast<long>(FieldCount()));
      SetNumber(dialog, 112, static_cast<long>(TreeNodeCountAll()));
      SetNumber(dialog, 113, static_cast<long>(MonikerUsageAboveBase()));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        End(dialog, true);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool PickFormName(HWND owner, char* name, std::size_t size) {
  g_pick = Pick();
  g_pick.list = kFormList;
  return Run(owner, "FORMNAME") && CopyOut(g_pick.chosen, name, size);
}

bool PickFieldName(HWND owner, const char* prompt, char* name, std::size_t size, PickFieldMode mode) {
  g_pick = Pick();
  g_pick.list = kFieldList;
  g_pick.prompt = prompt;
  g_pick.wanted = name ? name : "";
  if (mode == kPickOrNotConnected) g_pick.above.push_back(Loaded(kStrNotConnected));
  // The list index of the add entry, which equals the number of entries above it: 0 for
  // kPickOrAddField, 1 for kPickOrNotConnected. For kPickFields it is -1, which never equals
  // chosenIndex after a successful Run.
  const int addNew = mode == kPickFields ? -1 : static_cast<int>(g_pick.above.size());
  if (addNew >= 0) g_pick.above.push_back(Loaded(kStrAddNewField));
  if (!Run(owner, "FIELDNAME")) return false;
  // The entry is known by its place: a field may have any name.
  if (g_pick.chosenIndex != addNew) return CopyOut(g_pick.chosen, name, size);
  std::string typed;
  if (!AskValue(owner, pszFieldNamePrompt, nullptr, &typed) || typed.empty()) return false;
  // Copying before creating means a name too long for the buffer creates no field. It also means
  // that name has already changed when a duplicate returns false.
  if (!CopyOut(typed, name, size)) return false;
  MonikerScope heap;
  if (NameFind(typed.c_str(), NameKindField)) {
    ShowMessage(kMsgFieldExists);
    return false;
  }
  return FieldCreate(typed.c_str()) != 0;
}

bool PickFunction(HWND owner, char* name, std::size_t size, bool* pasteArguments) {
  g_pick = Pick();
  g_pick.list = kFunctionList;
  if (!Run(owner, "FUNCTNAME")) return false;
  // Stored only after OK, so cancelling keeps the earlier choice for the next run.
  bPasteArguments = g_pick.paste;
  if (pasteArguments) *pasteArguments = g_pick.paste;
  return CopyOut("@" + g_pick.chosen, name, size);
}

bool AskValue(HWND owner, const char* prompt, const char* initial, std::string* text) {
  g_value = ValuePrompt();
  g_value.prompt = prompt ? prompt : "";
  g_value.initial = initial ? initial : "";
  if (RunDialog(gDesktop.hAppInstance, "VALUE", owner, reinterpret_cast<void*>(VALUEDLGPROC)) != TRUE) return false;
  *text = g_value.text;
  return true;
}

void RunAboutBox(HWND mainWnd) {
  // The heap stays unlocked while the box's message loop runs and is locked again afterwards;
  // ABOUTDLGPROC opens its own MonikerScope for each message.
  MonikerUnlockAll();
  RunDialog(gDesktop.hAppInstance, "ABOUT", mainWnd, reinterpret_cast<void*>(ABOUTDLGPROC));
  MonikerLockAll();
}

}  // namespace kw
