/*
 * Carries out the window layer's requests with Win32 calls: it makes, places, shows and repaints
 * form windows and the controls that edit fields. Callers hold opaque handles, which are cast back
 * to HWND here, and for some calls a null handle stands for the main window. Edit, list, picture
 * and button controls are subclassed when made, and the procedure each had before is kept in a
 * global. Requests that must not pass through the subclass look that procedure up and call it
 * directly. InstallWin32Windows has to run before the layer is used. Two helpers outside the class
 * trim a child's system menu and paint its title bar in the active style.
 */
#include "desktop/win32_windows.h"

#include <string>

#include "desktop/desktop_state.h"
#include "desktop/form_geometry.h"
#include "desktop/gdi_canvas.h"
#include "desktop/main_window.h"
#include "desktop/shell_state.h"
#include "desktop/window_procs.h"
#include "model/core/messages.h"

namespace kw {

// Null until the first control of the kind is made. Editor and picture controls both come from the
// "edit" class but keep separate variables, so that ClassProcOf can pair each subclass procedure
// with its predecessor.
WNDPROC g_editClassProc = nullptr;
WNDPROC g_listClassProc = nullptr;
WNDPROC g_pictureClassProc = nullptr;
WNDPROC g_buttonClassProc = nullptr;

namespace {

constexpr DWORD kFormStyle =
    WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | WS_DLGFRAME | WS_VSCROLL | WS_HSCROLL | WS_SYSMENU | WS_THICKFRAME;

HWND H(WinHandle w) { return static_cast<HWND>(w); }

// FALSE asks for no redraw, as the controls are still hidden when they get their font.
void UseCellFont(HWND control) { SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(CellFont()), FALSE); }

class Win32Windows : public WindowLayer {
 public:
  // Makes a hidden form window whose frame hangs over the main window's edge. With cxFrame2 at 8
  // and a width of 640 it starts at x = -5 and is 648 wide. For a child window the menu argument
  // is its identifier, and the form's moniker goes there.
  WinHandle CreateFormWindow(Moniker form, int width, int height) override {
    const ShellState& s = gShell;
    HWND w = CreateWindowExA(0, kFormClass, "", kFormStyle, -s.cxFrame2 / 2 - 1, -s.cyFrame2 / 2 - 1,
                             width + s.cxFrame2, height + s.cyFrame2, MainWindow(),
                             reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(form)), gDesktop.hAppInstance,
                             nullptr);
    if (!w) return nullptr;
    TrimChildSystemMenu(w, false);
    // The scroll bars show only for a form larger than the main window.
    SetScrollRange(w, SB_HORZ, 0, 0, FALSE);
    // A range of 0 to 0 hides a standard scroll bar; SetScrollBars brings it back with a larger
    // range.
    SetScrollRange(w, SB_VERT, 0, 0, FALSE);
    // While the form tool is on, a new form gets the layout procedure at once. The procedure it
    // replaces is not kept.
    if (s.bFormTool) SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LAYOUTWNDPROC));
    return w;
  }
  void DestroyWindow(WinHandle w) override { ::DestroyWindow(H(w)); }
  // Works from the wanted client area outwards. With x 10, y 20, width 300, height 200 and a
  // caption bar of 19, r is 11, 40, 310, 220; AdjustWindowRectEx then adds the real frame and
  // caption around it.
  void PlaceFramed(WinHandle w, int x, int y, int width, int height) override {
    // The client area (with its scroll bars) as the placement means it; the
    // frame around it as this system draws frames.
    RECT r{x + 1, y + gShell.cyCaptionBar + 1, x + width, y + height};
    // The scroll styles are masked out because the bars are to lie inside r, not widen the frame.
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(H(w), GWL_STYLE)) & ~(WS_VSCROLL | WS_HSCROLL);
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(H(w), GWL_EXSTYLE));
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    MoveWindow(H(w), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  // Ranges come before positions, since a position is held within the range in force. The ranges
  // are set without a redraw and the positions draw the bars.
  void SetScrollBars(WinHandle w, int hRange, int hPos, int vRange, int vPos) override {
    SetScrollRange(H(w), SB_HORZ, 0, hRange, FALSE);
    SetScrollRange(H(w), SB_VERT, 0, vRange, FALSE);
    SetScrollPositions(w, hPos, vPos);
  }
  void SetScrollPositions(WinHandle w, int hPos, int vPos) override {
    SetScrollPos(H(w), SB_HORZ, hPos, TRUE);
    SetScrollPos(H(w), SB_VERT, vPos, TRUE);
  }
  PixRect ClientRect(WinHandle w) override {
    // Cleared first, so a failed call yields an empty rectangle.
    RECT r{};
    GetClientRect(H(w), &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  PixRect MainClientRect() override { return ClientRect(MainWindow()); }
  PixRect ToMainClient(WinHandle w, const PixRect& r) override {
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(H(w), MainWindow(), p, 2);
    return {p[0].x, p[0].y, p[1].x, p[1].y};
  }
  void SetTitle(WinHandle w, const char* text) override { SetWindowTextA(H(w), text); }
  void ShowOnTop(WinHandle w) override {
    SetWindowPos(H(w), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(H(w), SW_SHOWNORMAL);
  }
  void ShowNormal(WinHandle w) override { ShowWindow(H(w), SW_SHOWNORMAL); }
  void Hide(WinHandle w) override { ShowWindow(H(w), SW_HIDE); }
  void Invalidate(WinHandle w, const PixRect* r, bool erase) override {
    if (!r) {
      InvalidateRect(H(w), nullptr, erase);
      return;
    }
    RECT rect{r->left, r->top, r->right, r->bottom};
    InvalidateRect(H(w), &rect, erase);
  }
  void InvalidateCaption(WinHandle w) override {
    // RDW_FRAME works only together with RDW_INVALIDATE and makes the system send WM_NCPAINT. With
    // neither rectangle nor region given, the form's client area is repainted too; its child
    // windows are not.
    RedrawWindow(H(w), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  }
  void Update(WinHandle w) override { UpdateWindow(w ? H(w) : MainWindow()); }
  void SetFocus(WinHandle w) override { ::SetFocus(w ? H(w) : MainWindow()); }
  WinHandle Scratchpad() override { return gDesktop.hScratchpadWnd; }
  void SetMainTitle(const char* text) override { SetWindowTextA(MainWindow(), text); }
  // One cursor is remembered, so calls come in pairs, true and then false, and do not nest.
  void SetBusy(bool busy) override {
    if (busy)
      savedCursor_ = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    else
      SetCursor(savedCursor_ ? savedCursor_ : LoadCursorA(nullptr, IDC_ARROW));
  }

  WinHandle CreateEditControl(WinHandle parent, const PixRect& r, bool scrolling) override {
    DWORD style = WS_CHILD | ES_MULTILINE;
    if (scrolling) style |= WS_VSCROLL | ES_AUTOVSCROLL;
    HWND edit = CreateWindowExA(0, "edit", "", style, r.left, r.top, r.Width(), r.Height(), H(parent), nullptr,
                                gDesktop.hAppInstance, nullptr);
    if (!edit) return nullptr;
    UseCellFont(edit);
    // The limit holds for typing and pasting, not for text set with WM_SETTEXT.
    SendMessageA(edit, EM_LIMITTEXT, 4096, 0);
    // SetWindowLongPtrA returns the procedure it replaces, and this is the only moment to get it.
    // ClassProcOf hands it out later.
    g_editClassProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EDITPROC)));
    return edit;
  }
  WinHandle CreateListControl(const ListEditorPlace& p) override {
    // LBS_NOINTEGRALHEIGHT keeps the exact height asked for; a list box otherwise shrinks to whole
    // rows.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | LBS_NOINTEGRALHEIGHT;
    if (p.border) style |= WS_BORDER;
    if (p.vscroll) style |= WS_VSCROLL;
    HWND list = CreateWindowExA(0, "listbox", "", style, p.x, p.y, p.cx, p.cy, MainWindow(), nullptr,
                                gDesktop.hAppInstance, nullptr);
    if (!list) return nullptr;
    UseCellFont(list);
    // Above the form windows, whose edge it may overlap.
    SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    g_listClassProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LISTPROC)));
    return list;
  }
  WinHandle CreateNullControl(WinHandle parent) override {
    return CreateWindowExA(0, kNullClass, "", WS_CHILD, 0, 0, 0, 0, H(parent), nullptr, gDesktop.hAppInstance,
                           nullptr);
  }
  WinHandle CreatePictureControl(WinHandle parent, const PixRect& r) override {
    HWND edit = CreateWindowExA(0, "edit", "", WS_CHILD | ES_MULTILINE, r.left, r.top, r.Width(), r.Height(), H(parent),
                                nullptr, gDesktop.hAppInstance, nullptr);
    if (!edit) return nullptr;
    UseCellFont(edit);
    SendMessageA(edit, EM_LIMITTEXT, 4096, 0);
    g_pictureClassProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(COMBEDITPROC)));
    return edit;
  }
  // The id travels as the child identifier and comes back with the button's WM_COMMAND. Unlike the
  // editors, which wait for ShowControl, the button is shown before it is returned.
  WinHandle CreateButtonControl(WinHandle parent, const PixRect& r, const char* title, std::uintptr_t id,
                                bool disabled) override {
    DWORD style = WS_CHILD | BS_PUSHBUTTON;
    if (disabled) style |= WS_DISABLED;
    HWND button = CreateWindowExA(0, "button", title, style, r.left, r.top, r.Width(), r.Height(), H(parent),
                                  reinterpret_cast<HMENU>(id), gDesktop.hAppInstance, nullptr);
    if (!button) return nullptr;
    g_buttonClassProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BUTTONPROC)));
    ShowWindow(button, SW_SHOW);
    return button;
  }
  // Asks the class procedure directly, so the subclass never sees the message. SetEditSelection
  // does the same.
  void EditSelection(WinHandle c, int* start, int* end) override {
    DWORD s = 0, e = 0;
    CallWindowProcA(ClassProcOf(c), H(c), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    *start = static_cast<int>(s);
    *end = static_cast<int>(e);
  }
  void SetEditSelection(WinHandle c, int start, int end) override {
    CallWindowProcA(ClassProcOf(c), H(c), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  }
  void AddListItem(WinHandle list, const char* text) override {
    SendMessageA(H(list), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  void SelectListItem(WinHandle list, int index) override { SendMessageA(H(list), LB_SETCURSEL, index, 0); }
  int ListSelection(WinHandle list) override {
    LRESULT at = SendMessageA(H(list), LB_GETCURSEL, 0, 0);
    // Gives -1 when nothing is selected.
    return at == LB_ERR ? -1 : static_cast<int>(at);
  }
  void SetControlText(WinHandle c, const char* text) override {
    // Through the control's own procedure: the picture editor refuses texts from elsewhere.
    CallWindowProcA(ClassProcOf(c), H(c), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  }
  std::string ControlText(WinHandle c) override {
    // The reported length may be larger than the real one, so it only sizes the buffer, with one
    // more byte for the closing zero. The count actually copied sets the final length; for "abc"
    // the buffer has at least 4 bytes and the result 3.
    const int n = GetWindowTextLengthA(H(c));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    const int got = GetWindowTextA(H(c), text.data(), n + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
  }
  void ShowControl(WinHandle c) override { ShowWindow(H(c), SW_SHOW); }
  void MoveControl(WinHandle c, int dx, int dy) override {
    RECT r;
    GetWindowRect(H(c), &r);
    // A null source window means screen coordinates. The RECT is passed as two points, so both
    // corners are turned into the parent's coordinates, which MoveWindow expects for a child.
    MapWindowPoints(nullptr, GetParent(H(c)), reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(H(c), r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, TRUE);
  }
  void CloseControl(WinHandle c, unsigned key) override {
    // SendMessageA returns only after the editor has handled the closing, so it still has its
    // window and text then.
    SendMessageA(H(c), kMsgCloseFieldEditor, key, 0);
    ::DestroyWindow(H(c));
  }
  std::unique_ptr<Canvas> OpenCanvas(WinHandle w) override { return GdiCanvas::OnWindow(H(w)); }

 private:
  // The procedure an editor's control had before its subclassing.
  static WNDPROC ClassProcOf(WinHandle c) {
    // Tells the kind of control by its present procedure. One that is none of the three gets its
    // own procedure back, so a call through the result still reaches the control.
    const WNDPROC now = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(H(c), GWLP_WNDPROC));
    if (now == COMBEDITPROC) return g_pictureClassProc;
    if (now == EDITPROC) return g_editClassProc;
    if (now == LISTPROC) return g_listClassProc;
    return now;
  }
  HCURSOR savedCursor_ = nullptr;
};

Win32Windows g_windows;

bool IsSeparator(HMENU menu, int at) { return (GetMenuState(menu, at, MF_BYPOSITION) & MF_SEPARATOR) != 0; }

}  // namespace

void InstallWin32Windows() { SetWindowLayer(&g_windows); }

// Works in two passes, commands first and then separators, because only the first pass shows which
// separators are left over. Both run from the end, so deleting an item does not shift the
// positions still to be visited.
void TrimChildSystemMenu(HWND hwnd, bool keepSize) {
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  // Every command but Move, Size (when kept) and Close goes, whatever this
  // system adds to a system menu and wherever it stands.
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    if (IsSeparator(menu, i)) continue;
    const UINT id = GetMenuItemID(menu, i);
    if (id == SC_MOVE || id == SC_CLOSE || (keepSize && id == SC_SIZE)) continue;
    DeleteMenu(menu, i, MF_BYPOSITION);
  }
  // Separators left at either end or next to each other go.
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    // Counted anew at each step, since deletions move the end. With Close and two separators after
    // it, the last goes as the final item, and then the other has become the final item and goes
    // too.
    const int n = GetMenuItemCount(menu);
    if (!IsSeparator(menu, i)) continue;
    // The test for position 0 stands before the look at i - 1, so that never asks for position -1.
    // Of two neighbours the later one goes and the earlier is judged on its own turn.
    if (i == 0 || i == n - 1 || IsSeparator(menu, i - 1)) DeleteMenu(menu, i, MF_BYPOSITION);
  }
  MenuSetItemText(menu, SC_MOVE, 1550);
  if (keepSize) MenuSetItemText(menu, SC_SIZE, 1551);
  MenuSetItemText(menu, SC_CLOSE, 1552);
}

// Draws over the title bar that the default procedure has just painted, so a child window looks
// active while the main window is. When the main window is inactive the default look stays.
void PaintActiveCaption(HWND hwnd) {
  if (!gShell.bMainActive) return;
  // The title bar as this system lays it out: inside the frame, between the
  // system-menu box and the Close box.
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  // Coordinates count from the window's top left corner, as GetWindowDC has them. For a window at
  // 100,100 and 300 wide, a client origin at 104,123, a caption metric of 19 and boxes of 18:
  // frame is 4, caption 18 and top 4, so bar runs from 23 to 277 and from 4 to 22.
  const int frame = origin.x - window.left;
  const int width = window.right - window.left;
  const int caption = GetSystemMetrics(SM_CYCAPTION) - 1;
  const int box = GetSystemMetrics(SM_CXSIZE);
  const int top = origin.y - window.top - caption - 1;
  RECT bar{frame + box + 1, top, width - frame - box - 1, top + caption};
  // A window too narrow to leave room between the boxes gets no bar.
  if (bar.right <= bar.left) return;
  HDC dc = GetWindowDC(hwnd);
  FillRect(dc, &bar, gDesktop.hbrCaption);
  char text[267] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  SetBkMode(dc, TRANSPARENT);
  // The font must be selected before measuring, or the width would belong to another font.
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SIZE extent{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  // Centred text that is too wide would lose both ends; set to the left, it keeps its beginning.
  format |= extent.cx <= bar.right - bar.left ? DT_CENTER : DT_LEFT;
  DrawTextA(dc, text, -1, &bar, format);
  // The earlier font goes back before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
}

}  // namespace kw
