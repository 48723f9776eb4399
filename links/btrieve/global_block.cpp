#include "links/btrieve/btrieve_abi.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace btr {

// Windows: fixed global memory, which the other module frees with GlobalFree.
GlobalHandle GlobalBlockAlloc(std::size_t size) {
#ifdef _WIN32
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size ? size : 1);
#else
  return std::calloc(size ? size : 1, 1);
#endif
}

void GlobalBlockFree(GlobalHandle h) {
  if (!h) return;
#ifdef _WIN32
  GlobalFree(h);
#else
  std::free(h);
#endif
}

}  // namespace btr
