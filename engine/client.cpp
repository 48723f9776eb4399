/*
 * Gives each calling task a record in one small array and keeps the running task's context in
 * engine-wide variables, loaded from that record when the task changes. WinInit, SetDefaults and
 * GetDefaults start a stopped engine, attach the task and switch to its context before they do
 * their work. Changes to the live context reach the record through ClientSaveContext, so they must
 * be saved before another task is switched in. Leaving runs the parts' leave steps, removes the
 * record and, when none remains, stops the engine.
 */
#include "engine/client.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_parts.h"
#include "engine/frame.h"
#include "engine/heap.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "platform/env.h"

namespace bv {
namespace {

// Live records fill recs[0..count-1] without gaps; current is an index into them, or -1 for none.
struct ClientTable {
  ClientRec recs[kMaxClients];
  int count = 0;
  int maxClients = kMaxClients;
  int current = -1;
  // The task whose record is current (a cache of the search) and the task
  // whose context is loaded in the engine-wide variables.
  bool cached = false;
  // Meaningful only while cached is true, so no task id has to be reserved for "none"; loadedTask
  // depends on loaded in the same way.
  std::uint32_t cachedTask = 0;
  bool loaded = false;
  std::uint32_t loadedTask = 0;
};

ClientTable g_clients;
EngineConfig g_config;
// The live copy. Between a change here and the next ClientSaveContext it is newer than the
// client's record.
ClientContext g_context;
int g_mode = 0;
// Session numbers of clients of an engine without a control file; never
// reset, so a number names one registration for the life of the library.
int g_localSession = 0;

void SetDefaultConfig(EngineConfig* c) {
  std::memset(c, 0, sizeof *c);
  std::strcpy(c->netNamePath, "C:\\");
  c->netType = 5;
  c->netIndex = 4;
  std::strcpy(c->userName, "BvEngine");
  c->maxTables = 5;
  c->recBufs = 10;
  c->maxLocks = 32;
  c->swapSize = 32;
  c->swapBuffers = 32;
  c->maxFiles = 10;
  c->shareLocal = false;
}

// Cuts the text to size - 1 bytes and terminates it, so an 81-byte field keeps 80 characters. The
// size must be at least 1, because size - 1 would wrap at 0.
void CopyText(char* dst, std::size_t size, const std::string& s) {
  std::size_t n = std::min(s.size(), size - 1);
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

// Built-in initial values of every engine-wide variable.
void ResetEngineGlobals() {
  FrameReset();
  SetDefaultConfig(&g_config);
  HooksReset();
  SortStateReset();
  g_context = ClientContext{};
  for (int i = 0; i < kEnginePartCount; ++i)
    if (kEngineParts[i].reset) kEngineParts[i].reset();
}

// Overwrites the live context without saving it first. The sort state is held outside g_context
// and therefore needs its own load.
void LoadContext(const ClientRec& r) {
  g_context = r.context;
  SortStateLoad(r.context.sort);
  g_clients.loaded = true;
  g_clients.loadedTask = r.task;
}

void Forget() {
  g_clients.current = -1;
  g_clients.cached = false;
  g_clients.loaded = false;
}

// Makes the calling task's record current without adding one.
bool FindClient() {
  std::uint32_t task = plat::CurrentEnv()->TaskId();
  for (int i = 0; i < g_clients.count; ++i)
    if (g_clients.recs[i].task == task) {
      g_clients.current = i;
      g_clients.cached = true;
      g_clients.cachedTask = task;
      return true;
    }
  return false;
}

// Sharing needs protected mode, and on a 286 also a loaded SHARE; other processors pass without
// that second test.
int ModeCheck() {
  plat::Env* env = plat::CurrentEnv();
  unsigned flags = env->WinFlags();
  if (!(flags & plat::kWfPmode)) return kErrRealMode;
  if ((flags & plat::kWfCpu286) && !env->ShareLoaded()) return kErrNoShare;
  return kOk;
}

// Runs a step of a shut-down under a catch point, keeping the first failure.
template <class F>
void Step(int* thrown, int* code, F&& step) {
  int t = Catch(step);
  if (t && !*thrown) {
    *thrown = t;
    *code = ErrorWord();
  }
}

}  // namespace

const EngineConfig& Config() { return g_config; }
EngineConfig& MutableConfig() { return g_config; }

void ReadConfig(EngineConfig* c) {
  SetDefaultConfig(c);
  CopyText(c->netNamePath, sizeof c->netNamePath, EngineProfileString("NetNamePath", "C:\\", 81));
  int netType = EngineProfileInt("NetType", 5);
  // This rule runs before bit 0x20 is cleared, so the order matters: 1 becomes 5 with index 4, 37
  // (0x25) also becomes 5, but 33 (0x21) ends as 1 with index 0, which EngineStartup turns into
  // mode 1.
  if (netType == 1) netType = 5;
  netType &= ~0x20;
  c->netType = netType;
  c->netIndex = netType - 1;
  CopyText(c->userName, sizeof c->userName, EngineProfileString("UserName", "BvEngine", 81));
  // Values out of range are pulled to the nearest limit rather than refused: MaxTables 0 gives 1
  // and 300 gives 255.
  c->maxTables = std::clamp(EngineProfileInt("MaxTables", 5), 1, kMaxTablesLimit);
  c->recBufs = std::clamp(EngineProfileInt("RecBufs", 10), 1, kMaxRecBufs);
  c->maxLocks = std::clamp(EngineProfileInt("MaxLocks", 32), 1, kMaxLocks);
  c->swapSize = std::clamp(EngineProfileInt("SwapSize", 32), kMinSwapSize, kMaxSwapSize);
  // Clearing the two low bits rounds down to a multiple of 4, so 35 gives 32; the lower limit of 4
  // keeps the result above zero.
  c->swapBuffers = c->swapSize & ~3;
  c->maxFiles = std::clamp(EngineProfileInt("MaxFiles", 10), 3, 255);
  c->shareLocal = StrEqual(EngineProfileString("ShareLocal", "NO", 81), "YES");
}

ClientContext& Context() { return g_context; }
int EngineMode() { return g_mode; }

// Clears the client table, so it may run only while the engine is stopped. On failure everything
// is stopped again and the code is both stored and returned.
int EngineStartup() {
  ResetEngineGlobals();
  // The network hooks go in after ResetEngineGlobals, since that also resets the hooks.
  InstallNetworkHooks();
  g_clients = ClientTable{};
  ReadConfig(&g_config);
  CatchStackReset();
  FileSlotsReset(g_config.maxFiles);
  g_clients.maxClients = kMaxClients;
  int thrown = Catch([] {
    // A code the hook has stored itself takes precedence over the general one; the login below
    // follows the same rule.
    if (!HookNetParamsCheck(&g_config)) ThrowError(ErrorWord() ? ErrorWord() : kErrBadNetType);
    if (!HookNetworkLogin(&g_config)) ThrowError(ErrorWord() ? ErrorWord() : kErrNetLogin);
    // The mode is set before the parts start, so their start functions can already ask EngineMode.
    g_mode = g_config.netIndex != 0 ? 2 : 1;
    for (int i = 0; i < kEnginePartCount; ++i)
      if (kEngineParts[i].start) kEngineParts[i].start();
    SetEngineState(kEngineRunning);
  });
  if (thrown || EngineState() != kEngineRunning) {
    // Taken before EngineStop and stored again after it, so that nothing the stop stores can
    // replace the cause of the failure.
    int code = ErrorWord() ? ErrorWord() : kErrNotEnoughMemory;
    EngineStop();
    SetError(code);
    return code;
  }
  return kOk;
}

// Stops the parts in the reverse of their starting order and frees the heap after them. A failed
// start comes here too, so a part's stop must cope with its start not having run.
void EngineStop() {
  for (int i = kEnginePartCount - 1; i >= 0; --i)
    if (kEngineParts[i].stop) kEngineParts[i].stop();
  ScratchFreeAll();
  HeapFreeAll();
  SetEngineState(kEngineStopped);
  g_mode = 0;
}

// Tries the cached record, then a search, then a new record. Only a new record has its context
// loaded here; for a known task that is left to ClientSwitch.
bool ClientAttach() {
  std::uint32_t task = plat::CurrentEnv()->TaskId();
  if (g_clients.cached && g_clients.cachedTask == task && g_clients.current >= 0) return true;
  if (FindClient()) return true;
  if (g_clients.count >= g_clients.maxClients) {
    // Without this the previous task's record would stay current and CurrentClient would hand it
    // to the refused task.
    Forget();
    return false;
  }
  ClientRec& r = g_clients.recs[g_clients.count];
  r = ClientRec{};
  r.task = task;
  r.context.fileBudget = g_config.maxFiles;
  g_clients.current = g_clients.count++;
  g_clients.cached = true;
  g_clients.cachedTask = task;
  LoadContext(r);
  return true;
}

bool ClientSwitch() {
  if (!ClientAttach()) {
    SetError(kErrTooManyClients);
    return false;
  }
  const ClientRec& r = g_clients.recs[g_clients.current];
  // The context follows the record, so clients not yet registered (which
  // share the session number -1) still keep apart.
  if (!g_clients.loaded || g_clients.loadedTask != r.task) LoadContext(r);
  return true;
}

// The pointer leads into the array, and ClientRemove shifts its records, so it must not be kept
// across a removal.
ClientRec* CurrentClient() {
  return g_clients.current >= 0 && g_clients.current < g_clients.count ? &g_clients.recs[g_clients.current]
                                                                       : nullptr;
}

int ClientCount() { return g_clients.count; }
const ClientRec* ClientAt(int i) { return i >= 0 && i < g_clients.count ? &g_clients.recs[i] : nullptr; }
int MaxClients() { return g_clients.maxClients; }

// Does nothing unless the loaded context belongs to the current record; otherwise one task's
// context would be written into another's.
void ClientSaveContext() {
  ClientRec* r = CurrentClient();
  if (!r || !g_clients.loaded || g_clients.loadedTask != r->task) return;
  r->context = g_context;
  r->context.sort = CurrentSort();
}

void ClientRemove(bool) {
  int i = g_clients.current;
  if (i < 0 || i >= g_clients.count) return;
  // Closes the gap by moving later records down: with three records and current 1, record 2 moves
  // to place 1 and place 2 is cleared.
  for (int k = i; k + 1 < g_clients.count; ++k) g_clients.recs[k] = g_clients.recs[k + 1];
  g_clients.recs[--g_clients.count] = ClientRec{};
  // The indexes have shifted, so the cached position no longer names the right record.
  Forget();
  if (g_clients.count == 0) EngineStop();
}

void ClientShutdown(bool forced) {
  ClientRec* r = CurrentClient();
  if (!r) return;
  // Noted first, because the state is changed and the record removed before the answer is needed.
  bool registered = r->state == kClientRegistered;
  int thrown = 0, code = 0;
  // Every step runs, so the record goes whatever fails on the way. The files
  // close last: the logout still needs the control file.
  for (int i = kEnginePartCount - 1; i >= 0; --i)
    if (kEngineParts[i].clientLeave) Step(&thrown, &code, [&] { kEngineParts[i].clientLeave(forced); });
  Step(&thrown, &code, [] { HookReleaseAllLocks(true); });
  Step(&thrown, &code, [&] { HookControlFileLogout(forced); });
  Step(&thrown, &code, [] { FileSlotsClientLeave(); });
  if (CurrentClient()) CurrentClient()->state = kClientAttached;
  ClientRemove(forced);
  // The errors have an order of precedence: not registered, then a fatal error, then the first
  // ordinary failure.
  if (!registered) ThrowError(kErrNotInitialized);
  if (thrown == kThrowFatal) RethrowFatal();
  if (thrown) ThrowError(code);
}

int WinInit(const char* clientName, int shareMode) {
  if (FrameBusy()) return RefuseReentry();
  return Unframed([&] {
    SetError(kOk);
    // A fatal engine takes no new registrations until its last client is gone.
    if (EngineState() == kEngineFatal) {
      SetError(kErrPreviousFatal);
      return;
    }
    if (EngineState() == kEngineStopped && EngineStartup()) return;
    if (!ClientSwitch()) return;
    ClientRec* r = CurrentClient();
    // A second registration changes nothing.
    if (r->state == kClientRegistered) {
      SetError(kErrAlreadyInitialized);
      return;
    }
    if (shareMode == 0) {
      // The count already includes the calling task, so more than 1 means another task is
      // attached, whether registered or not.
      if (g_clients.count > 1) {
        SetError(kErrTooManyClients);
        return;
      }
      // From here ClientAttach refuses a second task; the limit returns to kMaxClients when the
      // client table is next reset.
      g_clients.maxClients = 1;
      ClearNetworkHooks();
    } else if (int rc = ModeCheck()) {
      SetError(rc);
      return;
    }
    r->shareMode = shareMode;
    std::size_t n = clientName ? std::strlen(clientName) : 0;
    // Leaves room for the terminator, so a name keeps at most 14 bytes; a null name is stored as
    // an empty one.
    n = std::min<std::size_t>(n, sizeof r->name - 1);
    if (n) std::memcpy(r->name, clientName, n);
    r->name[n] = 0;
    for (int i = 0; i < kEnginePartCount; ++i) {
      if (!kEngineParts[i].clientRegister) continue;
      if (int rc = kEngineParts[i].clientRegister()) {
        SetError(rc);
        // The task stays attached but unregistered, and what the earlier parts put into the
        // context is kept for its next call.
        ClientSaveContext();
        return;
      }
    }
    // Without a control file the engine numbers its sessions itself, so that
    // what one client owns is never taken for another's.
    if (g_context.session < 0) g_context.session = ++g_localSession;
    CurrentClient()->state = kClientRegistered;
    ClientSaveContext();
  });
}

int EngineExit() {
  if (FrameBusy()) return RefuseReentry();
  switch (EngineState()) {
    case kEngineStopped: SetError(kErrNotInitialized); return kErrNotInitialized;
    case kEngineRunning: return FramedCall([] { ClientShutdown(false); });
    default:
      // After a fatal error the leaving task is detached, as its next framed
      // call would do, so that the engine can stop once everyone has gone.
      Unframed([] {
        Catch([] {
          // A search instead of ClientAttach, so that a task without a record is not given one in
          // a fatal engine.
          if (!FindClient()) return;
          LoadContext(*CurrentClient());
          ClientShutdown(true);
        });
      });
      // Stored after the shutdown, whose steps may have left codes of their own.
      SetError(kErrPreviousFatal);
      return kErrPreviousFatal;
  }
}

// The five numbers are only checked against the configured limits and not stored; what the call
// changes is the client's sort order.
int SetDefaults(int swapSize, int maxTables, int recBufs, int maxLocks, int maxFiles, int sortOrder) {
  if (FrameBusy()) return RefuseReentry();
  return Unframed([&] {
    SetError(kOk);
    if (EngineState() == kEngineFatal) {
      SetError(kErrPreviousFatal);
      return;
    }
    if (EngineState() == kEngineStopped && EngineStartup()) return;
    if (!ClientSwitch()) return;
    const EngineConfig& c = g_config;
    // Compares with swapSize as read, not with the rounded swapBuffers: with SwapSize 35 a request
    // for 35 passes, although GetDefaults reports 32.
    if (swapSize > c.swapSize || maxTables > c.maxTables || recBufs > c.recBufs || maxLocks > c.maxLocks ||
        maxFiles > c.maxFiles)
      SetError(kErrExceedsLimits);
    if (ErrorWord() != kOk) return;
    SortState s;
    // Selects into a local state, so a bad letter leaves the loaded sort order as it was.
    if (!SortOrderSelect(static_cast<char>(sortOrder & 0xFF), &s)) {
      SetError(kErrBadSortTable);
      return;
    }
    SortStateLoad(s);
    CurrentClient()->sortLetter = s.letter;
    ClientSaveContext();
  });
}

int GetDefaults(std::int16_t* swapSize, std::int16_t* maxTables, std::int16_t* recBufs, std::int16_t* maxLocks,
                std::int16_t* maxFiles, char* sortOrder) {
  if (FrameBusy()) return RefuseReentry();
  return Unframed([&] {
    SetError(kOk);
    if (EngineState() == kEngineFatal) {
      SetError(kErrPreviousFatal);
      return;
    }
    if (EngineState() == kEngineStopped && EngineStartup()) return;
    // A task that gets no record still receives the limits, with a blank sort order and the error
    // left stored.
    bool switched = ClientSwitch();
    const EngineConfig& c = g_config;
    if (swapSize) *swapSize = static_cast<std::int16_t>(c.swapBuffers);
    if (maxTables) *maxTables = static_cast<std::int16_t>(c.maxTables);
    if (recBufs) *recBufs = static_cast<std::int16_t>(c.recBufs);
    if (maxLocks) *maxLocks = static_cast<std::int16_t>(c.maxLocks);
    if (maxFiles) *maxFiles = static_cast<std::int16_t>(c.maxFiles);
    if (sortOrder) *sortOrder = switched ? CurrentClient()->sortLetter : ' ';
  });
}

// Discards the clients without their shutdown steps, so there is no logout or lock release. The
// parts stop while hooks and configuration still stand.
void EngineHardReset() {
  g_clients = ClientTable{};
  EngineStop();
  FrameReset();
  HooksReset();
  SortStateReset();
  g_context = ClientContext{};
  SetDefaultConfig(&g_config);
}

}  // namespace bv
