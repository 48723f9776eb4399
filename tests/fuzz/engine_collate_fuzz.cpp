// Two alpha fields under each sort order: the comparison is antisymmetric and
// says "equal" exactly when the bytes are equal up to the first zero.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/sort_order.h"

namespace {

// Reports the line of a failed check, then stops.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t n = (size - 1) / 2;
  const std::uint8_t* a = data + 1;
  const std::uint8_t* b = data + 1 + n;
  static const char kLetters[] = {'a', 'i', 'n', 's'};
  bv::SortState s;
  Check(bv::SortOrderSelect(kLetters[data[0] % 4], &s) == 1);
  bv::SortStateLoad(s);
  int ab = bv::CollateCompare(a, b, n), ba = bv::CollateCompare(b, a, n);
  Check(Sign(ab) == -Sign(ba));
  std::size_t la = 0, lb = 0;
  while (la < n && a[la]) ++la;
  while (lb < n && b[lb]) ++lb;
  bool same = la == lb && std::memcmp(a, b, la) == 0;
  Check((ab == 0) == same);
  Check(bv::CollateCompare(a, a, n) == 0);
  return 0;
}
