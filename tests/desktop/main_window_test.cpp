// Tool windows kept inside the main window's client area after a resize.
#include "desktop/main_window.h"

#include <gtest/gtest.h>

#include "desktop/desktop_state.h"

namespace {

// Gives each test its own main window, not shown, with the client area measured. Tools are its
// children, so destroying it in TearDown removes those a test leaves behind.
class FitToolWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(main_);
    kw::hMainWnd = main_;
    kw::TakeFrameMetrics();
    GetClientRect(main_, &client_);
  }
  void TearDown() override {
    DestroyWindow(main_);
    kw::hMainWnd = nullptr;
  }
  HWND Tool(int x, int y, int w, int h) {
    return CreateWindowExA(0, "STATIC", "tool", WS_CHILD | WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h, main_,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  // GetWindowRect answers in screen coordinates, while tools are placed relative to the client
  // area; mapping two points converts both corners.
  RECT InMain(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // A maximised tool overhangs the client area so that its frame is out of sight. With cxFrame2 =
  // 8 and a client width of 600, left is -5 and the width 609, which puts the right edge at 604.
  void ExpectMaximised(HWND w) {
    const kw::ShellState& d = kw::gShell;
    RECT r = InMain(w);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(r.left, -d.cxFrame2 / 2 - 1);
    EXPECT_EQ(r.top, -d.cyFrame2 / 2 - 1);
    EXPECT_EQ(r.right - r.left, client_.right + d.cxFrame2 + 1);
    EXPECT_EQ(r.bottom - r.top, client_.bottom + d.cyFrame2 + 1);
  }

  HWND main_ = nullptr;
  RECT client_{};
};

TEST_F(FitToolWindowTest, InsideStaysPut) {
  HWND tool = Tool(20, 30, 200, 150);
  kw::FitToolWindow(tool, 1);
  RECT r = InMain(tool);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_FALSE(IsZoomed(tool));
}

// Each tool sticks out by 100 pixels on one side only, the first to the right and the second
// below, yet both coordinates are expected to be centred and the size kept.
TEST_F(FitToolWindowTest, BeyondTheEdgeIsCentred) {
  for (POINT at : {POINT{client_.right - 100, 10}, POINT{10, client_.bottom - 50}}) {
    HWND tool = Tool(at.x, at.y, 200, 150);
    kw::FitToolWindow(tool, 1);
    RECT r = InMain(tool);
    EXPECT_EQ(r.left, (client_.right - 200) / 2);
    EXPECT_EQ(r.top, (client_.bottom - 150) / 2);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    DestroyWindow(tool);
  }
}

// Filling one direction is enough: the first tool exactly matches the client width, the second
// exceeds the height by 20, and both are small the other way.
TEST_F(FitToolWindowTest, AsLargeAsTheClientAreaIsMaximised) {
  HWND wide = Tool(0, 0, client_.right, 100);
  kw::FitToolWindow(wide, 1);
  ExpectMaximised(wide);
  HWND high = Tool(0, 0, 100, client_.bottom + 20);
  kw::FitToolWindow(high, 1);
  ExpectMaximised(high);
}

// The same tool stays put in InsideStaysPut; only the second argument, 2 instead of 1, makes the
// difference.
TEST_F(FitToolWindowTest, MaximisedModeStaysMaximised) {
  HWND tool = Tool(20, 30, 200, 150);
  kw::FitToolWindow(tool, 2);
  ExpectMaximised(tool);
}

}  // namespace
