// Typed text to a value and back to its display text, under the settings the
// first input byte chooses: never a crash or an internal error. A number's
// General text reads back as the same number.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/values/date_picture.h"
#include "model/decimal/decimal.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/value.h"
#include "model/values/value_text.h"

namespace {

void UseSettings(unsigned which) {
  kw::IntlSettings s;
  if (which & 1) {
    std::snprintf(s.szDecimal, sizeof s.szDecimal, ",");
    std::snprintf(s.sThousand, sizeof s.sThousand, (which & 2) ? " " : ".");
    std::snprintf(s.sCurrency, sizeof s.sCurrency, "DM");
    std::snprintf(s.sShortDate, sizeof s.sShortDate, "dd.MM.yyyy");
    std::snprintf(s.sLongDate, sizeof s.sLongDate, "dddd, d. MMMM yyyy");
    std::snprintf(s.s24Suffix, sizeof s.s24Suffix, "Uhr");
  }
  s.iNegCurr = static_cast<int>(which >> 2) % 10;
  s.iTLZero = (which >> 6) & 1;
  kw::Intl() = s;
  kw::DatePicturesCompile(s.sShortDate, s.sLongDate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    kw::StringsInit();
    kw::MonikerLockAll();
  }
  if (size < 3) return 0;
  UseSettings(data[0]);
  std::uint16_t format = data[1] % 12, places = data[2] % 20;
  std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  text = text.c_str();  // up to the first NUL, as a typed text

  kw::Moniker v = kw::ValueFromText(text.c_str());
  if (!v) std::abort();
  for (bool raw : {false, true}) kw::MonikerStrFree(kw::ValueToText(v, raw, format, places));
  if (kw::ValueTagOf(v) == kw::kTagNumber) {
    std::string general = kw::ValueDisplayText(v, false, 0, 0);
    kw::Moniker again = kw::ValueFromText(general.c_str());
    if (!kw::ValuesEqual(v, again)) {
      std::fprintf(stderr, "'%s' shows as '%s', which reads back as another value\n", text.c_str(),
                   general.c_str());
      std::abort();
    }
    kw::ValueFree(again);
  }
  kw::ValueFree(v);

  // The same bytes as a stored number (any scale the package accepts).
  if (size >= 17) {
    kw::Decimal d;
    std::memcpy(&d, data + 3, sizeof d);
    d.sign &= 1;
    kw::Moniker n = kw::ValueFromDecimal(&d);
    kw::MonikerStrFree(kw::ValueToText(n, false, format, places));
    kw::ValueFree(n);
  }
  kw::DatePicturesFree();
  return 0;
}
