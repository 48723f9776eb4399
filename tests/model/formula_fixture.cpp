/*
 * Gives each formula test a fresh name table, installed fake fields and decimal-point separators
 * on top of the locked heap of LockedModelTest.
 */
#include "tests/model/formula_fixture.h"

#include <cstring>

#include "model/intl.h"
#include "model/name_table.h"
#include "model/value.h"

namespace kwtest {

using kw::Moniker;

void FormulaTest::SetUp() {
  LockedModelTest::SetUp();
  kw::NameTableResetForTest();
  kw::NameTableInit();
  FakeFields::Install();
  UseSeparators(Separators::kPoint);
}

void FormulaTest::TearDown() {
  // The fields are freed first and the base class runs last, because it resets the heap.
  FakeFields::FreeAll();
  FakeFields::Remove();
  kw::NameTableResetForTest();
  kw::Intl() = kw::IntlSettings{};
  LockedModelTest::TearDown();
}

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

}  // namespace kwtest
