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
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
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

std::string TablePath(int worker) { return kwtest::ProgramFolder() + "W" + std::to_string(worker); }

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

// A copy of this program that runs the worker below; it shares this
// program's folder (tests/test_folder.cpp).
struct Child {
#ifdef _WIN32
  PROCESS_INFORMATION pi{};
#else
  pid_t pid = -1;
#endif
};

bool Start(int worker, Child* child) {
  std::string id = std::to_string(worker);
  const char* filter = "--gtest_filter=EngineStress.WorkerProcess";
#ifdef _WIN32
  char self[MAX_PATH];
  DWORD len = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (len == 0 || len >= MAX_PATH) return false;
  std::string line = "\"" + std::string(self) + "\" " + filter + " --gtest_brief=1";
  SetEnvironmentVariableA("KW_STRESS_WORKER", id.c_str());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  BOOL ok = CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &child->pi);
  SetEnvironmentVariableA("KW_STRESS_WORKER", nullptr);
  return ok;
#else
  setenv("KW_STRESS_WORKER", id.c_str(), 1);
  std::string arg1 = filter, arg2 = "--gtest_brief=1";
  char* argv[] = {const_cast<char*>("engine_stress_tests"), arg1.data(), arg2.data(), nullptr};
  int rc = posix_spawn(&child->pid, "/proc/self/exe", nullptr, nullptr, argv, environ);
  unsetenv("KW_STRESS_WORKER");
  return rc == 0;
#endif
}

// The child's exit code, or -1.
int Wait(Child* child) {
#ifdef _WIN32
  if (WaitForSingleObject(child->pi.hProcess, INFINITE) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  BOOL got = GetExitCodeProcess(child->pi.hProcess, &code);
  CloseHandle(child->pi.hProcess);
  CloseHandle(child->pi.hThread);
  return got ? static_cast<int>(code) : -1;
#else
  int status = 0;
  if (waitpid(child->pid, &status, 0) != child->pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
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
  std::vector<Child> children(kProcesses);
  for (int i = 0; i < kProcesses; ++i) ASSERT_TRUE(Start(i + 1, &children[i])) << "worker " << i + 1;
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(Wait(&children[i]), 0) << "worker " << i + 1;
  ASSERT_EQ(BVWININIT("Check", 2), 0);
  for (int i = 1; i <= kProcesses; ++i) ExpectWhole(TablePath(i));
  EXPECT_EQ(BVEXIT(), 0);
  // Each table's family and nothing else: no temporary file, no stray.
  std::set<std::string> expected, found;
  for (int i = 1; i <= kProcesses; ++i)
    for (const char* ext : {".DB", ".BV", ".X02", ".Y02"}) expected.insert("W" + std::to_string(i) + ext);
  std::vector<plat::DirEntry> entries;
  plat::SystemEnv()->DirSearch((kwtest::ProgramFolder() + "*").c_str(), 0, &entries);
  for (const plat::DirEntry& e : entries) {
    std::string name = e.name;
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    found.insert(name);
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
