// A memo file from outside, read through a memo field of a data file of this
// library's making: the memo reads into buffers of every size or is refused
// with its error; texts written after it read back as written. Never a
// crash, a fatal error, a hang, a read past a buffer, or memory kept.
//
// Input: the memo field's text (up to a zero byte, at most 10 bytes), then the memo file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "links/dbase/dbt_memo.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/dbase_fuzzing.h"

using namespace kw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbtest::MemEnv& env = dbfuzz::Begin();
  std::string field = fuzzin::Piece(data, size, 10);
  dbfuzz::MakeFile("F.DBF", "ID N 3 0, NOTE M", {"1|first"});
  env.files["C:\\F.DBT"].assign(reinterpret_cast<const char*>(data), size);
  Require(DbfOpen("C:\\F") != kNoSlot);
  Require(DbfGo(1) == 0);
  DbfFieldRefT note = DbfFieldRef("NOTE");
  DbfPutText(note, field.c_str());
  for (std::size_t want : {1, 2, 7, 8, 9, 100, 513, 4097}) {
    std::vector<char> buf(want + 16, '#');
    long n = DbtRead(note, buf.data(), want);
    Require(n < static_cast<long>(want));
    if (n > 0) Require(buf[n] == 0);
    Require(buf[want] == '#');
  }
  // Whatever the file held, what is written now reads back.
  for (std::size_t len : {0, 5, 510, 511, 512, 1500}) {
    std::string text(len, 'a');
    for (std::size_t i = 0; i < len; ++i) text[i] = static_cast<char>('a' + i % 26);
    long put = DbtWrite(note, text.data(), text.size());
    if (put < 0) continue;
    Require(put == static_cast<long>(len));
    std::vector<char> buf(len + 2);
    long got = DbtRead(note, buf.data(), buf.size());
    Require(got == static_cast<long>(len));
    Require(std::memcmp(buf.data(), text.data(), len) == 0);
  }
  DbfClose();
  dbfuzz::End();
  return 0;
}
