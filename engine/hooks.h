// The hook table: the engine's core reaches the index-search, cipher and
// network layers only through these 36 slots, each behind a dispatcher that
// does the local, single-user thing when its slot is empty (locks always
// granted, nothing synchronised, tables written in plain). The start-up
// installs the network procedures (slots 6..35); a single-user registration
// empties them again; the index-search and cipher layers fill their own
// slots when first needed.
//
// The procedures' arguments are those of the layers that provide them; the
// types named here only by a forward declaration belong to those layers.
#pragma once

#include <cstdint>

namespace bv {

struct TableHeader;
struct TableSlot;
struct EngineConfig;

enum HookSlot : int {
  kHookIndexSearchField = 0,   // find an indexed field
  kHookIndexSearchValue = 1,   // search by value through a secondary index
  kHookIndexSearchRecord = 2,  // search by the field of a record buffer
  kHookUnused3 = 3,            // never filled, never called
  kHookCipherBlock = 4,
  kHookCipherHeader = 5,
  kHookAreaNew = 6,  // first of the network slots
  kHookAreaOp = 7,
  kHookRecordMoveNotice = 8,
  kHookRefreshIfChanged = 9,
  kHookTableLock = 10,
  kHookTableUnlock = 11,
  kHookTableLockAndFind = 12,
  kHookTableUnlockAndRelease = 13,
  kHookNetDelRec = 14,
  kHookInsRec = 15,
  kHookPostMod = 16,
  kHookRecLock = 17,  // held here, run directly by the record-lock export
  kHookNetworkLogin = 18,
  kHookControlFileLogout = 19,
  kHookLockBracketEnter = 20,
  kHookLockBracketLeave = 21,
  kHookLockAcquire = 22,
  kHookLockRelease = 23,
  kHookAreaDelete = 24,
  kHookNeedsLockFile = 25,
  kHookReleaseAllLocks = 26,
  kHookLockFileTouch = 27,
  kHookSharedAppend = 28,
  kHookSharedKeyedMerge = 29,
  kHookSharedMergeStep = 30,  // called by the merge itself, never through the slot
  kHookTableSharedWithOthers = 31,
  kHookSyncRec = 32,
  kHookRecordLockTableRelease = 33,
  kHookRecordLockTableShare = 34,
  kHookNetParamsCheck = 35,
  kHookSlots = 36,
};
constexpr int kHookFirstNetwork = kHookAreaNew;

using HookProc = void (*)();

struct HookTable {
  HookProc slot[kHookSlots];
};

// One record-level operation run through RunTableOperation. refind, when set,
// puts the handle back on its record after the table was changed through
// another handle; it answers false when the record is gone or the table empty.
struct TableOperation {
  int (*run)(void* arg);
  void* arg;
  bool (*refind)(void* arg);
};

// The procedure types of the slots.
using IndexSearchProc = int (*)(void* request);
using CipherBlockProc = int (*)(int direction, TableHeader* header, std::uint16_t block,
                                std::uint8_t* data);
using CipherHeaderProc = int (*)(int direction, TableHeader* header);
using AreaNewProc = int (*)(TableSlot* slot, std::uint16_t* areaId, std::int32_t* windowStart);
using AreaOpProc = int (*)(const TableOperation& op);
using RecordMoveNoticeProc = void (*)(int delta, std::uint16_t block, std::uint16_t otherBlock,
                                      std::int32_t record);
using HeaderProc = int (*)(TableHeader* header);
using PathLockProc = int (*)(const char* path, int type);
using PathUnlockProc = void (*)(const char* path, int type);
using LockAndFindProc = TableHeader* (*)(const char* path, int type);
using FindHeaderProc = TableHeader* (*)(const char* path);
using RecordProc = int (*)();
using RecordWriteProc = int (*)(const std::uint8_t* record);
using ConfigProc = int (*)(EngineConfig* config);
using ForcedProc = void (*)(bool forced);
using TagProc = void (*)(const char* tag);
using AreaDeleteProc = void (*)(const char* path, std::uint16_t areaId);
using PathQueryProc = int (*)(const char* path);
using PathProc = void (*)(const char* path);
using MergeProc = int (*)(TableHeader* source, TableHeader* target);
using SlotProc = void (*)(TableSlot* slot);

// The table itself.
HookTable& Hooks();
// Empties every slot (start-up).
void HooksReset();
// Writes the network procedures of the engine's parts into slots 6..35.
void InstallNetworkHooks();
// Empties slots 6..35 (single-user registration): the network exports then
// answer 107 and every table is local.
void ClearNetworkHooks();
// The network layer counts as installed while slot 6 is filled.
bool NetworkInstalled();

template <class P>
void SetHook(HookTable* t, int slot, P proc) {
  t->slot[slot] = reinterpret_cast<HookProc>(proc);
}
template <class P>
P GetHook(int slot) {
  return reinterpret_cast<P>(Hooks().slot[slot]);
}

// Dispatchers: the installed procedure, or what an empty slot stands for.
int HookIndexSearch(int slot, void* request);  // slots 0..2; empty: 0
int HookCipherBlock(int direction, TableHeader* header, std::uint16_t block, std::uint8_t* data);  // 0
int HookCipherHeader(int direction, TableHeader* header);  // 0
int HookAreaNew(TableSlot* slot, std::uint16_t* areaId, std::int32_t* windowStart);  // area 0, 0
// Slot 7: every record-level operation of the exports. Empty: the local runner.
int RunTableOperation(const TableOperation& op);
void HookRecordMoveNotice(int delta, std::uint16_t block, std::uint16_t otherBlock, std::int32_t record);
int HookRefreshIfChanged(TableHeader* header);  // 0
int HookTableLock(const char* path, int type);  // 1
void HookTableUnlock(const char* path, int type);
// Empty: findDirect opens or finds the header without any lock file.
TableHeader* HookTableLockAndFind(const char* path, int type, FindHeaderProc findDirect);
int HookTableUnlockAndRelease(const char* path, int type);  // 1
// Empty: the plain record operations of the caller.
int HookNetDelRec(RecordProc plainDelete);
int HookInsRec(const std::uint8_t* record, RecordWriteProc plainInsert);
int HookPostMod(const std::uint8_t* record, RecordWriteProc plainUpdate);
int HookNetworkLogin(EngineConfig* config);  // 1
void HookControlFileLogout(bool forced);
void HookLockBracketEnter(const char* tag);
void HookLockBracketLeave(const char* tag);
int HookLockAcquire(const char* path, int type);  // 1
int HookLockRelease(const char* path, int type);  // 1
void HookAreaDelete(const char* path, std::uint16_t areaId);
int HookNeedsLockFile(const char* path);  // 0
void HookReleaseAllLocks(bool all);
void HookLockFileTouch(const char* path);
int HookSharedAppend(TableHeader* source, TableHeader* target);      // 0
int HookSharedKeyedMerge(TableHeader* source, TableHeader* target);  // 0
int HookTableSharedWithOthers(TableHeader* header);                  // 0
int HookSyncRec();                                                   // 1
void HookRecordLockTableRelease(TableSlot* slot);
void HookRecordLockTableShare(TableSlot* slot);
int HookNetParamsCheck(EngineConfig* config);  // 1

}  // namespace bv
