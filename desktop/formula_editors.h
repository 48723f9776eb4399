// The condition and conclusion editors: two modal dialogs that take the text
// of a formula for the Tree tool, CONDITION for a branch condition (one line,
// with Insert Above for new nodes) and MACEDIT for a conclusion (several
// lines; Enter is OK, Ctrl+Enter a new line). Their Field... and Function...
// buttons paste a field name or an @function call. They only collect text:
// the Tree tool compiles it and asks again after an error.
#pragma once

#include <windows.h>

#include <string>

namespace kw {

// False when cancelled. above null: Insert Above cleared and disabled; else
// it starts from *above and receives the box's state on OK.
bool AskCondition(HWND owner, bool* above, const std::string& start, const char* fieldName, std::string* answer);
bool AskConclusion(HWND owner, const std::string& start, const char* fieldName, std::string* answer);

// The subclass procedure of MACEDIT's edit control.
LRESULT CALLBACK EDITMACROPROC(HWND, UINT, WPARAM, LPARAM);

}  // namespace kw
