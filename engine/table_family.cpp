/*
 * Handles a table as a family of files that share one base name: the data file, its B-tree, the X
 * and Y index pairs, and companions such as settings and forms. FamilyMembers lists what exists on
 * disk, and FamilyOp sizes, deletes, renames or copies from that list. The list puts companions
 * first and the DB file last, so a companion that cannot be deleted stops the work while the table
 * files still stand. Delete and rename let go of open headers first. Most failures come back as
 * codes, but a table file that cannot be deleted, or a rename that cannot be undone, throws
 * fatally.
 */
#include "engine/table_family.h"

#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/table_file.h"
#include "engine/table_open.h"

namespace bv {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The names (without folder) that a directory search for pattern finds.
std::vector<std::string> Found(const std::string& pattern) {
  // The whole result is gathered before it is returned, so callers can delete the files without
  // disturbing a running search. A failed search gives an empty list.
  std::vector<std::string> names;
  FileSearch s;
  for (int rc = FileFindFirst(pattern.c_str(), &s); rc == 0; rc = FileFindNext(&s)) names.push_back(FileFoundName(s));
  return names;
}

void DropOpen(const std::string& path) {
  if (TableHeader* h = FindOpenHeader(path.c_str())) DropHeader(h);
}

// Lets go of the open headers of the family (their blocks unwritten, their
// files closed) before its files are deleted or renamed.
void FreeOpen(const std::string& dbPath, const std::vector<FamilyMember>& members) {
  // Companions have no header. The others are looked up by path one at a time, so no header
  // pointer is kept across a FreeHeader call.
  for (const FamilyMember& m : members)
    if (!m.companion)
      if (TableHeader* h = FindOpenHeader(PathForceExtension(dbPath, m.ext).c_str())) FreeHeader(h);
}

bool BeginsWithTableLetter(const std::string& ext) {
  // An empty extension gives 0, which matches none of the letters.
  char c = ext.empty() ? 0 : Upper(ext[0]);
  return c == 'B' || c == 'D' || c == 'X' || c == 'Y';
}

// A companion that cannot be deleted stops the operation as an ordinary
// error; a table file, fatally (the family is half gone).
int DeleteMember(const FamilyMember& m, const std::string& path) {
  int rc = FileDelete(path.c_str());
  if (rc && !m.companion) ThrowInternalErrorPath(kIntDeleteFailed, path.c_str());
  return rc;
}

std::string Member(const std::string& dbPath, const FamilyMember& m) { return PathForceExtension(dbPath, m.ext); }

// Takes back the copies made so far.
void RemoveCopies(const std::string& to, const std::vector<FamilyMember>& done) {
  for (const FamilyMember& m : done) FileDelete(Member(to, m).c_str());
}

int CopyMembers(const std::string& from, const std::string& to, const std::vector<FamilyMember>& members) {
  // Holds finished copies only. If the third member fails, the first two are removed here, while
  // FamilyCopyFile has already deleted its own partial target.
  std::vector<FamilyMember> done;
  for (const FamilyMember& m : members) {
    std::string target = Member(to, m);
    int rc = FileExists(target.c_str()) ? FileDelete(target.c_str()) : 0;
    if (rc == 0) rc = FamilyCopyFile(Member(from, m), target);
    if (rc) {
      RemoveCopies(to, done);
      return rc;
    }
    done.push_back(m);
  }
  return 0;
}

int RenameMembers(const std::string& from, const std::string& to, const std::vector<FamilyMember>& members) {
  // Records the order of the renames so that a failure can undo them backwards. If undoing fails
  // as well, the family is split between two names, and the error becomes fatal.
  std::vector<FamilyMember> done;
  for (const FamilyMember& m : members) {
    std::string source = Member(from, m), target = Member(to, m);
    // A file already bearing the target name is deleted first; for a table file, a failure here
    // throws instead of reaching the undo below.
    int rc = FileExists(target.c_str()) ? DeleteMember(m, target) : 0;
    if (rc == 0) rc = FileRename(source.c_str(), target.c_str());
    if (rc) {
      // The family goes back to its name, so that the table stays whole.
      for (auto it = done.rbegin(); it != done.rend(); ++it)
        if (FileRename(Member(to, *it).c_str(), Member(from, *it).c_str()))
          ThrowInternalErrorPath(kIntRenameFailed, Member(to, *it).c_str());
      return rc;
    }
    done.push_back(m);
  }
  return 0;
}

// The first byte of every companion copy carries the change count at which
// the new table's snapshot indexes are valid.
int StampCompanions(const std::string& to, const std::vector<FamilyMember>& members, int stamp) {
  std::uint8_t b = static_cast<std::uint8_t>(stamp);
  for (const FamilyMember& m : members) {
    if (!m.companion) continue;
    std::string path = Member(to, m);
    // An empty companion has no first byte to replace, and writing one would make the file grow.
    if (FileSizeByName(path.c_str()) == 0) continue;
    FileNumber n = 0;
    int rc = FileOpen(path.c_str(), kOpenReadWrite | kShareModeDenyWrite, &n);
    if (rc) return rc;
    // A failed write is reported as a full disk, whatever code it returned.
    rc = FileWriteAt(n, 0, &b, 1) ? kErrDiskFull : 0;
    // Closed even after a failed write, whose error then takes precedence over one from closing.
    int closed = FileClose(n);
    if (rc || closed) return rc ? rc : closed;
  }
  return 0;
}

}  // namespace

bool IsFormOrReportExtension(const std::string& ext) {
  if (ext.empty() || (Upper(ext[0]) != 'F' && Upper(ext[0]) != 'R')) return false;
  if (ext.size() == 1) return true;
  std::string n = ext.substr(1);
  // Limits the number to one or two digits without a leading zero, so stoi cannot throw. "F", "F1"
  // and "R14" pass; "F01" and "F15" do not.
  if (n.size() > 2 || n[0] < '1' || n[0] > '9' || (n.size() == 2 && (n[1] < '0' || n[1] > '9'))) return false;
  return std::stoi(n) <= 14;
}

bool IsSecondaryExtension(const std::string& ext, char letter) {
  // Only the extension is folded to upper case, so letter must be given as a capital. For 'X',
  // "x0a" matches and "XG1" does not.
  return ext.size() == 3 && Upper(ext[0]) == letter && IsHex(ext[1]) && IsHex(ext[2]);
}

std::vector<FamilyMember> FamilyMembers(const std::string& dbPath, unsigned parts) {
  std::vector<FamilyMember> out;
  std::string dir = PathDirectory(dbPath);
  std::string base = PathSplit(dbPath).base;
  // Tests for existence, so the list names only files present at this moment, with their
  // extensions in upper case.
  auto add = [&](const std::string& ext, bool companion) {
    if (FileExists(PathForceExtension(dbPath, ext).c_str())) out.push_back({PathUpper(ext), companion});
  };
  if (parts & kPartCompanions) {
    add("SET", true);
    add("VAL", true);
    for (const char* series : {".F*", ".R*"})
      for (const std::string& name : Found(dir + base + series))
        if (IsFormOrReportExtension(PathExtension(name))) add(PathExtension(name), true);
  }
  if (parts & kPartIndexes)
    for (const std::string& name : Found(dir + base + ".X??")) {
      std::string ext = PathExtension(name);
      // The pattern accepts any characters after the X, but only two hex digits mark an index.
      if (!IsSecondaryExtension(ext, 'X')) continue;
      add(ext, false);
      // The Y file is found through its X file: X0A leads to Y0A, which is added only if it
      // exists.
      add("Y" + ext.substr(1), false);
    }
  // The table's own files close the list, DB after BV, and the delete loops follow that order.
  if (parts & kPartTable) {
    add("BV", false);
    add("DB", false);
  }
  return out;
}

int FamilyCopyFile(const std::string& from, const std::string& to) {
  FileNumber in = 0;
  // A table file may be open for writing elsewhere during the copy, whereas a companion is held
  // against other writers.
  unsigned share = BeginsWithTableLetter(PathExtension(from)) ? kShareModeDenyNone : kShareModeDenyWrite;
  int rc = FileOpen(from.c_str(), kOpenRead | share, &in);
  if (rc) return rc;
  FileNumber out = 0;
  rc = FileCreate(to.c_str(), &out);
  if (rc == 0) {
    std::uint8_t piece[2048];
    for (;;) {
      std::size_t got = 0, put = 0;
      rc = FileRead(in, piece, sizeof piece, &got);
      // A read of no bytes marks the end. A file of 5000 bytes is read as 2048, 2048 and 904, then
      // 0.
      if (rc || !got) break;
      rc = FileWrite(out, piece, got, &put);
      if (rc) break;
    }
    // An error on closing counts as a failed copy too, and the target is then deleted so that no
    // partial file remains.
    int closed = FileClose(out);
    if (rc == 0) rc = closed;
    if (rc) FileDelete(to.c_str());
  }
  FileClose(in);
  return rc;
}

int FamilyOp(const std::string& name, const std::string& newName, int op, std::uint64_t* bytes, int stamp) {
  std::string from = PathUpper(PathDefaultDb(name));
  std::string to = newName.empty() ? std::string() : PathUpper(PathDefaultDb(newName));
  unsigned parts = op == kFamilyCopyCompanions || op == kFamilySizeCompanions ? kPartCompanions
                   : op == kFamilyCopyCompanionsAndIndexes                    ? kPartCompanions | kPartIndexes
                                                                              : kPartAll;
  // Taken once, before anything changes; the steps below work from this list and do not search the
  // disk again.
  std::vector<FamilyMember> members = FamilyMembers(from, parts);
  switch (op) {
    case kFamilySize:
    case kFamilySizeCompanions: {
      std::uint64_t sum = 0;
      for (const FamilyMember& m : members)
        if (op == kFamilySize || !BeginsWithTableLetter(m.ext)) sum += FileSizeByName(Member(from, m).c_str());
      if (bytes) *bytes = sum;
      return 0;
    }
    case kFamilyDelete:
      FreeOpen(from, members);
      for (const FamilyMember& m : members)
        if (int rc = DeleteMember(m, Member(from, m))) return rc;
      return 0;
    case kFamilyRename:
      // Without this test, RenameMembers would find each file as its own target and delete it.
      if (StrEqual(from, to)) return 0;
      FreeOpen(from, members);
      if (SameDrive(from.c_str(), to.c_str())) return RenameMembers(from, to, members);
      // Across drives the source stays until every copy is whole.
      if (int rc = CopyMembers(from, to, members)) return rc;
      // Reached only when all copies succeeded; a failed copy has returned above with the source
      // untouched.
      for (const FamilyMember& m : members)
        if (int rc = DeleteMember(m, Member(from, m))) return rc;
      return 0;
    case kFamilyCopy:
      return CopyMembers(from, to, members);
    case kFamilyCopyCompanions:
    case kFamilyCopyCompanionsAndIndexes: {
      int rc = CopyMembers(from, to, members);
      // The indexes copied alongside are left unstamped, since only companions carry this byte. If
      // stamping fails, the copies are removed again.
      if (rc == 0) rc = StampCompanions(to, members, stamp);
      if (rc) RemoveCopies(to, members);
      return rc;
    }
    default:
      return kErrInvalidArgument;
  }
}

int FamilyStampCompanions(const std::string& dbPath, int stamp) {
  std::string path = PathUpper(PathDefaultDb(dbPath));
  return StampCompanions(path, FamilyMembers(path, kPartCompanions), stamp);
}

// Turns an ordinary failure code into a thrown error; a fatal one from DeleteMember passes
// straight through.
void FamilyDeleteFiles(const std::string& fullPath) {
  if (int rc = FamilyOp(fullPath, "", kFamilyDelete)) ThrowError(rc);
}

// The DB file itself does not count, so the answer means the same before and after a caller has
// created that file to claim the name.
bool FamilyHasOtherFiles(const std::string& dbPath) {
  PathParts p = PathSplit(dbPath);
  for (const std::string& name : Found(p.drive + p.directory + p.base + ".*"))
    if (!StrEqual(PathExtension(name), "DB") || !StrEqual(PathSplit(name).base, p.base)) return true;
  return false;
}

void ClaimedFamilyDelete(const std::string& dbPath) {
  PathParts p = PathSplit(dbPath);
  std::string dir = p.drive + p.directory;
  std::vector<std::string> names = Found(dir + p.base + ".*");
  // An index still open goes with its B-tree file; it heads its chain of headers.
  for (const std::string& name : names)
    if (IsSecondaryExtension(PathExtension(name), 'X')) DropOpen(dir + name);
  // The DB file is skipped here and deleted last, because its presence is what keeps the name
  // claimed while the rest is removed.
  for (const std::string& name : names)
    if (!StrEqual(name, p.base + p.extension)) FileDelete((dir + name).c_str());
  FileDelete(dbPath.c_str());
}

void FamilyDelete(const std::string& fullPath) {
  std::string dbPath = PathDefaultDb(fullPath);
  // A table without a DB file is no error: nothing is locked or deleted.
  if (!FileExists(dbPath.c_str())) return;
  if (!HookTableLock(dbPath.c_str(), kLockShared)) return;
  // Caught so that the lock is released before either kind of error travels on to the caller.
  int thrown = Catch([&] { FamilyDeleteFiles(dbPath); });
  HookTableUnlock(dbPath.c_str(), kLockShared);
  if (thrown == kThrowFatal) RethrowFatal();
  if (thrown) ThrowError(ErrorWord());
}

}  // namespace bv
