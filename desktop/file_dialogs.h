// The Open and Save As dialogs (FILEOPEN, FILESAVE) for application files:
// a name edit, the current folder, and for Open the files, folders and
// drives to choose from. Refused names only beep; the dialog stays.
#pragma once

#include <windows.h>

#include <string>

namespace kw {

// True with the full path of an existing file matching spec (or spec's
// default extension appended to what was typed).
bool RunFileOpenDialog(HWND owner, const char* spec, const char* extension, std::string* path);
// Starts with name alone when folder is the current folder, else with the
// whole path; true with the full path and whether that file exists. The
// test of a new name leaves no file behind.
bool RunFileSaveDialog(HWND owner, const char* spec, const char* extension, const char* folder, const char* name,
                       std::string* path, bool* exists);

// Installs them as the document commands' file dialogs, with DDE's
// question before the document is renamed.
void InstallFileDialogs();

}  // namespace kw
