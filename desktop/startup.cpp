/*
 * Brings the program up and runs its message loop. KandelMain calls InitInstance, which registers
 * the window classes, makes the main window, finds the home folder, loads the menus and
 * accelerators and at last opens what the command line names. The steps lean on each other: the
 * splash needs the shown main window, the menus need the one that came with its class, and the
 * command line may change the current folder, so the home folder is found before. The results go
 * into gDesktop, from which the loop takes the accelerator table.
 */
#include "desktop/startup.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "desktop/app_open.h"
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/file_dialogs.h"
#include "desktop/font_table.h"
#include "desktop/fonts_gdi.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/gdi_objects.h"
#include "desktop/help_window.h"
#include "desktop/hooks.h"
#include "links/dde/dde.h"
#include "links/links.h"
#include "desktop/main_window.h"
#include "desktop/scratchpad.h"
#include "desktop/splash.h"
#include "desktop/tree_window.h"
#include "desktop/win32_windows.h"
#include "desktop/window_procs.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/core/run_dialog.h"
#include "model/formula/scanner.h"
#include "platform/env.h"
#include "resources/string_table.h"

namespace kw {

const char kMainClass[] = "KandelwickClass";
const char kCopyrightClass[] = "KandelwickCopyrightClass";
const char kFormClass[] = "KandelwickFormClass";
const char kFieldClass[] = "KandelwickFieldClass";
const char kNullClass[] = "KandelwickNullClass";
const char kTreeClass[] = "KandelwickTreeClass";
const char kLayoutClass[] = "KandelwickLayoutClass";
const char kStackClass[] = "KandelwickStackClass";
const char kHelpClass[] = "KandelwickHelpClass";

namespace {


// One window class to register. The main class's icon and menu are not in the row;
// RegisterWindowClasses adds them.
struct ClassRow {
  const char* name;
  WNDPROC proc;
  UINT style;
  bool arrow;       // false: no cursor of its own
  int background;   // a COLOR_ index
};

constexpr UINT kRedraw = CS_HREDRAW | CS_VREDRAW;

const ClassRow kClasses[] = {
    {kMainClass, MainWndProc, kRedraw, true, COLOR_APPWORKSPACE},
    {kCopyrightClass, COPYRIGHTWNDPROC, kRedraw, true, COLOR_WINDOW},
    {kFormClass, FORMWNDPROC, kRedraw | CS_DBLCLKS, true, COLOR_WINDOW},
    {kFieldClass, FIELDWNDPROC, kRedraw, true, COLOR_WINDOW},
    {kNullClass, NULLEDITPROC, kRedraw, false, COLOR_WINDOW},
    {kTreeClass, TREEWNDPROC, kRedraw | CS_DBLCLKS, true, COLOR_WINDOW},
    {kLayoutClass, LAYOUTWNDPROC, kRedraw, true, COLOR_WINDOW},
    {kStackClass, STACKWNDPROC, kRedraw, true, COLOR_WINDOW},
    {kHelpClass, HELPWNDPROC, kRedraw, true, COLOR_WINDOW},
};

// Adds the closing backslash only where it is missing. An empty folder stays empty, for a lone "\"
// would mean the root of the drive.
std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  char full[MAX_PATH + 1];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // When the buffer is too small the call returns the size it needs, so n >= sizeof full is a
  // failure and gives an empty path, which IsHomeFolder turns down.
  return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

std::string ProgramFolder() {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return std::string();
  std::string p(path, n);
  std::size_t cut = p.find_last_of('\\');
  return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

// What the message module needs of the windows: menu texts, dialogs, and the
// clean-up of a fatal stop.
void SetItemText(void* menu, unsigned commandId, const char* text) {
  // The id is given twice: once to find the item, once so that it keeps its id under the new text.
  ModifyMenuA(static_cast<HMENU>(menu), commandId, MF_BYCOMMAND | MF_STRING, commandId, text);
}

void* EditMenu() {
  // The bar is read at each call, so the item found belongs to the menu attached at that time;
  // position 1 is the second from the left.
  HMENU bar = GetMenu(MainWindow());
  return bar ? GetSubMenu(bar, 1) : nullptr;
}

std::intptr_t DialogBoxOf(void* instance, const char* templateName, void* owner, void* dialogProc) {
  return DialogBoxParamA(static_cast<HINSTANCE>(instance), templateName, static_cast<HWND>(owner),
                         reinterpret_cast<DLGPROC>(dialogProc), 0);
}

void DestroyMenusAtFatalExit() { DestroyModeMenus(MainWindow()); }

void InstallDesktopServices() {
  // Static because only its address is handed over, and it must stay valid after this function
  // returns.
  static const MenuOps menuOps = {SetItemText, EditMenu};
  SetMenuOps(&menuOps);
  SetDialogBoxFn(DialogBoxOf);
  SetFatalCleanup(FatalCleanupStep::kFonts, FreeAllFonts);
  SetFatalCleanup(FatalCleanupStep::kGdiObjects, DeleteShellGdiObjects);
  SetFatalCleanup(FatalCleanupStep::kMenus, DestroyMenusAtFatalExit);
}

// The forms' windows, fonts and editors, and the fields' formulas, before the
// main window is made (its creation makes the default font).
void InstallForms() {
  InstallWin32Windows();
  InstallGdiFonts();
  InstallFormDesktop();
  InstallFileDialogs();
  InstallTreeWindow();
  FieldConnectFormula();
}

// The five accelerator tables, then the four menus besides the class menu.
bool LoadModeResources(HWND mainWnd) {
  DesktopState& d = gDesktop;
  for (int m = 0; m < kModeCount; ++m) {
    d.ahAccel[m] = LoadAcceleratorsA(d.hAppInstance, kModeResourceNames[m]);
    if (!d.ahAccel[m]) return false;
  }
  d.hAccelCurrent = d.ahAccel[kModeRun];
  // Works only before the main window gets another menu: what is attached now is the class menu
  // DFFORM.
  d.ahMenu[kModeRun] = GetMenu(mainWnd);
  if (!d.ahMenu[kModeRun]) return false;
  for (int m = kModeRun + 1; m < kModeCount; ++m) {
    d.ahMenu[m] = LoadMenuA(d.hAppInstance, kModeResourceNames[m]);
    if (!d.ahMenu[m]) return false;
  }
  d.mode = kModeRun;
  return true;
}

void OpenFromCommandLine(const char* commandLine) {
  std::string line = commandLine ? commandLine : "";
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return;
  line.erase(0, start);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  // A folder (quoted or not) only becomes the current folder.
  std::string folder = line;
  if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
  // 0 means the folder was entered, and then there is nothing to open. For "C:\My Data" in quotes
  // the folder tried is C:\My Data, while OpenAppByName would get the line with its quotes.
  if (ChangeDirectory(folder.c_str()) == 0) return;
  if (!OpenAppByName(line.c_str())) return;
  RemoveSplash();
  ShowOpenedApplication();
}

}  // namespace

bool RegisterWindowClasses(HINSTANCE instance) {
  for (const ClassRow& row : kClasses) {
    WNDCLASSA wc{};
    wc.style = row.style;
    wc.lpfnWndProc = row.proc;
    wc.hInstance = instance;
    wc.hCursor = row.arrow ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    // Windows expects the colour index plus one here, because index 0 would otherwise look like no
    // brush at all.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(row.background + 1));
    wc.lpszClassName = row.name;
    if (row.proc == MainWndProc) {
      wc.hIcon = LoadIconA(instance, "DFICON");
      wc.lpszMenuName = "DFFORM";
    }
    if (!RegisterClassA(&wc)) return false;
  }
  return true;
}

bool IsHomeFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::string path = WithBackslash(folder) + "KANDEL.EXE";
  unsigned attributes = 0;
  return plat::CurrentEnv()->FileAttributes(path.c_str(), &attributes) == 0 &&
         (attributes & plat::kAttrDirectory) == 0;
}

std::string FindHomeFolder(const std::string& currentFolder, const std::string& homeDirSetting,
                           const std::string& programFolder) {
  if (IsHomeFolder(currentFolder)) return WithBackslash(currentFolder);
  std::string setting = FullPath(homeDirSetting);
  if (IsHomeFolder(setting)) return WithBackslash(setting);
  // The last resort is not tested. With a current folder D:\Data that lacks the program and no
  // HomeDir, the setting stays empty, fails the test, and the program's own folder is taken.
  return WithBackslash(programFolder);
}

HWND InitInstance(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showState) {
  DesktopState& d = gDesktop;
  d.nCloseState = kCloseOpen;
  if (!previous && !RegisterWindowClasses(instance)) return nullptr;
  InstallForms();

  d.hAppInstance = instance;
  char untitled[64];
  StringLoad(1504, untitled, sizeof untitled);
  std::string title = std::string(kAppCaption) + untitled;
  HWND mainWnd = CreateWindowExA(0, kMainClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 instance, nullptr);
  if (!mainWnd) return nullptr;
  hMainWnd = mainWnd;
  hMsgOwnerWnd = mainWnd;
  InstallDesktopServices();

  if (!StringsInit()) return nullptr;

  std::string current;
  plat::CurrentEnv()->CurrentDir(&current);
  std::string setting = plat::CurrentEnv()->ProfileGet("WIN.INI", "Kandelwick", "HomeDir", "");
  std::string home = FindHomeFolder(current, setting, ProgramFolder());
  home.copy(d.szHomeFolder, sizeof d.szHomeFolder - 1);
  // copy writes no closing zero, so it is set here; a longer path is cut to fit.
  d.szHomeFolder[std::min(home.size(), sizeof d.szHomeFolder - 1)] = 0;

  // A plain SW_SHOW is turned into maximised; other states pass unchanged. It comes before
  // ShowSplash, which measures the client area.
  ShowWindow(mainWnd, showState == SW_SHOW ? SW_SHOWMAXIMIZED : showState);
  UpdateWindow(mainWnd);
  ShowSplash();

  if (InitDde(instance, "KandelwickDdeClass") != 0) return nullptr;

  if (!LoadModeResources(mainWnd)) {
    ShowMessage(2997);
    return nullptr;
  }

  CreateScratchpad(mainWnd);
  SetDdeServiceName(kAppCaption, "KANDEL", mainWnd);
  SendMessageA(mainWnd, kMsgReloadIntlSettings, 0, 0);
  NameTableInit();
  LinksStart();
  CreateHelpWindow(mainWnd);
  ResetEditor();
  OpenFromCommandLine(commandLine);
  // The scanner starts in the state [intl] selects.
  ScanBegin(nullptr, nullptr, 0);
  return mainWnd;
}

int KandelMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showState) {
  MonikerLockAll();
  // A program that could not start tells its caller so.
  if (!InitInstance(instance, previous, commandLine, showState)) return 1;
  // The monikers stay locked for the whole start-up; the loop runs without this lock.
  MonikerUnlockAll();
  MSG msg;
  for (;;) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) break;
    // GetMessageA can return -1, so the result is no plain true or false: 0 is the quit message,
    // below 0 an error.
    if (got < 0) return 1;
    // The table is read for each message, so a new one takes effect with the next key. A key it
    // uses goes no further, or it would also arrive as a character.
    if (!TranslateAcceleratorA(MainWindow(), gDesktop.hAccelCurrent, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace kw
