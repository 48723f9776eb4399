// The exports that move, search, write and index, through real files: the
// ends of tables, record numbers, searches by key, by field and through
// indexes with their scan modes, writes and what they refuse, callbacks, the
// snapshot and maintained secondary indexes with their handles, and keys
// added to and removed from whole tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/brelvcor.h"
#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/secondary_index.h"
#include "engine/table_file.h"
#include "engine/table_handle.h"
#include "engine/table_layout.h"
#include "tests/engine/engine_test_util.h"
#include "tests/test_util.h"

using namespace bvtest;

namespace {

class IndexApiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = kwtest::ScratchDir();
    // Shared tables: one task may open a table through several handles.
    ASSERT_EQ(BVWININIT("Tests", 2), 0);
  }
  void TearDown() override {
    BVEXIT();
    EngineTest::TearDown();
  }
  std::string Path(const char* name) const { return dir_ + name; }
  void Create(const char* name, std::vector<const char*> names, std::vector<const char*> types, int keys = 0) {
    ASSERT_EQ(BVTBLCREATE(Path(name).c_str(), static_cast<std::int16_t>(names.size()), names.data(), types.data()), 0);
    if (keys) {
      ASSERT_EQ(BVKEYADD(Path(name).c_str(), static_cast<std::int16_t>(keys), nullptr, 0), 0);
    }
  }
  std::int16_t Open(const char* name, int indexField = 0, int save = 0, int* rc = nullptr) {
    std::int16_t t = 0;
    int r = BVTBLOPEN(Path(name).c_str(), &t, static_cast<std::int16_t>(indexField), static_cast<std::int16_t>(save));
    if (rc) {
      *rc = r;
    } else {
      EXPECT_EQ(r, 0);
    }
    return t;
  }
  std::int16_t Buffer(std::int16_t table) {
    std::int16_t r = 0;
    EXPECT_EQ(BVRECBUFOPEN(table, &r), 0);
    return r;
  }
  // Puts texts into the alpha fields of the buffer, from field 1 on.
  void Put(std::int16_t rec, std::vector<const char*> texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      ASSERT_EQ(BVPUTALPHA(rec, static_cast<std::int16_t>(i + 1), texts[i]), 0);
  }
  std::string Get(std::int16_t rec, int field = 1) {
    char buf[256];
    EXPECT_EQ(BVGETALPHA(rec, static_cast<std::int16_t>(field), sizeof buf, buf), 0);
    return buf;
  }
  // The current record's first field through the handle.
  std::string At(std::int16_t table, int field = 1) {
    std::int16_t r = Buffer(table);
    EXPECT_EQ(BVRECGET(table, r), 0);
    std::string s = Get(r, field);
    BVRECBUFCLOSE(r);
    return s;
  }
  std::int32_t Number(std::int16_t table) {
    std::int32_t n = 0;
    EXPECT_EQ(BVRECNUM(table, &n), 0);
    return n;
  }
  void Append(std::int16_t table, std::vector<const char*> texts) {
    std::int16_t r = Buffer(table);
    Put(r, texts);
    ASSERT_EQ(BVRECAPPEND(table, r), 0);
    BVRECBUFCLOSE(r);
  }
  // Every record's field in the handle's order, from the first. A handle whose
  // record another handle deleted hears of it once (50) before it moves.
  std::vector<std::string> Walk(std::int16_t table, int field = 1) {
    std::vector<std::string> out;
    int rc = BVRECFIRST(table);
    if (rc == 50) rc = BVRECFIRST(table);
    if (rc != 0) return out;
    do out.push_back(At(table, field));
    while (BVRECNEXT(table) == 0);
    return out;
  }
  std::string dir_;
};

TEST_F(IndexApiTest, MovesStopAtTheEndsOfKeyedAndUnkeyedTables) {
  for (int keys : {0, 1}) {
    SCOPED_TRACE(keys ? "keyed" : "unkeyed");
    const char* name = keys ? "K" : "U";
    Create(name, {"Name"}, {"A8"}, keys);
    std::int16_t t = Open(name);
    EXPECT_EQ(BVRECFIRST(t), 105);
    EXPECT_EQ(BVRECLAST(t), 105);
    EXPECT_EQ(BVRECNEXT(t), 105);
    EXPECT_EQ(BVRECPREV(t), 105);
    EXPECT_EQ(BVRECGOTO(t, 1), 31);
    for (const char* n : {"a", "b", "c"}) Append(t, {n});
    ASSERT_EQ(BVRECLAST(t), 0);
    EXPECT_EQ(BVRECNEXT(t), 101);
    EXPECT_EQ(At(t), "c") << "the handle stays on the last record";
    EXPECT_EQ(Number(t), 3);
    ASSERT_EQ(BVRECFIRST(t), 0);
    EXPECT_EQ(BVRECPREV(t), 102);
    EXPECT_EQ(At(t), "a");
    EXPECT_EQ(BVRECGOTO(t, 0), 31);
    EXPECT_EQ(BVRECGOTO(t, 4), 31);
    ASSERT_EQ(BVRECGOTO(t, 2), 0);
    EXPECT_EQ(At(t), "b");
    EXPECT_EQ(Walk(t), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(BVTBLCLOSE(t), 0);
  }
}

TEST_F(IndexApiTest, SearchesOfAKeyedTableByModeAndValue) {
  Create("K", {"Key", "Sub", "Name"}, {"A4", "A4", "A8"}, 2);
  std::int16_t t = Open("K");
  for (const char* k : {"b", "d", "f"}) {
    Append(t, {k, "1", "one"});
    Append(t, {k, "2", "two"});
  }
  std::int16_t r = Buffer(t);
  struct Case {
    const char* key;
    const char* sub;  // null: search the first field only
    int mode;
    bool byField;
    int code;
    const char* key2;  // where the handle stands afterwards
    const char* sub2;
  } cases[] = {
      {"d", "2", 0, false, 0, "d", "2"},
      {"d", nullptr, 0, false, 0, "d", "1"},    // a leading part of the key: its first record
      {"d", nullptr, 1, false, 0, "d", "2"},    // after the current record: the next one of d
      {"d", "2", 1, false, 89, "d", "2"},       // keys are unique: nothing after the current one
      {"c", nullptr, 0, false, 89, "d", "2"},   // exact: the handle stays
      {"c", nullptr, 2, false, 89, "d", "1"},   // closest: the first greater record
      {"z", nullptr, 2, false, 101, "f", "2"},  // beyond every record: the last, 101
      {"a", nullptr, 2, true, 89, "b", "1"},
      {"e", nullptr, 2, true, 89, "f", "1"},
      {"b", nullptr, 0, true, 0, "b", "1"},
      {"f", nullptr, 3, true, 33, "b", "1"},    // after the current one and closest, by field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.sub ? c.sub : "") + " mode " + std::to_string(c.mode));
    ASSERT_EQ(BVRECBUFEMPTY(r), 0);
    Put(r, {c.key, c.sub ? c.sub : ""});
    int rc = c.byField ? BVSRCHFLD(t, r, 1, static_cast<std::int16_t>(c.mode))
                       : BVSRCHKEY(t, r, c.sub ? 2 : 1, static_cast<std::int16_t>(c.mode));
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(At(t, 1), c.key2);
    EXPECT_EQ(At(t, 2), c.sub2);
  }
  EXPECT_EQ(BVSRCHKEY(t, r, 0, 0), 75);
  EXPECT_EQ(BVSRCHKEY(t, r, 4, 0), 75);
  EXPECT_EQ(BVSRCHFLD(t, r, 4, 0), 75);
}

TEST_F(IndexApiTest, UnkeyedTablesAreSearchedExactlyRecordByRecord) {
  Create("U", {"Name", "Town"}, {"A8", "A8"});
  std::int16_t t = Open("U");
  for (auto p : std::vector<std::pair<const char*, const char*>>{{"c", "x"}, {"a", "y"}, {"c", "z"}, {"b", "y"}})
    Append(t, {p.first, p.second});
  std::int16_t r = Buffer(t);
  Put(r, {"c"});
  ASSERT_EQ(BVRECGOTO(t, 2), 0);
  ASSERT_EQ(BVSRCHFLD(t, r, 1, 0), 0);
  EXPECT_EQ(Number(t), 1);
  ASSERT_EQ(BVSRCHFLD(t, r, 1, 1), 0) << "after the current record";
  EXPECT_EQ(Number(t), 3);
  EXPECT_EQ(BVSRCHFLD(t, r, 1, 1), 89);
  EXPECT_EQ(Number(t), 3) << "a failed search leaves the handle where it was";
  Put(r, {"bb"});
  EXPECT_EQ(BVSRCHFLD(t, r, 1, 2), 89) << "the closest bit means nothing without a key";
  EXPECT_EQ(Number(t), 3);
  Put(r, {"b"});
  EXPECT_EQ(BVSRCHFLD(t, r, 1, 3), 33) << "after the current one and closest, even without a key";
  EXPECT_EQ(Number(t), 3);
  Put(r, {"b", "y"});
  ASSERT_EQ(BVSRCHKEY(t, r, 2, 0), 0);
  EXPECT_EQ(Number(t), 4);
  Put(r, {"x", "y"});
  ASSERT_EQ(BVSRCHFLD(t, r, 2, 0), 0);
  EXPECT_EQ(Number(t), 2);
}

TEST_F(IndexApiTest, WritesRefuseWhatTheyMust) {
  Create("K", {"Key", "Name"}, {"A4", "A8"}, 1);
  Create("O", {"Key"}, {"A4"});
  std::int16_t t = Open("K"), o = Open("O");
  std::int16_t r = Buffer(t), foreign = Buffer(o);
  EXPECT_EQ(BVRECDELETE(t), 105);
  EXPECT_EQ(BVRECUPDATE(t, r), 105);
  Put(r, {"a", "one"});
  ASSERT_EQ(BVRECAPPEND(t, r), 0);
  Put(r, {"b", "two"});
  ASSERT_EQ(BVRECINSERT(t, r), 0);
  EXPECT_EQ(BVRECAPPEND(t, foreign), 104);
  EXPECT_EQ(BVRECAPPEND(t, 999), 104);
  Put(r, {"a", "other"});
  EXPECT_EQ(BVRECAPPEND(t, r), 97);
  EXPECT_EQ(BVRECINSERT(t, r), 97);
  EXPECT_EQ(At(t), "b") << "the handle is back on its record";
  EXPECT_EQ(BVRECUPDATE(t, r), 97) << "an update onto an existing key";
  Put(r, {"b", "changed"});
  EXPECT_EQ(BVRECUPDATE(t, r), 0) << "an update that keeps its key";
  EXPECT_EQ(At(t, 2), "changed");
  std::int32_t n = 0;
  ASSERT_EQ(BVTBLNRECS(t, &n), 0);
  EXPECT_EQ(n, 2);
  // A write-protected table refuses every write.
  bv::Slot((t & 0xFF) - 1)->header->img.set8(bv::hdr::kWriteProtect, 1);
  EXPECT_EQ(BVRECAPPEND(t, r), 22);
  EXPECT_EQ(BVRECDELETE(t), 22);
  bv::Slot((t & 0xFF) - 1)->header->img.set8(bv::hdr::kWriteProtect, 0);
  EXPECT_EQ(BVRECDELETE(t), 0);
  EXPECT_EQ(BVRECDELETE(t), 0);
  EXPECT_EQ(BVRECDELETE(t), 105);
  EXPECT_EQ(BVRECDELETE(0), 76);
}

std::vector<std::pair<int, int>> g_calls;  // (table handle, operation)
std::int16_t g_nested = -1, g_nestedCode = -1;

std::int16_t Record(std::int16_t table, std::int16_t op, std::int32_t, std::int32_t) {
  g_calls.emplace_back(table, op);
  g_nested = BVRECFIRST(table);
  g_nestedCode = BVERRCODE();
  return 0;
}

std::int16_t g_seekFrom = 0, g_seekTo = 0;

std::int16_t SeekOnChange(std::int16_t, std::int16_t op, std::int32_t zero, std::int32_t recordNumber) {
  EXPECT_EQ(op, 4);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(recordNumber, 1) << "the inserted record's number comes last";
  EXPECT_EQ(BVRECSEEK(g_seekFrom, g_seekTo), 0);
  return 0;
}

// A callback that moves a handle the change has not reached yet (one opened
// later) onto one it has: the moved handle stands where the other one does,
// corrected once.
TEST_F(IndexApiTest, ACallbackSeekingAHandleLeavesItOnTheRecordOfTheOther) {
  for (int keys : {0, 1}) {
    SCOPED_TRACE(keys ? "keyed" : "unkeyed");
    const char* name = keys ? "SEEKK" : "SEEKU";
    Create(name, {"Key"}, {"A4"}, keys);
    std::int16_t a = Open(name), w = Open(name), c = Open(name);
    for (const char* k : {"b", "d", "f", "h"}) Append(w, {k});
    ASSERT_EQ(BVRECGOTO(a, 3), 0);
    ASSERT_EQ(BVRECGOTO(c, 1), 0);
    g_seekFrom = a;
    g_seekTo = c;
    ASSERT_EQ(BVSETUPDCALLBACK(a, SeekOnChange, 3), 0);
    ASSERT_EQ(BVRECFIRST(w), 0);
    std::int16_t r = Buffer(w);
    Put(r, {"a"});
    ASSERT_EQ(BVRECINSERT(w, r), 0);
    EXPECT_EQ(At(a), "f");
    EXPECT_EQ(Number(a), 4);
    EXPECT_EQ(At(c), "f");
    EXPECT_EQ(Number(c), 4);
    for (std::int16_t t : {a, w, c}) EXPECT_EQ(BVTBLCLOSE(t), 0);
  }
}

TEST_F(IndexApiTest, CallbacksSeeTheChangesTheirModeAsksForAndCannotCallBack) {
  Create("K", {"Key", "Name"}, {"A4", "A8"}, 1);
  std::int16_t a = Open("K"), b = Open("K");
  for (const char* k : {"b", "d"}) Append(a, {k});
  ASSERT_EQ(BVSETUPDCALLBACK(a, Record, 2), 0);
  ASSERT_EQ(BVSETUPDCALLBACK(b, Record, 3), 0);
  std::int16_t r = Buffer(a);
  ASSERT_EQ(BVRECFIRST(a), 0);
  g_calls.clear();
  Put(r, {"b", "same key"});
  ASSERT_EQ(BVRECUPDATE(a, r), 0);
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{b, 2}})) << "mode 2 skips its own updates";
  EXPECT_EQ(g_nested, 79) << "a call back into the engine from a callback";
  EXPECT_EQ(g_nestedCode, 79) << "and BVERRCODE there tells it";
  EXPECT_EQ(BVERRCODE(), 0) << "the outer call's code after it";
  g_calls.clear();
  Put(r, {"c", "moved"});
  ASSERT_EQ(BVRECUPDATE(a, r), 0);
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{a, 3}, {b, 3}, {a, 4}, {b, 4}}));
  EXPECT_EQ(At(a, 2), "moved") << "the outer call went on";
  EXPECT_EQ(Walk(b), (std::vector<std::string>{"c", "d"}));
  ASSERT_EQ(BVSETUPDCALLBACK(a, Record, 1), 0);
  ASSERT_EQ(BVSETUPDCALLBACK(b, nullptr, 0), 0);
  g_calls.clear();
  ASSERT_EQ(BVRECLAST(a), 0);
  ASSERT_EQ(BVRECDELETE(a), 0);
  EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{a, 3}})) << "mode 1: only its own changes";
}

TEST_F(IndexApiTest, HandlesOnOneTableFollowEachOthersChanges) {
  Create("K", {"Key"}, {"A4"}, 1);
  std::int16_t a = Open("K"), b = Open("K");
  for (const char* k : {"b", "d", "f"}) Append(a, {k});
  ASSERT_EQ(BVRECGOTO(b, 2), 0);  // d
  std::int16_t r = Buffer(a);
  Put(r, {"a"});
  ASSERT_EQ(BVRECINSERT(a, r), 0);
  EXPECT_EQ(Number(b), 3) << "an insert before it: b finds its record again";
  EXPECT_EQ(At(b), "d");
  ASSERT_EQ(BVRECGOTO(a, 3), 0);
  ASSERT_EQ(BVRECDELETE(a), 0);
  std::int16_t rb = Buffer(b);
  EXPECT_EQ(BVRECGET(b, rb), 50) << "its record was deleted through the other handle";
  EXPECT_EQ(BVRECGET(b, rb), 0);
  EXPECT_EQ(Get(rb), "f");
}

// A seek hands over the record the first handle is on, even while that
// handle must still find it again after another handle's write.
TEST_F(IndexApiTest, SeekOnAKeyedTableTakesTheFirstHandlesRecord) {
  Create("K", {"Key"}, {"A4"}, 1);
  std::int16_t a = Open("K"), b = Open("K"), c = Open("K");
  for (const char* k : {"b", "d", "f", "h"}) Append(c, {k});
  ASSERT_EQ(BVRECGOTO(a, 2), 0);  // d
  ASSERT_EQ(BVRECSEEK(a, b), 0);
  EXPECT_EQ(At(b), "d");
  ASSERT_EQ(BVRECNEXT(b), 0);
  EXPECT_EQ(At(b), "f");
  EXPECT_EQ(At(a), "d") << "the seek copied the position, the handles stay apart";
  // An insert before a: a's place in its block moved on by one record.
  std::int16_t r = Buffer(c);
  Put(r, {"a"});
  ASSERT_EQ(BVRECINSERT(c, r), 0);
  ASSERT_EQ(BVRECSEEK(a, b), 0);
  EXPECT_EQ(At(b), "d");
  EXPECT_EQ(Number(b), 3);
  EXPECT_EQ(At(a), "d");
  // The same with a second handle that never moved (it holds no key yet).
  std::int16_t d = Open("K");
  Put(r, {"c"});
  ASSERT_EQ(BVRECINSERT(c, r), 0);
  ASSERT_EQ(BVRECSEEK(a, d), 0);
  EXPECT_EQ(At(d), "d");
  EXPECT_EQ(Number(d), 4);
  // And a second handle whose own record went meanwhile.
  ASSERT_EQ(BVRECGOTO(d, 1), 0);  // a
  ASSERT_EQ(BVRECFIRST(c), 0);
  ASSERT_EQ(BVRECDELETE(c), 0);
  ASSERT_EQ(BVRECSEEK(a, d), 0);
  EXPECT_EQ(At(d), "d");
  EXPECT_EQ(Number(d), 3);
}

// A handle that stood on an empty table meets the records another handle
// wrote: it reads the first of them, in either kind of table.
TEST_F(IndexApiTest, AHandleOnAnEmptyTableReadsWhatAnotherHandleAppended) {
  for (int keys : {0, 1}) {
    SCOPED_TRACE(keys ? "keyed" : "unkeyed");
    const char* name = keys ? "EK" : "EU";
    Create(name, {"Name"}, {"A8"}, keys);
    std::int16_t a = Open(name), b = Open(name);
    Append(a, {"x"});
    Append(a, {"y"});
    EXPECT_EQ(At(b), "x");
    EXPECT_EQ(Number(b), 1);
    EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
    EXPECT_EQ(Walk(b), (std::vector<std::string>{"x", "y"}));
    // Its record, the last one, deleted through the other handle: it goes on
    // from the new last record.
    ASSERT_EQ(BVRECLAST(a), 0);
    ASSERT_EQ(BVRECDELETE(a), 0);
    std::int16_t rb = Buffer(b);
    int rc = BVRECGET(b, rb);
    EXPECT_TRUE(rc == 0 || rc == 50) << rc;
    if (rc == 50) rc = BVRECGET(b, rb);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(rb), "x");
    EXPECT_EQ(Number(b), 1);
    // Emptied and written again: the same (keyed, it hears once that its
    // record went).
    ASSERT_EQ(BVRECDELETE(a), 0);
    Append(a, {"z"});
    rc = BVRECGET(b, rb);
    if (keys && rc == 50) rc = BVRECGET(b, rb);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(rb), "z");
    EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
    BVRECBUFCLOSE(rb);
    ASSERT_EQ(BVTBLCLOSE(a), 0);
    ASSERT_EQ(BVTBLCLOSE(b), 0);
  }
}

TEST_F(IndexApiTest, SaveEveryChangeLeavesTheDataOnDisk) {
  Create("K", {"Key"}, {"A4"}, 1);
  std::int16_t t = Open("K", 0, 1);
  Append(t, {"x"});
  std::string db = kwtest::ReadFileBytes(Path("K.DB"));
  ASSERT_GE(db.size(), 2048u);
  EXPECT_EQ(bv::GetU32(reinterpret_cast<const std::uint8_t*>(db.data()) + bv::hdr::kRecordCount), 1u);
  bv::TableHeader* h = bv::Slot((t & 0xFF) - 1)->header;
  EXPECT_EQ(h->fileNumber, bv::kFileClosed);
  EXPECT_FALSE(h->dirty);
}

TEST_F(IndexApiTest, SnapshotIndexOrdersAHandleUntilTheTableChanges) {
  Create("U", {"Name", "Town"}, {"A8", "A8"});
  std::int16_t t = Open("U");
  for (auto p : std::vector<std::pair<const char*, const char*>>{{"d", "y"}, {"a", "z"}, {"c", "x"}, {"b", "x"}})
    Append(t, {p.first, p.second});
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(Path("U").c_str(), 1, town, 1), 0);
  EXPECT_TRUE(bv::FileExists(Path("U.X02").c_str()));
  EXPECT_TRUE(bv::FileExists(Path("U.Y02").c_str()));
  t = Open("U");
  int rc = 0;
  std::int16_t x = Open("U", 2, 0, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(x & 0xFF, t + 1) << "a slot of its own";
  EXPECT_EQ(x >> 8, 2);
  // The index's order: by town, equal towns in table order.
  EXPECT_EQ(Walk(x, 1), (std::vector<std::string>{"c", "b", "d", "a"}));
  EXPECT_EQ(Number(x), 4);
  std::int16_t r = Buffer(x);
  Put(r, {"e", "w"});
  EXPECT_EQ(BVRECAPPEND(x, r), 136);
  EXPECT_EQ(BVRECDELETE(x), 136);
  // Searches on the town through the index handle, the equal ones in table order.
  Put(r, {"", "x"});
  ASSERT_EQ(BVSRCHFLD(x, r, 2, 0), 0);
  EXPECT_EQ(At(x), "c");
  ASSERT_EQ(BVSRCHFLD(x, r, 2, 1), 0);
  EXPECT_EQ(At(x), "b");
  EXPECT_EQ(BVSRCHFLD(x, r, 2, 1), 89);
  EXPECT_EQ(BVSRCHFLD(x, r, 1, 0), 33) << "the index handle serves its own field only";
  ASSERT_EQ(BVTBLCLOSE(x), 0);
  // Any change makes the snapshot out of date for handles...
  Append(t, {"e", "w"});
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  x = Open("U", 2, 0, &rc);
  EXPECT_EQ(rc, 96);
  EXPECT_EQ(x, 0);
  // ...and a search on the field rebuilds it.
  t = Open("U");
  std::int16_t rt = Buffer(t);
  Put(rt, {"", "w"});
  ASSERT_EQ(BVSRCHFLD(t, rt, 2, 0), 0);
  EXPECT_EQ(At(t), "e");
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  x = Open("U", 2, 0, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Walk(x, 1), (std::vector<std::string>{"e", "c", "b", "d", "a"}));
}

// Two handles in one order: the table's key order (plain handles), a
// maintained index and a snapshot index. Each keeps a cursor of its own: they
// move and search apart, and a write through one leaves the other on its record.
TEST_F(IndexApiTest, TwoHandlesInOneOrderKeepTheirOwnPositions) {
  struct Case {
    const char* what;
    int keys;         // primary key fields of the table
    int indexField;   // 0: plain handles in key order
    bool maintained;
  };
  for (const Case& c : {Case{"key order", 1, 0, false}, Case{"maintained index", 1, 2, true},
                        Case{"snapshot index", 0, 2, false}}) {
    SCOPED_TRACE(c.what);
    std::string name = std::string("H") + std::to_string(c.indexField) + (c.maintained ? "M" : "S");
    Create(name.c_str(), {"Id", "Town"}, {"A4", "A4"}, c.keys);
    std::int16_t t = Open(name.c_str());
    // Town order differs from id order; in key order the ids are 1..6.
    for (auto p : std::vector<std::pair<const char*, const char*>>{
             {"1", "f"}, {"2", "b"}, {"3", "d"}, {"4", "a"}, {"5", "e"}, {"6", "c"}})
      Append(t, {p.first, p.second});
    if (c.indexField) {
      ASSERT_EQ(BVTBLCLOSE(t), 0);
      const std::int16_t town[] = {2};
      ASSERT_EQ(BVKEYADD(Path(name.c_str()).c_str(), 1, town, c.maintained ? 2 : 1), 0);
      t = Open(name.c_str());
    }
    int rc = 0;
    std::int16_t a = Open(name.c_str(), c.indexField, 0, &rc);
    ASSERT_EQ(rc, 0);
    std::int16_t b = Open(name.c_str(), c.indexField, 0, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(a, b);
    // The order both walk: ids by town for the indexes.
    std::vector<std::string> order = c.indexField ? std::vector<std::string>{"4", "2", "6", "3", "5", "1"}
                                                  : std::vector<std::string>{"1", "2", "3", "4", "5", "6"};
    // Moves.
    ASSERT_EQ(BVRECFIRST(a), 0);
    ASSERT_EQ(BVRECLAST(b), 0);
    ASSERT_EQ(BVRECNEXT(a), 0);
    EXPECT_EQ(At(a), order[1]);
    EXPECT_EQ(At(b), order[5]) << "b stays where it went";
    ASSERT_EQ(BVRECPREV(b), 0);
    EXPECT_EQ(At(a), order[1]) << "a stays where it went";
    EXPECT_EQ(At(b), order[4]);
    ASSERT_EQ(BVRECGOTO(b, 3), 0);
    EXPECT_EQ(Number(a), 2);
    EXPECT_EQ(Number(b), 3);
    EXPECT_EQ(At(b), order[2]);
    // Searches: on the order's own field, each handle on what it found.
    std::int16_t r = Buffer(t);
    int field = c.indexField ? c.indexField : 1;
    Put(r, {"5", "e"});
    ASSERT_EQ(BVSRCHFLD(a, r, static_cast<std::int16_t>(field), 0), 0);
    EXPECT_EQ(At(a), "5");
    EXPECT_EQ(At(b), order[2]) << "a search through a does not move b";
    Put(r, {"4", "a"});
    ASSERT_EQ(BVSRCHFLD(b, r, static_cast<std::int16_t>(field), 0), 0);
    EXPECT_EQ(At(b), "4");
    EXPECT_EQ(At(a), "5");
    EXPECT_EQ(Walk(a), order);
    EXPECT_EQ(At(b), "4") << "a walk through a does not move b";
    if (c.indexField && !c.maintained) {
      // Snapshot handles do not write; a write through the table ends both.
      EXPECT_EQ(BVRECDELETE(a), 136);
      Put(r, {"7", "g"});
      ASSERT_EQ(BVRECAPPEND(t, r), 0);
      EXPECT_EQ(BVRECNEXT(a), 96);
      EXPECT_EQ(BVRECNEXT(b), 96);
    } else {
      // Writes through a: b stays on its record.
      ASSERT_EQ(BVRECGOTO(b, 4), 0);
      std::string onB = At(b);  // "3" (town d) or "4"
      Put(r, {"0", "0"});       // before every record in either order
      ASSERT_EQ(BVRECINSERT(a, r), 0);
      EXPECT_EQ(At(a), "0");
      EXPECT_EQ(At(b), onB) << "an insert before b";
      EXPECT_EQ(Number(b), 5);
      ASSERT_EQ(BVRECFIRST(a), 0);
      ASSERT_EQ(BVRECDELETE(a), 0);  // the "0" just inserted
      EXPECT_EQ(At(b), onB) << "a delete before b";
      EXPECT_EQ(Number(b), 4);
      // An update through a of a record after b that keeps its place.
      ASSERT_EQ(BVRECLAST(a), 0);
      std::string last = At(a);
      Put(r, {last.c_str(), c.indexField ? "f" : "z"});
      ASSERT_EQ(BVRECUPDATE(a, r), 0);
      EXPECT_EQ(At(b), onB) << "an update after b";
      EXPECT_EQ(Number(b), 4);
      // b's own record deleted through a: b hears of it once, then goes on.
      std::int16_t rb = Buffer(b);
      ASSERT_EQ(BVRECGET(b, rb), 0);
      ASSERT_EQ(BVSRCHFLD(a, rb, static_cast<std::int16_t>(field), 0), 0);
      ASSERT_EQ(At(a), onB);
      ASSERT_EQ(BVRECDELETE(a), 0);
      EXPECT_EQ(BVRECGET(b, rb), 50);
      std::vector<std::string> left = order;
      left.erase(std::find(left.begin(), left.end(), onB));
      EXPECT_EQ(Walk(b), left);
      EXPECT_EQ(Walk(a), left);
      BVRECBUFCLOSE(rb);
    }
    BVRECBUFCLOSE(r);
    ASSERT_EQ(BVTBLCLOSE(a), 0);
    ASSERT_EQ(BVTBLCLOSE(b), 0);
    ASSERT_EQ(BVTBLCLOSE(t), 0);
  }
}

TEST_F(IndexApiTest, AnIndexStaysOutOfDateAfter255Changes) {
  Create("U", {"Name"}, {"A8"});
  std::int16_t t = Open("U");
  Append(t, {"a"});
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  const std::int16_t name[] = {1};
  ASSERT_EQ(BVKEYADD(Path("U").c_str(), 1, name, 1), 0);
  t = Open("U");
  std::int16_t r = Buffer(t);
  Put(r, {"b"});
  // Every saved change moves the one-byte change count on; 255 bring it back.
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(BVRECUPDATE(t, r), 0);
    ASSERT_EQ(BVSAVE(), 0);
  }
  int rc = 0;
  EXPECT_EQ(Open("U", 1, 0, &rc), 0);
  EXPECT_EQ(rc, 96);
}

TEST_F(IndexApiTest, MaintainedIndexFollowsEveryWriteAgainstAModel) {
  Create("K", {"Id", "Town", "Note"}, {"A6", "A10", "A200"}, 1);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(Path("K").c_str(), 1, town, 2), 0);
  std::int16_t t = Open("K");
  int rc = 0;
  std::int16_t x = Open("K", 2, 0, &rc);
  ASSERT_EQ(rc, 0);
  std::int16_t r = Buffer(t);
  std::map<std::string, std::string> rows;  // id -> town
  std::mt19937 rng(3);
  int ops = 0;
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    char id[8], tw[8];
    std::snprintf(id, sizeof id, "%04u", static_cast<unsigned>(rng() % 300));
    std::snprintf(tw, sizeof tw, "t%02u", static_cast<unsigned>(rng() % 20));
    unsigned op = rng() % 3;
    Put(r, {id});
    bool exists = rows.count(id) > 0;
    if (op == 0 || !exists) {
      Put(r, {id, tw, "note"});
      EXPECT_EQ(BVRECAPPEND(t, r), exists ? 97 : 0);
      if (!exists) rows[id] = tw;
    } else {
      ASSERT_EQ(BVSRCHKEY(t, r, 1, 0), 0);
      if (op == 1) {
        Put(r, {id, tw, "moved"});
        ASSERT_EQ(BVRECUPDATE(t, r), 0);
        rows[id] = tw;
      } else {
        ASSERT_EQ(BVRECDELETE(t), 0);
        rows.erase(id);
      }
    }
    ++ops;
    if (step % 50 == 0 || step == 1499) {
      // The index handle walks the records by town, then id.
      std::vector<std::pair<std::string, std::string>> want;
      for (auto& [k, v] : rows) want.emplace_back(v, k);
      std::sort(want.begin(), want.end());
      std::vector<std::string> ids;
      for (auto& w : want) ids.push_back(w.second);
      ASSERT_EQ(Walk(x, 1), ids);
    }
  }
  std::printf("[ model ] %d maintained-index writes checked\n", ops);
  // A search on the town through the plain handle uses the index.
  Put(r, {"", rows.begin()->second.c_str()});
  ASSERT_EQ(BVSRCHFLD(t, r, 2, 0), 0);
  EXPECT_EQ(At(t, 2), rows.begin()->second);
  // Closed and opened again, the index is still in step.
  ASSERT_EQ(BVTBLCLOSE(x), 0);
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  x = Open("K", 2, 0, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Walk(x).size(), rows.size());
}

// A maintained index that was out of date when a handle opened its table, and
// that a search made whole again: a handle opened later keeps it, and so
// does the earlier one, so that the index never misses a record that comes
// to be counted in step.
TEST_F(IndexApiTest, AMaintainedIndexRebuiltWhileHandlesAreOpenIsKeptByEveryHandle) {
  Create("K", {"Id", "Town"}, {"A4", "A4"}, 1);
  std::int16_t t = Open("K");
  for (auto p : std::vector<std::pair<const char*, const char*>>{{"1", "b"}, {"2", "a"}}) Append(t, {p.first, p.second});
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(Path("K").c_str(), 1, town, 2), 0);
  // As a build that did not finish leaves it.
  std::string x02 = kwtest::ReadFileBytes(Path("K.X02"));
  ASSERT_GT(x02.size(), 48u);
  x02[bv::hdr::kMaintStamp] = static_cast<char>(bv::kInvalidStamp);
  kwtest::WriteFileBytes(Path("K.X02"), x02);
  std::int16_t a = Open("K");
  std::int16_t r = Buffer(a);
  Put(r, {"", "a"});
  ASSERT_EQ(BVSRCHFLD(a, r, 2, 0), 0) << "the search rebuilds the index";
  EXPECT_EQ(At(a), "2");
  int rc = 0;
  std::int16_t x = Open("K", 2, 0, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Walk(x), (std::vector<std::string>{"2", "1"}));
  // Writes through the handle opened first.
  Put(r, {"3", "c"});
  ASSERT_EQ(BVRECAPPEND(a, r), 0);
  Put(r, {"1", "d"});
  ASSERT_EQ(BVSRCHKEY(a, r, 1, 0), 0);
  ASSERT_EQ(BVRECUPDATE(a, r), 0);
  ASSERT_EQ(BVSAVE(), 0);
  EXPECT_EQ(Walk(x), (std::vector<std::string>{"2", "3", "1"}));
  ASSERT_EQ(BVTBLCLOSE(x), 0);
  ASSERT_EQ(BVTBLCLOSE(a), 0);
  x = Open("K", 2, 0, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Walk(x), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_EQ(Walk(x, 2), (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(IndexApiTest, AnIndexedSearchComparesEverySearchedByteAndUsesTheFieldsOwnIndex) {
  Create("U", {"Name", "Town"}, {"A8", "A8"});
  std::int16_t t = Open("U");
  for (auto p : std::vector<std::pair<const char*, const char*>>{{"x", "1"}, {"x", "2"}, {"y", "2"}})
    Append(t, {p.first, p.second});
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  const std::int16_t name[] = {1};
  ASSERT_EQ(BVKEYADD(Path("U").c_str(), 1, name, 1), 0);
  t = Open("U");
  std::int16_t r = Buffer(t);
  Put(r, {"x", "2"});
  ASSERT_EQ(BVSRCHKEY(t, r, 2, 0), 0) << "both fields match, not only the indexed one";
  EXPECT_EQ(Number(t), 2);
  Put(r, {"y", "2"});
  ASSERT_EQ(BVSRCHFLD(t, r, 2, 0), 0) << "field 2 has no index of its own: read record by record";
  EXPECT_EQ(Number(t), 2);
  Put(r, {"x", "3"});
  EXPECT_EQ(BVSRCHKEY(t, r, 2, 0), 89);
  EXPECT_EQ(Number(t), 2);
}

TEST_F(IndexApiTest, KeysAddedAndRemovedKeepEveryRecordAndTheIndexes) {
  Create("T", {"Key", "Name"}, {"A4", "A8"});
  std::int16_t t = Open("T");
  for (auto p : std::vector<std::pair<const char*, const char*>>{{"c", "3"}, {"a", "1"}, {"b", "2"}, {"a", "9"}})
    Append(t, {p.first, p.second});
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  std::string before = kwtest::ReadFileBytes(Path("T.DB"));
  // Two records share the key to be: refused, the table as it was.
  EXPECT_EQ(BVKEYADD(Path("T").c_str(), 1, nullptr, 0), 97);
  EXPECT_EQ(kwtest::ReadFileBytes(Path("T.DB")), before);
  EXPECT_FALSE(bv::FileExists(Path("T.BV").c_str()));
  t = Open("T");
  ASSERT_EQ(BVRECLAST(t), 0);
  ASSERT_EQ(BVRECDELETE(t), 0);
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  const std::int16_t name[] = {2};
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, name, 1), 0);
  kwtest::WriteFileBytes(Path("T.SET"), "zset");
  EXPECT_EQ(BVKEYADD(Path("T").c_str(), 0, nullptr, 0), 31);
  EXPECT_EQ(BVKEYADD(Path("T").c_str(), 3, nullptr, 0), 31);
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, nullptr, 0), 0);
  EXPECT_TRUE(bv::FileExists(Path("T.BV").c_str()));
  EXPECT_EQ(BVKEYADD(Path("T").c_str(), 1, nullptr, 0), 94);
  t = Open("T");
  std::int16_t k = 0;
  ASSERT_EQ(BVKEYNFLDS(t, &k), 0);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  std::string set = kwtest::ReadFileBytes(Path("T.SET"));
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(set.substr(1), "set") << "companions stay, their first byte stamped";
  // The snapshot index was rebuilt on the keyed table.
  int rc = 0;
  std::int16_t x = Open("T", 2, 0, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Walk(x, 2), (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_EQ(BVTBLCLOSE(x), 0);
  // Removing the key keeps the records in key order.
  ASSERT_EQ(BVKEYDROP(Path("T").c_str(), 0), 0);
  EXPECT_FALSE(bv::FileExists(Path("T.BV").c_str()));
  EXPECT_EQ(BVKEYDROP(Path("T").c_str(), 0), 95);
  t = Open("T");
  ASSERT_EQ(BVKEYNFLDS(t, &k), 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  ASSERT_EQ(BVKEYDROP(Path("T").c_str(), 2), 0);
  EXPECT_FALSE(bv::FileExists(Path("T.X02").c_str()));
  EXPECT_EQ(BVKEYDROP(Path("T").c_str(), 2), 121);
  EXPECT_EQ(BVKEYDROP(Path("T").c_str(), 3), 31);
}

TEST_F(IndexApiTest, AKeyAddedWhereTheTemporaryTableIsOnAnotherDriveLosesNothingWhenItsCopyFails) {
  // The table on drive C:, the temporary tables in the current folder on Z:
  // (natively every drive is the one root, yet the engine sees two drives).
  dir_ = "C" + dir_.substr(1);
  for (std::size_t at = dir_.find('\\', 3); at != std::string::npos; at = dir_.find('\\', at + 1))
    env().DirCreate(dir_.substr(0, at).c_str());
  Create("T", {"Key"}, {"A4"});
  std::int16_t t = Open("T");
  for (const char* k : {"c", "a", "b"}) Append(t, {k});
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  std::string before = kwtest::ReadFileBytes(Path("T.DB"));
  // The copy of the new table into the table's folder cannot be made.
  plat::FaultRule refuse;
  refuse.op = plat::FileOp::kOpen;
  refuse.times = -1;
  refuse.error = plat::kDosAccessDenied;
  refuse.pathContains = Path("T.$").substr(1);  // whatever case the drive letter has
  env().AddFault(refuse);
  EXPECT_NE(BVKEYADD(Path("T").c_str(), 1, nullptr, 0), 0);
  env().ClearFaults();
  EXPECT_EQ(kwtest::ReadFileBytes(Path("T.DB")), before) << "the old table is whole";
  EXPECT_FALSE(bv::FileExists(Path("T.BV").c_str()));
  std::vector<plat::DirEntry> left;
  env().DirSearch(Path("T.*").c_str(), 0, &left);
  EXPECT_EQ(left.size(), 1u) << "no copy is left beside the table";
  left.clear();
  env().DirSearch("TMP*.*", 0, &left);
  EXPECT_TRUE(left.empty()) << "no temporary table is left in the current folder";
  // With the copy possible, the key is added across the drives.
  ASSERT_EQ(BVKEYADD(Path("T").c_str(), 1, nullptr, 0), 0);
  EXPECT_TRUE(bv::FileExists(Path("T.BV").c_str()));
  t = Open("T");
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  left.clear();
  env().DirSearch(Path("TMP*.*").c_str(), 0, &left);
  EXPECT_TRUE(left.empty());
}

TEST_F(IndexApiTest, KeyAndIndexArgumentsAndLimits) {
  Create("U", {"Name"}, {"A8"});
  const std::int16_t one[] = {1};
  const std::int16_t nine[] = {9};
  EXPECT_EQ(BVKEYADD(Path("U").c_str(), 1, one, 3), 33);
  EXPECT_EQ(BVKEYADD(Path("U").c_str(), 2, one, 1), 31);
  EXPECT_EQ(BVKEYADD(Path("U").c_str(), 1, nine, 1), 31);
  EXPECT_EQ(BVKEYADD(Path("U").c_str(), 1, one, 2), 95) << "a maintained index needs a key";
  EXPECT_EQ(BVKEYADD(Path("NONE").c_str(), 1, one, 1), 120);
  std::int16_t t = Open("U");
  EXPECT_EQ(BVKEYADD(Path("U").c_str(), 1, one, 1), 118) << "the table is open";
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  // Records too long for a key, and maintained entries too long for their index.
  std::vector<const char*> names, types;
  static const char* kNames[] = {"A", "B", "C", "D", "E", "F"};
  for (int i = 0; i < 6; ++i) {
    names.push_back(kNames[i]);
    types.push_back(i < 5 ? "A250" : "A101");
  }
  ASSERT_EQ(BVTBLCREATE(Path("BIG").c_str(), 6, names.data(), types.data()), 0);
  EXPECT_EQ(BVKEYADD(Path("BIG").c_str(), 1, nullptr, 0), 125);
  types[5] = "A100";
  ASSERT_EQ(BVTBLCREATE(Path("WIDE").c_str(), 6, names.data(), types.data()), 0);
  ASSERT_EQ(BVKEYADD(Path("WIDE").c_str(), 5, nullptr, 0), 0);
  // An entry of a key field's maintained index: the field, then the whole key.
  const std::int16_t first[] = {1};
  EXPECT_EQ(BVKEYADD(Path("WIDE").c_str(), 1, first, 2), 125);
  EXPECT_FALSE(bv::FileExists(Path("WIDE.X01").c_str()));
  EXPECT_EQ(BVKEYADD(Path("WIDE").c_str(), 1, first, 1), 0) << "a snapshot entry is short";
  const std::int16_t last[] = {6};
  EXPECT_EQ(BVKEYADD(Path("WIDE").c_str(), 1, last, 2), 0) << "100 + 1250 bytes fit";
}

// A lock layer in which another user builds every index and never ends.
int g_lockTries = 0;
int RefuseIndexLocks(const char* path, int) {
  std::string p(path);
  if (p.find(".X") == std::string::npos) return 1;
  ++g_lockTries;
  bv::SetError(bv::kErrFileLocked);
  return 0;
}

TEST_F(IndexApiTest, WaitingForAnotherUsersBuildEnds) {
  Create("U", {"Name"}, {"A8"});
  bv::SetHook(&bv::Hooks(), bv::kHookTableLock, RefuseIndexLocks);
  const std::int16_t one[] = {1};
  g_lockTries = 0;
  EXPECT_EQ(BVKEYADD(Path("U").c_str(), 1, one, 1), bv::kErrFileLocked);
  EXPECT_GT(g_lockTries, 1);
  EXPECT_LE(g_lockTries, 51);
  bv::Hooks().slot[bv::kHookTableLock] = nullptr;
}

TEST_F(IndexApiTest, KeysFollowTheTasksSortOrder) {
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'i'), 0);
  Create("I", {"Name"}, {"A8"}, 1);
  std::int16_t t = Open("I");
  for (const char* n : {"b", "\xE4", "A", "ae", "a"}) Append(t, {n});
  // intl: a before A, A before b; a-umlaut as ae, just after it.
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"a", "A", "ae", "\xE4", "b"}));
  std::int16_t r = Buffer(t);
  Put(r, {"AE"});
  ASSERT_EQ(BVSRCHKEY(t, r, 1, 2), 89);
  EXPECT_EQ(At(t), "\xE4") << "the closest record after AE";
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  // Under another order the index's stamp no longer fits the table: out of date.
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'a'), 0);
  int rc = 0;
  EXPECT_EQ(Open("I", 0, 0, &rc), 0);
  EXPECT_EQ(rc, 8);
}

// A keyed table is in one order: a task of another sort order neither opens
// it while another task has it open, nor moves, reads, searches or writes
// through a handle it was given.
TEST_F(IndexApiTest, ATaskOfAnotherSortOrderLeavesAnOpenKeyedTableAlone) {
  Create("K", {"Name"}, {"A8"}, 1);
  std::int16_t a = Open("K");
  for (const char* n : {"b", "A", "a"}) Append(a, {n});
  std::int16_t r = Buffer(a);
  Task(kTaskB);
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'i'), 0);
  ASSERT_EQ(BVWININIT("B", 2), 0);
  int rc = 0;
  EXPECT_EQ(Open("K", 0, 0, &rc), 0);
  EXPECT_EQ(rc, 13);
  EXPECT_EQ(BVRECFIRST(a), 13);
  EXPECT_EQ(BVRECGOTO(a, 2), 13);
  EXPECT_EQ(BVRECGET(a, r), 13);
  std::int32_t n = 0;
  EXPECT_EQ(BVRECNUM(a, &n), 13);
  ASSERT_EQ(BVPUTALPHA(r, 1, "B"), 0);
  EXPECT_EQ(BVSRCHKEY(a, r, 1, 0), 13);
  EXPECT_EQ(BVRECAPPEND(a, r), 13);
  EXPECT_EQ(BVRECUPDATE(a, r), 13);
  EXPECT_EQ(BVRECDELETE(a), 13);
  // An unkeyed table has no order to keep.
  Create("U", {"Name"}, {"A8"});
  std::int16_t u = Open("U");
  Append(u, {"x"});
  EXPECT_EQ(At(u), "x");
  ASSERT_EQ(BVTBLCLOSE(u), 0);
  ASSERT_EQ(BVEXIT(), 0);
  Task(kTaskA);
  EXPECT_EQ(Walk(a), (std::vector<std::string>{"A", "a", "b"})) << "byte order, as it was";
}

TEST(SecondaryPaths, NameTheFieldInHexadecimal) {
  EXPECT_EQ(bv::SecondaryPath("C:\\D\\T.DB", 10, false), "C:\\D\\T.X0A");
  EXPECT_EQ(bv::SecondaryPath("C:\\D\\T.DB", 255, true), "C:\\D\\T.YFF");
  EXPECT_EQ(bv::SecondaryPath("C:\\D.X\\T.DB", 1, false), "C:\\D.X\\T.X01");
}

}  // namespace
