// The home folder: where KANDEL looks for its help file and libraries.
#include "desktop/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "desktop/desktop_state.h"
#include "desktop/main_window.h"
#include "model/values/date_picture.h"
#include "model/intl/intl.h"
#include "model/core/moniker_heap.h"
#include "platform/test_env.h"
#include "tests/test_util.h"

namespace {

std::string MakeHome(const std::string& dir) {
  kwtest::WriteFileBytes(dir + "KANDEL.EXE", "MZ");
  return dir;
}

std::string NoSlash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

TEST(HomeFolder, IsHomeFolderNeedsTheProgram) {
  std::string dir = kwtest::ScratchDir();
  EXPECT_FALSE(kw::IsHomeFolder(dir));
  EXPECT_FALSE(kw::IsHomeFolder(""));
  MakeHome(dir);
  EXPECT_TRUE(kw::IsHomeFolder(dir));
  EXPECT_TRUE(kw::IsHomeFolder(NoSlash(dir)));
}

TEST(HomeFolder, FolderOfTheProgramNamedKandel) {
  std::string dir = kwtest::ScratchDir();
  CreateDirectoryA((dir + "KANDEL.EXE").c_str(), nullptr);
  EXPECT_FALSE(kw::IsHomeFolder(dir));
}

TEST(HomeFolder, Choice) {
  std::string home = MakeHome(kwtest::ScratchDir());
  std::string other = MakeHome(kwtest::ScratchDir());
  std::string data = kwtest::ScratchDir();
  std::string program = kwtest::ScratchDir();
  // The current folder first, then the setting, then the program's own folder;
  // the result always ends in "\".
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(home), NoSlash(other), program), home);
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(data), NoSlash(other), program), other);
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(data), "", NoSlash(program)), program);
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(data), NoSlash(data), program), program);
}

// A relative HomeDir is taken as a full path at start-up, so a later change of
// the current folder cannot move where libraries are loaded from.
TEST(HomeFolder, RelativeSettingBecomesFullPath) {
  std::string base = kwtest::ScratchDir();
  std::string sub = base + "KW";
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  MakeHome(sub + "\\");
  char old[MAX_PATH];
  GetCurrentDirectoryA(sizeof old, old);
  ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
  std::string found = kw::FindHomeFolder(NoSlash(base), "KW", "C:\\");
  SetCurrentDirectoryA(old);
  EXPECT_EQ(found, sub + "\\");
}

// Start-up and the main window's end, in this process: every mode's menu and
// keys are there, the international settings follow WIN.INI, a mode switch
// swaps menu and keys, and the end frees every menu and pen once, whichever
// menu is attached, and asks the loop to stop.
TEST(StartUp, MenusAndObjectsFromStartToEnd) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  // Any message box is recorded and answered instead of waiting for a user.
  plat::ScopedTestEnv env;
  env->SetDefaultAnswer(IDOK);
  // As the entry function does: start-up runs with the heap locked.
  kw::MonikerLockAll();
  HWND main = kw::InitInstance(self, nullptr, "", SW_SHOWNORMAL);
  kw::MonikerUnlockAll();
  ASSERT_TRUE(main);
  EXPECT_TRUE(env->boxes().empty()) << env->boxes()[0].text;
  kw::DesktopState& d = kw::gDesktop;
  EXPECT_EQ(kw::MainWindow(), main);
  for (int m = 0; m < kw::kModeCount; ++m) {
    EXPECT_TRUE(IsMenu(d.ahMenu[m])) << m;
    EXPECT_TRUE(d.ahAccel[m]) << m;
  }
  EXPECT_EQ(GetMenu(main), d.ahMenu[kw::kModeRun]);
  EXPECT_EQ(d.hAccelCurrent, d.ahAccel[kw::kModeRun]);

  // The cell is the system fixed font's.
  HDC dc = GetDC(main);
  SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  ReleaseDC(main, dc);
  EXPECT_EQ(kw::gShell.cxCell, tm.tmAveCharWidth);
  EXPECT_EQ(kw::gShell.cyCell, tm.tmHeight + tm.tmExternalLeading);

  // International settings: read at start-up, again when [intl] changes (or
  // an unnamed section), not for another section.
  env->UseMemoryProfile();
  env->SetProfile("WIN.INI", "intl", "sDecimal", ",");
  env->SetProfile("WIN.INI", "intl", "sShortDate", "d.M.yyyy");
  char date[40] = "";
  ASSERT_TRUE(kw::DateShortPicture());
  kw::DateFormatPicture(kw::DateShortPicture(), date, sizeof date, 5, 3, 1991, true);
  EXPECT_STREQ(date, "3/5/1991");
  SendMessageA(main, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"));
  EXPECT_STREQ(kw::Intl().szDecimal, ".");
  SendMessageA(main, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("Intl"));
  EXPECT_STREQ(kw::Intl().szDecimal, ",");
  kw::DateFormatPicture(kw::DateShortPicture(), date, sizeof date, 5, 3, 1991, true);
  EXPECT_STREQ(date, "5.3.1991");
  env->SetProfile("WIN.INI", "intl", "sDecimal", ".");
  SendMessageA(main, WM_WININICHANGE, 0, 0);
  EXPECT_STREQ(kw::Intl().szDecimal, ".");
  env->SetProfile("WIN.INI", "intl", "sDecimal", ",");
  SendMessageA(main, kw::kMsgReloadIntlSettings, 0, 0);
  EXPECT_STREQ(kw::Intl().szDecimal, ",");

  kw::SetInterfaceMode(kw::kModeStackTool);
  EXPECT_EQ(GetMenu(main), d.ahMenu[kw::kModeStackTool]);
  EXPECT_EQ(d.hAccelCurrent, d.ahAccel[kw::kModeStackTool]);

  HMENU menus[kw::kModeCount];
  std::copy(std::begin(d.ahMenu), std::end(d.ahMenu), menus);
  HGDIOBJ pens[] = {d.hPen2, d.hPen3, d.hPen4, d.hpenMenuInverse, d.hpenCaptionDotted, d.hpenCaptionSolid};
  HGDIOBJ brushes[] = {d.hbrCaption, d.hbrTreeCaption, d.hbrMenu, d.hbrWindow, d.hbrOverride};
  for (HGDIOBJ o : pens) EXPECT_EQ(GetObjectType(o), static_cast<DWORD>(OBJ_PEN));
  for (HGDIOBJ o : brushes) EXPECT_EQ(GetObjectType(o), static_cast<DWORD>(OBJ_BRUSH));

  DestroyWindow(main);
  for (int m = 0; m < kw::kModeCount; ++m) EXPECT_FALSE(IsMenu(menus[m])) << m;
  for (HGDIOBJ o : pens) EXPECT_EQ(GetObjectType(o), 0u);
  for (HGDIOBJ o : brushes) EXPECT_EQ(GetObjectType(o), 0u);
  MSG msg;
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) quit = true;
  EXPECT_TRUE(quit);
  kw::hMainWnd = nullptr;
}

}  // namespace
