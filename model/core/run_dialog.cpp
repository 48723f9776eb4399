/*
 * Runs a modal dialog through an installed function pointer and turns a failed creation into a
 * beep, an error box and a result of 0.
 */
#include "model/core/run_dialog.h"

#include "model/core/messages.h"
#include "platform/env.h"
#include "resources/string_table.h"

namespace kw {

namespace {
DialogBoxFn g_dialogBox = nullptr;
}

void SetDialogBoxFn(DialogBoxFn fn) { g_dialogBox = fn; }

std::intptr_t RunDialog(void* instance, const char* templateName, void* owner, void* dialogProc) {
  std::intptr_t result = g_dialogBox ? g_dialogBox(instance, templateName, owner, dialogProc) : -1;
  if (result != -1) return result;
  char text[132];
  int n = StringLoad(3103, text, sizeof text);
  plat::Env* env = plat::CurrentEnv();
  env->Beep(0);
  // When no text was loaded, the beep is the only sign of failure.
  if (n > 0) env->MessageBoxShow(owner, 3103, text, kAppCaption, plat::kBoxSystemModal | plat::kBoxIconHand);
  return 0;
}

}  // namespace kw
