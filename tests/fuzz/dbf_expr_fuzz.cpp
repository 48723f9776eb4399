// Key expressions from outside (an index header holds them): they compile or
// are refused with their error; what compiles evaluates on a record, as a
// key too, within the work buffer. Never a crash, a fatal error or memory kept.
//
// Input: the expression text (at most 300 bytes).
#include <cstddef>
#include <cstdint>
#include <string>

#include "links/dbase/dbf_expr.h"
#include "tests/fuzz/dbase_fuzzing.h"

using namespace kw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbfuzz::Begin();
  std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 300));
  text = text.c_str();
  dbfuzz::MakeFile("B.DBF", "CODE C 4, V N 5 1", {"X1|2.5"});
  dbfuzz::MakeFile("A.DBF", "NAME C 20, HIRED D, AMOUNT N 8 2, OK L, RATE F 6 3, NOTE M",
                   {"Rosemary|19991231|1234.5|T|0.125|memo"});
  Slot b = DbfOpen("C:\\B");
  Require(b != kNoSlot && DbfGo(1) == 0);
  Require(DbfOpen("C:\\A") != kNoSlot && DbfGo(1) == 0);
  unsigned char* code = nullptr;
  long len = ExprCompile(text.c_str(), &code);
  if (len > 0) {
    DbfFieldRefT refs[64];
    int n = ExprFieldRefs(code, refs, 64);
    Require(n >= 0);
    for (int i = 0; i < n && i < 64; ++i) Require((refs[i] >> 16) == b || (refs[i] >> 16) == DbfCurrentNumber());
    for (int pass = 0; pass < 2; ++pass) {
      const unsigned char* r = pass ? ExprEvaluateKey(code) : ExprEvaluate(code);
      if (r) Require(ExprResultLength() >= 0 && ExprResultLength() < 1000 && r[ExprResultLength()] == 0);
    }
    // Its other file closed, the code is checked, not followed.
    DbfSelect(b);
    DbfClose();
    ExprEvaluate(code);
    ExprFree(code);
  }
  dbfuzz::End();
  return 0;
}
