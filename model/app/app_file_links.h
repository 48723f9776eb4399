// The links as the application file sees them. Reading hands each link record
// of the file to the open function of its kind, exactly as the Links dialogs
// and the link @functions open links; writing walks the links' lists and
// reads what the file keeps of each record. The links fill the table when
// they start; without it an application has no links: link records are read,
// checked and left out, and none are written.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

enum LinkKind : std::uint16_t {
  LinkKindDbase = 275,
  LinkKindAscii = 276,
  LinkKindDde = 277,
  LinkKindBrelvan = 278,
  LinkKindBtrieve = 294,
};

enum AsciiMode : std::uint16_t {
  AsciiModeRead = 289,
  AsciiModeWrite = 290,
  AsciiModeAppend = 291,
};

// One {field, partner item} pair of a DDE link to open: a null-terminated
// chain of local blocks (LocalAllocCounted), the item a local copy
// (LocalStrDup); the open consumes and frees the chain.
struct DdeItemPair {
  DdeItemPair* pNext;
  Moniker mkField;  // 0 when the item feeds no field
  char* pszItem;    // "" when missing
};

// What the file keeps of a database link (dBase, table engine, Btrieve).
// Chains are MonikerChains: column names (moniker strings) and fields (0 =
// not connected), paired by position.
struct SavedDatabaseLink {
  std::uint16_t wKind;        // LinkKind 275, 278 or 294
  const char* pszName;
  const char* pszDictionary;  // Btrieve: the data dictionary path; else null
  const char* pszTable;       // dBase file, engine table or Btrieve table name
  const char* pszIndex;       // index file, secondary-index field or key number text; may be null
  Moniker mkColumns;
  Moniker mkReadFields;
  Moniker mkWriteFields;
  std::uint16_t wFlags;       // bit 0: inexact seek
};

struct SavedDdeLink {
  const char* pszName;
  const char* szServerApp;
  const char* szLinkTopic;
  const char* szLocalTopic;  // the application file the conversation belongs to
  bool bServer;              // a server conversation, not a link
  std::uint16_t eLinkState;  // 0 connected, 1 initiating, 2 terminating, 3 acknowledged
};

struct SavedAsciiLink {
  const char* pszName;
  const char* pszFile;
  std::uint16_t wMode;  // AsciiMode
  Moniker mkFields;     // MonikerChain of fields by value position (0 = unconnected)
};

// Link handles are opaque to the file: first/next give them in list order
// (null at the end); a description is valid until the next call of the table.
struct AppFileLinkOps {
  // Reading. Each open takes over the chains and lists it is given (and frees
  // them when it fails, after showing its own message); true when it opened.
  bool (*openDbase)(const char* name, const char* file, Moniker columns, Moniker readFields,
                    Moniker writeFields, const char* index, bool inexact);
  bool (*openBrelvan)(const char* name, const char* table, Moniker columns, Moniker readFields,
                      Moniker writeFields, const char* index, bool inexact, const char* password);
  bool (*openBtrieve)(const char* name, const char* dictionary, const char* table, Moniker columns,
                      Moniker readFields, Moniker writeFields, const char* keyNumber, bool inexact,
                      const char* owner);
  bool (*openDde)(const char* name, const char* serverApp, const char* topic, DdeItemPair* pairs,
                  const char* localDocument);
  bool (*openAscii)(const char* name, const char* file, Moniker fields, std::uint16_t mode, bool restore,
                    std::uint32_t position, bool atEnd, bool dead);
  // Reads the first record of the ASCII link of that name.
  bool (*readAsciiRecord)(const char* name);
  void (*setIgnoreRemoteRequests)(bool ignore);
  bool (*getIgnoreRemoteRequests)();
  // Ends every DDE conversation of the document (after a failed read).
  void (*removeDdeTopic)(const char* document);

  // Writing.
  const void* (*firstDatabaseLink)();
  const void* (*nextDatabaseLink)(const void* link);
  void (*describeDatabaseLink)(const void* link, SavedDatabaseLink* out);
  const void* (*firstDdeLink)();
  const void* (*nextDdeLink)(const void* link);
  void (*describeDdeLink)(const void* link, SavedDdeLink* out);
  // A client link's imports {item, field} in list order.
  const void* (*firstDdeImport)(const void* link);
  const void* (*nextDdeImport)(const void* link, const void* import);
  void (*describeDdeImport)(const void* import, const char** item, Moniker* field);
  const void* (*firstAsciiLink)();
  const void* (*nextAsciiLink)(const void* link);
  void (*describeAsciiLink)(const void* link, SavedAsciiLink* out);
};

// Installs the table (null removes it); it must outlive its use.
void SetAppFileLinkOps(const AppFileLinkOps* ops);
const AppFileLinkOps* AppFileLinks();

// Frees a MonikerChain of column names (nodes and strings) or of fields (nodes).
void FreeLinkColumnList(Moniker chain);
void FreeLinkFieldList(Moniker chain);
// Frees a chain of DDE item pairs with their items.
void FreeDdeItemPairs(DdeItemPair* pairs);

}  // namespace kw
