/*
 * Routes the engine core's calls through one static table of procedure pointers, read anew at each
 * call, so that filling or emptying a slot takes effect at the next call. Engine parts write their
 * procedures into the table through InstallNetworkHooks, and ClearNetworkHooks takes out the
 * network range again. A dispatcher casts its slot back to the procedure's type and calls it, or
 * answers with a fixed local result or the caller's own fallback. The table-lock dispatchers also
 * take and give back a file hold around the slot call, so a lock and its unlock must come in pairs
 * with the same path and type.
 */
#include "engine/hooks.h"

#include "engine/engine_parts.h"
#include "engine/file_holds.h"
#include "engine/frame.h"

namespace bv {
namespace {

// Constant-initialised to null pointers, so a dispatcher called before HooksReset already finds
// its slot empty.
HookTable g_hooks = {};

// P must be the very type the procedure had when SetHook stored it. The table keeps one generic
// pointer type, so neither compiler nor run time notices a mismatch, and calling through another
// type is undefined.
template <class P>
P Slot(int slot) {
  return GetHook<P>(slot);
}

// The local runner: under a catch point and a scratch level of its own, the
// handle's record is found again when its table was changed through another
// handle; a record that is gone (or an empty table) stores 50 and skips the
// operation. A thrown error gives 0; a fatal one ends the call.
int LocalRunner(const TableOperation& op) {
  int result = 0;
  int thrown = Catch([&] {
    ScratchScope scratch;
    // The record is found again before run, which would otherwise work from a stale position. A
    // null refind means the operation needs no such step.
    if (op.refind && !op.refind(op.arg)) {
      SetError(kErrRecordDeleted);
      return;
    }
    result = op.run(op.arg);
  });
  // By now the lambda has been left and its scratch level closed, so a fatal error travels on with
  // nothing of this call still open.
  if (thrown == kThrowFatal) RethrowFatal();
  return thrown ? 0 : result;
}

}  // namespace

HookTable& Hooks() { return g_hooks; }

void HooksReset() { g_hooks = HookTable{}; }

// Parts without network procedures have a null installHooks and are passed over. Slots that no
// part writes keep what they held, as nothing is emptied first.
void InstallNetworkHooks() {
  for (int i = 0; i < kEnginePartCount; ++i)
    if (kEngineParts[i].installHooks) kEngineParts[i].installHooks(&g_hooks);
}

void ClearNetworkHooks() {
  // Starts at slot 6, so the index-search and cipher procedures in slots 0 to 5 stay installed.
  for (int s = kHookFirstNetwork; s < kHookSlots; ++s) g_hooks.slot[s] = nullptr;
}

bool NetworkInstalled() { return g_hooks.slot[kHookAreaNew] != nullptr; }

int HookIndexSearch(int slot, void* request) {
  // The three search slots share one procedure type; any other slot number is refused here because
  // the cast below would give its procedure the wrong type.
  if (slot < kHookIndexSearchField || slot > kHookIndexSearchRecord) return 0;
  auto p = Slot<IndexSearchProc>(slot);
  return p ? p(request) : 0;
}

int HookCipherBlock(int direction, TableHeader* header, std::uint16_t block, std::uint8_t* data) {
  auto p = Slot<CipherBlockProc>(kHookCipherBlock);
  return p ? p(direction, header, block, data) : 0;
}

int HookCipherHeader(int direction, TableHeader* header) {
  auto p = Slot<CipherHeaderProc>(kHookCipherHeader);
  return p ? p(direction, header) : 0;
}

int HookAreaNew(TableSlot* slot, std::uint16_t* areaId, std::int32_t* windowStart) {
  // With the slot empty only areaId is written; windowStart keeps the caller's value.
  if (auto p = Slot<AreaNewProc>(kHookAreaNew)) return p(slot, areaId, windowStart);
  *areaId = 0;
  return 0;
}

int RunTableOperation(const TableOperation& op) {
  if (auto p = Slot<AreaOpProc>(kHookAreaOp)) return p(op);
  return LocalRunner(op);
}

void HookRecordMoveNotice(int delta, std::uint16_t block, std::uint16_t otherBlock, std::int32_t record) {
  if (auto p = Slot<RecordMoveNoticeProc>(kHookRecordMoveNotice)) p(delta, block, otherBlock, record);
}

int HookRefreshIfChanged(TableHeader* header) {
  auto p = Slot<HeaderProc>(kHookRefreshIfChanged);
  return p ? p(header) : 0;
}

// The table locks hold their file against other processes first, whether
// the slots are filled or not (a single-user engine has them empty); a lock
// not taken, also one that a throw ends, gives the hold back.
namespace {
// Built only after HoldTake has succeeded, because the destructor gives the hold back without
// asking whether there is one. It keeps the caller's path pointer, not a copy, so that string must
// outlive the object.
class HoldUntilLocked {
 public:
  HoldUntilLocked(const char* path, int type) : path_(path), type_(type) {}
  ~HoldUntilLocked() {
    if (!locked_) HoldGive(path_, type_);
  }
  HoldUntilLocked(const HoldUntilLocked&) = delete;
  HoldUntilLocked& operator=(const HoldUntilLocked&) = delete;
  void Locked(bool locked) { locked_ = locked; }

 private:
  const char* path_;
  int type_;
  // Starts false, so a throw from the slot's procedure, which skips the call of Locked, counts as
  // a lock not taken.
  bool locked_ = false;
};
}  // namespace

int HookTableLock(const char* path, int type) {
  if (!HoldTake(path, type)) return 0;
  HoldUntilLocked hold(path, type);
  auto p = Slot<PathLockProc>(kHookTableLock);
  // With an empty slot the hold alone is the lock, and the answer is 1.
  int locked = p ? p(path, type) : 1;
  hold.Locked(locked != 0);
  return locked;
}

void HookTableUnlock(const char* path, int type) {
  // The lock goes before the hold, the reverse of the order in which HookTableLock took them.
  if (auto p = Slot<PathUnlockProc>(kHookTableUnlock)) p(path, type);
  HoldGive(path, type);
}

TableHeader* HookTableLockAndFind(const char* path, int type, FindHeaderProc findDirect) {
  if (!HoldTake(path, type)) return nullptr;
  HoldUntilLocked hold(path, type);
  auto p = Slot<LockAndFindProc>(kHookTableLockAndFind);
  // A null header, from either source, means the table is not locked, and the guard then gives the
  // hold back.
  TableHeader* h = p ? p(path, type) : findDirect(path);
  hold.Locked(h != nullptr);
  return h;
}

int HookTableUnlockAndRelease(const char* path, int type) {
  auto p = Slot<PathLockProc>(kHookTableUnlockAndRelease);
  int done = p ? p(path, type) : 1;
  // The hold goes back whatever the procedure answered; done only reports the result to the
  // caller.
  HoldGive(path, type);
  return done;
}

// An installed procedure is not handed the fallback, so it has to reach the plain delete by its
// own way. The same holds for the insert and update below.
int HookNetDelRec(RecordProc plainDelete) {
  auto p = Slot<RecordProc>(kHookNetDelRec);
  return p ? p() : plainDelete();
}

int HookInsRec(const std::uint8_t* record, RecordWriteProc plainInsert) {
  auto p = Slot<RecordWriteProc>(kHookInsRec);
  return p ? p(record) : plainInsert(record);
}

int HookPostMod(const std::uint8_t* record, RecordWriteProc plainUpdate) {
  auto p = Slot<RecordWriteProc>(kHookPostMod);
  return p ? p(record) : plainUpdate(record);
}

int HookNetworkLogin(EngineConfig* config) {
  auto p = Slot<ConfigProc>(kHookNetworkLogin);
  return p ? p(config) : 1;
}

void HookControlFileLogout(bool forced) {
  if (auto p = Slot<ForcedProc>(kHookControlFileLogout)) p(forced);
}

void HookLockBracketEnter(const char* tag) {
  if (auto p = Slot<TagProc>(kHookLockBracketEnter)) p(tag);
}

void HookLockBracketLeave(const char* tag) {
  if (auto p = Slot<TagProc>(kHookLockBracketLeave)) p(tag);
}

// Unlike HookTableLock, this takes no file hold: with an empty slot it grants the lock and does
// nothing else.
int HookLockAcquire(const char* path, int type) {
  auto p = Slot<PathLockProc>(kHookLockAcquire);
  return p ? p(path, type) : 1;
}

int HookLockRelease(const char* path, int type) {
  auto p = Slot<PathLockProc>(kHookLockRelease);
  return p ? p(path, type) : 1;
}

void HookAreaDelete(const char* path, std::uint16_t areaId) {
  if (auto p = Slot<AreaDeleteProc>(kHookAreaDelete)) p(path, areaId);
}

int HookNeedsLockFile(const char* path) {
  auto p = Slot<PathQueryProc>(kHookNeedsLockFile);
  return p ? p(path) : 0;
}

void HookReleaseAllLocks(bool all) {
  if (auto p = Slot<ForcedProc>(kHookReleaseAllLocks)) p(all);
}

void HookLockFileTouch(const char* path) {
  if (auto p = Slot<PathProc>(kHookLockFileTouch)) p(path);
}

int HookSharedAppend(TableHeader* source, TableHeader* target) {
  auto p = Slot<MergeProc>(kHookSharedAppend);
  return p ? p(source, target) : 0;
}

int HookSharedKeyedMerge(TableHeader* source, TableHeader* target) {
  auto p = Slot<MergeProc>(kHookSharedKeyedMerge);
  return p ? p(source, target) : 0;
}

int HookTableSharedWithOthers(TableHeader* header) {
  auto p = Slot<HeaderProc>(kHookTableSharedWithOthers);
  return p ? p(header) : 0;
}

int HookSyncRec() {
  auto p = Slot<RecordProc>(kHookSyncRec);
  return p ? p() : 1;
}

void HookRecordLockTableRelease(TableSlot* slot) {
  if (auto p = Slot<SlotProc>(kHookRecordLockTableRelease)) p(slot);
}

void HookRecordLockTableShare(TableSlot* slot) {
  if (auto p = Slot<SlotProc>(kHookRecordLockTableShare)) p(slot);
}

int HookNetParamsCheck(EngineConfig* config) {
  auto p = Slot<ConfigProc>(kHookNetParamsCheck);
  return p ? p(config) : 1;
}

}  // namespace bv
