#include "tests/model/formula/formula_engine.h"

#include <cstdio>

#include "model/values/date_picture.h"
#include "model/formula/functions.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "platform/env.h"
#include "tests/model/formula/fake_fields.h"

namespace kwtest {

namespace {

// @MESSAGE boxes (which name no string id) are answered at once and
// forgotten; any other box (an internal error, a heap that cannot grow) is
// a finding: it is written out and the process aborts, so the input is kept.
class QuietEnv : public plat::EnvWrapper {
 public:
  QuietEnv() : EnvWrapper(plat::SystemEnv()) {}
  int MessageBoxShow(void*, unsigned id, const char* text, const char*, unsigned) override {
    if (id != 0) {
      std::fprintf(stderr, "box %u: %s\n", id, text ? text : "");
      std::abort();
    }
    return plat::kIdOk;
  }
  void Beep(unsigned) override {}
};

bool g_started = false;
std::int32_t g_baseData = 0;

}  // namespace

void FormulaEngineStart() {
  if (g_started) return;
  g_started = true;
  static QuietEnv env;
  plat::SetEnvForTest(&env);
  kw::MonikerLockAll();
  Check(kw::StringsInit());
  kw::NameTableInit();
  kw::FunctionsConnect();
  FakeFields::Install();
  kw::DatePicturesCompile(kw::Intl().sShortDate, kw::Intl().sLongDate);
  g_baseData = kw::MemoryUsage().lDataMemory;
}

void FormulaEngineClear() {
  FakeFields::FreeAll();
  kw::NameTableReset();
  Check(kw::MemoryUsage().lCodeMemory == 0);
  Check(kw::MemoryUsage().lDataMemory == g_baseData);
}

}  // namespace kwtest
