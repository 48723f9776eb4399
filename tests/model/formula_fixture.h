// Shared set-up of the formula engine's tests: a locked fresh heap, the name
// table with the truth words and @function names, the @functions connected,
// fake fields (a name and a value each) and the international settings of
// one of two kinds: decimal point with ',' lists, or decimal comma with ';'.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/moniker_heap.h"
#include "tests/model/model_fixture.h"

namespace kwtest {

enum class Separators { kPoint, kComma };

// Fields as the formula engine sees them: a moniker record {value, name}.
struct FakeFields {
  static void Install();
  static void Remove();
  // The field of that name (created when new), as a formula would create it.
  static kw::Moniker Field(const char* name);
  // Replaces the field's value (v belongs to the field; 0 = blank).
  static void SetValue(kw::Moniker field, kw::Moniker v);
  static kw::Moniker Value(kw::Moniker field);
  static std::string Name(kw::Moniker field);
  // Frees every fake field and its value.
  static void FreeAll();
  static std::vector<kw::Moniker> all;
};

class FormulaTest : public LockedModelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets [intl] sDecimal and sList (and sThousand to match) in force.
  void UseSeparators(Separators s);
};

}  // namespace kwtest
