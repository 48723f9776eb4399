// What fields need of the links: whether a link uses a field, the reaction
// of keyed database links and DDE advise loops to a changed field, and the
// value lists that a link offers. The links fill the table when they start;
// without it no link exists, so no link uses a field and nobody watches.
#pragma once

#include "model/values/circular_list.h"
#include "model/core/moniker_heap.h"

namespace kw {

struct FieldLinkOps {
  // The field is in the read or write list of a database link.
  bool (*fieldInDbLink)(Moniker field);
  // The field is fed by a DDE link, whatever the link's state.
  bool (*fieldInDdeLink)(Moniker field);
  // The field is in the field list of an ASCII link.
  bool (*fieldInAsciiLink)(Moniker field);
  // Every database link keyed on the field seeks and loads its record.
  void (*linkKeyFieldChanged)(Moniker field);
  // Advise loops on the field of document receive its new text.
  void (*notifyDdeFieldChanged)(const char* document, const char* fieldName);
  // The column values a link offers for the field, owned by the caller; null when none.
  LocalValueNode* (*getLinkValueList)(Moniker field);
};

// Installs the table (null removes it); it must outlive its use.
void SetFieldLinkOps(const FieldLinkOps* ops);
// The table in force, null without links.
const FieldLinkOps* FieldLinks();

}  // namespace kw
