// Table files from outside: the header reader must refuse every damaged header
// with its code and never read outside what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/table_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bv::HeaderImage img;
  int rc = img.Parse(data, size, static_cast<std::int64_t>(size));
  if (rc != 0 && rc != bv::kErrTableCorrupted && rc != bv::kErrReplica) std::abort();
  if (rc) return 0;
  // Everything the engine derives from a header it accepted.
  int sum = img.recordsPerBlock() + img.lastSlotOffset() + img.keyLength();
  for (int i = 1; i <= img.fieldCount(); ++i) sum += img.fieldOffset(i) + static_cast<int>(img.fieldName(i).size());
  if (img.recordsPerBlock() < 1 || img.fieldOffset(img.fieldCount() + 1) > img.recordSize()) std::abort();
  if (img.blockOffset(img.blocksInFile() + 1) > static_cast<std::int64_t>(size)) std::abort();
  return sum == -1;
}
