/*
 * Formats a diagnostic line and sends it to the platform environment, behind a switch that is
 * settled at the first call and then kept. A null format prints nothing, though the setting is
 * still read.
 */
#include "model/core/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/charset.h"
#include "platform/env.h"

namespace kw {

namespace {
// -1 not yet decided, 1 on, 0 off.
int g_auxState = -1;

bool AuxEnabled() {
  if (g_auxState < 0) {
    std::string value = plat::CurrentEnv()->ProfileGet("WIN.INI", "Kandelwick", "EnableAuxPrintf", "No");
    if (value.size() > 79) value.resize(79);
    g_auxState = plat::TextCompareNoCase(value.c_str(), "yes") == 0 ? 1 : 0;
  }
  return g_auxState == 1;
}
}  // namespace

void AuxPrintf(const char* format, ...) {
  if (!AuxEnabled() || !format) return;
  // Holds 255 characters at most, then "\r", "\n" and the zero at indexes 255 to 257.
  char line[256 + 2];
  std::va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, 256, format, args);
  va_end(args);
  std::size_t len = n < 0 ? 0 : (n > 255 ? 255 : static_cast<std::size_t>(n));
  line[len] = '\r';
  line[len + 1] = '\n';
  line[len + 2] = 0;
  plat::CurrentEnv()->DebugOut(line);
}

void AuxPrintfResetForTest() { g_auxState = -1; }

}  // namespace kw
