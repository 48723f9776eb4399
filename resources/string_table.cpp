#include "resources/string_table.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kw {

int StringLoad(unsigned id, char* buf, int cb) {
  if (!buf || cb <= 0) return 0;
#ifdef _WIN32
  int n = LoadStringA(GetModuleHandleA(nullptr), id, buf, cb);
  if (n <= 0) buf[0] = 0;
  return n > 0 ? n : 0;
#else
  for (unsigned i = 0; i < kStringTableSize; ++i) {
    if (kStringTable[i].id == id) {
      std::size_t n = std::strlen(kStringTable[i].text);
      if (n > static_cast<std::size_t>(cb - 1)) n = static_cast<std::size_t>(cb - 1);
      std::memcpy(buf, kStringTable[i].text, n);
      buf[n] = 0;
      return static_cast<int>(n);
    }
  }
  buf[0] = 0;
  return 0;
#endif
}

}  // namespace kw
