#include "tests/links/btrieve/standin_modules.h"

#include "links/btrieve/standin/dictionary.h"
#include "links/btrieve/standin/record_manager.h"

namespace btrtest {

StandinModules* g_modules = nullptr;

namespace {

// Only their addresses matter: they serve as two distinct module handles.
char callModule, defModule;

// The choice is made at each call, so a test may set or clear describe after the binding has
// fetched the entry.
std::int16_t Describe(std::uint16_t handle, btr::TableProperties* props) {
  return g_modules->describe ? g_modules->describe(handle, props) : btrsi::GetTableProperties(handle, props);
}

void* Load(const char* name) {
  // Noted before any refusal, so failed loads appear in the list too.
  g_modules->loads.push_back(name);
  if (g_modules->refuse || g_modules->refuseName == name) return nullptr;
  return std::string(name) == "WBTRCALL.DLL" ? &callModule : &defModule;
}

void* Entry(void* module, unsigned ordinal) {
  if (module == &callModule) {
    if (ordinal == btr::kOrdBtrCall) return reinterpret_cast<void*>(&btrsi::BtrCall);
    if (ordinal == btr::kOrdRelease) return reinterpret_cast<void*>(&btrsi::Release);
    return nullptr;
  }
  switch (ordinal) {
    case btr::kOrdOpenDictionary: return reinterpret_cast<void*>(&btrsi::OpenDictionary);
    case btr::kOrdCloseDictionary: return reinterpret_cast<void*>(&btrsi::CloseDictionary);
    case btr::kOrdGetTableProperties: return reinterpret_cast<void*>(&Describe);
    case btr::kOrdCreateDictionary: return reinterpret_cast<void*>(&btrsi::CreateDictionary);
    case btr::kOrdCreateTable: return reinterpret_cast<void*>(&btrsi::CreateTable);
    default: return nullptr;
  }
}

void Unload(void*) { ++g_modules->unloads; }

const kw::BtrieveModuleOps kOps = {Load, Entry, Unload};

}  // namespace

void StandinModules::Install() {
  kw::BtrieveBindingResetForTest();
  g_modules = this;
  kw::SetBtrieveModuleOps(&kOps);
}

void StandinModules::Uninstall() {
  kw::BtrieveBindingResetForTest();
  btrsi::BtrCall(btr::kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0);
  kw::SetBtrieveModuleOps(nullptr);
  // Load, Describe and Unload all go through g_modules, so it is cleared last, after the binding
  // has been reset and the operations withdrawn.
  g_modules = nullptr;
}

}  // namespace btrtest
