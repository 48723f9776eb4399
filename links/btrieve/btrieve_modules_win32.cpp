// The system's way to the Btrieve libraries: by full path from the folder of
// the running program, never through the search path or the current folder.
#include <windows.h>

#include <string>

#include "links/btrieve/btrieve_binding.h"

namespace kw {
namespace {

void* Load(const char* name) {
  char self[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return nullptr;
  std::string path(self, n);
  path = path.substr(0, path.find_last_of('\\') + 1) + name;
  if (path.size() > MAX_PATH) return nullptr;
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* Entry(void* module, unsigned ordinal) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), MAKEINTRESOURCEA(ordinal)));
}

void Unload(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace

extern const BtrieveModuleOps kSystemModules;
const BtrieveModuleOps kSystemModules = {Load, Entry, Unload};

}  // namespace kw
