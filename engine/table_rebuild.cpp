#include "engine/table_rebuild.h"

#include "engine/client.h"
#include "engine/errors.h"
#include "engine/file_holds.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/secondary_index.h"
#include "engine/sort_order.h"
#include "engine/table_create.h"
#include "engine/table_family.h"
#include "engine/table_file.h"
#include "engine/table_maint.h"
#include "engine/table_open.h"

namespace bv {

namespace {

struct NotedIndex {
  int field;
  bool maintained;
};

// The files of a rebuilt table by extension: B-tree, indexes, and the data
// file last (it is the claim of a temporary table's name and the file the
// table's lock holds: made and moved last, removed last).
std::vector<std::string> NewMembers(bool keyed, const std::vector<NotedIndex>& built) {
  std::vector<std::string> exts;
  if (keyed) exts.push_back("BV");
  for (const NotedIndex& n : built) {
    exts.push_back(PathExtension(SecondaryPath("T.DB", n.field, false)));
    exts.push_back(PathExtension(SecondaryPath("T.DB", n.field, true)));
  }
  exts.push_back("DB");
  return exts;
}

std::string With(const std::string& dbPath, const std::string& ext) { return PathForceExtension(dbPath, ext); }

void RemoveAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) FileDelete(p.c_str());
}

// Renames from[i] to to[i] in order; on a failure the ones done go back and
// the failure's code is returned. keep: the table's data file, whose name
// this engine holds: once its file moved away the name is held again at once.
int RenameAll(const std::vector<std::string>& from, const std::vector<std::string>& to, const std::string& keep) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    int rc = FileRename(from[i].c_str(), to[i].c_str());
    if (rc == 0 && StrEqual(from[i], keep) && !HoldReserve(keep.c_str())) {
      rc = ErrorWord();
      if (FileRename(to[i].c_str(), from[i].c_str())) ThrowInternalErrorPath(kIntRenameFailed, to[i].c_str());
    }
    if (rc == 0) continue;
    for (std::size_t j = i; j-- > 0;)
      if (FileRename(to[j].c_str(), from[j].c_str())) ThrowInternalErrorPath(kIntRenameFailed, to[j].c_str());
    return rc;
  }
  return 0;
}

// The new files (fresh, by extension exts) take the place of the table's
// data, B-tree and index files (old): the old ones aside, the new ones in,
// the old ones deleted. On a failure everything is renamed back.
int SwapFamily(const std::string& dbPath, const std::vector<std::string>& exts, const std::vector<std::string>& fresh) {
  std::vector<std::string> old, backup, target;
  for (const FamilyMember& m : FamilyMembers(dbPath, kPartIndexes | kPartTable)) {
    old.push_back(With(dbPath, m.ext));
    backup.push_back(With(dbPath, AsideExtension(m.ext, 0)));
  }
  for (const std::string& ext : exts) target.push_back(With(dbPath, ext));
  // Backups a stopped engine left are no part of the table any more.
  RemoveAll(backup);
  if (int rc = RenameAll(old, backup, dbPath)) return rc;
  if (int rc = RenameAll(fresh, target, "")) {
    if (RenameAll(backup, old, "")) ThrowInternalErrorPath(kIntRenameFailed, dbPath.c_str());
    return rc;
  }
  // The table is whole under its name: what is left of the old one can go.
  RemoveAll(backup);
  return 0;
}

// Copies the new files made on another drive beside the table, under names
// of its own family, so that what follows is renames on one drive; a copy
// that fails (a full disk) leaves the table untouched. The temporary files
// are removed either way.
int StageBeside(const std::string& dbPath, std::vector<std::string>* fresh, const std::vector<std::string>& exts) {
  std::vector<std::string> staged;
  for (const std::string& ext : exts) staged.push_back(With(dbPath, AsideExtension(ext, 1)));
  RemoveAll(staged);
  int rc = 0;
  for (std::size_t i = 0; rc == 0 && i < staged.size(); ++i) rc = FamilyCopyFile((*fresh)[i], staged[i]);
  RemoveAll(*fresh);
  if (rc) {
    RemoveAll(staged);
    return rc;
  }
  *fresh = staged;
  return 0;
}

}  // namespace

std::string AsideExtension(const std::string& ext, int aside) {
  std::string up = PathUpper(ext);
  // Hexadecimal field numbers include "DB": the data and B-tree files get
  // two characters, the indexes three.
  if (up == "DB" || up == "BV") return std::string(aside ? "$" : "~") + up[0];
  if (up.size() == 3 && up[0] == 'Y') return (aside ? "&" : "^") + up.substr(1);
  return (aside ? "$" : "~") + up.substr(1);
}

int TableRebuild(TableHeader** table, const std::string& fullPath, const RebuildPlan& plan) {
  TableHeader* h = *table;
  int sortId = CurrentSort().id;
  bool keyed = plan.fileType == kFileKeyed;
  FlushOrFatal(h, false);
  std::vector<NotedIndex> indexes;
  for (int f = 0; f <= h->img.fieldCount(); ++f) {
    int kind = SecondaryKind(h, f, sortId);
    // A maintained index stays maintained only on a keyed table.
    if (kind >= 0) indexes.push_back({f, kind == 1 && keyed});
  }
  // The temporary table goes to the current folder, and beside the table too
  // when that is on another drive.
  std::uint64_t bytes = 0;
  FamilyOp(fullPath, "", kFamilySize, &bytes);
  std::string current;
  bool otherDrive = CurrentDirectory(&current) != 0 || !SameDrive(current.c_str(), fullPath.c_str());
  if (bytes > FreeSpaceCurrent() || (otherDrive && bytes > FreeSpaceOfPath(fullPath.c_str()))) return kErrDiskFull;
  for (const NotedIndex& n : indexes) SecondaryForget(h, n.field);
  TableHeader* tmp = nullptr;
  int rc = TempTableCreate(*h, plan.fileType, plan.keyFields, &tmp);
  if (rc) return rc;
  std::string tmpPath = tmp->path;
  if (plan.cipherCode) {
    tmp->img.set32(hdr::kCipherCode, plan.cipherCode);
    tmp->img.set8(hdr::kCipherEntries, plan.cipherEntries);
    tmp->img.AppendToImage(plan.cipherArea.data(), plan.cipherArea.size());
    if (tmp->index) tmp->index->img.set32(hdr::kCipherCode, plan.cipherCode);
  }
  std::vector<NotedIndex> built;
  // Whatever ends the building, also a fatal error, takes the temporary table with it.
  int thrown = Catch([&] {
    rc = CopyAllRecords(h, tmp, plan.refuseDuplicates);
    for (const NotedIndex& n : indexes) {
      if (rc) break;
      rc = SecondaryBuild(tmp, n.field, n.maintained, Context().blockFactor, sortId);
      if (rc == 0) built.push_back(n);
    }
    if (rc == 0) rc = FlushHeader(tmp, true, sortId);
  });
  if (rc || thrown) {
    // A half-built index goes too.
    for (const NotedIndex& n : indexes) SecondaryDrop(tmp, n.field, sortId);
    TempTableDiscard(tmp);
    if (thrown == kThrowFatal) RethrowFatal();
    if (thrown) ThrowError(ErrorWord());
    return rc;
  }
  int stamp = tmp->img.u8(hdr::kSecValidCount);
  FreeHeader(tmp);
  std::vector<std::string> exts = NewMembers(keyed, built);
  std::vector<std::string> fresh;
  for (const std::string& ext : exts) fresh.push_back(With(tmpPath, ext));
  if (otherDrive) rc = StageBeside(fullPath, &fresh, exts);
  if (rc == 0) {
    // The old header lets go of its files (its changes are on disk).
    *table = nullptr;
    FreeHeader(h);
    rc = SwapFamily(fullPath, exts, fresh);
  }
  if (rc) RemoveAll(fresh);
  HookTableUnlock(tmpPath.c_str(), kLockExclusive);
  if (rc) return rc;
  FamilyStampCompanions(fullPath, stamp);
  return 0;
}

}  // namespace bv
