/*
 * Checks the engine's hook slots both empty and filled. With empty slots, each wrapper returns a
 * fixed local answer or runs the plain function passed to it. With filled slots, the tests install
 * captureless lambdas through SetHook and compare what reaches them and what comes back. The later
 * tests pass an Op through RunTableOperation, mostly inside FramedCall, to see how results, a lost
 * record, thrown errors and fatal errors travel out. Hook slots outlive a single test, so the
 * fixture resets them before each one.
 */
#include "engine/hooks.h"

#include <gtest/gtest.h>

#include "engine/brelvcor.h"
#include "engine/client.h"
#include "engine/frame.h"
#include "tests/engine/engine_test_util.h"

namespace {

class HooksTest : public bvtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bv::HooksReset();
  }
};

// A made-up address that is only compared, so it must not be dereferenced.
bv::TableHeader* const kDirect = reinterpret_cast<bv::TableHeader*>(0x1000);
bv::TableHeader* FindDirect(const char*) { return kDirect; }
// PlainDelete adds 1 and PlainWrite adds 10, so the running total tells which of them ran and how
// often.
int g_plain = 0;
int PlainDelete() { return ++g_plain; }
int PlainWrite(const std::uint8_t*) { return g_plain += 10; }

TEST_F(HooksTest, EmptySlotsActAsASingleUserLocalEngine) {
  // Starts nonzero so that the 0 expected below can only have been written by the call.
  std::uint16_t area = 77;
  std::int32_t window = 5;
  EXPECT_EQ(bv::HookAreaNew(nullptr, &area, &window), 0);
  EXPECT_EQ(area, 0);
  EXPECT_EQ(bv::HookIndexSearch(bv::kHookIndexSearchValue, nullptr), 0);
  EXPECT_EQ(bv::HookCipherBlock(1, nullptr, 3, nullptr), 0);
  EXPECT_EQ(bv::HookCipherHeader(1, nullptr), 0);
  EXPECT_EQ(bv::HookRefreshIfChanged(nullptr), 0);
  EXPECT_EQ(bv::HookTableLock("x", 1), 1);
  EXPECT_EQ(bv::HookTableLockAndFind("x", 1, FindDirect), kDirect);
  EXPECT_EQ(bv::HookTableUnlockAndRelease("x", 1), 1);
  // From 0 the three calls give 0+1=1, 1+10=11 and 11+10=21; their order matters.
  g_plain = 0;
  EXPECT_EQ(bv::HookNetDelRec(PlainDelete), 1);
  EXPECT_EQ(bv::HookInsRec(nullptr, PlainWrite), 11);
  EXPECT_EQ(bv::HookPostMod(nullptr, PlainWrite), 21);
  EXPECT_EQ(bv::HookNetworkLogin(nullptr), 1);
  EXPECT_EQ(bv::HookLockAcquire("x", 2), 1);
  EXPECT_EQ(bv::HookLockRelease("x", 2), 1);
  EXPECT_EQ(bv::HookNeedsLockFile("x"), 0);
  EXPECT_EQ(bv::HookSharedAppend(nullptr, nullptr), 0);
  EXPECT_EQ(bv::HookSharedKeyedMerge(nullptr, nullptr), 0);
  EXPECT_EQ(bv::HookTableSharedWithOthers(nullptr), 0);
  EXPECT_EQ(bv::HookSyncRec(), 1);
  EXPECT_EQ(bv::HookNetParamsCheck(nullptr), 1);
  // Those without a result do nothing.
  bv::HookTableUnlock("x", 1);
  bv::HookRecordMoveNotice(1, 2, 3, 4);
  bv::HookControlFileLogout(true);
  bv::HookLockBracketEnter("tag");
  bv::HookLockBracketLeave("tag");
  bv::HookAreaDelete("x", 1);
  bv::HookReleaseAllLocks(true);
  bv::HookLockFileTouch("x");
  bv::HookRecordLockTableRelease(nullptr);
  bv::HookRecordLockTableShare(nullptr);
  EXPECT_FALSE(bv::NetworkInstalled());
}

TEST_F(HooksTest, FilledSlotsAreCalledWithTheirArguments) {
  // Static because a lambda that converts to a plain function pointer cannot capture locals.
  static int lockType = 0;
  static const char* lockPath = nullptr;
  bv::SetHook(&bv::Hooks(), bv::kHookTableLock, +[](const char* p, int t) {
    lockPath = p;
    lockType = t;
    return 0;
  });
  EXPECT_EQ(bv::HookTableLock("T.DB", 7), 0);
  EXPECT_STREQ(lockPath, "T.DB");
  EXPECT_EQ(lockType, 7);
  bv::SetHook(&bv::Hooks(), bv::kHookTableLockAndFind, +[](const char*, int) -> bv::TableHeader* { return nullptr; });
  // A null result instead of kDirect shows that the hook replaced FindDirect.
  EXPECT_EQ(bv::HookTableLockAndFind("x", 1, FindDirect), nullptr);
  bv::SetHook(&bv::Hooks(), bv::kHookNetDelRec, +[] { return 99; });
  EXPECT_EQ(bv::HookNetDelRec(PlainDelete), 99);
  bv::SetHook(&bv::Hooks(), bv::kHookAreaNew, +[](bv::TableSlot*, std::uint16_t* a, std::int32_t* w) {
    *a = 4;
    *w = 1;
    return 0;
  });
  std::uint16_t area = 0;
  std::int32_t window = 0;
  bv::HookAreaNew(nullptr, &area, &window);
  EXPECT_EQ(area, 4);
  EXPECT_EQ(window, 1);
  EXPECT_TRUE(bv::NetworkInstalled());
  static int searched = -1;
  bv::SetHook(&bv::Hooks(), bv::kHookIndexSearchRecord, +[](void* r) { return searched = *static_cast<int*>(r); });
  int request = 12;
  EXPECT_EQ(bv::HookIndexSearch(bv::kHookIndexSearchRecord, &request), 12);
  // This slot was never filled, so the search falls back to 0 although the neighbouring slot has a
  // hook.
  EXPECT_EQ(bv::HookIndexSearch(bv::kHookUnused3, &request), 0);
  // Clearing the network slots keeps the index-search and cipher slots.
  bv::ClearNetworkHooks();
  EXPECT_FALSE(bv::NetworkInstalled());
  EXPECT_EQ(bv::HookTableLock("x", 1), 1);
  // EXPECT_EQ holds g_plain by reference, so it is compared after PlainDelete has raised it.
  EXPECT_EQ(bv::HookNetDelRec(PlainDelete), g_plain);
  EXPECT_EQ(bv::HookIndexSearch(bv::kHookIndexSearchRecord, &request), 12);
}

// Steers one run and records it: a zero throwCode or fatal throws nothing, and found is what
// Refind answers.
struct Op {
  int runs = 0;
  int result = 5;
  bool found = true;
  int throwCode = 0;
  int fatal = 0;
};

// Counts the run before it can throw, so runs includes failed attempts. fatal is tested before
// throwCode.
int RunOp(void* arg) {
  Op* op = static_cast<Op*>(arg);
  ++op->runs;
  EXPECT_GE(bv::ScratchLevel(), 1);  // a level of its own
  bv::ScratchTake(100);
  if (op->fatal) bv::ThrowInternalError(op->fatal);
  if (op->throwCode) bv::ThrowError(op->throwCode);
  return op->result;
}

bool Refind(void* arg) { return static_cast<Op*>(arg)->found; }
// Leaves the scratch level alone, so it can also run outside FramedCall.
int RunOpPlain(void* arg) { return static_cast<Op*>(arg)->result; }

TEST_F(HooksTest, LocalRunnerFindsTheRecordAgainAndCatchesWhatTheOperationThrows) {
  ASSERT_EQ(BVWININIT("kw", 1), 0);
  Op op;
  int result = -1, word = -1;
  ASSERT_EQ(bv::FramedCall([&] { result = bv::RunTableOperation({RunOp, &op, nullptr}); }), 0);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(op.runs, 1);
  ASSERT_EQ(bv::FramedCall([&] { result = bv::RunTableOperation({RunOp, &op, Refind}); }), 0);
  EXPECT_EQ(op.runs, 2);
  // The record went: 50 and the operation does not run.
  op.found = false;
  EXPECT_EQ(bv::FramedCall([&] { result = bv::RunTableOperation({RunOp, &op, Refind}); }), bv::kErrRecordDeleted);
  EXPECT_EQ(op.runs, 2);
  // The 0 replaces the 5 of the run before, so RunTableOperation returned here instead of
  // unwinding the lambda.
  EXPECT_EQ(result, 0);
  // A thrown error gives 0; the export goes on and returns the code.
  op.found = true;
  op.throwCode = bv::kErrEndOfTable;
  bool after = false;
  EXPECT_EQ(bv::FramedCall([&] {
              result = bv::RunTableOperation({RunOp, &op, Refind});
              // Read inside the frame, to show that the code is already set before FramedCall
              // returns it.
              word = bv::ErrorWord();
              after = true;
            }),
            bv::kErrEndOfTable);
  EXPECT_TRUE(after);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(word, bv::kErrEndOfTable);
  // A fatal error ends the whole call.
  Task(bvtest::kTaskB);
  ASSERT_EQ(BVWININIT("kw2", 1), 0);
  op.throwCode = 0;
  op.fatal = bv::kIntRecordMissing;
  // Must stay false: unlike ThrowError, the fatal throw passes through RunTableOperation and skips
  // the rest of the lambda.
  after = false;
  EXPECT_EQ(bv::FramedCall([&] {
              bv::RunTableOperation({RunOp, &op, nullptr});
              after = true;
            }),
            bv::kIntRecordMissing);
  EXPECT_FALSE(after);
  EXPECT_EQ(bv::EngineState(), bv::kEngineFatal);
}

TEST_F(HooksTest, FilledSlot7RunsEveryTableOperation) {
  static int calls = 0;
  // The hook itself decides whether to run the operation; doubling 5 to 10 proves that its return
  // value is the one handed back.
  bv::SetHook(&bv::Hooks(), bv::kHookAreaOp, +[](const bv::TableOperation& op) {
    ++calls;
    return op.run(op.arg) * 2;
  });
  Op op;
  EXPECT_EQ(bv::RunTableOperation({RunOpPlain, &op, nullptr}), 10);
  EXPECT_EQ(calls, 1);
}

}  // namespace
