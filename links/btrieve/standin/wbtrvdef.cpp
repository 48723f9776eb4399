// WBTRVDEF.DLL: the data dictionary calls, by ordinal.
#include <windows.h>

#include "links/btrieve/standin/dictionary.h"

extern "C" {

// No calling convention is written, so the compiler's default applies, and extern "C" leaves the
// parameter types out of the name: a changed signature still links by ordinal. The status comes
// back exactly as the btrsi function gives it.
__declspec(dllexport) SHORT BTROPENDATADICTIONARY(const char* folder, WORD* handle) {
  return btrsi::OpenDictionary(folder, handle);
}
__declspec(dllexport) SHORT BTRCLOSEDATADICTIONARY(WORD handle) { return btrsi::CloseDictionary(handle); }
__declspec(dllexport) SHORT BTRGETTABLEPROPERTIES(WORD handle, btr::TableProperties* props) {
  return btrsi::GetTableProperties(handle, props);
}
__declspec(dllexport) SHORT BTRCREATEDATADICTIONARY(const char* folder, WORD* handle, WORD reserved) {
  return btrsi::CreateDictionary(folder, handle, reserved);
}
__declspec(dllexport) SHORT BTRCREATETABLE(WORD handle, btr::TableProperties* props) {
  return btrsi::CreateTable(handle, props);
}

}
