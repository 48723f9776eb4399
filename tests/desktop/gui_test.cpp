// KANDEL under Wine and the X display: its windows after start-up, the menu
// bars of its modes, dispatch and closing, seen from outside the program (and
// through the probe of its test build for what only the program can read).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/core/moniker_heap.h"
#include "tests/desktop/expected_menus.h"
#include "tests/desktop/gui_driver.h"
#include "tests/test_util.h"

namespace {

using kwgui::Program;

constexpr char kTitle[] = "Kandelwick - (Untitled)";

std::string Folder(const std::string& exe) {
  std::string p = kwgui::WinPath(exe);
  return p.substr(0, p.find_last_of('\\') + 1);
}

// Drops the state marks of a dump, leaving texts and ids.
std::string WithoutStates(std::string dump) {
  for (const char* mark : {" [grayed]", " [checked]"})
    for (std::size_t at; (at = dump.find(mark)) != std::string::npos;) dump.erase(at, std::strlen(mark));
  return dump;
}

// The lines of a dump under the popup whose line is header.
std::string PopupOf(const std::string& dump, const std::string& header) {
  std::size_t at = dump.find(header + " >\n");
  if (at == std::string::npos) return "";
  std::size_t from = at + header.size() + 3, to = from;
  while (to < dump.size() && dump.compare(to, 2, "  ") == 0) to = dump.find('\n', to) + 1;
  return dump.substr(from, to - from);
}

class KandelTest : public ::testing::Test {
 protected:
  // Starts exe and waits for its main window.
  HWND Launch(Program& p, const char* exe, const std::string& args = "", const std::string& folder = "",
              int show = -1) {
    EXPECT_TRUE(p.Start(exe, args, folder, show)) << exe;
    HWND main = p.WaitWindow("KandelwickClass", kTitle);
    EXPECT_TRUE(main) << "no main window";
    // The field-help window is the last window start-up makes.
    EXPECT_TRUE(p.WaitWindow("KandelwickHelpClass", nullptr)) << "start-up did not reach the help window";
    return main;
  }
  void CloseAndExpect(Program& p, HWND main, DWORD expected) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    ExpectExit(p, expected);
  }
  // The program ends (within 10 s) with exit code expected.
  static void ExpectExit(Program& p, DWORD expected) {
    DWORD code = 12345;
    ASSERT_TRUE(p.WaitExit(10000, &code)) << "still running";
    EXPECT_EQ(code, expected);
  }
};

// A child's rectangle in its parent's client coordinates.
RECT InParent(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Where the splash stands in the main window, once it is there.
bool SplashRect(HWND main, RECT* client, RECT* splashRect) {
  HWND splash = Program::FindChild(main, "KandelwickCopyrightClass");
  if (!splash) return false;
  GetClientRect(main, client);
  *splashRect = InParent(main, splash);
  return true;
}

TEST_F(KandelTest, WindowsAfterStartUp) {
  Program p;
  HWND main = Launch(p, KANDEL_EXE);
  ASSERT_TRUE(main);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_FALSE(IsZoomed(main)) << "only a plain SW_SHOW start maximises";

  // The splash: centred, a quarter of the free height above it.
  HWND splash = Program::FindChild(main, "KandelwickCopyrightClass");
  ASSERT_TRUE(splash);
  EXPECT_TRUE(IsWindowVisible(splash));
  RECT client, sr;
  ASSERT_TRUE(SplashRect(main, &client, &sr));
  int w = sr.right - sr.left, h = sr.bottom - sr.top;
  EXPECT_EQ(w, 432);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(sr.left, std::max(0L, (client.right - w) / 2));
  long d = client.bottom - h;
  EXPECT_EQ(sr.top, d >= 0 ? d / 4 : d);

  // The Scratchpad: a hidden child of its own class.
  HWND scratch = Program::FindChild(main, "KandelwickFieldClass");
  ASSERT_TRUE(scratch);
  EXPECT_FALSE(IsWindowVisible(scratch));
  EXPECT_EQ(GetParent(scratch), main);
  EXPECT_EQ(kwgui::TextOf(scratch), "Scratchpad (Prompt)");

  // The field-help popup: hidden, owned by the main window, a quarter of the
  // screen in and half the screen in size.
  HWND help = p.WaitWindow("KandelwickHelpClass", "Kandelwick Help", 0);
  ASSERT_TRUE(help);
  EXPECT_FALSE(IsWindowVisible(help));
  EXPECT_EQ(GetWindow(help, GW_OWNER), main);
  RECT hr;
  GetWindowRect(help, &hr);
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(hr.left, cx / 4);
  EXPECT_EQ(hr.top, cy / 4);
  EXPECT_EQ(hr.right - hr.left, cx / 2);
  EXPECT_EQ(hr.bottom - hr.top, cy / 2);

  CloseAndExpect(p, main, 0);
  EXPECT_FALSE(IsWindow(main));
}

TEST_F(KandelTest, PlainShowStartsMaximised) {
  Program p;
  HWND main = Launch(p, KANDEL_EXE, "", "", SW_SHOW);
  ASSERT_TRUE(main);
  EXPECT_TRUE(IsZoomed(main));
  CloseAndExpect(p, main, 0);
}

// The splash shows the picture as drawn: the screen holds its pixels.
TEST_F(KandelTest, SplashIsDrawn) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  HWND splash = Program::FindChild(main, "KandelwickCopyrightClass");
  ASSERT_TRUE(splash);
  ASSERT_NE(p.Probe("state"), "") << "the probe answers once the first messages are handled";
  POINT origin{0, 0};
  ClientToScreen(splash, &origin);
  HBITMAP bmp = LoadBitmapA(GetModuleHandleA(nullptr), "VSPLASH");
  ASSERT_TRUE(bmp);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  kwgui::Screenshot shot;
  // Painting may lag the window's creation: compare until the picture is there.
  int mismatches = 0;
  bool drawn = kwgui::WaitFor(
      [&] {
        shot = kwgui::CaptureScreen();
        mismatches = 0;
        // The upper half, inside the border (the notice lines are drawn below it).
        for (int y = 8; y < 128; y += 7)
          for (int x = 8; x < 420; x += 11) {
            COLORREF c = GetPixel(dc, x, y);
            std::uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            if (shot.At(origin.x + x, origin.y + y) != want) ++mismatches;
          }
        return mismatches == 0;
      },
      5000);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  if (!drawn) shot.SaveBmp(kwtest::ScratchDir() + "splash.bmp");
  EXPECT_TRUE(drawn) << mismatches << " pixels differ";
  CloseAndExpect(p, main, 0);
}

TEST_F(KandelTest, MenuBarAndKeysOfEachMode) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  for (int mode = 0; mode < 5; ++mode) {
    const kwgui::ExpectedMode& m = kwgui::kExpectedModes[mode];
    ASSERT_EQ(p.Probe("mode " + std::to_string(mode)), "ok") << m.name;
    EXPECT_EQ(WithoutStates(p.Probe("menu")), m.menu) << m.name;
    EXPECT_EQ(p.Probe("accel"), m.accelerators) << m.name;
  }
  ASSERT_EQ(p.Probe("mode 0"), "ok");
  CloseAndExpect(p, main, 0);
}

// Opening a popup greys every item whose command is not offered: without an
// application only Open and Exit, and the views; Screen is checked.
TEST_F(KandelTest, PopupsGreyWhatCannotRun) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  std::string dump = p.Probe("popup 0");
  EXPECT_EQ(PopupOf(dump, "&File"),
            "  New = 1 [grayed]\n"
            "  Open... = 2\n"
            "  Resume = 9 [grayed]\n"
            "  Save = 3 [grayed]\n"
            "  Save As... = 4 [grayed]\n"
            "  -\n"
            "  Print Form = 20 [grayed]\n"
            "  Print All = 6 [grayed]\n"
            "  -\n"
            "  Exit = 8\n");
  dump = p.Probe("popup 4");
  EXPECT_EQ(PopupOf(dump, "&View"),
            "  Screen = 78 [checked]\n"
            "  Printer = 79\n");
  // Help items are left as they are.
  dump = p.Probe("popup 6");
  EXPECT_EQ(PopupOf(dump, "&Help").find("Index = 118 [grayed]"), std::string::npos);
  CloseAndExpect(p, main, 0);
}

// A control's notification that carries a command's id runs nothing; the same
// id from a menu or an accelerator runs the command (8: Exit).
TEST_F(KandelTest, OnlyMenusAndKeysRunCommands) {
  Program p;
  HWND main = Launch(p, KANDEL_EXE);
  ASSERT_TRUE(main);
  HWND control = Program::FindChild(main, "KandelwickFieldClass");
  ASSERT_TRUE(control);
  SendMessageA(main, WM_COMMAND, MAKEWPARAM(8, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  EXPECT_TRUE(IsWindow(main));
  SendMessageA(main, WM_COMMAND, MAKEWPARAM(8, EN_CHANGE), reinterpret_cast<LPARAM>(control));
  EXPECT_TRUE(IsWindow(main));
  // Ids 84 to 100 are not used.
  for (unsigned id = 84; id <= 100; ++id) SendMessageA(main, WM_COMMAND, id, 0);
  EXPECT_TRUE(IsWindow(main));
  SendMessageA(main, WM_COMMAND, MAKEWPARAM(8, 1), 0);
  EXPECT_FALSE(IsWindow(main));
  ExpectExit(p, 0);
}

// File > Exit chosen with the keyboard; opening the menu removes the splash.
TEST_F(KandelTest, ExitFromTheFileMenu) {
  Program p;
  HWND main = Launch(p, KANDEL_EXE);
  ASSERT_TRUE(main);
  ASSERT_TRUE(Program::FindChild(main, "KandelwickCopyrightClass"));
  ASSERT_TRUE(kwgui::BringToFront(main));
  kwgui::PressKey('F', {VK_MENU});
  EXPECT_TRUE(kwgui::WaitFor([&] { return !Program::FindChild(main, "KandelwickCopyrightClass"); }, 5000))
      << "the splash stays while the menu is open";
  kwgui::PressKey(VK_UP);  // from New around to Exit, the last item
  kwgui::PressKey(VK_RETURN);
  ExpectExit(p, 0);
}

TEST_F(KandelTest, AltF4Closes) {
  Program p;
  HWND main = Launch(p, KANDEL_EXE);
  ASSERT_TRUE(main);
  ASSERT_TRUE(kwgui::BringToFront(main));
  kwgui::PressKey(VK_F4, {VK_MENU});
  ExpectExit(p, 0);
}

TEST_F(KandelTest, HomeFolder) {
  std::string probeFolder = Folder(KANDEL_PROBE_EXE);
  {
    // Started in a data folder: the program's own folder, not the data folder.
    Program p;
    HWND main = Launch(p, KANDEL_PROBE_EXE, "", kwtest::ScratchDir());
    ASSERT_TRUE(main);
    EXPECT_NE(p.Probe("state").find("home=" + probeFolder + "\n"), std::string::npos) << p.Probe("state");
    CloseAndExpect(p, main, 0);
  }
  {
    // Started where KANDEL.EXE lies: that folder.
    std::string kandelFolder = Folder(KANDEL_EXE);
    Program p;
    HWND main = Launch(p, KANDEL_PROBE_EXE, "", kandelFolder);
    ASSERT_TRUE(main);
    EXPECT_NE(p.Probe("state").find("home=" + kandelFolder + "\n"), std::string::npos) << p.Probe("state");
    CloseAndExpect(p, main, 0);
  }
}

// A folder on the command line becomes the current folder; a name that is
// neither a folder nor an application leaves the program untitled.
TEST_F(KandelTest, CommandLine) {
  std::string folder = kwtest::ScratchDir();
  {
    Program p;
    HWND main = Launch(p, KANDEL_PROBE_EXE, folder);
    ASSERT_TRUE(main);
    std::string state = p.Probe("state");
    std::string want = folder.substr(0, folder.size() - 1);
    EXPECT_NE(state.find("cwd=" + want + "\n"), std::string::npos) << state;
    CloseAndExpect(p, main, 0);
  }
  {
    Program p;
    HWND main = Launch(p, KANDEL_PROBE_EXE, "LOAN,EXTRA", folder);
    ASSERT_TRUE(main);
    EXPECT_EQ(kwgui::TextOf(main), kTitle);
    CloseAndExpect(p, main, 0);
  }
}

// The Scratchpad can only be moved, sized and closed, with the keys of the
// accelerator tables.
TEST_F(KandelTest, ScratchpadSystemMenu) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  // Wine adds an item of its own to every system menu.
  std::string menu = p.Probe("sysmenu");
  std::size_t wine = menu.find("&About Wine");
  if (wine != std::string::npos) menu.erase(wine, menu.find('\n', wine) + 1 - wine);
  EXPECT_EQ(menu,
            "&Move\\tCtrl+F7 = 61456\n"
            "&Size\\tCtrl+F8 = 61440\n"
            "-\n"
            "&Close\\tCtrl+F4 = 61536\n");
  CloseAndExpect(p, main, 0);
}

// A message from the string table, read and answered from outside.
TEST_F(KandelTest, StringTableMessageBox) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  ASSERT_TRUE(p.ProbeAsync("message 3103"));
  HWND box = p.WaitMessageBox();
  ASSERT_TRUE(box);
  kwgui::MessageBoxInfo info = Program::ReadMessageBox(box);
  EXPECT_EQ(info.caption, "Kandelwick");
  EXPECT_EQ(info.text, "Dangerously low system resources - close other applications before continuing.");
  EXPECT_EQ(info.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(GetWindow(box, GW_OWNER), main);
  ASSERT_TRUE(Program::PressButton(box, "OK"));
  EXPECT_EQ(p.ProbeReply(), "1");

  // A question answered with its second button.
  ASSERT_TRUE(p.ProbeAsync("ask 2970 " + std::to_string(MB_YESNO | MB_ICONQUESTION)));
  box = p.WaitMessageBox();
  ASSERT_TRUE(box);
  info = Program::ReadMessageBox(box);
  EXPECT_EQ(info.text, "Remote links to document exist.  Close anyway?");
  EXPECT_EQ(info.buttons, (std::vector<std::string>{"&Yes", "&No"}));
  ASSERT_TRUE(Program::PressButton(box, "&No"));
  EXPECT_EQ(p.ProbeReply(), std::to_string(IDNO));
  CloseAndExpect(p, main, 0);
}

TEST_F(KandelTest, InternalErrorEndsWithCodeOne) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  ASSERT_TRUE(p.ProbeAsync("internal 42 522"));
  HWND box = p.WaitMessageBox();
  ASSERT_TRUE(box);
  kwgui::MessageBoxInfo info = Program::ReadMessageBox(box);
  EXPECT_EQ(info.caption, "Kandelwick");
  EXPECT_EQ(info.text, "Internal error encountered. Please report the following error code:\n\t42-522-V-1.0");
  EXPECT_TRUE(IsWindow(main)) << "the program ends only once the box is answered";
  ASSERT_TRUE(Program::PressButton(box, "OK"));
  ExpectExit(p, 1);
}

// A program whose menus and accelerator tables are missing says so and ends
// with exit code 1: it could not start.
TEST_F(KandelTest, MissingMenusStopStartUp) {
  Program p;
  ASSERT_TRUE(p.Start(KANDEL_BARE_EXE));
  HWND box = p.WaitMessageBox();
  ASSERT_TRUE(box);
  kwgui::MessageBoxInfo info = Program::ReadMessageBox(box);
  EXPECT_EQ(info.caption, "Kandelwick");
  EXPECT_EQ(info.text,
            "Insufficient system resources.  Too many applications are currently open to operate properly.");
  EXPECT_FALSE(p.WaitWindow("KandelwickCopyrightClass", nullptr, 0)) << "no picture, no splash";
  ASSERT_TRUE(Program::PressButton(box, "OK"));
  ExpectExit(p, 1);
}

// The menu opened with the keyboard: its popup is greyed as it opens, and the
// item the user moves to becomes the help context for F1.
TEST_F(KandelTest, KeyboardMenuGreysAndRemembersTheItem) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  ASSERT_TRUE(kwgui::BringToFront(main));
  kwgui::PressKey('E', {VK_MENU});  // opens on Undo
  kwgui::PressKey(VK_DOWN);         // past the separator to Cut
  std::string state;
  EXPECT_TRUE(kwgui::WaitFor([&] { return (state = p.Probe("state")).find("help=11\n") != std::string::npos; },
                             5000))
      << state;
  std::string edit = PopupOf(p.Probe("menu"), "&Edit");
  EXPECT_NE(edit.find("Cu&t\\tShift+Del = 11 [grayed]"), std::string::npos) << edit;
  kwgui::PressKey(VK_ESCAPE);
  kwgui::PressKey(VK_ESCAPE);
  CloseAndExpect(p, main, 0);
}

// Ending the Windows session only asks to save: nothing is closed.
TEST_F(KandelTest, QueryEndSessionClosesNothing) {
  Program p;
  HWND main = Launch(p, KANDEL_EXE);
  ASSERT_TRUE(main);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
  EXPECT_EQ(answer, 1u);
  EXPECT_TRUE(IsWindow(main));
  CloseAndExpect(p, main, 0);
}

// Start-up enters the truth words and the @function names into the name table.
TEST_F(KandelTest, StartUpEntersBuiltInNames) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  EXPECT_EQ(p.Probe("name 2 Yes"), "found");
  EXPECT_EQ(p.Probe("name 2 false"), "found");
  EXPECT_EQ(p.Probe("name 3 @SUM"), "found");
  EXPECT_EQ(p.Probe("name 3 @BTRVOPEN"), "found");
  EXPECT_EQ(p.Probe("name 1 Yes"), "absent") << "no field of that name";
  CloseAndExpect(p, main, 0);
}

// An empty application holds exactly the memory the leak report and the About
// box take as their reference, so the report says OK and the usage reads 0.
TEST_F(KandelTest, AnEmptyApplicationHoldsTheReferenceMemory) {
  Program p;
  HWND main = Launch(p, KANDEL_PROBE_EXE);
  ASSERT_TRUE(main);
  EXPECT_EQ(p.Probe("memory"), "local=" + std::to_string(kw::kLocalUsageBaseline) + "\nmoniker=" +
                                   std::to_string(kw::kMonikerUsageBaseline) + "\nabove=0\n");
  CloseAndExpect(p, main, 0);
}

// A resize while the splash is shown makes it anew, centred in the new client area.
TEST_F(KandelTest, SplashFollowsResize) {
  Program p;
  HWND main = Launch(p, KANDEL_EXE);
  ASSERT_TRUE(main);
  ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT client, sr;
  EXPECT_TRUE(kwgui::WaitFor(
      [&] {
        if (!SplashRect(main, &client, &sr)) return false;
        long w = sr.right - sr.left, h = sr.bottom - sr.top;
        return sr.left == std::max(0L, (client.right - w) / 2) && sr.top == (client.bottom - h) / 4;
      },
      5000));
  // Smaller than the picture: it sticks to the left and rises above the top.
  ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(kwgui::WaitFor(
      [&] {
        return SplashRect(main, &client, &sr) && sr.left == 0 && sr.top == client.bottom - (sr.bottom - sr.top);
      },
      5000));
  CloseAndExpect(p, main, 0);
}

// The prefix the programs run in has Wine's symbol font, with which Wine
// draws caption buttons, the system menu's marks and menu arrows: without it
// they come out as letters ("0 1 r").
TEST(WinePrefix, HasTheSymbolFontOfCaptionButtons) {
  HDC screen = GetDC(nullptr);
  LOGFONTA want{};
  want.lfCharSet = SYMBOL_CHARSET;
  std::strcpy(want.lfFaceName, "Marlett");
  bool found = false;
  EnumFontFamiliesExA(
      screen, &want,
      [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  EXPECT_TRUE(found) << "no Marlett in the prefix";
  // Its "r" is the close button's cross, not the letter of a stand-in font.
  auto glyph = [&](const char* face, BYTE charset) {
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HFONT font = CreateFontA(24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 4, 2, "r", 1);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
  };
  std::vector<COLORREF> symbol = glyph("Marlett", SYMBOL_CHARSET);
  EXPECT_NE(std::count(symbol.begin(), symbol.end(), RGB(0, 0, 0)), 0) << "the symbol is drawn";
  EXPECT_NE(symbol, glyph("Arial", ANSI_CHARSET));
  EXPECT_NE(symbol, glyph("Tahoma", ANSI_CHARSET));
  ReleaseDC(nullptr, screen);
}

}  // namespace
