/*
 * Runs the modal Open and Save As dialogs around one shared request, g_req. RunFileOpenDialog and
 * RunFileSaveDialog fill it, the dialog procedures read and change it while the user works, and
 * the result is copied out after OK. One dialog must therefore finish before the next one starts.
 * A press of OK either ends the dialog through End or leaves it open for another try.
 * InstallFileDialogs hands the *.KWD variants to the document commands as callbacks.
 */
#include "desktop/file_dialogs.h"

#include <cstring>

#include "desktop/app_save.h"
#include "desktop/desktop_state.h"
#include "desktop/moniker_scope.h"
#include "links/dde/dde.h"
#include "model/app/app_file.h"
#include "model/core/file_open.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/core/run_dialog.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace kw {
namespace {

constexpr int kNameEdit = 16, kFolderText = 17, kFileList = 18;
// What the user may type into a dialog's name edit.
constexpr int kTypedMax = 63;
constexpr UINT kListAttributes = DDL_DRIVES | DDL_DIRECTORY;

// spec and extension serve both dialogs, folder and name just Save As. In the Open dialog spec is
// not constant: a pattern the user types replaces it and is used for the folders listed
// afterwards. path and exists are results, meaningful once the dialog has ended with OK.
struct FileDialogRequest {
  std::string spec, extension, folder, name;
  std::string path;
  bool exists = false;
};
FileDialogRequest g_req;

void Beep() { plat::CurrentEnv()->Beep(0); }

std::string ItemText(HWND dialog, int id) {
  char text[kTypedMax + 2] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

void PrepareEdit(HWND dialog) {
  HWND edit = GetDlgItem(dialog, kNameEdit);
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), FALSE);
  SendMessageA(edit, EM_LIMITTEXT, kTypedMax, 0);
}

// DlgDirList on a copy of pattern (it leaves the file part in the copy);
// false when the folder or drive does not exist.
bool ListFolder(HWND dialog, const std::string& pattern, int list, std::string* left) {
  char buffer[MAX_PATH + 1];
  std::snprintf(buffer, sizeof buffer, "%s", pattern.c_str());
  // DlgDirList also makes the listed folder the current one, so a name typed later without a
  // folder is looked up there. With list 0 no list is filled and just the folder text is set,
  // which is how Save As uses it.
  if (!DlgDirListA(dialog, buffer, list, kFolderText, list ? kListAttributes : 0)) return false;
  if (left) *left = buffer;
  return true;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }
bool EndsInFolder(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == ':'); }

bool Exists(const std::string& name, std::string* full) {
  OpenFileStruct ofs;
  if (OpenFileChecked(name.c_str(), &ofs, kOfExist, false) == plat::kNoFile) return false;
  *full = ofs.fullPath;
  return true;
}

// hMsgOwnerWnd was set to the dialog at WM_INITDIALOG and must not keep a window that is about to
// be destroyed, so it goes back to the main window on OK and Cancel alike.
void End(HWND dialog, bool chosen) {
  hMsgOwnerWnd = MainWindow();
  EndDialog(dialog, chosen ? TRUE : FALSE);
}

void EnableOk(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, IDOK), GetWindowTextLengthA(GetDlgItem(dialog, kNameEdit)) > 0);
}

// The text is tried as a pattern, then as a folder, then as a file. "C:\" becomes "C:\*.KWD" and
// is listed as a pattern. "PLAN" is first tried as "PLAN\*.KWD"; if no such folder exists, the
// file PLAN is looked for and then PLAN.KWD. Just the file case ends the dialog.
void OpenPressed(HWND dialog) {
  std::string typed = ItemText(dialog, kNameEdit);
  if (EndsInFolder(typed)) typed += g_req.spec;
  if (HasWildcard(typed)) {
    std::string left;
    if (!ListFolder(dialog, typed, kFileList, &left)) {
      Beep();
      return;
    }
    // DlgDirList has left the file part alone: "C:\DATA\*.TXT" gives "*.TXT". The folder need not
    // be kept, as it is now the current one.
    g_req.spec = left;
    SetDlgItemTextA(dialog, kNameEdit, g_req.spec.c_str());
    return;
  }
  // A folder's name lists that folder.
  if (ListFolder(dialog, typed + "\\" + g_req.spec, kFileList, nullptr)) {
    SetDlgItemTextA(dialog, kNameEdit, g_req.spec.c_str());
    return;
  }
  std::string full;
  if (!Exists(typed, &full) && !Exists(typed + g_req.extension, &full)) {
    Beep();
    return;
  }
  g_req.path = full;
  End(dialog, true);
}

void ListChanged(HWND dialog, bool doubleClick) {
  char chosen[MAX_PATH + 1] = "";
  const bool folder = DlgDirSelectExA(dialog, chosen, sizeof chosen, kFileList);
  std::string text = chosen;
  // DlgDirSelectEx ends a folder with a backslash and a drive with a colon, so appending spec
  // gives a complete pattern: "DATA\" becomes "DATA\*.KWD" and "c:" becomes "c:*.KWD".
  if (folder) text += g_req.spec;
  if (!doubleClick) {
    SetDlgItemTextA(dialog, kNameEdit, text.c_str());
    return;
  }
  if (folder) {
    ListFolder(dialog, text, kFileList, nullptr);
    SetDlgItemTextA(dialog, kNameEdit, g_req.spec.c_str());
    return;
  }
  // OpenPressed takes its name from the edit, so the chosen file has to be there first.
  SetDlgItemTextA(dialog, kNameEdit, text.c_str());
  OpenPressed(dialog);
}

INT_PTR CALLBACK FILEOPENDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  MonikerScope heap;
  switch (msg) {
    case WM_INITDIALOG:
      hMsgOwnerWnd = dialog;
      PrepareEdit(dialog);
      ListFolder(dialog, g_req.spec, kFileList, nullptr);
      SetDlgItemTextA(dialog, kNameEdit, g_req.spec.c_str());
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) OpenPressed(dialog);
      else if (id == IDCANCEL) End(dialog, false);
      else if (id == kNameEdit && code == EN_CHANGE) EnableOk(dialog);
      else if (id == kFileList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) ListChanged(dialog, code == LBN_DBLCLK);
      else return FALSE;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Whether a new file could be made under full: made and removed at once,
// so no empty file stays behind.
bool CanCreate(const std::string& full) {
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle h = plat::kNoFile;
  // A new file is demanded, so one that already exists is not opened here and the removal below
  // can hit just the file made by this call.
  if (env->FileOpen(full.c_str(), plat::kAccessReadWrite, plat::kShareExclusive, plat::kCreateNew, &h) != 0)
    return false;
  env->FileClose(h);
  env->FileRemove(full.c_str());
  return true;
}

void SavePressed(HWND dialog) {
  std::string typed = ItemText(dialog, kNameEdit);
  std::string full = typed.empty() ? std::string() : FullPathName(typed.c_str());
  if (full.empty()) {
    Beep();
    return;
  }
  // The dot is searched for from the last separator on, so one in a folder's name does not count
  // as an extension: "C:\V1.2\PLAN" becomes "C:\V1.2\PLAN.KWD", while "C:\V1.2\PLAN.TXT" stays as
  // it is.
  const std::size_t slash = full.find_last_of("\\:");
  if (full.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) {
    typed += g_req.extension;
    full += g_req.extension;
  }
  unsigned attributes = 0;
  if (plat::CurrentEnv()->FileAttributes(full.c_str(), &attributes) == 0) {
    if (attributes & plat::kAttrDirectory) {
      Beep();
      return;
    }
    // An existing file is accepted without a question; the caller learns of it through exists.
    g_req.exists = true;
  } else if (CanCreate(full)) {
    g_req.exists = false;
  } else {
    Beep();
    return;
  }
  g_req.path = full;
  End(dialog, true);
}

INT_PTR CALLBACK FILESAVEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  MonikerScope heap;
  switch (msg) {
    case WM_INITDIALOG: {
      hMsgOwnerWnd = dialog;
      PrepareEdit(dialog);
      ListFolder(dialog, g_req.spec, 0, nullptr);
      std::string current;
      plat::CurrentEnv()->CurrentDir(&current);
      // The root folder already ends in a backslash, others do not. The caller's folder must end
      // in one too, both to compare equal here and to be joined directly with the name below.
      if (!current.empty() && current.back() != '\\') current += '\\';
      const bool here = plat::TextCompareNoCase(current.c_str(), g_req.folder.c_str()) == 0;
      SetDlgItemTextA(dialog, kNameEdit, (here ? g_req.name : g_req.folder + g_req.name).c_str());
      EnableOk(dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) SavePressed(dialog);
      else if (id == IDCANCEL) End(dialog, false);
      else if (id == kNameEdit && code == EN_CHANGE) EnableOk(dialog);
      else return FALSE;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

bool Run(HWND owner, const char* templateName, DLGPROC proc) {
  // The unlocking and locking bracket the dialog's whole message loop, so no return may be put
  // between them. A result other than TRUE, such as a dialog that could not be created, counts as
  // Cancel.
  MonikerUnlockAll();
  const bool chosen = RunDialog(gDesktop.hAppInstance, templateName, owner, reinterpret_cast<void*>(proc)) == TRUE;
  MonikerLockAll();
  return chosen;
}

bool ChooseOpen(std::string* path) { return RunFileOpenDialog(MainWindow(), "*.KWD", ".KWD", path); }
bool ChooseSave(const char* folder, const char* name, std::string* path, bool* exists) {
  return RunFileSaveDialog(MainWindow(), "*.KWD", ".KWD", folder, name, path, exists);
}

}  // namespace

bool RunFileOpenDialog(HWND owner, const char* spec, const char* extension, std::string* path) {
  // Starting from an empty request keeps the last dialog's path and exists out of this one. On
  // Cancel the caller's path is left untouched.
  g_req = FileDialogRequest();
  g_req.spec = spec;
  g_req.extension = extension;
  if (!Run(owner, "FILEOPEN", FILEOPENDLGPROC)) return false;
  *path = g_req.path;
  return true;
}

bool RunFileSaveDialog(HWND owner, const char* spec, const char* extension, const char* folder, const char* name,
                       std::string* path, bool* exists) {
  g_req = FileDialogRequest();
  g_req.spec = spec;
  g_req.extension = extension;
  g_req.folder = folder ? folder : "";
  g_req.name = name ? name : "";
  if (!Run(owner, "FILESAVE", FILESAVEDLGPROC)) return false;
  *path = g_req.path;
  *exists = g_req.exists;
  return true;
}

namespace {
bool PartnersFollow(const char* newName, const char* oldName) { return RenameDdeTopic(newName, oldName) != 0; }
}  // namespace

void InstallFileDialogs() {
  // Static, because its address is handed over and must stay valid after this function returns.
  static const FileDialogs dialogs = {ChooseOpen, ChooseSave};
  SetFileDialogs(&dialogs);
  SetRenameCheck(PartnersFollow);
}

}  // namespace kw
