#include "engine/frame.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/client.h"
#include "engine/engine_parts.h"
#include "engine/heap.h"

namespace bv {
namespace {

// The head of a scratch block; the data follows at kScratchBlockHead.
struct ScratchBlock {
  std::uint16_t capacity;  // whole block, head included
  std::uint16_t used;      // bytes taken, head included
  ScratchBlock* next;
};
static_assert(sizeof(ScratchBlock) <= kScratchBlockHead);

struct FrameState {
  int engineState = kEngineStopped;
  int errorWord = 0;
  int callFatal = 0;
  int pendingFatal = 0;
  bool maintenance = false;
  bool busy = false;
  // While a framed call runs: the result of the last call made from inside it
  // (by a callback), which BVERRCODE reports there; -1 none.
  int innerWord = -1;
  int depth = 0;
  unsigned pending = 0;
  char message[260] = {};  // a full path (MAX_PATH) whole
  int level = -1;
  ScratchBlock* chains[kScratchChains] = {};
};

FrameState& F() {
  static FrameState f;
  return f;
}

// Bits 1..7 only.
int Lowest(unsigned bits) {
  unsigned b = bits & 0xFEu;
  return b ? std::countr_zero(b) : 0;
}

// Unwinds to the innermost catch point; with none, the engine enters the fatal
// state with 232 and only the export boundary catches what follows.
[[noreturn]] void Throw() {
  FrameState& f = F();
  if (f.depth == 0) {
    f.pending = 0;
    EnterFatalState(kIntThrowWithoutCatch);
    throw EngineAbort{};
  }
  throw EngineUnwind{Lowest(f.pending)};
}

[[gnu::noinline]] void FreeChain(int chain) {
  FrameState& f = F();
  ScratchBlock* b = f.chains[chain];
  while (b) {
    ScratchBlock* next = b->next;
    HeapFree(b);
    b = next;
  }
  f.chains[chain] = nullptr;
}

}  // namespace

int EngineState() { return F().engineState; }
void SetEngineState(int state) { F().engineState = state; }
int ErrorWord() { return F().errorWord; }
int CallFatalCode() { return F().callFatal; }
int PendingFatalCode() { return F().pendingFatal; }

void SetPendingFatal(int code) {
  FrameState& f = F();
  f.pendingFatal = f.callFatal ? f.callFatal : code;
}

bool MaintenanceLockFlag() { return F().maintenance; }
void SetMaintenanceLockFlag(bool on) { F().maintenance = on; }
bool FrameBusy() { return F().busy; }

int RefuseReentry() {
  F().innerWord = kErrPreviousFatal;
  return kErrPreviousFatal;
}

int ReportedErrorWord() {
  const FrameState& f = F();
  return f.busy && f.innerWord >= 0 ? f.innerWord : f.errorWord;
}

int SetError(int code) {
  F().errorWord = code;
  return 0;
}

void ThrowError(int code) {
  SetError(code);
  F().pending |= kPendingError;
  Throw();
}

void ThrowInternalError(int code) {
  EnterFatalState(code);
  F().pending |= kPendingFatal;
  Throw();
}

void ThrowInternalErrorPath(int code, const char* path) {
  SetMessageArea(path);
  ThrowInternalError(code);
}

void ThrowRestart() {
  F().pending |= kPendingRestart;
  Throw();
}

void RethrowFatal() {
  F().pending |= kPendingFatal;
  Throw();
}

void EnterFatalState(int code) {
  FrameState& f = F();
  f.errorWord = code;
  f.callFatal = code;
  if (f.engineState == kEngineFatal) return;
  f.engineState = kEngineFatal;
  // Under a catch point of its own: whatever the shut-down throws is dropped.
  detail::CatchPush();
  try {
    if (CurrentClient()) ClientShutdown(true);
    // Once no client is left the engine stops.
    if (ClientCount() == 0 && f.engineState == kEngineFatal) EngineStop();
  } catch (...) {
  }
  detail::CatchPopAndClear();
}

const char* MessageArea() { return F().message; }

void SetMessageArea(const char* text) {
  char* m = F().message;
  std::size_t n = text ? std::strlen(text) : 0;
  if (n >= sizeof F().message) n = sizeof F().message - 1;
  if (n) std::memcpy(m, text, n);
  m[n] = 0;
}

int CatchDepth() { return F().depth; }
unsigned PendingBits() { return F().pending; }
void SetPendingBit(int bit) { F().pending |= 1u << bit; }
void ClearPendingBit(int bit) { F().pending &= ~(1u << bit); }
int LowestPendingBit() { return Lowest(F().pending); }

int StopRequested() {
  int b = LowestPendingBit();
  return b == 4 ? 0 : b;
}

void CatchStackReset() {
  F().depth = 0;
  F().pending = 0;
}

void FrameReset() {
  int state = F().engineState;
  F() = FrameState{};
  F().engineState = state;
}

namespace detail {

void CatchPush() {
  FrameState& f = F();
  // Once the engine is fatal only the shut-down runs: it is never refused.
  if (f.depth >= kCatchMaxDepth && f.engineState != kEngineFatal) ThrowInternalError(kIntCatchStack);
  ++f.depth;
}

void CatchPop() {
  FrameState& f = F();
  if (f.depth > 0) --f.depth;
}

void CatchPopAndClear() {
  FrameState& f = F();
  if (int low = Lowest(f.pending)) f.pending &= ~(1u << low);
  CatchPop();
}

void AtBoundary() { SetError(kErrNotEnoughMemory); }

}  // namespace detail

void* ScratchTake(std::size_t size) {
  if (size == 0) return nullptr;
  FrameState& f = F();
  if (f.level < 0) ScratchOpenLevel();
  int chain = f.level < kScratchChains ? f.level : kScratchChains - 1;
  ScratchBlock* last = nullptr;
  for (ScratchBlock* b = f.chains[chain]; b; b = b->next) {
    std::size_t at = (b->used + 7u) & ~std::size_t{7};
    if (at + size <= b->capacity) {
      b->used = static_cast<std::uint16_t>(at + size);
      return reinterpret_cast<unsigned char*>(b) + at;
    }
    last = b;
  }
  std::size_t capacity = size + kScratchBlockHead;
  if (capacity < kScratchMinBlock) capacity = kScratchMinBlock;
  void* mem = capacity <= kHeapMaxRequest ? HeapAlloc(capacity) : nullptr;
  if (!mem) ThrowError(kErrNotEnoughMemory);
  ScratchBlock* b = static_cast<ScratchBlock*>(mem);
  b->capacity = static_cast<std::uint16_t>(capacity);
  b->used = static_cast<std::uint16_t>(kScratchBlockHead + size);
  b->next = nullptr;
  if (last)
    last->next = b;
  else
    f.chains[chain] = b;
  return static_cast<unsigned char*>(mem) + kScratchBlockHead;
}

void ScratchOpenLevel() {
  FrameState& f = F();
  ++f.level;
  if (f.level < kScratchChains) f.chains[f.level] = nullptr;
}

void ScratchCloseLevel() {
  FrameState& f = F();
  if (f.level < 0) return;
  // Most calls take no scratch: nothing to free then.
  if (f.level < kScratchChains && f.chains[f.level]) FreeChain(f.level);
  --f.level;
}

void ScratchFreeAll() {
  while (F().level >= 0) ScratchCloseLevel();
}

int ScratchLevel() { return F().level; }

int ScratchBlocks(int level, std::size_t* capacities, int max) {
  if (level < 0 || level >= kScratchChains) return 0;
  int n = 0;
  for (ScratchBlock* b = F().chains[level]; b; b = b->next) {
    if (n < max) capacities[n] = b->capacity;
    ++n;
  }
  return n;
}

bool ApiCheckState() {
  FrameState& f = F();
  f.errorWord = 0;
  f.callFatal = 0;
  f.pendingFatal = 0;
  f.maintenance = false;
  switch (f.engineState) {
    case kEngineRunning: return true;
    case kEngineStopped: SetError(kErrNotInitialized); return false;
    case kEngineFatal: SetError(kErrPreviousFatal); return false;
    default: EnterFatalState(kErrPreviousFatal); return false;
  }
}

ApiFrame::ApiFrame() {
  FrameState& f = F();
  f.callFatal = 0;
  f.pendingFatal = 0;
  f.maintenance = false;
  if (f.engineState == kEngineStopped) {
    EngineStartup();
    if (f.errorWord != 0) return;
  }
  detail::CatchPush();
  pushed_ = true;
  ScratchOpenLevel();
  f.busy = true;
  f.innerWord = -1;
  try {
    if (!ClientSwitch()) return;  // 131 stays the call's code
    ClientRec* c = CurrentClient();
    if (c->state != kClientRegistered) {
      SetError(kErrNotInitialized);
      ClientRemove(true);
      return;
    }
    if (f.engineState == kEngineFatal) ClientShutdown(true);
    EnginePartsCallEnter();
    go_ = ApiCheckState();
  } catch (const EngineUnwind&) {
  } catch (const EngineAbort&) {
  } catch (...) {
    detail::AtBoundary();
  }
}

int ApiFrame::Leave() {
  FrameState& f = F();
  if (!pushed_) return f.errorWord;
  if (f.pendingFatal && f.engineState == kEngineRunning) EnterFatalState(f.pendingFatal);
  // A call that stopped the engine (the last client leaving) has nothing left
  // to make fatal, but its failed write-back is still its result.
  if (f.pendingFatal && f.engineState == kEngineStopped && !f.callFatal) f.callFatal = f.pendingFatal;
  // The call may have stopped the engine or removed its client: save only
  // into a record that still exists.
  ClientSaveContext();
  ScratchFreeAll();
  detail::CatchPopAndClear();
  if (f.callFatal) f.errorWord = f.callFatal;
  f.busy = false;
  f.innerWord = -1;
  return f.errorWord;
}

LightFrame::LightFrame() {
  FrameState& f = F();
  nested_ = f.busy;
  if (nested_) {
    // Called back during a framed call: the outer call's words come back after.
    saved_[0] = f.errorWord;
    saved_[1] = f.callFatal;
    saved_[2] = f.pendingFatal;
    saved_[3] = f.maintenance;
    saved_[4] = static_cast<int>(f.pending);
  }
  go_ = ApiCheckState();
}

int LightFrame::Leave() {
  FrameState& f = F();
  int result = f.errorWord;
  if (nested_) {
    f.errorWord = saved_[0];
    f.callFatal = saved_[1];
    f.pendingFatal = saved_[2];
    f.maintenance = saved_[3] != 0;
    f.pending = static_cast<unsigned>(saved_[4]);
    f.innerWord = result;
  }
  return result;
}

}  // namespace bv
