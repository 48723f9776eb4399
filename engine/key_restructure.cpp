#include "engine/key_restructure.h"

#include <vector>

#include "engine/block_cache.h"
#include "engine/client.h"
#include "engine/cursor.h"
#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/primary_index.h"
#include "engine/secondary_index.h"
#include "engine/sort_order.h"
#include "engine/table_create.h"
#include "engine/table_family.h"
#include "engine/table_file.h"
#include "engine/table_open.h"

namespace bv {

namespace {

[[noreturn]] void Raise(int rc) {
  if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
  ThrowError(rc);
}

struct NotedIndex {
  int field;
  bool maintained;
};

// Copies a file in pieces of 2048 bytes (a rename across drives); both files
// are closed also when a read or a write fails.
void CopyFileOrThrow(const std::string& from, const std::string& to) {
  FileNumber in = OpenOrThrow(from.c_str());
  FileNumber out = 0;
  int rc = FileCreate(to.c_str(), &out);
  int thrown = 0;
  if (rc == 0) {
    thrown = Catch([&] {
      std::vector<std::uint8_t> piece(2048);
      for (;;) {
        std::size_t got = ReadOrThrow(in, piece.data(), piece.size());
        if (!got) break;
        WriteOrThrow(out, piece.data(), got);
      }
    });
    FileClose(out);
  }
  FileClose(in);
  if (thrown == kThrowFatal) RethrowFatal();
  if (thrown) ThrowError(ErrorWord());
  if (rc) Raise(rc);
}

void MoveFile(const std::string& from, const std::string& to) {
  if (!FileExists(from.c_str())) return;
  if (FileExists(to.c_str())) DeleteOrFatal(to.c_str());
  if (SameDrive(from.c_str(), to.c_str())) {
    RenameOrFatal(from.c_str(), to.c_str());
  } else {
    CopyFileOrThrow(from, to);
    DeleteOrFatal(from.c_str());
  }
}

// The files of the table that a restructure replaces: B-tree, indexes, and
// the data file last, which is the claim of a temporary table's name
// (table_family.h): loops over the list make and copy it last and remove it
// last.
std::vector<std::string> DataFamily(const std::string& dbPath, const std::vector<NotedIndex>& indexes) {
  std::vector<std::string> names = {PathForceExtension(dbPath, "BV")};
  for (const NotedIndex& n : indexes) {
    names.push_back(SecondaryPath(dbPath, n.field, false));
    names.push_back(SecondaryPath(dbPath, n.field, true));
  }
  names.push_back(dbPath);
  return names;
}

// The companion files stay with the table; their first byte carries the
// change count at which the new table's snapshots are valid.
void StampCompanions(const std::string& dbPath, int stamp) {
  std::vector<std::string> exts = {"SET", "VAL", "F", "R"};
  for (int i = 1; i <= 14; ++i) {
    exts.push_back("F" + std::to_string(i));
    exts.push_back("R" + std::to_string(i));
  }
  std::uint8_t b = static_cast<std::uint8_t>(stamp);
  for (const std::string& ext : exts) {
    std::string path = PathForceExtension(dbPath, ext);
    if (!FileExists(path.c_str()) || FileSizeByName(path.c_str()) == 0) continue;
    FileNumber n = 0;
    if (FileOpen(path.c_str(), kOpenReadWrite | kShareModeDenyWrite, &n)) continue;
    FileWriteAt(n, 0, &b, 1);
    FileClose(n);
  }
}

// A temporary table made on another drive is copied into the table's folder
// before the old files go, so that a copy that fails (a full disk) leaves the
// old table whole; *fresh then names the copies. The copies take the
// temporary name in that folder, claimed there as in the current folder
// (another engine may be making temporary tables there): 86 when it is
// taken. The temporary files are removed either way.
int StageBeside(const std::string& dbPath, const std::string& tmpPath, const std::vector<NotedIndex>& built,
                std::vector<std::string>* fresh) {
  PathParts parts = PathSplit(dbPath);
  parts.base = PathSplit(tmpPath).base;
  std::vector<std::string> staged = DataFamily(PathJoin(parts), built);
  const std::string& claim = staged.back();
  FileNumber n = 0;
  int rc = FileCreateNew(claim.c_str(), kOpenReadWrite | kShareModeDenyNone, &n);
  if (rc == 0) {
    FileClose(n);
    if (FamilyHasOtherFiles(claim)) {
      FileDelete(claim.c_str());
      rc = kErrNoTempNames;
    }
  } else {
    rc = kErrNoTempNames;  // another engine's temporary table, or no file can be made there
  }
  if (rc == 0) {
    int thrown = Catch([&] {
      for (std::size_t i = 0; i < staged.size(); ++i)
        if (FileExists((*fresh)[i].c_str())) CopyFileOrThrow((*fresh)[i], staged[i]);
    });
    if (thrown) {
      for (const std::string& s : staged) FileDelete(s.c_str());
      for (const std::string& f : *fresh) FileDelete(f.c_str());
      if (thrown == kThrowFatal) RethrowFatal();
      return ErrorWord();
    }
  }
  for (const std::string& f : *fresh) FileDelete(f.c_str());
  if (rc == 0) *fresh = staged;
  return rc;
}

// Every record of the table into the temporary table, in the table's order.
int CopyRecords(TableHeader* from, TableHeader* to, bool keyed) {
  TableCursor* src = nullptr;
  TableCursor* dst = nullptr;
  int rc = CursorCreate(from, &src);
  if (rc == 0) rc = CursorCreate(to, &dst);
  if (rc == 0) rc = CursorToStart(src);
  if (rc == 0 && !keyed) rc = CursorToEnd(dst);
  while (rc == 0) {
    const std::uint8_t* r;
    rc = CursorReadForward(src, &r);
    if (rc || !r) break;
    if (keyed) {
      bool replaced;
      rc = IndexInsert(dst, r, nullptr, &replaced, nullptr);
      // Two records of one key: refused, so that no record is dropped.
      if (rc == 0 && replaced) rc = kErrKeyViolation;
    } else {
      rc = CursorAppend(dst, r);
    }
  }
  CursorFree(src);
  CursorFree(dst);
  return rc;
}

std::uint64_t FamilyBytes(const std::vector<std::string>& names) {
  std::uint64_t sum = 0;
  for (const std::string& n : names) sum += FileSizeByName(n.c_str());
  return sum;
}

}  // namespace

int KeyRestructure(TableHeader** table, const std::string& fullPath, bool add, int m) {
  TableHeader* h = *table;
  const HeaderImage& t = h->img;
  bool keyed = IsKeyedFile(t.fileType()) && h->index;
  if (add) {
    if (keyed) return kErrTableIndexed;
    if (m < 1 || m > t.fieldCount()) return kErrOutOfRange;
    if (t.recordSize() > kMaxRecordKeyed) return kErrRecordTooBig;
  } else if (!keyed) {
    return kErrTableNotIndexed;
  }
  int sortId = CurrentSort().id;
  FlushOrFatal(h, false);
  std::vector<NotedIndex> indexes;
  for (int f = 0; f <= t.fieldCount(); ++f) {
    int kind = SecondaryKind(h, f, sortId);
    // A maintained index stays maintained only on a keyed table.
    if (kind >= 0) indexes.push_back({f, kind == 1 && m > 0});
  }
  std::vector<std::string> family = DataFamily(fullPath, indexes);
  if (FamilyBytes(family) > FreeSpaceCurrent()) return kErrDiskFull;
  for (const NotedIndex& n : indexes) SecondaryForget(h, n.field);
  TableHeader* tmp = nullptr;
  int rc = TempTableCreate(*h, m > 0 ? kFileKeyed : kFileUnkeyed, m, &tmp);
  if (rc) return rc;
  std::string tmpPath = tmp->path;
  rc = CopyRecords(h, tmp, m > 0);
  std::vector<NotedIndex> built;
  for (const NotedIndex& n : indexes) {
    if (rc) break;
    rc = SecondaryBuild(tmp, n.field, n.maintained, Context().blockFactor, sortId);
    if (rc == 0) built.push_back(n);
  }
  if (rc == 0) rc = FlushHeader(tmp, true, sortId);
  if (rc) {
    for (const NotedIndex& n : built) SecondaryDrop(tmp, n.field, sortId);
    TempTableDiscard(tmp);
    return rc;
  }
  int stamp = tmp->img.u8(hdr::kSecValidCount);
  FreeHeader(tmp);
  std::vector<std::string> fresh = DataFamily(tmpPath, built);
  std::vector<std::string> target = DataFamily(fullPath, built);
  if (!SameDrive(tmpPath.c_str(), fullPath.c_str())) {
    rc = StageBeside(fullPath, tmpPath, built, &fresh);
    if (rc) {
      HookTableUnlock(tmpPath.c_str(), kLockExclusive);
      return rc;
    }
  }
  // The new files are complete and on the table's drive: they take the place
  // of the old ones.
  *table = nullptr;
  DropHeader(h);
  // The data file is moved last (the lists end with it): its name stays held
  // by the table's lock, so that no other engine opens the family while it is
  // replaced, and the temporary name stays claimed until nothing of it is left.
  for (const std::string& old : family) DeleteOrFatal(old.c_str());
  for (std::size_t i = 0; i < fresh.size(); ++i) MoveFile(fresh[i], target[i]);
  HookTableUnlock(tmpPath.c_str(), kLockExclusive);
  StampCompanions(fullPath, stamp);
  return 0;
}

void KeyAdd(const char* tableName, int nFields, const std::int16_t* fields, int mode) {
  if (mode < 0 || mode > 2) {
    SetError(kErrInvalidArgument);
    return;
  }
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
  TableUnlockAndRelease(full, h, kLockExclusive);
  if (thrown == kThrowFatal) RethrowFatal();
  if (!thrown && rc) {
    if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
    SetError(rc);
  }
}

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
