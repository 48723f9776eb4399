/*
 * Strips quoting in place, since the result is never longer than the input.
 */
#include "model/values/scanner_quote.h"

#include <cstring>

namespace kw {

void Unquote(char* text, char quoteChar) {
  std::size_t len = std::strlen(text);
  if (len < 2) {
    text[0] = '\0';
    return;
  }
  const char* src = text + 1;
  const char* end = text + len - 1;
  char* dst = text;
  while (src < end) {
    // The bound on src + 1 keeps the closing quote out of a pair.
    if (*src == quoteChar && src + 1 < end && src[1] == quoteChar) ++src;
    *dst++ = *src++;
  }
  *dst = '\0';
}

}  // namespace kw
