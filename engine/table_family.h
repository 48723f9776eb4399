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

}  // namespace bv
