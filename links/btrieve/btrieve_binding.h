// KANDEL's binding of the two Btrieve libraries, WBTRCALL.DLL (the record
// manager's call) and WBTRVDEF.DLL (data dictionaries): loading them by full
// path from the program's own folder in standard or enhanced mode only, a
// call per export taken by ordinal, -1 for every call while they cannot be
// loaded, the probe at first use, the unloading, and the status messages.
#pragma once

#include <cstdint>

#include "links/btrieve/btrieve_abi.h"

namespace kw {

// How the libraries are found and entered. The Win32 build installs the
// system's (LoadLibrary by full path, GetProcAddress by ordinal); without
// one, as natively, no library can be loaded. Tests install their own.
struct BtrieveModuleOps {
  // The module of library name ("WBTRCALL.DLL", "WBTRVDEF.DLL"); null when it cannot be loaded.
  void* (*load)(const char* name);
  // The export at ordinal; null when absent.
  void* (*entry)(void* module, unsigned ordinal);
  void (*unload)(void* module);
};
void SetBtrieveModuleOps(const BtrieveModuleOps* ops);

// 0 when both libraries are loaded, -1 when they cannot be (shown once for
// real mode: 3599). A failed load stays failed until UnloadBtrieve.
int LoadBtrieveDlls();
// Ends the program's use of the record manager (a reset when it still held
// files) and frees both libraries; the reset's status, 0, or -1.
int UnloadBtrieve();
// Whether Btrieve can be used: probed once per run by a load and an unload.
bool StartBtrieve();
// Forgets the probe (the next use probes again), as when all links close.
void StopBtrieve();
bool BtrieveReady();

// The bound calls: -1 when the libraries cannot be loaded, else the status.
int BtrCall(std::uint16_t op, void* posBlock, void* data, std::uint16_t* dataLength, void* key,
            std::uint8_t keyLength, std::int8_t keyNumber);
int BtrOpenDictionary(const char* folder, std::uint16_t* handle);
int BtrCloseDictionary(std::uint16_t handle);
int BtrGetTableProperties(std::uint16_t handle, btr::TableProperties* props);
int BtrCreateDictionary(const char* folder, std::uint16_t* handle);
int BtrCreateTable(std::uint16_t handle, btr::TableProperties* props);

// -1: 3450; a status with a text of its own: 3500 + status; any other: the
// general text 3500 with the number.
void ShowBtrieveError(int status);
// Whether status has a text of its own (3500 + status).
bool BtrieveStatusHasText(int status);

// The Btrieve clean-up of a fatal stop; the state as at start. Tests only.
void BtrieveBindingResetForTest();

}  // namespace kw
