#include "engine/engine_parts.h"

#include "engine/os_layer.h"

namespace bv {

// In start order; later parts (tables, cache, locks, network) join below.
const EnginePart kEngineParts[] = {
    {.name = "files", .stop = FileSlotsCloseAll},
};
const int kEnginePartCount = sizeof kEngineParts / sizeof kEngineParts[0];

}  // namespace bv
