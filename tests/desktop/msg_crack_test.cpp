// The cracker layer against messages the system itself produces: real
// controls, a real accelerator table, real activation and non-client clicks.
#include "desktop/msg_crack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds the parameters as they arrived, so that the cracking is done in the tests.
struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Shared by the window procedure and the tests. A test clears it just before the action it
// examines, so that messages from the setup are not taken for results.
std::vector<Seen> g_seen;

// Notes the messages the cracker handles and, except for WM_SYSCOMMAND, still passes them on, so
// that the windows behave as usual.
LRESULT CALLBACK RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
    case WM_ACTIVATE:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MENUSELECT:
      g_seen.push_back({msg, wParam, lParam});
      break;
    case WM_SYSCOMMAND:
      // Recorded only: the default would start a modal move or size loop.
      g_seen.push_back({msg, wParam, lParam});
      return 0;
    default:
      if (kw::IsCtlColorMessage(msg)) g_seen.push_back({msg, wParam, lParam});
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class CrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class outlives each test, and registering the same name twice fails, so only the first
    // test does it.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = RecordProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "CrackTestWindow";
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      ASSERT_TRUE(RegisterClassA(&wc));
      registered = true;
    }
    wnd_ = MakeTop("one", 10);
    ASSERT_TRUE(wnd_);
    // Creating a visible window can itself send WM_ACTIVATE, which must not count for the test.
    g_seen.clear();
  }
  void TearDown() override {
    for (HWND w : tops_) DestroyWindow(w);
  }

  HWND MakeTop(const char* title, int x) {
    HWND w = CreateWindowExA(0, "CrackTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 10, 300, 200,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    tops_.push_back(w);
    return w;
  }
  HWND MakeChild(const char* cls, DWORD style, int id) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 5, 5, 120, 40, wnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  }
  // Searches from the newest back. The pointer goes into g_seen and holds only until that is
  // cleared or grows.
  const Seen* Last(UINT msg) const {
    for (auto it = g_seen.rbegin(); it != g_seen.rend(); ++it)
      if (it->msg == msg) return &*it;
    return nullptr;
  }

  HWND wnd_ = nullptr;
  std::vector<HWND> tops_;
};

// Id 16 is also a menu command (Close): a notification from a control that
// happens to carry it must not pass for a command.
TEST_F(CrackTest, ControlNotificationIsNoCommand) {
  HWND edit = MakeChild("EDIT", ES_AUTOHSCROLL, 16);
  ASSERT_TRUE(edit);
  g_seen.clear();
  // The edit sends EN_CHANGE to its parent while it handles this message, so the record is there
  // when the call returns.
  SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("abc"));
  const Seen* s = Last(WM_COMMAND);
  ASSERT_NE(s, nullptr);
  kw::CommandMsg c = kw::CrackCommand(s->wParam, s->lParam);
  EXPECT_EQ(c.id, 16u);
  EXPECT_EQ(c.code, static_cast<unsigned>(EN_CHANGE));
  EXPECT_EQ(c.control, edit);
  EXPECT_FALSE(c.FromMenuOrAccelerator());
}

// TranslateAccelerator sends WM_COMMAND before it returns, so no message loop is needed. The code
// is 1 for an accelerator, where a menu choice gives 0, and there is no control handle in either
// case.
TEST_F(CrackTest, AcceleratorIsCommand) {
  ACCEL keys[] = {{FVIRTKEY, VK_F5, 16}};
  HACCEL table = CreateAcceleratorTableA(keys, 1);
  ASSERT_TRUE(table);
  MSG msg{wnd_, WM_KEYDOWN, VK_F5, 0x003F0001, 0, {0, 0}};
  ASSERT_TRUE(TranslateAcceleratorA(wnd_, table, &msg));
  DestroyAcceleratorTable(table);
  const Seen* s = Last(WM_COMMAND);
  ASSERT_NE(s, nullptr);
  kw::CommandMsg c = kw::CrackCommand(s->wParam, s->lParam);
  EXPECT_EQ(c.id, 16u);
  EXPECT_EQ(c.code, 1u);
  EXPECT_EQ(c.control, nullptr);
  EXPECT_TRUE(c.FromMenuOrAccelerator());
}

TEST_F(CrackTest, ActivationNamesTheOtherWindow) {
  HWND two = MakeTop("two", 350);
  ASSERT_TRUE(two);
  // The new window may have taken the activation, so it is first given back to wnd_; clearing the
  // record afterwards leaves just the switch from wnd_ to two.
  SetActiveWindow(wnd_);
  g_seen.clear();
  SetActiveWindow(two);
  // wnd_ learns it lost the activation to two, and two that it gained it from wnd_.
  bool sawLoss = false, sawGain = false;
  for (const Seen& s : g_seen) {
    if (s.msg != WM_ACTIVATE) continue;
    kw::ActivateMsg a = kw::CrackActivate(s.wParam, s.lParam);
    if (!a.Active() && a.other == two) sawLoss = true;
    if (a.Active() && a.other == wnd_) sawGain = true;
    EXPECT_FALSE(a.minimized);
  }
  EXPECT_TRUE(sawLoss);
  EXPECT_TRUE(sawGain);
}

TEST_F(CrackTest, ScrollBarKeysNameCodeAndControl) {
  HWND bar = MakeChild("SCROLLBAR", SBS_VERT, 7);
  ASSERT_TRUE(bar);
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
  g_seen.clear();
  // The scroll bar turns the key into WM_VSCROLL for its parent and puts its own handle in lParam,
  // which is what m.control must return.
  SendMessageA(bar, WM_KEYDOWN, VK_DOWN, 0);
  const Seen* s = Last(WM_VSCROLL);
  ASSERT_NE(s, nullptr);
  kw::ScrollMsg m = kw::CrackScroll(s->wParam, s->lParam);
  EXPECT_EQ(m.code, static_cast<unsigned>(SB_LINEDOWN));
  EXPECT_EQ(m.control, bar);
}

TEST_F(CrackTest, CtlColorByControlType) {
  HWND edit = MakeChild("EDIT", 0, 3);
  // Placed at y = 60, below the edit that ends at 45, so neither control covers the other when
  // they paint.
  HWND label = CreateWindowExA(0, "STATIC", "label", WS_CHILD | WS_VISIBLE, 5, 60, 100, 20, wnd_, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(edit && label);
  g_seen.clear();
  // Controls ask for their colours only while painting. RDW_ALLCHILDREN includes them and
  // RDW_UPDATENOW makes them paint before the call returns, so g_seen is complete for the loop.
  RedrawWindow(wnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  bool sawEdit = false, sawStatic = false;
  for (const Seen& s : g_seen) {
    if (!kw::IsCtlColorMessage(s.msg)) continue;
    kw::CtlColorMsg c = kw::CrackCtlColor(s.msg, s.wParam, s.lParam);
    EXPECT_NE(c.dc, nullptr);
    // The edit must be writable for this type: a read-only or disabled one asks with the static
    // type.
    if (c.control == edit && c.type == CTLCOLOR_EDIT) sawEdit = true;
    if (c.control == label && c.type == CTLCOLOR_STATIC) sawStatic = true;
  }
  EXPECT_TRUE(sawEdit);
  EXPECT_TRUE(sawStatic);
  EXPECT_FALSE(kw::IsCtlColorMessage(WM_COMMAND));
}

// A press on the caption or the frame makes the system send SC_MOVE or SC_SIZE
// with its own bits in the low four.
TEST_F(CrackTest, SysCommandWithoutTheSystemsBits) {
  RECT r;
  GetWindowRect(wnd_, &r);
  // The two size cases arrive with different low bits but must give the same command. For the
  // caption, SC_MOVE is 0xF010 and arrives as 0xF012; without the low four bits it is 0xF010
  // again.
  struct Case {
    WPARAM hit;
    unsigned command;
  } cases[] = {{HTCAPTION, SC_MOVE}, {HTBOTTOMRIGHT, SC_SIZE}, {HTLEFT, SC_SIZE}};
  for (const Case& c : cases) {
    g_seen.clear();
    LPARAM at = MAKELPARAM(r.left + 40, r.top + 8);
    // The hit code is passed in directly, so the point need not lie on that part of the frame; it
    // only has to come back unchanged in the command. RecordProc answers WM_SYSCOMMAND itself, so
    // the call returns at once.
    DefWindowProcA(wnd_, WM_NCLBUTTONDOWN, c.hit, at);
    const Seen* s = Last(WM_SYSCOMMAND);
    ASSERT_NE(s, nullptr) << c.hit;
    EXPECT_NE(s->wParam & 0xF, 0u) << "the system's bits are expected in the low four";
    kw::SysCommandMsg m = kw::CrackSysCommand(s->wParam, s->lParam);
    EXPECT_EQ(m.command, c.command) << c.hit;
    EXPECT_EQ(m.point.x, r.left + 40);
    EXPECT_EQ(m.point.y, r.top + 8);
  }
}

TEST_F(CrackTest, MenuSelectAndClose) {
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 21, "Find...");
  AppendMenuA(popup, MF_STRING, 22, "Calculate");
  SetForegroundWindow(wnd_);
  // The menu's own loop reads these keys: highlight the first item, then leave.
  PostMessageA(wnd_, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(wnd_, WM_KEYDOWN, VK_ESCAPE, 0);
  g_seen.clear();
  // Runs the menu's own loop until Escape, so both keys must already be in the queue.
  // TPM_RETURNCMD makes a choice the return value instead of a WM_COMMAND.
  TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN, 50, 50, 0, wnd_, nullptr);
  DestroyMenu(popup);
  bool sawItem = false, sawClose = false;
  for (const Seen& s : g_seen) {
    if (s.msg != WM_MENUSELECT) continue;
    kw::MenuSelectMsg m = kw::CrackMenuSelect(s.wParam, s.lParam);
    // Tested first because the message for a closed menu carries no menu handle, so item and menu
    // say nothing then.
    if (m.MenuClosed()) {
      sawClose = true;
    } else if (m.item == 21 && m.menu == popup) {
      sawItem = true;
      EXPECT_TRUE(m.PlainCommand());
    }
  }
  EXPECT_TRUE(sawItem);
  EXPECT_TRUE(sawClose);
}

TEST_F(CrackTest, EditSelection) {
  HWND edit = MakeChild("EDIT", ES_AUTOHSCROLL, 4);
  SetWindowTextA(edit, "Hello world");
  // The end is exclusive: 2 to 5 selects "llo".
  kw::EditSetSel(edit, 2, 5);
  int start = -1, end = -1;
  EXPECT_TRUE(kw::EditGetSel(edit, &start, &end));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 5);
  // From 0 to -1 selects the whole text, which reads back as 0 to 11, the length of "Hello world".
  kw::EditSetSel(edit, 0, -1);
  EXPECT_TRUE(kw::EditGetSel(edit, &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 11);
  // An empty selection gives false, but the caret position is still written to start.
  kw::EditSetSel(edit, 3, 3);
  EXPECT_FALSE(kw::EditGetSel(edit, &start, &end));
  EXPECT_EQ(start, 3);
}

}  // namespace
