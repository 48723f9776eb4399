// The stand-in data dictionary's reader: the input is FILE.DDF, FIELD.DDF and
// INDEX.DDF, the first two each preceded by its 16-bit length. Every table
// that parses is described as the library hands it to KANDEL.
#include <cstdint>
#include <cstring>
#include <vector>

#include "links/btrieve/standin/dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> part[3];
  for (int i = 0; i < 2; ++i) {
    if (size < 2) return 0;
    std::size_t n = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    part[i].assign(data + 2, data + 2 + n);
    data += 2 + n;
    size -= 2 + n;
  }
  part[2].assign(data, data + size);
  btrsi::Dictionary d;
  if (btrsi::ParseDictionary(part[0], part[1], part[2], &d) != 0) return 0;
  for (const btrsi::DictTable& t : d.tables) {
    btr::TableProperties props{};
    std::strncpy(props.szTable, t.name.c_str(), sizeof props.szTable - 1);
    if (btrsi::DescribeTable(d, &props) != 0) continue;
    btr::GlobalBlockFree(props.hFields);
    btr::GlobalBlockFree(props.hKeySegments);
  }
  return 0;
}
