/*
 * Drives another process from outside: it launches the program, finds its windows by process id,
 * class and title, posts button clicks to them, injects keys and copies the screen into memory.
 * Requests to the probe go out as WM_COPYDATA, and the answer comes back as a second WM_COPYDATA
 * to a hidden window of this thread, which stores it in one shared record. That record holds a
 * single reply, so requests must be made one at a time. Waiting is done by polling with Pump
 * between checks, because the reply window gets its messages only while this thread handles
 * messages.
 */
#include "tests/desktop/gui_driver.h"

#include <cstdio>
#include <cstring>

#include "tests/desktop/probe_protocol.h"

namespace kwgui {
namespace {

// The probe's replies arrive at this window of the test's own thread.
struct ReplyBox {
  HWND hwnd = nullptr;
  bool arrived = false;
  std::string text;
};
ReplyBox g_reply;

LRESULT CALLBACK ReplyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds && cds->dwData == kProbeReply && cds->lpData) {
      const char* p = static_cast<const char*>(cds->lpData);
      // The sender's buffer is valid only while this message is handled, so the text is copied;
      // strnlen stops at cbData if no terminator comes first.
      g_reply.text.assign(p, strnlen(p, cds->cbData));
      g_reply.arrived = true;
      return TRUE;
    }
    return FALSE;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Created on first use and then kept. A window's messages go to the thread that created it, so the
// thread that first sends a request must also be the one that pumps for replies.
HWND ReplyWindow() {
  if (!g_reply.hwnd) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ReplyProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KandelwickTestReply";
    RegisterClassA(&wc);
    g_reply.hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   wc.hInstance, nullptr);
  }
  return g_reply.hwnd;
}

struct FindTop {
  DWORD pid;
  const char* cls;
  const char* title;
  bool visibleOnly;
  HWND found;
};

// Returning TRUE continues the enumeration and FALSE ends it, so the first window that passes
// every test wins. The process id is compared first, which keeps windows of other programs from
// being matched by class alone.
BOOL CALLBACK FindTopProc(HWND hwnd, LPARAM lp) {
  auto* f = reinterpret_cast<FindTop*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != f->pid) return TRUE;
  if (f->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
  if (ClassOf(hwnd) != f->cls) return TRUE;
  if (f->title && TextOf(hwnd) != f->title) return TRUE;
  f->found = hwnd;
  return FALSE;
}

HWND FindTopWindow(DWORD pid, const char* cls, const char* title, bool visibleOnly) {
  FindTop f{pid, cls, title, visibleOnly, nullptr};
  EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

struct FindChildData {
  const char* cls;
  HWND found;
};

BOOL CALLBACK FindChildProc(HWND hwnd, LPARAM lp) {
  auto* f = reinterpret_cast<FindChildData*>(lp);
  if (ClassOf(hwnd) == f->cls) {
    f->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectChildProc(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  EnumChildWindows(parent, CollectChildProc, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string WinPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string ClassOf(HWND hwnd) {
  char name[256] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string TextOf(HWND hwnd) {
  char text[1024] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// A zero timeout makes WaitExit look just once, so a program that has already ended is not
// terminated. One still running is ended with exit code 99 and given up to 5 seconds to go before
// its handles are closed.
Program::~Program() {
  if (running_) {
    DWORD code = 0;
    if (!WaitExit(0, &code)) {
      TerminateProcess(pi_.hProcess, 99);
      WaitForSingleObject(pi_.hProcess, 5000);
    }
  }
  if (pi_.hProcess) CloseHandle(pi_.hProcess);
  if (pi_.hThread) CloseHandle(pi_.hThread);
}

bool Program::Start(const std::string& exe, const std::string& args, const std::string& folder, int show) {
  std::string path = WinPath(exe);
  std::string dir = folder.empty() ? path.substr(0, path.find_last_of('\\')) : WinPath(folder);
  // The quotes keep a path with spaces together as the program's first argument.
  std::string cmd = Quote(path) + (args.empty() ? "" : " " + args);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (show != -1) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
  }
  // CreateProcessA takes a non-const command line, so it gets a writable, zero-terminated copy.
  std::vector<char> line(cmd.begin(), cmd.end());
  line.push_back(0);
  if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi_))
    return false;
  running_ = true;
  // Start-up is over when the program first waits for input.
  WaitForInputIdle(pi_.hProcess, 20000);
  return true;
}

// Hidden windows count too, so a caller can wait for a window that start-up creates but does not
// show. With a timeout of 0 it looks once.
HWND Program::WaitWindow(const char* cls, const char* title, int timeoutMs) const {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindTopWindow(pid(), cls, title, false)) != nullptr; }, timeoutMs);
  return found;
}

HWND Program::FindChild(HWND parent, const char* cls) {
  FindChildData f{cls, nullptr};
  EnumChildWindows(parent, FindChildProc, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

HWND Program::WaitMessageBox(int timeoutMs) const {
  HWND found = nullptr;
  // "#32770" is the system's dialog class; requiring visibility means the box is returned only
  // once it is on screen.
  WaitFor([&] { return (found = FindTopWindow(pid(), "#32770", nullptr, true)) != nullptr; }, timeoutMs);
  return found;
}

MessageBoxInfo Program::ReadMessageBox(HWND box) {
  MessageBoxInfo info;
  info.caption = TextOf(box);
  for (HWND child : Children(box)) {
    std::string cls = ClassOf(child);
    std::string text = TextOf(child);
    if (cls == "Button") {
      info.buttons.push_back(text);
    } else if (cls == "Static" && !text.empty() && info.text.empty()) {
      info.text = text;
    }
  }
  return info;
}

bool Program::PressButton(HWND box, const std::string& text) {
  for (HWND child : Children(box)) {
    if (ClassOf(child) == "Button" && TextOf(child) == text) {
      // Sends the box the notification a real click would cause. It is posted, so this returns
      // before the program has acted on it, and callers wait for the effect separately.
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED), reinterpret_cast<LPARAM>(child));
      return true;
    }
  }
  return false;
}

// Reports the end once: after a success running_ is false and later calls return false. On false,
// *code is left untouched.
bool Program::WaitExit(int timeoutMs, DWORD* code) {
  if (!running_) return false;
  DWORD start = GetTickCount();
  for (;;) {
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0) {
      GetExitCodeProcess(pi_.hProcess, code);
      running_ = false;
      return true;
    }
    // The unsigned difference stays right when the tick count wraps round to zero.
    if (static_cast<int>(GetTickCount() - start) >= timeoutMs) return false;
    Pump(20);
  }
}

HWND Program::ProbeWindow() const { return WaitWindow(kProbeClass, nullptr, 10000); }

bool Program::ProbeAsync(const std::string& request) {
  HWND probe = ProbeWindow();
  if (!probe) return false;
  // Cleared before sending, since the reply can arrive while SendMessageTimeoutA is still waiting;
  // clearing afterwards could discard it.
  g_reply.arrived = false;
  g_reply.text.clear();
  COPYDATASTRUCT cds{kProbeRequest, static_cast<DWORD>(request.size() + 1), const_cast<char*>(request.c_str())};
  DWORD_PTR result = 0;
  // True needs both delivery within 10 seconds and a nonzero result from the probe's window.
  return SendMessageTimeoutA(probe, WM_COPYDATA, reinterpret_cast<WPARAM>(ReplyWindow()),
                             reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 10000, &result) &&
         result;
}

std::string Program::ProbeReply(int timeoutMs) {
  if (!WaitFor([] { return g_reply.arrived; }, timeoutMs)) return "";
  return g_reply.text;
}

// timeoutMs covers only the wait for the reply; finding the probe's window and delivering the
// request have their own 10 second limits.
std::string Program::Probe(const std::string& request, int timeoutMs) {
  if (!ProbeAsync(request)) return "";
  return ProbeReply(timeoutMs);
}

bool BringToFront(HWND window, int timeoutMs) {
  return WaitFor(
      [&] {
        if (GetForegroundWindow() == window) return true;
        SetForegroundWindow(window);
        // The request may not take effect at once, so success is reported only when a later poll
        // sees the window in front.
        return false;
      },
      timeoutMs);
}

void PressKey(WORD key, std::vector<WORD> modifiers) {
  std::vector<INPUT> in;
  auto add = [&](WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  for (WORD m : modifiers) add(m, false);
  add(key, false);
  add(key, true);
  // Modifiers are released in reverse order: 'F' with VK_MENU gives Alt down, F down, F up, Alt
  // up. One SendInput call keeps other input from falling between them.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) add(*it, true);
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

void Pump(int ms) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    // Messages sent from other threads, such as the probe's WM_COPYDATA, are delivered inside
    // PeekMessageA and never show up in msg.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    int left = ms - static_cast<int>(GetTickCount() - start);
    if (left <= 0) return;
    // Sleeps until a message comes or the time is up: with ms 20 and a message after 15, the next
    // wait is at most 5.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

Screenshot CaptureScreen() {
  Screenshot shot;
  HDC screen = GetDC(nullptr);
  shot.width = GetSystemMetrics(SM_CXSCREEN);
  shot.height = GetSystemMetrics(SM_CYSCREEN);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = shot.width;
  // A negative height makes the rows run from the top down, the order At expects.
  bi.bmiHeader.biHeight = -shot.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
  // GDI may batch drawing calls, so the copy must be completed before the bits are read directly.
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  shot.pixels.assign(p, p + static_cast<std::size_t>(shot.width) * shot.height);
  // The top byte carries no colour in this format; clearing it lets pixels be compared as plain
  // 0x00RRGGBB values.
  for (std::uint32_t& px : shot.pixels) px &= 0xFFFFFF;
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return shot;
}

bool Screenshot::SaveBmp(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 + 3 = 18, rounded down to 16.
  // The padding bytes stay zero from the row buffer's initialisation.
  int stride = (width * 3 + 3) & ~3;
  std::uint32_t dataSize = static_cast<std::uint32_t>(stride) * height;
  auto put16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
  auto put32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
  std::fwrite("BM", 1, 2, f);
  // The pixels start after a 14-byte file header and a 40-byte info header, 54 in all.
  put32(54 + dataSize);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  put16(1);
  put16(24);
  put32(0);
  put32(dataSize);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  std::vector<unsigned char> row(static_cast<std::size_t>(stride));
  // A positive height in the header means the bottom row is stored first.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t px = At(x, y);
      row[3 * x] = px & 0xFF;
      row[3 * x + 1] = (px >> 8) & 0xFF;
      row[3 * x + 2] = (px >> 16) & 0xFF;
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  // Closing flushes the buffered data, so a failure there also counts as a failed save.
  return std::fclose(f) == 0;
}

}  // namespace kwgui
