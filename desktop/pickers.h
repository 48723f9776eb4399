// The form-name and field-name pickers: modal dialogs that list the
// application's forms (front form first) or fields (sorted) and return the
// chosen name. Callers unlock the moniker heap around them.
#pragma once

#include <windows.h>

#include <cstddef>

namespace kw {

// True with the chosen form's name in name (at most size - 1 characters).
bool PickFormName(HWND owner, char* name, std::size_t size);
// True with the chosen field's name in name; prompt (null: "&Field Name")
// heads the list; an item beginning with name's text is selected first.
bool PickFieldName(HWND owner, const char* prompt, char* name, std::size_t size);

}  // namespace kw
