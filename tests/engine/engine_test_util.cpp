/*
 * Resets the engine before and after each test, so that neither configuration nor client records
 * pass from one to another.
 */
#include "tests/engine/engine_test_util.h"

#include "engine/client.h"

namespace bvtest {

void EngineTest::SetUp() {
  bv::EngineHardReset();
  env_->UseMemoryProfile();
  env_->UseManualClock();
  env_->SetTaskId(kTaskA);
}

void EngineTest::TearDown() { bv::EngineHardReset(); }

void EngineTest::Ini(const char* key, const char* value) {
  env_->SetProfile("WIN.INI", "Brelvan Engine", key, value);
}

}  // namespace bvtest
