// Texts for the user: the two string buffers through which string-table texts
// are loaded and formatted, the message boxes of every subsystem, the built-in
// words, the month and @function names, menu item texts, and the two ends of
// the program on an impossible state (InternalError, FatalMessage), both
// through FatalExit.
//
// Message arguments follow the text's conversions as C's printf takes them:
// int for %d, long for %ld, const char* for %s, int for %c. Every formatted
// text is cut to its buffer, whatever the arguments.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/charset.h"

namespace kw {

using StringId = unsigned;

inline constexpr const char kAppCaption[] = "Kandelwick";
inline constexpr const char kVersionTag[] = "V-1.0";

// The window that owns message boxes (the main window, or the running dialog),
// and the main window. Set by the desktop.
extern void* hMsgOwnerWnd;
extern void* hMainWnd;

// The built-in words, each in its own 41-byte local block (at most 39
// characters); loaded at start-up and kept for the run.
extern char* pszYes;              // 1501
extern char* pszNo;               // 1503
extern char* pszOtherwise;        // 1506
extern char* pszEmpty;            // 1507
extern char* pszFieldNamePrompt;  // 1508
extern char* pszFormNamePrompt;   // 1509
extern char* pszFalse;            // 1515
extern char* pszTrue;             // 1516
extern char* pszNA;               // 1517
extern char* pszErr;              // 1518

// At start-up: the buffers, the built-in words and month names, the @function
// names. On failure it has shown 1600, 1601 or 1602 and returns false.
bool StringsInit();
// Frees the buffers, the words and the names, as before StringsInit. Tests only.
void StringsResetForTest();
// A new 41-byte zero-filled local block holding text id (at most 39
// characters; empty when the id is missing); null when memory is short.
char* LoadStringLocal(StringId id);
// 0, or -1 at the first word or month name that cannot be loaded.
int LoadBuiltinWords();
// 1, or 0 when memory runs out. Names rows 1 to 69 of the FunctionTable from
// ids 3700 on, stopping at the first missing id.
int LoadFunctionNames();
// Yes, No, Otherwise, FALSE, TRUE, NA, ERR by their ids; null for any other id.
const char* GetBuiltinWord(StringId id);

// Formats text id with args and shows it with style; the button pressed, or
// 2 (Cancel) without a box when the text is missing.
int MessageBoxId(StringId id, std::va_list args, unsigned style);
// A beep, then an OK box with the exclamation icon.
int ShowMessage(StringId id, ...);
// A box of the caller's style, no beep.
int AskMessage(StringId id, unsigned style, ...);
// A given text in an OK box with the exclamation icon, no beep.
int ShowMessageText(const char* text);
// Text id formatted into out (size clamped to 255; cut to size - 1 and a NUL);
// a missing text leaves out unchanged.
void FormatString(StringId id, char* out, std::size_t size, ...);

void StringBuffersLock();
void StringBuffersUnlock();

// Menus belong to the desktop, which installs these at start-up; without a
// desktop there is no menu to change.
struct MenuOps {
  // Sets the text of the item commandId of menu.
  void (*setItemText)(void* menu, unsigned commandId, const char* text);
  // The Edit pop-up (the second) of the main window's current menu bar.
  void* (*editMenu)();
};
void SetMenuOps(const MenuOps* ops);
void MenuSetItemText(void* menu, unsigned commandId, StringId id);
// Sets the Undo item to 1553 "&Undo%s\tAlt+Bksp" with word wordId (1554-1566).
void MenuSetUndoText(unsigned commandId, StringId wordId);

using plat::StrLower;
using plat::StrUpper;

// A beep, text in a box owned by the main window, then FatalExit. id is the
// string-table id of text when it has one (for the record of the box).
[[noreturn]] void FatalMessage(const char* text, StringId id = 0);
// 1519 with module, line and the version tag, then FatalMessage.
[[noreturn]] void InternalError(int module, int line);

// The clean-up of a fatal stop runs these steps in this order, each only when
// the subsystem that owns it has installed it (so a library never started is
// never loaded to be stopped).
enum class FatalCleanupStep { kEngine, kBtrieve, kFonts, kGdiObjects, kMenus, kCount };
void SetFatalCleanup(FatalCleanupStep step, void (*fn)());
// Runs the clean-up once and ends the process with exit code 1. A second call
// (a failure inside the clean-up) ends the process at once.
[[noreturn]] void FatalExit();

}  // namespace kw
