// Rebuilding a whole table into a new one of another kind (a key added or
// removed) or another cipher (encrypted, decrypted): every record goes into a
// temporary table, the table's secondary indexes are built on it, and its
// files then take the place of the table's own. The replacement is atomic
// for users of the table: the old files are first renamed aside (beside the
// table, under names of its own family that only the holder of the table's
// lock makes), then the new ones take their names, and only then do the old
// ones go; a failure at any step renames everything back, so that the table
// opens with its old records. The companion files stay where they are and
// get the new table's stamp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bv {

struct TableHeader;

struct RebuildPlan {
  int fileType = 0;   // of the new table: keyed or unkeyed
  int keyFields = 0;
  std::uint32_t cipherCode = 0;     // 0: plain
  int cipherEntries = 0;            // header byte 61 of the new table
  std::vector<std::uint8_t> cipherArea;  // the image bytes after its field names
  bool refuseDuplicates = false;    // two records of one new key: 97 instead of the later one winning
};

// Rebuilds the table of *table (locked exclusively by the caller) after the
// plan. On success *table is freed and set to null (the caller releases only
// the lock); on failure the table is as it was. 0 or a code.
int TableRebuild(TableHeader** table, const std::string& fullPath, const RebuildPlan& plan);

// The file names the replacement puts aside: the backup of a family member's
// extension (aside 0) and the copy of a new file staged beside the table when
// the temporary table was made on another drive (aside 1).
std::string AsideExtension(const std::string& ext, int aside);

}  // namespace bv
