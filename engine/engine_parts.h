// The engine's parts that hold engine-wide or per-client state, as one table
// of procedures that the start-up, the stop, every framed call and the client
// bookkeeping walk. A part leaves a procedure null when it has nothing to do
// at that point. Start-up procedures run in table order; stop and client-leave
// procedures in reverse order, so a part is stopped before the parts it was
// built on.
#pragma once

namespace bv {

struct HookTable;

struct EnginePart {
  const char* name = nullptr;
  // Built-in initial values (the first step of every start-up).
  void (*reset)() = nullptr;
  // The procedures this part puts into the hook table's network slots (6..35).
  void (*installHooks)(HookTable* hooks) = nullptr;
  // What the start-up allocates; throws on failure (the engine is then stopped).
  void (*start)() = nullptr;
  // Frees what start made, and whatever the part still holds (engine stop).
  void (*stop)() = nullptr;
  // Clears this part's per-call words at the entry of every framed call.
  void (*callEnter)() = nullptr;
  // The calling task completes its registration (BVWININIT): 0 or a code.
  int (*clientRegister)() = nullptr;
  // The calling task leaves: free what it holds (forced after a fatal error).
  void (*clientLeave)(bool forced) = nullptr;
  // DOS handles ran short: close files that can be opened again on demand.
  void (*releaseFiles)() = nullptr;
};

extern const EnginePart kEngineParts[];
extern const int kEnginePartCount;

// Every part's callEnter in table order (beside the table, so that the walk
// over it costs nothing at each call).
void EnginePartsCallEnter();

}  // namespace bv
