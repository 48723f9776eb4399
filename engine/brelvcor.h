// The exported functions of BRELVCOR.DLL, as the main program calls them (by
// ordinal, see brelvcor.def). Every function returns a BvErrorCode (0 =
// success) except BVERRMSG, BVSETHWHANDLER and WEP; texts are ANSI.
#pragma once

#include <cstdint>

extern "C" {

std::int16_t WEP(std::int16_t exitType);
std::int16_t BVEXIT();
std::int16_t BVSETDEFAULTS(std::int16_t swapSize, std::int16_t maxTables, std::int16_t recBufs,
                           std::int16_t maxLocks, std::int16_t maxFiles, std::int16_t sortOrder);
std::int16_t BVGETDEFAULTS(std::int16_t* swapSize, std::int16_t* maxTables, std::int16_t* recBufs,
                           std::int16_t* maxLocks, std::int16_t* maxFiles, char* sortOrder);
std::int16_t BVSETHWHANDLER(std::int16_t handler);
const char* BVERRMSG(std::int16_t code);
std::int16_t BVERRCODE();
std::int16_t BVWININIT(const char* clientName, std::int16_t shareMode);

}  // extern "C"
