/*
 * Binds each part's procedures into one constant table, whose row order fixes the start and stop
 * order, and walks it at call entry.
 */
#include "engine/engine_parts.h"

#include "engine/file_holds.h"
#include "engine/os_layer.h"
#include "engine/passwords.h"
#include "engine/secondary_index.h"
#include "engine/table_open.h"

namespace bv {

// In start order; later parts (tables, cache, locks, network) join below.
const EnginePart kEngineParts[] = {
    {.name = "holds", .stop = HoldsEndAll},
    {.name = "files", .stop = FileSlotsCloseAll},
    {.name = "tables",
     .reset = TablesReset,
     .start = TablesStart,
     .stop = TablesStop,
     .callEnter = TablesCallEnter,
     .clientLeave = TablesClientLeave,
     .releaseFiles = TablesReleaseFiles},
    {.name = "indexes", .reset = SecondaryReset, .stop = SecondaryStop},
    {.name = "passwords", .reset = PasswordsReset, .stop = PasswordsReset, .clientLeave = PasswordsClientLeave},
};
// Taken from the array itself, because code that sees just the unsized extern declaration can't
// work out where a walk must end.
const int kEnginePartCount = sizeof kEngineParts / sizeof kEngineParts[0];

// With the present rows this reaches TablesCallEnter alone; the other four leave the pointer null.
void EnginePartsCallEnter() {
  for (const EnginePart& p : kEngineParts)
    if (p.callEnter) p.callEnter();
}

}  // namespace bv
