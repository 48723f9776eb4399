#include "links/links.h"

#include "links/btrieve/btrieve_link.h"
#include "links/link_functions.h"
#include "links/link_registry.h"
#include "model/app/field_links.h"

namespace kw {

namespace {

bool FieldFedByDde(Moniker field) {
  const DdeLinkOps* dde = DdeLinks();
  return dde && dde->fieldFed && dde->fieldFed(field);
}
bool NoAsciiLinks(Moniker) { return false; }
// Drops the result of LinkKeyFieldChanged to fit the callback's void type.
void KeyFieldChanged(Moniker field) { LinkKeyFieldChanged(field); }
void DdeFieldChanged(const char* document, const char* fieldName) {
  const DdeLinkOps* dde = DdeLinks();
  if (dde && dde->notifyFieldChanged) dde->notifyFieldChanged(document, fieldName);
}

// Filled by position, so the entries must stay in the member order of FieldLinkOps.
const FieldLinkOps kFieldLinks = {FieldInDatabaseLink, FieldFedByDde, NoAsciiLinks,
                                  KeyFieldChanged,     DdeFieldChanged, GetLinkValueList};

// The kinds not built yet open nothing; what they were given goes.
bool NoDbase(const char*, const char*, Moniker columns, Moniker reads, Moniker writes, const char*, bool) {
  // The caller gives up the three lists even when the open fails, so they must be freed here or
  // they would leak.
  FreeLinkColumnList(columns);
  FreeLinkFieldList(reads);
  FreeLinkFieldList(writes);
  return false;
}
bool NoBrelvan(const char*, const char*, Moniker columns, Moniker reads, Moniker writes, const char*, bool,
               const char*) {
  // Only the lists matter to NoDbase, which ignores the name and path arguments.
  return NoDbase(nullptr, nullptr, columns, reads, writes, nullptr, false);
}
bool NoAscii(const char*, const char*, Moniker fields, std::uint16_t, bool, std::uint32_t, bool, bool) {
  FreeLinkFieldList(fields);
  return false;
}
bool NoAsciiRead(const char*) { return false; }

bool OpenBtrieve(const char* name, const char* dictionary, const char* table, Moniker columns, Moniker reads,
                 Moniker writes, const char* keyNumber, bool inexact, const char* owner) {
  // The caller needs only success or failure, so the nonzero result becomes true.
  return OpenBtrieveLink(name, dictionary, table, columns, reads, writes, keyNumber, inexact, owner) != 0;
}

// Either the DDE table's open receives the pairs or they are freed here; the caller must not use
// them afterwards. Unlike the @function openers, this path leaves fAppModified alone.
bool OpenDde(const char* name, const char* app, const char* topic, DdeItemPair* pairs, const char* local) {
  const DdeLinkOps* dde = DdeLinks();
  if (!dde || !dde->open) {
    FreeDdeItemPairs(pairs);
    return false;
  }
  return dde->open(name, app, topic, pairs, local);
}

void SetIgnore(bool ignore) { SetIgnoreRemoteRequests(ignore); }

// The only DDE walk callback here that tests for a table. The ones below need a link or import
// obtained from this walk, and without a table it gives null, leaving nothing to pass to them.
const void* FirstDde() { return DdeLinks() ? DdeLinks()->first() : nullptr; }
const void* NextDde(const void* l) { return DdeLinks()->next(l); }
void DescribeDde(const void* l, SavedDdeLink* out) { DdeLinks()->describe(l, out); }
const void* FirstImport(const void* l) { return DdeLinks()->firstImport(l); }
const void* NextImport(const void* l, const void* i) { return DdeLinks()->nextImport(l, i); }
void DescribeImport(const void* i, const char** item, Moniker* field) { DdeLinks()->describeImport(i, item, field); }
// Null at the first step ends a walk over ASCII links at once, so the two callbacks after it have
// no link to work on.
const void* NoAsciiLink() { return nullptr; }
const void* NoNextAscii(const void*) { return nullptr; }
void NoDescribeAscii(const void*, SavedAsciiLink*) {}

// Also filled by position: neighbours such as FirstDde and FirstImport are easily confused, so a
// new member of AppFileLinkOps needs its entry at the same place here.
const AppFileLinkOps kAppFileLinks = {
    NoDbase,        NoBrelvan,   OpenBtrieve,      OpenDde,         NoAscii,        NoAsciiRead,
    SetIgnore,      GetIgnoreRemoteRequests,       RemoveDdeTopic,  FirstDatabaseLink, NextDatabaseLink,
    DescribeDatabaseLink, FirstDde,  NextDde,          DescribeDde,     FirstImport,    NextImport,
    DescribeImport, NoAsciiLink, NoNextAscii,      NoDescribeAscii,
};

}  // namespace

void LinksStart() {
  RegisterDatabaseKind(BtrieveLinkOps());
  // Both tables are passed by address and have static lifetime, so the pointers stay valid after
  // this function returns.
  SetFieldLinkOps(&kFieldLinks);
  SetAppFileLinkOps(&kAppFileLinks);
  LinkFunctionsConnect();
}

}  // namespace kw
