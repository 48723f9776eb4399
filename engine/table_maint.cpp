#include "engine/table_maint.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/client.h"
#include "engine/cursor.h"
#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/primary_index.h"
#include "engine/record_buffer.h"
#include "engine/record_write.h"
#include "engine/secondary_index.h"
#include "engine/sort_order.h"
#include "engine/table_create.h"
#include "engine/table_family.h"
#include "engine/table_file.h"
#include "engine/table_open.h"

namespace bv {

namespace {

bool Keyed(const TableHeader* h) { return IsKeyedFile(h->img.fileType()) && h->index; }

// The end of an export's body: a fatal error goes on, a code is stored.
void Finish(int thrown, int rc) {
  if (thrown == kThrowFatal) RethrowFatal();
  if (thrown || !rc) return;
  if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
  SetError(rc);
}

// Frees the cursors when a step ends, whichever way.
struct CursorsScope {
  TableCursor* a = nullptr;
  TableCursor* b = nullptr;
  CursorsScope() = default;
  CursorsScope(const CursorsScope&) = delete;
  CursorsScope& operator=(const CursorsScope&) = delete;
  ~CursorsScope() {
    CursorFree(a);
    CursorFree(b);
  }
};

// A position of a cursor, to come back to.
struct Mark {
  int block, cur;
  std::int32_t number;
};
Mark MarkOf(const TableCursor* c) { return {c->block, c->cur, c->number}; }
int Restore(TableCursor* c, const Mark& m) {
  int rc = CursorFetch(c, m.block, false);
  c->cur = m.cur;
  c->number = m.number;
  return rc;
}

int ReplaceUpkeep(void* ctx, const std::uint8_t* oldRecord, const std::uint8_t* newRecord) {
  return SecondaryReplace(static_cast<TableCursor*>(ctx), oldRecord, newRecord);
}

// One record into the keyed table of dc, replacing one of its key, with the
// table's maintained indexes kept.
int MergeOne(TableCursor* dc, const std::uint8_t* record) {
  ReplaceHook upkeep = {ReplaceUpkeep, dc};
  bool replaced = false;
  int rc = IndexInsert(dc, record, &upkeep, &replaced, nullptr);
  if (rc == 0 && !replaced) rc = SecondaryInsert(dc, record);
  return rc;
}

// Reads count records of sc (all when count is negative), merging each into
// dc when merge is set.
int Pass(TableCursor* sc, TableCursor* dc, std::int64_t count, bool merge, std::vector<std::uint8_t>* buf) {
  for (std::int64_t i = 0; count < 0 || i < count; ++i) {
    const std::uint8_t* r;
    int rc = CursorReadForward(sc, &r);
    if (rc || !r) return rc;
    if (!merge) continue;
    std::memcpy(buf->data(), r, buf->size());
    rc = MergeOne(dc, buf->data());
    if (rc) return rc;
  }
  return 0;
}

// The records of source into target: merged by key, or appended at its end.
int MergeInto(TableHeader* source, TableHeader* target) {
  CursorsScope cs;
  int rc = CursorCreate(target, &cs.a);
  if (rc) return rc;
  TableCursor* dc = cs.a;
  if (Keyed(target)) {
    rc = SecondaryAttach(dc, CurrentSort().id);
    if (rc == 0) rc = KeyedMerge(source, dc);
  } else {
    rc = CursorCreate(source, &cs.b);
    if (rc == 0) rc = CursorToStart(cs.b);
    if (rc == 0) rc = CursorToEnd(dc);
    while (rc == 0) {
      const std::uint8_t* r;
      rc = CursorReadForward(cs.b, &r);
      if (rc || !r) break;
      rc = CursorAppend(dc, r);
    }
  }
  // The maintained indexes reach the disk with the table before the cursor lets go of them.
  int frc = FlushHeader(target, false, CurrentSort().id);
  SecondaryDetach(dc);
  return rc ? rc : frc;
}

// Step 2 to 5 of the append: the source brought to the target's structure
// and, for a keyed target, to its key order, in temporary tables.
int TableAppend(TableHeader* source, TableHeader* target, bool converts) {
  FlushOrFatal(target, false);
  TableHeader* conv = nullptr;
  TableHeader* sorted = nullptr;
  TableHeader* from = source;
  int rc = 0;
  int thrown = Catch([&] {
    if (converts) {
      rc = TempTableCreate(*target, kFileUnkeyed, 0, &conv);
      if (rc == 0) rc = CopyAllRecords(source, conv, false);
      from = conv;
    }
    if (rc == 0 && Keyed(target)) {
      bool inOrder = Keyed(from) && from->img.keyFields() == target->img.keyFields() &&
                     from->img.u8(hdr::kSortId) == target->img.u8(hdr::kSortId) &&
                     StructuresCompatible(from->img, target->img) == 0;
      if (!inOrder) {
        rc = TempTableCreate(*target, kFileKeyed, target->img.keyFields(), &sorted);
        if (rc == 0) rc = CopyAllRecords(from, sorted, false);
        from = sorted;
      }
    }
    if (rc) return;
    if (HookTableSharedWithOthers(target)) {
      // Other users' locks and change areas are the network layer's to honour.
      rc = Keyed(target) ? HookSharedKeyedMerge(from, target) : HookSharedAppend(from, target);
    } else {
      rc = MergeInto(from, target);
    }
  });
  if (sorted) TempTableDiscard(sorted);
  if (conv) TempTableDiscard(conv);
  NotifyTableRefreshed(target);
  if (thrown == kThrowFatal) RethrowFatal();
  if (thrown) ThrowError(ErrorWord());
  FlushOrFatal(target, false);
  return rc;
}

// Takes the index kinds of the table's fields (-1 none, 0 snapshot, 1 maintained).
std::vector<int> IndexKinds(TableHeader* h) {
  std::vector<int> kinds;
  for (int f = 0; f <= h->img.fieldCount(); ++f) kinds.push_back(SecondaryKind(h, f, CurrentSort().id));
  return kinds;
}

// The two names of a copy or rename, checked in the order the exports check
// them: 99 for a bad name, 1 for a target drive that is not ready, 33 for one table.
bool TwoNames(const char* fromName, const char* toName, std::string* from, std::string* to) {
  if (!TableFullPath(fromName, from) || !TableFullPath(toName, to)) return false;
  if (!DriveReady((*to)[0])) return SetError(kErrDriveNotReady), false;
  if (StrEqual(*from, *to)) return SetError(kErrInvalidArgument), false;
  return true;
}

}  // namespace

bool DiskSpaceCheck(const std::string& tablePath, const std::string& targetPath) {
  std::uint64_t bytes = 0;
  FamilyOp(tablePath, "", kFamilySize, &bytes);
  if (bytes > FreeSpaceOfPath(targetPath.c_str())) return SetError(kErrDiskFull), false;
  return true;
}

bool AppendEstimate(const TableHeader& source, const TableHeader& target, bool converts) {
  const HeaderImage& t = target.img;
  std::uint64_t n = source.img.recordCount();
  std::uint64_t b = static_cast<std::uint64_t>(t.blockKB());
  std::uint64_t c = static_cast<std::uint64_t>(t.recordsPerBlock());
  bool keyed = Keyed(&target);
  std::uint64_t h = (c - 1) / 2 + 1;
  double estimate = keyed ? std::floor(static_cast<double>(n / h + 1) * static_cast<double>(b) * 1126.4)
                          : static_cast<double>(b * (n / c + 1) * 1024);
  // A conversion or a keyed target goes through a temporary copy first.
  bool twice = converts || keyed;
  std::uint64_t plain = RoundUp2048(static_cast<std::uint64_t>(estimate));
  std::uint64_t doubled = RoundUp2048(static_cast<std::uint64_t>(twice ? 2 * estimate : estimate));
  if (doubled > FreeSpaceCurrent() || FreeSpaceOfPath(target.path.c_str()) < plain)
    return SetError(kErrDiskFull), false;
  return true;
}

int KeyedMerge(TableHeader* source, TableCursor* dc) {
  std::int64_t n = source->img.recordCount();
  std::int64_t c = dc->header->img.recordsPerBlock();
  std::int64_t h = (c - 1) / 2 + 1;
  std::int64_t k = n / c;
  CursorsScope cs;
  int rc = CursorCreate(source, &cs.a);
  if (rc == 0) rc = CursorToStart(cs.a);
  if (rc) return rc;
  TableCursor* sc = cs.a;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(source->img.recordSize()));
  if (k <= 1) return Pass(sc, dc, -1, true, &buf);
  // The first half of each chunk goes in before the second half of the one
  // before it: one cursor, at two places in turn.
  rc = Pass(sc, dc, h, true, &buf);
  Mark lag = MarkOf(sc);
  for (std::int64_t i = 1; rc == 0 && i < k; ++i) {
    rc = Pass(sc, dc, c - h, false, &buf);
    if (rc == 0) rc = Pass(sc, dc, h, true, &buf);
    Mark lead = MarkOf(sc);
    if (rc == 0) rc = Restore(sc, lag);
    if (rc == 0) rc = Pass(sc, dc, c - h, true, &buf);
    if (rc == 0) rc = Pass(sc, dc, h, false, &buf);
    lag = MarkOf(sc);
    if (rc == 0) rc = Restore(sc, lead);
  }
  if (rc == 0) rc = Restore(sc, lag);
  if (rc == 0) rc = Pass(sc, dc, -1, true, &buf);
  return rc;
}

int CopyAllRecords(TableHeader* from, TableHeader* to, bool refuseDuplicates) {
  bool converts = StructuresCompatible(from->img, to->img) != 0;
  bool keyed = Keyed(to);
  CursorsScope cs;
  int rc = CursorCreate(from, &cs.a);
  if (rc == 0) rc = CursorCreate(to, &cs.b);
  if (rc == 0) rc = CursorToStart(cs.a);
  if (rc == 0 && !keyed) rc = CursorToEnd(cs.b);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(to->img.recordSize()));
  while (rc == 0) {
    const std::uint8_t* r;
    rc = CursorReadForward(cs.a, &r);
    if (rc || !r) break;
    if (converts) {
      rc = ConvertRecord(from->img, r, to->img, buf.data());
      if (rc) break;
    } else {
      std::memcpy(buf.data(), r, buf.size());
    }
    if (keyed) {
      bool replaced = false;
      rc = IndexInsert(cs.b, buf.data(), nullptr, &replaced, nullptr);
      if (rc == 0 && replaced && refuseDuplicates) rc = kErrKeyViolation;
    } else {
      rc = CursorAppend(cs.b, buf.data());
    }
  }
  return rc;
}

void TableEmptyFiles(TableHeader* h) {
  for (TableHeader* f = h; f; f = f->index) {
    DropHeaderBlocks(f);
    if (CloseHeaderFile(f) == 0 && f->fileNumber != kFileNotCreated) Files()->remove(f->path.c_str());
    f->fileNumber = kFileNotCreated;
    f->isNew = f->changed = f->dirty = true;
    HeaderImage& img = f->img;
    for (int off : {hdr::kRecordCount}) img.set32(off, 0);
    for (int off : {hdr::kBlocksInUse, hdr::kBlocksInFile, hdr::kFirstBlock, hdr::kLastBlock, hdr::kHighestWritten,
                    hdr::kFreeHead})
      img.set16(off, 0);
    img.set16(hdr::kRootBlock, 1);
    img.set8(hdr::kLevels, 0);
    f->blocksOnDisk = 0;
    f->freeListChecked = false;
  }
}

void TableAdd(const char* srcName, const char* dstName) {
  std::string sp, dp;
  if (!TableFullPath(srcName, &sp) || !TableFullPath(dstName, &dp)) return;
  if (StrEqual(sp, dp)) {
    SetError(kErrBadTableName);
    return;
  }
  TableHeader* hs = nullptr;
  TableHeader* hd = nullptr;
  if (!TableResolveAndLock(srcName, &sp, &hs, kLockAddSource, false, false)) return;
  if (!TableResolveAndLock(dstName, &dp, &hd, kLockAddTarget, true, false)) {
    int refused = ErrorWord();
    TableUnlockAndRelease(sp, hs, kLockAddSource);
    SetError(refused);
    return;
  }
  int rc = 0;
  int thrown = Catch([&] {
    if (hs->img.recordCount() == 0) {
      rc = kErrEmptyTable;
      return;
    }
    // A keyed table is ordered under the sort order it was built with.
    if (hd->index && CheckTableSort(hd->img.u8(hdr::kSortId)) != kOk) return;
    int compat = StructuresCompatible(hs->img, hd->img);
    if (compat < 0) {
      rc = kErrStructuresDiffer;
    } else if (AppendEstimate(*hs, *hd, compat != 0)) {
      rc = TableAppend(hs, hd, compat != 0);
    }
  });
  TableUnlockAndRelease(dp, hd, kLockAddTarget);
  TableUnlockAndRelease(sp, hs, kLockAddSource);
  Finish(thrown, rc);
}

void TableCopy(const char* fromName, const char* toName) {
  std::string sp, dp;
  if (!TwoNames(fromName, toName, &sp, &dp)) return;
  TableHeader* hs = nullptr;
  TableHeader* hd = nullptr;
  if (!TableResolveAndLock(fromName, &sp, &hs, kLockCopySource, false, false)) return;
  if (!TableResolveAndLock(toName, &dp, &hd, kLockExclusive, false, true)) {
    int refused = ErrorWord();
    TableUnlockAndRelease(sp, hs, kLockCopySource);
    SetError(refused);
    return;
  }
  int rc = 0;
  int thrown = Catch([&] {
    if (!DiskSpaceCheck(sp, dp)) return;
    // What the source's handles changed is copied too.
    FlushOrFatal(hs, false);
    hd = nullptr;
    FamilyDeleteFiles(dp);
    rc = FamilyOp(sp, dp, kFamilyCopy);
  });
  TableUnlockAndRelease(dp, hd, kLockExclusive);
  TableUnlockAndRelease(sp, hs, kLockCopySource);
  Finish(thrown, rc);
}

void TableRename(const char* fromName, const char* toName) {
  std::string sp, dp;
  if (!TwoNames(fromName, toName, &sp, &dp)) return;
  TableHeader* hs = nullptr;
  TableHeader* hd = nullptr;
  if (!TableResolveAndLock(fromName, &sp, &hs, kLockExclusive, true, false)) return;
  if (!TableResolveAndLock(toName, &dp, &hd, kLockExclusive, false, true)) {
    int refused = ErrorWord();
    TableUnlockAndRelease(sp, hs, kLockExclusive);
    SetError(refused);
    return;
  }
  int rc = 0;
  int thrown = Catch([&] {
    if (!SameDrive(sp.c_str(), dp.c_str()) && !DiskSpaceCheck(sp, dp)) return;
    FlushOrFatal(hs, true);
    hd = nullptr;
    FamilyDeleteFiles(dp);
    // The source's headers go with its files, whether they move or not.
    hs = nullptr;
    rc = FamilyOp(sp, dp, kFamilyRename);
  });
  TableUnlockAndRelease(dp, hd, kLockExclusive);
  TableUnlockAndRelease(sp, hs, kLockExclusive);
  Finish(thrown, rc);
}

void TableDelete(const char* tableName) {
  std::string full;
  TableHeader* h = nullptr;
  if (!TableResolveAndLock(tableName, &full, &h, kLockExclusive, true, false)) return;
  int rc = 0;
  int thrown = Catch([&] { rc = FamilyOp(full, "", kFamilyDelete); });
  TableUnlockAndRelease(full, nullptr, kLockExclusive);
  Finish(thrown, rc);
}

void TableEmpty(const char* tableName) {
  std::string full;
  TableHeader* h = nullptr;
  if (!TableResolveAndLock(tableName, &full, &h, kLockExclusive, true, false)) return;
  int rc = 0;
  int thrown = Catch([&] {
    int sortId = CurrentSort().id;
    std::vector<int> kinds = IndexKinds(h);
    for (int f = 0; f < static_cast<int>(kinds.size()); ++f)
      if (kinds[f] >= 0) SecondaryForget(h, f);
    TableEmptyFiles(h);
    FlushOrFatal(h, false);
    // The indexes are made anew on the empty table, of the kinds they were.
    for (int f = 0; rc == 0 && f < static_cast<int>(kinds.size()); ++f)
      if (kinds[f] >= 0) rc = SecondaryBuild(h, f, kinds[f] == 1 && Keyed(h), Context().blockFactor, sortId);
  });
  TableUnlockAndRelease(full, h, kLockExclusive);
  Finish(thrown, rc);
}

}  // namespace bv

extern "C" {

std::int16_t BVTBLEMPTY(const char* tableName) {
  return static_cast<std::int16_t>(bv::FramedCall([&] { bv::TableEmpty(tableName); }));
}

std::int16_t BVTBLDELETE(const char* tableName) {
  return static_cast<std::int16_t>(bv::FramedCall([&] { bv::TableDelete(tableName); }));
}

std::int16_t BVTBLCOPY(const char* fromName, const char* toName) {
  return static_cast<std::int16_t>(bv::FramedCall([&] { bv::TableCopy(fromName, toName); }));
}

std::int16_t BVTBLRENAME(const char* fromName, const char* toName) {
  return static_cast<std::int16_t>(bv::FramedCall([&] { bv::TableRename(fromName, toName); }));
}

std::int16_t BVTBLADD(const char* srcName, const char* dstName) {
  return static_cast<std::int16_t>(bv::FramedCall([&] { bv::TableAdd(srcName, dstName); }));
}

}  // extern "C"
