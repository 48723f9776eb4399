/*
 * Fetches a text by id, from the executable's resources on Windows and by binary search in the
 * ascending table elsewhere.
 */
#include "resources/string_table.h"

#include <algorithm>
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
  const StringTableEntry* end = kStringTable + kStringTableSize;
  const StringTableEntry* e = std::lower_bound(
      kStringTable, end, id, [](const StringTableEntry& a, unsigned key) { return a.id < key; });
  // The search stops at the first id not below the wanted one, so a missing id lands on a
  // neighbour or the end.
  if (e == end || e->id != id) {
    buf[0] = 0;
    return 0;
  }
  std::size_t n = std::strlen(e->text);
  // Leaves room for the NUL: a cb of 4 cuts "Cancel" to "Can".
  if (n > static_cast<std::size_t>(cb - 1)) n = static_cast<std::size_t>(cb - 1);
  std::memcpy(buf, e->text, n);
  buf[n] = 0;
  return static_cast<int>(n);
#endif
}

}  // namespace kw
