// The name table: every name of an application (forms, fields, the truth
// words, the @functions, links) in one hash table of 197 buckets. A name is
// unique per kind and compared without regard to case, so a form and a field
// may share a name but two fields may not. The hash and the comparison fold
// case through the same fixed Windows-1252 table, so names that are equal but
// for case always meet in one bucket.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

enum NameKind : std::uint16_t {
  NameKindForm = 0,     // value: the FormRec
  NameKindField = 1,    // value: the FieldRec
  NameKindReserved = 2, // the truth words Yes, No, TRUE, FALSE
  NameKindFunction = 3, // extra: the FunctionTable row
  NameKindLink = 6,     // value: the link record of a database link, 0 for ASCII and DDE links
};

constexpr int kNameBuckets = 197;

// A block of the moniker heap. Packed: moniker blocks are aligned to 4 only.
struct [[gnu::packed]] NameEntry {
  Moniker mkNext;          // next entry of the bucket
  Moniker mkName;          // the name, a moniker string owned by the entry
  std::uint16_t nKind;     // NameKind
  std::uint16_t nLevel;    // the scope level at creation
  std::uintptr_t wValue;   // the named record (a moniker, or a link record's address), 0 when none
  std::uint16_t wExtra;    // an @function's FunctionTable row, else 0
};

inline NameEntry* NameEntryPtr(Moniker m) { return static_cast<NameEntry*>(MonikerPtr(m)); }

struct NameTableState {
  Moniker aBuckets[kNameBuckets];  // first entry of each bucket, 0 = empty
  std::uint16_t nScopeLevel;       // stays 0 in this program
};
const NameTableState& NameTableNow();

// The bucket of name: the ELF hash of its upper-cased bytes, mod 197.
unsigned NameHash(const char* name);
// 1 when a and b are equal ignoring case, else 0.
int NameCompare(const char* a, const char* b);

// Names passed in must not point into the moniker heap: an entry's
// allocation may move it.

// The entry of that kind at the current level whose name equals name
// ignoring case (the newest of duplicates), or 0.
Moniker NameFind(const char* name, std::uint16_t kind);
// The entry NameFind finds (*pAdded = 0), or a new one at the head of its
// bucket (*pAdded = 1). pAdded may be null.
Moniker NameFindOrAdd(const char* name, std::uint16_t kind, bool* pAdded, std::uintptr_t value,
                      std::uint16_t extra);
// A new entry (not yet in a bucket): its own copy of name, the current level.
Moniker NameEntryCreate(const char* name, std::uint16_t kind, std::uintptr_t value, std::uint16_t extra);
// Removes and frees the first entry of that name and kind at the current
// level; an absent name changes nothing.
void NameRemove(const char* name, std::uint16_t kind);

// Lowers the level by 1 (not below 0) and removes every entry above the new
// level except the truth words and the @function names.
void NameScopeLeave();
// Removes every entry except the truth words and the @function names (when an
// application is cleared, after its fields and forms were freed).
void NameTableReset();
// At start-up, after the built-in words and @function names are loaded:
// enters Yes, No, TRUE, FALSE and every named @function, and makes the
// shared NA value.
void NameTableInit();
// Forgets every entry without freeing (tests only, after a fresh heap).
void NameTableResetForTest();

}  // namespace kw
