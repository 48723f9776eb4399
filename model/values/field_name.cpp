/*
 * Tests a text byte by byte against the field name rules and leaves the truth words to
 * ValueWordTag.
 */
#include "model/values/field_name.h"

#include <cstring>

#include "model/values/value.h"

namespace kw {

int FieldNameIsInvalid(const char* name) {
  if (!name || !*name) return 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  if (!IsNameLetter(p[0])) return 1;
  std::size_t len = std::strlen(name);
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char c = p[i];
    if (!IsNameLetter(c) && !(c >= '0' && c <= '9') && c != ' ' && c != '.' && c != '_') return 1;
  }
  if (p[len - 1] == ' ') return 1;
  // With false, the word Otherwise still passes as a name.
  return ValueWordTag(name, false) != 0 ? 1 : 0;
}

}  // namespace kw
