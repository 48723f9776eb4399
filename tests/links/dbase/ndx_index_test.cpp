// Index files: creation and the header on disk, the checks at open, keys
// kept in order through splits and removals, seeks exact, partial and past
// the end, unique keys, numeric and date keys, moves in key order, the
// rollback of a failed append, another program's changes, and damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbf_state.h"
#include "links/dbase/ndx_index.h"
#include "tests/links/dbase/dbase_fixture.h"
#include "tests/test_util.h"

using namespace kw;

namespace {

// Numbers in the file stand low byte first. The casts to unsigned char keep a byte of 128 or more
// from being sign-extended over the others, and the top byte is widened before its shift, which
// would overflow an int.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// Overwrites two bytes in place, low byte first, so 256 becomes the bytes 0 and 1. The string must
// already reach past at + 1.
void Set16(std::string* b, std::size_t at, unsigned v) {
  (*b)[at] = static_cast<char>(v);
  (*b)[at + 1] = static_cast<char>(v >> 8);
}

// Gives the index tests raw access to files on disk and lists of one field in index order. The
// tests compare such lists with the order they expect, so a lost, doubled or misplaced key shows
// as a difference.
class NdxTest : public dbtest::DbaseTest {
 protected:
  std::string Bytes(const std::string& name) { return kwtest::ReadFileBytes(Path(name)); }
  // The NAME of every record in the selected order, top to bottom.
  std::vector<std::string> Walk(const char* field = "NAME") {
    std::vector<std::string> out;
    // Any code but 0 ends the walk, an error as well as the end of the index, so a failure shows
    // here as a list that is too short.
    for (int rc = DbfTop(); rc == 0; rc = DbfSkip(1)) out.push_back(Field(field));
    return out;
  }
  std::vector<std::string> WalkBack(const char* field = "NAME") {
    std::vector<std::string> out;
    for (int rc = DbfBottom(); rc == 0; rc = DbfSkip(-1)) out.push_back(Field(field));
    return out;
  }
  // An index made and then turned into one that accepts equal keys.
  Slot NonUnique(const std::string& name, const char* expr) {
    // A new index is unique: its header has 256 at byte 22. The file is closed before that number
    // is set to 0 and opened again after, so that the library reads the changed header. The name
    // must come without an extension, and the data file must be open already.
    Slot ix = CreateNdxIndex(Path(name).c_str(), expr);
    EXPECT_NE(ix, kNoSlot);
    EXPECT_EQ(NdxClose(ix), 0);
    std::string b = Bytes(name + ".NDX");
    Set16(&b, 22, 0);
    kwtest::WriteFileBytes(Path(name + ".NDX"), b);
    ix = NdxOpen(Path(name).c_str());
    EXPECT_NE(ix, kNoSlot);
    return ix;
  }
  // The text must not be longer than n, or the unsigned difference wraps round to a huge count.
  static std::string Pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }
};

TEST_F(NdxTest, CreationWritesTheHeaderAndAnEmptyRoot) {
  Create("EMP", "NAME C 10, HIRED D, AMOUNT N 8 2");
  Slot ix = CreateNdxIndex(Path("EMP.DBF").c_str(), "UPPER(NAME)");
  ASSERT_NE(ix, kNoSlot);
  EXPECT_EQ(DbfCurrent()->selectedIndex, ix);
  std::string b = Bytes("EMP.NDX");
  // Two blocks of 512 bytes: the header, then the root, which is block 1. The next free block is
  // therefore number 2, as bytes 4 to 7 say.
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(U32(b, 0), 1u);
  EXPECT_EQ(U32(b, 4), 2u);
  EXPECT_EQ(U32(b, 8), 1u);
  EXPECT_EQ(U16(b, 12), 10);
  // Integer division gives 25 entries of 20 bytes. The 504 bytes are a block less its 4-byte key
  // count and the 4-byte block number that follows the last entry.
  EXPECT_EQ(U16(b, 14), 504 / 20);
  EXPECT_EQ(U16(b, 16), 0);
  EXPECT_EQ(U16(b, 18), 20) << "10 raised to 12, plus 8";
  EXPECT_EQ(U16(b, 22), 256);
  EXPECT_STREQ(b.data() + 24, "UPPER(NAME)");
  // The expression has the 256 bytes from 24 to 279. What follows, 744 bytes up to 1024, is the
  // rest of the header block and the whole empty root.
  EXPECT_EQ(b.substr(280), std::string(744, '\0'));
  Slot byDate = CreateNdxIndex(Path("BYDATE").c_str(), "HIRED");
  b = Bytes("BYDATE.NDX");
  EXPECT_EQ(U16(b, 12), 8);
  EXPECT_EQ(U16(b, 16), 1) << "dates are numeric keys";
  EXPECT_EQ(U16(b, 18), 16);
  EXPECT_EQ(DbfCurrent()->firstIndex, byDate) << "the newest index heads the file's list";
  EXPECT_EQ(CreateNdxIndex(Path("BYDATE").c_str(), "HIRED"), kNoSlot) << "open already";
  // Eleven names of 10 characters would make a key of 110 characters.
  EXPECT_EQ(CreateNdxIndex(Path("WIDE").c_str(), "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME"),
            kNoSlot);
  EXPECT_EQ(CreateNdxIndex(Path("LOGIC").c_str(), "AMOUNT > 1"), kNoSlot);
  EXPECT_EQ(CreateNdxIndex(Path("BADEXPR").c_str(), "NAME+"), kNoSlot);
  // One box for each refused creation, in the order of the calls: open already, key too long,
  // logical key, and an expression that breaks off after its plus sign.
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{100, 370, 350, 580}));
  // FileAttributes returns 0 for a file that is there, so the comparison must be false.
  EXPECT_FALSE(plat::CurrentEnv()->FileAttributes(Path("WIDE.NDX").c_str(), nullptr) == 0)
      << "a file made by a failed creation is removed";
}

TEST_F(NdxTest, OpeningChecksTheHeaderAndTheKey) {
  Create("EMP", "NAME C 10, OK L");
  ASSERT_NE(CreateNdxIndex(Path("EMP").c_str(), "NAME"), kNoSlot);
  DbfClose();
  std::string good = Bytes("EMP.NDX");
  // With expr set, the expression in the header is replaced, and at and value are not used;
  // otherwise value goes to byte at. The good header has keys of 10 bytes in entries of 20, 25 to
  // a block: 17 bytes cannot hold a key and its 8 bytes of numbers, and 26 entries would take 520
  // bytes.
  struct Case {
    const char* what;
    std::size_t at;
    unsigned value;
    const char* expr;
    unsigned error;
  } cases[] = {
      {"key length 0", 12, 0, nullptr, 320},         {"key length 101", 12, 101, nullptr, 320},
      {"3 keys a block", 14, 3, nullptr, 320},       {"51 keys a block", 14, 51, nullptr, 320},
      {"entries too short", 18, 17, nullptr, 320},   {"blocks over 504 bytes", 14, 26, nullptr, 320},
      {"no root", 0, 0, nullptr, 320},               {"key of another length", 24, 0, "NAME+NAME", 360},
      {"numeric flag on a text key", 16, 1, nullptr, 360}, {"logical key", 24, 0, "OK", 350},
  };
  for (const Case& c : cases) {
    std::string b = good;
    if (c.expr) {
      // The whole expression is cleared first, since "OK" copied over "NAME" alone would read
      // "OKME".
      std::memset(&b[24], 0, 256);
      std::memcpy(&b[24], c.expr, std::strlen(c.expr));
    } else {
      Set16(&b, c.at, c.value);
    }
    kwtest::WriteFileBytes(Path("EMP.NDX"), b);
    // The data file is opened afresh for each case, because an index is opened for the current
    // file; the refused index must not stay in that file's list.
    ASSERT_NE(DbfOpen(Path("EMP").c_str()), kNoSlot);
    EXPECT_EQ(NdxOpen(Path("EMP").c_str()), kNoSlot) << c.what;
    EXPECT_EQ(Boxes(), std::vector<unsigned>{c.error}) << c.what;
    EXPECT_EQ(DbfCurrent()->firstIndex, kNoSlot) << c.what;
    DbfClose();
  }
  kwtest::WriteFileBytes(Path("EMP.NDX"), good);
  ASSERT_NE(DbfOpen(Path("EMP").c_str()), kNoSlot);
  Slot ix = NdxOpen(Path("EMP").c_str());
  EXPECT_NE(ix, kNoSlot);
  // A second open of the same file, in small letters and with its extension, gives back the slot
  // already in use.
  EXPECT_EQ(NdxOpen(Path("emp.ndx").c_str()), ix);
  EXPECT_EQ(NdxFind(Path("EMP").c_str()), ix);
  EXPECT_EQ(NdxOpen(Path("NONE").c_str()), kNoSlot);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{120});
}

// Checks the tree against a sorted model through 600 appends and as many removals. With 400
// possible keys at most, equal keys are certain to occur, so the index has to be one that accepts
// them.
TEST_F(NdxTest, ManyKeysStayInOrderThroughSplitsAndRemovals) {
  Create("MANY", "NAME C 6, N N 6 0");
  Slot ix = NonUnique("MANY", "NAME");
  // The fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::multimap<std::string, int> model;
  for (int r = 1; r <= 600; ++r) {
    std::string key = std::to_string(rng() % 400);
    // Leading zeros make text order agree with number order: 37 becomes "000037".
    key = std::string(6 - key.size(), '0') + key;
    Append({key, std::to_string(r)});
    // A multimap keeps equal keys in the order of insertion, which is the order the index has to
    // show too.
    model.emplace(key, r);
  }
  std::string header = Bytes("MANY.NDX");
  // A key of 6 bytes takes an entry of 16, so a block holds 31. The 600 keys need at least 20
  // leaves, and the header and a root come on top.
  EXPECT_GT(U32(header, 4), 20u) << "the index has grown by splits";
  std::vector<std::string> keys;
  for (auto& [k, r] : model) keys.push_back(k);
  EXPECT_EQ(Walk(), keys);
  std::vector<std::string> back = WalkBack();
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, keys);
  // Equal keys stand in the order their records were added.
  std::vector<std::string> records = Walk("N");
  std::string last;
  int prev = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    int n = std::stoi(records[i]);
    if (keys[i] == last) {
      EXPECT_GT(n, prev) << keys[i];
    }
    last = keys[i];
    prev = n;
  }
  // Every key is found with its record, then removed.
  for (auto& [k, r] : model) {
    NdxKey key;
    std::memcpy(key.bytes, k.data(), 6);
    key.length = 6;
    // Lock, remove and flush for one key at a time. A removal has to match the record number as
    // well as the key: the second call returns 1 even while other records still have the same key.
    ASSERT_EQ(NdxLock(ix, true), 0);
    ASSERT_EQ(NdxRemoveKey(ix, key, r), 0) << k << " " << r;
    ASSERT_EQ(NdxRemoveKey(ix, key, r), 1) << "gone";
    ASSERT_EQ(NdxFlush(ix), 0);
  }
  // The 600 records are still in the data file, but the selected index is empty, so there is no
  // top record to go to.
  EXPECT_EQ(DbfTop(), 3) << "every key removed";
  EXPECT_EQ(NdxSeekText("000001"), 3);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(NdxTest, AFullLeafSplitsAsDesigned) {
  // Keys of 80 characters: 88-byte entries, 5 to a block.
  Create("SPLIT", "NAME C 80");
  Slot ix = NonUnique("SPLIT", "NAME");
  for (const char* k : {"B", "D", "F", "H", "J"}) Append({k});
  std::string b = Bytes("SPLIT.NDX");
  ASSERT_EQ(U16(b, 14), 5);
  // Block 1 starts at byte 512 with its key count. The inserted keys B, D, F, H and J fill it.
  EXPECT_EQ(U32(b, 512), 5u) << "one full leaf";
  Append({"C"});
  b = Bytes("SPLIT.NDX");
  // Block 0 is the header, 1 the old leaf, 2 the leaf split off and 3 the root above both, so the
  // next free block is 4.
  EXPECT_EQ(U32(b, 0), 3u) << "a new root";
  EXPECT_EQ(U32(b, 4), 4u);
  // An entry is a 4-byte block number, a 4-byte record number and the key. The entries follow the
  // block's 4-byte count, so the key of entry i starts at 4 + i * 88 + 8. Both lambdas read b by
  // reference and need it to be loaded again after a change.
  auto key = [&](std::uint32_t block, int i) { return b.substr(block * 512 + 4 + i * 88 + 8, 1); };
  auto record = [&](std::uint32_t block, int i) { return U32(b, block * 512 + 4 + i * 88 + 4); };
  // The new block (2) holds the first two old keys with the new one between them.
  EXPECT_EQ(U32(b, 2 * 512), 3u);
  EXPECT_EQ(key(2, 0) + key(2, 1) + key(2, 2), "BCD");
  EXPECT_EQ(record(2, 1), 6u);
  // The old block (1) keeps the last three.
  EXPECT_EQ(U32(b, 512), 3u);
  EXPECT_EQ(key(1, 0) + key(1, 1) + key(1, 2), "FHJ");
  // The root's entry carries the second old key and points at the new block; its last points at the old.
  EXPECT_EQ(U32(b, 3 * 512), 1u);
  EXPECT_EQ(U32(b, 3 * 512 + 4), 2u);
  // D is the largest key of block 2, so keys up to it are looked for there and larger ones in
  // block 1. It stands in the leaf as well.
  EXPECT_EQ(key(3, 0), "D");
  EXPECT_EQ(U32(b, 3 * 512 + 4 + 88), 1u);
  EXPECT_EQ(Walk(), (std::vector<std::string>{Pad("B", 80), Pad("C", 80), Pad("D", 80), Pad("F", 80),
                                             Pad("H", 80), Pad("J", 80)}));
  (void)ix;
}

// The results of a seek, as the cases show: 0 for the whole key, 1 for a key that begins with the
// text, 2 for the next larger key, 3 past the last key and -1 for an error.
TEST_F(NdxTest, SeeksFindExactPartialAndNextKeys) {
  Create("NAMES", "NAME C 10");
  ASSERT_NE(CreateNdxIndex(Path("NAMES").c_str(), "NAME"), kNoSlot);
  for (const char* n : {"ROSEMARY", "ROSE", "ADAM", "TOM"}) Append({n});
  EXPECT_EQ(NdxSeekText("ROS"), 1);
  EXPECT_EQ(Field("NAME"), "ROSE      ");
  EXPECT_EQ(NdxSeekText("ROSE      "), 0);
  EXPECT_EQ(DbfRecordNumber(), 2);
  EXPECT_EQ(NdxSeekText("BOB"), 2);
  EXPECT_EQ(Field("NAME"), "ROSE      ");
  EXPECT_EQ(NdxSeekText("A"), 1);
  EXPECT_EQ(Field("NAME"), "ADAM      ");
  EXPECT_EQ(NdxSeekText("ZED"), 3);
  EXPECT_EQ(Field("NAME"), "          ");
  // Past the end, the position is one more than the four records, and the record buffer is blank.
  EXPECT_EQ(DbfCurrent()->current, 5);
  EXPECT_EQ(DbfSkip(-1), 0) << "back from the end to the last key";
  EXPECT_EQ(Field("NAME"), "TOM       ");
  EXPECT_EQ(NdxSeekText("ROSEMARY"), 1);
  EXPECT_EQ(DbfSkip(1), 0);
  EXPECT_EQ(Field("NAME"), "TOM       ");
  EXPECT_EQ(NdxSeekDouble(5), 3) << "a number on a text index";
  // Deleted records are passed over by a seek too.
  ASSERT_EQ(DbfAddFilter(DeletedRecordFilter), 0);
  ASSERT_EQ(DbfGo(2), 0);
  // The mark is set in the buffer that DbfGo filled, and DbfWriteRecord puts it into the file. The
  // key stays in the index; only the filter hides the record.
  DbfCurrent()->record[0] = '*';
  ASSERT_EQ(DbfWriteRecord(2), 0);
  // The result is 2 and not 1, since "ROSE" with its trailing blanks is no beginning of
  // "ROSEMARY".
  EXPECT_EQ(NdxSeekText("ROSE      "), 2);
  EXPECT_EQ(Field("NAME"), "ROSEMARY  ");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ADAM      ", "ROSEMARY  ", "TOM       "}));
  NdxSelect(kNoSlot);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"ROSEMARY  ", "ADAM      ", "TOM       "})) << "record order";
  EXPECT_EQ(NdxSeekText("TOM"), 1) << "the file's first index serves a seek";
  Create("NOINDEX", "A C 1");
  EXPECT_EQ(NdxSeekText("x"), -1);
  // The single box comes from the seek without an index. The seeks before it, the number on a text
  // index included, reported nothing.
  EXPECT_EQ(Boxes(), std::vector<unsigned>{380});
}

TEST_F(NdxTest, CharacterKeysFollowTheProgramsCollation) {
  Create("CASE", "NAME C 4");
  NonUnique("CASE", "NAME");
  // The hex escape ends before the r, which is no hex digit.
  for (const char* n : {"b", "C", "a", "B", "\x84rm"}) Append({n});  // \x84 is OEM a-umlaut
  // By byte value the capitals would come before the small letters and \x84 after them all: B, C,
  // a, b, \x84rm.
  EXPECT_EQ(Walk(), (std::vector<std::string>{"a   ", "\x84rm ", "b   ", "B   ", "C   "}));
}

TEST_F(NdxTest, NumericAndDateKeys) {
  Create("VALS", "AMT N 8 2, DAY D");
  Slot byAmount = NonUnique("BYAMT", "AMT");
  Slot byDay = NonUnique("BYDAY", "DAY");
  Append({"-5", "20240101"});
  Append({"100.25", "19991231"});
  Append({"7", ""});
  Append({"-5", "20000229"});
  NdxSelect(byAmount);
  // As bytes, "    7.00" would come before "   -5.00", because a blank is less than a minus sign.
  // This order shows that the keys are compared as numbers.
  EXPECT_EQ(Walk("AMT"), (std::vector<std::string>{"   -5.00", "   -5.00", "    7.00", "  100.25"}));
  EXPECT_EQ(NdxSeekDouble(7), 0);
  EXPECT_EQ(DbfRecordNumber(), 3);
  // No amount is 8, so the seek stops at the next larger one, 100.25 in record 2.
  EXPECT_EQ(NdxSeekDouble(8), 2);
  EXPECT_EQ(DbfRecordNumber(), 2);
  EXPECT_EQ(NdxSeekText("100.25"), 0);
  EXPECT_EQ(NdxSeekDouble(1000), 3);
  NdxSelect(byDay);
  EXPECT_EQ(Walk("DAY"), (std::vector<std::string>{"19991231", "20000229", "20240101", "        "}))
      << "no date sorts last";
  EXPECT_EQ(NdxSeekText("20000229"), 0);
  EXPECT_EQ(DbfRecordNumber(), 4);
  // 30 February is no date, so the seek fails with a box instead of going to the next key.
  EXPECT_EQ(NdxSeekText("20000230"), -1);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{515});
  // Date keys are Julian day numbers: 1 January 2000 is 2451545, and 29 February comes 59 days
  // later.
  EXPECT_EQ(NdxSeekDouble(2451604), 0);
}

TEST_F(NdxTest, AUniqueIndexRefusesAnEqualKeyAndTheAppendTakesBackItsKeys) {
  Create("UNI", "CODE C 4, NAME C 6");
  Slot byName = NonUnique("BYNAME", "NAME");
  Slot byCode = CreateNdxIndex(Path("BYCODE").c_str(), "CODE");
  Append({"A1", "ZOE"});
  std::int32_t count = DbfRecordCount();
  // BYCODE sorts before BYNAME, so BYNAME's key is added second... and then taken back.
  kw::DbfBlank();
  DbfPutText(DbfFieldRef("CODE"), "A1");
  DbfPutText(DbfFieldRef("NAME"), "AMY");
  // A refused equal key has its own result, -3, while a failed write or a key that cannot be made
  // gives -1.
  EXPECT_EQ(DbfAppend(), -3);
  // Lock 0 is released after a failed append just as after a good one.
  DbfUnlock(0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{340});
  EXPECT_EQ(DbfRecordCount(), count) << "the record was not written";
  NdxSelect(byName);
  EXPECT_EQ(Walk(), std::vector<std::string>{"ZOE   "}) << "no key of the refused record is left";
  NdxSelect(byCode);
  Append({"B2", "AMY"});
  EXPECT_EQ(Walk("CODE"), (std::vector<std::string>{"A1  ", "B2  "}));
  Slot order[4];
  // The result is the number of indexes put into order. One fixed order for all programs keeps two
  // of them from each holding a lock that the other waits for.
  ASSERT_EQ(NdxLockOrder(DbfCurrentNumber(), order, 4), 2);
  EXPECT_EQ(order[0], byCode) << "indexes lock in the order of their paths";
  EXPECT_EQ(order[1], byName);
}

TEST_F(NdxTest, AFailedAppendLeavesNoKeyBehind) {
  Create("FAIL", "NAME C 6, DAY D");
  Slot byName = NonUnique("BYNAME", "NAME");
  Slot byDay = NonUnique("BYDAY", "DAY");
  Append({"FIRST", "20240101"});
  // The record cannot be written: both indexes lose the key they had taken.
  env.AddFault(plat::FaultRule{plat::FileOp::kWrite, 0, 1, plat::kDosDiskFull, -1, ""});
  kw::DbfBlank();
  DbfPutText(DbfFieldRef("NAME"), "SECOND");
  DbfPutText(DbfFieldRef("DAY"), "20240202");
  EXPECT_EQ(DbfAppend(), -1);
  DbfUnlock(0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{160});
  EXPECT_EQ(DbfRecordCount(), 1);
  NdxSelect(byName);
  EXPECT_EQ(Walk(), std::vector<std::string>{"FIRST "});
  NdxSelect(byDay);
  EXPECT_EQ(Walk(), std::vector<std::string>{"FIRST "});
  // A key that cannot be made (a date that is none) fails the append the same way.
  kw::DbfBlank();
  DbfPutText(DbfFieldRef("NAME"), "THIRD");
  // Month 13 and day 99 make no date, so BYDAY has no key for this record.
  DbfPutText(DbfFieldRef("DAY"), "20241399");
  EXPECT_EQ(DbfAppend(), -1);
  DbfUnlock(0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{515});
  NdxSelect(byName);
  EXPECT_EQ(Walk(), std::vector<std::string>{"FIRST "});
  Append({"FOURTH", "20240404"});
  // The two failed appends used up no record number.
  EXPECT_EQ(DbfRecordNumber(), 2);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"FIRST ", "FOURTH"}));
}

TEST_F(NdxTest, AnotherProgramsChangesAreSeenAndNeverWrittenOver) {
  Create("SHARED", "NAME C 6");
  NonUnique("SHARED", "NAME");
  Append({"AAA"});
  Append({"CCC"});
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AAA   ", "CCC   "}));
  // Another program appends BBB (record 3) and puts its key between them.
  DbfClose();
  // Seven bytes, the deletion mark and NAME, are put at the end. The record count in the header is
  // left as it was, yet the walk below has to reach record 3.
  kwtest::WriteFileBytes(Path("SHARED.DBF"), Bytes("SHARED.DBF") + " BBB   ");
  std::string b = Bytes("SHARED.NDX");
  std::string leaf = b.substr(512, 512);
  // A leaf entry of 16 bytes: block number 0, record number 3 low byte first, the key and two
  // bytes of fill. The explicit lengths are needed because a plain literal would end at its first
  // zero byte.
  std::string entry = std::string(4, '\0') + std::string("\x03\0\0\0", 4) + "BBB   " + std::string(2, '\0');
  // Byte 4 + 16 is just behind the entry of AAA. The insertion moves CCC up by one entry, and the
  // resize cuts the block back to 512 bytes.
  leaf.insert(4 + 16, entry);
  leaf.resize(512);
  leaf[0] = 3;
  b.replace(512, 512, leaf);
  // The number at byte 8 goes up with a change to the index, which lets other programs see that
  // their cached blocks are out of date.
  b[8] = static_cast<char>(b[8] + 1);
  kwtest::WriteFileBytes(Path("SHARED.NDX"), b);
  ASSERT_NE(DbfOpen(Path("SHARED").c_str()), kNoSlot);
  ASSERT_NE(NdxOpen(Path("SHARED").c_str()), kNoSlot);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AAA   ", "BBB   ", "CCC   "}));
  // While this program has the index open, another one changes it again.
  b = Bytes("SHARED.NDX");
  // The key of the second entry becomes BBC in the index alone; the data file still has BBB. An
  // exact seek for BBC can succeed only through the changed block.
  b.replace(512 + 4 + 16 + 8, 3, "BBC");
  b[8] = static_cast<char>(b[8] + 1);
  kwtest::WriteFileBytes(Path("SHARED.NDX"), b);
  EXPECT_EQ(NdxSeekText("BBC   "), 0) << "the cached blocks were dropped";
  EXPECT_EQ(DbfRecordNumber(), 3);
  // A change of this program that never reached the file (its write failed) is
  // dropped, not written over theirs, when they have changed the index since.
  env.AddFault(plat::FaultRule{plat::FileOp::kWrite, 1, 1, plat::kDosDiskFull, -1, ""});
  DbfBlank();
  DbfPutText(DbfFieldRef("NAME"), "DDD");
  EXPECT_EQ(DbfAppend(), -1) << "the record is written, its key block is not";
  DbfUnlock(0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{160});
  b = Bytes("SHARED.NDX");
  b[8] = static_cast<char>(b[8] + 5);
  kwtest::WriteFileBytes(Path("SHARED.NDX"), b);
  // The seek goes on to find AAA in their version, and box 330 tells that the pending change was
  // dropped.
  EXPECT_EQ(NdxSeekText("AAA"), 1);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{330});
  EXPECT_EQ(Bytes("SHARED.NDX"), b) << "their index is as they left it";
}

TEST_F(NdxTest, ADamagedIndexIsReportedAndNothingWorse) {
  Create("DMG", "NAME C 6");
  Slot ix = NonUnique("DMG", "NAME");
  for (int i = 0; i < 80; ++i) Append({"K" + std::to_string(1000 + i)});
  std::string good = Bytes("DMG.NDX");
  std::uint32_t root = U32(good, 0);
  ASSERT_NE(root, 1u) << "a tree of more than one block";
  // Each case overwrites a number at byte at. A block holds 31 of these 16-byte entries, so 40
  // keys cannot fit; 900 and 5000 lie far past the last block, and a root that names itself as
  // child would lead round in a circle.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } cases[] = {
      {"too many keys", root * 512, 40},
      {"a child past the last block", root * 512 + 4, 900},
      {"a child that is its own block", root * 512 + 4, root},
      {"the root past the last block", 0, 5000},
      {"a record 0 in a leaf", 512 + 4 + 4, 0},
  };
  DbfClose();
  for (const Case& c : cases) {
    std::string b = good;
    // Only the two low bytes are replaced, which is enough for the values in the table; the two
    // high bytes keep what they had.
    b[c.at] = static_cast<char>(c.value);
    b[c.at + 1] = static_cast<char>(c.value >> 8);
    kwtest::WriteFileBytes(Path("DMG.NDX"), b);
    ASSERT_NE(DbfOpen(Path("DMG").c_str()), kNoSlot);
    ix = NdxOpen(Path("DMG").c_str());
    // Some damage is found at the open, some only when the block is read. Once the index is open,
    // at least one of top, bottom and seek has to fail.
    if (ix != kNoSlot) {
      int top = DbfTop(), bottom = DbfBottom();
      int seek = NdxSeekText("K1079");
      EXPECT_TRUE(top < 0 || bottom < 0 || seek < 0) << c.what;
      // The limit of 100 skips, more than the 80 keys, ends the test even if the damaged tree
      // leads in a circle.
      for (int i = 0; i < 100 && DbfSkip(1) == 0; ++i) {
      }
    }
    std::vector<unsigned> boxes = Boxes();
    ASSERT_FALSE(boxes.empty()) << c.what;
    for (unsigned id : boxes) EXPECT_TRUE(id == 335 || id == 320 || id == 330) << c.what << ": " << id;
    DbfClose();
  }
  ASSERT_NE(DbfOpen(Path("DMG").c_str()), kNoSlot);
  Boxes();
}

}  // namespace
