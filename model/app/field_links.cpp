/*
 * Stores the installed table as a bare pointer; no copy is made.
 */
#include "model/app/field_links.h"

namespace kw {

namespace {
const FieldLinkOps* g_links = nullptr;
}

void SetFieldLinkOps(const FieldLinkOps* ops) { g_links = ops; }
const FieldLinkOps* FieldLinks() { return g_links; }

}  // namespace kw
