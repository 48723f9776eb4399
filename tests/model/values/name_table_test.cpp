// The name table: hashing, kinds, scopes, removal and the start-up entries.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model/core/moniker_heap.h"
#include "model/formula/function_table.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "platform/charset.h"
#include "tests/model/model_fixture.h"

namespace kw {
namespace {

// Names are added, looked up and removed in a hash table whose buckets are chains of entries
// linked by moniker. The table is shared by the whole process, so the fixture empties it before
// and after each test. The tests first pin down the hash and its agreement with NameCompare, on
// which lookup depends, then check kinds, stored values, removal, the start-up entries and the
// reset. Count walks the chains directly, so entries are counted without relying on NameFind, and
// memory usage readings show whether removed entries were freed.
class NameTableTest : public kwtest::LockedModelTest {
 protected:
  void SetUp() override {
    // The base class is set up first and torn down last, so both resets run while its environment
    // is in place.
    kwtest::LockedModelTest::SetUp();
    NameTableResetForTest();
  }
  void TearDown() override {
    NameTableResetForTest();
    kwtest::LockedModelTest::TearDown();
  }
  static const char* NameOf(Moniker entry) {
    // Two lookups are needed: the entry is reached through its moniker, and the name it holds is a
    // moniker again.
    return static_cast<const char*>(MonikerPtr(NameEntryPtr(entry)->mkName));
  }
  static int Count() {
    int n = 0;
    for (Moniker head : NameTableNow().aBuckets)
      for (Moniker m = head; m; m = NameEntryPtr(m)->mkNext) ++n;
    return n;
  }
};

// For "abc" the sum is 0x41 * 256 + 0x42 * 16 + 0x43 = 17763, and 17763 % 197 gives bucket 33.
// Lower-case input reaches the upper-case values, which makes lookup ignore case.
TEST_F(NameTableTest, HashIsTheElfHashOfTheUpperCasedBytes) {
  // Worked by hand: h = ((('A' << 4) + 'B') << 4) + 'C'.
  EXPECT_EQ(NameHash("abc"), ((0x41u * 16 + 0x42u) * 16 + 0x43u) % 197);
  EXPECT_EQ(NameHash(""), 0u);
  // Names of eight characters and more fold the top nibble back in (buckets
  // worked out apart from this code, with the same upper-casing).
  struct Case { const char* name; unsigned bucket; } cases[] = {
      {"abcdefgh", 20},
      {"abcdefghi", 131},
      {"Total 2.x_y", 125},
      {"A very long field name that spills past eight characters", 25},
      {"\xE9mile Z\xFCrich", 159},
  };
  for (const Case& c : cases) EXPECT_EQ(NameHash(c.name), c.bucket) << c.name;
  EXPECT_EQ(NameHash("Total"), NameHash("TOTAL"));
}

TEST_F(NameTableTest, NamesEqualButForCaseMeetInOneBucket) {
  // Every byte against its upper and lower case partner, national letters included.
  for (int c = 1; c < 256; ++c) {
    // The loop starts at 1 because a zero byte would end the string. The leading x keeps the
    // tested byte away from the first position.
    char a[3] = {'x', static_cast<char>(c), 0};
    char up[3] = {'x', static_cast<char>(plat::CharUpper(static_cast<unsigned char>(c))), 0};
    char low[3] = {'x', static_cast<char>(plat::CharLower(static_cast<unsigned char>(c))), 0};
    for (const char* b : {up, low}) {
      // The check runs one way only: names that compare equal must share a bucket or lookup would
      // miss them, but different names may share one too.
      if (NameCompare(a, b)) {
        EXPECT_EQ(NameHash(a), NameHash(b)) << "byte " << c;
      }
    }
  }
  // Random names with random case changes.
  std::mt19937 rng(7);
  // The generator has a fixed seed, so a failure can be repeated. Lengths of 1 to 12 cover names
  // on both sides of the eight-character fold.
  for (int i = 0; i < 20000; ++i) {
    std::string a, b;
    int len = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < len; ++k) {
      // 32 plus 0 to 223 gives bytes 32 to 255, so no zero byte can cut a name short.
      unsigned char c = static_cast<unsigned char>(32 + rng() % 224);
      a += static_cast<char>(c);
      b += static_cast<char>(rng() % 2 ? plat::CharUpper(c) : plat::CharLower(c));
    }
    if (NameCompare(a.c_str(), b.c_str())) {
      ASSERT_EQ(NameHash(a.c_str()), NameHash(b.c_str())) << a;
    }
  }
  bool added = false;
  Moniker field = NameFindOrAdd("\xC9mile", NameKindField, &added, 0x104, 0);
  EXPECT_TRUE(added);
  // The name was entered with one case of the accented letter and is looked up with the other, so
  // both the hash and the comparison must treat them alike.
  EXPECT_EQ(NameFind("\xE9MILE", NameKindField), field);
}

TEST_F(NameTableTest, KindsKeepNamesApart) {
  bool added = false;
  Moniker field = NameFindOrAdd("Total", NameKindField, &added, 0x204, 0);
  EXPECT_TRUE(added);
  EXPECT_EQ(NameFind("total", NameKindField), field);
  EXPECT_EQ(NameFind("TOTAL", NameKindForm), 0);
  Moniker form = NameFindOrAdd("Sales", NameKindForm, &added, 0x304, 0);
  EXPECT_TRUE(added);
  Moniker sales = NameFindOrAdd("Sales", NameKindField, &added, 0x404, 0);
  EXPECT_TRUE(added) << "a form and a field may share a name";
  EXPECT_NE(form, sales);
  // The 0x999 passed here is ignored, since finding an existing entry leaves its stored value at
  // 0x404.
  EXPECT_EQ(NameFindOrAdd("SALES", NameKindField, &added, 0x999, 0), sales);
  EXPECT_FALSE(added) << "a second field of the name is found";
  EXPECT_EQ(NameEntryPtr(sales)->wValue, 0x404u);
  EXPECT_EQ(NameFindOrAdd("Sales", NameKindField, nullptr, 0, 0), sales) << "pAdded may be null";
  EXPECT_STREQ(NameOf(sales), "Sales");
  // The three entries are the field Total, the form Sales and the field Sales; the repeated calls
  // added none.
  EXPECT_EQ(Count(), 3);
}

TEST_F(NameTableTest, LinkRecordsKeepTheirAddress) {
  int record = 0;
  // An entry's value can carry a pointer as an integer, and must give it back at full width.
  auto address = reinterpret_cast<std::uintptr_t>(&record);
  Moniker link = NameFindOrAdd("Customers", NameKindLink, nullptr, address, 0);
  EXPECT_EQ(NameEntryPtr(NameFind("customers", NameKindLink))->wValue, address);
  EXPECT_EQ(NameEntryPtr(link)->nKind, NameKindLink);
}

TEST_F(NameTableTest, RemovingFreesAndMissingNamesChangeNothing) {
  std::int32_t before = MemoryUsage().lMonikerUsage;
  NameFindOrAdd("Alpha", NameKindField, nullptr, 0, 0);
  NameFindOrAdd("Beta", NameKindField, nullptr, 0, 0);
  NameFindOrAdd("Alpha", NameKindForm, nullptr, 0, 0);
  // Neither removal may touch anything: the first name is absent and the second exists, but under
  // other kinds.
  NameRemove("Gamma", NameKindField);
  NameRemove("Alpha", NameKindLink);
  EXPECT_EQ(Count(), 3);
  // Removal ignores case but respects the kind, so the form Alpha stays when the field Alpha goes.
  NameRemove("ALPHA", NameKindField);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(NameFind("alpha", NameKindField), 0);
  EXPECT_NE(NameFind("alpha", NameKindForm), 0);
  NameRemove("alpha", NameKindForm);
  NameRemove("beta", NameKindField);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, before) << "names and entries are freed";
}

TEST_F(NameTableTest, InitEntersWordsFunctionsAndTheSharedNA) {
  NameTableInit();
  for (const char* word : {"Yes", "no", "TRUE", "false"}) {
    Moniker m = NameFind(word, NameKindReserved);
    ASSERT_NE(m, 0) << word;
    EXPECT_EQ(NameEntryPtr(m)->wValue, 0u);
  }
  EXPECT_EQ(NameFind("Otherwise", NameKindReserved), 0);
  int rows = 0;
  // The loop stops early at a row without a name. The later comparison of rows with
  // kFunctionLastRow therefore also proves that no row in between is empty and that the first row
  // is 1.
  for (int row = kFunctionFirstRow; row <= kFunctionLastRow && FunctionTable[row].pszName; ++row) {
    Moniker m = NameFind(FunctionTable[row].pszName, NameKindFunction);
    ASSERT_NE(m, 0) << FunctionTable[row].pszName;
    EXPECT_EQ(NameEntryPtr(m)->wExtra, row);
    ++rows;
  }
  EXPECT_EQ(rows, kFunctionLastRow);
  EXPECT_NE(NameFind("@btrvopen", NameKindFunction), 0);
  // The 4 are the reserved words checked above, so start-up enters nothing beyond them and the
  // functions.
  EXPECT_EQ(Count(), 4 + kFunctionLastRow);
  // The reading is taken after start-up, so the one-byte rise below can come only from the copy
  // that ValueNewNA returns. The caller owns that copy and frees it.
  std::int32_t data = MemoryUsage().lDataMemory;
  Moniker na = ValueNewNA();
  EXPECT_EQ(*static_cast<const unsigned char*>(MonikerPtr(na)), kTagNA);
  EXPECT_EQ(MemoryUsage().lDataMemory, data + 1) << "the copy is counted, the shared value is not";
  ValueFree(na);
}

TEST_F(NameTableTest, ResetKeepsOnlyWordsAndFunctions) {
  NameTableInit();
  // Both baselines are taken after start-up, so returning to them means that the words and
  // functions stayed while the three added entries gave back their memory.
  int permanent = Count();
  std::int32_t before = MemoryUsage().lMonikerUsage;
  NameFindOrAdd("Total", NameKindField, nullptr, 0, 0);
  NameFindOrAdd("Total", NameKindForm, nullptr, 0, 0);
  NameFindOrAdd("Orders", NameKindLink, nullptr, 0, 0);
  NameTableReset();
  EXPECT_EQ(Count(), permanent);
  EXPECT_EQ(NameFind("total", NameKindField), 0);
  EXPECT_EQ(NameFind("total", NameKindForm), 0);
  EXPECT_EQ(NameFind("orders", NameKindLink), 0);
  EXPECT_NE(NameFind("yes", NameKindReserved), 0);
  EXPECT_NE(NameFind("@INT", NameKindFunction), 0);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, before);
  // Leaving a scope at level 0 must neither make the level negative nor drop the permanent
  // entries.
  NameScopeLeave();
  EXPECT_EQ(NameTableNow().nScopeLevel, 0) << "the level never goes below 0";
  EXPECT_EQ(Count(), permanent);
}

TEST_F(NameTableTest, NullNamesAreInternalErrors) {
  // Each call reports its own code, and NameCompare has one for each argument, so the message
  // tells which pointer was null.
  EXPECT_DEATH(NameFind(nullptr, NameKindField), "54-233");
  EXPECT_DEATH(NameFindOrAdd(nullptr, NameKindField, nullptr, 0, 0), "54-107");
  EXPECT_DEATH(NameRemove(nullptr, NameKindField), "54-154");
  EXPECT_DEATH(NameCompare(nullptr, "a"), "54-273");
  EXPECT_DEATH(NameCompare("a", nullptr), "54-274");
}

}  // namespace
}  // namespace kw
