/*
 * Keeps the list of open database links and answers questions about links for the rest of the
 * program. A name is resolved through the name table to a record address, which counts only if the
 * list still holds it. Work that spans several links goes through WalkDatabaseLinks, which
 * tolerates links closing on the way. The list, the registered kinds, the DDE table and the ignore
 * flag are file-level state; kinds must report each open and close to keep the list true.
 */
#include "links/link_registry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/app/app_file.h"
#include "model/values/name_table.h"

namespace kw {

namespace {

// Both pointers are borrowed: the registry never frees a record, it only forgets it. The record's
// address is the link's identity.
struct OpenLink {
  const DatabaseLinkOps* ops;
  void* link;
};

std::vector<const DatabaseLinkOps*> kinds;
std::vector<OpenLink> databaseLinks;  // in opening order
// Null until SetDdeLinkOps is called, so each use in this file tests it, and the member it calls,
// first.
const DdeLinkOps* dde = nullptr;
bool ignoreRemoteRequests = false;

// Compares addresses without following them, so it may be asked about a record that is already
// freed. The result points into the vector and is good only until a link opens or closes.
const OpenLink* Find(const void* link) {
  for (const OpenLink& l : databaseLinks)
    if (l.link == link) return &l;
  return nullptr;
}

LinkRef RefOf(const OpenLink& l) {
  LinkRef r;
  r.wClass = LinkKindDbase;
  r.ops = l.ops;
  r.pLink = l.link;
  return r;
}

// The walks below run on a copy of the list: a seek stores values into
// fields, whose trees may close any link, the one walked included.
template <typename F>
bool WalkDatabaseLinks(F&& visit) {
  const std::vector<OpenLink> snapshot = databaseLinks;
  for (const OpenLink& l : snapshot) {
    // With links A, B and C, if visiting A closes B, the walk goes on to C. A link opened
    // meanwhile is not in the snapshot and is not visited.
    if (!Find(l.link)) continue;
    if (visit(l)) return true;
  }
  return false;
}

}  // namespace

void RegisterDatabaseKind(const DatabaseLinkOps* ops) {
  // A table registered twice is kept once, so closeAll runs once per kind.
  if (std::find(kinds.begin(), kinds.end(), ops) == kinds.end()) kinds.push_back(ops);
}

void DatabaseLinkOpened(const DatabaseLinkOps* ops, void* link) { databaseLinks.push_back({ops, link}); }

void DatabaseLinkClosed(void* link) {
  std::erase_if(databaseLinks, [link](const OpenLink& l) { return l.link == link; });
}

LinkRef FindDatabaseLink(const char* name) {
  if (!name) return {};
  Moniker entry = NameFind(name, NameKindLink);
  if (!entry) return {};
  // An entry whose value is not an open database link's record gives an empty LinkRef.
  const OpenLink* l = Find(reinterpret_cast<void*>(NameEntryPtr(entry)->wValue));
  return l ? RefOf(*l) : LinkRef{};
}

LinkRef FindLink(const char* name) {
  LinkRef r = FindDatabaseLink(name);
  // A null name also stops here, so the DDE find is not called with one.
  if (r.wClass || !name) return r;
  if (dde && dde->find) {
    if (void* link = dde->find(name, szAppFile)) {
      // ops stays null for a DDE link, which makes IsLinkKeyField answer false and FindReadColumn
      // answer 0 for it.
      r.wClass = LinkKindDde;
      r.pLink = link;
    }
  }
  return r;
}

bool DatabaseLinkIsOpen(const void* link) { return Find(link) != nullptr; }

const void* FirstDatabaseLink() { return databaseLinks.empty() ? nullptr : databaseLinks.front().link; }

const void* NextDatabaseLink(const void* link) {
  // Written as i + 1 < size() because size() - 1 would wrap on an empty list. The last link and a
  // link no longer open both give null, so a caller must fetch the next link before closing the
  // current one.
  for (std::size_t i = 0; i + 1 < databaseLinks.size(); ++i)
    if (databaseLinks[i].link == link) return databaseLinks[i + 1].link;
  return nullptr;
}

void DescribeDatabaseLink(const void* link, SavedDatabaseLink* out) {
  *out = {};
  if (const OpenLink* l = Find(link)) l->ops->describe(link, out);
}

bool IsLinkKeyField(Moniker field, const LinkRef& link) {
  return field && link.ops && link.ops->isKeyField(link.pLink, field);
}

Moniker FindReadColumn(Moniker field, const LinkRef& link) {
  if (!field || !link.ops) return 0;
  Moniker columns = 0, reads = 0, writes = 0;
  link.ops->lists(link.pLink, &columns, &reads, &writes);
  // Both chains advance together, since column and read field are paired by position: for columns
  // c1, c2 and reads f1, f2, field f2 gives the node of c2. The shorter chain ends the search.
  while (columns && reads) {
    auto* c = static_cast<MonikerItemNode*>(MonikerPtr(columns));
    auto* r = static_cast<MonikerItemNode*>(MonikerPtr(reads));
    if (r->mkItem == field) return columns;
    columns = c->mkNext;
    reads = r->mkNext;
  }
  return 0;
}

bool LinkKeyFieldChanged(Moniker field) {
  bool found = false;
  WalkDatabaseLinks([&](const OpenLink& l) {
    if (!l.ops->isKeyField(l.link, field)) return false;
    // Set before the seek, so the result tells that a link is keyed on the field, not that a
    // record was found.
    found = true;
    l.ops->seek(l.link);
    return false;
  });
  return found;
}

LocalValueNode* GetLinkValueList(Moniker field) {
  LocalValueNode* list = nullptr;
  WalkDatabaseLinks([&](const OpenLink& l) {
    LinkRef r = RefOf(l);
    if (!IsLinkKeyField(field, r)) return false;
    Moniker node = FindReadColumn(field, r);
    if (!node) return false;
    Moniker text = static_cast<MonikerItemNode*>(MonikerPtr(node))->mkItem;
    // The kind reads records, which may move the heap: the name goes first.
    const std::string column = text ? static_cast<const char*>(MonikerPtr(text)) : "";
    list = l.ops->listColumn(l.link, column.c_str());
    // The first link that has a read column for the key field decides, even if its list is null.
    return true;
  });
  return list;
}

bool FieldInDatabaseLink(Moniker field) {
  return WalkDatabaseLinks([field](const OpenLink& l) {
    Moniker columns = 0, lists[2] = {0, 0};
    l.ops->lists(l.link, &columns, &lists[0], &lists[1]);
    for (Moniker chain : lists)
      for (; chain; chain = static_cast<MonikerItemNode*>(MonikerPtr(chain))->mkNext)
        if (static_cast<MonikerItemNode*>(MonikerPtr(chain))->mkItem == field) return true;
    return false;
  });
}

void CloseAllDatabaseLinks(bool unloadLibraries) {
  // Goes by kind and not by the list of links, so a kind with no open link is called too and can
  // act on unloadLibraries.
  for (const DatabaseLinkOps* k : kinds) k->closeAll(unloadLibraries);
}

void SetDdeLinkOps(const DdeLinkOps* ops) { dde = ops; }
const DdeLinkOps* DdeLinks() { return dde; }

bool SetIgnoreRemoteRequests(bool ignore) {
  const bool was = ignoreRemoteRequests;
  ignoreRemoteRequests = ignore;
  // Only the change from off to on ends conversations. The flag is stored beforehand, so code run
  // by this call already sees requests as ignored.
  if (ignore && !was && dde && dde->endServerConversations) dde->endServerConversations();
  return ignoreRemoteRequests;
}

bool GetIgnoreRemoteRequests() { return ignoreRemoteRequests; }

void AddDdeTopic(const char* document) {
  if (dde && dde->addTopic) dde->addTopic(document);
}

void RemoveDdeTopic(const char* document) {
  if (dde && dde->removeTopic) dde->removeTopic(document);
}

bool ConfirmDdeDocumentClose(const char* document) {
  // Without a DDE table or this callback the answer is true, so the document may close.
  return !dde || !dde->confirmDocumentClose || dde->confirmDocumentClose(document);
}

}  // namespace kw
