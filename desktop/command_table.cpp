#include "desktop/command_table.h"

#include <vector>

#include "desktop/app_save.h"
#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/hooks.h"
#include "links/link_registry.h"
#include "desktop/main_window.h"
#include "desktop/msg_crack.h"
#include "desktop/pickers.h"
#include "desktop/tree_window.h"
#include "desktop/window_layer.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/field_undo.h"
#include "model/app/form.h"
#include "model/core/debug_output.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "platform/env.h"

namespace kw {
namespace {

void DoNothing(HWND) {}

// File > Exit: closing goes through the main window's own close, questions included.
void CmdExit(HWND mainWnd) {
  EndFieldEditor(0);
  SendMessageA(mainWnd, WM_CLOSE, 0, 0);
}

// File > New: the application is cleared after the save question; the
// editor stays closed, there is nothing to edit.
void CmdNew(HWND) {
  if (fAppModified && FormCount() > 0 && AskSaveChanges() == IDCANCEL) return;
  if (!ConfirmDdeDocumentClose(szAppFile)) return;
  RemoveDdeTopic(szAppFile);
  szAppFile[0] = '\0';
  szAppFolder[0] = '\0';
  FormDesktop()->setUntitledTitle();
  fAppModified = false;
  NewApplication();
}

// File > Open: the application read in its place shows and asks; a
// cancelled or failed open goes on with what there is.
void CmdOpen(HWND) {
  EndFieldEditor(0);
  if (OpenAppFromDialog())
    ShowOpenedApplication();
  else
    BeginFieldEdit();
}

void CmdSave(HWND) {
  EndFieldEditor(0);
  SaveApplication(szAppFile, szAppFolder);
  BeginFieldEdit();
}

void CmdSaveAs(HWND) {
  EndFieldEditor(0);
  SaveApplication(nullptr, nullptr);
  BeginFieldEdit();
}

// Print All stops at the first form whose print was cancelled.
void CmdPrintAll(HWND mainWnd) {
  EndFieldEditor(0);
  std::vector<Moniker> forms;
  for (Moniker f = MonikerListFirst(&mkFormRing); f; f = MonikerListNext(&mkFormRing, f)) forms.push_back(f);
  for (Moniker form : forms)
    if (!hooks::PrintForm(mainWnd, form)) break;
  BeginFieldEdit();
}

void CmdPrintForm(HWND mainWnd) {
  EndFieldEditor(0);
  if (mkCurrentForm) hooks::PrintForm(mainWnd, mkCurrentForm);
  BeginFieldEdit();
}

// The zero bytes at the low end of the committed stack: what the deepest
// call so far has never reached.
long UnusedStackBytes() {
  const unsigned char here = 0;
  MEMORY_BASIC_INFORMATION region{};
  if (!VirtualQuery(&here, &region, sizeof region)) return 0;
  // The committed pages of the stack, from their low end up to this frame.
  const auto* p = static_cast<const unsigned char*>(region.BaseAddress);
  long zeros = 0;
  while (p + zeros < &here && p[zeros] == 0) ++zeros;
  return zeros;
}

void CmdAbout(HWND mainWnd) {
  AuxPrintf("Unused stack space = %ld", UnusedStackBytes());
  HeapUsageReport();
  RunAboutBox(mainWnd);
}

// View Screen and View Printer: forms are laid out again at the other cell size.
void SetView(HWND mainWnd, bool printer) {
  EndFieldEditor(0);
  gShell.bViewPrinter = printer;
  MeasureCell(mainWnd, printer ? gDesktop.hPrinterCellFont : static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT)));
  HideShownForms();
  PlaceAllFormWindows(true);
  ShowShownForms();
  if (!gShell.bFormTool) BeginFieldEdit();
}
void CmdViewScreen(HWND mainWnd) { SetView(mainWnd, false); }
void CmdViewPrinter(HWND mainWnd) { SetView(mainWnd, true); }

void CmdResumeCommand(HWND) { CmdResume(); }
void CmdClearAllCommand(HWND) { CmdClearAll(); }
void CmdFormClearCommand(HWND) { CmdFormClear(); }
void CmdCalculateCommand(HWND) { CmdCalculate(); }
void CmdUndo(HWND) { UndoFieldEntry(CMD_UNDO); }

// The pickers run with the heap unlocked; Cancel leaves the editor as it is.
void CmdFormSelect(HWND mainWnd) {
  char name[256] = "";
  MonikerUnlockAll();
  const bool chosen = PickFormName(mainWnd, name, sizeof name);
  MonikerLockAll();
  if (chosen && NameFind(name, NameKindForm)) FormSelectByName(name);
}

void CmdFieldFind(HWND mainWnd) {
  char name[256] = "";
  MonikerUnlockAll();
  const bool chosen = PickFieldName(mainWnd, nullptr, name, sizeof name);
  MonikerLockAll();
  if (!chosen || !NameFind(name, NameKindField)) return;
  GoToField(name);
}

// Cut, Copy and Paste act on the editor's own control, so that whatever
// rules the editor has apply to them too.
void SendToEditor(HWND mainWnd, unsigned id, UINT message) {
  if (!CommandEnabled(mainWnd, id)) {
    plat::CurrentEnv()->Beep(0);
    return;
  }
  SendMessageA(static_cast<HWND>(gEditor.hEditorCtl), message, 0, 0);
}
void CmdCut(HWND mainWnd) { SendToEditor(mainWnd, CMD_CUT, WM_CUT); }
void CmdCopy(HWND mainWnd) { SendToEditor(mainWnd, CMD_COPY, WM_COPY); }
void CmdPaste(HWND mainWnd) { SendToEditor(mainWnd, CMD_PASTE, WM_PASTE); }

// Size, Move and Close of the active child window, by its system menu's commands.
void ToActiveChild(unsigned command) {
  HWND target = hooks::TreeWindow();
  if (!target) target = hooks::StackWindow();
  if (!target && mkCurrentForm) {
    // A form larger than the main window cannot move.
    if (command == SC_MOVE && (FormPtr(mkCurrentForm)->wFlags & kFormScrolls)) return;
    target = static_cast<HWND>(FormPtr(mkCurrentForm)->hWnd);
  }
  if (!target && gEditor.bEditorOpen) target = static_cast<HWND>(Windows().Scratchpad());
  if (target) SendMessageA(target, WM_SYSCOMMAND, command, 0);
}
void CmdSize(HWND) { ToActiveChild(SC_SIZE); }
void CmdMove(HWND) { ToActiveChild(SC_MOVE); }
void CmdClose(HWND) { ToActiveChild(SC_CLOSE); }

BOOL UndoCheck(HWND) { return UndoEnabled(CMD_UNDO); }

// The View popup of DFFORM and DFLAYOUT is the fifth of the bar.
constexpr int kViewPopupPosition = 4;

void CheckViewItems() {
  HMENU bar = GetMenu(MainWindow());
  HMENU view = bar ? GetSubMenu(bar, kViewPopupPosition) : nullptr;
  if (!view) return;
  CheckMenuItem(view, CMD_VIEW_SCREEN, MF_BYCOMMAND | (gShell.bViewPrinter ? MF_UNCHECKED : MF_CHECKED));
  CheckMenuItem(view, CMD_VIEW_PRINTER, MF_BYCOMMAND | (gShell.bViewPrinter ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

BOOL Never(HWND) { return FALSE; }
BOOL Always(HWND) { return TRUE; }
BOOL FormsExist(HWND) { return FormCount() > 0; }
BOOL FormIsCurrent(HWND) { return gShell.bFormTool ? hooks::FormToolFormExists() : mkCurrentForm != 0; }
BOOL FieldHasTree(HWND) { return mkCurrentField && FieldPtr(mkCurrentField)->mkTree; }
BOOL TreeCanShow(HWND mainWnd) {
  if (!FieldHasTree(mainWnd)) return FALSE;
  const Moniker placement = gEditor.mkEditedPlacement;
  return !(mkCurrentForm && placement && (ObjectPtr(placement)->wAttr & kObjNoTree));
}
BOOL FieldIsCurrent(HWND) { return gShell.bFormTool ? hooks::FormToolFocusIsField() : mkCurrentField != 0; }
BOOL EditorHasSelection(HWND) {
  // Only an edit control has a selection (a list box answers EM_GETSEL with
  // nonsense); the picture editor's Cut goes through its mask.
  HWND control = static_cast<HWND>(gEditor.hEditorCtl);
  const bool edit = gEditor.kind == EditorKind::kEdit || gEditor.kind == EditorKind::kPicture;
  return gEditor.bEditorOpen && control && edit && EditGetSel(control, nullptr, nullptr);
}
BOOL EditorCanPaste(HWND) {
  return gEditor.bEditorOpen && gEditor.kind == EditorKind::kEdit && IsClipboardFormatAvailable(CF_TEXT);
}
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
    /*  1 File New             */ {CmdNew, FormsExist},
    /*  2 File Open            */ {CmdOpen, Always},
    /*  3 File Save            */ {CmdSave, FormsExist},
    /*  4 File Save As         */ {CmdSaveAs, FormsExist},
    /*  5 Clear All            */ {CmdClearAllCommand, FormsExist},
    /*  6 Print All            */ {CmdPrintAll, FormsExist},
    /*  7 About                */ {CmdAbout, Always},
    /*  8 Exit                 */ {CmdExit, Always},
    /*  9 Resume               */ {CmdResumeCommand, FormsExist},
    /* 10 Undo                 */ {CmdUndo, UndoCheck},
    /* 11 Cut                  */ {CmdCut, EditorHasSelection},
    /* 12 Copy                 */ {CmdCopy, EditorHasSelection},
    /* 13 Paste                */ {CmdPaste, EditorCanPaste},
    /* 14 Size child window    */ {CmdSize, Always},
    /* 15 Move child window    */ {CmdMove, Always},
    /* 16 Close child window   */ {CmdClose, Always},
    /* 17 Form Select          */ {CmdFormSelect, FormsExist},
    /* 18 Form Clear           */ {CmdFormClearCommand, FormIsCurrent},
    /* 19 Close child (as 16)  */ {CmdClose, FormIsCurrent},
    /* 20 Print Form           */ {CmdPrintForm, FormIsCurrent},
    /* 21 Field Find           */ {CmdFieldFind, FormsExist},
    /* 22 Calculate            */ {CmdCalculateCommand, FieldHasTree},
    /* 23 Show Tree            */ {CmdShowTree, TreeCanShow},
    /* 24 Stack tool           */ {nullptr, Always},
    /* 25 Form tool            */ {nullptr, Always},
    /* 26 Tree tool            */ {CmdTreeTool, FieldIsCurrent},
    /* 27 Close tree view      */ {CmdCloseTreeView, Always},
    /* 28 Tree reduce          */ {CmdTreeReduce, TreeReduceEnabled},
    /* 29 Tree expand          */ {CmdTreeExpand, TreeExpandEnabled},
    /* 30 Tree select          */ {CmdTreeSelect, Always},
    /* 31 Close Tree tool      */ {CmdCloseTreeTool, Always},
    /* 32 Tree undo            */ {CmdTreeUndo, TreeUndoEnabled},
    /* 33 Tree cut             */ {CmdTreeCut, TreeCutEnabled},
    /* 34 Tree copy            */ {CmdTreeCopy, TreeCutEnabled},
    /* 35 Tree paste           */ {CmdTreePaste, TreePasteEnabled},
    /* 36 Tree clear           */ {CmdTreeClear, TreeCutEnabled},
    /* 37 Tree condition       */ {CmdTreeCondition, TreeConditionEnabled},
    /* 38 Tree conclusion      */ {CmdTreeConclusion, TreeConclusionEnabled},
    /* 39 New branch           */ {CmdTreeNewBranch, TreeInsertEnabled},
    /* 40 New conclusion       */ {CmdTreeNewConclusion, TreeInsertEnabled},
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
    /* 72 Tree name            */ {CmdTreeName, TreeFieldEnabled},
    /* 73 Tree field           */ {CmdTreeField, TreeFieldEnabled},
    /* 74 Layout field         */ {nullptr, nullptr},
    /* 75 Layout find          */ {nullptr, FormsExist},
    /* 76 Tree find            */ {CmdTreeFind, Always},
    /* 77 nothing              */ {DoNothing, Always},
    /* 78 View Screen          */ {CmdViewScreen, ViewScreenCheck},
    /* 79 View Printer         */ {CmdViewPrinter, ViewPrinterCheck},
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
