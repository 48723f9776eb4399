/*
 * Drives the engine's file layer, waits, profile reads and drive queries against a test platform
 * whose faults, handle limit, free space and clock can be set. A test usually makes files in a
 * scratch folder, registers one or more tasks, picks the current one with Task, and runs file
 * calls inside FramedCall, which hands back the code of an error thrown in it, or 0. The tasks
 * share one slot table and one count of system handles, so many checks compare slots, budgets and
 * open handles after each change of task. The order matters: profile entries are set before the
 * tasks register, and a replaced platform object is put back before it goes out of scope.
 */
#include "engine/os_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/brelvcor.h"
#include "engine/client.h"
#include "engine/frame.h"
#include "engine/names.h"
#include "tests/engine/engine_test_util.h"
#include "tests/test_util.h"

namespace {

using bvtest::kTaskA;
using bvtest::kTaskB;
using bvtest::kTaskC;

// Builds one rule for the platform's fault list. An error of 0 with shortBytes of 0 or more makes
// a write report success after that many bytes, while shortBytes -1 leaves the length alone. By
// default the rule serves one call; tests that need several calls in a row to fail pass -1 for
// times.
plat::FaultRule Fault(plat::FileOp op, int error, long shortBytes = -1, int times = 1) {
  plat::FaultRule r;
  r.op = op;
  r.error = error;
  r.shortBytes = shortBytes;
  r.times = times;
  return r;
}

class OsLayerTest : public bvtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = kwtest::ScratchDir();
  }
  // Leaves the given task current, so a test that registers several must call Task again before it
  // acts as an earlier one. The ASSERT ends only this helper, not the test that called it.
  void Register(std::uint32_t task) {
    Task(task);
    ASSERT_EQ(BVWININIT("test", 1), 0);
  }
  // The eight default bytes matter to callers: reading four at offset 2 must give CDEF, and one at
  // offset 1 must give B. The name is appended directly to dir_.
  std::string File(const char* name, const std::string& bytes = "ABCDEFGH") {
    std::string p = dir_ + name;
    kwtest::WriteFileBytes(p, bytes);
    return p;
  }
  // Looks the task up among the registered clients. The -1 for a task that is not registered stays
  // distinct from 0, which means a task with no handles left.
  int BudgetOf(std::uint32_t task) {
    for (int i = 0; i < bv::ClientCount(); ++i)
      if (bv::ClientAt(i)->task == task) return bv::ClientAt(i)->context.fileBudget;
    return -1;
  }
  // A slot counts as taken when its path is not empty, whether it is an owner's, an alias or one
  // whose owner has left. File numbers start at 1, so slot 0 is passed over.
  int SlotsInUse() {
    int n = 0;
    for (int i = 1; i < bv::kFileSlots; ++i) n += bv::FileSlotAt(i).path[0] != 0;
    return n;
  }
  std::string dir_;
};

// A file number belongs to the task that opened it, yet another task may use it. The first use by
// the other task opens an alias in a slot of its own and charges that task's budget, not the
// owner's.
TEST_F(OsLayerTest, SecondTaskReachesAFileThroughOneAliasSlot) {
  std::string path = File("T.DAT");
  Register(kTaskA);
  Register(kTaskB);
  Task(kTaskA);
  bv::FileNumber n = 0;
  // An ASSERT inside the lambda returns from the lambda only, and the outer one checks that
  // nothing was thrown. This nesting recurs in the tests below.
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::FileOpen(path.c_str(), bv::kOpenReadWrite, &n), 0); }), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(bv::FileSlotAt(1).task, kTaskA);
  // The budget starts at 10 and an open takes one from it.
  EXPECT_EQ(BudgetOf(kTaskA), 9);
  char buf[4] = {};
  Task(kTaskB);
  // Repeated reads must not use up slots: slot 1 is the owner's, slot 2 the alias, and the count
  // stays at 2 in each round.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::FileReadAt(n, 2, buf, 4), 0); }), 0);
    EXPECT_EQ(std::string(buf, 4), "CDEF");
    EXPECT_EQ(SlotsInUse(), 2) << round;  // the alias is reused
  }
  EXPECT_TRUE(bv::FileSlotAt(2).alias);
  EXPECT_EQ(bv::FileSlotAt(2).task, kTaskB);
  EXPECT_EQ(BudgetOf(kTaskB), 9);
  // The owner's handle serves the owner; closing by the second task closes its alias.
  Task(kTaskA);
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::FileReadAt(n, 0, buf, 2), 0); }), 0);
  Task(kTaskB);
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::FileClose(n), 0); }), 0);
  // Task B's close gives up slot 2 and its own budget unit, while A's slot 1 stays open. A second
  // close by B then finds no alias and gets kErrNoRemapSlots.
  EXPECT_EQ(SlotsInUse(), 1);
  EXPECT_EQ(BudgetOf(kTaskB), 10);
  EXPECT_EQ(bv::FramedCall([&] { EXPECT_EQ(bv::FileClose(n), bv::kErrNoRemapSlots); }), 0);
  Task(kTaskA);
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::FileClose(n), 0); }), 0);
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_EQ(BudgetOf(kTaskA), 10);
}

TEST_F(OsLayerTest, WithEverySlotTakenAnOpenFails133AndKeepsTheBudget) {
  // The default budget of 10 would run out long before the slots do, so it is raised to let the
  // slot table be the limit that is met.
  Ini("MaxFiles", "255");
  Register(kTaskA);
  std::string path = File("T.DAT");
  ASSERT_EQ(bv::FramedCall([&] {
              bv::FileNumber n;
              // Opening the same path again takes a new slot each time, so one file is enough to
              // fill slots 1 to 39.
              for (int i = 1; i < bv::kFileSlots; ++i) ASSERT_EQ(bv::FileOpen(path.c_str(), bv::kOpenRead, &n), 0);
              EXPECT_EQ(n, 39);
              int before = bv::Context().fileBudget;
              EXPECT_EQ(bv::FileOpen(path.c_str(), bv::kOpenRead, &n), bv::kErrNoRemapSlots);
              // An open that finds no slot must leave the budget as it was; otherwise each failed
              // try would cost the task a handle for good.
              EXPECT_EQ(bv::Context().fileBudget, before);
              EXPECT_EQ(env().openFiles(), 39);
            }),
            0);
}

TEST_F(OsLayerTest, HandleBudgetAndShortageOfSystemHandles) {
  // With a budget of three, the fourth open fails with kErrNoFileHandles although slots are still
  // free. That code keeps this case apart from a full slot table.
  Ini("MaxFiles", "3");
  Register(kTaskA);
  Register(kTaskB);
  std::string a = File("A.DAT"), b = File("B.DAT");
  bv::FileNumber n[4] = {};
  Task(kTaskA);
  ASSERT_EQ(bv::FramedCall([&] {
              for (int i = 0; i < 3; ++i) ASSERT_EQ(bv::FileOpen(a.c_str(), bv::kOpenRead, &n[i]), 0);
              EXPECT_EQ(bv::FileOpen(a.c_str(), bv::kOpenRead, &n[3]), bv::kErrNoFileHandles);
            }),
            0);
  // Task B has an alias open when the system runs out of handles: the alias
  // goes and the open is tried again.
  Task(kTaskB);
  char c;
  ASSERT_EQ(bv::FramedCall([&] { ASSERT_EQ(bv::FileReadAt(n[0], 0, &c, 1), 0); }), 0);
  // Four handles are open here, three of A and B's alias. Setting the limit to that count means B
  // can open another file only after something is closed.
  env().LimitOpenFiles(env().openFiles());
  bv::FileNumber m = 0;
  ASSERT_EQ(bv::FramedCall([&] { EXPECT_EQ(bv::FileOpen(b.c_str(), bv::kOpenRead, &m), 0); }), 0);
  EXPECT_GT(m, 0);
  // The budget now follows what the system gave: nothing is left.
  EXPECT_EQ(BudgetOf(kTaskB), 0);
  // B has no alias left to give up and its budget is 0, so this open has nothing to fall back on.
  ASSERT_EQ(bv::FramedCall([&] { EXPECT_EQ(bv::FileOpen(b.c_str(), bv::kOpenRead, &m), bv::kErrNoFileHandles); }),
            0);
}

TEST_F(OsLayerTest, ShareBitsAreKeptOnlyWithANetworkType) {
  // Notes the share mode of each open and passes the call on to the ordinary test platform, so the
  // file is really opened.
  struct Recording : plat::TestEnv {
    std::vector<plat::FileShare> shares;
    int FileOpen(const char* p, plat::FileAccess a, plat::FileShare s, plat::FileDisposition d,
                 plat::FileHandle* o) override {
      shares.push_back(s);
      EXPECT_EQ(a, plat::kAccessReadWrite);  // read/write is always asked for
      return TestEnv::FileOpen(p, a, s, d, o);
    }
  };
  std::string path = File("S.DAT");
  // Both rounds ask for deny-write sharing. With 5 the platform receives it unchanged; with 33 it
  // receives the compatibility mode instead.
  for (const char* netType : {"5", "33"}) {
    Recording rec;
    rec.UseMemoryProfile();
    rec.SetTaskId(kTaskA);
    rec.SetProfile("WIN.INI", "Brelvan Engine", "NetType", netType);
    // The engine is reset after the switch, so that it initializes again from the profile held by
    // rec and not from the earlier platform.
    plat::SetEnvForTest(&rec);
    bv::EngineHardReset();
    ASSERT_EQ(BVWININIT("kw", 1), 0);
    bv::FramedCall([&] {
      bv::FileNumber n;
      ASSERT_EQ(bv::FileOpen(path.c_str(), bv::kOpenRead | bv::kShareModeDenyWrite, &n), 0);
      ASSERT_EQ(bv::FileClose(n), 0);
    });
    ASSERT_EQ(rec.shares.size(), 1u);
    EXPECT_EQ(rec.shares[0], std::string(netType) == "5" ? plat::kShareDenyWrite : plat::kShareCompat);
    // rec dies at the end of this round, so the engine is reset while rec is still installed, and
    // the shared platform is put back before rec goes.
    bv::EngineHardReset();
    plat::SetEnvForTest(&env());
  }
}

// Each fault serves just the next write, so the five writes meet their own rule in turn. A write
// that the platform calls successful but that stores fewer bytes must still be reported as a
// failure.
TEST_F(OsLayerTest, ShortWritesAreFailures) {
  Register(kTaskA);
  std::string path = File("W.DAT", "");
  int thrown = bv::FramedCall([&] {
    bv::FileNumber n = bv::OpenOrThrow(path.c_str());
    env().AddFault(Fault(plat::FileOp::kWrite, 0, 2));
    std::size_t put = 0;
    EXPECT_EQ(bv::FileWrite(n, "ABCDEF", 6, &put), bv::kErrDiskFull);
    // The caller still learns how much was stored: two of the six bytes.
    EXPECT_EQ(put, 2u);
    env().AddFault(Fault(plat::FileOp::kWrite, 0, 5));
    EXPECT_EQ(bv::FileWriteAll(n, "ABCDEF", 6), -1);
    env().AddFault(Fault(plat::FileOp::kWrite, 0, 0));
    EXPECT_EQ(bv::FileWriteAt(n, 0, "XY", 2), -1);
    env().AddFault(Fault(plat::FileOp::kWrite, plat::kDosDiskFull));
    EXPECT_EQ(bv::FileWrite(n, "AB", 2, &put), bv::kErrDiskFull);
    env().AddFault(Fault(plat::FileOp::kWrite, 0, 1));
    // This call must leave the lambda by throwing; reaching the line below it means that a short
    // write was taken for success.
    bv::WriteOrThrow(n, "AB", 2);
    ADD_FAILURE() << "a short write went on";
  });
  EXPECT_EQ(thrown, bv::kErrDiskFull);
  // A thrown disk-full error ends the framed call only. The engine stays running, unlike the fatal
  // cases further down.
  EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
}

TEST_F(OsLayerTest, ReadsWritesAndPositions) {
  Register(kTaskA);
  std::string path = File("R.DAT", "0123456789");
  ASSERT_EQ(bv::FramedCall([&] {
              bv::FileNumber n = bv::OpenOrThrow(path.c_str());
              std::uint32_t len = 0;
              ASSERT_EQ(bv::FileLength(n, &len), 0);
              EXPECT_EQ(len, 10u);
              char buf[16] = {};
              // From offset 7 of ten bytes only three remain. FileReadAtCount returns that number,
              // while FileReadAt treats the same shortage as a failure.
              EXPECT_EQ(bv::FileReadAtCount(n, 7, buf, 16), 3);
              EXPECT_EQ(std::string(buf, 3), "789");
              EXPECT_EQ(bv::FileReadAt(n, 7, buf, 4), -1);  // fewer bytes than asked
              // Origin 2 counts from the end, so 10 - 4 = 6. The read of two bytes moves on to 8,
              // and the seek of 1 with origin 1, from the current position, gives 9.
              EXPECT_EQ(bv::SeekOrThrow(n, -4, 2), 6u);
              EXPECT_EQ(bv::ReadOrThrow(n, buf, 2), 2u);
              EXPECT_EQ(std::string(buf, 2), "67");
              EXPECT_EQ(bv::SeekOrThrow(n, 1, 1), 9u);
              // Written at position 9, the two bytes replace the last digit and add one byte, so
              // the file grows from 10 to 11.
              EXPECT_EQ(bv::WriteOrThrow(n, "AB", 2), 2u);
              EXPECT_EQ(bv::FileWriteAt(n, 0, "Z", 1), 0);
              // Four bytes can be read only because FileWriteAt moved the position back to the
              // start of the file; at the old position 11 there would be none.
              EXPECT_EQ(bv::ReadOrMinus1(n, buf, 4), 4);
              bv::CloseOrThrow(n);
              bv::CloseOrThrow(n);  // 133 is ignored
            }),
            0);
  EXPECT_EQ(kwtest::ReadFileBytes(path), "Z12345678AB");
  EXPECT_EQ(bv::FileSizeByName(path.c_str()), 11u);
  // A missing file gives size 0, the same answer as an empty one, so callers cannot tell the two
  // apart by size.
  EXPECT_EQ(bv::FileSizeByName((dir_ + "NONE.DAT").c_str()), 0u);
}

TEST_F(OsLayerTest, BrokenStateOfTheEngineIsFatal) {
  Register(kTaskA);
  Register(kTaskB);
  Task(kTaskA);
  char c;
  std::size_t got;
  // Number 7 was not opened by any task. That is treated as broken engine state, so the whole
  // engine becomes fatal, not just this call.
  EXPECT_EQ(bv::FramedCall([&] { bv::FileRead(7, &c, 1, &got); }), bv::kFatalBadHandle);
  EXPECT_EQ(bv::EngineState(), bv::kEngineFatal);
  // The fatal state lasts until a hard reset, which is why both tasks are registered again before
  // the second case.
  bv::EngineHardReset();
  Register(kTaskA);
  Register(kTaskB);
  std::string path = File("F.DAT");
  EXPECT_EQ(bv::FramedCall([&] {
              bv::FileNumber n = bv::OpenOrThrow(path.c_str());
              env().AddFault(Fault(plat::FileOp::kSeek, plat::kDosInvalidParameter));
              bv::SeekTo(n, 3);
            }),
            bv::kFatalBadHandle);
  EXPECT_EQ(bv::EngineState(), bv::kEngineFatal);
}

TEST_F(OsLayerTest, ErrorTranslation) {
  // Pairs of system code and engine code. The two tables differ for the same input: 3 becomes 2
  // here but 5 in the runtime table below.
  const std::pair<int, int> dos[] = {{2, 5},  {21, 5}, {3, 2},  {53, 2},  {4, 70},  {18, 70}, {5, 4},
                                     {19, 4}, {32, 4}, {33, 4}, {65, 4},  {15, 1},  {80, 5},  {31, 5}};
  for (auto [in, out] : dos) EXPECT_EQ(bv::MapDosError(in), out) << in;
  const std::pair<int, int> runtime[] = {{2, 5}, {3, 5}, {5, 4}, {32, 4}, {33, 4}, {4, 70}, {39, 41}, {112, 41}, {31, 5}};
  for (auto [in, out] : runtime) EXPECT_EQ(bv::MapRuntimeError(in), out) << in;
}

TEST_F(OsLayerTest, NamesAndTheirFailures) {
  Register(kTaskA);
  std::string a = File("A.DAT"), b = dir_ + "B.DAT";
  // Deleting a file that is not there counts as success.
  EXPECT_EQ(bv::FileDelete((dir_ + "NONE.DAT").c_str()), 0);
  EXPECT_EQ(bv::FileRename(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(kwtest::ReadFileBytes(b), "ABCDEFGH");
  File("A.DAT");
  EXPECT_EQ(bv::FileRename(a.c_str(), b.c_str()), bv::kErrFileNotFound);  // target exists
  EXPECT_EQ(bv::FileDelete(b.c_str()), 0);
  EXPECT_FALSE(bv::FileExists(b.c_str()));
  EXPECT_TRUE(bv::FileExists(a.c_str()));
  bv::FramedCall([&] {
    bv::FileNumber n = 0;
    // The code for a file not found also stands for a target that already exists, here and in the
    // rename above.
    EXPECT_EQ(bv::FileCreateNew(a.c_str(), bv::kOpenReadWrite, &n), bv::kErrFileNotFound);
    EXPECT_EQ(bv::FileCreate((dir_ + "NODIR\\X.DAT").c_str(), &n), bv::kErrNoDirectoryAccess);
    EXPECT_EQ(bv::FileOpen((dir_ + "NONE.DAT").c_str(), bv::kOpenRead, &n), bv::kErrFileNotFound);
    // A missing folder gives different codes for the two calls: creating reports no directory
    // access, opening reports directory not found.
    EXPECT_EQ(bv::FileOpen((dir_ + "NODIR\\X.DAT").c_str(), bv::kOpenRead, &n), bv::kErrDirectoryNotFound);
    // A slot holds any path the platform takes: 259 characters.
    std::string deep = dir_;
    // Adds folders of up to 60 characters plus a backslash until the path has 235 or 236
    // characters. From 40 it goes 101, 162, 223, and then 12 characters and a backslash make 236,
    // which leaves 23 for the file name.
    while (deep.size() < 235) {
      deep += std::string(std::min<std::size_t>(60, 235 - deep.size()), 'd') + "\\";
      ASSERT_EQ(env().DirCreate(deep.substr(0, deep.size() - 1).c_str()), 0) << deep;
    }
    std::string longest = deep + std::string(259 - deep.size(), 'f');
    ASSERT_EQ(bv::FileCreate(longest.c_str(), &n), 0) << longest;
    bv::CloseOrThrow(n);
    ASSERT_EQ(bv::FileOpen(longest.c_str(), bv::kOpenRead, &n), 0);
    EXPECT_STREQ(bv::FileSlotAt(n).path, longest.c_str());
    bv::CloseOrThrow(n);
    // One character more, 260 in all, is refused for the name itself and not cut to fit the slot.
    EXPECT_EQ(bv::FileOpen((longest + "f").c_str(), bv::kOpenRead, &n), bv::kErrBadFileName);
    EXPECT_EQ(bv::FileCreate((longest + "f").c_str(), &n), bv::kErrBadFileName);
    ASSERT_EQ(bv::FileCreateNew(b.c_str(), bv::kOpenReadWrite, &n), 0);
    bv::CloseOrThrow(n);
    ASSERT_EQ(bv::FileCreate(a.c_str(), &n), 0);  // truncates
    bv::CloseOrThrow(n);
  });
  EXPECT_EQ(kwtest::ReadFileBytes(a), "");
  bv::FramedCall([&] { bv::DeleteOrFatal(a.c_str()); });
  EXPECT_FALSE(bv::FileExists(a.c_str()));
  // A rename that must succeed and fails is fatal.
  EXPECT_EQ(bv::FramedCall([&] { bv::RenameOrFatal(a.c_str(), b.c_str()); }), bv::kIntRenameFailed);
  // The message area holds the old name, so the fatal message can tell which file could not be
  // renamed.
  EXPECT_STREQ(bv::MessageArea(), a.c_str());
}

TEST_F(OsLayerTest, DirectorySearchPassesOverNamesThatDoNotFit) {
  File("SHORT.DB");
  // This name has the right extension but is too long for a search result, so the search goes past
  // it without an error. The folder SUB.DB is passed over as well, which leaves SHORT.DB as the
  // one match.
  File("averyveryverylongname.db");
  File("OTHER.TXT");
  plat::SystemEnv()->DirCreate((dir_ + "SUB.DB").c_str());
  bv::FileSearch s;
  ASSERT_EQ(bv::FileFindFirst((dir_ + "*.DB").c_str(), &s), 0);
  EXPECT_STREQ(bv::FileFoundName(s), "SHORT.DB");
  EXPECT_NE(bv::FileFindNext(&s), 0);
  EXPECT_NE(bv::FileFindFirst((dir_ + "*.XYZ").c_str(), &s), 0);
  EXPECT_NE(bv::FileFindFirst((dir_ + "NODIR\\*.*").c_str(), &s), 0);
  plat::SystemEnv()->DirRemove((dir_ + "SUB.DB").c_str());
}

TEST_F(OsLayerTest, DiskFreeSaturates) {
  // 5 << 30 is 5,368,709,120 and does not fit in 32 bits. Cut to 32 bits it would read as
  // 1,073,741,824, so the result stops at the largest value instead.
  env().SetDiskFree(5ull << 30);
  EXPECT_EQ(bv::DiskFreeBytes(0), 0xFFFFFFFFu);
  EXPECT_EQ(bv::FreeSpaceCurrent(), 0xFFFFFFFFu);
  env().SetDiskFree(123456);
  EXPECT_EQ(bv::DiskFreeBytes(0), 123456u);
  EXPECT_EQ(bv::FreeSpaceOfDrive('z'), 123456u);
  EXPECT_EQ(bv::FreeSpaceOfPath("Z:\\X.DB"), 123456u);
  env().AddFault(Fault(plat::FileOp::kDiskFree, plat::kDosInvalidDrive, -1, -1));
  // A failed query reads as no free space, so a caller that checks for room stops rather than
  // going on.
  EXPECT_EQ(bv::DiskFreeBytes(0), 0u);
}

TEST_F(OsLayerTest, LeavingTaskGivesItsHandlesBack) {
  std::string path = File("L.DAT"), other = File("M.DAT");
  Register(kTaskA);
  Register(kTaskB);
  Register(kTaskC);
  bv::FileNumber n = 0, m = 0;
  char c;
  Task(kTaskA);
  bv::FramedCall([&] {
    n = bv::OpenOrThrow(path.c_str());
    m = bv::OpenOrThrow(other.c_str());
  });
  Task(kTaskB);
  bv::FramedCall([&] { ASSERT_EQ(bv::FileReadAt(n, 0, &c, 1), 0); });
  // Two slots belong to A and one is B's alias of n.
  ASSERT_EQ(SlotsInUse(), 3);
  // A leaves: its number n passes to B, which holds the same file; m keeps
  // naming its file without a handle.
  Task(kTaskA);
  ASSERT_EQ(BVEXIT(), 0);
  EXPECT_EQ(SlotsInUse(), 2);
  EXPECT_EQ(bv::FileSlotAt(n).task, kTaskB);
  EXPECT_FALSE(bv::FileSlotAt(n).alias);
  EXPECT_TRUE(bv::FileSlotAt(m).ownerGone);
  // Only B's handle is still open. The slot of m keeps the path alone, from which C's read below
  // opens a handle of its own.
  EXPECT_EQ(env().openFiles(), 1);
  Task(kTaskC);
  bv::FramedCall([&] {
    ASSERT_EQ(bv::FileReadAt(m, 1, &c, 1), 0);
    EXPECT_EQ(c, 'B');
  });
  EXPECT_EQ(env().openFiles(), 2);
  bv::FramedCall([&] { ASSERT_EQ(bv::FileClose(m), 0); });
  EXPECT_EQ(bv::FileSlotAt(m).path[0], 0);  // nobody holds it any more
  // B leaves with its own handle and C's alias of n.
  bv::FramedCall([&] { ASSERT_EQ(bv::FileReadAt(n, 0, &c, 1), 0); });
  Task(kTaskB);
  ASSERT_EQ(BVEXIT(), 0);
  // The number n now passes on a second time: C's alias becomes the owner, so n has named the same
  // file through three tasks.
  EXPECT_EQ(bv::FileSlotAt(n).task, kTaskC);
  Task(kTaskC);
  ASSERT_EQ(BVEXIT(), 0);
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_EQ(env().openFiles(), 0);
}

TEST_F(OsLayerTest, EngineStopClosesEveryFile) {
  Register(kTaskA);
  std::string path = File("E.DAT");
  bv::FramedCall([&] {
    bv::OpenOrThrow(path.c_str());
    bv::OpenOrThrow(path.c_str());
  });
  EXPECT_EQ(env().openFiles(), 2);
  // The only registered task leaves without closing its files, and both handles must still be
  // given back.
  ASSERT_EQ(BVEXIT(), 0);
  EXPECT_EQ(env().openFiles(), 0);
  EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(OsLayerTest, WaitsSleepAndSurviveTheClockWrap) {
  // The clock starts 256 ms before a 32-bit count would wrap, so a wait of 1000 ms ends 744 ms
  // past that point. A deadline compared in 32 bits would end the wait too early or too late.
  env().UseManualClock(0xFFFFFF00ull);
  bv::WaitMilliseconds(1000);
  EXPECT_GE(env().NowMillis(), 0xFFFFFF00ull + 1000);
  EXPECT_EQ(env().sleptMillis(), 1000u);
  bv::WaitMilliseconds(0);
  bv::WaitMilliseconds(-5);
  EXPECT_EQ(env().sleptMillis(), 1000u);
  // A single wait is cut to 32767 ms, so 40000 adds only that much.
  bv::WaitMilliseconds(40000);
  EXPECT_EQ(env().sleptMillis(), 1000u + 32767);
}

TEST_F(OsLayerTest, WaitOnTheRealClockLastsAtLeastTheCount) {
  plat::TestEnv real;
  plat::SetEnvForTest(&real);
  std::uint64_t start = real.NowMillis();
  bv::WaitMilliseconds(30);
  EXPECT_GE(real.NowMillis() - start, 30u);
  EXPECT_GE(real.sleptMillis(), 30u);  // slept, not spun
  // real is a local object, so the shared platform must be back in place before it is destroyed.
  plat::SetEnvForTest(&env());
}

TEST_F(OsLayerTest, SmallHelpers) {
  // Multiples of 2048 stay as they are and other values go up: 4097 becomes 6144. The last pair
  // needs a 64-bit result, since the next multiple is just past 32 bits.
  const std::pair<std::uint64_t, std::uint64_t> round[] = {{0, 0}, {1, 2048}, {2048, 2048}, {4096, 4096},
                                                            {4097, 6144}, {0xFFFFFFFFull, 0x100000000ull}};
  for (auto [in, out] : round) EXPECT_EQ(bv::RoundUp2048(in), out) << in;
  for (int i = 0; i < 1000; ++i) {
    int r = bv::RandomNumber();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
  // Leading blanks are skipped and reading stops at the first character that is no digit, which
  // gives 12.
  Ini("MaxTables", " 12x");
  EXPECT_EQ(bv::EngineProfileInt("MaxTables", 5), 12);
  Ini("MaxTables", "-7");
  EXPECT_EQ(bv::EngineProfileInt("MaxTables", 5), -7);
  Ini("MaxTables", "xyz");
  // An entry without digits gives 0 and not the default of 5. The default is used when the entry
  // is absent, as the nullptr case shows.
  EXPECT_EQ(bv::EngineProfileInt("MaxTables", 5), 0);
  Ini("MaxTables", nullptr);
  EXPECT_EQ(bv::EngineProfileInt("MaxTables", 5), 5);
  Ini("UserName", "ABCDEFGHIJ");
  // The size includes the closing zero, so 5 leaves room for four characters.
  EXPECT_EQ(bv::EngineProfileString("UserName", "x", 5), "ABCD");
  EXPECT_EQ(bv::EngineProfileString("NetNamePath", "C:\\", 81), "C:\\");
  EXPECT_TRUE(bv::DriveReady(0));
  EXPECT_TRUE(bv::SameDrive("Z:\\A.DB", "z:\\B\\C.DB"));
  EXPECT_FALSE(bv::SameDrive("A:\\X.DB", "B:\\X.DB"));
}

TEST_F(OsLayerTest, DriveCheckKeepsAPendingWriteFailure) {
  Register(kTaskA);
  Register(kTaskB);
  bool ready = false;
  EXPECT_EQ(bv::FramedCall([&] {
              // A failure is already waiting when the drive is checked. The check must answer for
              // the drive alone and must not clear that failure, which then comes out as the
              // result of the framed call.
              bv::SetPendingFatal(bv::kErrDiskFull);
              ready = bv::DriveReady(0);
            }),
            bv::kErrDiskFull);
  EXPECT_TRUE(ready);
  EXPECT_EQ(bv::EngineState(), bv::kEngineFatal);
}

TEST_F(OsLayerTest, CurrentDriveAndDirectory) {
  std::string cwd;
  ASSERT_EQ(bv::CurrentDirectory(&cwd), 0);
  ASSERT_GE(cwd.size(), 3u);
  EXPECT_EQ(cwd[1], ':');
  EXPECT_EQ(bv::CurrentDrive(), cwd[0] - 'A');
  std::string dir, same, other = "unchanged";
  ASSERT_EQ(bv::DriveDirectory(0, &dir), 0);
  EXPECT_EQ(dir, cwd.substr(3));
  // CurrentDrive counts from 0, but DriveDirectory counts from 1 and uses 0 for the current drive,
  // hence the + 1.
  ASSERT_EQ(bv::DriveDirectory(bv::CurrentDrive() + 1, &same), 0);
  EXPECT_EQ(same, dir);
  // Another drive's folder is not known: its root is not what a name means.
  EXPECT_EQ(bv::DriveDirectory(bv::CurrentDrive() == 0 ? 2 : 1, &other), bv::kErrDirectoryNotFound);
  // On failure the output string keeps its old value.
  EXPECT_EQ(other, "unchanged");
}

TEST_F(OsLayerTest, AFailingCurrentFolderQueryIsAnErrorNotDriveC) {
  std::string dir = "unchanged";
  env().AddFault(Fault(plat::FileOp::kCurrentDir, plat::kDosPathNotFound, -1, -1));
  EXPECT_EQ(bv::CurrentDirectory(&dir), bv::kErrDirectoryNotFound);
  // The answer is -1 rather than a usable drive number, so a failed query cannot send files to the
  // wrong drive.
  EXPECT_EQ(bv::CurrentDrive(), -1);
  EXPECT_EQ(bv::DriveDirectory(0, &dir), bv::kErrDirectoryNotFound);
  EXPECT_EQ(dir, "unchanged");
  EXPECT_EQ(bv::DiskFreeBytes(0), 0u);
  EXPECT_FALSE(bv::DriveReady(0));
  // A full path needs no current folder.
  EXPECT_GT(bv::DiskFreeBytes(26), 0u) << "drive Z: itself answers";
  std::string full;
  int why = 0;
  // A bare name needs the current folder to become a full path, so it fails and passes on the
  // cause. The path with a drive below is handled without it, and only its drive letter changes to
  // lower case.
  EXPECT_FALSE(bv::FullPath("CUST", &full, &why));
  EXPECT_EQ(why, bv::kErrDirectoryNotFound);
  EXPECT_TRUE(bv::FullPath("Z:\\DATA\\CUST", &full));
  EXPECT_EQ(full, "z:\\DATA\\CUST");
  // The exports name the cause.
  env().ClearFaults();
  Register(kTaskA);
  env().AddFault(Fault(plat::FileOp::kCurrentDir, plat::kDosPathNotFound, -1, -1));
  const char* names[] = {"A"};
  const char* types[] = {"A4"};
  EXPECT_EQ(BVTBLCREATE("CUST", 1, names, types), bv::kErrDirectoryNotFound);
  // Starts at 1 so the check below proves that the call writes 0 even when it returns an error.
  std::int16_t exists = 1;
  EXPECT_EQ(BVTBLEXIST("CUST", &exists), bv::kErrDirectoryNotFound);
  EXPECT_EQ(exists, 0);
}

}  // namespace
