// The stand-in libraries linked into the test program and handed to the
// binding as its two modules, with a record of the loads and a way to put a
// crafted table description in place of the dictionary's.
#pragma once

#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"
#include "links/btrieve/btrieve_binding.h"

namespace btrtest {

struct StandinModules {
  std::vector<std::string> loads;  // library names in the order asked for
  int unloads = 0;
  bool refuse = false;             // every load fails
  std::string refuseName;          // this library fails to load
  // In place of the dictionary's table descriptions when set.
  btr::GetTablePropertiesFn describe = nullptr;

  void Install();    // the binding's modules from now on, the binding's state reset
  void Uninstall();  // the state reset, no modules
};
extern StandinModules* g_modules;

}  // namespace btrtest
