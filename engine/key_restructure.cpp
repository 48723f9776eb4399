/*
 * Adds and drops primary keys and secondary indexes of whole tables. KeyAdd and KeyDrop lock the
 * table exclusively, do the work under a catch point, release the table and only then report an
 * error, so that a failure does not leave the lock behind. A primary key changes by a rebuild that
 * KeyRestructure plans, while a secondary index is built or dropped on the locked header. The
 * exported functions at the end wrap both bodies in the full frame.
 */
#include "engine/key_restructure.h"

#include "engine/client.h"
#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/secondary_index.h"
#include "engine/sort_order.h"
#include "engine/table_create.h"
#include "engine/table_open.h"
#include "engine/table_rebuild.h"

namespace bv {

// The new file kind follows from m, not from add, so a caller removing the key must pass m as 0,
// as KeyDrop does. t refers into the old header, which a successful rebuild frees; it must not be
// read after TableRebuild.
int KeyRestructure(TableHeader** table, const std::string& fullPath, bool add, int m) {
  const HeaderImage& t = (*table)->img;
  bool keyed = IsKeyedFile(t.fileType()) && (*table)->index;
  if (add) {
    if (keyed) return kErrTableIndexed;
    if (m < 1 || m > t.fieldCount()) return kErrOutOfRange;
    if (t.recordSize() > kMaxRecordKeyed) return kErrRecordTooBig;
  } else if (!keyed) {
    return kErrTableNotIndexed;
  }
  RebuildPlan plan;
  plan.fileType = m > 0 ? kFileKeyed : kFileUnkeyed;
  plan.keyFields = m;
  // Two records of one key to be: refused, so that no record is dropped.
  plan.refuseDuplicates = true;
  if (std::uint32_t code = t.u32(hdr::kCipherCode)) {
    // An encrypted table stays so, its cipher area with it; every entry of
    // the area lets its holder read the key fields.
    plan.cipherCode = code;
    plan.cipherEntries = t.u8(hdr::kCipherEntries);
    // A copy, so raising rights below leaves the header of the old table as it is.
    plan.cipherArea.assign(t.bytes().begin() + t.cipherAreaOffset(), t.bytes().end());
    for (int e = 0; e < plan.cipherEntries; ++e)
      for (int i = 0; i < m; ++i) {
        // In an entry, the rights byte of field i (from 0) lies at offset 24 + i: for e = 1 and i
        // = 2 that is cipherEntryBytes() + 26. A right of 0 becomes 1 and higher ones stay. When
        // the key is removed, m is 0 and no byte changes.
        std::uint8_t& rights = plan.cipherArea[static_cast<std::size_t>(e * t.cipherEntryBytes() + 24 + i)];
        if (rights < 1) rights = 1;
      }
  }
  return TableRebuild(table, fullPath, plan);
}

void KeyAdd(const char* tableName, int nFields, const std::int16_t* fields, int mode) {
  if (mode < 0 || mode > 2) {
    SetError(kErrInvalidArgument);
    return;
  }
  // Modes 1 and 2 take exactly one field number from the array. Mode 0 does not read fields, so it
  // may be null there.
  if (mode > 0 && (nFields != 1 || !fields)) {
    SetError(fields ? kErrOutOfRange : kErrInvalidArgument);
    return;
  }
  std::string full;
  TableHeader* h = nullptr;
  if (!TableResolveAndLock(tableName, &full, &h, kLockExclusive, true, false)) return;
  int rc = 0;
  int thrown = Catch([&] {
    if (mode == 0) {
      rc = KeyRestructure(&h, full, true, nFields);
    } else if (fields[0] < 0 || fields[0] > h->img.fieldCount()) {
      rc = kErrOutOfRange;
    } else {
      rc = SecondaryBuild(h, fields[0], mode == 2, Context().blockFactor, CurrentSort().id);
    }
  });
  // Reached after a throw as well, since Catch has stopped it. After a successful rebuild h is
  // null here, and full still names the table.
  TableUnlockAndRelease(full, h, kLockExclusive);
  if (thrown == kThrowFatal) RethrowFatal();
  if (!thrown && rc) {
    // These codes end the whole call, so they are thrown only now that the lock is gone; other
    // codes are just stored.
    if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
    SetError(rc);
  }
}

// Field 0 stands for the primary key; 1 up to the field count names the field whose secondary
// index goes.
void KeyDrop(const char* tableName, int field) {
  std::string full;
  TableHeader* h = nullptr;
  if (!TableResolveAndLock(tableName, &full, &h, kLockExclusive, true, false)) return;
  int rc = 0;
  int thrown = Catch([&] {
    if (field == 0) {
      rc = KeyRestructure(&h, full, false, 0);
    } else if (field < 0 || field > h->img.fieldCount()) {
      rc = kErrOutOfRange;
    } else {
      rc = SecondaryDrop(h, field, CurrentSort().id);
    }
  });
  TableUnlockAndRelease(full, h, kLockExclusive);
  if (thrown == kThrowFatal) RethrowFatal();
  if (!thrown && rc) {
    if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
    SetError(rc);
  }
}

}  // namespace bv

extern "C" {

std::int16_t BVKEYADD(const char* tableName, std::int16_t nFields, const std::int16_t* fields, std::int16_t mode) {
  return static_cast<std::int16_t>(bv::FramedCall([&] { bv::KeyAdd(tableName, nFields, fields, mode); }));
}

std::int16_t BVKEYDROP(const char* tableName, std::int16_t field) {
  return static_cast<std::int16_t>(bv::FramedCall([&] { bv::KeyDrop(tableName, field); }));
}

}  // extern "C"
