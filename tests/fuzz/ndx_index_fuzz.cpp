// An index file from outside, on a data file of this library's making: it
// opens or is refused with its error; what opens is walked both ways,
// searched, given a key and has it taken away again, and closed. Never a
// crash, a fatal error, a hang, or memory kept after the end.
//
// Input: the index file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "links/dbase/dbf_file.h"
#include "links/dbase/ndx_index.h"
#include "tests/fuzz/dbase_fuzzing.h"

using namespace kw;

namespace {

std::vector<std::string> Records() {
  std::vector<std::string> r;
  for (int i = 0; i < 60; ++i)
    r.push_back("N" + std::to_string(i * 37 % 60) + "|" + std::to_string(i * 13 % 17 - 8) + "|" +
                std::to_string(19500101 + i * 10301));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbtest::MemEnv& env = dbfuzz::Begin();
  dbfuzz::MakeFile("F.DBF", "NAME C 10, QTY N 8 0, DAY D", Records());
  env.files["C:\\F.NDX"].assign(reinterpret_cast<const char*>(data), size);
  Require(DbfOpen("C:\\F") != kNoSlot);
  DbfAddFilter(DeletedRecordFilter);
  Slot ix = NdxOpen("C:\\F");
  if (ix != kNoSlot) {
    int steps = 0;
    for (int rc = DbfTop(); rc == 0 && steps < 2000; rc = DbfSkip(1)) ++steps;
    for (int rc = DbfBottom(); rc == 0 && steps < 4000; rc = DbfSkip(-1)) ++steps;
    for (const char* key : {"N1", "N59       ", "", "ZZ", "19991231", "-3"}) {
      int rc = NdxSeekText(key);
      Require(rc <= 3);
      if (rc >= 0 && rc < 3) DbfSkip(2);
    }
    NdxSeekDouble(2451545);
    // A key added with a new record, then taken away.
    DbfBlank();
    DbfPutText(DbfFieldRef("NAME"), "NEW");
    DbfPutDouble(DbfFieldRef("QTY"), 3);
    DbfPutText(DbfFieldRef("DAY"), "20240101");
    if (DbfAppend() == 0) {
      std::int32_t r = DbfRecordNumber();
      NdxKey key;
      if (NdxKeyOfRecord(ix, &key) && NdxLock(ix, true) == 0) {
        int removed = NdxRemoveKey(ix, key, r);
        Require(removed <= 1);
        NdxFlush(ix);
      }
    }
    DbfUnlock(0);
  }
  DbfClose();
  dbfuzz::End();
  return 0;
}
