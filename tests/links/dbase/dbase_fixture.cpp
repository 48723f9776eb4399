/*
 * Sets up and checks the dBASE library around every test. SetUp notes the memory in use and then
 * starts the library, and TearDown ends it and expects the same figure, so a leak fails the test
 * that caused it. The helpers work on the current file and record.
 */
#include "tests/links/dbase/dbase_fixture.h"

#include <cstdlib>
#include <cstring>

#include "links/dbase/dbt_memo.h"
#include "model/core/moniker_heap.h"
#include "tests/test_util.h"

namespace dbtest {

void DbaseTest::SetUp() {
  LockedModelTest::SetUp();
  kw::DbfResetForTest();
  dir = kwtest::ScratchDir();
  // Must be read before DbfInit, or the library's own memory would count as the starting level.
  usageBefore = kw::MemoryUsage().lLocalUsage;
  ASSERT_EQ(kw::DbfInit(1, 1, 12, 1000, 0), 0);
  kw::DbfSetReadLockMode(2);
}

void DbaseTest::TearDown() {
  EXPECT_EQ(kw::DbfEnd(), 0);
  EXPECT_EQ(kw::MemoryUsage().lLocalUsage, usageBefore) << "the library returns all its memory";
  kw::DbfResetForTest();
  LockedModelTest::TearDown();
}

kw::Slot DbaseTest::Create(const std::string& name, const std::string& layout) {
  std::vector<kw::DbfFieldDesc> f = Fields(layout);
  kw::Slot s = kw::DbfCreate(Path(name).c_str(), static_cast<int>(f.size()), f.data(), false);
  EXPECT_NE(s, kw::kNoSlot) << name;
  return s;
}

void DbaseTest::Append(const std::vector<std::string>& values) {
  kw::DbfBlank();
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Fields are numbered from 1, the values from 0.
    kw::DbfFieldRefT ref = kw::DbfFieldByNumber(static_cast<int>(i) + 1);
    ASSERT_GE(ref, 0);
    char type = kw::DbfFieldType(ref);
    // Memo texts go to the memo file and numbers through a double. An empty number is written as
    // text instead, since strtod would turn it into 0.
    if (type == 'M')
      ASSERT_GE(kw::DbtWrite(ref, values[i].data(), values[i].size()), 0);
    else if ((type == 'N' || type == 'F') && !values[i].empty())
      ASSERT_EQ(kw::DbfPutDouble(ref, std::strtod(values[i].c_str(), nullptr)), 0);
    else
      ASSERT_EQ(kw::DbfPutText(ref, values[i].c_str()), 0);
  }
  ASSERT_EQ(kw::DbfAppend(), 0);
  // Releases what the append locked, so tests start without locks.
  ASSERT_EQ(kw::DbfUnlock(0), 0);
}

std::vector<unsigned> DbaseTest::Boxes() {
  std::vector<unsigned> ids;
  for (const plat::BoxRecord& b : env.boxes()) ids.push_back(b.id);
  // Cleared after reading, so each call reports only the boxes that came since the last one.
  env.ClearBoxes();
  return ids;
}

std::string DbaseTest::Field(const char* name) {
  char buf[300];
  kw::DbfFieldRefT ref = kw::DbfFieldRef(name);
  // An unknown or unreadable field gives "?", so a comparison fails visibly.
  if (ref < 0 || kw::DbfGetText(ref, buf, sizeof buf) < 0) return "?";
  return buf;
}

}  // namespace dbtest
