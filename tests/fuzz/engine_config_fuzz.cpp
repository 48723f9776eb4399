// WIN.INI [Brelvan Engine] as outside input: whatever the values, the engine
// starts, keeps its configuration within what its layouts hold, registers a
// client and stops again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/brelvcor.h"
#include "engine/client.h"
#include "engine/frame.h"
#include "platform/test_env.h"

namespace {

// Reports the line of a failed check, then stops.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

const char* const kKeys[] = {"NetNamePath", "NetType", "UserName", "MaxTables", "RecBufs",
                             "MaxLocks",    "SwapSize", "MaxFiles", "ShareLocal"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Input: the values of the keys in order, one per line; what follows the
  // last key's line is the client name and the numbers given to BVSETDEFAULTS.
  std::string in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= in.size()) {
    std::size_t nl = in.find('\n', at);
    if (nl == std::string::npos) nl = in.size();
    lines.push_back(in.substr(at, nl - at));
    at = nl + 1;
  }
  plat::ScopedTestEnv env;
  env->UseMemoryProfile();
  env->UseManualClock();
  env->SetTaskId(7);
  for (std::size_t i = 0; i < lines.size() && i < 9; ++i) {
    std::string v = lines[i].substr(0, lines[i].find('\0'));
    env->SetProfile("WIN.INI", "Brelvan Engine", kKeys[i], v.c_str());
  }
  bv::EngineHardReset();
  std::int16_t swap, tables, bufs, locks, files;
  char sort;
  Check(BVGETDEFAULTS(&swap, &tables, &bufs, &locks, &files, &sort) == 0);
  const bv::EngineConfig& c = bv::Config();
  Check(c.maxTables >= 1 && c.maxTables <= 255 && tables == c.maxTables);
  Check(c.recBufs >= 1 && c.recBufs <= bv::kMaxRecBufs && bufs == c.recBufs);
  Check(c.maxLocks >= 1 && c.maxLocks <= bv::kMaxLocks && locks == c.maxLocks);
  Check(c.swapBuffers >= 4 && c.swapBuffers <= 256 && c.swapBuffers % 4 == 0 && swap == c.swapBuffers);
  Check(c.maxFiles >= 3 && c.maxFiles <= 255 && files == c.maxFiles);
  Check(std::string(c.netNamePath).size() <= 80 && std::string(c.userName).size() <= 80);
  std::string name = lines.size() > 9 ? lines[9] : "";
  int rc = BVWININIT(name.c_str(), 1);
  Check(rc == 0);
  std::int16_t n[6] = {};
  for (std::size_t i = 10; i < lines.size() && i < 16; ++i)
    n[i - 10] = static_cast<std::int16_t>(std::strtol(lines[i].c_str(), nullptr, 10));
  rc = BVSETDEFAULTS(n[0], n[1], n[2], n[3], n[4], n[5]);
  Check(rc == 0 || rc == bv::kErrExceedsLimits);
  Check(BVEXIT() == 0);
  Check(bv::EngineState() == bv::kEngineStopped);
  bv::EngineHardReset();
  return 0;
}
