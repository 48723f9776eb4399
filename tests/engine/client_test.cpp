/*
 * Drives the engine's client exports in one process, changing the task id of the test environment
 * to play several programs against one engine. BVSETDEFAULTS is enough to give a task a client
 * record, BVWININIT registers the task, and BVEXIT takes it off; the tests compare the return
 * codes with the engine's own state, such as its configuration, client count, hooks and sort
 * order. The configuration is read once per start of the engine, so a key must be set before the
 * call that starts it. To see a changed key, a test calls bv::EngineHardReset or lets the last
 * task exit.
 */
#include "engine/client.h"

#include <gtest/gtest.h>

#include "engine/brelvcor.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/os_layer.h"
#include "tests/engine/engine_test_util.h"

namespace {

using bvtest::kTaskA;
using bvtest::kTaskB;
using bvtest::kTaskC;

class ClientTest : public bvtest::EngineTest {
 protected:
  struct Defaults {
    std::int16_t swap = 0, tables = 0, bufs = 0, locks = 0, files = 0;
    char sort = 0;
  };
  // The fields start at zero and keep that where the engine writes nothing. The return code
  // reaches the caller only through rc, so a test that leaves rc out sees a failed call only by
  // its values.
  Defaults Get(int* rc = nullptr) {
    Defaults d;
    int r = BVGETDEFAULTS(&d.swap, &d.tables, &d.bufs, &d.locks, &d.files, &d.sort);
    if (rc) *rc = r;
    return d;
  }
};

TEST_F(ClientTest, DefaultConfiguration) {
  int rc = -1;
  Defaults d = Get(&rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(d.swap, 32);
  EXPECT_EQ(d.tables, 5);
  EXPECT_EQ(d.bufs, 10);
  EXPECT_EQ(d.locks, 32);
  EXPECT_EQ(d.files, 10);
  EXPECT_EQ(d.sort, 'a');
  const bv::EngineConfig& c = bv::Config();
  EXPECT_STREQ(c.netNamePath, "C:\\");
  EXPECT_STREQ(c.userName, "BvEngine");
  EXPECT_EQ(c.netType, 5);
  // The index is one below the type: 5 gives 4 here, and 3 gives 2 in the next test.
  EXPECT_EQ(c.netIndex, 4);
  EXPECT_FALSE(c.shareLocal);
  EXPECT_EQ(bv::EngineMode(), 2);
}

TEST_F(ClientTest, ConfigurationIsKeptWithinWhatTheLayoutsHold) {
  struct Case {
    const char* key;
    const char* value;
    // A pointer to member lets one loop check a different field for each row.
    int bv::EngineConfig::*field;
    int expected;
  };
  // Numbers outside a field's range end at the nearer bound: MaxFiles 1 becomes 3 and 1000 becomes
  // 255. SwapSize feeds two fields, swapSize with the 35 as read and swapBuffers with 32. Text
  // after leading digits is ignored, so "7 tables" gives 7, while "many" ends at the lower bound
  // of 1.
  const Case cases[] = {
      {"MaxFiles", "1", &bv::EngineConfig::maxFiles, 3},
      {"MaxFiles", "1000", &bv::EngineConfig::maxFiles, 255},
      {"MaxFiles", "16", &bv::EngineConfig::maxFiles, 16},
      {"SwapSize", "35", &bv::EngineConfig::swapBuffers, 32},
      {"SwapSize", "35", &bv::EngineConfig::swapSize, 35},
      {"SwapSize", "0", &bv::EngineConfig::swapBuffers, 4},
      {"SwapSize", "-8", &bv::EngineConfig::swapBuffers, 4},
      {"SwapSize", "5000", &bv::EngineConfig::swapBuffers, 256},
      {"MaxTables", "0", &bv::EngineConfig::maxTables, 1},
      {"MaxTables", "-3", &bv::EngineConfig::maxTables, 1},
      {"MaxTables", "300", &bv::EngineConfig::maxTables, 255},
      {"MaxTables", "16", &bv::EngineConfig::maxTables, 16},
      {"RecBufs", "0", &bv::EngineConfig::recBufs, 1},
      {"RecBufs", "99999999", &bv::EngineConfig::recBufs, bv::kMaxRecBufs},
      {"MaxLocks", "-1", &bv::EngineConfig::maxLocks, 1},
      {"MaxLocks", "70000", &bv::EngineConfig::maxLocks, bv::kMaxLocks},
      {"NetType", "1", &bv::EngineConfig::netType, 5},
      {"NetType", "37", &bv::EngineConfig::netType, 5},  // 0x25: bit 0x20 dropped
      {"NetType", "33", &bv::EngineConfig::netIndex, 0},  // 0x21: no network
      {"NetType", "3", &bv::EngineConfig::netIndex, 2},
      {"MaxTables", "7 tables", &bv::EngineConfig::maxTables, 7},
      {"MaxTables", "many", &bv::EngineConfig::maxTables, 1},
      {"MaxTables", "", &bv::EngineConfig::maxTables, 5},
  };
  for (const Case& c : cases) {
    // Without the reset the engine would keep the configuration of the row before, and the new key
    // would not be read.
    bv::EngineHardReset();
    env().SetProfile("WIN.INI", "Brelvan Engine", c.key, c.value);
    // This call starts the engine. As the field starts at zero, 'a' also shows that the engine did
    // write its answer.
    ASSERT_EQ(Get().sort, 'a');
    EXPECT_EQ(bv::Config().*c.field, c.expected) << c.key << "=" << c.value;
    // Null removes the key, so that each row tests its own key alone.
    env().SetProfile("WIN.INI", "Brelvan Engine", c.key, nullptr);
  }
}

TEST_F(ClientTest, ConfigurationTexts) {
  Ini("NetNamePath", "F:\\SHARED\\NET");
  // A name of 100 characters is cut to 80.
  Ini("UserName", std::string(100, 'u').c_str());
  Ini("ShareLocal", "yes");
  Get();
  EXPECT_STREQ(bv::Config().netNamePath, "F:\\SHARED\\NET");
  EXPECT_EQ(std::string(bv::Config().userName), std::string(80, 'u'));
  EXPECT_TRUE(bv::Config().shareLocal);
  bv::EngineHardReset();
  Ini("ShareLocal", "Y");
  Ini("NetType", "33");
  Get();
  // "yes" switched sharing on above, but the single letter "Y" does not.
  EXPECT_FALSE(bv::Config().shareLocal);
  EXPECT_EQ(bv::EngineMode(), 1);
}

TEST_F(ClientTest, SixthTaskIsRefused) {
  const std::uint32_t tasks[] = {kTaskA, kTaskB, kTaskC, bvtest::kTaskD, bvtest::kTaskE};
  for (std::uint32_t t : tasks) {
    Task(t);
    ASSERT_EQ(BVWININIT("kw", 1), 0);
  }
  Task(bvtest::kTaskF);
  EXPECT_EQ(BVWININIT("kw", 1), bv::kErrTooManyClients);
  EXPECT_EQ(BVERRCODE(), bv::kErrTooManyClients);
  // The refused task has no record, so its framed call meets the same full table. The count of 5
  // below shows that neither attempt left one behind.
  EXPECT_EQ(bv::FramedCall([] {}), bv::kErrTooManyClients);
  EXPECT_EQ(bv::ClientCount(), 5);
  // Once one leaves, there is room again.
  Task(kTaskC);
  EXPECT_EQ(BVEXIT(), 0);
  Task(bvtest::kTaskF);
  EXPECT_EQ(BVWININIT("kw", 1), 0);
}

TEST_F(ClientTest, SecondRegistrationChangesNothing) {
  Task(kTaskA);
  ASSERT_EQ(BVWININIT("first", 1), 0);
  // The lambda serves only as a non-null marker. Had the second call been carried out as a
  // single-user registration, it would have cleared network slots and cut the client limit to 1,
  // which is why both are checked below.
  bv::Hooks().slot[bv::kHookTableLock] = reinterpret_cast<bv::HookProc>(+[] {});
  EXPECT_EQ(BVWININIT("second", 0), bv::kErrAlreadyInitialized);
  EXPECT_EQ(BVERRCODE(), bv::kErrAlreadyInitialized);
  EXPECT_STREQ(bv::CurrentClient()->name, "first");
  EXPECT_EQ(bv::CurrentClient()->shareMode, 1);
  EXPECT_NE(bv::Hooks().slot[bv::kHookTableLock], nullptr);  // network slots kept
  EXPECT_EQ(bv::MaxClients(), bv::kMaxClients);
  Task(kTaskB);
  EXPECT_EQ(BVWININIT("other", 1), 0);
}

TEST_F(ClientTest, SingleUserRegistration) {
  Task(kTaskA);
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'a'), 0);  // A holds a record
  Task(kTaskB);
  // A single-user registration needs the engine to itself; A's record is enough to refuse it,
  // although A never registered.
  EXPECT_EQ(BVWININIT("solo", 0), bv::kErrTooManyClients);
  bv::EngineHardReset();
  Task(kTaskA);
  bv::HookProc marker = reinterpret_cast<bv::HookProc>(+[] {});
  // Starts the engine before the markers are placed, so that what happens to them afterwards comes
  // from BVWININIT and not from the start.
  ASSERT_EQ(BVGETDEFAULTS(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  bv::Hooks().slot[bv::kHookCipherBlock] = marker;
  bv::Hooks().slot[bv::kHookAreaNew] = marker;
  bv::Hooks().slot[bv::kHookNetParamsCheck] = marker;
  EXPECT_EQ(BVWININIT("solo", 0), 0);
  EXPECT_EQ(bv::MaxClients(), 1);
  // The cipher slot outlives a single-user registration, while the two slots checked next are
  // cleared.
  EXPECT_EQ(bv::Hooks().slot[bv::kHookCipherBlock], marker);
  EXPECT_EQ(bv::Hooks().slot[bv::kHookAreaNew], nullptr);
  EXPECT_EQ(bv::Hooks().slot[bv::kHookNetParamsCheck], nullptr);
  EXPECT_FALSE(bv::NetworkInstalled());
  Task(kTaskB);
  EXPECT_EQ(bv::FramedCall([] {}), bv::kErrTooManyClients);
  // Until the engine stops.
  Task(kTaskA);
  ASSERT_EQ(BVEXIT(), 0);
  Task(kTaskB);
  EXPECT_EQ(BVWININIT("next", 1), 0);
  EXPECT_EQ(bv::MaxClients(), bv::kMaxClients);
}

TEST_F(ClientTest, ModeCheckOfSharedRegistration) {
  // Without the protected-mode flag the answer is kErrRealMode even with SHARE loaded. In
  // protected mode SHARE is required on the 286 row but not on the enhanced-mode row.
  const struct {
    unsigned flags;
    bool share;
    int expected;
  } cases[] = {
      {0, true, bv::kErrRealMode},
      {plat::kWfCpu386, true, bv::kErrRealMode},
      {plat::kWfPmode | plat::kWfCpu286, false, bv::kErrNoShare},
      {plat::kWfPmode | plat::kWfCpu286, true, 0},
      {plat::kWfPmode | plat::kWfCpu386 | plat::kWfEnhanced, false, 0},
  };
  for (const auto& c : cases) {
    bv::EngineHardReset();
    env().SetWinFlags(c.flags);
    env().SetShareLoaded(c.share);
    EXPECT_EQ(BVWININIT("kw", 1), c.expected) << c.flags;
    // A failed registration still leaves the task with a record, in the attached state.
    EXPECT_EQ(bv::CurrentClient()->state, c.expected ? bv::kClientAttached : bv::kClientRegistered);
  }
  // Single-user registration needs neither.
  bv::EngineHardReset();
  env().SetWinFlags(0);
  EXPECT_EQ(BVWININIT("kw", 0), 0);
}

TEST_F(ClientTest, SetDefaultsComparesWithTheConfigurationAndChoosesTheSortOrder) {
  Ini("MaxTables", "16");
  Task(kTaskA);
  // A zero stays within any limit, so this call only chooses the sort order.
  EXPECT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'n'), 0);
  EXPECT_EQ(Get().sort, 'n');
  EXPECT_EQ(bv::CurrentSort().id, bv::kSortIdNordan);
  EXPECT_EQ(BVSETDEFAULTS(0, 17, 0, 0, 0, 'i'), bv::kErrExceedsLimits);
  EXPECT_EQ(Get().sort, 'n');  // unchanged
  // Values equal to the limits pass; only larger ones are refused.
  EXPECT_EQ(BVSETDEFAULTS(32, 16, 10, 32, 10, 'i'), 0);
  EXPECT_EQ(Get().sort, 'i');
  // Each row goes over a single limit by one; the limit on tables was tested above with 17 against
  // 16.
  const struct {
    int swap, tables, bufs, locks, files;
  } tooLarge[] = {{33, 0, 0, 0, 0}, {0, 0, 11, 0, 0}, {0, 0, 0, 33, 0}, {0, 0, 0, 0, 11}};
  for (const auto& t : tooLarge)
    EXPECT_EQ(BVSETDEFAULTS(t.swap, t.tables, t.bufs, t.locks, t.files, 's'), bv::kErrExceedsLimits);
  EXPECT_EQ(Get().sort, 'i');
  // Nothing is ever stored from the numbers.
  EXPECT_EQ(Get().tables, 16);
  // The low byte of the sort argument counts; an unknown letter is byte order.
  EXPECT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 0x1273), 0);
  EXPECT_EQ(Get().sort, 's');
  EXPECT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'x'), 0);
  EXPECT_EQ(Get().sort, 'a');
  // Byte order works without a table, so null is the expected value here and not a failure.
  EXPECT_EQ(bv::CurrentSort().table, nullptr);
}

// The limit is the 35 from WIN.INI, not the 32 that BVGETDEFAULTS reports: a caller may ask for
// 35, and 36 is the first value refused.
TEST_F(ClientTest, SwapSizeAsReadIsWhatSetDefaultsCompares) {
  Ini("SwapSize", "35");
  EXPECT_EQ(BVSETDEFAULTS(35, 0, 0, 0, 0, 'a'), 0);
  EXPECT_EQ(BVSETDEFAULTS(36, 0, 0, 0, 0, 'a'), bv::kErrExceedsLimits);
  EXPECT_EQ(Get().swap, 32);
}

TEST_F(ClientTest, EachTaskKeepsItsOwnContext) {
  // Neither task has registered yet: both have no session number, yet their
  // sort orders and budgets stay apart.
  Task(kTaskA);
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'n'), 0);
  Task(kTaskB);
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'i'), 0);
  Task(kTaskA);
  EXPECT_EQ(Get().sort, 'n');
  EXPECT_EQ(bv::CurrentSort().letter, 'n');
  Task(kTaskB);
  EXPECT_EQ(Get().sort, 'i');
  EXPECT_EQ(bv::CurrentSort().letter, 'i');
  // Registered, each gets a session number of its own.
  ASSERT_EQ(BVWININIT("b", 1), 0);
  Task(kTaskA);
  ASSERT_EQ(BVWININIT("a", 1), 0);
  EXPECT_EQ(bv::CurrentSort().letter, 'n');
  // A attached first, so its record is expected at position 0 although B registered before it.
  const bv::ClientRec* a = bv::ClientAt(0);
  const bv::ClientRec* b = bv::ClientAt(1);
  EXPECT_GT(a->context.session, 0);
  EXPECT_GT(b->context.session, 0);
  EXPECT_NE(a->context.session, b->context.session);
  // A framed call switches the sort order with the client.
  Task(kTaskB);
  char letter = 0;
  // The last call ran as A with 'n'. Changing the task id alone does not switch the order, so the
  // letter is read inside the framed call, where B's must be in force.
  ASSERT_EQ(bv::FramedCall([&] { letter = bv::CurrentSort().letter; }), 0);
  EXPECT_EQ(letter, 'i');
}

TEST_F(ClientTest, GetDefaultsAfterATooManyClientsAttachGivesABlankLetter) {
  const std::uint32_t tasks[] = {kTaskA, kTaskB, kTaskC, bvtest::kTaskD, bvtest::kTaskE};
  for (std::uint32_t t : tasks) {
    Task(t);
    // Attached records count towards the limit of five as registered ones do.
    ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'i'), 0);
  }
  Task(bvtest::kTaskF);
  int rc = 0;
  Defaults d = Get(&rc);
  EXPECT_EQ(rc, bv::kErrTooManyClients);
  // The numbers come from the shared configuration and are filled in despite the error, but the
  // sort letter belongs to a client record, which this task could not get.
  EXPECT_EQ(d.sort, ' ');
  EXPECT_EQ(d.tables, 5);
  EXPECT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'n'), bv::kErrTooManyClients);
}

TEST_F(ClientTest, ExitOfTheLastTaskStopsTheEngineAndTheNextCallReadsWinIniAgain) {
  EXPECT_EQ(BVEXIT(), bv::kErrNotInitialized);
  Task(kTaskA);
  ASSERT_EQ(BVWININIT("a", 1), 0);
  Task(kTaskB);
  ASSERT_EQ(BVWININIT("b", 1), 0);
  EXPECT_EQ(BVEXIT(), 0);
  EXPECT_EQ(bv::ClientCount(), 1);
  EXPECT_EQ(bv::EngineState(), bv::kEngineRunning);
  // An exit of a task that never registered: 78, and its record goes.
  Task(kTaskC);
  ASSERT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'a'), 0);
  EXPECT_EQ(bv::ClientCount(), 2);
  EXPECT_EQ(BVEXIT(), bv::kErrNotInitialized);
  EXPECT_EQ(bv::ClientCount(), 1);
  Task(kTaskA);
  Ini("MaxTables", "9");
  // The engine is still running for A, so the 9 just written is not seen yet.
  EXPECT_EQ(Get().tables, 5);  // read once per start
  EXPECT_EQ(BVEXIT(), 0);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);
  EXPECT_EQ(BVEXIT(), bv::kErrNotInitialized);
  // The exit of A stopped the engine; this call starts it again and so finds the 9.
  EXPECT_EQ(Get().tables, 9);
}

TEST_F(ClientTest, ExitAfterAFatalErrorDetachesTheTask) {
  Task(kTaskA);
  ASSERT_EQ(BVWININIT("a", 1), 0);
  Task(kTaskB);
  ASSERT_EQ(BVWININIT("b", 1), 0);
  Task(kTaskA);
  // The error is raised in A's call but counts for the whole engine, so B's exit reports it too.
  // That exit still takes B off; no record is left, the engine stops, and B can register anew.
  ASSERT_EQ(bv::FramedCall([] { bv::ThrowInternalError(bv::kIntDeleteFailed); }), bv::kIntDeleteFailed);
  Task(kTaskB);
  EXPECT_EQ(BVEXIT(), bv::kErrPreviousFatal);
  EXPECT_EQ(bv::ClientCount(), 0);
  EXPECT_EQ(bv::EngineState(), bv::kEngineStopped);
  EXPECT_EQ(BVWININIT("b", 1), 0);
}

TEST_F(ClientTest, DefaultsExportsAfterAFatalError) {
  Task(kTaskA);
  ASSERT_EQ(BVWININIT("a", 1), 0);
  Task(kTaskB);
  ASSERT_EQ(BVWININIT("b", 1), 0);
  ASSERT_EQ(bv::FramedCall([] { bv::ThrowInternalError(bv::kIntDeleteFailed); }), bv::kIntDeleteFailed);
  Task(kTaskA);
  EXPECT_EQ(BVSETDEFAULTS(0, 0, 0, 0, 0, 'i'), bv::kErrPreviousFatal);
  // The -1 would be overwritten by any answer. After a fatal error nothing is written, unlike
  // after a refused attach, where the numbers are still given.
  std::int16_t tables = -1;
  EXPECT_EQ(BVGETDEFAULTS(nullptr, &tables, nullptr, nullptr, nullptr, nullptr), bv::kErrPreviousFatal);
  EXPECT_EQ(tables, -1);
}

TEST_F(ClientTest, ClientNameKeepsItsFirst14Characters) {
  ASSERT_EQ(BVWININIT("Kandelwick and more", 1), 0);
  // "Kandelwick" is 10 characters, the space and "and" make 14, and the rest is dropped.
  EXPECT_STREQ(bv::CurrentClient()->name, "Kandelwick and");
  Task(kTaskB);
  // A null name is accepted and kept as an empty one. This needs a second task, as A is already
  // registered.
  ASSERT_EQ(BVWININIT(nullptr, 1), 0);
  EXPECT_STREQ(bv::CurrentClient()->name, "");
}

}  // namespace
