// The exports on whole tables, through real files: the family each of them
// leaves on disk (companion files included, byte by byte), appends and keyed
// merges against a model, field conversions between structures, and what a
// failing file operation at each step leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/brelvcor.h"
#include "engine/errors.h"
#include "engine/field_codec.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/record_buffer.h"
#include "engine/table_create.h"
#include "engine/table_layout.h"
#include "tests/engine/engine_test_util.h"
#include "tests/test_util.h"

using namespace bvtest;

namespace {

// Each test runs inside one engine session, from BVWININIT to BVEXIT, in a scratch folder. The
// helpers go through the same exports that are under test. An ASSERT inside a helper ends that
// helper and not the test, so a test can run on after a failed Create or Fill and report further
// failures that follow from the first.
class MaintApiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = kwtest::ScratchDir();
    ASSERT_EQ(BVWININIT("Tests", 2), 0);
  }
  void TearDown() override {
    // The engine leaves before the base class takes down the environment it was running on.
    BVEXIT();
    EngineTest::TearDown();
  }
  std::string Path(const std::string& name) const { return dir_ + name; }
  // keys is the number of leading fields that form the table's own key, added by a second call
  // once the plain table exists; 0 leaves the table unkeyed. The names and types are borrowed
  // pointers, which the string literals of the callers keep valid.
  void Create(const char* name, std::vector<const char*> names, std::vector<const char*> types, int keys = 0) {
    ASSERT_EQ(BVTBLCREATE(Path(name).c_str(), static_cast<std::int16_t>(names.size()), names.data(), types.data()), 0);
    if (keys) {
      ASSERT_EQ(BVKEYADD(Path(name).c_str(), static_cast<std::int16_t>(keys), nullptr, 0), 0);
    }
  }
  // An indexField of 0 opens the table in its own order, another number in the order of the index
  // on that field. A failed open is reported with the name, and the caller goes on with whatever
  // the call left in t.
  std::int16_t Open(const std::string& name, int indexField = 0) {
    std::int16_t t = 0;
    EXPECT_EQ(BVTBLOPEN(Path(name).c_str(), &t, static_cast<std::int16_t>(indexField), 0), 0) << name;
    return t;
  }
  // Appends records of alpha texts (empty: the field stays blank).
  void Fill(const char* name, const std::vector<std::vector<std::string>>& rows) {
    std::int16_t t = Open(name), r = 0;
    ASSERT_EQ(BVRECBUFOPEN(t, &r), 0);
    for (const auto& row : rows) {
      // Without this a skipped empty text would keep the value of the row before. Rows shorter
      // than the table leave their remaining fields blank in the same way.
      ASSERT_EQ(BVRECBUFEMPTY(r), 0);
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].empty()) continue;
        ASSERT_EQ(BVPUTALPHA(r, static_cast<std::int16_t>(i + 1), row[i].c_str()), 0);
      }
      ASSERT_EQ(BVRECAPPEND(t, r), 0);
    }
    ASSERT_EQ(BVTBLCLOSE(t), 0);
  }
  // Every record as its alpha fields joined by "|", in the handle's order.
  std::vector<std::string> Rows(const std::string& name, int indexField = 0) {
    std::vector<std::string> out;
    std::int16_t t = Open(name, indexField), r = 0, n = 0;
    EXPECT_EQ(BVRECBUFOPEN(t, &r), 0);
    EXPECT_EQ(BVRECNFLDS(t, &n), 0);
    // Any code other than 0 ends the scan, an error as much as the end of the table, so a scan
    // that breaks off shows up as missing rows in the caller's comparison.
    for (int rc = BVRECFIRST(t); rc == 0; rc = BVRECNEXT(t)) {
      EXPECT_EQ(BVRECGET(t, r), 0);
      std::string row;
      for (int f = 1; f <= n; ++f) {
        auto field = static_cast<std::int16_t>(f);
        char buf[256], type[8];
        std::int16_t blank = 0;
        double v = 0;
        EXPECT_EQ(BVFLDTYPE(t, field, sizeof type, type), 0);
        EXPECT_EQ(BVFLDBLANK(r, field, &blank), 0);
        if (type[0] == 'A') {
          EXPECT_EQ(BVGETALPHA(r, field, sizeof buf, buf), 0);
        } else if (blank) {
          buf[0] = 0;
        } else {
          EXPECT_EQ(BVGETDOUB(r, field, &v), 0);
          // %g keeps six significant digits: 12 gives "12", but 1234567 would give "1.23457e+06".
          // Tests that compare whole rows need numbers short enough for that.
          std::snprintf(buf, sizeof buf, "%g", v);
        }
        // A blank field still gets its bar, so a record y, Alta with a blank third field reads
        // "y|Alta|".
        row += (f > 1 ? "|" : "") + std::string(buf);
      }
      out.push_back(row);
    }
    EXPECT_EQ(BVTBLCLOSE(t), 0);
    return out;
  }
  // The extensions of the files named base.* in the folder, upper case.
  std::set<std::string> Family(const std::string& base) {
    std::vector<plat::DirEntry> found;
    env().DirSearch(Path(base + ".*").c_str(), 0, &found);
    std::set<std::string> exts;
    for (const plat::DirEntry& e : found) exts.insert(bv::PathUpper(bv::PathExtension(e.name)));
    return exts;
  }
  // Comparing two of these maps checks both which files exist and what is in them. The keys are
  // extensions without the base name, so the family of T can be held against that of U.
  std::map<std::string, std::string> FamilyBytes(const std::string& base) {
    std::map<std::string, std::string> out;
    for (const std::string& ext : Family(base)) out[ext] = kwtest::ReadFileBytes(Path(base + "." + ext));
    return out;
  }
  // The content names the file it was made as: "~T.SET" found in U.SET proves that the file came
  // from T, while "~U.F15" is still U's own.
  void Companions(const std::string& base, const std::vector<std::string>& exts) {
    for (const std::string& ext : exts) kwtest::WriteFileBytes(Path(base + "." + ext), "~" + base + "." + ext);
  }
  std::string dir_;
};

using Set = std::set<std::string>;

TEST_F(MaintApiTest, CopyReplacesTheTargetsWholeFamilyAndLeavesTheSource) {
  Create("T", {"Key", "Town"}, {"A4", "A8"}, 1);
  const std::int16_t town[] = {2};
  // The number of the indexed field names the index files, so field 2 gives X02 and Y02. The last
  // argument 2 makes an index that Fill's appends keep up to date.
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 2), 0);
  Fill("T", {{"b", "Oslo"}, {"a", "Bergen"}, {"c", "Alta"}});
  // The list goes past the edges of the numbered companions: F14 is copied, while F15, R15 and FX
  // are not and must not appear in the target.
  Companions("T", {"SET", "VAL", "F", "F3", "F14", "R", "R2", "F15", "FX", "R15"});
  Create("U", {"Other"}, {"S"});
  Companions("U", {"SET", "R7", "F15"});
  std::map<std::string, std::string> source = FamilyBytes("T");

  // The source is named without its extension and the target with it; both spellings reach the
  // table.
  ASSERT_EQ(BVTBLCOPY(Path("T").c_str(), Path("U.DB").c_str()), 0);
  EXPECT_EQ(FamilyBytes("T"), source) << "the source is as it was";
  std::map<std::string, std::string> copy = FamilyBytes("U");
  // The target's own R7 went with its old family; its F15 is no member of it.
  EXPECT_EQ(Family("U"), (Set{"DB", "BV", "X02", "Y02", "SET", "VAL", "F", "F3", "F14", "R", "R2", "F15"}));
  for (const char* ext : {"DB", "BV", "X02", "Y02", "SET", "VAL", "F", "F3", "F14", "R", "R2"})
    EXPECT_EQ(copy[ext], source[ext]) << ext;
  EXPECT_EQ(copy["F15"], "~U.F15");
  EXPECT_EQ(Rows("U"), (std::vector<std::string>{"a|Bergen", "b|Oslo", "c|Alta"}));
  // The copied index has to be usable as well as equal: by town the order is Alta, Bergen, Oslo,
  // and the keys follow as c, a, b.
  EXPECT_EQ(Rows("U", 2), (std::vector<std::string>{"c|Alta", "a|Bergen", "b|Oslo"}));
}

TEST_F(MaintApiTest, CopyTakesWhatOpenHandlesChangedAndRefusesOneTable) {
  Create("T", {"Key"}, {"A4"}, 1);
  std::int16_t t = Open("T"), r = 0;
  ASSERT_EQ(BVRECBUFOPEN(t, &r), 0);
  ASSERT_EQ(BVPUTALPHA(r, 1, "new"), 0);
  ASSERT_EQ(BVRECAPPEND(t, r), 0);
  // The record is still only in the cache: the copy writes it first.
  ASSERT_EQ(BVTBLCOPY(Path("T").c_str(), Path("U").c_str()), 0);
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  EXPECT_EQ(Rows("U"), std::vector<std::string>{"new"});
  // One table under two spellings.
  std::string other = dir_ + "..\\" + bv::PathSplit(dir_.substr(0, dir_.size() - 1)).base + "\\t.db";
  // The second path climbs out of the folder and back in, with the name in lower case and the
  // extension given, so comparing the texts would miss that it is the same table.
  EXPECT_EQ(BVTBLCOPY(Path("T").c_str(), other.c_str()), 33);
  EXPECT_EQ(BVTBLRENAME(Path("t").c_str(), Path("T.DB").c_str()), 33);
  // A missing source gives 120; a name that is null or holds a wildcard gives 99. The check on V
  // afterwards covers all three calls, as none may leave a file there.
  EXPECT_EQ(BVTBLCOPY(Path("NONE").c_str(), Path("V").c_str()), 120);
  EXPECT_EQ(BVTBLCOPY(Path("T").c_str(), Path("V?").c_str()), 99);
  EXPECT_EQ(BVTBLCOPY(nullptr, Path("V").c_str()), 99);
  EXPECT_TRUE(Family("V").empty());
  // The target open in the engine cannot be replaced.
  std::int16_t u = Open("U");
  // Being open matters for the target alone: the first copy above ran while t was open on the
  // source.
  EXPECT_EQ(BVTBLCOPY(Path("T").c_str(), Path("U").c_str()), 118);
  ASSERT_EQ(BVTBLCLOSE(u), 0);
  env().SetDiskFree(1000);
  EXPECT_EQ(BVTBLCOPY(Path("T").c_str(), Path("V").c_str()), 41);
  EXPECT_TRUE(Family("V").empty()) << "the space is checked before anything is written";
}

TEST_F(MaintApiTest, ACopyThatFailsHalfWayLeavesNoTargetAndTheSourceWhole) {
  Create("T", {"Key", "Town"}, {"A4", "A8"}, 1);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 2), 0);
  Fill("T", {{"b", "Oslo"}, {"a", "Bergen"}});
  Companions("T", {"SET", "R"});
  std::map<std::string, std::string> source = FamilyBytes("T");
  // Each file of the copy in turn cannot be written.
  for (const char* ext : {".SET", ".R", ".X02", ".Y02", ".BV", ".DB"}) {
    SCOPED_TRACE(ext);
    // U is made anew in each round because the failed copy before it also removed the old target.
    // That gives every fault a table to replace.
    Create("U", {"Other"}, {"S"});
    plat::FaultRule full;
    full.op = plat::FileOp::kWrite;
    full.error = plat::kDosDiskFull;
    // Matching on the target's name lets reads and writes of the source through, so the failure
    // falls on one file of the copy.
    full.pathContains = "U" + std::string(ext);
    env().AddFault(full);
    int rc = BVTBLCOPY(Path("T").c_str(), Path("U").c_str());
    // The fault goes before the checks, which read and open files themselves.
    env().ClearFaults();
    EXPECT_NE(rc, 0);
    EXPECT_TRUE(Family("U").empty()) << "no half-copied table, nor the old one";
    // Starting from 1 shows that the 0 checked below was written by the call.
    std::int16_t exists = 1;
    ASSERT_EQ(BVTBLEXIST(Path("U").c_str(), &exists), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(FamilyBytes("T"), source);
  }
  EXPECT_EQ(Rows("T"), (std::vector<std::string>{"a|Bergen", "b|Oslo"}));
}

TEST_F(MaintApiTest, RenameMovesTheFamilyAndReplacesTheTarget) {
  Create("T", {"Key", "Town"}, {"A4", "A8"}, 1);
  Fill("T", {{"b", "Oslo"}, {"a", "Bergen"}});
  // A snapshot index, valid while the table stays as it is.
  const std::int16_t town[] = {2};
  // The index is added after Fill, so the snapshot matches the records when the rename happens.
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 1), 0);
  Companions("T", {"VAL", "F1", "R14", "F15"});
  Create("U", {"Other"}, {"S"});
  Companions("U", {"F2"});
  std::map<std::string, std::string> source = FamilyBytes("T");
  ASSERT_EQ(BVTBLRENAME(Path("T").c_str(), Path("U").c_str()), 0);
  // F15 is not part of the family, so it stays behind under the old name.
  EXPECT_EQ(Family("T"), Set{"F15"});
  std::map<std::string, std::string> moved = FamilyBytes("U");
  EXPECT_EQ(Family("U"), (Set{"DB", "BV", "X02", "Y02", "VAL", "F1", "R14"}));
  // source[ext] gives an empty string for an extension T never had, so a file that turned up from
  // elsewhere with content fails here too.
  for (auto& [ext, bytes] : moved) EXPECT_EQ(bytes, source[ext]) << ext;
  // Opening by field 2 shows that moving the files does not put the snapshot index out of date.
  EXPECT_EQ(Rows("U", 2), (std::vector<std::string>{"a|Bergen", "b|Oslo"}));
  std::int16_t u = Open("U");
  EXPECT_EQ(BVTBLRENAME(Path("U").c_str(), Path("V").c_str()), 118) << "an open table stays where it is";
  ASSERT_EQ(BVTBLCLOSE(u), 0);
  EXPECT_EQ(BVTBLRENAME(Path("NONE").c_str(), Path("V").c_str()), 120);
}

TEST_F(MaintApiTest, ARenameThatCannotMoveAFileTakesBackWhatItMoved) {
  Create("T", {"Key", "Town"}, {"A4", "A8"}, 1);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 2), 0);
  Fill("T", {{"b", "Oslo"}, {"a", "Bergen"}});
  Companions("T", {"SET", "R"});
  std::map<std::string, std::string> source = FamilyBytes("T");
  // Unlike the copy test, nothing is recreated between rounds: each failed rename must restore T
  // completely, or the next round starts from a damaged family and fails as well.
  for (const char* ext : {"T.SET", "T.R", "T.X02", "T.Y02", "T.BV", "T.DB"}) {
    SCOPED_TRACE(ext);
    plat::FaultRule refuse;
    refuse.op = plat::FileOp::kRename;
    refuse.error = plat::kDosAccessDenied;
    refuse.pathContains = ext;
    env().AddFault(refuse);
    EXPECT_EQ(BVTBLRENAME(Path("T").c_str(), Path("U").c_str()), bv::kErrFileLocked);
    env().ClearFaults();
    // The bytes are compared as well as the names, so a file put back under the wrong extension is
    // noticed.
    EXPECT_EQ(FamilyBytes("T"), source) << "the table is where it was";
    EXPECT_TRUE(Family("U").empty());
  }
  EXPECT_EQ(Rows("T", 2), (std::vector<std::string>{"a|Bergen", "b|Oslo"}));
  std::int16_t code = 0;
  EXPECT_EQ(BVTBLPROTECTED(Path("T").c_str(), &code), 0) << "the engine goes on";
}

TEST_F(MaintApiTest, RenameToAnotherDriveCopiesUntilWholeThenDeletes) {
  // The target on drive C: (natively every drive is the one root, yet the
  // engine sees two drives).
  std::string other = "C" + dir_.substr(1, dir_.size() - 2) + "c\\";
  // Under Wine drive C: is another folder: the path is made there folder by folder.
  std::vector<std::string> made;
  // The search starts at 3 to step over the root "C:\". DirCreate gives 0 where it made the
  // folder, and those paths alone are remembered, so the cleanup leaves folders that were there
  // before.
  for (std::size_t at = other.find('\\', 3); at != std::string::npos; at = other.find('\\', at + 1))
    if (env().DirCreate(other.substr(0, at).c_str()) == 0) made.push_back(other.substr(0, at));
  Create("T", {"Key"}, {"A4"}, 1);
  Fill("T", {{"b"}, {"a"}});
  Companions("T", {"SET"});
  std::map<std::string, std::string> source = FamilyBytes("T");
  plat::FaultRule full;
  full.op = plat::FileOp::kWrite;
  full.error = plat::kDosDiskFull;
  // The fault hits the key file of the copy. The rename then returns 41, removes what it had
  // written on the other drive and has deleted nothing of the source.
  full.pathContains = "U.BV";
  env().AddFault(full);
  EXPECT_EQ(BVTBLRENAME(Path("T").c_str(), (other + "U").c_str()), 41);
  env().ClearFaults();
  EXPECT_EQ(FamilyBytes("T"), source) << "the source stays until the copy is whole";
  std::vector<plat::DirEntry> left;
  env().DirSearch((other + "U.*").c_str(), 0, &left);
  EXPECT_TRUE(left.empty());
  ASSERT_EQ(BVTBLRENAME(Path("T").c_str(), (other + "U").c_str()), 0);
  EXPECT_TRUE(Family("T").empty());
  for (auto& [ext, bytes] : source) EXPECT_EQ(kwtest::ReadFileBytes(other + "U." + ext), bytes) << ext;
  std::int16_t t = 0;
  // The Open helper puts dir_ in front of its name and cannot reach the other drive, so the
  // exports are called directly.
  ASSERT_EQ(BVTBLOPEN((other + "U").c_str(), &t, 0, 0), 0);
  std::int32_t n = 0;
  ASSERT_EQ(BVTBLNRECS(t, &n), 0);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  ASSERT_EQ(BVTBLDELETE((other + "U").c_str()), 0);
  // Innermost folder first, since a folder has to be empty before it can be removed.
  for (auto it = made.rbegin(); it != made.rend(); ++it) env().DirRemove(it->c_str());
}

TEST_F(MaintApiTest, DeleteTakesTheFamilyAndACompanionThatStaysIsAnOrdinaryError) {
  Create("T", {"Key", "Town"}, {"A4", "A8"}, 1);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 2), 0);
  Fill("T", {{"a", "Oslo"}});
  Companions("T", {"SET", "VAL", "F", "F9", "R", "R1", "F15", "RX"});
  plat::FaultRule refuse;
  refuse.op = plat::FileOp::kRemove;
  refuse.error = plat::kDosAccessDenied;
  // One companion refuses to go. The delete reports it, and the data file and the index on field 2
  // must still be usable afterwards.
  refuse.pathContains = "T.VAL";
  env().AddFault(refuse);
  EXPECT_EQ(BVTBLDELETE(Path("T").c_str()), bv::kErrFileLocked);
  env().ClearFaults();
  // Not fatal: the table is there with its records and the engine goes on.
  EXPECT_EQ(Rows("T", 2), std::vector<std::string>{"a|Oslo"});
  // With the fault cleared the same call finishes the work. F15 and RX stay, being outside the
  // family just as for copy and rename.
  ASSERT_EQ(BVTBLDELETE(Path("T").c_str()), 0);
  EXPECT_EQ(Family("T"), (Set{"F15", "RX"}));
  EXPECT_EQ(BVTBLDELETE(Path("T").c_str()), 120);
  Create("W", {"Key"}, {"A4"});
  std::int16_t w = Open("W");
  EXPECT_EQ(BVTBLDELETE(Path("W").c_str()), 118);
  ASSERT_EQ(BVTBLCLOSE(w), 0);
}

TEST_F(MaintApiTest, EmptyLeavesEmptyValidIndexesAndATableThatTakesRecords) {
  Create("T", {"Key", "Town", "Zip"}, {"A4", "A8", "S"}, 1);
  const std::int16_t town[] = {2}, zip[] = {3};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 2), 0);
  // This snapshot is built before Fill and so is out of date once the records are appended. That
  // it opens after BVTBLEMPTY shows that emptying builds it anew.
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, zip, 1), 0);
  Fill("T", {{"b", "Oslo"}, {"a", "Bergen"}, {"c", "Alta"}});
  Companions("T", {"SET"});
  ASSERT_EQ(BVTBLEMPTY(Path("T").c_str()), 0);
  EXPECT_EQ(Family("T"), (Set{"DB", "BV", "X02", "Y02", "X03", "Y03", "SET"}));
  EXPECT_TRUE(Rows("T").empty());
  EXPECT_TRUE(Rows("T", 2).empty()) << "the maintained index is empty and valid";
  EXPECT_TRUE(Rows("T", 3).empty()) << "so is the snapshot";
  // Records go in again through the emptied key and the emptied maintained index. Zip is not
  // given, which is why the rows expected below end in a bar.
  Fill("T", {{"z", "Hamar"}, {"y", "Alta"}});
  EXPECT_EQ(Rows("T"), (std::vector<std::string>{"y|Alta|", "z|Hamar|"}));
  EXPECT_EQ(Rows("T", 2), (std::vector<std::string>{"y|Alta|", "z|Hamar|"}));
  // The data file is made anew: a header and the blocks of two records.
  EXPECT_EQ(kwtest::ReadFileBytes(Path("T.SET")), "~T.SET");
  Create("U", {"Name"}, {"A4"});
  Fill("U", {{"a"}, {"b"}});
  ASSERT_EQ(BVTBLEMPTY(Path("U").c_str()), 0);
  EXPECT_TRUE(Rows("U").empty());
  EXPECT_EQ(BVTBLEMPTY(Path("NONE").c_str()), 120);
}

TEST_F(MaintApiTest, AddMergesIntoAKeyedTargetTheSourcesVersionWinning) {
  Create("S", {"Key", "Val"}, {"A6", "A60"});
  Create("T", {"Key", "Val"}, {"A6", "A60"}, 1);
  const std::int16_t val[] = {2};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, val, 2), 0);
  std::map<std::string, std::string> model;
  std::vector<std::vector<std::string>> target, source;
  // 300 records, k1000, k1003 and so on to k1897, each with a value that starts with t.
  for (int i = 0; i < 900; i += 3) target.push_back({"k" + std::to_string(1000 + i), "t" + std::to_string(i)});
  // The source in no order, with keys of its own, keys of the target, and one
  // key twice (the later record wins).
  for (int i = 899; i >= 0; i -= 2) source.push_back({"k" + std::to_string(1000 + i), "s" + std::to_string(i)});
  // k1001 already came from the loop with the value s1 and is not a key of the target, so this
  // checks the order within the source: the result has to be "again".
  source.push_back({"k1001", "again"});
  // The target is entered first and the source after it, so the source overwrites shared keys. 300
  // target keys and 450 source keys share 150, the odd multiples of 3, which leaves 600 records.
  for (auto& r : target) model[r[0]] = r[1];
  for (auto& r : source) model[r[0]] = r[1];
  Fill("T", target);
  Fill("S", source);
  ASSERT_EQ(BVTBLADD(Path("S").c_str(), Path("T").c_str()), 0);
  std::vector<std::string> want, byVal;
  for (auto& [k, v] : model) want.push_back(k + "|" + v);
  EXPECT_EQ(Rows("T"), want);
  byVal = want;
  // Turns "k1003|s3" into the pair s3, k1003, the order of an index on the value with the table's
  // key to settle ties.
  auto byValue = [](const std::string& row) {
    std::size_t bar = row.find('|');
    return std::make_pair(row.substr(bar + 1), row.substr(0, bar));
  };
  std::sort(byVal.begin(), byVal.end(), [&](const std::string& a, const std::string& b) { return byValue(a) < byValue(b); });
  EXPECT_EQ(Rows("T", 2), byVal) << "the maintained index holds every merged record";
  // S has no key, so it still holds both records of k1001: 451 in all.
  EXPECT_EQ(Rows("S").size(), source.size()) << "the source is as it was";
  // A keyed source of the target's structure merges as it is.
  Create("K", {"Key", "Val"}, {"A6", "A60"}, 1);
  // k0001 is new and k1000 is in the target with the value t0, so the merge adds one record and
  // changes one. The table grows from 600 to 601, with these two in front.
  Fill("K", {{"k0001", "first"}, {"k1000", "changed"}});
  ASSERT_EQ(BVTBLADD(Path("K").c_str(), Path("T").c_str()), 0);
  std::vector<std::string> rows = Rows("T");
  ASSERT_EQ(rows.size(), want.size() + 1);
  EXPECT_EQ(rows[0], "k0001|first");
  EXPECT_EQ(rows[1], "k1000|changed");
}

TEST_F(MaintApiTest, AddAppendsToAnUnkeyedTargetInTheSourcesOrder) {
  Create("S", {"Name"}, {"A8"}, 1);
  Create("T", {"Name"}, {"A8"});
  // S is keyed and gives its records as a, b, c whatever order they went in. The unkeyed target
  // keeps z in front and takes them in that order.
  Fill("S", {{"c"}, {"a"}, {"b"}});
  Fill("T", {{"z"}});
  // This handle stays open through the add. That is allowed here, while copying onto an open
  // target gives 118.
  std::int16_t open = Open("T");
  ASSERT_EQ(BVRECLAST(open), 0);
  ASSERT_EQ(BVTBLADD(Path("S").c_str(), Path("T").c_str()), 0);
  EXPECT_EQ(Rows("T"), (std::vector<std::string>{"z", "a", "b", "c"}));
  std::int32_t n = 0;
  ASSERT_EQ(BVTBLNRECS(open, &n), 0);
  EXPECT_EQ(n, 4) << "a handle open on the target sees the records";
  ASSERT_EQ(BVTBLCLOSE(open), 0);
  // The same table under two spellings is refused here with 99, where copy and rename give 33.
  EXPECT_EQ(BVTBLADD(Path("T").c_str(), Path("t.db").c_str()), 99);
  Create("E", {"Name"}, {"A8"});
  // E has the right structure but was never filled; a source without records is refused with 105.
  EXPECT_EQ(BVTBLADD(Path("E").c_str(), Path("T").c_str()), 105);
  Create("O", {"Name", "More"}, {"A8", "S"});
  // O has one field more than S, so the structures do not match and nothing is converted.
  EXPECT_EQ(BVTBLADD(Path("S").c_str(), Path("O").c_str()), 81);
  env().SetDiskFree(1024);
  EXPECT_EQ(BVTBLADD(Path("S").c_str(), Path("T").c_str()), 41);
  // Space is given back before the rows are counted: the refused add must have left the target at
  // its four records.
  env().SetDiskFree(1ull << 32);
  EXPECT_EQ(Rows("T").size(), 4u);
  std::vector<plat::DirEntry> left;
  env().DirSearch("TMP*.*", 0, &left);
  EXPECT_TRUE(left.empty()) << "no temporary table is left";
}

TEST_F(MaintApiTest, AddConvertsFieldsAndRefusesValuesThatDoNotFit) {
  Create("S", {"Name", "Count", "Amount", "Day"}, {"A10", "N", "$", "D"});
  Create("T", {"Name", "Count", "Amount", "Day"}, {"A4", "S", "N", "D"}, 1);
  std::int16_t s = Open("S"), r = 0;
  ASSERT_EQ(BVRECBUFOPEN(s, &r), 0);
  // s and r are captured by reference, so the lambda keeps working after the loop below reopens S
  // and assigns both again. Day is never put and stays blank.
  auto add = [&](const char* name, double count, double amount) {
    ASSERT_EQ(BVRECBUFEMPTY(r), 0);
    ASSERT_EQ(BVPUTALPHA(r, 1, name), 0);
    ASSERT_EQ(BVPUTDOUB(r, 2, count), 0);
    ASSERT_EQ(BVPUTDOUB(r, 3, amount), 0);
    ASSERT_EQ(BVRECAPPEND(s, r), 0);
  };
  // Text longer than the target field is cut, A10 to A4, while numbers that do not fit are
  // refused. The first record goes through with "abcd", 12 and 2.5.
  add("abcdefgh", 12, 2.5);
  // -32767 is the lowest value that the short field takes; -32768 is among the refused ones below.
  add("x", -32767, -1e300);
  ASSERT_EQ(BVTBLCLOSE(s), 0);
  ASSERT_EQ(BVTBLADD(Path("S").c_str(), Path("T").c_str()), 0);
  std::int16_t t = Open("T"), q = 0;
  ASSERT_EQ(BVRECBUFOPEN(t, &q), 0);
  ASSERT_EQ(BVRECFIRST(t), 0);
  ASSERT_EQ(BVRECGET(t, q), 0);
  char text[16];
  std::int16_t count = 0;
  double amount = 0;
  std::int16_t blank = 0;
  EXPECT_EQ(BVGETALPHA(q, 1, sizeof text, text), 0);
  EXPECT_STREQ(text, "abcd");
  EXPECT_EQ(BVGETSHORT(q, 2, &count), 0);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(BVGETDOUB(q, 3, &amount), 0);
  EXPECT_EQ(amount, 2.5);
  EXPECT_EQ(BVFLDBLANK(q, 4, &blank), 0);
  EXPECT_EQ(blank, 1) << "a blank stays blank";
  ASSERT_EQ(BVRECNEXT(t), 0);
  ASSERT_EQ(BVRECGET(t, q), 0);
  EXPECT_EQ(BVGETSHORT(q, 2, &count), 0);
  EXPECT_EQ(count, -32767);
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  std::string before = kwtest::ReadFileBytes(Path("T.DB"));
  // 40000 has no short, nor has 3.5: the append is refused, the target kept.
  for (double bad : {40000.0, 3.5, -32768.0}) {
    SCOPED_TRACE(bad);
    // Creating S again replaces the table of the round before, so the source holds just the two
    // records added here. The temporary vectors live until the end of the full expression and so
    // outlast the call that reads their pointers.
    ASSERT_EQ(BVTBLCREATE(Path("S").c_str(), 4, std::vector<const char*>{"Name", "Count", "Amount", "Day"}.data(),
                          std::vector<const char*>{"A10", "N", "$", "D"}.data()),
              0);
    s = Open("S");
    ASSERT_EQ(BVRECBUFOPEN(s, &r), 0);
    // A good record comes before the bad one, so the unchanged file afterwards proves that the add
    // takes all records or none.
    add("ok", 1, 1);
    add("bad", bad, 1);
    ASSERT_EQ(BVTBLCLOSE(s), 0);
    EXPECT_EQ(BVTBLADD(Path("S").c_str(), Path("T").c_str()), 31);
    EXPECT_EQ(kwtest::ReadFileBytes(Path("T.DB")), before);
  }
}

TEST_F(MaintApiTest, AddReportsRecordsThatAnotherUsersLocksKeptOut) {
  Create("S", {"Key"}, {"A4"});
  Create("T", {"Key"}, {"A4"}, 1);
  Fill("S", {{"a"}});
  // The network layer's merge into a shared table skipped a locked record.
  static int merges;
  // The hooks are plain function pointers, which a lambda converts to only when it captures
  // nothing; a static is how the count gets out. It is set to 0 here because it outlives a single
  // run of the test.
  merges = 0;
  bv::SetHook(&bv::Hooks(), bv::kHookTableSharedWithOthers, +[](bv::TableHeader*) { return 1; });
  bv::SetHook(&bv::Hooks(), bv::kHookSharedKeyedMerge, +[](bv::TableHeader*, bv::TableHeader*) {
    ++merges;
    return bv::kErrRecordLocked;
  });
  // The merge hook's own result has to come back unchanged from the add, and the count shows that
  // it ran once and was not tried again.
  EXPECT_EQ(BVTBLADD(Path("S").c_str(), Path("T").c_str()), bv::kErrRecordLocked);
  EXPECT_EQ(merges, 1);
  bv::Hooks().slot[bv::kHookTableSharedWithOthers] = nullptr;
  bv::Hooks().slot[bv::kHookSharedKeyedMerge] = nullptr;
}

TEST_F(MaintApiTest, PasswordsAreCheckedAndCountedAndGoWithTheirTask) {
  EXPECT_EQ(BVPSWADD("0123456789abcdef"), 116) << "16 characters";
  EXPECT_EQ(BVPSWADD(""), 116);
  EXPECT_EQ(BVPSWADD(nullptr), 116);
  EXPECT_EQ(BVPSWDEL("never"), 116);
  // p0 to p49 fill the 50 places, so the next password gives 115. Deleting p7 frees one, and
  // deleting it a second time gives 116 because it is no longer known.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(BVPSWADD(("p" + std::to_string(i)).c_str()), 0) << i;
  EXPECT_EQ(BVPSWADD("one more"), 115);
  EXPECT_EQ(BVPSWDEL("p7"), 0);
  EXPECT_EQ(BVPSWDEL("p7"), 116);
  EXPECT_EQ(BVPSWADD("one more"), 0);
  EXPECT_EQ(BVPSWDEL("p8"), 0);
  // Another task's passwords open tables for this one, until that task leaves.
  Create("T", {"Key"}, {"A4"});
  // Encrypting with a password does not also give it for opening: once the other task has left,
  // this task's open is refused with 21.
  ASSERT_EQ(BVTBLENCRYPT(Path("T").c_str(), "theirs"), 0);
  Task(kTaskB);
  ASSERT_EQ(BVWININIT("Other", 2), 0);
  ASSERT_EQ(BVPSWADD("theirs"), 0);
  Task(kTaskA);
  std::int16_t t = 0;
  EXPECT_EQ(BVTBLOPEN(Path("T").c_str(), &t, 0, 0), 0);
  EXPECT_EQ(BVTBLCLOSE(t), 0);
  Task(kTaskB);
  ASSERT_EQ(BVEXIT(), 0);
  Task(kTaskA);
  EXPECT_EQ(BVTBLOPEN(Path("T").c_str(), &t, 0, 0), 21);
}

TEST_F(MaintApiTest, AnEncryptedTableIsUnreadableWithoutItsPasswordAndWholeWithIt) {
  Create("T", {"Key", "Town", "Zip"}, {"A8", "A12", "S"}, 1);
  Fill("T", {{"Bravo", "Trondheim"}, {"Alpha", "Stavanger"}, {"Charlie", "Kristiansand"}});
  const std::int16_t town[] = {2}, zip[] = {3};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 2), 0);
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, zip, 1), 0);
  Companions("T", {"SET", "F2"});
  // Both orders are taken while the table is plain, to be compared with what is read through the
  // cipher later.
  std::vector<std::string> rows = Rows("T"), byTown = Rows("T", 2);
  // 9 is neither answer, so the 0 below must come from the call.
  std::int16_t isProtected = 9;
  ASSERT_EQ(BVTBLPROTECTED(Path("T").c_str(), &isProtected), 0);
  EXPECT_EQ(isProtected, 0);
  EXPECT_EQ(BVTBLENCRYPT(Path("T").c_str(), "0123456789abcdef"), 116);
  ASSERT_EQ(BVTBLENCRYPT(Path("T.DB").c_str(), "pw1026"), 0);
  EXPECT_EQ(Family("T"), (Set{"DB", "BV", "X02", "Y02", "X03", "Y03", "SET", "F2"}));
  for (const char* ext : {"DB", "BV", "X02", "Y02", "X03"}) {
    std::string bytes = kwtest::ReadFileBytes(Path(std::string("T.") + ext));
    EXPECT_EQ(bytes.find("Stavanger"), std::string::npos) << ext;
    EXPECT_EQ(bytes.find("Alpha"), std::string::npos) << ext;
  }
  // The companions carry the new table's stamp.
  std::string db = kwtest::ReadFileBytes(Path("T.DB"));
  // Companions wrote "~T.SET". Encrypting replaced its first byte with byte 46 of the data file
  // and left the other five as they were.
  EXPECT_EQ(kwtest::ReadFileBytes(Path("T.SET")), db[46] + std::string("T.SET"));
  ASSERT_EQ(BVTBLPROTECTED(Path("T").c_str(), &isProtected), 0);
  EXPECT_EQ(isProtected, 1) << "the password is not given";
  std::int16_t t = 0, exists = 0;
  EXPECT_EQ(BVTBLOPEN(Path("T").c_str(), &t, 0, 0), 21);
  EXPECT_EQ(BVTBLEXIST(Path("T").c_str(), &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(BVTBLDECRYPT(Path("T").c_str()), 21);
  // The refusal covers work on the whole table too: without the password it can be neither
  // deciphered nor copied.
  EXPECT_EQ(BVTBLCOPY(Path("T").c_str(), Path("U").c_str()), 21);
  // Another password of the same code opens it.
  ASSERT_EQ(BVPSWADD("pw1062"), 0);
  EXPECT_EQ(Rows("T"), rows);
  EXPECT_EQ(Rows("T", 2), byTown);
  EXPECT_EQ(Rows("T", 3).size(), 3u) << "the snapshot index was rebuilt enciphered";
  // The append goes through the cipher, the key and the maintained index. Delta sorts after
  // Charlie, so the expected row goes at the end, with a bar for its blank Zip.
  Fill("T", {{"Delta", "Bodo"}});
  rows.insert(rows.end(), "Delta|Bodo|");
  EXPECT_EQ(Rows("T"), rows);
  ASSERT_EQ(BVTBLPROTECTED(Path("T").c_str(), &isProtected), 0);
  EXPECT_EQ(isProtected, 1);
  // A key removed keeps the table encrypted.
  ASSERT_EQ(BVKEYDROP(Path("T").c_str(), 0), 0);
  ASSERT_EQ(BVTBLPROTECTED(Path("T").c_str(), &isProtected), 0);
  EXPECT_EQ(isProtected, 1);
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, nullptr, 0), 0);
  EXPECT_EQ(kwtest::ReadFileBytes(Path("T.DB")).find("Delta"), std::string::npos);
  ASSERT_EQ(BVTBLDECRYPT(Path("T").c_str()), 0);
  ASSERT_EQ(BVTBLPROTECTED(Path("T").c_str(), &isProtected), 0);
  EXPECT_EQ(isProtected, 0);
  EXPECT_NE(kwtest::ReadFileBytes(Path("T.DB")).find("Delta"), std::string::npos);
  // The password given was pw1062, yet deleting pw1026 succeeds: the two count as one here as
  // well, and from now on no password is given.
  ASSERT_EQ(BVPSWDEL("pw1026"), 0);
  EXPECT_EQ(Rows("T"), rows) << "a plain table needs no password";
  EXPECT_EQ(BVTBLDECRYPT(Path("T").c_str()), 0) << "and stays as it is";
}

// Every file operation of each rebuild (enciphering, deciphering, the key
// dropped, a key added) fails in turn: the table opens with its old records
// each time, and nothing of the rebuild is left.
TEST_F(MaintApiTest, ARebuildThatFailsAtAnyStepLeavesTheOldTable) {
  Create("T", {"Key", "Town"}, {"A8", "A12"}, 1);
  std::vector<std::vector<std::string>> data;
  for (int i = 0; i < 300; ++i) data.push_back({"k" + std::to_string(1000 + i), "town" + std::to_string(i)});
  Fill("T", data);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, town, 2), 0);
  Companions("T", {"VAL"});
  // The password is given throughout: the table reads whether the rebuild
  // left it plain or enciphered.
  ASSERT_EQ(BVPSWADD("secret"), 0);
  std::vector<std::string> rows = Rows("T");
  std::map<std::string, std::string> files = FamilyBytes("T");
  const std::string t = Path("T");
  // run is the rebuild under test. undo brings the table back to the state run started from, so
  // that the same rebuild can be tried with the next kind of failure.
  struct Rebuild {
    const char* what;
    std::function<int()> run, undo;
    Set family;  // after the rebuild
  };
  // The order matters, because each entry starts from what the one before it left: enciphered,
  // then plain, then without a key, then keyed again. Moving an entry would give the next one a
  // table on which its rebuild has nothing to do or cannot run.
  const Rebuild rebuilds[] = {
      {"encipher", [&] { return BVTBLENCRYPT(t.c_str(), "secret"); }, [&] { return BVTBLDECRYPT(t.c_str()); },
       Set{"DB", "BV", "X02", "Y02", "VAL"}},
      {"decipher", [&] { return BVTBLDECRYPT(t.c_str()); }, [&] { return BVTBLENCRYPT(t.c_str(), "secret"); },
       Set{"DB", "BV", "X02", "Y02", "VAL"}},
      {"drop the key", [&] { return BVKEYDROP(t.c_str(), 0); }, [&] { return BVKEYADD(t.c_str(), 1, nullptr, 0); },
       Set{"DB", "X02", "Y02", "VAL"}},
      {"add a key", [&] { return BVKEYADD(t.c_str(), 1, nullptr, 0); }, [&] { return BVKEYDROP(t.c_str(), 0); },
       Set{"DB", "BV", "X02", "Y02", "VAL"}},
  };
  struct Step {
    plat::FileOp op;
    int error;
  };
  const Step steps[] = {{plat::FileOp::kRename, plat::kDosAccessDenied},
                        {plat::FileOp::kOpen, plat::kDosAccessDenied},
                        {plat::FileOp::kWrite, plat::kDosDiskFull}};
  for (const Rebuild& rebuild : rebuilds) {
    for (std::size_t k = 0; k < std::size(steps); ++k) {
      const Step& step = steps[k];
      // skip lets that many operations of the kind pass before one fails. A rebuild with four
      // renames fails for skip 0 to 3 and succeeds for skip 4, which ends the loop, so the number
      // of steps need not be known here.
      for (int skip = 0;; ++skip) {
        SCOPED_TRACE(std::string(rebuild.what) + ": " + std::to_string(static_cast<int>(step.op)) + " after " +
                     std::to_string(skip));
        // Stops a rebuild that never succeeds from looping for good.
        ASSERT_LT(skip, 400);
        plat::FaultRule fault;
        fault.op = step.op;
        fault.skip = skip;
        fault.error = step.error;
        env().AddFault(fault);
        int rc = rebuild.run();
        env().ClearFaults();
        if (bv::EngineState() != bv::kEngineRunning) {
          // A block that could not be written stops the engine; the table stays.
          BVEXIT();
          ASSERT_EQ(BVWININIT("Tests", 2), 0);
          // The password went with the session that was ended, and an enciphered table could not
          // be read below without it.
          ASSERT_EQ(BVPSWADD("secret"), 0);
        }
        if (rc == 0) break;
        // The whole family is compared byte by byte, companions included, so a file left half
        // replaced or under a changed name is caught.
        EXPECT_EQ(FamilyBytes("T"), files) << "rc " << rc;
        EXPECT_EQ(Rows("T"), rows);
        std::vector<plat::DirEntry> left;
        env().DirSearch("TMP*.*", 0, &left);
        EXPECT_TRUE(left.empty()) << (left.empty() ? "" : left[0].name);
      }
      // The run went through: the table is whole, its index rebuilt on it;
      // then it is taken back for the next kind of failure.
      EXPECT_EQ(Rows("T"), rows);
      // The count alone is checked here, since by town the order differs: town10 comes before
      // town2.
      EXPECT_EQ(Rows("T", 2).size(), rows.size());
      EXPECT_EQ(Family("T"), rebuild.family);
      // After the last kind of failure the rebuild is left in place, because the next entry of the
      // list starts from it.
      if (k + 1 < std::size(steps)) {
        ASSERT_EQ(rebuild.undo(), 0);
      }
      // The files are read again because a rebuild and its undo need not give back the same bytes;
      // the next failures are measured against the table as it is now.
      files = FamilyBytes("T");
    }
  }
  std::int16_t isProtected = 9;
  ASSERT_EQ(BVTBLPROTECTED(t.c_str(), &isProtected), 0);
  // The last two entries start from the deciphered table, so it ends plain, with its key back.
  EXPECT_EQ(isProtected, 0);
}

// The renames cannot be taken back: the engine stops (218) and the old
// table's files are where the message says.
TEST_F(MaintApiTest, ARebuildThatCannotRenameBackStopsTheEngineKeepingTheOldFiles) {
  Create("T", {"Key"}, {"A8"});
  Fill("T", {{"b"}, {"a"}});
  std::string db = kwtest::ReadFileBytes(Path("T.DB"));
  plat::FaultRule fault;
  fault.op = plat::FileOp::kRename;
  fault.skip = 1;  // the data file went aside; nothing moves after it
  // -1 sets no limit on the refusals, so the rename that would bring the data file back fails too,
  // and the rebuild can neither finish nor return.
  fault.times = -1;
  fault.error = plat::kDosAccessDenied;
  env().AddFault(fault);
  EXPECT_EQ(BVKEYADD(Path("T").c_str(), 1, nullptr, 0), bv::kIntRenameFailed);
  env().ClearFaults();
  // The old data file is whole under the extension ~D, the name it was moved aside to.
  EXPECT_EQ(kwtest::ReadFileBytes(Path("T.~D")), db);
}

// Field conversion by the types of the two fields: the value read back, or 31.
TEST(RecordConversion, NumbersConvertOnlyWhereTheyFit) {
  // back is the number expected in the target field; it is not looked at when rc is not 0.
  struct Case {
    const char* from;
    double value;
    const char* to;
    int rc;
    double back;
  };
  // The edges of the short are ±32767: one step further on either side gives 31, and so does a
  // fraction such as 2.5. Conversions between N and $ keep even 1e300 exactly.
  const Case cases[] = {
      {"N", 12, "S", 0, 12},          {"N", 32767, "S", 0, 32767},   {"N", -32767, "S", 0, -32767},
      {"N", -32768, "S", 31, 0},      {"N", 32768, "S", 31, 0},      {"N", 2.5, "S", 31, 0},
      {"$", 1e300, "S", 31, 0},       {"S", -5, "N", 0, -5},         {"S", 7, "$", 0, 7},
      {"N", 0.25, "$", 0, 0.25},      {"$", -1e300, "N", 0, -1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.value) + " " + c.to);
    std::uint16_t tf, tt;
    bool key;
    ASSERT_EQ(bv::ParseTypeText(c.from, &tf, &key), 0);
    ASSERT_EQ(bv::ParseTypeText(c.to, &tt, &key), 0);
    // Each structure has a single field of the type in question, so the result depends on that
    // pair of types and the value alone.
    bv::HeaderImage a, b;
    a.InitData(bv::kFileUnkeyed, {"F"}, {tf}, 0);
    b.InitData(bv::kFileUnkeyed, {"F"}, {tt}, 0);
    std::uint8_t src[8] = {}, dst[8] = {};
    bv::FieldValue v;
    v.kind = bv::kKindDouble;
    v.d = c.value;
    ASSERT_EQ(bv::FieldWrite(tf, src, v), 0);
    // Compatibility is decided by the types and fit by the value: N to S counts as compatible even
    // in the cases where the conversion then gives 31.
    EXPECT_EQ(bv::StructuresCompatible(a, b), 1);
    ASSERT_EQ(bv::ConvertRecord(a, src, b, dst), c.rc);
    if (c.rc) continue;
    bv::FieldValue out;
    ASSERT_EQ(bv::FieldReadNumber(tt, dst, bv::kKindDouble, &out), 0);
    EXPECT_EQ(out.d, c.back);
  }
}

TEST(RecordConversion, AFieldOfClassEightConvertsOnlyByteForByte) {
  bv::HeaderImage a, b, c;
  // a and b hold the same two types in swapped order, so one record tests both directions: 12 34
  // goes from 0x0208 to a short and 80 05 from a short to 0x0208.
  a.InitData(bv::kFileUnkeyed, {"F", "G"}, {0x0208, bv::kTypeShort}, 0);
  b.InitData(bv::kFileUnkeyed, {"F", "G"}, {bv::kTypeShort, 0x0208}, 0);
  c.InitData(bv::kFileUnkeyed, {"F", "G"}, {bv::MakeType(bv::kClassAlpha, 4), bv::kTypeShort}, 0);
  EXPECT_EQ(bv::StructuresCompatible(a, b), 1);
  EXPECT_EQ(bv::StructuresCompatible(a, c), -1) << "another width";
  const std::uint8_t src[4] = {0x12, 0x34, 0x80, 0x05};
  std::uint8_t dst[4] = {};
  ASSERT_EQ(bv::ConvertRecord(a, src, b, dst), 0);
  // The bytes must arrive as they were; a conversion by numeric value would have no reason to keep
  // them.
  EXPECT_EQ(std::memcmp(src, dst, 4), 0);
  bv::HeaderImage d, e;
  d.InitData(bv::kFileUnkeyed, {"F"}, {bv::kTypeDate}, 0);
  e.InitData(bv::kFileUnkeyed, {"F"}, {0x0409}, 0);
  // -1 is the answer for structures that cannot be converted, so no record is tried for this pair.
  EXPECT_EQ(bv::StructuresCompatible(d, e), -1) << "classes of other groups";
}

}  // namespace
