// A table's family of files: the data file, its primary index, the secondary
// indexes (X and Y files) and the companion files (SET, VAL, F, F1..F14, R,
// R1..R14) that are deleted with the table.
#pragma once

#include <string>

namespace bv {

// True when ext (without period) names a companion file of the F or R series.
bool IsFormOrReportExtension(const std::string& ext);
// True when ext is X or Y followed by two hexadecimal digits.
bool IsSecondaryExtension(const std::string& ext, char letter);

// Deletes every file of the family of a full table path (extension DB): open
// headers of the table and its indexes are dropped first. A failing delete is
// fatal (217).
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
