// Engines in several processes on one table: the test starts programs of
// their own engine (natively linked, or BRELVCOR.DLL under Wine) and checks
// what they did to the table and what each one saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/env.h"
#include "tests/engine/engine_test_util.h"
#include "tests/test_util.h"

namespace {

#ifdef _WIN32
const char kPeerName[] = "table_peer.exe";
#else
const char kPeerName[] = "table_peer";
#endif

class ExclusiveOpens : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kwtest::ScratchDir();
    table_ = dir_ + "COUNTERS";
    peer_ = kwtest::ProgramDir() + kPeerName;
  }
  // Runs the peer to its end: its exit code.
  int Run(const std::vector<std::string>& args) {
    kwtest::Child c;
    EXPECT_TRUE(c.Start(peer_, args)) << peer_;
    int code = c.Wait();
    EXPECT_NE(code, -1) << args[0] << " did not end";
    return code;
  }
  std::vector<int> Counts(int slots) {
    std::string out = dir_ + "COUNTS.TXT";
    EXPECT_EQ(Run({"dump", table_, std::to_string(slots), out}), 0);
    std::istringstream in(kwtest::ReadFileBytes(out));
    std::vector<int> counts;
    for (int v; in >> v;) counts.push_back(v);
    return counts;
  }
  // A peer that holds the table open (opened with share mode mode) until released.
  std::unique_ptr<kwtest::Child> Holder(int mode, const std::string& signal) {
    auto c = std::make_unique<kwtest::Child>();
    EXPECT_TRUE(c->Start(peer_, {"hold", table_, std::to_string(mode), signal}));
    EXPECT_TRUE(kwtest::WaitForFile(signal + ".UP"));
    return c;
  }

  std::string dir_, table_, peer_;
};

// Four programs take turns on one table of counters, each opening it
// exclusively and trying again while it is busy: every increment that was
// acknowledged is in the table, nobody reads a counter older than what it
// wrote itself, and no open fails but with the busy answer.
TEST_F(ExclusiveOpens, FourProcessesTakingTurnsLoseNoIncrement) {
  constexpr int kSlots = 3, kTurns = 40, kPeers = 4;
  for (int mode : {0, 1}) {
    SCOPED_TRACE("share mode " + std::to_string(mode));
#ifndef _WIN32
    // Natively the peers read their WIN.INI from the folder this names: the
    // second round counts local tables as shared. Neither changes a thing.
    if (mode == 1) {
      std::string ini = dir_ + "INI";
      ASSERT_EQ(plat::SystemEnv()->DirCreate(ini.c_str()), 0);
      kwtest::WriteFileBytes(ini + "\\WIN.INI", "[Brelvan Engine]\nShareLocal=YES\n");
      std::string host = ini.substr(2);
      for (char& ch : host)
        if (ch == '\\') ch = '/';
      setenv("KANDELWICK_INI_DIR", host.c_str(), 1);
    }
#endif
    ASSERT_EQ(Run({"create", table_, std::to_string(kSlots)}), 0);
    // The peers start their turns together.
    std::string go = dir_ + "GO" + std::to_string(mode);
    std::vector<std::unique_ptr<kwtest::Child>> peers;
    for (int id = 0; id < kPeers; ++id) {
      peers.push_back(std::make_unique<kwtest::Child>());
      ASSERT_TRUE(peers.back()->Start(peer_, {"counters", table_, std::to_string(kSlots), std::to_string(id),
                                               std::to_string(kTurns), std::to_string(mode),
                                               dir_ + "W" + std::to_string(id) + ".TXT", go}));
    }
    kwtest::WriteFileBytes(go, "");
    std::vector<int> acked(kSlots, 0);
    long busy = 0;
    for (int id = 0; id < kPeers; ++id) {
      EXPECT_EQ(peers[id]->Wait(), 0) << "peer " << id;
      std::istringstream in(kwtest::ReadFileBytes(dir_ + "W" + std::to_string(id) + ".TXT"));
      std::string word;
      int total = 0;
      in >> word;
      ASSERT_EQ(word, "ack") << "peer " << id;
      for (int s = 0; s < kSlots; ++s) {
        int n = 0;
        in >> n;
        acked[s] += n;
        total += n;
      }
      long retries = 0, stale = -1;
      in >> word >> retries >> word >> stale;
      busy += retries;
      EXPECT_EQ(stale, 0) << "peer " << id << " read counters older than its own writes";
      std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(rest.find("failed"), std::string::npos) << "peer " << id << ":" << rest;
      EXPECT_EQ(total, kTurns) << "peer " << id;
    }
    EXPECT_EQ(Counts(kSlots), acked);
    RecordProperty("busy_retries_mode_" + std::to_string(mode), static_cast<int>(busy));
  }
#ifndef _WIN32
  unsetenv("KANDELWICK_INI_DIR");
#endif
}

// Exclusive and shared opens of two processes, with the codes of the lock
// layer's rule: 118 "Table is busy" against shared holders, 119 "Table is
// locked" against an exclusive one; shared opens meet; a held table is
// there for the other process, which cannot make it anew.
TEST_F(ExclusiveOpens, ExclusiveAndSharedOpensOfTwoProcesses) {
  ASSERT_EQ(Run({"create", table_, "2"}), 0);
  struct Case {
    int holderMode, openerMode, expected;
  } cases[] = {
      {2, 0, 118}, {2, 1, 118}, {2, 2, 0}, {0, 2, 119}, {0, 0, 119}, {1, 1, 119}, {1, 2, 119},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string signal = dir_ + "S" + std::to_string(n++);
    auto holder = Holder(c.holderMode, signal);
    EXPECT_EQ(kwtest::ReadFileBytes(signal + ".UP"), "0");
    EXPECT_EQ(Run({"try", table_, std::to_string(c.openerMode)}), c.expected)
        << "held with share mode " << c.holderMode << ", opened with " << c.openerMode;
    EXPECT_EQ(Run({"exists", table_, std::to_string(c.openerMode)}), 0) << "a held table is there";
    if (c.holderMode != 2) {
      EXPECT_EQ(Run({"trycreate", table_, std::to_string(c.openerMode)}), 119) << "made anew under its holder";
    }
    kwtest::WriteFileBytes(signal + ".DOWN", "");
    EXPECT_EQ(holder->Wait(), 0);
  }
  EXPECT_EQ(Counts(2), (std::vector<int>{0, 0})) << "the table is as it was made";
}

// A process that dies with the table open exclusively leaves it to the next one.
TEST_F(ExclusiveOpens, AProcessThatDiesHoldsNothing) {
  ASSERT_EQ(Run({"create", table_, "1"}), 0);
  auto holder = Holder(0, dir_ + "DIE");
  EXPECT_EQ(Run({"try", table_, "0"}), 119);
  holder->Kill();
  EXPECT_EQ(Run({"try", table_, "0"}), 0);
  EXPECT_EQ(Counts(1), (std::vector<int>{0}));
}

}  // namespace
