// Diagnostic lines (memory reports, DDE and dBASE-file traces) to the
// platform's debug output, only when WIN.INI [Kandelwick] EnableAuxPrintf is
// "yes" (any case). The setting is read once, at the first line of the run.
#pragma once

namespace kw {

// printf-style; the line is cut to 255 characters and ends with "\r\n".
void AuxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Forgets the decision so that the next line reads the setting again. Tests only.
void AuxPrintfResetForTest();

}  // namespace kw
