// Small modal dialogs: the form-name picker (forms front first), the
// field-name picker (fields sorted; it can also create a field), the
// @function picker, the one-line value prompt and the About box. Each makes
// itself the owner of message boxes while it runs. Callers unlock the
// moniker heap around the pickers; AskValue and RunAboutBox do so themselves.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace kw {

// What the field-name picker offers besides the fields.
enum PickFieldMode { kPickFields = 0, kPickOrAddField = 1, kPickOrNotConnected = 2 };

// True with the chosen form's name in name (at most size - 1 characters).
bool PickFormName(HWND owner, char* name, std::size_t size);
// True with the chosen field's name in name; prompt (null: "&Field Name")
// heads the list; an item beginning with name's text is selected first.
// With kPickOrAddField and kPickOrNotConnected "<Add New Field>" heads the
// fields (with kPickOrNotConnected "<Not Connected>" above it): choosing it
// asks for a name and creates that field.
bool PickFieldName(HWND owner, const char* prompt, char* name, std::size_t size, PickFieldMode mode = kPickFields);
// True with "@" and the chosen function's name in name; *pasteArguments is
// the "Paste Arguments" choice, offered again as last set.
bool PickFunction(HWND owner, char* name, std::size_t size, bool* pasteArguments);
// The text typed under prompt (initial: the text it starts with, or null);
// false when cancelled. An empty edit gives an empty text.
bool AskValue(HWND owner, const char* prompt, const char* initial, std::string* text);
// The About box with the application's counts and memory usage.
void RunAboutBox(HWND mainWnd);

}  // namespace kw
