/*
 * Gives each formula test a fresh engine state, and turns values and compiled code into text that
 * a test can compare. Set-up runs the base class first, then the names, functions, fields and
 * settings; tear-down frees the fields before the base class takes its turn. The text helpers free
 * the temporary text they ask for and return a std::string.
 */
#include "tests/model/formula/formula_fixture.h"

#include <cstring>

#include "model/formula/bytecode.h"
#include "model/formula/bytecode_ops.h"
#include "model/values/date_picture.h"
#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/formula/functions.h"
#include "model/intl/intl.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "model/values/value_text.h"

namespace kwtest {

using kw::Moniker;

void FormulaTest::SetUp() {
  LockedModelTest::SetUp();
  kw::NameTableResetForTest();
  kw::NameTableInit();
  kw::FunctionsConnect();
  FakeFields::Install();
  UseSeparators(Separators::kPoint);
  kw::DatePicturesCompile(kw::Intl().sShortDate, kw::Intl().sLongDate);
}

void FormulaTest::TearDown() {
  FakeFields::FreeAll();
  FakeFields::Remove();
  LockedModelTest::TearDown();
}

// The decimal mark and the list mark differ in each kind, so @SUM(1,5) has two arguments under
// kPoint, while 1,5 is one number under kComma.
void FormulaTest::UseSeparators(Separators s) {
  kw::IntlSettings& intl = kw::Intl();
  if (s == Separators::kPoint) {
    std::strcpy(intl.szDecimal, ".");
    std::strcpy(intl.sThousand, ",");
    std::strcpy(intl.sList, ",");
  } else {
    std::strcpy(intl.szDecimal, ",");
    std::strcpy(intl.sThousand, ".");
    std::strcpy(intl.sList, ";");
  }
}

std::string Display(Moniker v) {
  Moniker t = kw::ValueToText(v, false, 0, 0);
  std::string s = t ? static_cast<const char*>(kw::MonikerPtr(t)) : "";
  kw::MonikerStrFree(t);
  return s;
}

namespace {

std::string Hex(unsigned n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x", n);
  return buf;
}

std::string ConstantDescription(Moniker v) {
  unsigned tag = *static_cast<const unsigned char*>(kw::MonikerPtr(v));
  Moniker t = kw::ValueToText(v, true, 0, 0);
  std::string s = "#" + Hex(tag) + ":" + static_cast<const char*>(kw::MonikerPtr(t));
  kw::MonikerStrFree(t);
  return s;
}

}  // namespace

// The first two bytes of a block are not opcodes, so pc begins at 2; it then steps over one opcode
// byte and its operand. A call has a two-byte word and a count byte, so @SUM(1,2) shows as "23 row
// 16/2" before the closing 0.
std::string DescribeCode(Moniker chain) {
  std::string out;
  for (Moniker block = chain; block; block = kw::BytecodeNextBlock(block)) {
    if (!out.empty()) out += " | ";
    std::size_t size = kw::BytecodeBlockSize(block);
    for (std::size_t pc = 2; pc < size;) {
      const auto* code = static_cast<const unsigned char*>(kw::MonikerPtr(block));
      unsigned op = code[pc];
      if (pc > 2) out += ", ";
      out += std::to_string(op);
      Moniker word = kw::CodeWordAt(code + pc + 1);
      switch (op) {
        case kw::kOpConstant: out += " " + ConstantDescription(word); break;
        case kw::kOpField:
        case kw::kOpFieldStored: out += " '" + FakeFields::Name(word) + "'"; break;
        case kw::kOpCall:
          out += " row " + std::to_string(kw::NameEntryPtr(word)->wExtra) + "/" +
                 std::to_string(code[pc + 3]);
          break;
        default: break;
      }
      pc += 1 + kw::BytecodeOperandBytes(static_cast<std::uint8_t>(op));
    }
  }
  return out;
}

Moniker Number(const char* text) {
  kw::Decimal d;
  // The text is written with a point, whichever separators the test has in force.
  kw::ScopedFileDecimalPoint point;
  EXPECT_TRUE(kw::DecFromString(&d, text) != nullptr) << text;
  return kw::ValueFromDecimal(&d);
}

}  // namespace kwtest
