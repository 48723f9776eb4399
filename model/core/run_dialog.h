// Modal dialogs: the one place where a dialog that cannot be created is
// reported (3103). Callers unlock the moniker heap before and relock it after;
// RunDialog leaves the lock alone.
#pragma once

#include <cstdint>

namespace kw {

// The system's DialogBox call, installed by the desktop; -1 when the dialog
// was not created. Without a desktop no dialog can be created.
using DialogBoxFn = std::intptr_t (*)(void* instance, const char* templateName, void* owner,
                                      void* dialogProc);
void SetDialogBoxFn(DialogBoxFn fn);

// The dialog's result; 0 (as Cancel) when it could not be created.
std::intptr_t RunDialog(void* instance, const char* templateName, void* owner, void* dialogProc);

}  // namespace kw
