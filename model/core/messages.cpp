/*
 * Loads user texts by id, formats them, shows them in boxes or menu items, and ends the process on
 * a fatal state. StringsInit must run first: it makes the two shared buffers, then fills the word,
 * month and function-name slots with local blocks. A message passes through LoadFormat, FormatInto
 * and Box, with its format in one buffer and its result in the other. Code that loads text into
 * the buffers runs between StringBuffersLock and StringBuffersUnlock; a lock taken before the
 * buffers exist is fatal.
 */
#include "model/core/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/values/date_serial.h"
#include "model/formula/function_table.h"
#include "model/core/moniker_heap.h"
#include "platform/env.h"
#include "resources/string_table.h"

namespace kw {

void* hMsgOwnerWnd = nullptr;
void* hMainWnd = nullptr;

char* pszYes = nullptr;
char* pszNo = nullptr;
char* pszOtherwise = nullptr;
char* pszEmpty = nullptr;
char* pszFieldNamePrompt = nullptr;
char* pszFormNamePrompt = nullptr;
char* pszFalse = nullptr;
char* pszTrue = nullptr;
char* pszNA = nullptr;
char* pszErr = nullptr;

namespace {

constexpr std::size_t kFormatSize = 256;
constexpr std::size_t kOutputSize = 512;
constexpr std::size_t kWordBlock = 41;

// The two string buffers; the lock count nests.
char* pszFormat = nullptr;
char* pszOutput = nullptr;
// Counts holders but excludes nobody: a nested user writes over the same two buffers, so their
// contents last only until the next load.
int cBufferLocks = 0;

MenuOps g_menuOps = {nullptr, nullptr};
// Indexed by FatalCleanupStep; a null entry is a step nobody has installed.
void (*g_fatalCleanup[static_cast<int>(FatalCleanupStep::kCount)])() = {};
bool g_inFatalExit = false;

// Holds the address of the global pointer, so that one loop can load, replace or free all the
// words.
struct WordSlot {
  char** word;
  StringId id;
};
const WordSlot kWords[] = {
    {&pszYes, 1501},   {&pszNo, 1503},    {&pszOtherwise, 1506}, {&pszEmpty, 1507},
    {&pszFieldNamePrompt, 1508}, {&pszFormNamePrompt, 1509}, {&pszFalse, 1515},
    {&pszTrue, 1516},  {&pszNA, 1517},    {&pszErr, 1518},
};

// A text cut to its buffer may end inside a conversion ("...%" or "%-1"):
// drop that tail so the formatter never sees half a conversion.
void DropPartialConversion(char* fmt) {
  char* p = fmt;
  while ((p = std::strchr(p, '%')) != nullptr) {
    char* start = p++;
    // "%%" is a whole conversion; both characters are skipped so that the second is not taken for
    // the start of another.
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p && std::strchr("-+ #0123456789.*hlL", *p)) ++p;
    // The text ended among the flags or digits: "Row %d of %-1" becomes "Row %d of ".
    if (!*p) {
      *start = 0;
      return;
    }
    ++p;
  }
}

// Formats fmt into out (size > 0): cut to size - 1 characters and a NUL.
void FormatInto(char* out, std::size_t size, const char* fmt, std::va_list args) {
  int n = std::vsnprintf(out, size, fmt, args);
  // After a failed conversion the buffer's contents cannot be relied on, so the result is made
  // empty.
  if (n < 0) out[0] = 0;
  out[size - 1] = 0;
}

// Loads id into the format buffer (at most limit - 1 characters), ready for
// formatting; false when the text is missing.
bool LoadFormat(StringId id, std::size_t limit) {
  if (StringLoad(id, pszFormat, static_cast<int>(limit)) <= 0) return false;
  DropPartialConversion(pszFormat);
  return true;
}

int Box(void* owner, StringId id, const char* text, unsigned style) {
  return plat::CurrentEnv()->MessageBoxShow(owner, id, text, kAppCaption, style);
}

// The start-up failures: the text in a 100-byte buffer, no beep; a text that
// cannot be loaded is not shown.
void InitFailure(StringId id) {
  // On the stack, because a failed StringsInit may have left no shared buffers to load into.
  char text[100];
  if (StringLoad(id, text, sizeof text) > 0) Box(hMsgOwnerWnd, id, text, plat::kBoxIconExclamation);
}

}  // namespace

char* LoadStringLocal(StringId id) {
  char* p = static_cast<char*>(LocalAllocRaw(kWordBlock));
  if (p) StringLoad(id, p, kWordBlock - 1);
  return p;
}

namespace {
// Loads one word into *slot, replacing an earlier load; false when it cannot.
template <class Text>
bool LoadWord(Text** slot, StringId id) {
  // The new block is complete before the old one is freed, so a failed load keeps the earlier
  // word. The slot must hold null or a LocalAllocRaw block, since its old value goes to
  // LocalFreeRaw.
  char* p = LoadStringLocal(id);
  if (!p || !*p) {
    LocalFreeRaw(p);
    return false;
  }
  LocalFreeRaw(const_cast<char*>(*slot));
  *slot = p;
  return true;
}
}  // namespace

int LoadBuiltinWords() {
  for (const WordSlot& w : kWords)
    if (!LoadWord(w.word, w.id)) return -1;
  // Rows 1 to 12 take ids 3300 to 3311 for the names and 3320 to 3331 for the abbreviations, so
  // March is 3302 and 3322.
  for (int m = 1; m <= 12; ++m)
    if (!LoadWord(&MonthTable[m].pszName, 3300 + m - 1)) return -1;
  for (int m = 1; m <= 12; ++m)
    if (!LoadWord(&MonthTable[m].pszAbbrev, 3320 + m - 1)) return -1;
  return 0;
}

int LoadFunctionNames() {
  StringBuffersLock();
  int result = 1;
  for (int row = kFunctionFirstRow; row <= kFunctionLastRow; ++row) {
    int n = StringLoad(kFunctionNameFirstId + row - kFunctionFirstRow, pszFormat, kFormatSize - 1);
    // A missing id ends the list and still counts as success; only a failed allocation gives 0.
    if (n <= 0) break;
    char* name = static_cast<char*>(LocalAllocRaw(static_cast<std::size_t>(n) + 1));
    if (!name) {
      result = 0;
      break;
    }
    // Only the n characters are copied; the terminating NUL is the last byte of the zero-filled
    // block.
    std::memcpy(name, pszFormat, static_cast<std::size_t>(n));
    LocalFreeRaw(FunctionTable[row].pszName);
    FunctionTable[row].pszName = name;
  }
  StringBuffersUnlock();
  return result;
}

bool StringsInit() {
  // Both buffers are stored together or not at all, so testing pszFormat answers for both. A
  // repeated call keeps them and reloads the words and names.
  if (!pszFormat) {
    char* format = static_cast<char*>(LocalAllocRaw(kFormatSize));
    char* output = format ? static_cast<char*>(LocalAllocRaw(kOutputSize)) : nullptr;
    if (!output) {
      LocalFreeRaw(format);
      InitFailure(1600);
      return false;
    }
    pszFormat = format;
    pszOutput = output;
  }
  if (LoadBuiltinWords() != 0) {
    InitFailure(1601);
    return false;
  }
  if (!LoadFunctionNames()) {
    InitFailure(1602);
    return false;
  }
  return true;
}

void StringsResetForTest() {
  LocalFreeRaw(pszFormat);
  LocalFreeRaw(pszOutput);
  // Nulling each freed pointer lets StringsInit build everything again without freeing a block
  // twice.
  pszFormat = pszOutput = nullptr;
  cBufferLocks = 0;
  for (const WordSlot& w : kWords) {
    LocalFreeRaw(*w.word);
    *w.word = nullptr;
  }
  for (MonthRow& m : MonthTable) {
    LocalFreeRaw(const_cast<char*>(m.pszName));
    LocalFreeRaw(const_cast<char*>(m.pszAbbrev));
    m.pszName = m.pszAbbrev = nullptr;
  }
  for (FunctionRow& f : FunctionTable) {
    LocalFreeRaw(f.pszName);
    f.pszName = nullptr;
  }
}

// 1507, 1508 and 1509 are loaded with the other words but are not answered here.
const char* GetBuiltinWord(StringId id) {
  switch (id) {
    case 1501: return pszYes;
    case 1503: return pszNo;
    case 1506: return pszOtherwise;
    case 1515: return pszFalse;
    case 1516: return pszTrue;
    case 1517: return pszNA;
    case 1518: return pszErr;
    default: return nullptr;
  }
}

void StringBuffersLock() {
  if (!pszFormat) {
    // FatalMessage does not return, so the count rises only when the buffers exist.
    char text[100] = "";
    StringLoad(1603, text, sizeof text);
    FatalMessage(text, 1603);
  }
  ++cBufferLocks;
}

void StringBuffersUnlock() {
  if (cBufferLocks > 0) --cBufferLocks;
}

int MessageBoxId(StringId id, std::va_list args, unsigned style) {
  // Arguments must not point into the shared buffers: the load overwrites the format buffer before
  // they are read.
  StringBuffersLock();
  if (!LoadFormat(id, kFormatSize - 1)) {
    StringBuffersUnlock();
    return plat::kIdCancel;
  }
  FormatInto(pszOutput, kOutputSize, pszFormat, args);
  int button = Box(hMsgOwnerWnd, id, pszOutput, style);
  StringBuffersUnlock();
  return button;
}

int ShowMessage(StringId id, ...) {
  // The beep comes before the load, so it sounds even when the text is missing and no box appears.
  plat::CurrentEnv()->Beep(0);
  std::va_list args;
  va_start(args, id);
  int button = MessageBoxId(id, args, plat::kBoxIconExclamation);
  va_end(args);
  return button;
}

int AskMessage(StringId id, unsigned style, ...) {
  std::va_list args;
  va_start(args, style);
  int button = MessageBoxId(id, args, style);
  va_end(args);
  return button;
}

int ShowMessageText(const char* text) {
  return Box(hMsgOwnerWnd, 0, text ? text : "", plat::kBoxIconExclamation);
}

void FormatString(StringId id, char* out, std::size_t size, ...) {
  // size limits both the loaded format and the result, so the clamp also keeps the load inside the
  // format buffer. With size 100, at most 99 characters of the format are loaded, and the result
  // is cut to 99 as well.
  if (size > kFormatSize - 1) size = kFormatSize - 1;
  if (!out || size == 0) return;
  StringBuffersLock();
  if (LoadFormat(id, size)) {
    std::va_list args;
    va_start(args, size);
    FormatInto(out, size, pszFormat, args);
    va_end(args);
  }
  StringBuffersUnlock();
}

// The table is copied, so the caller's need not outlive the call; null removes both operations.
void SetMenuOps(const MenuOps* ops) { g_menuOps = ops ? *ops : MenuOps{nullptr, nullptr}; }

void MenuSetItemText(void* menu, unsigned commandId, StringId id) {
  StringBuffersLock();
  // A missing text sets what the format buffer holds (StringLoad leaves it empty).
  StringLoad(id, pszFormat, kFormatSize - 1);
  if (g_menuOps.setItemText) g_menuOps.setItemText(menu, commandId, pszFormat);
  StringBuffersUnlock();
}

namespace {
// Turns plain arguments into the va_list that FormatInto needs. The caller holds the buffer lock.
void FormatToOutput(StringId id, ...) {
  std::va_list args;
  va_start(args, id);
  if (LoadFormat(id, kFormatSize - 1)) FormatInto(pszOutput, kOutputSize, pszFormat, args);
  va_end(args);
}
}  // namespace

void MenuSetUndoText(unsigned commandId, StringId wordId) {
  StringBuffersLock();
  // The word needs its own storage because loading 1553 overwrites the format buffer. A missing
  // word stays empty, giving "&Undo" followed by the tab and shortcut.
  char word[40] = "";
  StringLoad(wordId, word, sizeof word);
  FormatToOutput(1553, word);
  void* menu = g_menuOps.editMenu ? g_menuOps.editMenu() : nullptr;
  if (menu && g_menuOps.setItemText) g_menuOps.setItemText(menu, commandId, pszOutput);
  StringBuffersUnlock();
}

void FatalMessage(const char* text, StringId id) {
  plat::CurrentEnv()->Beep(0);
  Box(hMainWnd, id, text ? text : "", plat::kBoxIconExclamation);
  FatalExit();
}

void InternalError(int module, int line) {
  // Formatted here, not through the string buffers: they may be what failed.
  char format[100];
  char text[100] = "";
  if (StringLoad(1519, format, sizeof format) > 0) {
    DropPartialConversion(format);
    std::snprintf(text, sizeof text, format, module, line, kVersionTag);
  }
  FatalMessage(text, 1519);
}

void SetFatalCleanup(FatalCleanupStep step, void (*fn)()) {
  int i = static_cast<int>(step);
  if (i >= 0 && i < static_cast<int>(FatalCleanupStep::kCount)) g_fatalCleanup[i] = fn;
}

void FatalExit() {
  if (!g_inFatalExit) {
    // Set before the steps run, so a step that fails into FatalExit skips the remaining steps
    // instead of starting them again.
    g_inFatalExit = true;
    for (auto fn : g_fatalCleanup)
      if (fn) fn();
  }
  // _Exit runs no atexit handlers or static destructors and need not flush streams, so open output
  // is written out first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace kw
