// Debug output: switched once per run by WIN.INI, lines cut to 255 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/debug_output.h"
#include "tests/model/model_fixture.h"

using namespace kw;

namespace {

// Writes the EnableAuxPrintf key into the test environment's WIN.INI, calls AuxPrintf and checks
// the lines the environment captured. The first AuxPrintf after a reset settles whether output is
// on, so a changed key counts only after AuxPrintfResetForTest.
class DebugOutputTest : public kwtest::ModelTest {};

TEST_F(DebugOutputTest, TheSettingTurnsOutputOnOnlyForYes) {
  struct Case {
    const char* value;  // null: key missing
    bool on;
  } cases[] = {{"yes", true}, {"YES", true}, {"Yes", true}, {"1", false},
               {"true", false}, {"no", false}, {"yes ", false}, {nullptr, false}};
  for (const Case& c : cases) {
    AuxPrintfResetForTest();
    env.SetProfile("WIN.INI", "Kandelwick", "EnableAuxPrintf", c.value);
    // Captured lines pile up from row to row, so each row compares with the count before its own
    // call.
    std::size_t before = env.debugLines().size();
    AuxPrintf("line %d of %s", 7, "test");
    if (c.on) {
      ASSERT_EQ(env.debugLines().size(), before + 1) << (c.value ? c.value : "(missing)");
      EXPECT_EQ(env.debugLines().back(), "line 7 of test\r\n");
    } else {
      EXPECT_EQ(env.debugLines().size(), before) << (c.value ? c.value : "(missing)");
    }
  }
}

TEST_F(DebugOutputTest, TheDecisionHoldsForTheRun) {
  env.SetProfile("WIN.INI", "Kandelwick", "EnableAuxPrintf", "no");
  AuxPrintf("a");
  env.SetProfile("WIN.INI", "Kandelwick", "EnableAuxPrintf", "yes");
  AuxPrintf("b");
  EXPECT_TRUE(env.debugLines().empty());
  AuxPrintfResetForTest();
  AuxPrintf("c");
  // The key now says no, yet "d" still comes out: a decision for output holds as firmly as one
  // against it.
  env.SetProfile("WIN.INI", "Kandelwick", "EnableAuxPrintf", "no");
  AuxPrintf("d");
  EXPECT_EQ(env.debugLines(), (std::vector<std::string>{"c\r\n", "d\r\n"}));
}

TEST_F(DebugOutputTest, ALongLineIsCutTo255Characters) {
  env.SetProfile("WIN.INI", "Kandelwick", "EnableAuxPrintf", "Yes");
  std::string text(600, 'x');
  AuxPrintf("%s", text.c_str());
  ASSERT_EQ(env.debugLines().size(), 1u);
  // The line ending is added after the cut, so the captured line has 257 characters.
  EXPECT_EQ(env.debugLines()[0], std::string(255, 'x') + "\r\n");
}

}  // namespace
