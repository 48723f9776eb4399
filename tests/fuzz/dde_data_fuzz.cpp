// What DDE partners send: a data block of any bytes and size, read as its
// header and text, and the two name lists of a client link paired into
// items and fields. Besides crashes and sanitizer findings, a broken
// promise aborts: a text never holds a NUL, never runs past its block and
// never ends in a line end that came as one; pairing leaves no memory
// behind once the pairs and the fields it made are freed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "links/dde/dde_wire.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/formula/functions.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "platform/test_env.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

void CheckBlock(const std::uint8_t* data, std::size_t size) {
  std::string text;
  const bool read = kw::DdeReadText(data, size, &text);
  if (read != (size >= kw::kDdeDataHeader)) Fail("a block was read or refused by the wrong size");
  if (!read) return;
  if (text.size() > size - kw::kDdeDataHeader) Fail("the text runs past its block");
  if (text.find('\0') != std::string::npos) Fail("the text holds a NUL");
  const char* value = reinterpret_cast<const char*>(data) + kw::kDdeDataHeader;
  if (std::memcmp(text.data(), value, text.size()) != 0) Fail("the text is not the block's");
  // At most the one line end the block ended its text with was taken off.
  const std::size_t room = size - kw::kDdeDataHeader;
  const void* nul = std::memchr(value, 0, room);
  const std::size_t sent = nul ? static_cast<const char*>(nul) - value : room;
  if (sent - text.size() > 2) Fail("more than one line end was taken off");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static plat::TestEnv* env = nullptr;
  static kw::MemoryCounters baseline;
  if (!env) {
    env = new plat::TestEnv;
    env->SetDefaultAnswer(plat::kIdOk);
    plat::SetEnvForTest(env);
    kw::MonikerLockAll();
    if (!kw::StringsInit()) Fail("no strings");
    kw::NameTableInit();
    kw::FunctionsConnect();
    kw::FieldConnectFormula();
    std::strcpy(kw::szAppFile, "FUZZ.KWD");
    baseline = kw::MemoryUsage();
  }
  if (size == 0) return 0;
  const std::uint8_t mode = *data++;
  --size;
  if (mode & 1) {
    CheckBlock(data, size);
    return 0;
  }
  const std::string items = fuzzin::Piece(data, size, 4096);
  const std::string fields = fuzzin::Piece(data, size, 4096);
  kw::DdeItemPair* pairs = kw::BuildDdeItemPairs(items.c_str(), fields.c_str());
  for (kw::DdeItemPair* p = pairs; p; p = p->pNext) {
    if (!p->pszItem) Fail("a pair without an item text");
    if (p->mkField && !kw::FieldIsValid(p->mkField)) Fail("a pair with no field record");
  }
  kw::FreeDdeItemPairs(pairs);
  kw::ApplicationFreeRecords();
  const kw::MemoryCounters& now = kw::MemoryUsage();
  if (now.lMonikerUsage != baseline.lMonikerUsage || now.lLocalUsage != baseline.lLocalUsage)
    Fail("memory left after the pairs and their fields were freed");
  return 0;
}
