// The tree window: class "KandelwickTreeClass". The view and the tool are
// portable (tree_view.h, tree_tool.h); this file turns messages into their
// calls, paints through GDI and runs the dialogs.
#include "desktop/tree_window.h"

#include <memory>

#include "desktop/command_ids.h"
#include "desktop/command_table.h"
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/formula_editors.h"
#include "desktop/forms_run.h"
#include "desktop/gdi_canvas.h"
#include "desktop/main_window.h"
#include "desktop/moniker_scope.h"
#include "desktop/msg_crack.h"
#include "desktop/pickers.h"
#include "desktop/tree_paint.h"
#include "desktop/tree_tool.h"
#include "desktop/tree_view.h"
#include "desktop/win32_windows.h"
#include "desktop/window_procs.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "resources/string_table.h"

namespace kw {
namespace {

HWND TreeWnd() { return static_cast<HWND>(gTreeView.hTreeWnd); }

// The tree canvas over a DC: the mapping as the portable code computes it
// (anisotropic with the isotropic mapping's own extents), text at the
// device's pixel size through the form canvas.
class GdiTreeCanvas : public TreeCanvas {
 public:
  // The DC is borrowed: text_ and this class draw on the same one, so a mapping set by either
  // holds for both. The canvas must be gone before the DC is given back, since its destructor
  // still selects into it.
  explicit GdiTreeCanvas(HDC dc) : text_(dc), dc_(dc) {}
  ~GdiTreeCanvas() override {
    // GDI does not delete a pen that is selected into a DC. The stock black pen takes its place
    // first, and stock objects need no deleting.
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    if (active_) DeleteObject(active_);
  }
  GdiTreeCanvas(const GdiTreeCanvas&) = delete;
  GdiTreeCanvas& operator=(const GdiTreeCanvas&) = delete;

  // Comes before the drawing calls: it sets the mapping they rely on and makes the pen that kNode
  // uses for the active node. It is meant to run once per canvas, because active_ holds one pen
  // and the destructor deletes that one.
  void BeginTreePaint(const TreeMapping& m, int activePenWidth) override {
    text_.SelectFont(pDefaultFont);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, GetSysColor(COLOR_WINDOWTEXT));
    // The mode must come first, since GDI ignores extents while the mode is MM_TEXT. The
    // anisotropic mode then takes both extents as given: window 1000 over viewport 500 makes a
    // logical width of 200 come out as 100 pixels.
    SetMapMode(dc_, MM_ANISOTROPIC);
    SetWindowExtEx(dc_, m.windowX, m.windowY, nullptr);
    SetViewportExtEx(dc_, m.viewX, m.viewY, nullptr);
    SetWindowOrgEx(dc_, m.originX, m.originY, nullptr);
    // The pen width is in logical units, so it grows and shrinks with the zoom.
    active_ = CreatePen(PS_SOLID, activePenWidth, GetSysColor(COLOR_ACTIVECAPTION));
  }
  void SetOrigin(int x, int y) override { SetWindowOrgEx(dc_, x, y, nullptr); }
  // Only noted here; the DC changes at the next SelectPen(kNode).
  void SetNodePen(bool active) override { nodeActive_ = active; }
  void SelectPen(TreePen pen) override {
    HGDIOBJ p = GetStockObject(BLACK_PEN);
    switch (pen) {
      case TreePen::kNode:
        // Without the active pen, when CreatePen failed, the node falls back to the black one.
        if (nodeActive_ && active_) p = active_;
        break;
      case TreePen::kNone:
        p = GetStockObject(NULL_PEN);
        break;
      case TreePen::kSelection:
        if (gDesktop.hpenCaptionDotted) p = gDesktop.hpenCaptionDotted;
        break;
      case TreePen::kBlack:
        break;
    }
    SelectObject(dc_, p);
  }
  void SelectBrush(TreeBrush brush) override {
    // The null brush leaves the inside of a shape as it is, which is what kNone asks for.
    HGDIOBJ b = GetStockObject(NULL_BRUSH);
    switch (brush) {
      case TreeBrush::kGrey:
        b = GetStockObject(GRAY_BRUSH);
        break;
      case TreeBrush::kMenu:
        // The desktop's own brush is used when it exists. The fallback brush belongs to the system
        // and must not be deleted.
        b = gDesktop.hbrMenu ? gDesktop.hbrMenu : GetSysColorBrush(COLOR_MENU);
        break;
      case TreeBrush::kWindow:
        b = gDesktop.hbrWindow ? gDesktop.hbrWindow : GetSysColorBrush(COLOR_WINDOW);
        break;
      case TreeBrush::kCaption:
        b = gDesktop.hbrTreeCaption ? gDesktop.hbrTreeCaption : GetSysColorBrush(COLOR_ACTIVECAPTION);
        break;
      case TreeBrush::kNone:
        break;
    }
    SelectObject(dc_, b);
  }
  void Rect(int l, int t, int r, int b) override { Rectangle(dc_, l, t, r, b); }
  // The converted array is a temporary that lives to the end of the full expression, so it
  // outlasts the GDI call.
  void Polygon(const TreePoint* p, int n) override { ::Polygon(dc_, Points(p, n).get(), n); }
  void Polyline(const TreePoint* p, int n) override { ::Polyline(dc_, Points(p, n).get(), n); }
  void RoundRect(int l, int t, int r, int b, int w, int h) override { ::RoundRect(dc_, l, t, r, b, w, h); }
  void TextExtentPixels(const char* text, int count, int* width, int* height) override {
    // In device pixels: the text painter draws at the font's pixel size.
    SaveDC(dc_);
    // This replaces the tree mapping on the shared DC, hence the save before it and the restore
    // after measuring. Without the pair, the shapes drawn next would use the text mapping.
    text_.UseTextMapping();
    SIZE size{};
    // Empty text is not measured and reports 0 by 0 from the cleared size.
    if (count > 0) GetTextExtentPoint32A(dc_, text, count, &size);
    RestoreDC(dc_, -1);
    *width = size.cx;
    *height = size.cy;
  }

  bool IsTextMapping() override { return text_.IsTextMapping(); }
  PixRect LogicalToDevice(const PixRect& r) override { return text_.LogicalToDevice(r); }
  void SaveState() override { text_.SaveState(); }
  void RestoreState() override { text_.RestoreState(); }
  void UseTextMapping() override { text_.UseTextMapping(); }
  void ClipAbove(int bottom) override { text_.ClipAbove(bottom); }
  TextMetricsInfo Metrics() override { return text_.Metrics(); }
  int TextWidth(const char* text, int count) override { return text_.TextWidth(text, count); }
  void SetJustification(int extra, int breakCount) override { text_.SetJustification(extra, breakCount); }
  void DrawText(int x, int y, const char* text, int count) override { text_.DrawText(x, y, text, count); }

 private:
  static std::unique_ptr<POINT[]> Points(const TreePoint* p, int n) {
    auto out = std::make_unique<POINT[]>(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[i] = {p[i].x, p[i].y};
    return out;
  }
  GdiCanvas text_;
  HDC dc_;
  HPEN active_ = nullptr;
  bool nodeActive_ = false;
};

// WS_VISIBLE is left out, so the window starts hidden and appears through ShowTreeWindow.
constexpr DWORD kTreeStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX |
                             WS_HSCROLL | WS_VSCROLL;

// The system menu: Move, Size and Close with their keys; no Switch To and
// no Minimize (the window has no minimize box).
void TrimSystemMenu(HWND hwnd) {
  // FALSE gives this window's own copy of the system menu, so the changes do not reach other
  // windows.
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  const struct {
    UINT command;
    unsigned text;
  } items[] = {{SC_MOVE, 1550}, {SC_SIZE, 1551}, {SC_CLOSE, 1552}};
  for (const auto& item : items) {
    char text[64] = "";
    StringLoad(item.text, text, sizeof text);
    // The command stands twice: once to find the item, once as its new id. Keeping the id the same
    // lets the window procedure still recognise SC_CLOSE and the others.
    ModifyMenuA(menu, item.command, MF_BYCOMMAND | MF_STRING, item.command, text);
  }
  DeleteMenu(menu, SC_TASKLIST, MF_BYCOMMAND);
  DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
}

class Win32TreeHost : public TreeHost {
 public:
  WinHandle CreateTreeWindow(const PixRect& p, const char* title) override {
    HWND w = CreateWindowExA(0, kTreeClass, title, kTreeStyle, p.left, p.top, p.Width(), p.Height(), MainWindow(),
                             nullptr, gDesktop.hAppInstance, nullptr);
    if (w) TrimSystemMenu(w);
    return w;
  }
  void ShowTreeWindow(WinHandle w) override {
    // SWP_FRAMECHANGED makes the system work out the frame again. The zeros for place and size are
    // ignored because of SWP_NOMOVE and SWP_NOSIZE.
    SetWindowPos(static_cast<HWND>(w), HWND_TOP, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetFocus(static_cast<HWND>(w));
  }
  bool AskCondition(std::string* text, bool* above, const char* fieldName) override {
    // The kw:: prefix is needed, since the method's own name hides the free function. The same
    // string serves as the starting text and as the result.
    return kw::AskCondition(TreeWnd(), above, *text, fieldName, text);
  }
  bool AskConclusion(std::string* text, const char* fieldName) override {
    return kw::AskConclusion(TreeWnd(), *text, fieldName, text);
  }
  bool PickFieldName(std::string* name, int mode) override {
    char buffer[256] = "";
    // The picker works on a fixed buffer, so a name longer than 255 characters is cut here.
    std::snprintf(buffer, sizeof buffer, "%s", name->c_str());
    // The heap is unlocked just for the modal picker and locked again whether or not a name was
    // chosen. Moniker pointers taken earlier must be fetched again afterwards.
    MonikerUnlockAll();
    const bool chosen = kw::PickFieldName(TreeWnd(), nullptr, buffer, sizeof buffer, mode == 1 ? kPickOrAddField : kPickFields);
    MonikerLockAll();
    if (chosen) *name = buffer;
    return chosen;
  }
  bool AskValue(const char* prompt, std::string* text) override {
    // A copy, because text is also the output: the initial pointer stays valid while the result is
    // written.
    const std::string initial = *text;
    return kw::AskValue(TreeWnd(), prompt, initial.c_str(), text);
  }
};
Win32TreeHost g_host;

// Forms are disabled while a tree is open, so mouse and keys do not reach them, and enabled again
// by EndTreeWindow. Forms without a window are passed over.
void EnableFormWindows(bool enable) {
  for (Moniker f = MonikerListFirst(&mkFormRing); f; f = MonikerListNext(&mkFormRing, f))
    if (HWND w = static_cast<HWND>(FormPtr(f)->hWnd)) EnableWindow(w, enable);
}

// BeginPaint and EndPaint run even without a tree: they validate the update region, and otherwise
// WM_PAINT would keep coming. The inner block ends the canvas before EndPaint takes the DC back.
void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (gTreeView.mkRoot) {
    GdiTreeCanvas canvas(dc);
    PaintTree(canvas, ApplyTreeMapping());
  }
  EndPaint(hwnd, &ps);
}

// Ends the tree and its window; the menus come back in the caller.
void EndTreeWindow(HWND mainWnd) {
  // Closing with no window open changes nothing here; the calling command still carries on with
  // its own steps.
  if (!gTreeView.hTreeWnd) return;
  CloseTree();
  DestroyTreeWindow();
  EnableFormWindows(true);
  SetInterfaceMode(kModeRun);
  SetFocus(mainWnd);
}

void Refuse() { MessageBeep(0); }

}  // namespace

void InstallTreeWindow() { SetTreeHost(&g_host); }

// The field editor is ended before the forms are disabled and the mode changes, and the tree opens
// last. CmdCloseTreeView undoes these steps and asks for field editing again.
void CmdShowTree(HWND mainWnd) {
  if (!TreeCanShow(mainWnd)) return Refuse();
  EndFieldEditor(0);
  if (mkCurrentForm && FormPtr(mkCurrentForm)->hWnd) Windows().InvalidateCaption(FormPtr(mkCurrentForm)->hWnd);
  EnableFormWindows(false);
  SetInterfaceMode(kModeTreeView);
  ShowTreeView();
}

// Takes the same steps as CmdShowTree but needs a current field, whose tree is then opened for
// editing.
void CmdTreeTool(HWND mainWnd) {
  // The field its enable test saw.
  if (!FieldIsCurrent(mainWnd) || !mkCurrentField) return Refuse();
  EndFieldEditor(0);
  if (mkCurrentForm && FormPtr(mkCurrentForm)->hWnd) Windows().InvalidateCaption(FormPtr(mkCurrentForm)->hWnd);
  EnableFormWindows(false);
  SetInterfaceMode(kModeTreeTool);
  OpenTreeTool(mkCurrentField);
}

void CmdCloseTreeView(HWND mainWnd) {
  EndTreeWindow(mainWnd);
  SendMessageA(mainWnd, kMsgBeginFieldEdit, 0, 0);
}

void CmdCloseTreeTool(HWND mainWnd) {
  EndTreeWindow(mainWnd);
  // The placements' controls are made again: a field may have changed its kind of value.
  HideShownForms();
  ShowShownForms();
  // The message below carries no arguments, so the form and field to edit are set before it is
  // sent.
  mkEditForm = mkCurrentForm;
  mkEditField = mkCurrentField;
  SendMessageA(mainWnd, kMsgBeginFieldEdit, 0, 0);
}

// These wrappers give the tree functions the signature of the command table. The window argument
// is unused, since the functions work on the one tree in gTreeView.
void CmdTreeReduce(HWND) { TreeReduce(); }
void CmdTreeExpand(HWND) { TreeExpand(); }
void CmdTreeSelect(HWND) { TreeSelect(); }
void CmdTreeFind(HWND) { TreeFind(); }
void CmdTreeUndo(HWND) { TreeCmdUndo(); }
void CmdTreeCut(HWND) { TreeCmdCut(); }
void CmdTreeCopy(HWND) { TreeCmdCopy(); }
void CmdTreePaste(HWND) { TreeCmdPaste(); }
void CmdTreeClear(HWND) { TreeCmdClear(); }
void CmdTreeCondition(HWND) { TreeCmdEditCondition(); }
void CmdTreeConclusion(HWND) { TreeCmdEditConclusion(); }
void CmdTreeNewBranch(HWND) { TreeCmdNewBranch(); }
void CmdTreeNewConclusion(HWND) { TreeCmdNewConclusion(); }
void CmdTreeField(HWND) { TreeCmdField(); }
void CmdTreeName(HWND) { TreeCmdName(); }
BOOL TreeReduceEnabled(HWND) { return TreeCanReduce(); }
BOOL TreeExpandEnabled(HWND) { return TreeCanExpand(); }
BOOL TreeUndoEnabled(HWND) { return TreeCanUndo(); }
BOOL TreeCutEnabled(HWND) { return TreeCanCut(); }
BOOL TreePasteEnabled(HWND) { return TreeCanPaste(); }
BOOL TreeConditionEnabled(HWND) { return TreeCanEditCondition(); }
BOOL TreeConclusionEnabled(HWND) { return TreeCanEditConclusion(); }
BOOL TreeInsertEnabled(HWND) { return TreeCanInsert(); }
BOOL TreeFieldEnabled(HWND) { return TreeCanEditField(); }

// Translates messages into calls of the portable tree code. Cases that return 0 are finished;
// those that break go on to DefWindowProcA. The heap scope spans the whole message, default
// handling included.
LRESULT CALLBACK TREEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_KEYDOWN:
      // GetKeyState sets the high bit of a short for a key that is down, so the value is negative.
      TreeKeyDown(static_cast<unsigned>(wParam), GetKeyState(VK_CONTROL) < 0);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // The casts to short keep the sign of the coordinates: 0xFFFF means -1, not 65535.
      TreeButtonDown(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONDBLCLK:
      // No point is passed: the first press of the pair already came as WM_LBUTTONDOWN and went
      // through TreeButtonDown.
      TreeDoubleClick();
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const ScrollMsg s = CrackScroll(wParam, lParam);
      TreeScrollBar(msg == WM_VSCROLL, s.code, s.position);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      RECT client;
      GetClientRect(MainWindow(), &client);
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The maximised window may exceed the main client area by a frame on both sides: a client
      // 800 wide and a frame of 4 give 808.
      info->ptMaxSize.x = client.right + 2 * GetSystemMetrics(SM_CXFRAME);
      info->ptMaxSize.y = client.bottom + 2 * GetSystemMetrics(SM_CYFRAME);
      return 0;
    }
    case WM_NCPAINT: {
      // The default frame is drawn first; in the other order it would cover the caption painted
      // here.
      const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      PaintActiveCaption(hwnd);
      return r;
    }
    case WM_SYSCHAR:
      if (wParam == VK_BACK) {
        // Alt+Backspace goes through the main window as the Undo menu command.
        SendMessageA(MainWindow(), WM_COMMAND, CMD_TREE_UNDO, 0);
        return 0;
      }
      // Alt+minus is left to the default procedure. Other Alt characters go to the main window, as
      // a child window has no menu bar of its own.
      if (wParam == '-') break;
      SendMessageA(MainWindow(), msg, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits itself: dragging the caption sends 0xF012, which must be
      // masked to compare equal to SC_MOVE, 0xF010.
      const unsigned command = static_cast<unsigned>(wParam & 0xFFF0);
      if (command == SC_CLOSE) {
        // The window is gone when the command returns: nothing more to do here.
        SendMessageA(MainWindow(), WM_COMMAND,
                     gTreeView.wMode == kTreeToolMode ? CMD_TREE_CLOSE_TOOL : CMD_TREEVIEW_CLOSE, 0);
        return 0;
      }
      // Mode 2 marks the maximised window, which must not be moved or sized, so both commands stop
      // here. The two lines below only record the new mode; the default procedure does the
      // maximising and restoring.
      if ((command == SC_MOVE || command == SC_SIZE) && gShell.nTreeWndMode == 2) return 0;
      if (command == SC_MAXIMIZE) gShell.nTreeWndMode = 2;
      if (command == SC_RESTORE) gShell.nTreeWndMode = 1;
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
