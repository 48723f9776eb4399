// The GUI test driver: starts KANDEL (or its test build) in the test's Wine
// prefix, finds its windows by class and title, reads message boxes and
// answers them, sends commands and keys, talks to the test build's probe,
// checks the exit code, and captures the X display for what is drawn.
// Every wait polls with a deadline; nothing sleeps blindly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kwgui {

// "/a/b" as Wine sees it ("Z:\a\b"); a DOS path is returned unchanged.
std::string WinPath(const std::string& path);
std::string ClassOf(HWND hwnd);
std::string TextOf(HWND hwnd);

struct MessageBoxInfo {
  std::string caption;
  std::string text;                  // the message itself
  std::vector<std::string> buttons;  // their texts, in order
};

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // Ends the program when the test has not seen it end.
  ~Program();

  // Starts exe with args in folder (empty: exe's own folder). show, when not
  // -1, is handed to the program as its show state.
  bool Start(const std::string& exe, const std::string& args = "", const std::string& folder = "",
             int show = -1);
  DWORD pid() const { return pi_.dwProcessId; }

  // The program's top-level window of cls (and title, when not null), within
  // timeoutMs; null when none appeared.
  HWND WaitWindow(const char* cls, const char* title, int timeoutMs = 10000) const;
  // The first child of parent with cls, searched at every depth; null when none.
  static HWND FindChild(HWND parent, const char* cls);
  // A message box (a dialog of the program) within timeoutMs.
  HWND WaitMessageBox(int timeoutMs = 10000) const;
  static MessageBoxInfo ReadMessageBox(HWND box);
  // Presses the box's button with that text (exactly, with its "&").
  static bool PressButton(HWND box, const std::string& text);

  // True with *code when the program ended within timeoutMs.
  bool WaitExit(int timeoutMs, DWORD* code);

  // A request to the test build's probe and its reply; "" on a timeout.
  std::string Probe(const std::string& request, int timeoutMs = 10000);
  // Sends a request whose reply is not awaited (one that shows a box first, or ends the program).
  bool ProbeAsync(const std::string& request);
  // The reply of an earlier ProbeAsync; "" on a timeout.
  std::string ProbeReply(int timeoutMs = 10000);

 private:
  HWND ProbeWindow() const;

  PROCESS_INFORMATION pi_{};
  bool running_ = false;
};

// Makes window the foreground window (true when it became so).
bool BringToFront(HWND window, int timeoutMs = 5000);
// Presses and releases keys as the keyboard would: modifiers are held while
// key is pressed, e.g. PressKey(VK_F4, {VK_MENU}).
void PressKey(WORD key, std::vector<WORD> modifiers = {});

// Pumps this thread's messages for ms milliseconds (replies arrive meanwhile).
void Pump(int ms);
// Polls cond every 20 ms until it holds or timeoutMs passed.
template <typename F>
bool WaitFor(F cond, int timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (cond()) return true;
    if (static_cast<int>(GetTickCount() - start) >= timeoutMs) return false;
    Pump(20);
  }
}

// A capture of the X display's root window.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Writes a 24-bit BMP (for a person to look at when a test fails).
  bool SaveBmp(const std::string& path) const;
};
Screenshot CaptureScreen();

}  // namespace kwgui
