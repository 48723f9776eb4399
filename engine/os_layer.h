// The engine's operating-system layer: every file, disk, time and
// configuration access of the engine goes through here. The engine names an
// open file by a FileNumber (1..39), an index into a table of 40 file slots;
// a slot holds the handle of the task that opened it. Another task using the
// same number gets an alias slot: the file opened a second time for it. Each
// client keeps within its handle budget (MaxFiles); when handles run short
// the table layer closes idle files and the task's aliases go. Failures are
// BvErrorCodes; the wrappers at the end throw them (for table code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/env.h"

namespace bv {

using FileNumber = int;  // 1..39; callers keep 0 for a closed file, -1 for one not yet created
constexpr int kFileSlots = 40;
constexpr std::size_t kSlotPathMax = 259;  // MAX_PATH: a slot holds any full path

// DOS open modes: access in the low bits, sharing in bits 4..6.
constexpr unsigned kOpenRead = 0x00;
constexpr unsigned kOpenWrite = 0x01;
constexpr unsigned kOpenReadWrite = 0x02;
constexpr unsigned kShareModeCompat = 0x00;
constexpr unsigned kShareModeExclusive = 0x10;
constexpr unsigned kShareModeDenyWrite = 0x20;
constexpr unsigned kShareModeDenyRead = 0x30;
constexpr unsigned kShareModeDenyNone = 0x40;

struct FileSlot {
  std::uint32_t task = 0;               // the task whose handle this is
  plat::FileHandle handle = plat::kNoFile;
  char path[kSlotPathMax + 1] = {};     // empty: the slot is free
  bool alias = false;                   // a second opening for a task that did not own the file
  bool ownerGone = false;               // the owner left; the number still names the file
};

// Error translation: DOS errors of opening, and failures of reading, writing,
// closing, renaming, deleting and searching. A bad handle or a bad argument
// means the engine's own state is broken: fatal (9 or 22) unless the call
// already has a fatal code.
int MapDosError(int dos);
int MapRuntimeError(int dos);

// Plain operations: 0 or a BvErrorCode.
int FileOpen(const char* path, unsigned mode, FileNumber* out);
int FileCreate(const char* path, FileNumber* out);  // create or truncate; failure 12
int FileCreateNew(const char* path, unsigned mode, FileNumber* out);  // an existing file gives 5
int FileClose(FileNumber n);
// *got < n only at the end of the file.
int FileRead(FileNumber n, void* buf, std::size_t count, std::size_t* got);
// A FileSeek to pos and a FileRead in one call (the file pointer is left
// anywhere): the same codes, a position that cannot be reached fatal (9).
int FileReadFrom(FileNumber n, std::uint32_t pos, void* buf, std::size_t count, std::size_t* got);
// A short write is a failure (41), *put holding what was written.
int FileWrite(FileNumber n, const void* buf, std::size_t count, std::size_t* put);
int FileWriteAll(FileNumber n, const void* buf, std::size_t count);  // 0 or -1
int FileReadAt(FileNumber n, std::uint32_t pos, void* buf, std::size_t count);        // 0 or -1
int FileWriteAt(FileNumber n, std::uint32_t pos, const void* buf, std::size_t count);  // 0 or -1
// The count transferred, or -1.
long FileReadAtCount(FileNumber n, std::uint32_t pos, void* buf, std::size_t count);
// A failing seek is fatal (9): the engine computed a wrong position.
int FileSeek(FileNumber n, std::int32_t offset, int origin, std::uint32_t* pos);
int FileLength(FileNumber n, std::uint32_t* length);
// Locks (unlock false) or unlocks one byte, one attempt: 0 done, -1 refused or failed.
int FileLockByte(FileNumber n, std::uint32_t offset, bool unlock);
int FileRename(const char* from, const char* to);
int FileDelete(const char* path);  // a missing file counts as success

// Directory search over plain files; names longer than 8.3 are passed over.
struct FileSearch {
  std::vector<std::string> names;
  std::size_t next = 0;
  std::string current;
};
int FileFindFirst(const char* pattern, FileSearch* s);  // 0 found
int FileFindNext(FileSearch* s);                        // 0 found
const char* FileFoundName(const FileSearch& s);

// Free bytes of a drive (0 current, 1 A, ...), saturating at 0xFFFFFFFF; 0
// when the drive cannot be queried.
std::uint32_t DiskFreeBytes(int drive);
// The 0-based current drive, or -1 when the current folder cannot be queried.
int CurrentDrive();
// The current drive and directory, "X:\DIR": 0, or 2 when the current folder
// cannot be queried (*out untouched).
int CurrentDirectory(std::string* out);
// The current directory of a drive (0 current) without drive, colon, leading
// and trailing backslash; "" for the root. 0, or 2 when the current folder
// cannot be queried or the drive is not the current one: the system keeps no
// folder of its own for the other drives, and their root is not what a user
// means by a name relative to one.
int DriveDirectory(int drive, std::string* out);

// Returns after at least count (0..32767) milliseconds of the system clock,
// sleeping meanwhile.
void WaitMilliseconds(int count);

// WIN.INI [Brelvan Engine].
int EngineProfileInt(const char* key, int def);
std::string EngineProfileString(const char* key, const char* def, std::size_t size);

std::uint64_t RoundUp2048(std::uint64_t n);
int DosMajorVersion();
int RandomNumber();  // 0..32767

// Start-up: the current client's budget becomes budget, every slot is freed.
void FileSlotsReset(int budget);
// Asks the table layer to close the files it can reopen and closes the
// task's aliases; true when the budget is now above 0.
bool FileBudgetRelease();
// The calling task leaves: its aliases close; a slot it owns passes to a task
// that has the same file open, else keeps naming the file with no handle.
void FileSlotsClientLeave();
// Engine stop: every handle is closed, every slot freed.
void FileSlotsCloseAll();
const FileSlot& FileSlotAt(int i);

// Throwing wrappers.
void* EngineAlloc(std::size_t size);                      // 40
void* EngineCalloc(std::size_t count, std::size_t size);  // 40
void EngineFree(void* p);                                 // a heap error is fatal
template <class T>
void EngineFreeAndClear(T** p) {
  EngineFree(*p);
  *p = nullptr;
}
FileNumber OpenOrThrow(const char* path);  // share deny-none
FileNumber CreateOrThrow(const char* path);
void CloseOrThrow(FileNumber n);  // 133 is ignored
std::size_t ReadOrThrow(FileNumber n, void* buf, std::size_t count);
std::size_t WriteOrThrow(FileNumber n, const void* buf, std::size_t count);  // short: 41
long ReadOrMinus1(FileNumber n, void* buf, std::size_t count);
std::uint32_t SeekOrThrow(FileNumber n, std::int32_t offset, int origin);
inline std::uint32_t SeekTo(FileNumber n, std::uint32_t pos) {
  return SeekOrThrow(n, static_cast<std::int32_t>(pos), 0);
}
long SeekOrMinus1(FileNumber n, std::int32_t offset, int origin);
void DeleteOrFatal(const char* path);  // 217
void DeleteByName(const char* name);   // full path first; 217
void RenameOrFatal(const char* from, const char* to);  // 218
// Whether the drive (a letter, or 0 for the current one) can be reached.
bool DriveReady(char drive);
bool SameDrive(const char* name1, const char* name2);
std::uint32_t FreeSpaceOfPath(const char* name);
std::uint32_t FreeSpaceOfDrive(char letter);  // 0 = current drive
std::uint32_t FreeSpaceCurrent();
std::uint32_t FileSizeByName(const char* path);  // 0 when it cannot be opened

}  // namespace bv
