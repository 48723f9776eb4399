// The window procedures of KANDEL's nine window classes, and the classes'
// names. The main window's procedure is MainWndProc (WNDPROC is a Win32 type).
#pragma once

#include <windows.h>

namespace kw {

extern const char kMainClass[];        // "KandelwickClass"
extern const char kCopyrightClass[];   // the splash
extern const char kFormClass[];
extern const char kFieldClass[];       // the Scratchpad
extern const char kNullClass[];        // focus holder of protected fields
extern const char kTreeClass[];
extern const char kLayoutClass[];
extern const char kStackClass[];
extern const char kHelpClass[];        // the field-help popup

LRESULT CALLBACK MainWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK COPYRIGHTWNDPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK FORMWNDPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK FIELDWNDPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK NULLEDITPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TREEWNDPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK LAYOUTWNDPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK STACKWNDPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HELPWNDPROC(HWND, UINT, WPARAM, LPARAM);
// The subclass procedures of the field editors' "edit" and "listbox" controls.
LRESULT CALLBACK EDITPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK LISTPROC(HWND, UINT, WPARAM, LPARAM);
// The picture editor's "edit" control and a Button field's "button".
LRESULT CALLBACK COMBEDITPROC(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK BUTTONPROC(HWND, UINT, WPARAM, LPARAM);

// The keys every editor and child window passes on alike: Alt alone to the
// main window (so it opens its menu), Alt+Backspace as Undo, Alt+"-" to
// menuOwner's system menu (null: the control's own handling), any other
// Alt+character to the main window. True when the message was handled.
bool EditorSystemKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HWND menuOwner);

// The line along the top of an edit or picture editor whose value area
// starts at the placement's top: solid for a field that takes entries, else dotted.
void DrawTopLine(HWND edit);
// The editor's context menu: the items of the Edit menu, run as its commands.
void ShowEditMenu(HWND edit, LPARAM lParam);

}  // namespace kw
