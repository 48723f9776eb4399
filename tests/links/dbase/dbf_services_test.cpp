// The services under the library: slot pools, the open with the handle-limit
// retry, the lock wait with its message and its way out, file systems without
// locks, and the file-name helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "links/dbase/dbf_services.h"
#include "links/dbase/slot_pool.h"
#include "model/core/file_open.h"
#include "tests/links/dbase/dbase_fixture.h"
#include "tests/test_util.h"

using namespace kw;

namespace {

// Exercises the slot pools and the file, lock and name helpers directly, without a data file on
// top. Pool slots are reached by number through PoolAt and PoolLinks, because a pool that grows
// may move and leave earlier addresses invalid. The open and lock calls go through the environment
// set by SetEnvForTest, so wrappers placed in front of the fixture's one can play another program
// or a file system without locks. Such a wrapper must be taken out again before it goes out of
// scope.
struct Payload {
  SlotLinks links;
  int value;
};

class ServicesTest : public dbtest::DbaseTest {};

TEST_F(ServicesTest, APoolGrowsAndKeepsItsSlotsAndLinks) {
  SlotPool pool = nullptr;
  // Room for one slot, growing by 5: the second allocation takes the capacity from 1 to 6.
  ASSERT_EQ(PoolCreate(&pool, 1, sizeof(Payload), 5), 0);
  EXPECT_EQ(PoolCapacity(pool), 1);
  Slot a = PoolAlloc(&pool, kNoSlot);
  PoolAt<Payload>(pool, a).value = 11;
  // Kept for comparison only; after the growth this address must not be used to reach slots.
  SlotPool before = pool;
  Slot b = PoolAlloc(&pool, a);
  EXPECT_NE(pool, before) << "the pool moved when it grew";
  EXPECT_EQ(PoolCapacity(pool), 6);
  PoolAt<Payload>(pool, b).value = 22;
  Slot c = PoolAlloc(&pool, b);
  PoolAt<Payload>(pool, c).value = 33;
  EXPECT_EQ(PoolAt<Payload>(pool, a).value, 11);
  EXPECT_EQ(PoolLinks(pool, a).next, b);
  EXPECT_EQ(PoolLinks(pool, b).prev, a);
  EXPECT_EQ(PoolLinks(pool, b).next, c);
  // Freeing the middle one gives its backward neighbour and links round it.
  EXPECT_EQ(PoolFree(&pool, b), a);
  EXPECT_EQ(PoolLinks(pool, a).next, c);
  EXPECT_EQ(PoolLinks(pool, c).prev, a);
  EXPECT_EQ(PoolFirstFree(pool), b) << "the freed slot is first on the free chain";
  // With kNoSlot as neighbour the new slot joins no chain, and it is taken from the head of the
  // free chain.
  Slot d = PoolAlloc(&pool, kNoSlot);
  EXPECT_EQ(d, b);
  EXPECT_EQ(PoolAt<Payload>(pool, d).value, 0) << "a new slot's payload is zeroed";
  EXPECT_EQ(PoolFree(&pool, c), a);
  EXPECT_EQ(PoolFree(&pool, a), kNoSlot);
  PoolDestroy(&pool);
}

TEST_F(ServicesTest, APoolBeyondItsBlockIsRefused) {
  SlotPool pool = nullptr;
  // 200 slots of 524 bytes need 104800 bytes. 124 slots need 64976 and are accepted, but growing
  // them by 5 would need 67596, so the allocation after the last free slot fails with the same
  // error.
  EXPECT_EQ(PoolCreate(&pool, 200, 524, 5), -1);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{920});
  ASSERT_EQ(PoolCreate(&pool, 124, 524, 5), 0);
  for (int i = 0; i < 124; ++i) ASSERT_NE(PoolAlloc(&pool, kNoSlot), kNoSlot);
  EXPECT_EQ(PoolAlloc(&pool, kNoSlot), kNoSlot) << "no room to grow";
  EXPECT_EQ(Boxes(), std::vector<unsigned>{920});
  PoolDestroy(&pool);
}

TEST_F(ServicesTest, OpensRetryOnceAfterRaisingTheHandleLimit) {
  kwtest::WriteFileBytes(Path("A.DBF"), "x");
  // The limit is read first and compared by difference, as it may already have been raised. Each
  // open that runs out of handles adds 4 before it tries again.
  int limit = HandleLimit();
  plat::FaultRule out{plat::FileOp::kOpen, 0, 1, plat::kDosTooManyOpenFiles, -1, ""};
  env.AddFault(out);
  plat::FileHandle h = DbfOpenFile(Path("A.DBF").c_str(), kDbfOpenExisting);
  ASSERT_NE(h, plat::kNoFile);
  EXPECT_EQ(HandleLimit(), limit + 4);
  DbfCloseFile(h);
  env.AddFault(out);
  h = DbfOpenFile(Path("A.DBF").c_str(), kDbfOpenExisting);
  ASSERT_NE(h, plat::kNoFile);
  EXPECT_EQ(HandleLimit(), limit + 8);
  DbfCloseFile(h);
  EXPECT_TRUE(Boxes().empty());
  // Other failures are reported as the open or the creation failing.
  EXPECT_EQ(DbfOpenFile(Path("NONE.DBF").c_str(), kDbfOpenExisting), plat::kNoFile);
  // The folder does not exist, so the creation fails. It gives 100 where the failed open gave 120,
  // and DbfLastError keeps the later of the two.
  EXPECT_EQ(DbfOpenFile((Path("NODIR") + "\\X.DBF").c_str(), kDbfOpenCreate), plat::kNoFile);
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{120, 100}));
  EXPECT_EQ(DbfLastError(), 100);
}

TEST_F(ServicesTest, ErrorsShowTheTitleAndTheReason) {
  DbfReportError(kDbfErrOpen);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].text, "Database Error:\nOpening File");
  DbfReportError(kDbfErrIndexDamaged);
  // Reading env.boxes() does not empty the list, so the second message is at index 1.
  EXPECT_EQ(env.boxes()[1].text, "Database Error:\nIndex File is Damaged");
}

// Another program holds every lock until a time on the test clock.
class HeldElsewhere : public plat::EnvWrapper {
 public:
  HeldElsewhere(plat::Env* target, std::uint64_t until) : EnvWrapper(target), until_(until) {}
  int LockRange(plat::FileHandle h, std::uint64_t o, std::uint64_t l) override {
    // Refused attempts are counted too, which lets a test check how often the lock was tried.
    ++tries;
    return NowMillis() < until_ ? plat::kDosLockViolation : EnvWrapper::LockRange(h, o, l);
  }
  int tries = 0;

 private:
  std::uint64_t until_;
};

TEST_F(ServicesTest, AWaitingLockAsksAfterEachRoundAndCanGiveUp) {
  env.UseManualClock();
  plat::FileHandle h = DbfOpenFile(Path("L.DBF").c_str(), kDbfOpenCreate);
  ASSERT_NE(h, plat::kNoFile);
  {
    // The end of the lock is set from the clock's present value. Waiting moves the manual clock
    // on, so the 25 seconds pass without real delay.
    HeldElsewhere other(&env, env.NowMillis() + 25000);
    plat::SetEnvForTest(&other);
    EXPECT_EQ(DbfLockRange(h, 1000000001u, 1, false), -2) << "not waiting";
    EXPECT_TRUE(Boxes().empty());
    env.SetDefaultAnswer(plat::kIdOk);
    // Each failed round shows a box, and OK starts another round. Two rounds end within the 25
    // seconds and the third gets the lock, so a round lasts roughly ten seconds.
    EXPECT_EQ(DbfLockRange(h, 1000000001u, 1, true), 0);
    plat::SetEnvForTest(&env);
  }
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{3200, 3200})) << "held for 25 seconds: two rounds fail";
  EXPECT_EQ(DbfUnlockRange(h, 1000000001u, 1), 0);
  {
    HeldElsewhere other(&env, env.NowMillis() + 1000000);
    plat::SetEnvForTest(&other);
    env.QueueAnswer(plat::kIdOk);
    env.QueueAnswer(plat::kIdCancel);
    EXPECT_EQ(DbfLockRange(h, 1000000001u, 1, true), -2) << "the user gave up";
    // The first wait answers OK and the second Cancel: one attempt at once and 11 in each round,
    // 23 in all.
    EXPECT_EQ(other.tries, 1 + 11 + 11);
    plat::SetEnvForTest(&env);
  }
  std::vector<plat::BoxRecord> boxes = env.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The low four bits of a box style select its buttons; the rest, such as the icon, is masked
  // out.
  EXPECT_EQ(boxes[1].style & 0xF, static_cast<unsigned>(plat::kBoxOkCancel));
  EXPECT_EQ(boxes[1].text, "Database already locked, will try again");
  DbfCloseFile(h);
}

// A file system that keeps no locks answers every lock and unlock so.
class NoLocks : public plat::EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  // Lock and unlock answer with different codes, and both must be taken as a lack of locks and not
  // as a failure.
  int LockRange(plat::FileHandle, std::uint64_t, std::uint64_t) override { return plat::kDosInvalidFunction; }
  int UnlockRange(plat::FileHandle, std::uint64_t, std::uint64_t) override { return plat::kDosNotSupported; }
};

TEST_F(ServicesTest, WithoutLocksEveryLockSucceedsAndTheLackIsReportedOnce) {
  plat::FileHandle h = DbfOpenFile(Path("N.DBF").c_str(), kDbfOpenCreate);
  NoLocks none(&env);
  plat::SetEnvForTest(&none);
  // Six calls meet the missing locks, yet a single message is expected.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(DbfLockRange(h, 1000000000u, 1, true), 0);
    EXPECT_EQ(DbfUnlockRange(h, 1000000000u, 1), 0);
  }
  plat::SetEnvForTest(&env);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{400});
  // Where locks are kept, any other refusal is a lock or an unlock that failed.
  DbfServicesResetForTest();
  env.AddFault(plat::FaultRule{plat::FileOp::kLock, 0, 1, plat::kDosAccessDenied, -1, ""});
  // An outright refusal returns -1 without waiting, unlike the -2 for a range that someone else
  // holds.
  EXPECT_EQ(DbfLockRange(h, 5, 1, true), -1);
  EXPECT_EQ(DbfUnlockRange(h, 7, 1), -1) << "a range never locked";
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{400, 450}));
  DbfCloseFile(h);
}

TEST_F(ServicesTest, NamesGetTheirDefaultExtensionAndParts) {
  // A dot counts as an extension only in the last part of the path, so A.B and B.C as folders do
  // not stop .DBF from being added. Trailing blanks are dropped first, and an extension already
  // given is kept.
  struct Case {
    const char* name;
    const char* out;
  } cases[] = {
      {"ORDERS", "ORDERS.DBF"},       {"ORDERS.XYZ", "ORDERS.XYZ"}, {"C:\\A.B\\ORDERS  ", "C:\\A.B\\ORDERS.DBF"},
      {"D:ORDERS", "D:ORDERS.DBF"},   {"A/B.C/X", "A/B.C/X.DBF"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(DbfDefaultExtension(&out, c.name, "DBF")) << c.name;
    EXPECT_EQ(out, c.out);
  }
  std::string out;
  EXPECT_FALSE(DbfDefaultExtension(&out, std::string(256, 'A').c_str(), ".DBF")) << "longer than a path may be";
  EXPECT_EQ(DbfFileNamePart("C:\\DATA\\ORDERS.DBF", false, false), "ORDERS");
  // Without its folder the name is cut to 8 characters.
  EXPECT_EQ(DbfFileNamePart("C:\\DATA\\VERYLONGNAME.DBF", false, false), "VERYLONG");
  EXPECT_EQ(DbfFileNamePart("C:\\DATA\\ORDERS.DBF", true, false), "C:\\DATA\\ORDERS");
  // The first flag keeps the folder; the dot in D.X is not taken for the start of an extension.
  EXPECT_EQ(DbfFileNamePart("C:\\D.X\\ORDERS", true, false), "C:\\D.X\\ORDERS");
  EXPECT_TRUE(DbfSamePath("C:\\Data\\a.dbf", "C:\\DATA\\A.DBF"));
  EXPECT_FALSE(DbfSamePath("C:\\DATA\\A.DBF", "C:\\DATA\\A.DBF2"));
}

}  // namespace
