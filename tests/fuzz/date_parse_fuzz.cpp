// Typed text through the date and time recognizer: any bytes, under settings
// that the input chooses too, must give a valid date or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/values/date_parse.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "fuzz_input.h"

namespace {

// Takes the next piece off the front: data and size are references, so each call moves them on.
std::string Piece(const std::uint8_t*& data, std::size_t& size) { return fuzzin::Piece(data, size, 40); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started = false;
  // The string and heap setup is done once per process, not for each input.
  if (!started) {
    started = true;
    kw::StringsInit();
    kw::MonikerLockAll();
  }
  std::string shortDate = Piece(data, size), longDate = Piece(data, size);
  std::string am = Piece(data, size), pm = Piece(data, size), suffix = Piece(data, size);
  std::string time = Piece(data, size);
  // Whatever the six settings leave over is the text to parse.
  std::string text(reinterpret_cast<const char*>(data), size);
  // Must come before the settings are filled, since they take the compiled pictures and templates.
  kw::DatePicturesCompile(shortDate.c_str(), longDate.c_str());
  kw::DateParseSettings s{am.c_str(), pm.c_str(), suffix.c_str(), time.c_str(), kw::DateShortPicture(),
                          kw::DateLongPicture(), kw::DateInputTemplate(0), kw::DateInputTemplate(1), 1991};
  kw::DateTime dt{};
  // A refusal is a good result; only an accepted date that isn't valid stops the run.
  if (kw::ParseDateTime(&dt, text.c_str(), s) && !kw::DateTimeIsValid(dt)) std::abort();
  char out[64];
  kw::DateFormatPicture(kw::DateLongPicture(), out, sizeof out, 31, 12, 1999, true);
  // Frees the pictures so that the next input can compile its own.
  kw::DatePicturesFree();
  return 0;
}
