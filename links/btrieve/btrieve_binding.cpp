/*
 * Loads two DLLs on demand, keeps their handles in binding, and forwards calls to exports looked
 * up by ordinal. Each forwarding call runs LoadBtrieveDlls first, which costs only two pointer
 * tests once both are loaded, and returns -1 when a library or its export is absent. StartBtrieve
 * probes by a full load and unload, so after a successful probe the next forwarded call loads the
 * libraries again.
 */
#include "links/btrieve/btrieve_binding.h"

#include "model/core/messages.h"
#include "platform/env.h"

namespace kw {
#ifdef _WIN32
extern const BtrieveModuleOps kSystemModules;
#endif
namespace {

constexpr StringId kIdLoadError = 3450;
constexpr StringId kIdStatusBase = 3500;
constexpr StringId kIdRealMode = 3599;

struct BtrieveBinding {
  bool bBtrieveLoadFailed = false;
  void* hWbtrcall = nullptr;
  void* hWbtrvdef = nullptr;
  bool bBtrieveReady = false;
  bool bBtrieveUnavailable = false;
};
BtrieveBinding binding;

#ifdef _WIN32
const BtrieveModuleOps* modules = &kSystemModules;
#else
const BtrieveModuleOps* modules = nullptr;
#endif

bool LoadOne(void** handle, const char* name) {
  // An already loaded module wins over the failure mark, which only stops new attempts.
  if (*handle) return true;
  if (binding.bBtrieveLoadFailed) return false;
  unsigned flags = plat::CurrentEnv()->WinFlags();
  if (!(flags & (plat::kWfStandard | plat::kWfEnhanced))) {
    ShowMessage(kIdRealMode);
    // Set here too, so that later calls fail without showing the message again.
    binding.bBtrieveLoadFailed = true;
    return false;
  }
  *handle = modules ? modules->load(name) : nullptr;
  if (!*handle) {
    binding.bBtrieveLoadFailed = true;
    return false;
  }
  return true;
}

template <class F>
F Entry(void* module, unsigned ordinal) {
  // Needs a module loaded through modules, and F must match the export's signature, as the cast
  // checks nothing.
  return reinterpret_cast<F>(modules->entry(module, ordinal));
}

// The statuses without a text of their own.
bool Untexted(int status) {
  // The upper bound also keeps 99 out, since 3500 + 99 is the real-mode message 3599.
  return status <= 0 || status == 33 || (status >= 66 && status <= 73) || (status >= 75 && status <= 77) ||
         status == 79 || status == 89 || status > 98;
}

}  // namespace

void SetBtrieveModuleOps(const BtrieveModuleOps* ops) { modules = ops; }

int LoadBtrieveDlls() {
  if (!LoadOne(&binding.hWbtrcall, "WBTRCALL.DLL")) return -1;
  if (!LoadOne(&binding.hWbtrvdef, "WBTRVDEF.DLL")) return -1;
  return 0;
}

int UnloadBtrieve() {
  // Loads the libraries when they are not yet in, which is what lets StartBtrieve use this
  // function as its probe.
  if (LoadBtrieveDlls() != 0) return -1;
  int result = 0;
  auto release = Entry<btr::BtrReleaseFn>(binding.hWbtrcall, btr::kOrdRelease);
  // Must come before the unloading, because the reset runs inside WBTRCALL.DLL.
  if (!release || release() != 0) result = BtrCall(btr::kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0);
  modules->unload(binding.hWbtrcall);
  modules->unload(binding.hWbtrvdef);
  // Cleared so that the next call loads again instead of entering a freed module.
  binding.hWbtrcall = binding.hWbtrvdef = nullptr;
  binding.bBtrieveLoadFailed = false;
  return result;
}

bool StartBtrieve() {
  // Either flag records an earlier outcome, so the probe is not repeated while one is set.
  if (!binding.bBtrieveReady && !binding.bBtrieveUnavailable) {
    if (UnloadBtrieve() == 0) {
      binding.bBtrieveReady = true;
      SetFatalCleanup(FatalCleanupStep::kBtrieve, [] { UnloadBtrieve(); });
    } else {
      binding.bBtrieveUnavailable = true;
    }
  }
  return binding.bBtrieveReady;
}

void StopBtrieve() { binding.bBtrieveReady = false; }
bool BtrieveReady() { return binding.bBtrieveReady; }

int BtrCall(std::uint16_t op, void* posBlock, void* data, std::uint16_t* dataLength, void* key,
            std::uint8_t keyLength, std::int8_t keyNumber) {
  if (LoadBtrieveDlls() != 0) return -1;
  auto fn = Entry<btr::BtrCallFn>(binding.hWbtrcall, btr::kOrdBtrCall);
  return fn ? fn(op, posBlock, data, dataLength, key, keyLength, keyNumber) : -1;
}

int BtrOpenDictionary(const char* folder, std::uint16_t* handle) {
  if (LoadBtrieveDlls() != 0) return -1;
  auto fn = Entry<btr::OpenDictionaryFn>(binding.hWbtrvdef, btr::kOrdOpenDictionary);
  return fn ? fn(folder, handle) : -1;
}

int BtrCloseDictionary(std::uint16_t handle) {
  if (LoadBtrieveDlls() != 0) return -1;
  auto fn = Entry<btr::CloseDictionaryFn>(binding.hWbtrvdef, btr::kOrdCloseDictionary);
  return fn ? fn(handle) : -1;
}

int BtrGetTableProperties(std::uint16_t handle, btr::TableProperties* props) {
  if (LoadBtrieveDlls() != 0) return -1;
  auto fn = Entry<btr::GetTablePropertiesFn>(binding.hWbtrvdef, btr::kOrdGetTableProperties);
  return fn ? fn(handle, props) : -1;
}

int BtrCreateDictionary(const char* folder, std::uint16_t* handle) {
  if (LoadBtrieveDlls() != 0) return -1;
  auto fn = Entry<btr::CreateDictionaryFn>(binding.hWbtrvdef, btr::kOrdCreateDictionary);
  return fn ? fn(folder, handle, 0) : -1;
}

int BtrCreateTable(std::uint16_t handle, btr::TableProperties* props) {
  if (LoadBtrieveDlls() != 0) return -1;
  auto fn = Entry<btr::CreateTableFn>(binding.hWbtrvdef, btr::kOrdCreateTable);
  return fn ? fn(handle, props) : -1;
}

bool BtrieveStatusHasText(int status) { return !Untexted(status); }

void ShowBtrieveError(int status) {
  // -1 comes from the binding itself, so it is sorted out before the statuses: 84 then shows 3584,
  // while 33 shows 3500 with the number.
  if (status == -1)
    ShowMessage(kIdLoadError);
  else if (BtrieveStatusHasText(status))
    ShowMessage(kIdStatusBase + StringId(status));
  else
    ShowMessage(kIdStatusBase, status);
}

void BtrieveBindingResetForTest() {
  // Frees the modules with the operations that loaded them, so call this before installing others;
  // no release or reset is sent.
  if (modules) {
    if (binding.hWbtrcall) modules->unload(binding.hWbtrcall);
    if (binding.hWbtrvdef) modules->unload(binding.hWbtrvdef);
  }
  binding = BtrieveBinding{};
}

}  // namespace kw
