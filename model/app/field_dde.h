// Fields by name for DDE: the server side reads fields and counts advise
// loops on them, the client side stores what partners send. Each call takes
// the conversation's topic and acts only when it names the open application
// file (szAppFile, case ignored); another topic does nothing and gives 0.
#pragma once

#include "model/core/moniker_heap.h"

namespace kw {

bool DdeItemExists(const char* topic, const char* item);
// The field's own value (not a copy); 0 when blank or when no field has that name.
Moniker DdeGetItemValue(const char* topic, const char* item);
// Raises the field's watcher count; false for a null item or an unknown field.
bool DdeAdviseItem(const char* topic, const char* item);
// Lowers it again; a count already below 1 is an impossible state.
void DdeUnadviseItem(const char* topic, const char* item);
void DdeSetFieldText(const char* localTopic, Moniker field, const char* text);
// The partner refused the advise: the field becomes NA from the link.
void DdeSetFieldNA(const char* localTopic, Moniker field);
// A DDE link feeding the field ended.
void DdeResetField(const char* localTopic, Moniker field);

}  // namespace kw
