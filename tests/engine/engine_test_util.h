// Shared by the engine's tests: a fixture that gives every test a fresh
// engine over a test environment (memory profile, manual clock, task ids).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/test_env.h"

namespace bvtest {

constexpr std::uint32_t kTaskA = 101, kTaskB = 102, kTaskC = 103, kTaskD = 104, kTaskE = 105, kTaskF = 106;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // WIN.INI [Brelvan Engine] key = value (null removes it).
  void Ini(const char* key, const char* value);
  void Task(std::uint32_t id) { env_->SetTaskId(id); }
  plat::TestEnv& env() { return env_.get(); }

  plat::ScopedTestEnv env_;
};

}  // namespace bvtest
