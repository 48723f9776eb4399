// Configuration, client tasks, start and stop. The engine reads WIN.INI
// [Brelvan Engine] once per start, starts lazily on the first call, keeps one
// ClientRec per calling task (at most 5) and loads that task's context into
// the engine-wide variables at every framed call, registers a task with
// BVWININIT, detaches it with BVEXIT, and stops when the last task has left.
//
// Under Win32 every process loads its own engine, so a task is the calling
// process; several tasks in one engine arise in tests through the task-id seam.
#pragma once

#include <cstdint>

#include "engine/sort_order.h"

namespace bv {

// WIN.INI [Brelvan Engine], kept within what the engine's layouts hold.
struct EngineConfig {
  char netNamePath[81];  // NetNamePath, up to 80 characters
  int netType;           // NetType after its rules (1 taken as 5, bit 0x20 cleared)
  int netIndex;          // netType - 1; 0 = no network
  char userName[81];     // UserName, up to 80 characters
  int maxTables;         // 1..255: the low byte of a table handle
  int recBufs;           // 1..kMaxRecBufs
  int maxLocks;          // 1..kMaxLocks
  int swapSize;          // as read, 4..256 (what BVSETDEFAULTS compares)
  int swapBuffers;       // swapSize rounded down to a multiple of 4
  int maxFiles;          // 3..255
  bool shareLocal;       // ShareLocal "YES"
  char controlDir[81];   // the network control directory (set by the network layer)
};

// Arrays of these sizes still fit one block of the engine heap.
constexpr int kMaxTablesLimit = 255;
constexpr int kMaxRecBufs = 65466 / 8;
constexpr int kMaxLocks = 65466 / 4 - 2;
constexpr int kMinSwapSize = 4;  // one block of the largest size
constexpr int kMaxSwapSize = 256;

const EngineConfig& Config();
EngineConfig& MutableConfig();
// Reads the configuration into config (the start-up's step 4).
void ReadConfig(EngineConfig* config);

// A client's context, loaded into the engine-wide variables while it runs.
struct ClientContext {
  int session = -1;       // SessionNumber on the network control file
  int ctlFile = -1;       // control-file FileNumber
  int ctlUser = -1;       // entry in the control file
  void* lockSlots = nullptr;
  int lockSlotCount = 0;
  int blockFactor = 0;    // KB blocks for the tables it creates, 0 = default
  SortState sort;
  int fileBudget = 0;
};

constexpr int kClientAttached = 0;
constexpr int kClientRegistered = 2;
constexpr int kMaxClients = 5;

struct ClientRec {
  std::uint32_t task = 0;
  int state = kClientAttached;
  char sortLetter = 'a';
  char name[15] = {};
  int shareMode = 0;
  ClientContext context;
};

// The current client's context (the engine-wide variables).
ClientContext& Context();

// Engine mode: 1 local, 2 network, 0 stopped.
int EngineMode();

// Start and stop.
int EngineStartup();  // 0, or the code (stored; the engine stays stopped)
void EngineStop();

// Client bookkeeping.
bool ClientAttach();  // false: no record available
bool ClientSwitch();  // false with 131 stored
ClientRec* CurrentClient();
int ClientCount();
const ClientRec* ClientAt(int i);
int MaxClients();
// Writes the engine-wide context back into the current record (if any).
void ClientSaveContext();
// Closes the task's tables, releases its locks, logs it out, closes its
// files and removes its record; throws 78 when it had not registered.
void ClientShutdown(bool forced);
void ClientRemove(bool forced);

// The exports of this part.
int WinInit(const char* clientName, int shareMode);
int EngineExit();
int SetDefaults(int swapSize, int maxTables, int recBufs, int maxLocks, int maxFiles, int sortOrder);
int GetDefaults(std::int16_t* swapSize, std::int16_t* maxTables, std::int16_t* recBufs,
                std::int16_t* maxLocks, std::int16_t* maxFiles, char* sortOrder);

// Back to the state at load: clients gone, engine stopped (tests).
void EngineHardReset();

}  // namespace bv
