// Engines side by side: several processes, each with its own engine, add and
// drop keys on tables of their own while they share one current folder, where
// every key change makes its temporary table. No engine may read, replace or
// delete another's files: every table ends whole, with valid indexes, and no
// temporary file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "engine/brelvcor.h"
#include "platform/env.h"
#include "tests/test_util.h"

namespace {

#ifdef _WIN32
constexpr int kProcesses = 2;
#else
constexpr int kProcesses = 4;
#endif
constexpr int kRounds = 200;
constexpr int kRecords = 24;
const char* const kTowns[] = {"Oslo", "Bergen", "Tromso", "Bodo", "Narvik"};

std::string TablePath(int worker) { return kwtest::TestFolder() + "W" + std::to_string(worker); }

std::string Key(int i) { return "k" + std::to_string(100 + i); }
std::string Town(int i) { return kTowns[i % 5]; }

std::string Field(std::int16_t table, std::int16_t rec, int field) {
  char buf[32] = {};
  EXPECT_EQ(BVRECGET(table, rec), 0);
  EXPECT_EQ(BVGETALPHA(rec, static_cast<std::int16_t>(field), sizeof buf, buf), 0);
  return buf;
}

// Every record's field in the order of the handle's index.
std::vector<std::string> Walk(std::int16_t table, int field) {
  std::vector<std::string> out;
  std::int16_t rec = 0;
  EXPECT_EQ(BVRECBUFOPEN(table, &rec), 0);
  if (BVRECFIRST(table) == 0) {
    do out.push_back(Field(table, rec, field));
    while (BVRECNEXT(table) == 0);
  }
  BVRECBUFCLOSE(rec);
  return out;
}

// The table holds every record once, in key order, and its index on the
// town field is valid and complete.
void ExpectWhole(const std::string& table) {
  std::vector<std::string> keys, towns;
  for (int i = 0; i < kRecords; ++i) {
    keys.push_back(Key(i));
    towns.push_back(Town(i));
  }
  std::sort(towns.begin(), towns.end());
  std::int16_t t = 0;
  ASSERT_EQ(BVTBLOPEN(table.c_str(), &t, 0, 0), 0) << table;
  std::int32_t n = 0;
  EXPECT_EQ(BVTBLNRECS(t, &n), 0);
  EXPECT_EQ(n, kRecords) << table;
  EXPECT_EQ(Walk(t, 1), keys) << table;
  EXPECT_EQ(BVTBLCLOSE(t), 0);
  ASSERT_EQ(BVTBLOPEN(table.c_str(), &t, 2, 0), 0) << table << ": the town index";
  EXPECT_EQ(Walk(t, 2), towns) << table;
  EXPECT_EQ(BVTBLCLOSE(t), 0);
}

// Starts a copy of this program that runs the worker below; it shares this
// program's folder (tests/test_folder.cpp).
bool Start(int worker, kwtest::Child* child) {
#ifdef _WIN32
  const char* self = "engine_stress_tests.exe";
  SetEnvironmentVariableA("KW_STRESS_WORKER", std::to_string(worker).c_str());
#else
  const char* self = "engine_stress_tests";
  setenv("KW_STRESS_WORKER", std::to_string(worker).c_str(), 1);
#endif
  bool started = child->Start(kwtest::ProgramDir() + self, {"--gtest_filter=EngineStress.WorkerProcess", "--gtest_brief=1"});
#ifdef _WIN32
  SetEnvironmentVariableA("KW_STRESS_WORKER", nullptr);
#else
  unsetenv("KW_STRESS_WORKER");
#endif
  return started;
}

// One engine's share: a table of its own, a secondary index on its towns,
// and kRounds restructures to a key and back, each through a temporary table
// in the shared current folder.
TEST(EngineStress, WorkerProcess) {
  const char* worker = std::getenv("KW_STRESS_WORKER");
  if (!worker) GTEST_SKIP() << "runs only in a process that the stress test starts";
  std::string table = TablePath(std::atoi(worker));
  ASSERT_EQ(BVWININIT("Stress", 2), 0);
  const char* names[] = {"Key", "Town"};
  const char* types[] = {"A6", "A10"};
  ASSERT_EQ(BVTBLCREATE(table.c_str(), 2, names, types), 0);
  std::int16_t t = 0, rec = 0;
  ASSERT_EQ(BVTBLOPEN(table.c_str(), &t, 0, 0), 0);
  ASSERT_EQ(BVRECBUFOPEN(t, &rec), 0);
  // Out of key order, so that each key added reorders the records.
  for (int i = kRecords - 1; i >= 0; i -= 2) {
    for (int j : {i, i - 1}) {
      if (j < 0) continue;
      ASSERT_EQ(BVPUTALPHA(rec, 1, Key(j).c_str()), 0);
      ASSERT_EQ(BVPUTALPHA(rec, 2, Town(j).c_str()), 0);
      ASSERT_EQ(BVRECAPPEND(t, rec), 0);
    }
  }
  BVRECBUFCLOSE(rec);
  ASSERT_EQ(BVTBLCLOSE(t), 0);
  const std::int16_t town[] = {2};
  ASSERT_EQ(BVKEYADD(table.c_str(), 1, town, 1), 0);
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(BVKEYADD(table.c_str(), 1, nullptr, 0), 0) << "round " << round;
    ASSERT_EQ(BVKEYDROP(table.c_str(), 0), 0) << "round " << round;
  }
  ASSERT_EQ(BVKEYADD(table.c_str(), 1, nullptr, 0), 0);
  ExpectWhole(table);
  EXPECT_EQ(BVEXIT(), 0);
}

TEST(EngineStress, EnginesInProcessesOfTheirOwnShareOneCurrentFolder) {
  std::vector<kwtest::Child> children(kProcesses);
  for (int i = 0; i < kProcesses; ++i) ASSERT_TRUE(Start(i + 1, &children[i])) << "worker " << i + 1;
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(children[i].Wait(300000), 0) << "worker " << i + 1;
  ASSERT_EQ(BVWININIT("Check", 2), 0);
  for (int i = 1; i <= kProcesses; ++i) ExpectWhole(TablePath(i));
  EXPECT_EQ(BVEXIT(), 0);
  // Each table's family and nothing else: no temporary file, no stray.
  std::set<std::string> expected, found;
  for (int i = 1; i <= kProcesses; ++i)
    for (const char* ext : {".DB", ".BV", ".X02", ".Y02"}) expected.insert("W" + std::to_string(i) + ext);
  std::vector<plat::DirEntry> entries;
  plat::SystemEnv()->DirSearch((kwtest::TestFolder() + "*").c_str(), 0, &entries);
  for (const plat::DirEntry& e : entries) {
    std::string name = e.name;
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    found.insert(name);
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
