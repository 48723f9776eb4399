/*
 * Hands the input over unchanged as the application file.
 */
#include "tests/fuzz/app_input.h"

namespace fuzzin {

std::string AppFileInput(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzin
