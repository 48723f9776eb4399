/*
 * Keeps a single saved entry that UndoSaveEntry fills and UndoFieldEntry plays back, after which
 * it is emptied, so an undo cannot itself be undone. The record owns its copy of the old value;
 * saving again or clearing frees that copy. Alongside the value it keeps the current and edit
 * forms and fields, so the undo can put the focus back as well.
 */
#include "model/app/field_undo.h"

#include "model/app/field.h"
#include "model/app/form.h"
#include "model/app/form_desktop.h"
#include "model/values/value.h"
#include "platform/env.h"

namespace kw {

namespace {

struct UndoState {
  UndoKind kind = kUndoNothing;
  Moniker field = 0;
  Moniker oldValue = 0;  // a copy, 0 for blank
  Moniker currentForm = 0;
  Moniker editField = 0;
  Moniker editForm = 0;
  Moniker focusedField = 0;  // of the current form
};
UndoState g_undo;

// Focuses field on form when it is placed there (forms and fields may have
// changed since the entry).
void Refocus(Moniker form, Moniker field) {
  if (form && field && FieldIsValid(field) && FieldIsOnForm(field, form)) FormSetCurrentField(form, field);
}

}  // namespace

void UndoSaveEntry(Moniker field, Moniker oldValue) {
  ValueFree(g_undo.oldValue);
  g_undo.oldValue = ValueCopy(oldValue);
  g_undo.field = field;
  g_undo.currentForm = mkCurrentForm;
  g_undo.editField = mkEditField;
  g_undo.editForm = mkEditForm;
  g_undo.focusedField = FormGetCurrentField(mkCurrentForm);
  // Decided from the flags as they stand before the entry is stored. A field without a tree is
  // always restored from the saved value.
  const bool computed = FieldPtr(field)->mkTree && !FieldHasFlag(field, FF_OVERRIDE | FF_CONCLUDED);
  g_undo.kind = computed ? kUndoRecalculate : kUndoRestore;
}

bool UndoEnabled(unsigned) { return g_undo.kind != kUndoNothing; }

void UndoFieldEntry(unsigned) {
  if (g_undo.kind != kUndoNothing && !FieldIsValid(g_undo.field)) UndoClear();  // the field was deleted
  if (g_undo.kind == kUndoNothing) {
    plat::CurrentEnv()->Beep(0);
    return;
  }
  const FormDesktopOps* desktop = FormDesktop();
  if (desktop && desktop->endFieldEditor) desktop->endFieldEditor();
  const Moniker field = g_undo.field;
  if (g_undo.kind == kUndoRecalculate) {
    FieldRecalculate(field);
  } else if (g_undo.oldValue) {
    // UndoClear below frees the record's own copy, so the field is handed another one.
    FieldEnterValue(field, ValueCopy(g_undo.oldValue));
  } else {
    FieldSetFlags(field, 0, FF_OVERRIDE);
    // Read before the reset and set again after it, so a field that was concluded as blank stays
    // concluded.
    const bool concluded = FieldHasFlag(field, FF_CONCLUDED);
    FieldResetValue(field);
    if (concluded) FieldSetFlags(field, FF_CONCLUDED, 0);
    FieldShowValue(field, 0);
  }
  // The globals go back first because the Refocus calls read them. When both forms are the same,
  // the second call decides the focus.
  mkCurrentForm = g_undo.currentForm;
  mkCurrentField = field;
  mkEditField = g_undo.editField;
  mkEditForm = g_undo.editForm;
  if (desktop && desktop->updateFormCompleteness) desktop->updateFormCompleteness();
  Refocus(mkEditForm, mkEditField);
  Refocus(mkCurrentForm, g_undo.focusedField);
  if (desktop && desktop->beginFieldEditor) desktop->beginFieldEditor(mkCurrentField);
  UndoClear();
}

void UndoForgetField(Moniker field) {
  if (!field) return;
  if (g_undo.field == field) {
    UndoClear();
    return;
  }
  // Only the focus target is dropped: Refocus skips a 0 field, and the undo itself stays
  // available.
  if (g_undo.editField == field) g_undo.editField = 0;
  if (g_undo.focusedField == field) g_undo.focusedField = 0;
}

void UndoClear() {
  ValueFree(g_undo.oldValue);
  g_undo = UndoState{};
}

}  // namespace kw
