// WBTRCALL.DLL: the record manager's call and the end of a program's use, by ordinal.
#include <windows.h>

#include "links/btrieve/standin/record_manager.h"

extern "C" {

__declspec(dllexport) SHORT BTRCALL(WORD op, void* posBlock, void* data, WORD* dataLength, void* key, BYTE keyLength,
                                    CHAR keyNumber) {
  return btrsi::BtrCall(op, posBlock, data, dataLength, key, keyLength, static_cast<signed char>(keyNumber));
}

__declspec(dllexport) SHORT BTRRELEASE() { return btrsi::Release(); }

}
