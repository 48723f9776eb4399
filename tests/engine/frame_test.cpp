/*
 * Exercises the boundary around engine calls: FramedCall checks the current task, runs a body
 * under a catch point with a scratch level open and turns the outcome into a return code, while
 * LightCall is a thinner variant. A task must register through BVWININIT before its framed calls
 * are accepted. An error can be stored in the error word, thrown to the nearest catch point, or be
 * fatal, which detaches the task and makes the others leave on their own next calls. Catch depth,
 * pending bits and scratch levels are shared state, so tests check that they are back at rest
 * afterwards.
 */
#include "engine/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "engine/brelvcor.h"
#include "engine/client.h"
#include "engine/heap.h"
#include "tests/engine/engine_test_util.h"

namespace {

using bvtest::kTaskA;
using bvtest::kTaskB;
using bvtest::kTaskC;

class FrameTest : public bvtest::EngineTest {
 protected:
  // The registered task stays current, so a test that registers several has to call Task again to
  // act as an earlier one.
  void Register(std::uint32_t task) {
    Task(task);
    ASSERT_EQ(BVWININIT("test", 1), 0);
  }
};

// The refusal comes before the body runs and starts nothing. Its code can still be read through
// BVERRCODE although no client exists.
TEST_F(FrameTest, FramedCallBeforeRegistrationGives78AndLeavesNoClient) {
  bool ran = false;
  EXPECT_EQ(bv::FramedCall([&] { ran = true; }), bv::kErrNotInitialized);
  EXPECT_FALSE(ran);
  EXPECT_EQ(bv::ClientCount(), 0);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);
  EXPECT_EQ(BVERRCODE(), bv::kErrNotInitialized);
  // An attached but unregistered task (BVSETDEFAULTS attaches) is removed too.
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'i'), 0);
  EXPECT_EQ(bv::ClientCount(), 1);
  EXPECT_EQ(bv::FramedCall([&] { ran = true; }), bv::kErrNotInitialized);
  EXPECT_FALSE(ran);
  EXPECT_EQ(bv::ClientCount(), 0);
}

// The same checks follow each way out. The second body throws with an extra scratch level open, so
// the frame has to close levels the body left behind. The third stores an error without throwing
// and the call still returns it. In the fourth the first error is caught, so the second throw
// decides the code.
TEST_F(FrameTest, FramedCallRunsItsBodyAndCleansUpWhateverPathItTakes) {
  Register(kTaskA);
  const std::function<void()> bodies[] = {
      [] { bv::ScratchTake(10); },
      [] {
        bv::ScratchTake(10);
        bv::ScratchOpenLevel();
        bv::ScratchTake(5000);
        bv::ThrowError(bv::kErrOutOfRange);
      },
      [] { bv::SetError(bv::kErrEmptyTable); },
      [] {
        bv::Catch([] { bv::ThrowError(bv::kErrBadDate); });
        bv::ThrowError(bv::kErrBadFieldName);
      },
  };
  const int expected[] = {0, bv::kErrOutOfRange, bv::kErrEmptyTable, bv::kErrBadFieldName};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bv::FramedCall(bodies[i]), expected[i]) << i;
    EXPECT_EQ(BVERRCODE(), expected[i]);
    EXPECT_EQ(bv::CatchDepth(), 0);
    EXPECT_EQ(bv::PendingBits(), 0u);
    // -1 means that no level is open; level 0 belongs to a running call.
    EXPECT_EQ(bv::ScratchLevel(), -1);
    EXPECT_FALSE(bv::FrameBusy());
    EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
  }
}

// The refused inner call keeps its code apart from the outer one: inside, BVERRCODE tells
// kErrPreviousFatal while ErrorWord still holds kErrEmptyTable, which the outer call then returns.
TEST_F(FrameTest, NestedFramedCallGets79AndLeavesTheOuterCallUntouched) {
  Register(kTaskA);
  int nested = -1, nestedCode = -1, nestedExit = -1, depth = -1, level = -1, word = -1;
  bool innerRan = false;
  int outer = bv::FramedCall([&] {
    bv::ScratchTake(100);
    bv::SetError(bv::kErrEmptyTable);
    // Taken before the nested call so that depth and level can be compared as differences, which
    // must be 0.
    int d = bv::CatchDepth(), l = bv::ScratchLevel();
    nested = bv::FramedCall([&] { innerRan = true; });
    nestedCode = BVERRCODE();
    nestedExit = BVEXIT();
    depth = bv::CatchDepth() - d;
    level = bv::ScratchLevel() - l;
    word = bv::ErrorWord();
    // The refused call must not clear the busy mark, which belongs to the outer call.
    EXPECT_TRUE(bv::FrameBusy());
  });
  EXPECT_EQ(nested, bv::kErrPreviousFatal);
  EXPECT_EQ(nestedCode, bv::kErrPreviousFatal) << "BVERRCODE tells the refused call's code";
  EXPECT_EQ(nestedExit, bv::kErrPreviousFatal);
  EXPECT_FALSE(innerRan);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(word, bv::kErrEmptyTable);
  EXPECT_EQ(outer, bv::kErrEmptyTable);
  EXPECT_EQ(BVERRCODE(), bv::kErrEmptyTable) << "after the outer call, its own code";
  // The nested BVEXIT did not detach the task.
  ASSERT_NE(bv::CurrentClient(), nullptr);
  EXPECT_EQ(bv::CurrentClient()->state, bv::kClientRegistered);
  EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
  // Nor do the other entry points run from inside a call.
  int nestedInit = 0, nestedDefaults = 0;
  // A refused setup call must change nothing: the sort letter stays 'a' although 'n' is passed,
  // and the client limit stays at its maximum.
  bv::FramedCall([&] {
    nestedInit = BVWININIT("again", 0);
    nestedDefaults = BVSETDEFAULTS(0, 0, 0, 0, 0, 'n');
  });
  EXPECT_EQ(nestedInit, bv::kErrPreviousFatal);
  EXPECT_EQ(nestedDefaults, bv::kErrPreviousFatal);
  EXPECT_EQ(bv::CurrentSort().letter, 'a');
  EXPECT_EQ(bv::MaxClients(), bv::kMaxClients);
}

// Both kinds of call use the same error words, so LightCall has to put back what the outer call
// had there and report its own error through its return value.
TEST_F(FrameTest, LightCallDuringAFramedCallGivesBackTheOuterWords) {
  Register(kTaskA);
  int light = -1, after = -1;
  int outer = bv::FramedCall([&] {
    bv::SetError(bv::kErrEmptyTable);
    bv::SetPendingFatal(bv::kErrDiskFull);
    light = bv::LightCall([] { bv::SetError(bv::kErrBadFieldHandle); });
    after = bv::ErrorWord();
  });
  EXPECT_EQ(light, bv::kErrBadFieldHandle);
  EXPECT_EQ(after, bv::kErrEmptyTable);
  // The outer call's pending write failure survived the light call.
  EXPECT_EQ(outer, bv::kErrDiskFull);
}

TEST_F(FrameTest, LightFrameChecksTheStateOnly) {
  EXPECT_EQ(bv::LightCall([] {}), bv::kErrNotInitialized);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);  // it starts nothing
  Register(kTaskA);
  EXPECT_EQ(bv::LightCall([] {}), 0);
  // A task that never registered passes the light frame: it switches no client.
  Task(kTaskB);
  EXPECT_EQ(bv::LightCall([] {}), 0);
  // The count is still one, so the light call did not attach the second task either.
  EXPECT_EQ(bv::ClientCount(), 1);
}

// The code is not kept per task: B reads the error that A's call raised, and B's own successful
// call resets it to 0 for A as well.
TEST_F(FrameTest, ErrorWordIsEngineWide) {
  Register(kTaskA);
  Register(kTaskB);
  Task(kTaskA);
  EXPECT_EQ(bv::FramedCall([] { bv::ThrowError(bv::kErrTableBusy); }), bv::kErrTableBusy);
  Task(kTaskB);
  EXPECT_EQ(BVERRCODE(), bv::kErrTableBusy);
  EXPECT_EQ(bv::FramedCall([] {}), 0);
  Task(kTaskA);
  EXPECT_EQ(BVERRCODE(), 0);
}

// The engine empties one task at a time: the client count goes from 3 to 2 with the failing call,
// to 1 when B calls and to 0 when C calls. The state stays kEngineFatal until the last one has
// left.
TEST_F(FrameTest, FatalErrorDetachesTheTaskAndThenEveryOtherOne) {
  Register(kTaskA);
  Register(kTaskB);
  Register(kTaskC);
  Task(kTaskA);
  bool after = false;
  EXPECT_EQ(bv::FramedCall([&] {
              bv::ThrowInternalError(bv::kIntDeleteFailed);
              after = true;
            }),
            bv::kIntDeleteFailed);
  EXPECT_FALSE(after);
  EXPECT_EQ(bv::EngineState(), bv::kEngineFatal);
  EXPECT_EQ(bv::ClientCount(), 2);
  // A's own next call: its record is gone, so it is not registered.
  EXPECT_EQ(bv::FramedCall([] {}), bv::kErrNotInitialized);
  EXPECT_EQ(bv::ClientCount(), 2);
  Task(kTaskB);
  bool ran = false;
  EXPECT_EQ(bv::FramedCall([&] { ran = true; }), bv::kErrPreviousFatal);
  EXPECT_FALSE(ran);
  EXPECT_EQ(bv::ClientCount(), 1);
  // No new registrations meanwhile.
  Task(bvtest::kTaskD);
  // D is turned away without being added, otherwise the count would rise again while the engine
  // waits for it to reach zero.
  EXPECT_EQ(BVWININIT("late", 1), bv::kErrPreviousFatal);
  EXPECT_EQ(bv::ClientCount(), 1);
  // The last one gets 78: the engine has stopped.
  Task(kTaskC);
  EXPECT_EQ(bv::FramedCall([&] { ran = true; }), bv::kErrNotInitialized);
  EXPECT_EQ(bv::ClientCount(), 0);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);
  // And starts afresh.
  EXPECT_EQ(BVWININIT("again", 1), 0);
  EXPECT_EQ(bv::FramedCall([&] { ran = true; }), 0);
  EXPECT_TRUE(ran);
}

// With no other task to wait for, the engine does not stay in the fatal state but stops within the
// same call and releases its heap arenas. The error code outlives the stop, so the task can still
// read it.
TEST_F(FrameTest, FatalErrorOfTheOnlyTaskStopsTheEngineAtOnce) {
  Register(kTaskA);
  bv::HeapAlloc(100);  // whatever the engine held goes with it
  EXPECT_EQ(bv::FramedCall([] { bv::ThrowInternalError(bv::kIntRecordMissing); }), bv::kIntRecordMissing);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);
  EXPECT_EQ(bv::ClientCount(), 0);
  EXPECT_EQ(bv::HeapArenaCount(), 0);
  EXPECT_EQ(BVERRCODE(), bv::kIntRecordMissing);
}

// SetPendingFatal only records the code, so the body completes. The frame raises it on the way out
// with the same effect as a thrown fatal error: A is detached and B remains.
TEST_F(FrameTest, PendingFatalCodeIsRaisedAtTheEndOfTheCall) {
  Register(kTaskA);
  Register(kTaskB);
  bool ranToEnd = false;
  EXPECT_EQ(bv::FramedCall([&] {
              bv::SetPendingFatal(bv::kErrDiskFull);
              ranToEnd = true;
            }),
            bv::kErrDiskFull);
  EXPECT_TRUE(ranToEnd);
  EXPECT_EQ(bv::EngineState(), bv::kEngineFatal);
  EXPECT_EQ(bv::ClientCount(), 1);
}

TEST_F(FrameTest, TenCatchPointsAreAllowedTheEleventhIsFatal) {
  Register(kTaskA);
  int deepest = 0;
  // The lambda captures nest by reference to call itself. The depth is read on entry, so nest(9)
  // inside FramedCall reaches 1 + 9 = 10.
  std::function<void(int)> nest = [&](int n) {
    deepest = std::max(deepest, bv::CatchDepth());
    if (n > 0) bv::Catch([&] { nest(n - 1); });
  };
  // The API catch point is the first of the ten.
  EXPECT_EQ(bv::FramedCall([&] { nest(9); }), 0);
  EXPECT_EQ(deepest, 10);
  // One level more asks for an eleventh catch point, which is an internal error and therefore
  // fatal. A is the only task, so the engine stops at once.
  EXPECT_EQ(bv::FramedCall([&] { nest(10); }), bv::kIntCatchStack);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);
  EXPECT_EQ(bv::CatchDepth(), 0);
}

TEST_F(FrameTest, ThrowWithoutCatchPointIsFatalAndNeverRecurses) {
  Register(kTaskA);
  Register(kTaskB);
  // Errors of the light frame are stored; a throw there finds no catch point.
  EXPECT_EQ(bv::LightCall([] { bv::ThrowError(bv::kErrOutOfRange); }), bv::kIntThrowWithoutCatch);
  EXPECT_EQ(bv::EngineState(), bv::kEngineFatal);
  EXPECT_EQ(bv::CatchDepth(), 0);
  EXPECT_EQ(bv::PendingBits(), 0u);
}

TEST_F(FrameTest, FatalErrorCaughtInsideAnOperationStillEndsTheCall) {
  Register(kTaskA);
  Register(kTaskB);
  bool after = false;
  int inner = -1;
  EXPECT_EQ(bv::FramedCall([&] {
              inner = bv::Catch([] { bv::ThrowInternalError(bv::kIntRenameFailed); });
              // Catch hands a fatal error back as a value, so code in between has to pass it on.
              // RethrowFatal keeps the next line from running and preserves the original code for
              // the caller.
              if (inner == bv::kThrowFatal) bv::RethrowFatal();
              after = true;
            }),
            bv::kIntRenameFailed);
  EXPECT_EQ(inner, bv::kThrowFatal);
  EXPECT_FALSE(after);
  EXPECT_EQ(bv::CatchDepth(), 0);
}

TEST_F(FrameTest, ThrowValueIsTheLowestPendingBit) {
  Register(kTaskA);
  int values[3] = {};
  bv::FramedCall([&] {
    values[0] = bv::Catch([] { bv::ThrowError(bv::kErrOutOfRange); });
    values[1] = bv::Catch([] { bv::ThrowRestart(); });
    bv::SetPendingBit(4);
    EXPECT_EQ(bv::StopRequested(), 0);  // bit 4 counts as none
    bv::SetPendingBit(3);
    // Bits 3 and 4 are both set here, and the lower one is reported.
    EXPECT_EQ(bv::StopRequested(), 3);
    // Both bits are cleared so that the last Catch runs with nothing pending and its 0 means that
    // nothing was thrown.
    bv::ClearPendingBit(3);
    bv::ClearPendingBit(4);
    values[2] = bv::Catch([] {});
  });
  EXPECT_EQ(values[0], bv::kThrowError);
  EXPECT_EQ(values[1], bv::kThrowRestart);
  EXPECT_EQ(values[2], 0);
}

TEST_F(FrameTest, ScratchBlocksAndLevels) {
  Register(kTaskA);
  std::size_t caps[8];
  bv::FramedCall([&] {
    EXPECT_EQ(bv::ScratchLevel(), 0);
    EXPECT_EQ(bv::ScratchTake(0), nullptr);
    unsigned char* a = static_cast<unsigned char*>(bv::ScratchTake(1));
    // A failed ASSERT in the lambda leaves the lambda only; the checks after the call still run.
    ASSERT_EQ(bv::ScratchBlocks(0, caps, 8), 1);
    EXPECT_EQ(caps[0], 256u);
    unsigned char* b = static_cast<unsigned char*>(bv::ScratchTake(3));
    EXPECT_EQ(b - a, 8);  // pieces are 8-byte aligned, from the same block
    // Too big for a 256-byte block, so it gets a block of its own sized to the request plus the
    // block head.
    bv::ScratchTake(300);
    ASSERT_EQ(bv::ScratchBlocks(0, caps, 8), 2);
    EXPECT_EQ(caps[1], 300 + bv::kScratchBlockHead);
    // The first block has given out 8 + 8 bytes and 200 more make 216 of 256, so older blocks are
    // tried too, not just the newest.
    bv::ScratchTake(200);  // fits the first block still
    EXPECT_EQ(bv::ScratchBlocks(0, caps, 8), 2);
    {
      // Opens level 1 and closes it at the brace, which releases the blocks of that level.
      bv::ScratchScope inner;
      bv::ScratchTake(10);
      EXPECT_EQ(bv::ScratchBlocks(1, caps, 8), 1);
    }
    EXPECT_EQ(bv::ScratchBlocks(1, caps, 8), 0);
    // Levels from 6 on share chain 5.
    for (int i = 0; i < 7; ++i) bv::ScratchOpenLevel();
    EXPECT_EQ(bv::ScratchLevel(), 7);
    bv::ScratchTake(10);
    EXPECT_EQ(bv::ScratchBlocks(5, caps, 8), 1);
    // Levels 5 and 6 are still open and use the same chain, so closing level 7 must not release
    // it.
    bv::ScratchCloseLevel();  // level 7: chain 5 stays
    EXPECT_EQ(bv::ScratchBlocks(5, caps, 8), 1);
    // The exception is caught here inside the body, so the body still reaches its end.
    EXPECT_THROW(bv::ScratchTake(70000), bv::EngineUnwind);
  });
  EXPECT_EQ(bv::ScratchLevel(), -1);
  EXPECT_EQ(bv::ScratchBlocks(0, caps, 8), 0);
  EXPECT_EQ(bv::ScratchBlocks(5, caps, 8), 0);
}

// The frame cleans up after the body has already stopped the engine and removed the client, so it
// must manage without a client and still clear the busy mark, the catch stack and the scratch
// levels.
TEST_F(FrameTest, CallDuringWhichTheEngineStopsEndsCleanly) {
  Register(kTaskA);
  EXPECT_EQ(bv::FramedCall([] {
              bv::ScratchTake(100);
              bv::ClientShutdown(false);
            }),
            0);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);
  EXPECT_EQ(bv::ClientCount(), 0);
  EXPECT_FALSE(bv::FrameBusy());
  EXPECT_EQ(bv::CatchDepth(), 0);
  EXPECT_EQ(bv::ScratchLevel(), -1);
}

// An exception that the engine did not raise must not pass to the caller. std::bad_alloc becomes
// an ordinary error, so the engine keeps running and the task stays registered.
TEST_F(FrameTest, ForeignExceptionsEndAtTheBoundary) {
  Register(kTaskA);
  EXPECT_EQ(bv::FramedCall([] { throw std::bad_alloc(); }), bv::kErrNotEnoughMemory);
  EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
  EXPECT_FALSE(bv::FrameBusy());
  // Thrown through inner catch points, again and again: each is popped on the
  // way out, so the stack never fills.
  for (int i = 0; i < 2 * bv::kCatchMaxDepth; ++i) {
    // Each round puts three catch points on the stack, the frame's and two inner ones, so even one
    // left behind per round would overflow it before the loop ends.
    EXPECT_EQ(bv::FramedCall([] { bv::Catch([] { bv::Catch([] { throw std::bad_alloc(); }); }); }),
              bv::kErrNotEnoughMemory);
    EXPECT_EQ(bv::CatchDepth(), 0);
  }
  EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
  EXPECT_EQ(bv::FramedCall([] {}), 0);
}

}  // namespace
