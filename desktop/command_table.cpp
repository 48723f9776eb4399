#include "desktop/command_table.h"

#include "desktop/desktop_state.h"
#include "desktop/hooks.h"
#include "desktop/msg_crack.h"

namespace kw {
namespace {

void DoNothing(HWND) {}

// File > Exit: closing goes through the main window's own close, questions included.
void CmdExit(HWND mainWnd) {
  hooks::EndFieldEditor(0);
  SendMessageA(mainWnd, WM_CLOSE, 0, 0);
}

// The View popup of DFFORM and DFLAYOUT is the fifth of the bar.
constexpr int kViewPopupPosition = 4;

void CheckViewItems() {
  HMENU bar = GetMenu(MainWindow());
  HMENU view = bar ? GetSubMenu(bar, kViewPopupPosition) : nullptr;
  if (!view) return;
  CheckMenuItem(view, CMD_VIEW_SCREEN, MF_BYCOMMAND | (gDesktop.bViewPrinter ? MF_UNCHECKED : MF_CHECKED));
  CheckMenuItem(view, CMD_VIEW_PRINTER, MF_BYCOMMAND | (gDesktop.bViewPrinter ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

BOOL Never(HWND) { return FALSE; }
BOOL Always(HWND) { return TRUE; }
BOOL FormsExist(HWND) { return hooks::AppHasForms(); }
BOOL FormIsCurrent(HWND) {
  return gDesktop.bFormTool ? hooks::FormToolFormExists() : hooks::CurrentFormExists();
}
BOOL FieldHasTree(HWND) { return hooks::CurrentFieldExists() && hooks::CurrentFieldHasTree(); }
BOOL TreeCanShow(HWND) {
  return hooks::CurrentFieldExists() && hooks::CurrentFieldHasTree() && !hooks::EditedPlacementHidesTree();
}
BOOL FieldIsCurrent(HWND) {
  return gDesktop.bFormTool ? hooks::FormToolFocusIsField() : hooks::CurrentFieldExists();
}
BOOL EditorHasSelection(HWND) {
  HWND control = hooks::EditorControl();
  return hooks::EditorOpen() && control && EditGetSel(control, nullptr, nullptr);
}
BOOL EditorCanPaste(HWND) { return hooks::EditorOpen() && IsClipboardFormatAvailable(CF_TEXT); }
BOOL ViewScreenCheck(HWND) {
  CheckViewItems();
  return TRUE;
}
BOOL ViewPrinterCheck(HWND) {
  CheckViewItems();
  return TRUE;
}

// Rows with a null handler wait for their subsystem; rows with a null test
// get theirs from the same subsystem as the handler.
const CommandEntry CommandTable[CMD_TABLE_SIZE] = {
    /*  0 none                 */ {DoNothing, Never},
    /*  1 File New             */ {nullptr, FormsExist},
    /*  2 File Open            */ {nullptr, Always},
    /*  3 File Save            */ {nullptr, FormsExist},
    /*  4 File Save As         */ {nullptr, FormsExist},
    /*  5 Clear All            */ {nullptr, FormsExist},
    /*  6 Print All            */ {nullptr, FormsExist},
    /*  7 About                */ {nullptr, Always},
    /*  8 Exit                 */ {CmdExit, Always},
    /*  9 Resume               */ {nullptr, FormsExist},
    /* 10 Undo                 */ {nullptr, nullptr},
    /* 11 Cut                  */ {nullptr, EditorHasSelection},
    /* 12 Copy                 */ {nullptr, EditorHasSelection},
    /* 13 Paste                */ {nullptr, EditorCanPaste},
    /* 14 Size child window    */ {nullptr, Always},
    /* 15 Move child window    */ {nullptr, Always},
    /* 16 Close child window   */ {nullptr, Always},
    /* 17 Form Select          */ {nullptr, FormsExist},
    /* 18 Form Clear           */ {nullptr, FormIsCurrent},
    /* 19 Close child (as 16)  */ {nullptr, FormIsCurrent},
    /* 20 Print Form           */ {nullptr, FormIsCurrent},
    /* 21 Field Find           */ {nullptr, FormsExist},
    /* 22 Calculate            */ {nullptr, FieldHasTree},
    /* 23 Show Tree            */ {nullptr, TreeCanShow},
    /* 24 Stack tool           */ {nullptr, Always},
    /* 25 Form tool            */ {nullptr, Always},
    /* 26 Tree tool            */ {nullptr, FieldIsCurrent},
    /* 27 Close tree view      */ {nullptr, Always},
    /* 28 Tree reduce          */ {nullptr, nullptr},
    /* 29 Tree expand          */ {nullptr, nullptr},
    /* 30 Tree select          */ {nullptr, Always},
    /* 31 Close Tree tool      */ {nullptr, Always},
    /* 32 Tree undo            */ {nullptr, nullptr},
    /* 33 Tree cut             */ {nullptr, nullptr},
    /* 34 Tree copy            */ {nullptr, nullptr},
    /* 35 Tree paste           */ {nullptr, nullptr},
    /* 36 Tree clear           */ {nullptr, nullptr},
    /* 37 Tree condition       */ {nullptr, nullptr},
    /* 38 Tree conclusion      */ {nullptr, nullptr},
    /* 39 New branch           */ {nullptr, nullptr},
    /* 40 New conclusion       */ {nullptr, nullptr},
    /* 41 Layout new form      */ {nullptr, Always},
    /* 42 Close Form tool      */ {nullptr, Always},
    /* 43 Layout form select   */ {nullptr, FormsExist},
    /* 44 Layout undo          */ {nullptr, nullptr},
    /* 45 Layout cut           */ {nullptr, nullptr},
    /* 46 Layout copy          */ {nullptr, nullptr},
    /* 47 Layout paste         */ {nullptr, nullptr},
    /* 48 Name/Text            */ {nullptr, nullptr},
    /* 49 Help property        */ {nullptr, nullptr},
    /* 50 Move layout window   */ {nullptr, Always},
    /* 51 Size layout window   */ {nullptr, Always},
    /* 52 Field Type           */ {nullptr, nullptr},
    /* 53 Alignment            */ {nullptr, nullptr},
    /* 54 Label Font           */ {nullptr, nullptr},
    /* 55 Borders              */ {nullptr, nullptr},
    /* 56 Protection           */ {nullptr, nullptr},
    /* 57 New field            */ {nullptr, nullptr},
    /* 58 New text             */ {nullptr, nullptr},
    /* 59 New graphic          */ {nullptr, nullptr},
    /* 60 Close Stack tool     */ {nullptr, Always},
    /* 61 Stack undo           */ {nullptr, nullptr},
    /* 62 Stack cut            */ {nullptr, nullptr},
    /* 63 Stack copy           */ {nullptr, nullptr},
    /* 64 Stack paste          */ {nullptr, nullptr},
    /* 65 Stack title          */ {nullptr, nullptr},
    /* 66 Stack new form       */ {nullptr, Always},
    /* 67 Tree print           */ {nullptr, Always},
    /* 68 Tree print all       */ {nullptr, Always},
    /* 69 Repeat               */ {nullptr, nullptr},
    /* 70 Filled rectangle     */ {nullptr, nullptr},
    /* 71 Links                */ {nullptr, FormsExist},
    /* 72 Tree name            */ {nullptr, nullptr},
    /* 73 Tree field           */ {nullptr, nullptr},
    /* 74 Layout field         */ {nullptr, nullptr},
    /* 75 Layout find          */ {nullptr, FormsExist},
    /* 76 Tree find            */ {nullptr, Always},
    /* 77 nothing              */ {DoNothing, Always},
    /* 78 View Screen          */ {nullptr, ViewScreenCheck},
    /* 79 View Printer         */ {nullptr, ViewPrinterCheck},
    /* 80 Rounded rectangle    */ {nullptr, nullptr},
    /* 81 Line                 */ {nullptr, nullptr},
    /* 82 Line Width           */ {nullptr, nullptr},
    /* 83 Fill Pattern         */ {nullptr, nullptr},
};

bool CommandEnabled(HWND mainWnd, unsigned id) {
  if (id >= CMD_TABLE_SIZE) return false;
  const CommandEntry& e = CommandTable[id];
  bool passes = e.lpfnEnabled && e.lpfnEnabled(mainWnd);
  return passes && e.lpfnHandler;
}

void EnableMenuCommands(HWND mainWnd, HMENU popup) {
  int n = GetMenuItemCount(popup);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfoA(popup, static_cast<UINT>(i), TRUE, &info)) continue;
    if ((info.fType & MFT_SEPARATOR) || info.hSubMenu || info.wID >= CMD_TABLE_SIZE) continue;
    bool enabled = CommandEnabled(mainWnd, info.wID);
    EnableMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
  }
}

void RunCommand(HWND mainWnd, unsigned id) {
  if (id < CMD_TABLE_SIZE && CommandTable[id].lpfnHandler) CommandTable[id].lpfnHandler(mainWnd);
}

}  // namespace kw
