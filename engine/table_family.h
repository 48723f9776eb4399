// A table's family of files: the data file, its primary index, the secondary
// indexes (X and Y files) and the companion files (SET, VAL, F, F1..F14, R,
// R1..R14) that the engine never reads but copies, renames and deletes with
// the table; and the operations on a whole family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bv {

// True when ext (without period) names a companion file of the F or R series.
bool IsFormOrReportExtension(const std::string& ext);
// True when ext is X or Y followed by two hexadecimal digits.
bool IsSecondaryExtension(const std::string& ext, char letter);

// A file of a family that exists, by its extension.
struct FamilyMember {
  std::string ext;
  bool companion;  // SET, VAL, F.., R..
};
enum FamilyPart : unsigned { kPartCompanions = 1, kPartIndexes = 2, kPartTable = 4, kPartAll = 7 };
// The files of the family of a full path (extension DB) that exist, in the
// order the operations take them: companions, each X file with its Y file,
// the primary index, and the data file last (while it stands, the table's
// lock keeps its name, and so the family, from other engines).
std::vector<FamilyMember> FamilyMembers(const std::string& dbPath, unsigned parts = kPartAll);

// The family operations.
enum FamilyOpCode : int {
  kFamilyDelete = 0,
  kFamilyRename = 1,
  kFamilyCopy = 2,
  kFamilySize = 3,
  kFamilyCopyCompanions = 4,  // each copy's first byte stamped
  kFamilySizeCompanions = 5,  // files whose extension does not begin with B, D, X or Y
  kFamilyCopyCompanionsAndIndexes = 6,
};
// Runs op over the family of name (a full path; the extension DB is taken),
// to the same files of newName for the renames and copies. Open headers of
// the family are dropped (delete) or freed (rename) first. bytes receives the
// sizes of operations 3 and 5; stamp is the byte operations 4 and 6 write.
// 0 or a code: a rename or copy that fails half-way takes back what it did
// (files renamed back, copies removed), so that the source family stays as it
// was and no partial target remains. A companion that cannot be deleted is an
// ordinary error (the rest of the family stays); a data or index file that
// cannot be deleted is fatal (217), a rename that cannot be taken back fatal (218).
int FamilyOp(const std::string& name, const std::string& newName, int op, std::uint64_t* bytes = nullptr,
             int stamp = 0);

// Writes stamp into the first byte of every companion of the family (the
// change count at which a new table's snapshot indexes are valid): 0 or a code.
int FamilyStampCompanions(const std::string& dbPath, int stamp);

// Copies one file in pieces of 2048 bytes: 0 or a code, the target removed
// when the copy fails. Table files (extensions D, B, X, Y) are read with
// sharing allowed for all, others deny writes meanwhile.
int FamilyCopyFile(const std::string& from, const std::string& to);

// Deletes every file of the family of a full table path (extension DB): open
// headers of the table and its indexes are dropped first. A failing delete of
// a data or index file is fatal (217); of a companion, an ordinary error thrown.
void FamilyDeleteFiles(const std::string& fullPath);
// As above, under a shared table lock, when the table exists.
void FamilyDelete(const std::string& fullPath);

// A temporary table's name is claimed by its data file, made only where no
// file of that name was: every other file of the family is made after it and
// removed before it, so that another engine (another process) sharing the
// folder never takes a name while a file of it stands.
// True when a file of the name other than its data file exists (whatever its
// extension: an index, a companion, what a stopped engine left).
bool FamilyHasOtherFiles(const std::string& dbPath);
// Removes every file of a claimed name, its data file last; open index
// headers of it are dropped (the caller has freed the table's own header).
// Only the engine that claimed the name calls it.
void ClaimedFamilyDelete(const std::string& dbPath);

}  // namespace bv
