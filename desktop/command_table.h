// The command table: for each menu command id 0 to 83 the handler that runs
// it and the enable test that greys its menu items. A row whose handler's
// subsystem is not built yet has no handler: its items stay greyed and its
// id does nothing until that subsystem connects it.
#pragma once

#include <windows.h>

#include "desktop/command_ids.h"

namespace kw {

struct CommandEntry {
  void (*lpfnHandler)(HWND mainWnd);  // null: not connected yet
  BOOL (*lpfnEnabled)(HWND mainWnd);  // null: its test comes with the handler's subsystem
};

extern const CommandEntry CommandTable[CMD_TABLE_SIZE];

// The enable tests named by the table.
BOOL Never(HWND);
BOOL Always(HWND);
BOOL FormsExist(HWND);
BOOL FormIsCurrent(HWND);
BOOL FieldHasTree(HWND);
BOOL TreeCanShow(HWND);
BOOL FieldIsCurrent(HWND);
BOOL EditorHasSelection(HWND);
BOOL EditorCanPaste(HWND);
// Always TRUE; they check "Screen" or "Printer" in the View popup (the fifth
// of the current menu bar) according to View Printer.
BOOL ViewScreenCheck(HWND);
BOOL ViewPrinterCheck(HWND);

// Whether the item of command id is offered: a connected handler whose
// enable test passes. Runs the test (and so its side effects).
bool CommandEnabled(HWND mainWnd, unsigned id);

// Greys or enables every item of popup whose id is a table id, as the menu
// opens. Separators, submenus and help ids are left alone.
void EnableMenuCommands(HWND mainWnd, HMENU popup);

// Runs command id (0 to 83) when it has a handler.
void RunCommand(HWND mainWnd, unsigned id);

}  // namespace kw
