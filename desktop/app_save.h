// The document's commands that ask the user: Open and Save As through their
// file dialogs, Save, and the save question before the application is
// closed, cleared or replaced. A save writes a new file beside the old one
// and replaces it only when the whole write succeeded; a failed or
// cancelled save leaves the application marked modified and is reported as
// such, so that nothing asked to be kept is discarded.
#pragma once

#include <string>

namespace kw {

// The file dialogs as these commands use them; the desktop installs its
// own, tests theirs.
struct FileDialogs {
  // True with the full path of the file chosen to open.
  bool (*chooseOpen)(std::string* path);
  // Starts in folder (with its "\") on name; true with the full path chosen
  // and whether that file exists.
  bool (*chooseSave)(const char* folder, const char* name, std::string* path, bool* exists);
};
void SetFileDialogs(const FileDialogs* dialogs);
// Asked before the document takes a new name (its DDE partners know the
// old one): false stops the save. None installed: nothing to ask.
void SetRenameCheck(bool (*check)(const char* newName, const char* oldName));

// Saves under folder + name, or under the name the Save As dialog gives
// when name is null or empty: 1 saved, 0 cancelled (by the dialog, the
// replace question or the DDE partners), -1 not written (the reason shown).
int SaveApplication(const char* name, const char* folder);
// "Save changes to: <name>" with Yes, No and Cancel: the button pressed; Yes
// saves, and a save that did not happen answers Cancel.
int AskSaveChanges();
// Open: after the save question, the file chosen in the Open dialog is read
// in place of the application; true when read.
bool OpenAppFromDialog();

// The main window's title for the document: "Kandelwick - <name>".
void SetDocumentTitle();

}  // namespace kw
