/*
 * Serves DDE conversations about fields: it looks up, reads and watches them by name, and puts
 * incoming values into them. Each request must name the open application file as its topic, or it
 * is turned away. Incoming data goes through the ordinary field setters, so forms and trees react
 * as usual.
 */
#include "model/app/field_dde.h"

#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/form_desktop.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "platform/charset.h"

namespace kw {

namespace {

bool OurTopic(const char* topic) { return topic && plat::TextCompareNoCase(topic, szAppFile) == 0; }

// Gives 0 for a foreign topic, an unknown name, and a name that has no field yet.
Moniker FieldNamed(const char* topic, const char* item) {
  if (!item || !OurTopic(topic)) return 0;
  Moniker entry = NameFind(item, NameKindField);
  return entry ? static_cast<Moniker>(NameEntryPtr(entry)->wValue) : 0;
}

void UpdateCompleteness() {
  const FormDesktopOps* desktop = FormDesktop();
  if (desktop && desktop->updateFormCompleteness) desktop->updateFormCompleteness();
}

}  // namespace

bool DdeItemExists(const char* topic, const char* item) { return FieldNamed(topic, item) != 0; }

// The value stays the field's own. A result of 0 means either no such item or a blank field.
Moniker DdeGetItemValue(const char* topic, const char* item) {
  Moniker field = FieldNamed(topic, item);
  return field ? FieldGetValue(field) : 0;
}

bool DdeAdviseItem(const char* topic, const char* item) {
  Moniker field = FieldNamed(topic, item);
  if (!field) return false;
  ++FieldPtr(field)->cWatchers;
  return true;
}

void DdeUnadviseItem(const char* topic, const char* item) {
  Moniker field = FieldNamed(topic, item);
  if (!field) return;
  // A partner may end an advise loop twice or one it never started: nothing to undo.
  if (FieldPtr(field)->cWatchers < 1) return;
  --FieldPtr(field)->cWatchers;
}

void DdeSetFieldText(const char* localTopic, Moniker field, const char* text) {
  if (!field || !OurTopic(localTopic)) return;
  // With the override still set, FieldSetValue would free the new value and keep the user's.
  FieldSetFlags(field, 0, FF_OVERRIDE);
  FieldSetLinkValue(field, ValueFromText(text ? text : ""));
  UpdateCompleteness();
}

void DdeSetFieldNA(const char* localTopic, Moniker field) {
  if (!field || !OurTopic(localTopic)) return;
  FieldSetFlags(field, 0, FF_OVERRIDE);
  FieldSetNA(field);
  // Set after the store, which clears this flag when the value changes.
  FieldSetFlags(field, FF_LINKVALUE, 0);
  UpdateCompleteness();
}

// Takes the same steps as FieldRecalculate: the override must go first, or the reset does nothing.
void DdeResetField(const char* localTopic, Moniker field) {
  if (!field || !OurTopic(localTopic)) return;
  FieldSetFlags(field, 0, FF_OVERRIDE);
  FieldResetValue(field);
  FieldShowValue(field, 0);
  if (Moniker root = FieldPtr(field)->mkTree) TreeActivateNode(root);
}

}  // namespace kw
