// INSTALL.EXE under Wine, driven through its dialogs as a user would, with
// Wine's own Program Manager service as the peer: what it copies, the WIN.INI
// keys and the group it leaves, the README viewer, and the messages of the
// cases that fail. The prefix is made new for every run of this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "install/install_ids.h"
#include "tests/install/install_driver.h"
#include "tests/test_util.h"

namespace {

using kwinst::Installer;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

ULARGE_INTEGER WriteTime(const std::string& path) {
  FILETIME t{};
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    GetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
  }
  ULARGE_INTEGER u;
  u.LowPart = t.dwLowDateTime;
  u.HighPart = t.dwHighDateTime;
  return u;
}

constexpr char kCompleted[] = "Kandelwick installation is completed.";
constexpr char kExists[] = "Kandelwick is already installed in the directory you selected.";
constexpr char kCannotCreate[] = "The Kandelwick Installation Directory cannot be created.";

class InstallGui : public ::testing::Test {
 protected:
  void SetUp() override {
    kwinst::ForgetInstallations();
    disk = kwtest::ScratchDir();
    kwinst::CopyInstallFolder(disk);
  }
  void TearDown() override { kwinst::ForgetInstallations(); }

  // Starts the installer from the disk folder and enters folder in its first dialog.
  void StartAndEnter(Installer& setup, const std::string& folder) {
    ASSERT_TRUE(setup.Start(disk));
    HWND start = setup.WaitDialog(IDC_FOLDER);
    ASSERT_TRUE(start) << "no INSTALL_START";
    Installer::SetText(start, IDC_FOLDER, folder);
    Installer::Click(start, IDC_CONTINUE);
  }
  // From KWCOPYFILES on: copies, then answers INSTALL_END with Cancel README.
  void CopyAndFinish(Installer& setup) {
    HWND copy = setup.WaitDialog(IDC_TARGET_TEXT);
    ASSERT_TRUE(copy) << "no KWCOPYFILES";
    Installer::Click(copy, IDC_CONTINUE);
    HWND end = setup.WaitDialogSaying(kCompleted);
    ASSERT_TRUE(end) << "no INSTALL_END";
    Installer::Click(end, IDC_CANCEL);
    EXPECT_EQ(setup.WaitExit(), 0);
    CloseGroupView();
  }
  // The Program Manager shows the group it made (a program of its own starts
  // for it): closed before the next test uses the screen.
  static void CloseGroupView() {
    HWND view = kwinst::WaitGroupView();
    ASSERT_TRUE(view) << "ShowGroup showed no group";
    PostMessageA(view, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kwgui::WaitFor([&] { return !IsWindow(view); }, 10000));
  }
  // The files of the install folder, as the build made them.
  static std::string Built(const char* name) {
    return kwtest::ReadFileBytes(kwgui::WinPath(KW_INSTALL_FOLDER) + "\\" + name);
  }
  void ExpectInstalledIn(const std::string& target) {
    EXPECT_EQ(kwtest::ReadFileBytes(target + "KANDEL.EXE"), Built("KWMASTER.EXE"));
    for (const char* name : {"BRELVCOR.DLL", "WBTRCALL.DLL", "WBTRVDEF.DLL", "LOAN.KWD"})
      EXPECT_EQ(kwtest::ReadFileBytes(target + name), Built(name)) << name;
    EXPECT_EQ(kwtest::ReadFileBytes(target + "README.TXT"), Built("README.TXT"));
  }
  void ExpectNothingWritten() {
    EXPECT_EQ(kwinst::WinIni("Kandelwick", "HomeDir"), "<none>");
    EXPECT_EQ(kwinst::WinIni("Extensions", "kwd"), "<none>");
    EXPECT_FALSE(Exists(kwinst::GroupFolder()));
  }

  std::string disk;  // the folder installed from
};

// The splash picture stands in the middle of the installer's backdrop; rows
// above the dialog are compared with the picture itself.
void ExpectSplashDrawn(HWND main) {
  HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(nullptr, KW_SPLASH_BMP, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_TRUE(bmp);
  BITMAP bm{};
  GetObjectA(bmp, sizeof bm, &bm);
  RECT client;
  GetClientRect(main, &client);
  POINT at{(client.right - bm.bmWidth) / 2, (client.bottom - bm.bmHeight) / 2};
  ClientToScreen(main, &at);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  int mismatches = 0;
  kwgui::Screenshot shot;
  bool drawn = kwgui::WaitFor(
      [&] {
        shot = kwgui::CaptureScreen();
        mismatches = 0;
        for (int y = 2; y < 50; y += 5)
          for (int x = 2; x < bm.bmWidth - 2; x += 9) {
            COLORREF c = GetPixel(dc, x, y);
            std::uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            if (shot.At(at.x + x, at.y + y) != want) ++mismatches;
          }
        return mismatches == 0;
      },
      5000);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  EXPECT_TRUE(drawn) << mismatches << " pixels of the splash differ";
}

// The rows of the viewer's client area from y to y + h.
std::vector<std::uint32_t> Band(const kwgui::Screenshot& shot, HWND viewer, int y, int h) {
  RECT client;
  GetClientRect(viewer, &client);
  POINT origin{0, 0};
  ClientToScreen(viewer, &origin);
  std::vector<std::uint32_t> out;
  for (int row = y; row < y + h; ++row)
    for (int x = 0; x < client.right; ++x) out.push_back(shot.At(origin.x + x, origin.y + row));
  return out;
}

std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A fresh prefix installs by keyboard into the folder offered, reads its
// README, and is left with the files, the settings, the association and the
// group; the installed program starts from there.
TEST_F(InstallGui, AFreshPrefixInstallsByKeyboard) {
  kwtest::RemoveTree("C:\\KANDEL");
  Installer setup;
  ASSERT_TRUE(setup.Start(disk));

  HWND main = setup.WaitWindow("KandelwickInstallClass");
  ASSERT_TRUE(main);
  RECT mr;
  GetWindowRect(main, &mr);
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN), cap = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(mr.left, -1);
  EXPECT_EQ(mr.top, -cap) << "the caption lies above the screen";
  EXPECT_EQ(mr.right - mr.left, cx + 2);
  EXPECT_EQ(mr.bottom - mr.top, cy + cap + 1);
  EXPECT_EQ(kwgui::TextOf(main), "");

  HWND start = setup.WaitDialog(IDC_FOLDER);
  ASSERT_TRUE(start);
  EXPECT_EQ(kwgui::TextOf(start), "Kandelwick Installation");
  EXPECT_EQ(Installer::Text(start, IDC_FOLDER), "C:\\KANDEL") << "no KANDEL.EXE anywhere yet";
  EXPECT_EQ(GetWindow(start, GW_OWNER), main);
  ExpectSplashDrawn(main);
  kwinst::SaveShot("1-install-start");
  ASSERT_TRUE(kwgui::BringToFront(start));
  kwgui::PressKey('N', {VK_MENU});  // Co&ntinue

  HWND copy = setup.WaitDialog(IDC_TARGET_TEXT);
  ASSERT_TRUE(copy);
  EXPECT_EQ(Installer::Text(copy, IDC_TARGET_TEXT), "C:\\KANDEL");
  kwinst::SaveShot("2-kwcopyfiles");
  ASSERT_TRUE(kwgui::BringToFront(copy));
  kwgui::PressKey('N', {VK_MENU});

  HWND end = setup.WaitDialogSaying(kCompleted);
  ASSERT_TRUE(end);
  // Wine's Program Manager shows the group in a window of a program it
  // starts, which comes up on top whenever it is ready: waited for here, so
  // that it takes no key meant for the README viewer.
  HWND view = kwinst::WaitGroupView();
  ASSERT_TRUE(view) << "ShowGroup showed no group";
  RECT gr;
  GetWindowRect(view, &gr);
  // Its picture for the record: once the item's name is drawn in the list.
  kwgui::WaitFor(
      [&] {
        kwgui::Screenshot shot = kwgui::CaptureScreen();
        for (int y = gr.top + 100; y < gr.top + 140 && y < shot.height; ++y)
          for (int x = gr.left + 160; x < gr.left + 300 && x < shot.width; ++x)
            if (x >= 0 && y >= 0 && shot.At(x, y) == 0) return true;
        return false;
      },
      5000);
  kwinst::SaveShot("3-group");
  ASSERT_TRUE(kwgui::BringToFront(end));
  kwinst::SaveShot("4-install-end");
  kwgui::PressKey(VK_RETURN);  // View README

  HWND viewer = setup.WaitWindow("KandelwickInstallReadmeClass");
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(kwgui::WaitFor([&] { return IsWindowVisible(viewer) != FALSE; }, 5000));
  EXPECT_EQ(kwgui::TextOf(viewer), "Kandelwick Installation - README.TXT");
  EXPECT_EQ(GetWindow(viewer, GW_OWNER), main);
  RECT vr;
  GetWindowRect(viewer, &vr);
  EXPECT_EQ(vr.left, 0);
  EXPECT_EQ(vr.top, 0);
  EXPECT_EQ(vr.right, cx);
  EXPECT_EQ(vr.bottom, cy);
  LONG style = GetWindowLongA(viewer, GWL_STYLE);
  EXPECT_EQ(style & (WS_VSCROLL | WS_THICKFRAME | WS_POPUP), WS_VSCROLL | WS_THICKFRAME | WS_POPUP);

  // The first line stands half a line down, in the window's text colour, and
  // no line reaches into the right margin.
  HDC dc = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, oldFont);
  ReleaseDC(nullptr, dc);
  int lineHeight = tm.tmHeight + tm.tmExternalLeading;
  RECT client;
  GetClientRect(viewer, &client);
  kwgui::Screenshot first;
  std::uint32_t ink = Rgb(GetSysColor(COLOR_WINDOWTEXT)), paper = Rgb(GetSysColor(COLOR_WINDOW));
  ASSERT_TRUE(kwgui::WaitFor(
      [&] {
        first = kwgui::CaptureScreen();
        std::vector<std::uint32_t> line = Band(first, viewer, lineHeight / 2, lineHeight);
        return std::count(line.begin(), line.end(), ink) > 20;
      },
      5000))
      << "no text on the first line";
  std::vector<std::uint32_t> above = Band(first, viewer, 0, lineHeight / 2);
  EXPECT_EQ(std::count(above.begin(), above.end(), paper), static_cast<long>(above.size()));
  int rightMargin = tm.tmAveCharWidth / 2;
  for (int y = 0; y + rightMargin < client.bottom; y += 3) {
    POINT p{client.right - rightMargin, y};
    ClientToScreen(viewer, &p);
    for (int x = 0; x < rightMargin; ++x) ASSERT_EQ(first.At(p.x + x, p.y), paper) << "a line wider than the window";
  }
  kwinst::SaveShot("5-readme");

  // End brings the last line to the top; Home back to the start.
  ASSERT_TRUE(kwgui::BringToFront(viewer));
  kwgui::PressKey(VK_END);
  // Waited for whole: a picture taken while the window repaints shows half of each.
  long inkOnFirst = 0, inkBelow = 0;
  EXPECT_TRUE(kwgui::WaitFor(
      [&] {
        kwgui::Screenshot last = kwgui::CaptureScreen();
        std::vector<std::uint32_t> top = Band(last, viewer, lineHeight / 2, lineHeight);
        std::vector<std::uint32_t> below = Band(last, viewer, lineHeight / 2 + lineHeight, client.bottom / 2);
        inkOnFirst = std::count(top.begin(), top.end(), ink);
        inkBelow = static_cast<long>(below.size()) - std::count(below.begin(), below.end(), paper);
        return inkOnFirst > 20 && inkBelow == 0 &&
               Band(last, viewer, 0, client.bottom) != Band(first, viewer, 0, client.bottom);
      },
      5000))
      << "the last line stands alone at the top: " << inkOnFirst << " ink on it, " << inkBelow << " below";
  kwinst::SaveShot("6-readme-end");
  kwgui::PressKey(VK_HOME);
  EXPECT_TRUE(kwgui::WaitFor(
      [&] { return Band(kwgui::CaptureScreen(), viewer, 0, client.bottom) == Band(first, viewer, 0, client.bottom); },
      5000));
  kwgui::PressKey(VK_ESCAPE);  // closes the viewer, and the viewer the installer
  EXPECT_EQ(setup.WaitExit(), 0);

  // What the installation left.
  ExpectInstalledIn("C:\\KANDEL\\");
  EXPECT_FALSE(Exists("C:\\KANDEL\\KWMASTER.EXE"));
  EXPECT_FALSE(Exists("C:\\KANDEL\\INSTALL.EXE"));
  EXPECT_FALSE(Exists("C:\\KANDEL\\KWFILES.LST"));
  // A copy keeps its source's time, to the second (DOS kept two).
  ULARGE_INTEGER from = WriteTime(disk + "BRELVCOR.DLL"), to = WriteTime("C:\\KANDEL\\BRELVCOR.DLL");
  EXPECT_EQ(from.QuadPart / 10000000, to.QuadPart / 10000000);
  EXPECT_EQ(kwinst::WinIni("Kandelwick", "HomeDir"), "c:\\kandel\\");
  EXPECT_EQ(kwinst::WinIni("Extensions", "kwd"), "c:\\kandel\\kandel.exe ^.kwd");
  EXPECT_EQ(kwinst::WinIni("Brelvan Engine", "NetNamePath"), "C:\\");
  EXPECT_EQ(kwinst::WinIni("Brelvan Engine", "UserName"), "Kandel");
  EXPECT_EQ(kwinst::WinIni("Brelvan Engine", "MaxTables"), "16");
  EXPECT_EQ(GetProfileIntA("Brelvan Engine", "NetType", 0), 5);
  EXPECT_EQ(GetProfileIntA("Brelvan Engine", "MaxFiles", 0), 16);

  // Wine's Program Manager made the group with the program's item and shows it.
  std::string item = kwinst::GroupFolder() + "\\Kandelwick.lnk";
  ASSERT_TRUE(Exists(item)) << item;
  EXPECT_EQ(Lower(kwinst::ItemTarget(item)), "c:\\kandel\\kandel.exe");
  CloseGroupView();

  // The installed program starts from its folder and opens the sample there.
  kwgui::Program kandel;
  ASSERT_TRUE(kandel.Start("C:\\KANDEL\\KANDEL.EXE", "LOAN", "C:\\KANDEL"));
  HWND kandelMain = kandel.WaitWindow("KandelwickClass", "Kandelwick - LOAN.KWD");
  ASSERT_TRUE(kandelMain) << "the installed KANDEL.EXE did not open the sample";
  kwinst::SaveShot("7-kandel");
  PostMessageA(kandelMain, WM_CLOSE, 0, 0);
  DWORD code = 99;
  ASSERT_TRUE(kandel.WaitExit(10000, &code));
  EXPECT_EQ(code, 0u);
  kwtest::RemoveTree("C:\\KANDEL");
}

// A folder with blanks: the group's item and the association are given the
// program in quotes, and Wine's Program Manager makes the item.
TEST_F(InstallGui, AFolderWithBlanksIsQuoted) {
  std::string target = Upper(kwtest::ScratchDir() + "My Apps\\");
  Installer setup;
  StartAndEnter(setup, target);
  CopyAndFinish(setup);
  ExpectInstalledIn(target);
  EXPECT_EQ(kwinst::WinIni("Extensions", "kwd"), "\"" + Lower(target) + "kandel.exe\" ^.kwd");
  EXPECT_EQ(kwinst::WinIni("Kandelwick", "HomeDir"), Lower(target));
  std::string item = kwinst::GroupFolder() + "\\Kandelwick.lnk";
  ASSERT_TRUE(Exists(item));
  EXPECT_EQ(Lower(kwinst::ItemTarget(item)), Lower(target) + "kandel.exe");
}

// A folder without a drive, or too long for its files' paths, is refused with
// its message, and the first dialog comes back with the text selected.
TEST_F(InstallGui, AFolderWithoutDriveOrTooLongIsAskedAgain) {
  const struct {
    std::string folder;
    const char* message;
  } cases[] = {
      {"\\kandel", "A drive letter is required with the install directory"},
      {"C:\\" + std::string(244, 'a'), "The install directory is too long. Use at most 246 characters"},
  };
  Installer setup;
  ASSERT_TRUE(setup.Start(disk));
  for (const auto& c : cases) {
    HWND start = setup.WaitDialog(IDC_FOLDER);
    ASSERT_TRUE(start);
    Installer::SetText(start, IDC_FOLDER, c.folder);
    Installer::Click(start, IDC_CONTINUE);
    HWND box = setup.WaitBox();
    ASSERT_TRUE(box);
    kwgui::MessageBoxInfo info = kwgui::Program::ReadMessageBox(box);
    EXPECT_EQ(info.text, c.message);
    EXPECT_EQ(info.caption, "Kandelwick Installation");
    EXPECT_TRUE(GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) << "system modal";
    kwinst::SaveShot(c.folder[0] == '\\' ? "box-307" : "box-311");
    Installer::Click(box, IDOK);
    ASSERT_TRUE(Installer::WaitGone(box));
    start = setup.WaitDialog(IDC_FOLDER);
    ASSERT_TRUE(start);
    std::string shown = Installer::Text(start, IDC_FOLDER);
    EXPECT_EQ(shown, Upper(c.folder));
    DWORD sel = static_cast<DWORD>(SendMessageA(GetDlgItem(start, IDC_FOLDER), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(sel), 0);
    EXPECT_EQ(HIWORD(sel), shown.size()) << "the whole text is selected";
  }
  // The longest folder that fits is taken.
  std::string longest = "C:\\" + std::string(243, 'B');
  HWND start = setup.WaitDialog(IDC_FOLDER);
  Installer::SetText(start, IDC_FOLDER, longest);
  Installer::Click(start, IDC_CONTINUE);
  HWND copy = setup.WaitDialog(IDC_TARGET_TEXT);
  ASSERT_TRUE(copy) << "a folder of 246 characters is refused";
  EXPECT_EQ(Installer::Text(copy, IDC_TARGET_TEXT), longest);
  Installer::Click(copy, IDC_CANCEL);
  EXPECT_EQ(setup.AnswerBox(),
            "Install has been cancelled. Delete the incomplete system from your installation directory -- " +
                longest + "\\");
  EXPECT_EQ(setup.WaitExit(), 0);
  kwtest::RemoveTree(longest);
  ExpectNothingWritten();
}

// KANDEL.EXE already in the folder: Change Directory asks again, Cancel
// stops, Continue installs over it.
TEST_F(InstallGui, AnExistingInstallationIsAskedAbout) {
  std::string target = kwtest::ScratchDir() + "OLD";
  CreateDirectoryA(target.c_str(), nullptr);
  kwtest::WriteFileBytes(target + "\\KANDEL.EXE", "old program");
  for (int answer : {IDC_CHANGE_FOLDER, IDC_CANCEL, IDC_CONTINUE_EXISTING}) {
    Installer setup;
    StartAndEnter(setup, target);
    HWND exists = setup.WaitDialogSaying(kExists);
    ASSERT_TRUE(exists) << answer;
    if (answer == IDC_CHANGE_FOLDER) kwinst::SaveShot("kwexists");
    Installer::Click(exists, answer);
    if (answer == IDC_CHANGE_FOLDER) {
      HWND start = setup.WaitDialog(IDC_FOLDER);
      ASSERT_TRUE(start);
      EXPECT_EQ(Installer::Text(start, IDC_FOLDER), Upper(target));
      Installer::Click(start, IDC_CANCEL);
    }
    if (answer != IDC_CONTINUE_EXISTING) {
      EXPECT_EQ(setup.WaitExit(), 0) << answer;
      EXPECT_EQ(kwtest::ReadFileBytes(target + "\\KANDEL.EXE"), "old program");
      continue;
    }
    CopyAndFinish(setup);
    ExpectInstalledIn(Upper(target) + "\\");
  }
}

// A folder that cannot be made (its parent is missing, or a file has its
// name) is told; Change Directory asks again.
TEST_F(InstallGui, AFolderThatCannotBeMadeIsTold) {
  std::string dir = kwtest::ScratchDir();
  kwtest::WriteFileBytes(dir + "PLAIN", "a file");
  for (const std::string& target : {dir + "NO\\SUCH\\DIR", dir + "PLAIN"}) {
    Installer setup;
    StartAndEnter(setup, target);
    HWND cannot = setup.WaitDialogSaying(kCannotCreate);
    ASSERT_TRUE(cannot) << target;
    kwinst::SaveShot("kwdircreate");
    Installer::Click(cannot, IDC_CHANGE_FOLDER);
    HWND start = setup.WaitDialog(IDC_FOLDER);
    ASSERT_TRUE(start);
    Installer::Click(start, IDC_CANCEL);
    EXPECT_EQ(setup.WaitExit(), 0);
  }
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "PLAIN"), "a file");
  ExpectNothingWritten();
}

// A copy that fails tells why and that the installation is incomplete, and
// never reports it completed; WIN.INI and the group stay untouched.
TEST_F(InstallGui, AFailedCopyIsToldAndCancelsTheInstallation) {
  kwtest::WriteFileBytes(kwtest::ScratchDir() + "SECRET.TXT", "not to be installed");
  const struct {
    const char* list;
    const char* message;
  } cases[] = {
      {"KWMASTER.EXE\r\nMISSING.DLL\r\nREADME.TXT\r\n",
       "Error opening installation file MISSING.DLL. Cannot complete installation"},
      {"KWMASTER.EXE\r\n..\\SECRET.TXT\r\n", "Error reading installation list file. Cannot complete installation"},
  };
  for (const auto& c : cases) {
    kwtest::WriteFileBytes(disk + "KWFILES.LST", c.list);
    std::string target = Upper(kwtest::ScratchDir() + "TARGET\\");
    Installer setup;
    StartAndEnter(setup, target);
    HWND copy = setup.WaitDialog(IDC_TARGET_TEXT);
    ASSERT_TRUE(copy);
    Installer::Click(copy, IDC_CONTINUE);
    EXPECT_EQ(setup.AnswerBox(), c.message);
    EXPECT_EQ(setup.AnswerBox(),
              "Install has been cancelled. Delete the incomplete system from your installation directory -- " +
                  target);
    EXPECT_EQ(setup.WaitExit(), 0);
    EXPECT_FALSE(Exists(target + "README.TXT"));
    EXPECT_FALSE(Exists(target + "SECRET.TXT"));
    ExpectNothingWritten();
  }
}

// Alt+C while the files are copied cancels the copy. The key is queued behind
// the press of Continue, so it arrives while the copy runs.
TEST_F(InstallGui, AltCDuringTheCopyCancels) {
  std::string target = Upper(kwtest::ScratchDir() + "TARGET\\");
  Installer setup;
  StartAndEnter(setup, target);
  HWND copy = setup.WaitDialog(IDC_TARGET_TEXT);
  ASSERT_TRUE(copy);
  Installer::Click(copy, IDC_CONTINUE);
  PostMessageA(GetDlgItem(copy, IDC_CANCEL), WM_SYSKEYDOWN, 'C', 0x20000000);
  EXPECT_EQ(setup.AnswerBox(),
            "Install has been cancelled. Delete the incomplete system from your installation directory -- " + target);
  EXPECT_EQ(setup.WaitExit(), 0);
  EXPECT_FALSE(Exists(target + "KANDEL.EXE"));
  ExpectNothingWritten();
}

// Installing into the folder installed from, named another way than the
// system names it: only KANDEL.EXE is written, and every file there stays whole.
TEST_F(InstallGui, IntoTheFolderItRunsFrom) {
  Installer setup;
  StartAndEnter(setup, Lower(disk));
  CopyAndFinish(setup);
  EXPECT_EQ(kwtest::ReadFileBytes(disk + "KANDEL.EXE"), Built("KWMASTER.EXE"));
  for (const char* name :
       {"KWMASTER.EXE", "BRELVCOR.DLL", "WBTRCALL.DLL", "WBTRVDEF.DLL", "LOAN.KWD", "README.TXT", "KWFILES.LST",
        "INSTALL.EXE"})
    EXPECT_EQ(kwtest::ReadFileBytes(disk + name), Built(name)) << name;
  EXPECT_EQ(kwinst::WinIni("Kandelwick", "HomeDir"), Lower(disk));
}

TEST_F(InstallGui, ASecondCopyEndsAtOnce) {
  Installer setup;
  ASSERT_TRUE(setup.Start(disk));
  HWND start = setup.WaitDialog(IDC_FOLDER);
  ASSERT_TRUE(start);
  Installer second;
  ASSERT_TRUE(second.Start(disk));
  EXPECT_EQ(second.WaitExit(), 0);
  Installer::Click(start, IDC_CANCEL);
  EXPECT_EQ(setup.WaitExit(), 0);
}

// A README.TXT of 32768 bytes or more is not shown: the installer ends as if
// Cancel README had been chosen.
TEST_F(InstallGui, AReadmeTooLongIsNotShown) {
  kwtest::WriteFileBytes(disk + "README.TXT", std::string(32768, 'x'));
  Installer setup;
  StartAndEnter(setup, Upper(kwtest::ScratchDir() + "TARGET"));
  HWND copy = setup.WaitDialog(IDC_TARGET_TEXT);
  ASSERT_TRUE(copy);
  Installer::Click(copy, IDC_CONTINUE);
  HWND end = setup.WaitDialogSaying(kCompleted);
  ASSERT_TRUE(end);
  Installer::Click(end, IDC_CONTINUE);
  EXPECT_EQ(setup.WaitExit(), 0);
  CloseGroupView();
}

}  // namespace
