// The call frame every export runs in, and the engine's error unwinding.
//
// Full frame (FramedCall): starts the engine on first use, switches to the
// calling task's client context, pushes the API catch point, opens a scratch
// level, refuses re-entry, and returns the error word. A framed call made while
// another runs (a callback calling back into the engine) gets 79 and touches
// nothing of the outer call. Light frame (LightCall): only checks that the
// engine runs; its errors are stored, never thrown.
//
// Inside the engine an error is stored (SetError: the operation goes on),
// thrown (ThrowError: unwinds to the innermost catch point) or fatal
// (ThrowInternalError / EnterFatalState: the engine enters state 2 and the
// calling task is detached). Catch points are C++ try scopes counted on the
// CatchStack (at most 10); no exception ever leaves an export.
#pragma once

#include <cstddef>
#include <new>

#include "engine/errors.h"

namespace bv {

// EngineState values.
constexpr int kEngineStopped = 0;
constexpr int kEngineRunning = 1;
constexpr int kEngineFatal = 2;

constexpr int kCatchMaxDepth = 10;

// Pending-throw bits; the throw value is the number of the lowest set bit.
constexpr unsigned kPendingRestart = 1u << 1;  // another user changed the table: start again
constexpr unsigned kPendingFatal = 1u << 6;
constexpr unsigned kPendingError = 1u << 7;
constexpr int kThrowRestart = 1;
constexpr int kThrowFatal = 6;
constexpr int kThrowError = 7;

// What a throw carries to the innermost catch point.
struct EngineUnwind {
  int value;
};
// Thrown when nothing can catch (the engine has entered the fatal state with
// 232 first); only the export boundary catches it.
struct EngineAbort {};

// The engine-wide words.
int EngineState();
void SetEngineState(int state);
int ErrorWord();
int CallFatalCode();
int PendingFatalCode();
// Records a fatal condition to be raised at the end of the call (a failed
// write-back): the call fatal code when one is set, else code. Never throws.
void SetPendingFatal(int code);
bool MaintenanceLockFlag();
void SetMaintenanceLockFlag(bool on);
bool FrameBusy();
// A framed call made while another runs: 79, kept for BVERRCODE inside the
// outer call (whose own words stay as they are).
int RefuseReentry();
// What BVERRCODE reports: inside a framed call, the result of the last call
// made from within it (a callback's), else the error word.
int ReportedErrorWord();

// Raising errors.
int SetError(int code);  // stores code; returns 0
[[noreturn]] void ThrowError(int code);
[[noreturn]] void ThrowInternalError(int code);
// As ThrowInternalError, first keeping path (the file concerned) in the
// engine's message area.
[[noreturn]] void ThrowInternalErrorPath(int code, const char* path);
// The operation must start again (another user changed the table).
[[noreturn]] void ThrowRestart();
// Passes a fatal error that an inner catch point took on to the next one, so
// that the call ends (the engine is already in its fatal state or stopped).
[[noreturn]] void RethrowFatal();
void EnterFatalState(int code);
// The text of the message area (a path kept by the last error that named one).
const char* MessageArea();
void SetMessageArea(const char* text);

// CatchStack.
int CatchDepth();
unsigned PendingBits();
void SetPendingBit(int bit);
void ClearPendingBit(int bit);
int LowestPendingBit();  // 0 when none
// What the long scans test between records: the lowest pending bit, where
// bit 4 counts as none.
int StopRequested();
void CatchStackReset();
// Every word of this part back to its initial value (start-up, tests). The
// scratch chains are forgotten, not freed: only with the heap empty.
void FrameReset();

// Runs body under a catch point of its own. Returns 0 when body ran to its
// end, else the throw value that ended it (1 restart, 6 fatal, 7 error).
template <class F>
int Catch(F&& body);

// ScratchArena: memory for one call, freed in one piece at the end of every
// framed call. Pieces are 8-byte aligned. Heap failure throws 40.
constexpr std::size_t kScratchBlockHead = 16;
constexpr std::size_t kScratchMinBlock = 256;
constexpr int kScratchChains = 6;
void* ScratchTake(std::size_t size);
void ScratchOpenLevel();
void ScratchCloseLevel();
void ScratchFreeAll();
int ScratchLevel();  // -1 = none open
// Blocks on the chain of a level (0..5): their capacities, for tests.
int ScratchBlocks(int level, std::size_t* capacities, int max);

class ScratchScope {
 public:
  ScratchScope() { ScratchOpenLevel(); }
  ~ScratchScope() { ScratchCloseLevel(); }
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;
};

// The frames. ApiCheckState clears the per-call words and reports whether the
// engine runs (78 stopped, 79 fatal are stored).
bool ApiCheckState();

class ApiFrame {
 public:
  ApiFrame();  // ApiEnter
  ApiFrame(const ApiFrame&) = delete;
  ApiFrame& operator=(const ApiFrame&) = delete;
  bool go() const { return go_; }
  int Leave();  // ApiLeave: the error word

 private:
  bool pushed_ = false;
  bool go_ = false;
};

class LightFrame {
 public:
  LightFrame();
  LightFrame(const LightFrame&) = delete;
  LightFrame& operator=(const LightFrame&) = delete;
  bool go() const { return go_; }
  int Leave();

 private:
  bool nested_ = false;
  bool go_ = false;
  int saved_[5] = {};
};

// Runs body inside the full frame; returns the call's BvErrorCode.
template <class F>
int FramedCall(F&& body);
// Runs body inside the light frame.
template <class F>
int LightCall(F&& body);
// Runs body at an export boundary without a frame: whatever is thrown ends
// here and the error word is returned.
template <class F>
int Unframed(F&& body);

// --- implementation of the templates ---
namespace detail {
void CatchPush();
void CatchPop();
void CatchPopAndClear();
void AtBoundary();  // maps a foreign exception to a stored 40
}  // namespace detail

template <class F>
int Catch(F&& body) {
  detail::CatchPush();
  int value = 0;
  try {
    body();
  } catch (const EngineUnwind& u) {
    value = u.value;
  } catch (...) {
    // Anything else goes on to the boundary, its catch point popped on the way.
    detail::CatchPop();
    throw;
  }
  detail::CatchPopAndClear();
  return value;
}

namespace detail {
// Runs an export's body at the boundary: unwinds end there, anything foreign
// becomes a stored 40.
template <class F>
void AtExport(F&& body) {
  try {
    body();
  } catch (const EngineUnwind&) {
  } catch (const EngineAbort&) {
  } catch (...) {
    AtBoundary();
  }
}
}  // namespace detail

template <class F>
int FramedCall(F&& body) {
  if (FrameBusy()) return RefuseReentry();
  ApiFrame frame;
  if (frame.go()) detail::AtExport(body);
  return frame.Leave();
}

template <class F>
int LightCall(F&& body) {
  LightFrame frame;
  if (frame.go()) detail::AtExport(body);
  return frame.Leave();
}

template <class F>
int Unframed(F&& body) {
  detail::AtExport(body);
  return ErrorWord();
}

}  // namespace bv
