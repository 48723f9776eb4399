// The link registry: every open link by name, the database links in opening
// order whatever their kind, and what the rest of the program asks of links
// as a whole (lookups by name, the reaction to a changed key field, the
// value lists a key field offers, closing every database link).
//
// Each kind keeps its own records; it tells the registry when one opens and
// when it goes, and gives a table of its operations. The registry walks its
// list on a snapshot and checks before each call that the link is still
// open, so a link closed by a conclusion during a walk is skipped, never
// used after it is freed.
#pragma once

#include <cstdint>

#include "model/app/app_file_links.h"
#include "model/values/circular_list.h"
#include "model/core/moniker_heap.h"

namespace kw {

// The operations of one kind of database link (dBase, table engine,
// Btrieve). Record operations return 1 for success and 0 for a failure they
// have already shown.
struct DatabaseLinkOps {
  std::uint16_t wKind;  // LinkKind
  int (*close)(void* link);
  int (*goTop)(void* link);
  int (*goBottom)(void* link);
  int (*goNext)(void* link);
  int (*goPrevious)(void* link);
  int (*skip)(void* link, std::int32_t count);
  int (*clear)(void* link);
  int (*deleteRecord)(void* link);
  int (*update)(void* link);
  int (*insert)(void* link);
  int (*store)(void* link);
  // Searches the record of the key fields' values (a key field changed).
  int (*seek)(void* link);
  bool (*isKeyField)(const void* link, Moniker field);
  // The column list and the read and write field lists (MonikerChains).
  void (*lists)(const void* link, Moniker* columns, Moniker* readFields, Moniker* writeFields);
  // The column's value in every record, first to last; the caller owns it.
  LocalValueNode* (*listColumn)(void* link, const char* column);
  // What the application file keeps of the link.
  void (*describe)(const void* link, SavedDatabaseLink* out);
  // Closes and frees every link of the kind (File New, File Open, exit).
  void (*closeAll)(bool unloadLibraries);
};

// The kinds in the order their links are closed all at once (dBase, table
// engine, Btrieve). A kind registers once, when the links start.
void RegisterDatabaseKind(const DatabaseLinkOps* ops);

// A kind's open appends the link (after its name is in the name table, with
// the record as the entry's value); its close removes it before it frees it.
void DatabaseLinkOpened(const DatabaseLinkOps* ops, void* link);
void DatabaseLinkClosed(void* link);

// A link as the lookups give it.
struct LinkRef {
  std::uint16_t wClass = 0;  // 275 database, 276 ASCII, 277 DDE client link; 0 none
  const DatabaseLinkOps* ops = nullptr;  // a database link's kind
  void* pLink = nullptr;
};

// The database link named name (case ignored), or none.
LinkRef FindDatabaseLink(const char* name);
// Database links first, then ASCII links, then the connected DDE client
// link of that name belonging to the open application.
LinkRef FindLink(const char* name);
// Whether the link is still open (a walk checks before each call).
bool DatabaseLinkIsOpen(const void* link);
// The open database links, first to last; null at the end.
const void* FirstDatabaseLink();
const void* NextDatabaseLink(const void* link);
// What the application file keeps of an open database link.
void DescribeDatabaseLink(const void* link, SavedDatabaseLink* out);

bool IsLinkKeyField(Moniker field, const LinkRef& link);
// The node of the column list (its item the column name, a moniker string)
// paired with field as a read field, or 0.
Moniker FindReadColumn(Moniker field, const LinkRef& link);
// Every database link keyed on field seeks, in opening order; whether one was.
bool LinkKeyFieldChanged(Moniker field);
// The values a key field offers from its link (the caller owns them), or null.
LocalValueNode* GetLinkValueList(Moniker field);
// Whether field is a read or write field of some database link.
bool FieldInDatabaseLink(Moniker field);
// Every kind closes all its links, in the registered order.
void CloseAllDatabaseLinks(bool unloadLibraries);

// What the links need of DDE, which only the Win32 program has. Without it
// no DDE link opens and nothing is served.
struct DdeLinkOps {
  bool (*open)(const char* name, const char* application, const char* document, DdeItemPair* pairs,
               const char* localDocument);
  bool (*close)(const char* name, const char* localDocument);
  // The connected client link of that name and document, or null.
  void* (*find)(const char* name, const char* localDocument);
  bool (*fieldFed)(Moniker field);
  void (*notifyFieldChanged)(const char* document, const char* fieldName);
  void (*addTopic)(const char* document);
  void (*removeTopic)(const char* document);
  bool (*confirmDocumentClose)(const char* document);
  // Ends every connected server conversation (remote requests are ignored now).
  void (*endServerConversations)();
  // The application file's view of the conversations.
  const void* (*first)();
  const void* (*next)(const void* link);
  void (*describe)(const void* link, SavedDdeLink* out);
  const void* (*firstImport)(const void* link);
  const void* (*nextImport)(const void* link, const void* import);
  void (*describeImport)(const void* import, const char** item, Moniker* field);
};
void SetDdeLinkOps(const DdeLinkOps* ops);
const DdeLinkOps* DdeLinks();

// The document's "Ignore Remote Requests" setting (kept in its file).
// Turning it on ends every connected server conversation.
bool SetIgnoreRemoteRequests(bool ignore);
bool GetIgnoreRemoteRequests();

// The program's DDE topics and the document close question; without DDE
// there is nothing to serve and nothing to ask.
void AddDdeTopic(const char* document);
void RemoveDdeTopic(const char* document);
bool ConfirmDdeDocumentClose(const char* document);

}  // namespace kw
