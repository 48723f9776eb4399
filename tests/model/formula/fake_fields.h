// Fields as the formula engine sees them, for tests, fuzz targets and the
// benchmark: a moniker record {value, name} per field, installed as the
// engine's field functions.
#pragma once

#include <string>
#include <vector>

#include "model/core/moniker_heap.h"

namespace kwtest {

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

}  // namespace kwtest
