// The exports of the engine, at global scope with C linkage. Each one runs its
// body through a frame (engine/frame.h) or an export boundary, so nothing
// thrown inside the engine ever leaves it.
#include "engine/brelvcor.h"

#include "engine/client.h"
#include "engine/errors.h"
#include "engine/frame.h"

namespace {

std::int16_t Code(int code) { return static_cast<std::int16_t>(code); }

char g_message[bv::kErrorMessageSize];

}  // namespace

extern "C" {

// The library's exit procedure: the shut-down is BVEXIT's.
std::int16_t WEP(std::int16_t) { return 1; }

std::int16_t BVEXIT() { return Code(bv::EngineExit()); }

std::int16_t BVSETDEFAULTS(std::int16_t swapSize, std::int16_t maxTables, std::int16_t recBufs,
                           std::int16_t maxLocks, std::int16_t maxFiles, std::int16_t sortOrder) {
  return Code(bv::SetDefaults(swapSize, maxTables, recBufs, maxLocks, maxFiles, sortOrder));
}

std::int16_t BVGETDEFAULTS(std::int16_t* swapSize, std::int16_t* maxTables, std::int16_t* recBufs,
                           std::int16_t* maxLocks, std::int16_t* maxFiles, char* sortOrder) {
  return Code(bv::GetDefaults(swapSize, maxTables, recBufs, maxLocks, maxFiles, sortOrder));
}

std::int16_t BVSETHWHANDLER(std::int16_t) { return 0; }

const char* BVERRMSG(std::int16_t code) {
  bv::ErrorMessage(code, g_message);
  return g_message;
}

std::int16_t BVERRCODE() { return Code(bv::ReportedErrorWord()); }

std::int16_t BVWININIT(const char* clientName, std::int16_t shareMode) {
  return Code(bv::WinInit(clientName, shareMode));
}

}  // extern "C"
