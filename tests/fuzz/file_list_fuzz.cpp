// KWFILES.LST as the installer reads it: any bytes end in a finite list whose
// every name is a plain upper-case file name of the source folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "install/file_list.h"
#include "platform/charset.h"

namespace {

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

int ReadByte(void* ctx, unsigned char* byte) {
  auto* b = static_cast<Bytes*>(ctx);
  if (b->at >= b->size) return 0;
  *byte = b->data[b->at++];
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes b{data, size, 0};
  inst::FileListReader reader(ReadByte, &b);
  std::size_t names = 0;
  for (;;) {
    std::string name;
    inst::ListStatus s = reader.Next(&name);
    if (s != inst::ListStatus::kName) {
      // Once ended, the list stays ended.
      if (s == inst::ListStatus::kEnd && reader.Next(&name) != inst::ListStatus::kEnd) std::abort();
      break;
    }
    if (++names > size) std::abort();
    if (!inst::IsPlainFileName(name) || name.find_first_of(" \t\r\n\x1A") != std::string::npos) std::abort();
    std::string upper = name;
    plat::StrUpper(upper.data());
    if (upper != name) std::abort();
  }
  return 0;
}
