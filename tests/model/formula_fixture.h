// Shared set-up of the formula engine's tests: a locked fresh heap, the name
// table with the truth words and @function names, the @functions connected,
// fake fields (a name and a value each) and the international settings of
// one of two kinds: decimal point with ',' lists, or decimal comma with ';'.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/moniker_heap.h"
#include "tests/model/fake_fields.h"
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

}  // namespace kwtest
