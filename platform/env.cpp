/*
 * Selects the Env that portable code calls and turns short transfers into error codes for callers
 * that need the whole buffer.
 */
#include "platform/env.h"

namespace plat {
namespace {
Env* g_testEnv = nullptr;
}

Env* CurrentEnv() { return g_testEnv ? g_testEnv : SystemEnv(); }

void SetEnvForTest(Env* env) { g_testEnv = env; }

int WriteAll(FileHandle h, const void* buf, std::size_t n) {
  std::size_t put = 0;
  int rc = CurrentEnv()->FileWrite(h, buf, n, &put);
  // The count is meaningful only on success, so the error goes first.
  if (rc) return rc;
  return put == n ? kDosOk : kDosHandleDiskFull;
}

int ReadAll(FileHandle h, void* buf, std::size_t n) {
  std::size_t got = 0;
  int rc = CurrentEnv()->FileRead(h, buf, n, &got);
  if (rc) return rc;
  return got == n ? kDosOk : kDosReadFault;
}

}  // namespace plat
