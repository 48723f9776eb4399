// The main window: the cell size, the shared GDI objects, closing, the
// international settings and the dispatch of menu and accelerator commands.
#include "desktop/main_window.h"

#include "desktop/app_save.h"
#include "desktop/command_table.h"
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/fonts_gdi.h"
#include "desktop/form_windows.h"
#include "desktop/gdi_objects.h"
#include "desktop/hooks.h"
#include "links/dde/dde.h"
#include "links/link_registry.h"
#include "desktop/moniker_scope.h"
#include "desktop/msg_crack.h"
#include "desktop/splash.h"
#include "desktop/window_layer.h"
#include "desktop/window_procs.h"
#include "model/app/app_file.h"
#include "model/values/date_picture.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/intl/intl.h"
#include "platform/charset.h"

namespace kw {
namespace {

// A close that waits for DDE partners to end their conversations waits this
// long at most: a partner that never answers cannot keep the program open.
constexpr UINT_PTR kCloseWaitTimer = 1;
constexpr UINT kCloseWaitMillis = 10000;

// The application has work a close would lose.
bool HasWorkToLose() { return fAppModified && (FormCount() > 0 || FieldCount() > 0); }

void OnCreate(HWND hwnd) {
  MeasureCell(hwnd, static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT)));
  MakeDefaultFont();
  // CellFont uses this font in View Printer; if it could not be made, the system fixed font serves
  // there too.
  gDesktop.hPrinterCellFont = CreatePointFont(nullptr, "Courier", 12, 0, true);
  CreateShellGdiObjects();
  TakeFrameMetrics();
  gShell.nTreeWndMode = 0;
  gShell.nStackWndMode = 0;
  mkCurrentForm = 0;
  fAppModified = false;
}

// Runs while the window still exists, which DestroyModeMenus needs to ask for the attached menu.
// PostQuitMessage then ends the message loop.
void OnDestroy(HWND hwnd) {
  FreeAllFonts();
  if (gDesktop.hPrinterCellFont) DeleteObject(gDesktop.hPrinterCellFont);
  gDesktop.hPrinterCellFont = nullptr;
  DeleteShellGdiObjects();
  DestroyModeMenus(hwnd);
  PostQuitMessage(0);
}

void OnSize(HWND, WPARAM kind) {
  // A minimised window has no useful client area to place anything in, so the windows keep their
  // places until it is restored.
  if (kind == SIZE_MINIMIZED) return;
  DesktopState& d = gDesktop;
  if (d.hSplashWnd) {
    RemoveSplash();
    ShowSplash();
  }
  PlaceAllFormWindows(false);
  const ShellState& s = gShell;
  // At most one tool window is fitted, the tree before the stack, and a window whose mode is 0 is
  // passed over. The focus is renewed only when neither was fitted and the Form tool is off.
  if (HWND tree = hooks::TreeWindow(); tree && s.nTreeWndMode) {
    FitToolWindow(tree, s.nTreeWndMode);
  } else if (HWND stack = hooks::StackWindow(); stack && s.nStackWndMode) {
    FitToolWindow(stack, s.nStackWndMode);
  } else if (!s.bFormTool) {
    RefocusAfterResize();
  }
}

// Closing can take more than one pass. The first asks the questions, and either one can stop it
// before anything is shut down. If DDE is still busy after ShutdownDde, the window stays alive in
// the waiting state; another WM_CLOSE then skips the questions and tries again, and
// OnCloseWaitOver ends the wait at the latest.
void OnClose(HWND hwnd) {
  DesktopState& d = gDesktop;
  if (d.nCloseState != kCloseWaitingForDde) {
    // An application with fields or trees but no forms has work to lose too.
    if (HasWorkToLose() && AskSaveChanges() == IDCANCEL) return;
    if (!ConfirmDdeDocumentClose(szAppFile)) return;
  }
  EndFieldEditor(0);
  CloseAllDatabaseLinks(true);
  ShutdownDde();
  if (GetDdeState() != 0) {
    // Set on the first pass only, so that repeated WM_CLOSE messages do not start the ten seconds
    // anew.
    if (d.nCloseState != kCloseWaitingForDde) SetTimer(hwnd, kCloseWaitTimer, kCloseWaitMillis, nullptr);
    d.nCloseState = kCloseWaitingForDde;
    return;
  }
  KillTimer(hwnd, kCloseWaitTimer);
  d.nCloseState = kCloseDestroyed;
  DestroyWindow(hwnd);
}

void OnCloseWaitOver(HWND hwnd) {
  KillTimer(hwnd, kCloseWaitTimer);
  // KillTimer does not remove a WM_TIMER already in the queue. The state check keeps such a late
  // message from destroying the window a second time.
  if (gDesktop.nCloseState != kCloseWaitingForDde) return;
  gDesktop.nCloseState = kCloseDestroyed;
  DestroyWindow(hwnd);
}

// Returning 0 refuses the end of the session. Only the save question is asked here; links and DDE
// are left alone.
LRESULT OnQueryEndSession(HWND) {
  if (HasWorkToLose() && AskSaveChanges() == IDCANCEL) return 0;
  return 1;
}

// Passes the focus on to the first window found: the forms' target, the tree, the stack, then the
// help popup if it is shown. With none of them the main window keeps the focus, and its WM_KEYDOWN
// scrolls the current form.
void OnSetFocus() {
  HWND target = static_cast<HWND>(FocusTarget());
  if (!target) target = hooks::TreeWindow();
  if (!target) target = hooks::StackWindow();
  if (!target && gShell.bFieldHelpShown) target = gDesktop.hHelpWnd;
  if (target) SetFocus(target);
}

// The window that shows the activity gets its title bar painted again.
void InvalidateActivityCaption() {
  HWND w = hooks::TreeWindow();
  if (!w) w = hooks::StackWindow();
  if (!w) w = static_cast<HWND>(ActivityWindow());
  if (w) Windows().InvalidateCaption(w);
}

// A null section or "intl": the international settings changed.
bool IsIntlSection(LPARAM lParam) {
  const char* section = reinterpret_cast<const char*>(lParam);
  return !section || plat::TextCompareNoCase(section, "intl") == 0;
}

void OnCommand(HWND hwnd, const CommandMsg& cmd) {
  // A control's notification shares WM_COMMAND with the menus; it never runs a command.
  if (!cmd.FromMenuOrAccelerator()) return;
  // Ids below the table size run as commands and those from CMD_HELP_FIRST up go to help; an id in
  // neither range is ignored.
  if (cmd.id < CMD_TABLE_SIZE) {
    RunCommand(hwnd, cmd.id);
  } else if (cmd.id >= CMD_HELP_FIRST) {
    hooks::HelpCommand(hwnd, cmd.id, 0);
  }
}

void OnMenuSelect(const MenuSelectMsg& sel) {
  RemoveSplash();
  if (sel.MenuClosed()) {
    hooks::RemoveF1Hook();
  } else if (sel.PlainCommand()) {
    // Remembers the highlighted command as the help context. Other selections leave the previous
    // value standing.
    gDesktop.nMenuHelpContext = sel.item;
  }
}

}  // namespace

// The brush stays the property of gDesktop, so the receiver must not delete it. On 0 MainWndProc
// falls through to the default colours.
LRESULT OverrideBrushFor(const CtlColorMsg& c) {
  const EditorState& e = gEditor;
  if (!e.bEditorOpen || !e.hEditorCtl || c.control != e.hEditorCtl) return 0;
  if (!mkCurrentField || !FieldHasFlag(mkCurrentField, FF_OVERRIDE)) return 0;
  return reinterpret_cast<LRESULT>(gDesktop.hbrOverride);
}

void TakeFrameMetrics() {
  ShellState& s = gShell;
  s.cyCaptionBar = GetSystemMetrics(SM_CYCAPTION) - 1;
  // Both frame sides together, less one pixel: a frame 4 wide gives 7. FitToolWindow relies on
  // this sum.
  s.cxFrame2 = 2 * GetSystemMetrics(SM_CXFRAME) - 1;
  s.cyFrame2 = 2 * GetSystemMetrics(SM_CYFRAME) - 1;
  s.cxSizeBox = GetSystemMetrics(SM_CXSIZE);
  s.cxVScroll = GetSystemMetrics(SM_CXVSCROLL);
  s.cyHScroll = GetSystemMetrics(SM_CYHSCROLL);
}

void FitToolWindow(HWND hwnd, int mode) {
  const ShellState& d = gShell;
  RECT client, r;
  GetClientRect(MainWindow(), &client);
  GetWindowRect(hwnd, &r);
  // Child positions are relative to the main window's client area, so the screen rectangle is
  // converted before it is compared.
  MapWindowPoints(nullptr, MainWindow(), reinterpret_cast<POINT*>(&r), 2);
  int width = r.right - r.left, height = r.bottom - r.top;
  if (mode == 2 || width >= client.right || height >= client.bottom) {
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // Replaces the size the maximising gave, pushing the frame out of sight. With cxFrame2 7 and a
    // client width of 800, left is -3 - 1 = -4 and the width 808, so 4 pixels hang over on either
    // side.
    MoveWindow(hwnd, -d.cxFrame2 / 2 - 1, -d.cyFrame2 / 2 - 1, client.right + d.cxFrame2 + 1,
               client.bottom + d.cyFrame2 + 1, TRUE);
  } else if (r.right > client.right || r.bottom > client.bottom) {
    // Both sizes are smaller than the client area here, so the position cannot be negative: a
    // width of 600 in 800 gives left 100.
    SetWindowPos(hwnd, nullptr, (client.right - width) / 2, (client.bottom - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void MeasureCell(HWND hwnd, HFONT font) {
  ShellState& d = gShell;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm;
  // If the metrics cannot be read, the cell keeps its former size.
  if (GetTextMetricsA(dc, &tm)) {
    d.cxCell = tm.tmAveCharWidth;
    d.cyCell = tm.tmHeight + tm.tmExternalLeading;
    d.cyCellLeading = tm.tmExternalLeading;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
}

// With a null hwnd nothing counts as attached and all the menus are destroyed. The slots are
// nulled in either case, the attached menu's too, so a second call does nothing.
void DestroyModeMenus(HWND hwnd) {
  DesktopState& d = gDesktop;
  HMENU attached = hwnd ? GetMenu(hwnd) : nullptr;
  for (HMENU& menu : d.ahMenu) {
    if (menu && menu != attached) DestroyMenu(menu);
    menu = nullptr;
  }
}

void ReloadIntlSettings() {
  // Must precede the compiling, which reads the date formats just loaded.
  IntlReload();
  // The pictures keep copies of the texts they are compiled from.
  DatePicturesCompile(Intl().sShortDate, Intl().sLongDate);
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MonikerScope heap;
  // Set on every message, so the handle is already known during WM_CREATE, before CreateWindowEx
  // has returned it.
  hMainWnd = hwnd;
  switch (msg) {
    case WM_CREATE:
      OnCreate(hwnd);
      return 0;
    case WM_DESTROY:
      OnDestroy(hwnd);
      return 0;
    case WM_SIZE:
      OnSize(hwnd, wParam);
      return 0;
    case WM_ACTIVATE:
      gShell.bMainActive = CrackActivate(wParam, lParam).Active();
      InvalidateActivityCaption();
      // Goes on to DefWindowProc, which gives an activated window the focus; the WM_SETFOCUS that
      // follows brings OnSetFocus into play.
      break;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_CLOSE:
      OnClose(hwnd);
      return 0;
    case WM_TIMER:
      if (wParam == kCloseWaitTimer) {
        OnCloseWaitOver(hwnd);
        return 0;
      }
      break;
    case WM_QUERYENDSESSION:
      return OnQueryEndSession(hwnd);
    case WM_SYSCOLORCHANGE:
      RemakeColourObjects();
      // What is on the screen was painted in the old colours, so everything is painted again.
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_WININICHANGE:
      if (IsIntlSection(lParam)) {
        ReloadIntlSettings();
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case kMsgReloadIntlSettings:
      ReloadIntlSettings();
      return 0;
    case WM_KEYDOWN:
      if (mkCurrentForm) FormScrollKey(mkCurrentForm, static_cast<unsigned>(wParam), GetKeyState(VK_CONTROL) < 0);
      return 0;
    case kMsgEndFieldEdit:
      EndFieldEdit(static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0);
      return 0;
    case kMsgBeginFieldEdit:
      BeginFieldEdit();
      return 0;
    case WM_SYSCHAR:
      // Alt+Backspace is undo. It is sent as a menu command, with a zero lParam, and returning
      // here spares the user the default beep.
      if (wParam == VK_BACK) {
        SendMessageA(hwnd, WM_COMMAND, CMD_UNDO, 0);
        return 0;
      }
      break;
    case WM_COMMAND:
      OnCommand(hwnd, CrackCommand(wParam, lParam));
      return 0;
    case WM_INITMENUPOPUP:
      // A nonzero high word means the window menu, whose items the system enables itself.
      if (!HIWORD(lParam)) {
        hooks::InstallF1Hook();
        EnableMenuCommands(hwnd, reinterpret_cast<HMENU>(wParam));
      }
      return 0;
    case WM_MENUSELECT:
      OnMenuSelect(CrackMenuSelect(wParam, lParam));
      return 0;
    default:
      if (IsCtlColorMessage(msg)) {
        // The open editor's control shows an overridden value on the override brush.
        CtlColorMsg c = CrackCtlColor(msg, wParam, lParam);
        if (LRESULT brush = OverrideBrushFor(c)) return brush;
      }
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kw
