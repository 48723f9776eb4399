#include "desktop/pickers.h"

#include <cstring>
#include <string>
#include <vector>

#include "desktop/desktop_state.h"
#include "desktop/moniker_scope.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/core/messages.h"
#include "model/core/run_dialog.h"
#include "platform/charset.h"

namespace kw {
namespace {

constexpr int kPromptItem = 220;
constexpr int kFieldList = 230;
constexpr int kFormList = 231;
constexpr std::size_t kNameMax = 254;

// The running picker's request and answer.
struct Pick {
  int list = 0;
  const char* prompt = nullptr;
  std::string wanted;  // select the item that begins with it
  std::string chosen;
};
Pick g_pick;

std::vector<std::string> FormNames() {
  std::vector<std::string> names;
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

void Fill(HWND dialog) {
  HWND list = GetDlgItem(dialog, g_pick.list);
  const std::vector<std::string> names = g_pick.list == kFormList ? FormNames() : FieldNames();
  for (const std::string& n : names) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  LRESULT at = 0;
  if (!g_pick.wanted.empty()) {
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
  if (length == LB_ERR || length > static_cast<LRESULT>(kNameMax)) return false;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  g_pick.chosen = text;
  return true;
}

void End(HWND dialog, bool chosen) {
  hMsgOwnerWnd = GetParent(dialog) ? GetParent(dialog) : MainWindow();
  EndDialog(dialog, chosen ? TRUE : FALSE);
}

INT_PTR CALLBACK PICKERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  MonikerScope heap;
  switch (msg) {
    case WM_INITDIALOG:
      hMsgOwnerWnd = dialog;
      if (g_pick.prompt) SetDlgItemTextA(dialog, kPromptItem, g_pick.prompt);
      Fill(dialog);
      return FALSE;  // the list has the focus
    case WM_COMMAND: {
      const unsigned id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK || (static_cast<int>(id) == g_pick.list && code == LBN_DBLCLK)) {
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

bool Run(HWND owner, const char* templateName, char* name, std::size_t size) {
  g_pick.chosen.clear();
  const bool chosen = RunDialog(gDesktop.hAppInstance, templateName, owner,
                                reinterpret_cast<void*>(PICKERDLGPROC)) == TRUE;
  if (!chosen || g_pick.chosen.size() + 1 > size) return false;
  std::memcpy(name, g_pick.chosen.c_str(), g_pick.chosen.size() + 1);
  return true;
}

}  // namespace

bool PickFormName(HWND owner, char* name, std::size_t size) {
  g_pick = Pick();
  g_pick.list = kFormList;
  return Run(owner, "FORMNAME", name, size);
}

bool PickFieldName(HWND owner, const char* prompt, char* name, std::size_t size) {
  g_pick = Pick();
  g_pick.list = kFieldList;
  g_pick.prompt = prompt;
  g_pick.wanted = name ? name : "";
  return Run(owner, "FIELDNAME", name, size);
}

}  // namespace kw
