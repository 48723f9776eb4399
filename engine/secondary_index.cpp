/*
 * Builds, opens, maintains and searches the index files that order a table by one of its fields. A
 * snapshot's entries end with the record's place in the file and serve only while the table's
 * stamps agree; a maintained index's entries end with the primary key, and cursors chained to the
 * table's data cursors carry writes into it. SecondaryOpen decides whether an index may be used,
 * SecondaryBuild fills one in a pass over the table, and SecondarySearch goes from entries to
 * records through SecondaryFollow. The shared list g_handles ties handles to index cursors and
 * must not keep a cursor that has been freed.
 */
#include "engine/secondary_index.h"

#include <cstring>
#include <vector>

#include "engine/block_records.h"
#include "engine/client.h"
#include "engine/file_holds.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/table_open.h"
#include "engine/field_codec.h"
#include "engine/navigate.h"
#include "engine/primary_index.h"
#include "engine/table_create.h"
#include "engine/table_file.h"

namespace bv {

namespace {

constexpr std::uint16_t kFoldType = 0x0801;  // the "Sec Key" of an index on field 0
constexpr std::uint16_t kTupNoType = 0x0404;
// Four bytes, then two and two, in the order SecondaryBuild writes them behind the value.
constexpr int kTailBytes = 8;  // "Tup No", "Blk Num", "Tup Offset"

struct HandleCursor {
  int slot;
  int field;
  TableHeader* table;
  // Null once the index's cursors were freed under the handle; SecondaryHandleCursor then answers
  // null as well.
  TableCursor* cursor;
  bool owned;  // made for the handle (not a chained cursor)
};
std::vector<HandleCursor> g_handles;

std::uint16_t SecKeyType(const HeaderImage& table, int field) {
  return field == 0 ? kFoldType : table.fieldType(field);
}
int SecKeyWidth(const HeaderImage& table, int field) { return TypeWidth(SecKeyType(table, field)); }

// The indexed field's stored bytes of a record (the engine folds no bytes:
// the key of field 0 is all zero).
void SecKeyOf(const HeaderImage& table, int field, const std::uint8_t* record, std::uint8_t* out) {
  int w = SecKeyWidth(table, field);
  if (field == 0) std::memset(out, 0, w);
  else std::memcpy(out, record + table.fieldOffset(field), w);
}

// The index of a field as an X header of this table expects: its kind, field
// number and the types of its fields.
bool FitsTable(const HeaderImage& x, const HeaderImage& table, int field) {
  int type = x.fileType();
  if (type != kFileSecondaryData && type != kFileMaintainedData) return false;
  if (x.u8(hdr::kIndexedField) != field) return false;
  if (x.fieldType(1) != SecKeyType(table, field)) return false;
  // The last of a snapshot's four fields, the offset, is carried along outside the key.
  if (type == kFileSecondaryData)
    return x.fieldCount() == 4 && x.keyFields() == 3 && x.fieldType(2) == kTupNoType && x.fieldType(3) == kTypeShort &&
           x.fieldType(4) == kTypeShort;
  // A maintained entry is the value followed by the whole primary key, all of it key, so records
  // that share a value still have entries of their own. A table with two key fields needs an index
  // of three fields, all three in the key.
  int kf = table.keyFields();
  if (kf < 1 || x.fieldCount() != 1 + kf || x.keyFields() != 1 + kf) return false;
  for (int i = 1; i <= kf; ++i)
    if (x.fieldType(1 + i) != table.fieldType(i)) return false;
  return true;
}

// A change count of 250 under sort order 10 gives 260 % 255 = 5. The same table under sort order
// 11 gives 6, so an index stamped under the other order fails the test in InStep.
int Stamp(const TableHeader* table, int sortId) { return (table->img.u8(hdr::kChangeCount) + sortId) % 255; }

// The one-byte stamp repeats after 255 changes; the table's 32-bit update
// counter, kept beside it, tells those apart.
bool InStep(const TableHeader* table, const TableHeader* x, int sortId) {
  if (x->img.version() < 2) return false;
  // Writes do not reach a snapshot, so unsaved changes in the table rule it out even while the
  // counters still agree.
  if (x->img.fileType() == kFileSecondaryData && table->dirty) return false;
  return x->img.u8(hdr::kMaintStamp) == Stamp(table, sortId) &&
         x->img.u32(hdr::kIndexedAtCounter) == table->img.u32(hdr::kUpdateCounter);
}

// Maintained X headers stay valid while they are open: cursors chained to a
// data cursor of the table keep them up to date.
bool Chained(const TableHeader* x) {
  // SecondaryOpen relies on the answer to pass over the stamp test, and SecondaryDetach to keep a
  // header that another data cursor's chain still uses.
  for (TableCursor* c = FirstCursor(); c; c = c->next)
    for (TableCursor* m = c->maintainedChain; m; m = m->maintainedChain)
      if (m->header == x && c->header != x) return true;
  return false;
}

// The handle's entry stays in the list with a null cursor, so a later use finds null instead of
// freed memory. Cursors the handle does not own are part of a chain and are freed by whoever
// unchains them.
void ForgetHandleCursorsOn(const TableHeader* x) {
  for (HandleCursor& hc : g_handles)
    if (hc.cursor && hc.cursor->header == x) {
      if (hc.owned) CursorFree(hc.cursor);
      hc.cursor = nullptr;
    }
}

// Every cursor on x goes: chained ones are unchained from their data cursors.
void FreeCursorsOn(TableHeader* x) {
  // This goes first, while the handles' pointers are still good: the passes below free cursors
  // without looking at g_handles.
  ForgetHandleCursorsOn(x);
  for (TableCursor* c = FirstCursor(); c; c = c->next)
    for (TableCursor** p = &c->maintainedChain; *p;) {
      if ((*p)->header == x) {
        // p is the link that led to this cursor. After the unlinking it already holds the
        // following one, so p moves on only when nothing was removed.
        TableCursor* m = *p;
        *p = m->maintainedChain;
        CursorFree(m);
      } else {
        p = &(*p)->maintainedChain;
      }
    }
  for (TableCursor* c = FirstCursor(); c;) {
    // Read before c is freed, since its link cannot be used afterwards.
    TableCursor* next = c->next;
    if (c->header == x) CursorFree(c);
    c = next;
  }
}

// The entry of a record in the index that xc walks, built in buf.
const std::uint8_t* EntryOf(const TableHeader* table, const TableCursor* xc, const std::uint8_t* record,
                            std::vector<std::uint8_t>* buf) {
  const HeaderImage& t = table->img;
  int field = SecondaryField(xc->header);
  int w = SecKeyWidth(t, field);
  int kl = t.keyLength();
  // A 10-byte field and a 4-byte key make a 14-byte entry, the value at 0 and the key at 10. The
  // key is copied from the front of the record. The pointer returned leads into buf and holds only
  // until buf is filled again.
  buf->resize(static_cast<std::size_t>(w + kl));
  SecKeyOf(t, field, record, buf->data());
  std::memcpy(buf->data() + w, record, kl);
  return buf->data();
}

// Waits are bounded as the lock manager's are.
constexpr int kLockTries = 50;

// Another user builds the index: wait until its lock can be shared (the
// build is over), then let go of it at once.
int WaitForBuild(const std::string& path) {
  // Fifty tries with 600 milliseconds between them wait about 30 seconds for the builder; after
  // that the engine's error word is returned, or kErrFileLocked when it is zero.
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (HookTableLock(path.c_str(), kLockShared)) {
      HookTableUnlock(path.c_str(), kLockShared);
      return 0;
    }
    if (StopRequested()) ThrowRestart();
    WaitMilliseconds(600);
  }
  return ErrorWord() ? ErrorWord() : kErrFileLocked;
}

// The index's exclusive lock for a build: 0 held, 1 another user built it
// meanwhile (no lock taken), or the refusal's code.
int LockForBuild(const std::string& path) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (HookTableLock(path.c_str(), kLockExclusive)) {
      // An index not built yet: its name is held from here on.
      if (HoldReserve(path.c_str())) return 0;
      // The name could not be held, so the lock is given back before the next try asks for it
      // again.
      HookTableUnlock(path.c_str(), kLockExclusive);
    }
    if (StopRequested()) ThrowRestart();
    // Locked (not merely busy): another user holds it to build it.
    if (ErrorWord() == kErrFileLocked || ErrorWord() == kErrTableLocked) {
      int rc = WaitForBuild(path);
      // The other build is over: 1 tells SecondaryBuild that there is nothing left for it to do.
      return rc ? rc : 1;
    }
    WaitMilliseconds(300);
  }
  return ErrorWord() ? ErrorWord() : kErrFileLocked;
}

}  // namespace

std::string SecondaryPath(const std::string& tablePath, int field, bool tree) {
  std::size_t slash = tablePath.find_last_of("\\/");
  std::size_t dot = tablePath.find_last_of('.');
  // A dot before the last slash belongs to a directory, so data.v2/orders keeps its whole path.
  // With field 26, orders.db gives orders.X1A for the index and orders.Y1A for its tree.
  std::string stem =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? tablePath : tablePath.substr(0, dot);
  static const char kHex[] = "0123456789ABCDEF";
  std::string ext = tree ? ".Y" : ".X";
  // Two hex digits cover the same range as the single header byte that holds the field number.
  ext += kHex[(field >> 4) & 15];
  ext += kHex[field & 15];
  return stem + ext;
}

bool SecondaryMaintained(const TableHeader* x) { return x->img.fileType() == kFileMaintainedData; }

int SecondaryField(const TableHeader* x) { return x->img.u8(hdr::kIndexedField); }

// The return value is 0 on every path; the outcome is in state. x is set only when the state is
// kSecondaryValid, so callers must test the state before they use it.
int SecondaryOpen(TableHeader* table, int field, int sortId, TableHeader** x, int* state, bool* damaged,
                  bool* maintained) {
  *x = nullptr;
  *state = kSecondaryMissing;
  *damaged = false;
  if (maintained) *maintained = false;
  std::string path = SecondaryPath(table->path, field, false);
  TableHeader* h = FindOpenHeader(path.c_str());
  // Answered ahead of the layout and stamp tests, because writes through the data cursors go into
  // a chained index too.
  if (h && SecondaryMaintained(h) && Chained(h)) {
    if (maintained) *maintained = true;
    *x = h;
    *state = kSecondaryValid;
    return 0;
  }
  if (!h && !FileExists(path.c_str())) return 0;
  if (!h) {
    // Read under a shared lock: a refused one means another user builds it.
    if (!HookTableLock(path.c_str(), kLockShared)) {
      *state = kSecondaryBusy;
      return 0;
    }
    int rc = FindOrOpenHeader(path.c_str(), sortId, &h);
    HookTableUnlock(path.c_str(), kLockShared);
    // The file can vanish between the existence test and the open; that leaves the state at
    // missing, not damaged.
    if (rc == kErrTableNotFound) return 0;
    // An out-of-date primary index or another sort order is no damage, only a reason to rebuild;
    // other codes count as damage.
    if (rc) {
      *state = kSecondaryInvalid;
      *damaged = rc != kErrPrimaryOutOfDate && rc != kErrSortMismatch;
      return 0;
    }
  }
  // Set before the tests below, so that SecondarySearch can rebuild an index that is merely out of
  // step as the same kind.
  if (maintained) *maintained = SecondaryMaintained(h);
  if (!FitsTable(h->img, table->img, field)) {
    *state = kSecondaryInvalid;
    *damaged = true;
    ReleaseHeader(h);
    return 0;
  }
  if (!InStep(table, h, sortId)) {
    *state = kSecondaryInvalid;
    ReleaseHeader(h);
    return 0;
  }
  *x = h;
  *state = kSecondaryValid;
  return 0;
}

// The order matters: the lock is taken before the old index is touched, the table is flushed
// before its counters are copied into the stamps, and the lock is let go only after the new index
// has been flushed.
int SecondaryBuild(TableHeader* table, int field, bool maintained, int blockFactor, int sortId) {
  const HeaderImage& t = table->img;
  bool keyed = IsKeyedFile(t.fileType()) && table->index;
  if (maintained && !keyed) return kErrTableNotIndexed;
  if (field < 0 || field > t.fieldCount()) return kErrOutOfRange;
  int w = SecKeyWidth(t, field);
  int kl = t.keyLength();
  FieldList list;
  list.names.push_back("Sec Key");
  list.types.push_back(SecKeyType(t, field));
  if (maintained) {
    for (int i = 1; i <= t.keyFields(); ++i) {
      list.names.push_back(t.fieldName(i));
      list.types.push_back(t.fieldType(i));
    }
  } else {
    list.names.insert(list.names.end(), {"Tup No", "Blk Num", "Tup Offset"});
    list.types.insert(list.types.end(), {kTupNoType, kTypeShort, kTypeShort});
  }
  list.recordSize = w + (maintained ? kl : kTailBytes);
  // The index is itself a keyed file, so an entry has to fit the record limit of keyed files.
  if (list.recordSize > kMaxRecordKeyed) return kErrRecordTooBig;
  std::string path = SecondaryPath(table->path, field, false);
  int rc = LockForBuild(path);
  // The other user's build stands for this one and has not been checked here; a caller that needs
  // the index opens it again, as SecondarySearch does.
  if (rc == 1) return 0;
  if (rc) return rc;
  // The pass's cursor first: a table without blocks gets its first one, which
  // the flush then writes, so that the stamps below see the table as it stays.
  TableCursor* tc = nullptr;
  rc = CursorCreate(table, &tc);
  if (rc == 0) rc = FlushHeader(table, false, sortId);
  if (rc) {
    CursorFree(tc);
    HookTableUnlock(path.c_str(), kLockExclusive);
    return rc;
  }
  // Chained cursors and handle cursors on the old index go as well, since its header is about to
  // be replaced.
  if (TableHeader* old = FindOpenHeader(path.c_str())) FreeCursorsOn(old);
  TableHeader* x = nullptr;
  // The key takes all fields of a maintained index, but one fewer for a snapshot: 3 of its 4.
  rc = BuildNewHeader(path.c_str(), maintained ? kFileMaintainedData : kFileSecondaryData, list,
                      static_cast<int>(list.types.size()) - (maintained ? 0 : 1), blockFactor, sortId,
                      t.u32(hdr::kUpdateCounter) + t.u8(hdr::kChangeCount), &x);
  if (rc) {
    CursorFree(tc);
    HookTableUnlock(path.c_str(), kLockExclusive);
    return rc;
  }
  x->img.set8(hdr::kIndexedField, field);
  // An encrypted table's indexes are enciphered with it, their B-trees too.
  x->img.set32(hdr::kCipherCode, t.u32(hdr::kCipherCode));
  if (x->index) x->index->img.set32(hdr::kCipherCode, t.u32(hdr::kCipherCode));
  // Copied after the table's flush, these two values make InStep succeed until the table's
  // counters move on.
  x->img.set8(hdr::kMaintStamp, Stamp(table, sortId));
  x->img.set32(hdr::kIndexedAtCounter, t.u32(hdr::kUpdateCounter));
  x->img.set8(hdr::kIndexStamp, kInvalidStamp);
  TableCursor* xc = nullptr;
  rc = CursorCreate(x, &xc);
  if (rc == 0) rc = CursorToStart(tc);
  std::vector<std::uint8_t> entry(static_cast<std::size_t>(list.recordSize));
  bool stopped = false;
  while (rc == 0) {
    if (StopRequested()) {
      stopped = true;
      break;
    }
    const std::uint8_t* r;
    rc = CursorReadForward(tc, &r);
    if (rc || !r) break;
    SecKeyOf(t, field, r, entry.data());
    if (maintained) {
      std::memcpy(entry.data() + w, r, kl);
    } else {
      EncodeLong(tc->number - 1, entry.data() + w);
      EncodeShort(static_cast<std::int16_t>(tc->block), entry.data() + w + 4);
      // The distance from the block's first record: the third record of 40 bytes lies at 80.
      EncodeShort(static_cast<std::int16_t>(r - tc->first()), entry.data() + w + 6);
    }
    bool replaced;
    // Records arrive in the table's order, and the insert puts each entry in its sorted place.
    rc = IndexInsert(xc, entry.data(), nullptr, &replaced, nullptr);
  }
  CursorFree(tc);
  CursorFree(xc);
  // A build that did not finish leaves an index that the next use rebuilds.
  if (rc || stopped) x->img.set8(hdr::kMaintStamp, kInvalidStamp);
  x->changed = true;
  int frc = FlushHeader(x, true, sortId);
  ReleaseHeader(x);
  HookTableUnlock(path.c_str(), kLockExclusive);
  // Raised only here, once the cursors are freed, the index is marked for a rebuild and the lock
  // is released.
  if (stopped && !rc) ThrowRestart();
  // An error of the pass comes before one of the flush, which is tried either way.
  return rc ? rc : frc;
}

int SecondaryDrop(TableHeader* table, int field, int sortId) {
  std::string path = SecondaryPath(table->path, field, false);
  TableHeader* x = FindOpenHeader(path.c_str());
  if (!x) {
    int rc = FindOrOpenHeader(path.c_str(), sortId, &x);
    if (rc == kErrTableNotFound) return kErrSecondaryNotFound;
    if (rc) {
      // A damaged index goes all the same.
      int r1 = Files()->remove(path.c_str());
      int r2 = Files()->remove(SecondaryPath(table->path, field, true).c_str());
      // The tree file is tried even when the first removal failed; the first failure is the one
      // returned.
      return r1 ? r1 : r2;
    }
  }
  // Cursors must be gone before DropHeader takes away the header they point to.
  FreeCursorsOn(x);
  return DropHeader(x);
}

// Answers 1 for a maintained index, 0 for a snapshot and -1 for no file. Stamps are not tested, so
// an index out of step still has its kind.
int SecondaryKind(TableHeader* table, int field, int sortId) {
  std::string path = SecondaryPath(table->path, field, false);
  TableHeader* x = FindOpenHeader(path.c_str());
  if (x) return SecondaryMaintained(x) ? 1 : 0;
  if (!FileExists(path.c_str())) return -1;
  // A file that exists but cannot be opened is answered like a snapshot.
  if (FindOrOpenHeader(path.c_str(), sortId, &x)) return 0;
  int kind = SecondaryMaintained(x) ? 1 : 0;
  // Only a header opened here is released; one that was already open is left to its users.
  ReleaseHeader(x);
  return kind;
}

// Concerns only an index that is open now; unlike SecondaryDrop it asks for no file to be removed.
void SecondaryForget(TableHeader* table, int field) {
  std::string path = SecondaryPath(table->path, field, false);
  if (TableHeader* x = FindOpenHeader(path.c_str())) {
    FreeCursorsOn(x);
    FreeHeader(x);
  }
}

// Chains to dc a cursor on each valid maintained index, which is how SecondaryInsert,
// SecondaryRemove and SecondaryReplace reach it. Indexes that are missing, busy or out of step are
// passed over without an error.
int SecondaryAttach(TableCursor* dc, int sortId) {
  TableHeader* table = dc->header;
  if (!IsKeyedFile(table->img.fileType()) || !table->index || table->img.u8(hdr::kNoSecondary)) return 0;
  TableCursor** tail = &dc->maintainedChain;
  while (*tail) tail = &(*tail)->maintainedChain;
  bool any = dc->maintainedChain != nullptr;
  for (int field = 0; field <= table->img.fieldCount(); ++field) {
    TableHeader* x;
    int state;
    bool damaged;
    int rc = SecondaryOpen(table, field, sortId, &x, &state, &damaged);
    if (rc) return rc;
    if (state != kSecondaryValid) continue;
    if (!SecondaryMaintained(x)) {
      // Writes cannot keep a snapshot in step, so it gets no place in the chain.
      ReleaseHeader(x);
      continue;
    }
    TableCursor* xc;
    rc = CursorCreate(x, &xc);
    if (rc) return rc;
    *tail = xc;
    tail = &xc->maintainedChain;
    any = true;
    // A handle on the table opened while this index was out of date has no
    // cursor on it: it gets one now, or its writes would pass by an index
    // that its table's next flush counts as in step.
    for (int i = 0; i < SlotCount(); ++i) {
      TableCursor* oc = Slot(i)->cursor;
      if (Slot(i)->header != table || !oc || oc == dc || SecondaryChained(oc, field)) continue;
      TableCursor* m;
      rc = CursorCreate(x, &m);
      if (rc) return rc;
      TableCursor** end = &oc->maintainedChain;
      while (*end) end = &(*end)->maintainedChain;
      *end = m;
      oc->keyBuffer.resize(static_cast<std::size_t>(table->img.keyLength() + 255));
    }
  }
  // EntryOf sets the exact size for each entry; the room asked for here spares it a new allocation
  // while the indexed value is at most 255 bytes.
  if (any) dc->keyBuffer.resize(static_cast<std::size_t>(table->img.keyLength() + 255));
  return 0;
}

void SecondaryDetach(TableCursor* dc) {
  while (TableCursor* m = dc->maintainedChain) {
    // Unlinked before it is freed, so the loop's next test reads the new head of the chain.
    dc->maintainedChain = m->maintainedChain;
    TableHeader* x = m->header;
    ForgetHandleCursorsOn(x);
    CursorFree(m);
    if (!Chained(x)) ReleaseHeader(x);
  }
  dc->keyBuffer.clear();
}

// Forgets the entries without freeing their cursors, which is what SecondaryStop does.
void SecondaryReset() { g_handles.clear(); }

void SecondaryStop() {
  for (HandleCursor& hc : g_handles)
    if (hc.cursor && hc.owned) CursorFree(hc.cursor);
  g_handles.clear();
}

TableCursor* SecondaryChained(const TableCursor* dc, int field) {
  for (TableCursor* m = dc->maintainedChain; m; m = m->maintainedChain)
    if (SecondaryField(m->header) == field) return m;
  return nullptr;
}

// An error ends the walk at that index: those before it in the chain already have the entry, those
// after it do not.
int SecondaryInsert(TableCursor* dc, const std::uint8_t* record) {
  for (TableCursor* m = dc->maintainedChain; m; m = m->maintainedChain) {
    bool replaced;
    int rc = IndexInsert(m, EntryOf(dc->header, m, record, &dc->keyBuffer), nullptr, &replaced, nullptr);
    if (rc) return rc;
  }
  return 0;
}

// An entry that was not there is no error: found is not looked at.
int SecondaryRemove(TableCursor* dc, const std::uint8_t* record) {
  for (TableCursor* m = dc->maintainedChain; m; m = m->maintainedChain) {
    bool found;
    int rc = IndexDelete(m, EntryOf(dc->header, m, record, &dc->keyBuffer), &found, nullptr);
    if (rc) return rc;
  }
  return 0;
}

int SecondaryReplace(TableCursor* dc, const std::uint8_t* oldRecord, const std::uint8_t* newRecord) {
  // Both entries are needed at once, and EntryOf would overwrite the shared key buffer, so the old
  // one has a buffer of its own.
  std::vector<std::uint8_t> before;
  for (TableCursor* m = dc->maintainedChain; m; m = m->maintainedChain) {
    EntryOf(dc->header, m, oldRecord, &before);
    const std::uint8_t* after = EntryOf(dc->header, m, newRecord, &dc->keyBuffer);
    // An entry holds only the indexed value and the primary key, so an update of other fields
    // leaves this index untouched.
    if (std::memcmp(before.data(), after, before.size()) == 0) continue;
    bool found, replaced;
    int rc = IndexDelete(m, before.data(), &found, nullptr);
    if (rc == 0) rc = IndexInsert(m, EntryOf(dc->header, m, newRecord, &dc->keyBuffer), nullptr, &replaced, nullptr);
    if (rc) return rc;
  }
  return 0;
}

int SecondaryHandleOpen(int slotIndex, TableCursor* dc, int field, int sortId) {
  TableHeader* table = dc->header;
  TableHeader* x;
  int state;
  bool damaged;
  int rc = SecondaryOpen(table, field, sortId, &x, &state, &damaged);
  // A build under way is waited for once; if the index is busy again after that, the handle gets
  // kErrFileLocked.
  if (rc == 0 && state == kSecondaryBusy) {
    rc = WaitForBuild(SecondaryPath(table->path, field, false));
    if (rc == 0) rc = SecondaryOpen(table, field, sortId, &x, &state, &damaged);
  }
  if (rc) return rc;
  if (state == kSecondaryMissing) return kErrSecondaryNotFound;
  if (state == kSecondaryBusy) return kErrFileLocked;
  if (state != kSecondaryValid) return damaged ? kErrSecondaryCorrupted : kErrSecondaryOutOfDate;
  SecondaryHandleClose(slotIndex, field);
  // A maintained index already chained to dc lends its cursor; otherwise the handle gets one of
  // its own and must free it.
  HandleCursor hc = {slotIndex, field, table, SecondaryChained(dc, field), false};
  if (!hc.cursor) {
    rc = CursorCreate(x, &hc.cursor);
    if (rc) {
      ReleaseHeader(x);
      return rc;
    }
    hc.owned = true;
  }
  rc = CursorToStart(hc.cursor);
  if (rc) {
    // Only a cursor made here is taken back; a chained one stays with dc.
    if (hc.owned) {
      CursorFree(hc.cursor);
      ReleaseHeader(x);
    }
    return rc;
  }
  g_handles.push_back(hc);
  return 0;
}

// Null means that the handle has no usable order now: it was not opened on this field, its cursor
// was freed, or its snapshot is out of step.
TableCursor* SecondaryHandleCursor(int slotIndex, int field, int sortId) {
  for (HandleCursor& hc : g_handles) {
    if (hc.slot != slotIndex || hc.field != field) continue;
    if (!hc.cursor) return nullptr;
    if (!hc.owned) return hc.cursor;  // chained: kept up to date
    // A snapshot serves while its table is as it was when it was built.
    return InStep(hc.table, hc.cursor->header, sortId) ? hc.cursor : nullptr;
  }
  return nullptr;
}

void SecondaryHandleClose(int slotIndex, int field) {
  for (std::size_t i = 0; i < g_handles.size(); ++i) {
    // A copy, because the erase destroys the element while its cursor is still to be freed.
    HandleCursor hc = g_handles[i];
    if (hc.slot != slotIndex || hc.field != field) continue;
    g_handles.erase(g_handles.begin() + static_cast<std::ptrdiff_t>(i));
    if (hc.cursor && hc.owned) {
      TableHeader* x = hc.cursor->header;
      CursorFree(hc.cursor);
      ReleaseHeader(x);
    }
    return;
  }
}

void SecondaryHandlesInvalidate(int slotIndex) {
  // A slot can have an entry for several fields, so the walk goes on after the first.
  for (HandleCursor& hc : g_handles)
    if (hc.slot == slotIndex && hc.cursor) hc.cursor->invalid = true;
}

int SecondaryFollow(TableCursor* xc, TableCursor* dc) {
  const std::uint8_t* e = nullptr;
  int rc = CursorCurrent(xc, &e);
  if (rc) return rc;
  // Past the last entry there is no record to follow to, so the data cursor goes to its end too.
  if (!e) return CursorToEnd(dc);
  const HeaderImage& t = dc->header->img;
  int w = SecKeyWidth(t, SecondaryField(xc->header));
  if (SecondaryMaintained(xc->header)) {
    bool found, equal;
    // Copied out of the index's block, so that the lookup does not depend on that block staying in
    // memory.
    std::vector<std::uint8_t> key(e + w, e + w + dc->keyLength);
    rc = IndexFind(dc, key.data(), dc->keyLength, &found, &equal);
    if (rc) return rc;
    // A maintained entry must lead to a record with exactly its key; anything else means that
    // index and table disagree.
    return found && equal ? 0 : kErrSecondaryCorrupted;
  }
  std::int32_t number = DecodeLong(e + w);
  // DecodeShort is signed: block 40000 comes back as -25536, and the cast restores it.
  int block = static_cast<std::uint16_t>(DecodeShort(e + w + 4));
  int offset = DecodeShort(e + w + 6);
  if (number < 1 || number > RecordCount(dc) || block < 1 || block > t.blocksInFile()) return kErrSecondaryCorrupted;
  rc = CursorFetch(dc, block, false);
  if (rc) return rc;
  // An offset must fall on the start of a record within the block: with 40-byte records 80 can
  // stand, 90 cannot.
  if (offset < 0 || offset % dc->recordSize || offset > dc->lastOffset()) return kErrSecondaryCorrupted;
  dc->cur = offset;
  dc->number = number;
  return 0;
}

// Walks the entries that hold the field's value until one leads to a record equal to all of v.
// Without xc a cursor of its own does the walking and dc ends on the record; with xc the handle's
// cursor itself moves and stays on the entry where the walk stopped.
int SecondarySearch(TableHeader* table, TableCursor* dc, TableCursor* xc, int field, const SearchValue& v, int mode,
                    bool closest, int sortId, SearchResult* out, bool* none) {
  *out = SearchResult();
  *none = false;
  TableHeader* x;
  int state;
  bool damaged, maintained;
  int rc = SecondaryOpen(table, field, sortId, &x, &state, &damaged, &maintained);
  if (rc == 0 && state == kSecondaryBusy) {
    rc = WaitForBuild(SecondaryPath(table->path, field, false));
    if (rc == 0) rc = SecondaryOpen(table, field, sortId, &x, &state, &damaged, &maintained);
  }
  if (rc) return rc;
  if (state == kSecondaryMissing) {
    *none = true;
    return 0;
  }
  if (state == kSecondaryBusy) return kErrFileLocked;
  if (state != kSecondaryValid) {
    // Handles never rebuild their index; searches do.
    if (xc) return kErrSecondaryOutOfDate;
    // An index that is merely out of step keeps its kind, while a damaged one is built as a
    // snapshot.
    rc = SecondaryBuild(table, field, maintained && !damaged, Context().blockFactor, sortId);
    if (rc) return rc;
    // The build released its header, or another user did the building, so the index is opened and
    // tested afresh.
    rc = SecondaryOpen(table, field, sortId, &x, &state, &damaged, &maintained);
    if (rc) return rc;
    if (state != kSecondaryValid) return kErrSecondaryCorrupted;
  }
  const HeaderImage& t = table->img;
  int w = SecKeyWidth(t, field);
  TableCursor* sc = xc;
  if (!sc) {
    rc = CursorCreate(x, &sc);
    if (rc) {
      ReleaseHeader(x);
      return rc;
    }
  }
  // The start counts entries in index order with xc and records in table order without it, which
  // is why the loop compares it with sc->number in one case and dc->number in the other. It is
  // taken before the search moves either cursor.
  std::int32_t start = xc ? (mode == kScanFirst ? 1 : mode == kScanAfter ? xc->number + 1 : xc->number)
                          : (mode == kScanFirst ? 1 : mode == kScanAfter ? dc->number + 1 : dc->number);
  // The entries of the value, from the start record on: a snapshot's entries
  // carry the record number after the value.
  std::vector<std::uint8_t> key(static_cast<std::size_t>(w + 4), 0);
  // The value can begin before the indexed field: with v at offset 0 and the field at 14, its
  // bytes are found at v.bytes + 14.
  if (field > 0) std::memcpy(key.data(), v.bytes + (t.fieldOffset(field) - v.offset), w);
  int keyLen = w;
  if (!xc && !maintained) {
    EncodeLong(start, key.data() + w);
    keyLen = w + 4;
  }
  // Compares the value alone, so that what follows it in an entry does not end the run of equal
  // values.
  KeyShape valueShape(x->img, 1, 1);
  SearchValue probe;
  probe.bytes = key.data();
  probe.length = keyLen;
  probe.fields = keyLen > w ? 2 : 1;
  SearchResult at;
  // The scan mode has already gone into start, so the descent takes the first entry not below the
  // probe.
  rc = KeySearch(sc, probe, kScanFirst, &at);
  while (rc == 0) {
    if (StopRequested()) ThrowRestart();
    const std::uint8_t* e;
    rc = CursorCurrent(sc, &e);
    if (rc) break;
    if (!e) {
      out->stop = -1;
      break;
    }
    if (valueShape.Compare(e, key.data(), w) != 0) {
      // Entries are sorted, so the first different one holds a greater value: the run is over, and
      // its record is the closest.
      out->stop = 1;
      if (closest && !xc) rc = SecondaryFollow(sc, dc);
      break;
    }
    bool candidate = !xc || sc->number >= start;
    if (candidate) {
      rc = SecondaryFollow(sc, dc);
      if (rc) break;
      candidate = !xc ? dc->number >= start : true;
    }
    if (candidate) {
      const std::uint8_t* r;
      rc = CursorCurrent(dc, &r);
      if (rc) break;
      // The index vouches for its own field only; v can cover more fields, so the record itself is
      // compared.
      if (r && RecordMatches(t, r, v)) {
        out->found = true;
        out->stop = 0;
        break;
      }
    }
    rc = CursorReadForward(sc, &e);
  }
  if (!xc) {
    CursorFree(sc);
    ReleaseHeader(x);
  }
  return rc;
}

namespace {

int FindIndexedField(void* request) {
  auto* q = static_cast<IndexSearchRequest*>(request);
  const HeaderImage& t = q->table->img;
  if (t.u8(hdr::kNoSecondary)) return 0;
  // Takes the lowest field that lies wholly within the length and has an index: with fields ending
  // at 4, 14 and 18 and a length of 14, fields 1 and 2 are tried. Whether that index can be used
  // is left to the search that follows.
  for (int f = 1; f <= t.fieldCount() && t.fieldOffset(f + 1) <= q->length; ++f) {
    std::string path = SecondaryPath(q->table->path, f, false);
    if (FindOpenHeader(path.c_str()) || FileExists(path.c_str())) {
      q->field = f;
      return 1;
    }
  }
  return 0;
}

int SearchByValue(void* request) {
  auto* q = static_cast<IndexSearchRequest*>(request);
  // A table whose header says so has no index files to look for.
  if (q->table->img.u8(hdr::kNoSecondary) && !q->xc) return 0;
  bool none = false;
  q->code = SecondarySearch(q->table, q->dc, q->xc, q->field, q->value, q->mode, q->closest, q->sortId, &q->result,
                            &none);
  // A search that failed counts as served too: its code is in q->code, and SearchTable returns it
  // instead of falling back to a scan.
  return none ? 0 : 1;
}

int SearchByRecordField(void* request) {
  auto* q = static_cast<IndexSearchRequest*>(request);
  const HeaderImage& t = q->table->img;
  // Narrows the request to the one field, with its bytes taken from the record buffer, and then
  // goes the same way as a search by value.
  q->value.offset = t.fieldOffset(q->field);
  q->value.length = t.fieldOffset(q->field + 1) - q->value.offset;
  q->value.firstField = q->field;
  q->value.fields = 1;
  q->value.bytes = q->buffer + q->value.offset;
  return SearchByValue(request);
}

}  // namespace

void SecondaryInstallSearchHooks() {
  // SearchTable reaches the index search through these three hooks alone, so they must be set
  // before a secondary index can serve it.
  SetHook(&Hooks(), kHookIndexSearchField, FindIndexedField);
  SetHook(&Hooks(), kHookIndexSearchValue, SearchByValue);
  SetHook(&Hooks(), kHookIndexSearchRecord, SearchByRecordField);
}

}  // namespace bv
