// Shared set-up of the formula engine's tests: a locked fresh heap, the name
// table with the truth words and @function names, the @functions connected,
// fake fields (a name and a value each) and the international settings of
// one of two kinds: decimal point with ',' lists, or decimal comma with ';'.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/moniker_heap.h"
#include "tests/model/formula/fake_fields.h"
#include "tests/model/model_fixture.h"

namespace kwtest {

enum class Separators { kPoint, kComma };

class FormulaTest : public LockedModelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets [intl] sDecimal and sList (and sThousand to match) in force.
  void UseSeparators(Separators s);
};

// The bytes of a compiled chain, statement by statement, as text
// ("30 #1, 30 #2, 6, 0 | ..."): operands are shown by what they denote
// (constants by tag and display text, fields by name, calls by row and
// count), so two chains compare equal when they are the same code.
std::string DescribeCode(kw::Moniker chain);

// A number value of text (decimal point), a text value, a one-byte value.
kw::Moniker Number(const char* text);
// The display text of a value with no format ("" for blank).
std::string Display(kw::Moniker v);

}  // namespace kwtest
