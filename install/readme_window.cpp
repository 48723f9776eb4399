#include "install/readme_window.h"

#include <algorithm>
#include <vector>

#include "install/install_ids.h"
#include "install/install_state.h"
#include "install/readme_text.h"

namespace inst {
namespace {

constexpr char kReadmeClass[] = "KandelwickInstallReadmeClass";
constexpr std::size_t kTitleLimit = 79;

struct Viewer {
  HWND owner = nullptr;
  std::string text;
  std::vector<TextLine> lines;
  int lineHeight = 1;  // tmHeight + tmExternalLeading of the system fixed font
  int margin = 0;      // tmAveCharWidth
  int width = 0, height = 0;
  int top = 0;         // the line at the top of the window
};
Viewer v;

// Measures in whatever font the device context has selected, so Wrap selects the fixed font first.
int Extent(void* dc, const char* text, std::size_t n) {
  SIZE size{};
  GetTextExtentPoint32A(static_cast<HDC>(dc), text, static_cast<int>(n), &size);
  return size.cx;
}

int LastLine() { return std::max(0, static_cast<int>(v.lines.size()) - 1); }

// Counts the full lines below the half-line gap at the top, as Paint does: height 400 with
// 16-pixel lines gives (400 - 8) / 16 = 24. At least 1, so paging still moves in a tiny window.
int PageLines() { return std::max(1, (v.height - v.lineHeight / 2) / v.lineHeight); }

void Wrap(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  int wrapWidth = v.width - v.margin / 2 - v.margin;
  v.lines = WrapText(v.text, wrapWidth, Extent, dc);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // The range ends at the last line, not the last page, so that line can be scrolled to the top.
  SetScrollRange(hwnd, SB_VERT, 0, LastLine(), FALSE);
}

void ScrollTo(HWND hwnd, int line) {
  v.top = std::clamp(line, 0, LastLine());
  SetScrollPos(hwnd, SB_VERT, v.top, TRUE);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  int y = v.lineHeight / 2;
  for (std::size_t i = static_cast<std::size_t>(v.top); i < v.lines.size() && y + v.lineHeight <= v.height;
       ++i, y += v.lineHeight)
    TextOutA(dc, v.margin, y, v.text.data() + v.lines[i].start, static_cast<int>(v.lines[i].length));
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

// Where a key or a scroll-bar code moves the top line; -1 for no move.
int MoveFor(int code) {
  switch (code) {
    case SB_LINEUP: return v.top - 1;
    case SB_LINEDOWN: return v.top + 1;
    case SB_PAGEUP: return v.top - PageLines();
    case SB_PAGEDOWN: return v.top + PageLines();
    case SB_TOP: return 0;
    case SB_BOTTOM: return LastLine();
  }
  return -1;
}

// Maps keys to scroll-bar codes so both inputs share MoveFor; keys without a code give -1.
int ScrollCodeOfKey(WPARAM key) {
  switch (key) {
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    case VK_LEFT:
    case VK_UP: return SB_LINEUP;
    case VK_RIGHT:
    case VK_DOWN: return SB_LINEDOWN;
  }
  return -1;
}

}  // namespace

LRESULT CALLBACK KWREADMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: {
      // Takes the top line's text offset before Wrap replaces the lines, since a new width
      // renumbers them; the same passage then stays in view.
      std::size_t topOffset = v.lines.empty() ? 0 : v.lines[static_cast<std::size_t>(v.top)].start;
      v.width = LOWORD(lParam);
      v.height = HIWORD(lParam);
      Wrap(hwnd);
      v.top = static_cast<int>(LineAt(v.lines, topOffset));
      SetScrollPos(hwnd, SB_VERT, v.top, TRUE);
      return 0;
    }
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_KEYDOWN: {
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      int code = ScrollCodeOfKey(wParam);
      // SB_LINEUP is 0, so zero counts as a code.
      if (code >= 0) ScrollTo(hwnd, MoveFor(code));
      return 0;
    }
    case WM_VSCROLL: {
      int code = LOWORD(wParam);
      // The 16-bit position is wide enough, as the text is shorter than 32768 bytes.
      if (code == SB_THUMBPOSITION)
        ScrollTo(hwnd, HIWORD(wParam));
      else if (code == SB_LINEUP || code == SB_LINEDOWN || code == SB_PAGEUP || code == SB_PAGEDOWN)
        ScrollTo(hwnd, MoveFor(code));
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_TASKLIST:
          return 0;
      }
      break;
    case WM_DESTROY:
      g.readme = nullptr;
      // Posted, not sent, so this window finishes its destruction before the owner handles the
      // close.
      PostMessageA(v.owner, WM_CLOSE, 0, 0);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool OpenReadme(const std::string& path, HWND owner) {
  std::string text;
  if (!LoadReadme(path, &text)) return false;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = KWREADMEWNDPROC;
  wc.hInstance = g.instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kReadmeClass;
  RegisterClassA(&wc);

  std::string file = LoadText(IDS_README);
  std::string title = LoadText(IDS_README_TITLE);
  // Shortens only the leading title and keeps the file name whole: 70 + 12 characters exceed 79,
  // so the title is cut to 67.
  if (title.size() + file.size() > kTitleLimit) title.resize(kTitleLimit - std::min(kTitleLimit, file.size()));
  title += file;

  v = Viewer{};
  v.owner = owner;
  v.text = std::move(text);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // PageLines divides by this, so it must not be 0.
  v.lineHeight = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
  v.margin = tm.tmAveCharWidth;

  HWND hwnd = CreateWindowExA(0, kReadmeClass, title.c_str(),
                              WS_POPUPWINDOW | WS_DLGFRAME | WS_VSCROLL | WS_THICKFRAME, 0, 0,
                              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), owner, nullptr,
                              g.instance, nullptr);
  if (!hwnd) return false;
  g.readme = hwnd;
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  DeleteMenu(menu, SC_TASKLIST, MF_BYCOMMAND);
  // Counted after the deletion, which can leave a separator at the end of the menu.
  int last = GetMenuItemCount(menu) - 1;
  if (last >= 0 && (GetMenuState(menu, static_cast<UINT>(last), MF_BYPOSITION) & MF_SEPARATOR))
    DeleteMenu(menu, static_cast<UINT>(last), MF_BYPOSITION);
  RECT client;
  GetClientRect(hwnd, &client);
  v.width = client.right;
  v.height = client.bottom;
  Wrap(hwnd);
  ScrollTo(hwnd, 0);
  ShowWindow(hwnd, SW_SHOW);
  SetFocus(hwnd);
  return true;
}

}  // namespace inst
