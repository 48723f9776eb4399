// Btrieve links: application fields joined to the records of one table of a
// Btrieve data dictionary. A link reads the columns of its current record
// into its read fields, writes its write fields into records, follows its
// key fields when it uses a key, and before it overwrites a record checks
// whether another user changed or deleted it since the link read it.
//
// Every operation returns 1 for success and 0 for failure, which it has
// already shown; while a link loads or clears its fields its operations
// return 0 at once, so a field change the link itself causes never re-enters it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"
#include "links/btrieve/btrieve_table.h"
#include "model/values/circular_list.h"
#include "model/core/moniker_heap.h"

namespace kw {

struct DatabaseLinkOps;

enum BtrieveLinkFlag : std::uint16_t {
  kLinkInexact = 0x0001,   // a seek accepts the closest record
  kLinkLoading = 0x0002,   // storing record values into the read fields
  kLinkClearing = 0x0004,  // clearing the read fields
  kLinkCurrent = 0x0010,   // the link has a current record
  kLinkKeyed = 0x0020,     // records in the order of a key; else physical order
};

struct BtrieveLink {
  std::string name;        // as in the name table
  std::string dictionary;  // the dictionary folder as passed
  std::string table;       // the table name as passed
  std::string index;       // the key number text as passed, may be empty
  Moniker mkColumns = 0, mkReadFields = 0, mkWriteFields = 0;  // paired by position, owned
  std::uint16_t wFlags = 0;
  std::vector<Moniker> keyFields;  // read fields of the key's segments; each watched
  std::uint32_t dwRecord = 0;         // position after the last operation
  std::uint32_t dwSavedPosition = 0;  // position of the record as last read or written
  std::string owner;               // the owner name typed at the prompt (OEM), or empty
  BtrieveTable props;
  std::uint8_t posBlock[btr::kPositionBlockSize] = {};
  std::vector<std::uint8_t> data, savedData, key;  // working record, saved record, key buffer
  std::uint16_t wRecordLength = 0;
  std::uint8_t bKeyLength = 0;
  std::uint16_t wKeyNumber = 0;
};

// What the links need of the program around them that is not theirs: the
// owner prompt (a value dialog). Without it the prompt answers Cancel.
struct BtrieveLinkHost {
  // Asks for a text under prompt; false on Cancel.
  bool (*askValue)(const char* prompt, std::string* answer);
};
void SetBtrieveLinkHost(const BtrieveLinkHost* host);

// Opens a link; the three chains are taken over (freed on failure). owner is
// the owner name of a link being reopened, or null.
int OpenBtrieveLink(const char* name, const char* dictionary, const char* table, Moniker columns,
                    Moniker readFields, Moniker writeFields, const char* keyNumber, bool inexact,
                    const char* owner);
int CloseBtrieveLink(BtrieveLink* link);
// Closes and frees every Btrieve link and unloads the libraries (File New,
// File Open, exit). The fields keep their values.
void CloseAllBtrieveLinks();

int GoTopBtrieveLink(BtrieveLink* link);
int GoBottomBtrieveLink(BtrieveLink* link);
int GoNextBtrieveLink(BtrieveLink* link);
int GoPreviousBtrieveLink(BtrieveLink* link);
int SkipBtrieveLink(BtrieveLink* link, std::int32_t count);
int ClearBtrieveLink(BtrieveLink* link);
int DeleteBtrieveRecord(BtrieveLink* link);
int UpdateBtrieveRecord(BtrieveLink* link);
int InsertBtrieveRecord(BtrieveLink* link);
int StoreBtrieveRecord(BtrieveLink* link);

// Searches the record of the key fields' values and loads it (a key field changed).
int SeekBtrieveLink(BtrieveLink* link);
// Every Btrieve link keyed on field seeks, in opening order; whether one was.
bool BtrieveKeyFieldChanged(Moniker field);
// The column's value in every record from the first to the last (a local
// list the caller owns with its values); the file stands on the link's record again.
LocalValueNode* ListBtrieveColumn(BtrieveLink* link, const char* column);

// The column's value in the working record (blank for a column the table lacks).
Moniker ReadBtrieveColumn(const BtrieveLink* link, const char* column);
// The text into the column of the working record; false when it does not fit.
bool WriteBtrieveColumn(BtrieveLink* link, const char* column, const char* text);

// The open links in opening order, and the one of a name (case ignored).
const std::vector<BtrieveLink*>& BtrieveLinks();
BtrieveLink* FindBtrieveLink(const char* name);

// The operations of Btrieve links for the link registry.
const DatabaseLinkOps* BtrieveLinkOps();

}  // namespace kw
