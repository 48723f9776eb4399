/*
 * Brings the formula engine up once per process and returns it to its state just after start-up.
 * FormulaEngineStart ends by recording the data memory in use, and FormulaEngineClear frees the
 * fields, resets the name table and checks memory against that record, so Start has to run before
 * the first Clear.
 */
#include "tests/model/formula_engine.h"

#include "model/date_picture.h"
#include "model/functions.h"
#include "model/intl.h"
#include "model/messages.h"
#include "model/name_table.h"
#include "platform/env.h"
#include "tests/model/fake_fields.h"

namespace kwtest {

namespace {

// @MESSAGE boxes are answered at once and forgotten; no beeps.
class QuietEnv : public plat::EnvWrapper {
 public:
  QuietEnv() : EnvWrapper(plat::SystemEnv()) {}
  int MessageBoxShow(void*, unsigned, const char*, const char*, unsigned) override { return plat::kIdOk; }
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
  // Read last, so that memory the start-up steps keep counts as the baseline.
  g_baseData = kw::MemoryUsage().lDataMemory;
}

void FormulaEngineClear() {
  FakeFields::FreeAll();
  kw::NameTableReset();
  Check(kw::MemoryUsage().lCodeMemory == 0);
  Check(kw::MemoryUsage().lDataMemory == g_baseData);
}

}  // namespace kwtest
