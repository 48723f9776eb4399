/*
 * Runs the save and open commands around the shared document name in szAppFile and szAppFolder. A
 * save puts the new name there first, because the replace question, the rename check and the
 * target path read it, and puts the old one back on each later way out that does not save. An open
 * asks its questions and opens the new file before it clears the old application, so an early
 * refusal leaves the old one loaded.
 */
#include "desktop/app_save.h"

#include <cstdio>

#include "desktop/app_open.h"
#include "desktop/forms_run.h"
#include "desktop/window_layer.h"
#include "links/link_registry.h"
#include "model/app/app_file.h"
#include "model/app/form.h"
#include "model/core/file_open.h"
#include "model/core/messages.h"
#include "platform/charset.h"
#include "platform/env.h"
#include "resources/string_table.h"

namespace kw {
namespace {

constexpr unsigned kMsgReplaceExisting = 1500;
constexpr unsigned kStrUntitled = 2601;
constexpr unsigned kMsgSaveChanges = 2602;

const FileDialogs* g_dialogs = nullptr;
bool (*g_renameCheck)(const char* newName, const char* oldName) = nullptr;

// The document's name and folder as they were, put back when a save stops.
struct KeptName {
  std::string file = szAppFile, folder = szAppFolder;
  void Restore() const {
    std::snprintf(szAppFile, sizeof szAppFile, "%s", file.c_str());
    std::snprintf(szAppFolder, sizeof szAppFolder, "%s", folder.c_str());
  }
};

}  // namespace

void SetFileDialogs(const FileDialogs* dialogs) { g_dialogs = dialogs; }
void SetRenameCheck(bool (*check)(const char* newName, const char* oldName)) { g_renameCheck = check; }

void SetDocumentTitle() { Windows().SetMainTitle((std::string(kAppCaption) + " - " + szAppFile).c_str()); }

int SaveApplication(const char* name, const char* folder) {
  // Copied before SplitPathName overwrites the globals; it also supplies the old name for the
  // rename check.
  const KeptName kept;
  bool exists = false;
  std::string path;
  if (name && *name) {
    path = std::string(folder ? folder : "") + name;
    SplitPathName(path.c_str());
  } else {
    if (!g_dialogs || !g_dialogs->chooseSave(szAppFolder, szAppFile, &path, &exists)) return 0;
    SplitPathName(path.c_str());
  }
  // Only the dialog sets exists, so a save under a given name replaces its file without asking.
  if (exists) {
    plat::CurrentEnv()->Beep(0);
    if (AskMessage(kMsgReplaceExisting, plat::kBoxIconQuestion | plat::kBoxYesNo, szAppFile) != plat::kIdYes) {
      kept.Restore();
      return 0;
    }
  }
  // Case is ignored and the folder is not compared, so saving under the same name elsewhere skips
  // the check.
  if (plat::TextCompareNoCase(szAppFile, kept.file.c_str()) != 0 && g_renameCheck && !g_renameCheck(szAppFile, kept.file.c_str())) {
    kept.Restore();
    return 0;
  }
  const std::string target = std::string(szAppFolder) + szAppFile;
  Windows().SetBusy(true);
  ChangeDirectory(szAppFolder);
  // Written beside the old file, which is replaced only after a whole write.
  const bool saved = AppFileSave(target.c_str());
  Windows().SetBusy(false);
  if (!saved) {
    // The document is still the one it was, and still unsaved.
    kept.Restore();
    return -1;
  }
  SetDocumentTitle();
  fAppModified = false;
  return 1;
}

int AskSaveChanges() {
  char untitled[64] = "";
  if (!szAppFile[0]) StringLoad(kStrUntitled, untitled, sizeof untitled);
  plat::CurrentEnv()->Beep(0);
  const int answer = AskMessage(kMsgSaveChanges, plat::kBoxIconQuestion | plat::kBoxYesNoCancel,
                                szAppFile[0] ? szAppFile : untitled);
  // An untitled document passes an empty name here, which brings up the Save As dialog.
  if (answer == plat::kIdYes && SaveApplication(szAppFile, szAppFolder) <= 0) return plat::kIdCancel;
  return answer;
}

bool OpenAppFromDialog() {
  // With no forms there is nothing to ask about, even when the modified flag is set.
  if (fAppModified && FormCount() > 0 && AskSaveChanges() == plat::kIdCancel) return false;
  if (!ConfirmDdeDocumentClose(szAppFile)) return false;
  std::string path;
  if (!g_dialogs || !g_dialogs->chooseOpen(&path)) return false;
  OpenFileStruct ofs;
  // Opened while the old application is still loaded: a file that cannot be opened costs the user
  // nothing.
  plat::FileHandle file = OpenFileChecked(path.c_str(), &ofs, kOfRead | kOfShareDenyWrite, true);
  if (file == plat::kNoFile) return false;
  Windows().SetBusy(true);
  // The topic is removed while szAppFile still holds the old name; SplitPathName below overwrites
  // it.
  RemoveDdeTopic(szAppFile);
  NewApplication();
  SplitPathName(ofs.fullPath.empty() ? path.c_str() : ofs.fullPath.c_str());
  ChangeDirectory(szAppFolder);
  SetDocumentTitle();
  fAppModified = false;
  AddDdeTopic(szAppFile);
  const bool read = AppFileRead(file);
  plat::CurrentEnv()->FileClose(file);
  Windows().SetBusy(false);
  return read;
}

}  // namespace kw
