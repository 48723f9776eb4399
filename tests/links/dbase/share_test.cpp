// Two processes append to and update one data file at once, through its
// record and append locks and a unique index: nothing is lost, every record
// is whole, and every key is in the index once. The test program starts two
// copies of itself as the workers, natively and under Wine alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "links/dbase/dbf_convert.h"
#include "links/dbase/ndx_index.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "platform/test_env.h"
#include "tests/links/dbase/dbase_fixture.h"
#include "tests/test_util.h"

using namespace kw;

namespace {

// kAppends has to be a multiple of kIncrements and no smaller. With 300 and 150 a worker raises
// the counter after every second append; a quotient of 0 would make the remainder in Worker a
// division by zero.
constexpr int kAppends = 300;
constexpr int kIncrements = 150;
// The path of this program, set in main before any test runs, from which Start launches the
// workers.
std::string g_self;

// A record's body follows from its worker and number, so a torn record shows.
std::string Body(int worker, int seq) {
  std::string s;
  // Thirty letters in a row round the alphabet, as wide as BODY. Worker 1 and number 1 start at 7
  // + 1 = 8, the letter I. A record mixed from two others breaks the row.
  for (int i = 0; i < 30; ++i) s += static_cast<char>('A' + (worker * 7 + seq + i) % 26);
  return s;
}

std::string Number(long v, int width) {
  char b[32];
  // Blanks in front keep text order equal to number order in the index: 7 in five places is "
  // 7".
  std::snprintf(b, sizeof b, "%*ld", width, v);
  return b;
}

// The worker: appends its records and increments the shared counter of record 1.
int Worker(const char* path, int worker) {
  plat::TestEnv env;  // boxes are counted, never shown
  // Each step that can fail returns a code of its own, which the test sees through Wait: 20 is a
  // failed append, 30 a failed lock, 50 a box that came up.
  env.SetDefaultAnswer(plat::kIdOk);
  plat::SetEnvForTest(&env);
  if (!StringsInit()) return 10;
  MonikerLockAll();
  if (DbfInit(1, 1, 12, 1000, 0) != 0) return 11;
  DbfSetReadLockMode(2);
  if (DbfOpen(path) == kNoSlot) return 12;
  // Cuts off the four characters of ".DBF"; the index and the start file have the same base name.
  std::string base = std::string(path).substr(0, std::strlen(path) - 4);
  if (NdxOpen((base + ".NDX").c_str()) == kNoSlot) return 13;
  // Both workers start together, once the test has started them both.
  unsigned attributes = 0;
  // Looks once a millisecond, up to 60000 times, and then goes on even without the start file.
  for (int i = 0; i < 60000 && env.FileAttributes((base + ".GO").c_str(), &attributes) != 0; ++i) env.SleepMillis(1);
  int incremented = 0;
  for (int seq = 1; seq <= kAppends; ++seq) {
    DbfBlank();
    DbfPutText(DbfFieldRef("WORKER"), Number(worker, 2).c_str());
    DbfPutText(DbfFieldRef("SEQ"), Number(seq, 5).c_str());
    DbfPutText(DbfFieldRef("BODY"), Body(worker, seq).c_str());
    DbfPutText(DbfFieldRef("COUNT"), Number(0, 6).c_str());
    if (DbfAppend() != 0) return 20;
    // The append lock is still held after DbfAppend, and the other worker needs it for its own
    // records.
    if (DbfUnlock(0) != 0) return 21;
    if (seq % (kAppends / kIncrements) == 0 && incremented < kIncrements) {
      // Read, change and write record 1 under its lock.
      if (DbfLock(1, true) != 0) return 30;
      if (DbfGo(1) != 0) return 31;
      char text[16];
      DbfGetText(DbfFieldRef("COUNT"), text, sizeof text);
      long n = std::strtol(text, nullptr, 10);
      DbfPutText(DbfFieldRef("COUNT"), Number(n + 1, 6).c_str());
      if (DbfWriteRecord(1) != 0) return 32;
      if (DbfUnlock(1) != 0) return 33;
      ++incremented;
    }
  }
  if (DbfEnd() != 0) return 40;
  return env.boxes().empty() ? 0 : 50;
}

#ifdef _WIN32
using Process = HANDLE;
Process Start(const std::string& path, int worker) {
  // The path is in quotes and so may contain blanks. The order of the arguments is the one main
  // looks for.
  std::string cmd = "\"" + g_self + "\" --worker " + std::to_string(worker) + " \"" + path + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(g_self.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  // Only the process handle is needed for waiting; Wait closes that one.
  CloseHandle(pi.hThread);
  return pi.hProcess;
}
int Wait(Process p) {
  if (!p) return -1;
  WaitForSingleObject(p, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(p, &code);
  CloseHandle(p);
  return static_cast<int>(code);
}
#else
using Process = pid_t;
// The array must end with a null pointer. The strings it points into live until posix_spawn
// returns, which is long enough, as the child gets copies.
Process Start(const std::string& path, int worker) {
  std::string w = std::to_string(worker);
  const char* argv[] = {g_self.c_str(), "--worker", w.c_str(), path.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  return pid;
}
int Wait(Process p) {
  int status = 0;
  if (p < 0 || waitpid(p, &status, 0) != p) return -1;
  // A worker ended by a signal gives 100 plus its number, 111 for signal 11, so it cannot be
  // mistaken for one of Worker's own codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
#endif

class ShareTest : public dbtest::DbaseTest {};

TEST_F(ShareTest, TwoProcessesAppendAndUpdateOneFile) {
  Create("SHARED", "WORKER C 2, SEQ C 5, BODY C 30, COUNT C 6");
  // The index stays unique as created, so a worker and number appended twice would be refused.
  ASSERT_NE(CreateNdxIndex(Path("SHARED").c_str(), "WORKER+SEQ"), kNoSlot);
  Append({" 0", "    0", Body(0, 0), Number(0, 6)});  // the shared counter
  // Closed before the workers start, so that this process holds neither the file nor its locks
  // while they run.
  ASSERT_EQ(DbfClose(), 0);
  Process a = Start(Path("SHARED.DBF"), 1);
  Process b = Start(Path("SHARED.DBF"), 2);
  // Written after both starts, so that the workers append at the same time instead of one after
  // the other.
  kwtest::WriteFileBytes(Path("SHARED.GO"), "");
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);

  ASSERT_NE(DbfOpen(Path("SHARED").c_str()), kNoSlot);
  ASSERT_EQ(DbfRecordCount(), 1 + 2 * kAppends) << "no append lost or doubled";
  std::set<std::pair<int, int>> seen;
  for (std::int32_t r = 1; r <= DbfRecordCount(); ++r) {
    ASSERT_EQ(DbfGo(r), 0);
    // stoi skips the blanks in front of the numbers.
    int worker = std::stoi(Field("WORKER")), seq = std::stoi(Field("SEQ"));
    EXPECT_EQ(DbfCurrent()->record[0], ' ') << r;
    EXPECT_EQ(Field("BODY"), Body(worker, seq)) << "record " << r << " is whole";
    EXPECT_TRUE(seen.insert({worker, seq}).second) << "record " << r << " twice";
    // Record 1 is the counter; in the others COUNT must still be 0, or an increment went to the
    // wrong record.
    if (r > 1) {
      EXPECT_EQ(Field("COUNT"), Number(0, 6)) << r;
    }
  }
  EXPECT_EQ(seen.size(), 1u + 2 * kAppends);
  ASSERT_EQ(DbfGo(1), 0);
  // Two workers with 150 increments each make 300.
  EXPECT_EQ(Field("COUNT"), Number(2 * kIncrements, 6)) << "no increment lost";
  // The index holds every record once, in key order.
  Slot ix = NdxOpen(Path("SHARED").c_str());
  ASSERT_NE(ix, kNoSlot);
  int keys = 0;
  std::string last;
  for (int rc = DbfTop(); rc == 0; rc = DbfSkip(1), ++keys) {
    std::string key = Field("WORKER") + Field("SEQ");
    // Strictly less, so that a key met twice fails as well as one out of order. The empty start
    // value is less than any key.
    EXPECT_LT(last, key);
    last = key;
  }
  EXPECT_EQ(keys, 1 + 2 * kAppends);
  for (int w = 1; w <= 2; ++w)
    for (int seq = 1; seq <= kAppends; seq += 13) {
      // All seven characters of the key are given, so only an exact hit, 0, will do.
      EXPECT_EQ(NdxSeekText((Number(w, 2) + Number(seq, 5)).c_str()), 0) << w << " " << seq;
      EXPECT_EQ(Field("BODY"), Body(w, seq));
    }
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  g_self = self;
#else
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the length it returns. If the
  // link cannot be read, argv[0] has to serve.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  g_self = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0];
#endif
  // Checked before the test framework starts, so that a worker does its work and exits with its
  // own code instead of running the tests and starting more workers.
  if (argc == 4 && std::strcmp(argv[1], "--worker") == 0) return Worker(argv[3], std::atoi(argv[2]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
