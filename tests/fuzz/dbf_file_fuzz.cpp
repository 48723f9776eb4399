// A data file from outside, with its memo file: it opens or is refused with
// its error; what opens is counted, walked both ways past deleted records,
// every field of its first records read (memos too), appended to and closed.
// Never a crash, a fatal error, a hang, or memory kept after the end.
//
// Input: two bytes (little-endian) giving the data file's length, the data
// file, then the memo file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbf_expr.h"
#include "links/dbase/dbt_memo.h"
#include "tests/fuzz/dbase_fuzzing.h"

using namespace kw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  dbtest::MemEnv& env = dbfuzz::Begin();
  std::size_t n = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  env.files["C:\\F.DBF"].assign(reinterpret_cast<const char*>(data + 2), n);
  if (size > 2 + n) env.files["C:\\F.DBT"].assign(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n);
  if (DbfOpen("C:\\F") != kNoSlot) {
    DbfDataFile* f = DbfCurrent();
    Require(f->recordLength >= 2 && f->fieldCount >= 1);
    std::int32_t count = DbfRecordCount();
    Require(count >= 0);
    DbfAddFilter(DeletedRecordFilter);
    int steps = 0;
    for (int rc = DbfTop(); rc == 0 && steps < 3000; rc = DbfSkip(1)) ++steps;
    for (int rc = DbfBottom(); rc == 0 && steps < 6000; rc = DbfSkip(-1)) ++steps;
    for (std::int32_t r = 1; r <= count && r <= 20; ++r) {
      if (DbfGo(r) != 0) continue;
      for (int i = 1; i <= DbfFieldCount(); ++i) {
        DbfFieldRefT ref = DbfFieldByNumber(i);
        char text[300];
        int len = DbfGetText(ref, text, sizeof text);
        Require(len >= 0 && len < static_cast<int>(sizeof text));
        switch (DbfFieldType(ref)) {
          case 'M': {
            char memo[600];
            long m = DbtRead(ref, memo, sizeof memo);
            Require(m < static_cast<long>(sizeof memo));
            m = DbtRead(ref, memo, 5);
            Require(m < 5);
            break;
          }
          case 'N':
          case 'F': DbfTextToDouble(text, len); break;
          case 'D': {
            double day;
            char back[8];
            if (len >= 8 && DbfDateToJulian(text, &day) == 0) {
              Require(DbfJulianToDate(day, back));
              Require(std::memcmp(back, text, 8) == 0 || std::memchr(text, ' ', 8));
            }
            break;
          }
          default: break;
        }
        // Each field's name as an expression of its own.
        unsigned char* code = nullptr;
        if (ExprCompile(DbfFieldInfo(ref)->name, &code) > 0) {
          ExprEvaluateKey(code);
          ExprFree(code);
        }
      }
    }
    DbfBlank();
    for (int i = 1; i <= DbfFieldCount(); ++i) {
      DbfFieldRefT ref = DbfFieldByNumber(i);
      if (DbfFieldType(ref) == 'M')
        DbtWrite(ref, "memo text", 9);
      else
        DbfPutDouble(ref, 12.5);
    }
    if (DbfAppend() == 0) Require(DbfRecordCount() == count + 1);
    DbfUnlock(0);
    DbfClose();
  }
  dbfuzz::End();
  return 0;
}
