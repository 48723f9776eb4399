/*
 * Checks the engine's path, table-name, string and letter-case helpers, mostly through tables of
 * inputs and expected results. The fixture installs an environment whose current folder is a plain
 * string, so relative paths resolve the same on any machine and a test can change the folder
 * midway. Some tests also load the 'i' sort order, which is global state that changes how
 * non-ASCII letters are folded; teardown resets it so that no later test inherits it.
 */
#include "engine/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/client.h"
#include "engine/errors.h"
#include "engine/sort_order.h"
#include "platform/test_env.h"

namespace {

// The current folder is C:\APPS.
class FixedFolderEnv : public plat::TestEnv {
 public:
  std::string folder = "C:\\APPS";
  int CurrentDir(std::string* out) override {
    *out = folder;
    return 0;
  }
};

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetEnvForTest(&env_); }
  void TearDown() override {
    // The environment is uninstalled before env_ is destroyed, so the platform layer keeps no
    // pointer to a dead object.
    plat::SetEnvForTest(nullptr);
    bv::SortStateReset();
  }
  FixedFolderEnv env_;
};

TEST_F(NamesTest, SplitAndJoin) {
  const struct {
    const char* path;
    const char *drive, *dir, *base, *ext;
  } cases[] = {
      {"C:\\DATA\\CUST.DB", "C:", "\\DATA\\", "CUST", ".DB"},
      {"C:\\DATA.OLD\\CUST", "C:", "\\DATA.OLD\\", "CUST", ""},
      {"CUST", "", "", "CUST", ""},
      {"a/b/c.x.y", "", "a/b/", "c.x", ".y"},
      {"D:X.", "D:", "", "X", "."},
      {"\\", "", "\\", "", ""},
      {"", "", "", "", ""},
  };
  // The drive keeps its colon, the directory its trailing separator and the extension its dot, so
  // joining the parts restores the input exactly. Only a dot after the last separator starts an
  // extension, which is why DATA.OLD gives none.
  for (const auto& c : cases) {
    bv::PathParts p = bv::PathSplit(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.directory, c.dir) << c.path;
    EXPECT_EQ(p.base, c.base) << c.path;
    EXPECT_EQ(p.extension, c.ext) << c.path;
    EXPECT_EQ(bv::PathJoin(p), c.path);
  }
}

TEST_F(NamesTest, Extensions) {
  EXPECT_EQ(bv::PathForceExtension("C:\\DATA.OLD\\CUST", "DB"), "C:\\DATA.OLD\\CUST.DB");
  EXPECT_EQ(bv::PathForceExtension("CUST.X", "DB"), "CUST.DB");
  // A bare trailing dot counts as no extension, so the default is filled in without doubling the
  // dot.
  EXPECT_EQ(bv::PathDefaultDb("A\\B.C\\D."), "A\\B.C\\D.DB");
  EXPECT_EQ(bv::PathExtension("C:\\X.Y\\NAME"), "");
  // Unlike PathSplit, PathExtension returns the extension without its dot, and leaves the case
  // alone.
  EXPECT_EQ(bv::PathExtension("NAME.x0a"), "x0a");
  EXPECT_TRUE(bv::PathHasExtension("name.db", "DB"));
  EXPECT_FALSE(bv::PathHasExtension("name.dbx", "DB"));
  std::string p = "C:\\A.B\\NAME.DB";
  EXPECT_TRUE(bv::PathStripExtension(&p));
  EXPECT_EQ(p, "C:\\A.B\\NAME");
  // The second call finds nothing to strip: the dot left in the path belongs to the folder A.B.
  EXPECT_FALSE(bv::PathStripExtension(&p));
  EXPECT_EQ(bv::PathDirectory("C:\\A\\B.DB"), "C:\\A\\");
  // The display name drops the extension and lower-cases everything but the first character, which
  // here is the drive letter; without a path it is the table's own initial.
  EXPECT_EQ(bv::TableDisplayName("C:\\DATA\\CUST.DB"), "C:\\data\\cust");
  EXPECT_EQ(bv::TableDisplayName("ORDERS.DB"), "Orders");
}

TEST_F(NamesTest, FullPathGivesOneSpellingPerFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"cust", "c:\\APPS\\cust"},
      {"D:\\X", "d:\\X"},
      {"C:cust", "c:\\APPS\\cust"},
      {"..\\cust", "c:\\cust"},
      {"C:\\A\\.\\B\\..\\C", "c:\\A\\C"},
      {"c:/x/y", "c:\\x\\y"},
      {"C:\\\\X\\\\\\Y", "c:\\X\\Y"},
      {"C:\\..\\..\\X", "c:\\X"},
      {"C:\\DATA\\", "c:\\DATA\\"},
      {"C:\\DATA\\..", "c:\\"},
      {"C:", "c:\\APPS\\"},
      {"\\", "c:\\"},
      {"sub\\.", "c:\\APPS\\sub\\"},
  };
  // Only the drive letter is lower-cased; the rest keeps its case. Slashes become backslashes,
  // repeated separators collapse, and ".." stops at the root. A path ending in "." or ".."
  // resolves to a folder and keeps a trailing backslash.
  for (auto [in, out] : cases) {
    std::string full;
    ASSERT_TRUE(bv::FullPath(in, &full)) << in;
    EXPECT_EQ(full, out) << in;
  }
  // A root folder already ends in a backslash, so joining must not add a second one.
  env_.folder = "C:\\";
  std::string full;
  ASSERT_TRUE(bv::FullPath("cust", &full));
  EXPECT_EQ(full, "c:\\cust");
}

TEST_F(NamesTest, FullPathRefusesWhatWouldNotFitInsteadOfCuttingIt) {
  std::string full = "unchanged";
  int why = 0;
  EXPECT_FALSE(bv::FullPath("", &full, &why));
  EXPECT_EQ(why, bv::kErrBadTableName);
  EXPECT_FALSE(bv::FullPath("1:\\X", &full, &why));
  EXPECT_EQ(why, bv::kErrBadTableName);
  // Paths as long as the platform allows: a path of 259 characters fits
  // (with a directory part far above the old 64), 260 do not.
  std::string dir = "\\" + std::string(200, 'D') + "\\";
  // dir has 202 characters, so 259 - 2 - 202 leaves 55 for the name; the refused path below has
  // 56.
  EXPECT_TRUE(bv::FullPath("C:" + dir + std::string(259 - 2 - dir.size(), 'N'), &full));
  EXPECT_EQ(full.size(), 259u);
  // Cleared because it still holds the same error code from the earlier refusals, which would let
  // the next check pass by accident.
  why = 0;
  EXPECT_FALSE(bv::FullPath("C:" + dir + std::string(260 - 2 - dir.size(), 'N'), &full, &why));
  EXPECT_EQ(why, bv::kErrBadTableName);
  EXPECT_EQ(full.size(), 259u) << "a refused path leaves the output as it was";
  // The current directory counts too.
  env_.folder = "C:\\" + std::string(250, 'L');
  std::string kept = full;
  // The folder has 253 characters; "\\cust" brings the path to 258, which fits, while
  // "\\customers" would make 263.
  EXPECT_TRUE(bv::FullPath("cust", &full));
  EXPECT_EQ(full, "c:\\" + std::string(250, 'L') + "\\cust");
  EXPECT_FALSE(bv::FullPath("customers", &full));
  // A path starting at the root takes only the drive from the current folder, so that folder's
  // length no longer matters.
  EXPECT_TRUE(bv::FullPath("\\cust", &full));
  EXPECT_EQ(full, "c:\\cust");
}

TEST_F(NamesTest, FullPathOfANameRelativeToAnotherDriveIsRefused) {
  // Only the current drive's folder is known; another drive's root is not
  // what "D:CUST" means.
  std::string full = "unchanged";
  int why = 0;
  EXPECT_FALSE(bv::FullPath("D:CUST", &full, &why));
  // The error differs from the one for a malformed name: the spelling is fine, but the folder it
  // depends on is unknown.
  EXPECT_EQ(why, bv::kErrDirectoryNotFound);
  EXPECT_FALSE(bv::FullPath("d:", &full, &why));
  EXPECT_EQ(full, "unchanged");
  EXPECT_TRUE(bv::FullPath("D:\\CUST", &full));
  EXPECT_EQ(full, "d:\\CUST");
  EXPECT_TRUE(bv::FullPath("c:CUST", &full)) << "the current drive's own folder is known";
  EXPECT_EQ(full, "c:\\APPS\\CUST");
}

TEST_F(NamesTest, TableNameValidity) {
  const struct {
    const char* name;
    bool withExt, valid;
  } cases[] = {
      {"", false, true},
      {"CUST", false, true},
      {"CUST.DB", false, false},
      {"CUST.DB", true, true},
      {"C:\\DATA\\CUST", false, true},
      {"c:\\data\\cust", false, true},
      {"ABCDEFGH", false, true},
      {"ABCDEFGHI", false, false},  // nine characters
      {"MY CUST", false, false},    // a blank
      {"C:\\DATA/CUST", false, false},
      {"C:\\DATA\\\\CUST", false, false},
      {"CUST.ABCD", true, false},   // four letters
      {"CUST.ABC", true, true},
      {"$#&@!%()-{}'`_^~", false, false},  // sixteen characters
      {"$#&@!%", false, true},
      {"{X}.'`_", true, true},
      {"A:B", false, true},
      {"AB:C", false, false},
      {"1:\\CUST", false, false},
      {"\x84:\\CUST", false, false},  // drive letters are ASCII whatever the sort order
      {"C\x84ST", false, false},
      {"..\\CUST", false, true},
      {"C:\\", false, true},
      {"CU*T", false, false},
      {"CU?T", false, false},
  };
  // Loaded so that the \x84 cases run under an order that treats this byte as a letter; names must
  // refuse it even then.
  bv::SortState intl;
  ASSERT_TRUE(bv::SortOrderSelect('i', &intl));
  bv::SortStateLoad(intl);
  for (const auto& c : cases) EXPECT_EQ(bv::TableNameValid(c.name, c.withExt), c.valid) << c.name;
  // Names as long as a path may be: a deep folder with a short base.
  std::string longDir = "C:\\" + std::string(250, 'D') + "\\X";
  EXPECT_EQ(longDir.size(), 255u);
  // The eight-character limit applies to the base, not to folders, so a 250-character folder
  // passes. Appending five X's gives a base of only six, so that refusal comes from the total
  // length of 260.
  EXPECT_TRUE(bv::TableNameValid(longDir, false));
  EXPECT_TRUE(bv::TableNameValid(longDir + "XXX", false));
  EXPECT_FALSE(bv::TableNameValid(longDir + "XXXXX", false)) << "260 characters";
}

TEST_F(NamesTest, NameIsDirectory) {
  const std::pair<const char*, bool> cases[] = {
      {"", true}, {"C:", true}, {"C:\\DATA\\", true}, {"C:\\DATA", false}, {"DATA", false}, {"\\", true}};
  // The text alone decides: a name is a directory when it is empty or ends in a colon or
  // backslash. "C:\\DATA" is therefore not one, whatever is on the disk.
  for (auto [name, dir] : cases) EXPECT_EQ(bv::NameIsDirectory(name), dir) << name;
}

TEST_F(NamesTest, StringHelpers) {
  EXPECT_TRUE(bv::StrEqual("c:\\Data\\X.db", "C:\\DATA\\x.DB"));
  EXPECT_FALSE(bv::StrEqual("\x84", "\x8e"));  // only ASCII letters fold
  EXPECT_FALSE(bv::StrEqual("ab", "abc"));
  char s[16];
  std::strcpy(s, "AB  ");
  bv::StrTrimRight(s);
  EXPECT_STREQ(s, "AB");
  std::strcpy(s, "   ");
  bv::StrTrimRight(s);
  // A string of nothing but blanks keeps one blank instead of becoming empty.
  EXPECT_STREQ(s, " ");
  std::strcpy(s, "AB");
  bv::StrAppendChar(s, 'C');
  EXPECT_STREQ(s, "ABC");
  char out[300];
  // The limit counts the terminator, so 5 leaves room for four characters. The second string is
  // kept and the first is cut to "ab"; false reports the cut.
  EXPECT_FALSE(bv::StrConcatLimited(out, "abc", "de", 5));
  EXPECT_STREQ(out, "abde");
  EXPECT_TRUE(bv::StrConcatLimited(out, "abc", "de", 6));
  EXPECT_STREQ(out, "abcde");
  // When the second string alone is too long, nothing of the first remains and the second is cut
  // to three characters.
  EXPECT_FALSE(bv::StrConcatLimited(out, "abc", "defgh", 4));
  EXPECT_STREQ(out, "def");
  std::string a(200, 'a'), b(100, 'b');
  EXPECT_FALSE(bv::StrConcat(out, a.c_str(), b.c_str()));
  // StrConcat holds at most 255 characters: 155 from the first string plus all 100 of the second.
  EXPECT_EQ(std::string(out), std::string(155, 'a') + b);
  std::strcpy(s, "abc");
  // A limit of 0 does not cut the result, and the output may be the first input itself.
  EXPECT_TRUE(bv::StrConcatLimited(s, s, "xy", 0));  // in place
  EXPECT_STREQ(s, "abcxy");
  // The terminator is not a member of the set, unlike with strchr, which would find it.
  EXPECT_FALSE(bv::CharInSet("abc", 0));
  EXPECT_TRUE(bv::CharInSet("abc", 'b'));
  EXPECT_TRUE(bv::StrHasAnyOf("hello", "xyzo"));
  EXPECT_FALSE(bv::StrHasAnyOf("hello", "xyz"));
  const std::uint8_t bytes[] = {1, 2, 3, 2, 1};
  EXPECT_EQ(bv::ByteIndex(bytes, 2, 5), 1u);
  // A failed search returns the count, one past the last valid index, so callers compare with the
  // count and not with -1.
  EXPECT_EQ(bv::ByteIndex(bytes, 9, 5), 5u);
  EXPECT_TRUE(bv::ByteFound(bytes, 3, 5));
  EXPECT_EQ(bv::LastByteIndex(bytes, 2, 5), 3u);
  EXPECT_EQ(bv::LastByteIndex(bytes, 9, 5), 5u);
  EXPECT_TRUE(bv::AnyByteDiffers(bytes, 1, 5));
  const std::uint8_t zeros[4] = {};
  EXPECT_FALSE(bv::AnyByteDiffers(zeros, 0, 4));
  const std::uint16_t words[] = {7, 7, 9};
  EXPECT_TRUE(bv::WordIndexIn(words, 9, 3));
  // Only the first two words are searched, so the 9 at index 2 is out of reach.
  EXPECT_FALSE(bv::WordIndexIn(words, 9, 2));
  EXPECT_TRUE(bv::AnyWordDiffers(words, 7, 3));
  EXPECT_FALSE(bv::AnyWordDiffers(words, 7, 2));
  EXPECT_EQ(bv::CharIndex("a\\b\\c", '\\'), 1u);
  EXPECT_EQ(bv::LastCharIndex("a\\b\\c", '\\'), 3u);
  EXPECT_EQ(bv::CharIndex("abc", 'x'), 3u);
  EXPECT_EQ(bv::StrCopyLen(s, "copy"), 4u);
  EXPECT_STREQ(s, "copy");
  std::uint8_t buf[4] = {};
  std::uint8_t* cur = buf;
  bv::CursorAppend(&cur, "ab", 2);
  bv::CursorAppend(&cur, "c", 1);
  // Each append moves the cursor past the bytes it copied and none for a terminator, so
  // consecutive appends join up.
  EXPECT_EQ(cur - buf, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
  // Path folding touches ASCII letters only; \x84 stays as it is.
  EXPECT_EQ(bv::PathUpper("c:\\d\x84ta\\x.db"), "C:\\D\x84TA\\X.DB");
}

TEST_F(NamesTest, CaseHelpersFollowTheSortOrder) {
  char s[16];
  std::strcpy(s, "a\x84z");
  bv::EngineStrUpper(s);
  EXPECT_STREQ(s, "A\x84Z");  // byte order: ASCII only
  bv::SortState intl;
  ASSERT_TRUE(bv::SortOrderSelect('i', &intl));
  bv::SortStateLoad(intl);
  std::strcpy(s, "a\x84z\x82");
  bv::EngineStrUpper(s);
  EXPECT_STREQ(s, "A\x8eZE");  // ä to Ä, é to E
  bv::EngineStrLower(s);
  // Upper-casing loses the accent of \x82, so lowering gives a plain e, while \x84 makes the round
  // trip intact.
  EXPECT_STREQ(s, "a\x84ze");
  char d[16];
  bv::CopyUpper(d, "\x81x");
  EXPECT_STREQ(d, "\x9aX");
  bv::CopyLower(d, "\x9aX");
  EXPECT_STREQ(d, "\x81x");
  std::uint8_t b[3] = {'q', 0x87, 0};
  // The length sets the range here, not a terminator, and the accented byte follows the loaded
  // order.
  bv::BytesUpper(b, 3);
  EXPECT_EQ(b[0], 'Q');
  EXPECT_EQ(b[1], 0x80);
}

}  // namespace
