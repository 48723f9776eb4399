/*
 * Finds another process's windows by polling: a wait repeats EnumWindows until a callback accepts
 * a window or the timeout passes, and hands back null on timeout. Dialog searches carry their
 * criteria and their result in one FindDialog, which the callback fills in. Input goes to the
 * found windows as messages, so a caller waits for a window first, then reads or sets its
 * controls, then clicks. The free functions prepare the install folder, clear and read back the
 * profile keys and the group, and store screenshots.
 */
#include "tests/install/install_driver.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdlib>
#include <vector>

#include "platform/env.h"
#include "tests/test_util.h"

namespace kwinst {
namespace {

struct FindDialog {
  DWORD pid;
  int id;            // a control it holds, or -1
  std::string text;  // a text it shows, or ""
  HWND found;
};

// Tests run from cheap to costly, and returning TRUE passes on to the next window. "#32770" is the
// system's dialog class, which message boxes share, so both kinds are found here.
BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lp) {
  auto* f = reinterpret_cast<FindDialog*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != f->pid || !IsWindowVisible(hwnd) || kwgui::ClassOf(hwnd) != "#32770") return TRUE;
  if (f->id >= 0 && !GetDlgItem(hwnd, f->id)) return TRUE;
  if (!f->text.empty()) {
    bool says = false;
    // Only direct children are looked at, and the text must match whole, not in part.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child && !says; child = GetWindow(child, GW_HWNDNEXT))
      says = kwgui::TextOf(child) == f->text;
    if (!says) return TRUE;
  }
  f->found = hwnd;
  return FALSE;
}

// Takes f by value, so its address stays valid for the callbacks and each wait starts with the
// caller's null result.
HWND WaitFound(FindDialog f, int timeoutMs) {
  kwgui::WaitFor(
      [&] {
        EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&f));
        return f.found != nullptr;
      },
      timeoutMs);
  return f.found;
}

// Top-level windows titled "Kandelwick" of other programs than the
// installer's: the Program Manager's view of the group.
bool IsGroupView(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid != GetCurrentProcessId() && IsWindowVisible(hwnd) && kwgui::TextOf(hwnd) == "Kandelwick" &&
         kwgui::ClassOf(hwnd) != "KandelwickInstallClass";
}

BOOL CALLBACK FindGroupViewProc(HWND hwnd, LPARAM lp) {
  if (!IsGroupView(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(lp) = hwnd;
  return FALSE;
}

// Returns TRUE even after a hit, so that several open views are all asked to close. The message is
// posted, and nothing here waits for them to go.
BOOL CALLBACK CloseGroupViewProc(HWND hwnd, LPARAM) {
  if (IsGroupView(hwnd)) PostMessageA(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

std::string ShotFolder() {
  const char* tmp = std::getenv("KW_TEST_TMP");
  std::string dir = kwgui::WinPath(tmp ? tmp : "C:\\TEMP") + "\\install-shots";
  // The parent has to come first, as the second call makes a folder inside it. Without KW_TEST_TMP
  // the shots go to C:\TEMP\install-shots\.
  plat::SystemEnv()->DirCreate(kwgui::WinPath(tmp ? tmp : "C:\\TEMP").c_str());
  plat::SystemEnv()->DirCreate(dir.c_str());
  return dir + "\\";
}

}  // namespace

void CopyInstallFolder(const std::string& dir) {
  std::string from = kwgui::WinPath(KW_INSTALL_FOLDER) + "\\";
  std::vector<plat::DirEntry> entries;
  // A failed ASSERT leaves only this function; the caller runs on unless it checks for the failure
  // itself.
  ASSERT_EQ(plat::SystemEnv()->DirSearch((from + "*").c_str(), 0, &entries), 0) << from;
  for (const plat::DirEntry& e : entries)
    ASSERT_TRUE(CopyFileA((from + e.name).c_str(), (dir + e.name).c_str(), FALSE)) << e.name;
}

void ForgetInstallations() {
  // A null key deletes the whole section, while the two calls below name a key and delete just
  // that one, leaving the rest of their sections.
  WriteProfileStringA("Brelvan Engine", nullptr, nullptr);
  WriteProfileStringA("Extensions", "kwd", nullptr);
  WriteProfileStringA("Kandelwick", "HomeDir", nullptr);
  EnumWindows(CloseGroupViewProc, 0);
  kwtest::RemoveTree(GroupFolder());
}

std::string GroupFolder() {
  char programs[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs);
  return std::string(programs) + "\\Kandelwick";
}

std::string ItemTarget(const std::string& lnkPath) {
  CoInitialize(nullptr);
  std::string target;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      std::wstring wide(lnkPath.begin(), lnkPath.end());
      char path[MAX_PATH] = {};
      if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(path, sizeof path, nullptr, 0)))
        target = path;
      file->Release();
    }
    // Both interfaces must be released before CoUninitialize closes COM on this thread.
    link->Release();
  }
  CoUninitialize();
  return target;
}

HWND WaitGroupView(int timeoutMs) {
  HWND found = nullptr;
  // A hit makes the callback return FALSE, which EnumWindows returns in turn, ending the wait.
  kwgui::WaitFor([&] { return !EnumWindows(FindGroupViewProc, reinterpret_cast<LPARAM>(&found)) || found; },
                 timeoutMs);
  return found;
}

std::string WinIni(const char* section, const char* key) {
  char value[512] = {};
  GetProfileStringA(section, key, "<none>", value, sizeof value);
  return value;
}

void SaveShot(const std::string& name) { kwgui::CaptureScreen().SaveBmp(ShotFolder() + name + ".bmp"); }

bool Installer::Start(const std::string& folder) { return program_.Start(folder + "INSTALL.EXE", "", folder); }

HWND Installer::WaitDialog(int id, int timeoutMs) const {
  return WaitFound({program_.pid(), id, "", nullptr}, timeoutMs);
}

HWND Installer::WaitDialogSaying(const std::string& text, int timeoutMs) const {
  return WaitFound({program_.pid(), -1, text, nullptr}, timeoutMs);
}

HWND Installer::WaitWindow(const char* cls, int timeoutMs) const {
  return program_.WaitWindow(cls, nullptr, timeoutMs);
}

std::string Installer::AnswerBox(int timeoutMs) const {
  HWND box = WaitBox(timeoutMs);
  if (!box) return "<no box>";
  // The text is read before the click, since OK destroys the box.
  std::string text = kwgui::Program::ReadMessageBox(box).text;
  Click(box, IDOK);
  // Without this wait, a second AnswerBox right after could find the same box again instead of the
  // next one.
  WaitGone(box);
  return text;
}

std::string Installer::Text(HWND dlg, int id) {
  // Asked of the control itself: another process's edit keeps its text inside.
  char text[1024] = {};
  SendMessageA(GetDlgItem(dlg, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

void Installer::SetText(HWND dlg, int id, const std::string& text) {
  SendMessageA(GetDlgItem(dlg, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Installer::Click(HWND dlg, int id) {
  // Posted, not sent: a handler that opens a modal box would hold a sent message until that box
  // closed, and the test could never answer it.
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

bool Installer::WaitGone(HWND hwnd, int timeoutMs) {
  // A window that is merely hidden counts as gone too.
  return kwgui::WaitFor([&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); }, timeoutMs);
}

long Installer::WaitExit(int timeoutMs) {
  DWORD code = 0;
  if (!program_.WaitExit(timeoutMs, &code)) return -1;
  return static_cast<long>(code);
}

}  // namespace kwinst
