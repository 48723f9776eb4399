/*
 * Keeps a small record of value and name for each field a formula mentions, and gives the engine
 * functions to reach it. The engine and the tests create fields by the same path, which stores the
 * record's handle in the name entry and in one shared list. The final freeing walks that list.
 */
#include "tests/model/formula/fake_fields.h"

#include "model/formula/formula_fields.h"
#include "model/values/name_table.h"
#include "model/values/value.h"

namespace kwtest {

using kw::Moniker;

std::vector<Moniker> FakeFields::all;

namespace {

struct FakeFieldRec {
  Moniker mkValue;
  Moniker mkName;
};

FakeFieldRec* Rec(Moniker field) { return static_cast<FakeFieldRec*>(kw::MonikerPtr(field)); }

Moniker CreateForSymbol(Moniker entry) {
  // An entry that already has a field returns it, so a repeated name shares one record.
  if (kw::NameEntryPtr(entry)->wValue) return static_cast<Moniker>(kw::NameEntryPtr(entry)->wValue);
  Moniker field = kw::MonikerAlloc(sizeof(FakeFieldRec));
  Rec(field)->mkValue = 0;
  Rec(field)->mkName = kw::NameEntryPtr(entry)->mkName;
  kw::NameEntryPtr(entry)->wValue = field;
  FakeFields::all.push_back(field);
  return field;
}

Moniker GetValue(Moniker field) { return Rec(field)->mkValue; }
Moniker GetName(Moniker field) { return Rec(field)->mkName; }

const kw::FormulaFieldOps kOps = {CreateForSymbol, GetValue, GetName};

}  // namespace

void FakeFields::Install() { kw::SetFormulaFieldOps(&kOps); }
void FakeFields::Remove() { kw::SetFormulaFieldOps(nullptr); }

Moniker FakeFields::Field(const char* name) {
  return CreateForSymbol(kw::NameFindOrAdd(name, kw::NameKindField, nullptr, 0, 0));
}

void FakeFields::SetValue(Moniker field, Moniker v) {
  kw::ValueFree(Rec(field)->mkValue);
  Rec(field)->mkValue = v;
}

Moniker FakeFields::Value(Moniker field) { return Rec(field)->mkValue; }

std::string FakeFields::Name(Moniker field) {
  return static_cast<const char*>(kw::MonikerPtr(Rec(field)->mkName));
}

// Name entries keep the freed handles in wValue, so the name table has to be reset before these
// names are used again.
void FakeFields::FreeAll() {
  for (Moniker f : all) {
    kw::ValueFree(Rec(f)->mkValue);
    kw::MonikerFree(f, sizeof(FakeFieldRec));
  }
  all.clear();
}

}  // namespace kwtest
