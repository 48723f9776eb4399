#include <gtest/gtest.h>

#include <cstring>

#include "links/btrieve/standin/dictionary.h"
#include "platform/test_env.h"
#include "tests/links/btrieve/standin_fixture.h"
#include "tests/test_util.h"

namespace {

using namespace btr;

// A table description as KANDEL hands it over for creation, with its arrays.
struct NewTable {
  TableProperties props{};
  std::vector<FieldDef> fields;
  std::vector<KeySegment> keys;
  void Field(const char* name, std::uint16_t type, std::uint16_t offset, std::uint16_t size) {
    FieldDef f{};
    // Copies at most one character less than the array holds. As f starts out zeroed, a name that
    // is cut still ends in a NUL.
    std::strncpy(f.szName, name, sizeof f.szName - 1);
    f.wType = type;
    f.wOffset = offset;
    f.wSize = size;
    fields.push_back(f);
  }
  // The result points into the two vectors without copying them, so fields and keys have to be
  // added first: a later push_back may move the arrays. Each call clears and refills the same
  // props, so a pointer from an earlier call then shows the new table.
  TableProperties* Props(const char* table, std::uint16_t length) {
    std::memset(&props, 0, sizeof props);
    std::strncpy(props.szTable, table, sizeof props.szTable - 1);
    props.wCreateLength = length;
    props.dwRecordLength = length;
    props.cFields = std::uint16_t(fields.size());
    props.hFields = fields.data();
    props.cKeySegments = std::uint16_t(keys.size());
    props.hKeySegments = keys.data();
    return &props;
  }
};

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kwtest::ScratchDir();
    // Drops the closing backslash of the scratch folder. The dictionary is given the bare folder,
    // and the path of the table file adds the backslash again.
    dir_.pop_back();
  }
  std::string dir_;
};

TEST_F(DictionaryTest, ATableCreatedInANewDictionaryIsDescribedAndUsable) {
  std::uint16_t h = 0;
  EXPECT_EQ(btrsi::OpenDictionary(dir_.c_str(), &h), kStatusFileNotFound);
  ASSERT_EQ(btrsi::CreateDictionary(dir_.c_str(), &h, 0), 0);
  std::uint16_t again;
  // A second creation in the same folder is refused and does not replace the dictionary.
  EXPECT_EQ(btrsi::CreateDictionary(dir_.c_str(), &again, 0), kStatusFileExists);
  NewTable t;
  t.Field("NAME      ", kTypeString, 0, 10);
  t.Field("COUNT", kTypeInteger, 10, 2);
  // An entry gives field, key number, segment and flags. The segments stand back to front here:
  // COUNT, field 1, is segment 1 of key 0, and NAME, field 0, is segment 0.
  t.keys = {{1, 0, 1, kKeyDuplicates}, {0, 0, 0, kKeyDuplicates | kKeyModifiable}};
  TableProperties* p = t.Props("PEOPLE", 12);
  ASSERT_EQ(btrsi::CreateTable(h, p), 0);
  // CreateTable forms the file name and writes it into the caller's properties. It is checked
  // before the next Props call clears them.
  EXPECT_STREQ(p->szFile, "PEOPLE.DAT");
  // Table names match without regard to case.
  EXPECT_EQ(btrsi::CreateTable(h, t.Props("people", 12)), kStatusFileExists);
  ASSERT_EQ(btrsi::CloseDictionary(h), 0);
  EXPECT_EQ(btrsi::CloseDictionary(h), kStatusFileNotOpen);

  ASSERT_EQ(btrsi::OpenDictionary(dir_.c_str(), &h), 0);
  TableProperties got{};
  std::strcpy(got.szTable, "NOSUCH");
  EXPECT_EQ(btrsi::GetTableProperties(h, &got), kStatusFileNotFound);
  std::strcpy(got.szTable, "PEOPLE");
  // szTable goes in as the name to look up and the rest is filled in. The field and key blocks
  // then belong to the caller, who frees them below.
  ASSERT_EQ(btrsi::GetTableProperties(h, &got), 0);
  btrsi::CloseDictionary(h);
  EXPECT_STREQ(got.szFile, "PEOPLE.DAT");
  EXPECT_EQ(got.dwRecordLength, 12u);
  ASSERT_EQ(got.cFields, 2);
  const FieldDef* f = static_cast<const FieldDef*>(got.hFields);
  EXPECT_STREQ(f[0].szName, "NAME      ");
  EXPECT_EQ(f[1].wOffset, 10);
  EXPECT_EQ(f[1].wType, kTypeInteger);
  ASSERT_EQ(got.cKeySegments, 2);
  const KeySegment* k = static_cast<const KeySegment*>(got.hKeySegments);
  EXPECT_EQ(k[0].wField, 1);  // as given, segment order left to the caller
  EXPECT_EQ(k[0].wSegment, 1);
  EXPECT_EQ(got.hAltSequence, nullptr);
  GlobalBlockFree(got.hFields);
  GlobalBlockFree(got.hKeySegments);

  // The table file orders by the key as its segments are numbered: name, then count.
  btrtest::Handle a;
  ASSERT_EQ(a.Open(dir_ + "\\PEOPLE.DAT"), 0);
  // The records go in as B 1, A 2, A 1. By name and then count the order is A 1, A 2, B 1, so the
  // first one read is the last one inserted.
  for (auto r : {btrtest::Record("B", 1), btrtest::Record("A", 2), btrtest::Record("A", 1)}) {
    a.rec = r;
    a.length = 12;
    ASSERT_EQ(btrsi::BtrCall(kOpInsert, a.pos, a.rec.b, &a.length, a.key, 255, 0), 0);
  }
  a.length = 12;
  ASSERT_EQ(btrsi::BtrCall(kOpGetFirst, a.pos, a.rec.b, &a.length, a.key, 255, 0), 0);
  EXPECT_EQ(a.rec.Name(), "A");
  EXPECT_EQ(a.rec.Count(), 1);
  btrsi::BtrCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

TEST_F(DictionaryTest, CreationRefusesTablesThatDoNotHoldTogether) {
  std::uint16_t h = 0;
  ASSERT_EQ(btrsi::CreateDictionary(dir_.c_str(), &h, 0), 0);
  struct Case {
    const char* what;
    std::uint16_t length, offset, size, keyField, key;
    std::int16_t status;
  };
  // In the first row offset 6 + size 5 = 11 goes past a record of 10; in the third the key names
  // field 3 where field 0 is the only one. The last row also has a 4-byte field in a record of 0
  // bytes, so the record length must be judged before the fields to give its own status.
  const Case cases[] = {
      {"field past the record", 10, 6, 5, 0, 0, kStatusInvalidKeyPosition},
      {"empty field", 10, 0, 0, 0, 0, kStatusInvalidKeyPosition},
      {"key on a field that is not there", 10, 0, 4, 3, 0, kStatusInvalidKeyPosition},
      {"key number above 23", 10, 0, 4, 0, 24, kStatusInvalidKeyPosition},
      {"no record", 0, 0, 4, 0, 0, kStatusInvalidRecordLength},
  };
  for (const Case& c : cases) {
    NewTable t;
    t.Field("F", kTypeString, c.offset, c.size);
    t.keys = {{c.keyField, c.key, 0, 0}};
    EXPECT_EQ(btrsi::CreateTable(h, t.Props("T", c.length)), c.status) << c.what;
  }
  NewTable t;
  EXPECT_EQ(btrsi::CreateTable(h, t.Props("", 4)), kStatusInvalidFileName);
  EXPECT_EQ(btrsi::CreateTable(999, t.Props("T", 4)), kStatusFileNotOpen);
  btrsi::CloseDictionary(h);
  // Nothing of the refused tables reached the files.
  ASSERT_EQ(btrsi::OpenDictionary(dir_.c_str(), &h), 0);
  TableProperties got{};
  std::strcpy(got.szTable, "T");
  EXPECT_EQ(btrsi::GetTableProperties(h, &got), kStatusFileNotFound);
  btrsi::CloseDictionary(h);
}

TEST_F(DictionaryTest, AFailedWriteLeavesTheDictionaryAsItWas) {
  std::uint16_t h = 0;
  ASSERT_EQ(btrsi::CreateDictionary(dir_.c_str(), &h, 0), 0);
  NewTable t;
  t.Field("F", kTypeString, 0, 4);
  t.keys = {{0, 0, 0, 0}};
  {
    // The fault belongs to this environment, which ends with the block, so the reopening and the
    // second creation below run without it.
    plat::ScopedTestEnv env;
    env->AddFault({plat::FileOp::kWrite, 1, 1, plat::kDosDiskFull, -1, ""});
    EXPECT_EQ(btrsi::CreateTable(h, t.Props("T", 4)), kStatusDiskFull);
  }
  btrsi::CloseDictionary(h);
  ASSERT_EQ(btrsi::OpenDictionary(dir_.c_str(), &h), 0);
  TableProperties got{};
  std::strcpy(got.szTable, "T");
  EXPECT_EQ(btrsi::GetTableProperties(h, &got), kStatusFileNotFound);
  // The same table can be made once the disk has room.
  EXPECT_EQ(btrsi::CreateTable(h, t.Props("T", 4)), 0);
  btrsi::CloseDictionary(h);
}

// Damaged dictionary files: each is refused as a whole.
TEST(DictionaryParseTest, DamagedFilesAreRefused) {
  // A small dictionary with one entry in each file: table 1, its field 1, and a key segment naming
  // both.
  btrsi::Dictionary d;
  d.tables = {{1, "T", "T.DAT", 8}};
  d.fields = {{1, 1, "A", kTypeString, 0, 8, 0}};
  d.segments = {{1, 1, 0, 0, 0}};
  std::vector<std::uint8_t> b[3];
  btrsi::EncodeDictionary(d, &b[0], &b[1], &b[2]);
  btrsi::Dictionary out;
  // The undamaged files must parse first, so that the refusals below can be put down to the
  // damage.
  ASSERT_EQ(btrsi::ParseDictionary(b[0], b[1], b[2], &out), 0);
  ASSERT_EQ(out.tables.size(), 1u);
  EXPECT_EQ(out.fields[0].size, 8);

  struct Damage {
    const char* what;
    int file;
    std::size_t at;
    int value;  // -1: cut the file there
  };
  // Entries start at byte 8, after the mark, the version at 4 and the count at 6. In the tables
  // file the name starts at 10 and the file name at 8 + 22 = 30; it takes 65 bytes, so its last is
  // at 94. In the segments file the table number is at 8 and the field number at 10, and together
  // they must name an existing field.
  const Damage damages[] = {
      {"wrong mark", 0, 0, 'X'},
      {"wrong version", 1, 4, 2},
      {"count above the entries", 2, 6, 2},
      {"cut entry", 1, 20, -1},
      {"file name without its end", 0, 8 + 22 + 64, 'X'},
      {"empty table name", 0, 10, 0},
      {"segment on a field that is not there", 2, 10, 7},
      {"segment on another table's field", 2, 8, 2},
  };
  for (const Damage& dmg : damages) {
    // Each damage gets fresh copies, so that one does not add to the next.
    std::vector<std::uint8_t> c[3] = {b[0], b[1], b[2]};
    // Every text byte of the file name filled, so its end is gone.
    if (dmg.at == 8 + 22 + 64) std::memset(c[0].data() + 8 + 22, 'X', 65);
    if (dmg.value < 0) c[dmg.file].resize(dmg.at);
    else c[dmg.file][dmg.at] = std::uint8_t(dmg.value);
    EXPECT_EQ(btrsi::ParseDictionary(c[0], c[1], c[2], &out), kStatusIoError) << dmg.what;
  }
}

}  // namespace
