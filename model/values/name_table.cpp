/*
 * Keeps names in a chained hash table whose links are monikers. Lookup, insertion and removal
 * share one bucket search, which matches kind, current scope level and name. New entries go to the
 * head of their bucket and so are met first. Leaving a scope sweeps the buckets but spares
 * reserved words and function names.
 */
#include "model/values/name_table.h"

#include "model/formula/function_table.h"
#include "model/core/messages.h"
#include "model/values/value.h"
#include "platform/charset.h"

namespace kw {
namespace {

constexpr int kModule = 54;

NameTableState g_names = {};

const char* EntryName(const NameEntry* e) { return static_cast<const char*>(MonikerPtr(e->mkName)); }

// The first entry of the bucket of name with that kind, the current level and
// an equal name; *pPrev gets its predecessor (0 at the head).
Moniker FindInBucket(const char* name, std::uint16_t kind, Moniker* pPrev) {
  // prev follows each entry passed over, whatever its kind, so that NameRemove can unlink the
  // match. *pPrev is written only on a hit.
  Moniker prev = 0;
  for (Moniker m = g_names.aBuckets[NameHash(name)]; m; m = NameEntryPtr(m)->mkNext) {
    const NameEntry* e = NameEntryPtr(m);
    if (e->nKind == kind && e->nLevel == g_names.nScopeLevel && NameCompare(name, EntryName(e))) {
      if (pPrev) *pPrev = prev;
      return m;
    }
    prev = m;
  }
  return 0;
}

void FreeEntry(Moniker m) {
  // The name goes first, because its moniker is read from the entry block.
  MonikerStrFree(NameEntryPtr(m)->mkName);
  MonikerFree(m, sizeof(NameEntry));
}

bool Permanent(const NameEntry* e) {
  return e->nKind == NameKindReserved || e->nKind == NameKindFunction;
}

}  // namespace

const NameTableState& NameTableNow() { return g_names; }

unsigned NameHash(const char* name) {
  std::uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    // "ab" and "AB" both give 65, then 65 * 16 + 66 = 1106, which is bucket 121.
    h = (h << 4) + plat::CharUpper(*p);
    std::uint32_t g = h & 0xF0000000u;
    // Folding the top four bits into bits 4-7 keeps h below 2^28, so the next shift drops no bits.
    if (g) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  return h % kNameBuckets;
}

int NameCompare(const char* a, const char* b) {
  if (!a) InternalError(kModule, 273);
  if (!b) InternalError(kModule, 274);
  return plat::TextCompareNoCase(a, b) == 0;
}

Moniker NameFind(const char* name, std::uint16_t kind) {
  if (!name) InternalError(kModule, 233);
  return FindInBucket(name, kind, nullptr);
}

Moniker NameEntryCreate(const char* name, std::uint16_t kind, std::uintptr_t value, std::uint16_t extra) {
  // The entry pointer is taken only after both allocations, since either may move the heap.
  Moniker mkName = LocalStrToMoniker(name);
  Moniker m = MonikerAlloc(sizeof(NameEntry));
  NameEntry* e = NameEntryPtr(m);
  e->mkNext = 0;
  e->mkName = mkName;
  e->nKind = kind;
  e->nLevel = g_names.nScopeLevel;
  e->wValue = value;
  e->wExtra = extra;
  return m;
}

Moniker NameFindOrAdd(const char* name, std::uint16_t kind, bool* pAdded, std::uintptr_t value,
                      std::uint16_t extra) {
  if (!name) InternalError(kModule, 107);
  Moniker m = FindInBucket(name, kind, nullptr);
  if (pAdded) *pAdded = m == 0;
  // An existing entry keeps its own value and extra; the arguments are ignored.
  if (m) return m;
  unsigned bucket = NameHash(name);
  m = NameEntryCreate(name, kind, value, extra);
  NameEntryPtr(m)->mkNext = g_names.aBuckets[bucket];
  g_names.aBuckets[bucket] = m;
  return m;
}

void NameRemove(const char* name, std::uint16_t kind) {
  if (!name) InternalError(kModule, 154);
  Moniker prev = 0;
  Moniker m = FindInBucket(name, kind, &prev);
  if (!m) return;
  Moniker next = NameEntryPtr(m)->mkNext;
  if (prev)
    NameEntryPtr(prev)->mkNext = next;
  else
    g_names.aBuckets[NameHash(name)] = next;
  FreeEntry(m);
}

void NameScopeLeave() {
  // Signed, so that leaving level 0 gives -1 and the entries of level 0 go too.
  int level = static_cast<int>(g_names.nScopeLevel) - 1;
  for (Moniker& head : g_names.aBuckets) {
    Moniker prev = 0;
    for (Moniker m = head; m;) {
      NameEntry* e = NameEntryPtr(m);
      // Read before FreeEntry releases the block that holds it.
      Moniker next = e->mkNext;
      if (static_cast<int>(e->nLevel) > level && !Permanent(e)) {
        if (prev)
          NameEntryPtr(prev)->mkNext = next;
        else
          head = next;
        FreeEntry(m);
      } else {
        // Only a kept entry becomes the predecessor; after a removal prev stays where it was.
        prev = m;
      }
      m = next;
    }
  }
  g_names.nScopeLevel = static_cast<std::uint16_t>(level < 0 ? 0 : level);
}

void NameTableReset() {
  // n is fixed at the start: from level 2 there are three passes, and the last, made at level 0,
  // removes the entries of level 0.
  for (int n = g_names.nScopeLevel; n >= 0; --n) NameScopeLeave();
}

void NameTableInit() {
  for (StringId id : {1501u, 1503u, 1516u, 1515u}) {
    const char* word = GetBuiltinWord(id);
    if (word) NameFindOrAdd(word, NameKindReserved, nullptr, 0, 0);
  }
  // The first row without a name ends the loop. A function name that occurs twice keeps its first
  // row.
  for (int row = kFunctionFirstRow; row <= kFunctionLastRow && FunctionTable[row].pszName; ++row)
    NameFindOrAdd(FunctionTable[row].pszName, NameKindFunction, nullptr, 0,
                  static_cast<std::uint16_t>(row));
  ValueMakeSharedNA();
}

void NameTableResetForTest() { g_names = NameTableState{}; }

}  // namespace kw
