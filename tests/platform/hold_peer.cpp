// The other process of the holds test. "try PATH x|s" exits with the code of
// an exclusive or shared hold on PATH (taken and let go); "hold PATH x|s
// SIGNAL" takes the hold, makes SIGNAL.UP and keeps the hold until
// SIGNAL.DOWN exists, then exits with 0.
#include <cstring>
#include <string>

#include "platform/env.h"

int main(int argc, char** argv) {
  if (argc < 4) return 100;
  plat::Env* env = plat::SystemEnv();
  bool exclusive = std::strcmp(argv[3], "x") == 0;
  plat::FileHandle h;
  int rc = env->FileHold(argv[2], exclusive, false, &h, nullptr);
  if (rc != 0) return rc;
  if (std::strcmp(argv[1], "hold") == 0 && argc >= 5) {
    std::string signal = argv[4];
    plat::FileHandle up;
    if (env->FileOpen((signal + ".UP").c_str(), plat::kAccessWrite, plat::kShareDenyNone, plat::kCreateAlways, &up))
      return 101;
    env->FileClose(up);
    unsigned attributes = 0;
    while (env->FileAttributes((signal + ".DOWN").c_str(), &attributes) != 0) env->SleepMillis(5);
  }
  env->FileClose(h);
  return 0;
}
