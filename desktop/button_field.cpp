/*
 * Turns a button's highlight changes into values of its field, and evaluates or resets the field's
 * tree along with them. The file's three flags belong to no particular field, so one press is
 * tracked at a time. A release that comes during the evaluation only leaves a mark, and the press
 * carries it out when the tree has finished.
 */
#include "desktop/button_field.h"

#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/shell_state.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/app/tree.h"
#include "model/values/value.h"

namespace kw {
namespace {

bool g_buttonDown = false;
// The press is running its tree; a release waits for it.
bool g_pressing = false;
bool g_releaseHeld = false;

void Release(Moniker field) {
  g_buttonDown = false;
  // A field that is no longer valid is skipped, but the form's state is still updated and editing
  // starts again.
  if (FieldIsValid(field)) {
    if (const Moniker root = FieldPtr(field)->mkTree) TreeReset(root);
    FieldEnterValue(field, ValueFromText(pszNo));
  }
  UpdateFormCompleteness();
  fAppModified = true;
  BeginFieldEdit();
}

}  // namespace

WinHandle CreateButtonControl(WinHandle parent, Moniker field, const PixRect& rect) {
  if (!parent) return nullptr;
  const ShellState& s = gShell;
  // With cells 8 wide and 16 high the button is inset by 5 on the left and 4 on the other sides.
  const PixRect r{rect.left + s.cxCell / 2 + 1, rect.top + s.cyCell / 4, rect.right - s.cxCell / 2,
                  rect.bottom - s.cyCell / 4};
  const std::string title = static_cast<const char*>(MonikerPtr(FieldGetName(field)));
  return Windows().CreateButtonControl(parent, r, title.c_str(), field, s.bFormTool);
}

void ButtonStateChanged(Moniker field, bool highlighted) {
  if (highlighted) {
    // A repeated highlight while the button is down must not run the tree twice.
    if (g_buttonDown) return;
    g_buttonDown = true;
    g_pressing = true;
    EndFieldEditor(0);
    FieldEnterValue(field, ValueFromText(pszYes));
    if (const Moniker root = FieldIsValid(field) ? FieldPtr(field)->mkTree : 0) TreeEvaluate(root);
    g_pressing = false;
    if (g_releaseHeld) {
      g_releaseHeld = false;
      Release(field);
    }
    return;
  }
  if (!g_buttonDown) return;
  if (g_pressing) {
    g_releaseHeld = true;
    return;
  }
  Release(field);
}

bool ButtonIsDown() { return g_buttonDown; }

unsigned ButtonKey(unsigned key) {
  if (key != kVkTab && key != kVkReturn) return 0;
  gEditor.startText = pszNo;
  return key;
}

}  // namespace kw
