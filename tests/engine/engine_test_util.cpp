#include "tests/engine/engine_test_util.h"

#include <atomic>
#include <vector>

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

std::string ShortScratchDir() {
  static std::atomic<int> serial{0};
  plat::Env* env = plat::SystemEnv();
  std::string root = "Z:\\tmp";
  env->DirCreate(root.c_str());
  std::string dir = root + "\\bv" + std::to_string(env->TaskId() % 100000) + "_" + std::to_string(serial++);
  std::vector<plat::DirEntry> old;
  if (env->DirSearch((dir + "\\*").c_str(), 0, &old) == 0)
    for (const plat::DirEntry& e : old) env->FileRemove((dir + "\\" + e.name).c_str());
  env->DirCreate(dir.c_str());
  return dir + "\\";
}

}  // namespace bvtest
