/*
 * Gives the engine numbered files on top of the platform's handles, plus searches, free space,
 * settings and raising wrappers. A file number is an index into one slot table shared by the
 * tasks, while a handle serves only the task that opened it. Reads, writes, seeks and locks
 * therefore pass through Resolve, which finds the calling task's handle or opens an alias slot for
 * it. Opens draw on a budget of handles; when it runs out, engine parts and aliases give theirs
 * back and the open is tried again. When a task leaves, its numbers pass to another holder or wait
 * without a handle.
 */
#include "engine/os_layer.h"

#include <cstdlib>
#include <cstring>

#include "engine/client.h"
#include "engine/engine_parts.h"
#include "engine/errors.h"
#include "engine/file_holds.h"
#include "engine/frame.h"
#include "engine/heap.h"
#include "engine/names.h"

namespace bv {
namespace {

// Slot 0 stays empty: searches start at 1, so 0 is never a file number and can stand for "no
// slot".
FileSlot g_slots[kFileSlots];
std::uint32_t g_random = 1;

plat::Env* E() { return plat::CurrentEnv(); }
std::uint32_t Task() { return E()->TaskId(); }

// The path doubles as the in-use mark, so a slot must keep its path for as long as its number is
// to stay valid, even without a handle.
bool InUse(const FileSlot& s) { return s.path[0] != 0; }

void FreeSlot(FileSlot& s) { s = FileSlot{}; }

// Counts the handles that may still be opened, not the open ones: an open takes one, a close gives
// one back.
int& Budget() { return Context().fileBudget; }

// Only the sharing bits are looked at. Once AdjustMode has stripped them, the default case yields
// compatibility mode.
plat::FileShare ShareOf(unsigned mode) {
  switch (mode & 0x70) {
    case kShareModeExclusive: return plat::kShareExclusive;
    case kShareModeDenyWrite: return plat::kShareDenyWrite;
    case kShareModeDenyRead: return plat::kShareDenyRead;
    case kShareModeDenyNone: return plat::kShareDenyNone;
    default: return plat::kShareCompat;
  }
}

// Without a network type every file is opened in compatibility mode.
unsigned AdjustMode(unsigned mode) { return Config().netIndex != 0 ? mode : mode & 0x03; }

// Opens within the budget: handles freed on demand, one retry per release.
int FileOpenCounted(const char* path, unsigned mode, plat::FileDisposition disp, plat::FileHandle* out) {
  // A file that only keeps its name held for a lock is not there.
  if (disp == plat::kOpenExisting && HoldAbsent(path)) return kErrFileNotFound;
  // At zero the platform is not even asked until a release has brought the budget above zero.
  if (Budget() <= 0 && !FileBudgetRelease()) return kErrNoFileHandles;
  for (;;) {
    int dos = E()->FileOpen(path, plat::kAccessReadWrite, ShareOf(AdjustMode(mode)), disp, out);
    if (dos == 0) {
      --Budget();
      return kOk;
    }
    int code = MapDosError(dos);
    if (code != kErrNoFileHandles) return code;
    // The platform ran out before the budget did, so the count is corrected to zero. The release
    // must then really close something to lift it again, which also ends the loop when nothing is
    // left to free.
    Budget() = 0;
    if (!FileBudgetRelease()) return kErrNoFileHandles;
  }
}

// Drops the result of the close; FileClose calls the platform itself because it reports that
// result.
void CloseHandle(plat::FileHandle h) {
  E()->FileClose(h);
  ++Budget();
}

int FreeSlotIndex() {
  for (int i = 1; i < kFileSlots; ++i)
    if (!InUse(g_slots[i])) return i;
  return -1;
}

// Puts a new handle into the first free slot; without one the handle is
// closed again and 133 returned.
int TakeSlot(const char* path, plat::FileHandle h, bool alias, int* out) {
  int i = FreeSlotIndex();
  if (i < 0) {
    // The handle was already counted by FileOpenCounted, so it goes back through CloseHandle to
    // keep the budget right.
    CloseHandle(h);
    return kErrNoRemapSlots;
  }
  FileSlot& s = g_slots[i];
  s.task = Task();
  s.handle = h;
  // Copies without a length check: OpenInto has tested the path with PathFits, and Resolve passes
  // one that already sits in a slot.
  std::memcpy(s.path, path, std::strlen(path) + 1);
  s.alias = alias;
  s.ownerGone = false;
  *out = i;
  return kOk;
}

// Alias slots are internal and refused as numbers. A slot whose owner has left still passes, since
// other tasks may go on using its number.
bool ValidNumber(FileNumber n) {
  return n >= 1 && n < kFileSlots && InUse(g_slots[n]) && !g_slots[n].alias;
}

// A slot of the calling task open on the same path (the owner's own, or an alias).
int SameFileOfTask(const char* path, int except) {
  for (int i = 1; i < kFileSlots; ++i)
    if (i != except && InUse(g_slots[i]) && g_slots[i].task == Task() && !g_slots[i].ownerGone &&
        StrEqual(g_slots[i].path, path))
      return i;
  return -1;
}

// The calling task's handle of a file number: the owner's, else an alias
// (opened on first use).
int Resolve(FileNumber n, plat::FileHandle* h) {
  // A bad number is raised as an internal error, unless CallFatalCode gives a code to return
  // instead.
  if (!ValidNumber(n)) return MapRuntimeError(plat::kDosInvalidHandle);
  FileSlot& s = g_slots[n];
  if (s.task == Task() && !s.ownerGone) {
    *h = s.handle;
    return kOk;
  }
  // The slot found may be another number the task itself has open on this path; both numbers then
  // share one handle and one file position.
  int i = SameFileOfTask(s.path, n);
  if (i >= 0) {
    *h = g_slots[i].handle;
    return kOk;
  }
  plat::FileHandle fresh;
  // Opened with deny-none, whatever mode the owner used. The alias is a separate handle with its
  // own file position, so a seek by one task does not move another's.
  int rc = FileOpenCounted(s.path, kOpenReadWrite | kShareModeDenyNone, plat::kOpenExisting, &fresh);
  if (rc) return rc;
  int slot;
  rc = TakeSlot(s.path, fresh, true, &slot);
  if (rc) return rc;
  *h = fresh;
  return kOk;
}

bool PathFits(const char* path) { return path && *path && std::strlen(path) <= kSlotPathMax; }

int OpenInto(const char* path, unsigned mode, plat::FileDisposition disp, FileNumber* out) {
  if (!PathFits(path)) return kErrBadFileName;
  plat::FileHandle h;
  int rc = FileOpenCounted(path, mode, disp, &h);
  if (rc) return rc;
  return TakeSlot(path, h, false, out);
}

bool AnyAliasOf(const char* path) {
  for (int i = 1; i < kFileSlots; ++i)
    if (InUse(g_slots[i]) && g_slots[i].alias && StrEqual(g_slots[i].path, path)) return true;
  return false;
}

}  // namespace

// Translates failed opens. The kErrNoFileHandles result matters most: it alone makes
// FileOpenCounted release handles and try again.
int MapDosError(int dos) {
  switch (dos) {
    case 2: case 21: return kErrFileNotFound;
    case 3: case 53: return kErrDirectoryNotFound;
    case 4: case 18: return kErrNoFileHandles;
    case 5: case 19: case 32: case 33: case 65: return kErrFileLocked;
    case 15: return kErrDriveNotReady;
    default: return CallFatalCode() ? CallFatalCode() : kErrFileNotFound;
  }
}

// Translates failures on files already open, and of rename and delete. A bad handle or argument
// does not come back as an ordinary code: it is raised unless CallFatalCode supplies one.
int MapRuntimeError(int dos) {
  switch (dos) {
    case plat::kDosFileNotFound: case plat::kDosPathNotFound: return kErrFileNotFound;
    case plat::kDosAccessDenied: case plat::kDosSharingViolation: case plat::kDosLockViolation:
      return kErrFileLocked;
    case plat::kDosTooManyOpenFiles: return kErrNoFileHandles;
    case plat::kDosHandleDiskFull: case plat::kDosDiskFull: return kErrDiskFull;
    case plat::kDosInvalidHandle:
    case plat::kDosInvalidParameter:
      if (CallFatalCode()) return CallFatalCode();
      ThrowInternalError(dos == plat::kDosInvalidHandle ? kFatalBadHandle : kFatalBadArgument);
    default: return CallFatalCode() ? CallFatalCode() : kErrFileNotFound;
  }
}

int FileOpen(const char* path, unsigned mode, FileNumber* out) {
  return OpenInto(path, mode, plat::kOpenExisting, out);
}

int FileCreate(const char* path, FileNumber* out) {
  // Any nonzero code from the hold ends the call before the platform is touched.
  if (int held = HoldBeforeCreate(path)) return held;
  int rc = OpenInto(path, kOpenReadWrite | kShareModeDenyNone, plat::kCreateAlways, out);
  // These codes keep their meaning for the caller; every other failure to create, such as a locked
  // file, is reported as kErrNoDirectoryAccess.
  if (rc == kOk || rc == kErrNoFileHandles || rc == kErrNoRemapSlots || rc == kErrBadFileName) return rc;
  return kErrNoDirectoryAccess;
}

int FileCreateNew(const char* path, unsigned mode, FileNumber* out) {
  int rc = OpenInto(path, mode, plat::kCreateNew, out);
  // The hold is told only once the file exists, so a refused create leaves it unchanged.
  if (rc == kOk) HoldAfterCreateNew(path);
  return rc;
}

int FileClose(FileNumber n) {
  if (!ValidNumber(n)) return kErrNoRemapSlots;
  FileSlot& s = g_slots[n];
  // The owner's close ends the number for everyone: the slot is freed even when the platform
  // reports a failure.
  if (s.task == Task() && !s.ownerGone) {
    int dos = E()->FileClose(s.handle);
    ++Budget();
    FreeSlot(s);
    return dos ? kErrHardware : kOk;
  }
  // Stands until an alias is closed, so a task that never touched the file gets this code.
  // CloseOrThrow lets it pass.
  int rc = kErrNoRemapSlots;
  for (int i = 1; i < kFileSlots; ++i) {
    FileSlot& a = g_slots[i];
    // Another task closes just its own alias; the number stays with its owner.
    if (InUse(a) && a.alias && a.task == Task() && StrEqual(a.path, s.path)) {
      int dos = E()->FileClose(a.handle);
      ++Budget();
      FreeSlot(a);
      rc = dos ? kErrHardware : kOk;
      break;
    }
  }
  // A number whose owner left goes once nobody holds the file any more.
  if (s.ownerGone && !AnyAliasOf(s.path)) {
    // No handle is closed here, because FileSlotsClientLeave did that when the owner left.
    // Releasing the last number this way counts as success.
    FreeSlot(s);
    if (rc == kErrNoRemapSlots) rc = kOk;
  }
  return rc;
}

// Reads at the handle's current position. A short read at the end of the file is still kOk, so
// callers must look at *got, which is 0 on failure.
int FileRead(FileNumber n, void* buf, std::size_t count, std::size_t* got) {
  *got = 0;
  plat::FileHandle h;
  int rc = Resolve(n, &h);
  if (rc) return rc;
  std::size_t g = 0;
  int dos = E()->FileRead(h, buf, count, &g);
  if (dos) return MapRuntimeError(dos);
  *got = g;
  return kOk;
}

int FileReadFrom(FileNumber n, std::uint32_t pos, void* buf, std::size_t count, std::size_t* got) {
  *got = 0;
  plat::FileHandle h;
  int rc = Resolve(n, &h);
  if (rc) return rc;
  std::size_t g = 0;
  int dos = E()->FileReadAt(h, pos, buf, count, &g);
  // A position that cannot be reached is raised, as in FileSeek, and not returned.
  if (dos == plat::kDosSeekError) ThrowInternalError(kFatalBadHandle);
  if (dos) return MapRuntimeError(dos);
  *got = g;
  return kOk;
}

int FileWrite(FileNumber n, const void* buf, std::size_t count, std::size_t* put) {
  *put = 0;
  plat::FileHandle h;
  int rc = Resolve(n, &h);
  if (rc) return rc;
  std::size_t p = 0;
  int dos = E()->FileWrite(h, buf, count, &p);
  if (dos) return MapRuntimeError(dos);
  *put = p;
  // A short write means a full disk. *put still tells how many bytes went out.
  return p == count ? kOk : kErrDiskFull;
}

int FileWriteAll(FileNumber n, const void* buf, std::size_t count) {
  std::size_t put;
  return FileWrite(n, buf, count, &put) == kOk ? 0 : -1;
}

long FileReadAtCount(FileNumber n, std::uint32_t pos, void* buf, std::size_t count) {
  std::uint32_t at;
  // The cast may turn the position negative, but FileSeek reads it back as unsigned from the
  // start: 0x80000000 becomes -2147483648 and then 2147483648 again.
  if (FileSeek(n, static_cast<std::int32_t>(pos), plat::kSeekSet, &at)) return -1;
  std::size_t got;
  if (FileRead(n, buf, count, &got)) return -1;
  return static_cast<long>(got);
}

int FileReadAt(FileNumber n, std::uint32_t pos, void* buf, std::size_t count) {
  long got = FileReadAtCount(n, pos, buf, count);
  // All or nothing: asking for 2048 bytes and getting 2000 is a failure, while FileReadAtCount
  // would return the 2000.
  return got == static_cast<long>(count) ? 0 : -1;
}

int FileWriteAt(FileNumber n, std::uint32_t pos, const void* buf, std::size_t count) {
  std::uint32_t at;
  if (FileSeek(n, static_cast<std::int32_t>(pos), plat::kSeekSet, &at)) return -1;
  return FileWriteAll(n, buf, count);
}

// Returns a code only when no handle can be resolved; a seek that fails, or lands outside
// 0..0xFFFFFFFF, is raised. Relative offsets keep their sign, so -10 from the end works.
int FileSeek(FileNumber n, std::int32_t offset, int origin, std::uint32_t* pos) {
  plat::FileHandle h;
  int rc = Resolve(n, &h);
  if (rc) return rc;
  // Positions are unsigned 32-bit from the start.
  std::int64_t off = origin == plat::kSeekSet ? static_cast<std::int64_t>(static_cast<std::uint32_t>(offset))
                                              : static_cast<std::int64_t>(offset);
  std::int64_t at = 0;
  // The origin is tested first, so that a bad value never reaches the cast to SeekOrigin.
  if (origin < 0 || origin > 2 ||
      E()->FileSeek(h, off, static_cast<plat::SeekOrigin>(origin), &at) != 0 || at < 0 || at > 0xFFFFFFFFll)
    ThrowInternalError(kFatalBadHandle);
  *pos = static_cast<std::uint32_t>(at);
  return kOk;
}

int FileLength(FileNumber n, std::uint32_t* length) {
  plat::FileHandle h;
  int rc = Resolve(n, &h);
  if (rc) return rc;
  std::int64_t size = 0;
  int dos = E()->FileSize(h, &size);
  if (dos) return MapRuntimeError(dos);
  *length = size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  return kOk;
}

// Returns -1 for any failure, so a byte locked by someone else looks the same as a file that could
// not be opened.
int FileLockByte(FileNumber n, std::uint32_t offset, bool unlock) {
  plat::FileHandle h;
  if (Resolve(n, &h)) return -1;
  int dos = unlock ? E()->UnlockRange(h, offset, 1) : E()->LockRange(h, offset, 1);
  return dos ? -1 : 0;
}

int FileRename(const char* from, const char* to) {
  // The two hold calls bracket the rename; the second needs the outcome to know whether the name
  // really changed.
  HoldBeforeRename(from, to);
  int dos = E()->FileRename(from, to);
  HoldAfterRename(from, to, dos == 0);
  return dos ? MapRuntimeError(dos) : kOk;
}

int FileDelete(const char* path) {
  int held = HoldRemove(path);
  // Zero or more is the hold's final answer; a negative value leaves the file to the platform.
  if (held >= 0) return held;
  int dos = E()->FileRemove(path);
  if (!dos) return kOk;
  int code = MapRuntimeError(dos);
  // A file that is already gone counts as deleted, so deleting twice is no error.
  return code == kErrFileNotFound ? kOk : code;
}

// Takes the whole directory listing at once. Later steps walk that list, so files created or
// deleted meanwhile do not show in it.
int FileFindFirst(const char* pattern, FileSearch* s) {
  s->names.clear();
  s->next = 0;
  s->current.clear();
  std::vector<plat::DirEntry> found;
  if (E()->DirSearch(pattern, 0, &found) != 0) return kErrFileNotFound;
  for (const plat::DirEntry& e : found) {
    if (e.attributes & (plat::kAttrDirectory | plat::kAttrHidden | plat::kAttrSystem)) continue;
    // Only 8.3 names fit the field a found name is kept in.
    if (e.name.empty() || e.name.size() > 12) continue;
    s->names.push_back(e.name);
  }
  return FileFindNext(s);
}

// At the end s->current keeps the last name found.
int FileFindNext(FileSearch* s) {
  if (s->next >= s->names.size()) return kErrFileNotFound;
  s->current = s->names[s->next++];
  return kOk;
}

const char* FileFoundName(const FileSearch& s) { return s.current.c_str(); }

std::uint32_t DiskFreeBytes(int drive) {
  // Drives count from 1 here and from 0 in CurrentDrive: 3 gives index 2 and the root "C:\". With
  // no current drive the index is -1 and the result 0.
  int index = drive == 0 ? CurrentDrive() : drive - 1;
  if (index < 0 || index > 25) return 0;
  char root[4] = {static_cast<char>('A' + index), ':', '\\', 0};
  std::uint64_t bytes = 0;
  if (E()->DiskFree(root, &bytes)) return 0;
  // Larger disks report the highest 32-bit value instead of wrapping to a small one. Zero means a
  // full disk or a failed query alike.
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

int CurrentDrive() {
  std::string cwd;
  if (CurrentDirectory(&cwd)) return -1;
  // CurrentDirectory has ensured at least two characters, so the first one exists.
  unsigned char c = static_cast<unsigned char>(cwd[0]);
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

int CurrentDirectory(std::string* out) {
  std::string cwd;
  // A folder without a drive letter (a network name) has no drive to be relative to.
  if (E()->CurrentDir(&cwd) || cwd.size() < 2 || cwd[1] != ':') return kErrDirectoryNotFound;
  *out = cwd;
  return kOk;
}

// Gives the folder without drive or outer separators: "C:\DATA\" becomes "DATA", and a root
// becomes "". drive is 0 for the current one or counts from 1; other drives are refused.
int DriveDirectory(int drive, std::string* out) {
  int current = CurrentDrive();
  if (current < 0 || (drive != 0 && drive - 1 != current)) return kErrDirectoryNotFound;
  std::string cwd;
  if (CurrentDirectory(&cwd)) return kErrDirectoryNotFound;
  std::size_t from = 2;
  while (from < cwd.size() && (cwd[from] == '\\' || cwd[from] == '/')) ++from;
  std::string dir = cwd.substr(from);
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  *out = dir;
  return kOk;
}

void WaitMilliseconds(int count) {
  if (count <= 0) return;
  if (count > 32767) count = 32767;
  // The 32-bit clock may wrap during the wait; unsigned differences cover it.
  const std::uint32_t start = static_cast<std::uint32_t>(E()->NowMillis());
  const std::uint32_t want = static_cast<std::uint32_t>(count);
  // Loops because a sleep may end early. Across a wrap, a start of 0xFFFFFFF0 and a clock of 0x10
  // still give 32 ms elapsed.
  for (;;) {
    std::uint32_t elapsed = static_cast<std::uint32_t>(E()->NowMillis()) - start;
    if (elapsed >= want) return;
    E()->SleepMillis(want - elapsed);
  }
}

// def serves only a missing or blank entry. Text without leading digits gives 0, and digits stop
// at the first other character: "12x" gives 12.
int EngineProfileInt(const char* key, int def) {
  std::string v = E()->ProfileGet("WIN.INI", "Brelvan Engine", key, "");
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  if (i == v.size()) return def;
  bool negative = false;
  if (v[i] == '-' || v[i] == '+') negative = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    // Capped at each digit, so the next multiplication by ten cannot overflow however long the
    // entry is.
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -n : n);
}

std::string EngineProfileString(const char* key, const char* def, std::size_t size) {
  std::string v = E()->ProfileGet("WIN.INI", "Brelvan Engine", key, def);
  if (size == 0) return "";
  // size includes room for a terminator: 9 keeps at most 8 characters.
  if (v.size() > size - 1) v.resize(size - 1);
  return v;
}

// Multiples stay as they are: 2048 gives 2048, 2049 gives 4096, and 0 gives 0.
std::uint64_t RoundUp2048(std::uint64_t n) { return (n + 2047) & ~std::uint64_t{2047}; }

int DosMajorVersion() { return 5; }

// Yields 0..32767. The state starts at 1 and is never seeded, so each run gives the same sequence:
// the first state is 2745024 and the first number 41.
int RandomNumber() {
  g_random = g_random * 214013u + 2531011u;
  return static_cast<int>((g_random >> 16) & 0x7FFF);
}

void FileSlotsReset(int budget) {
  // Must come before the budget is set, as it closes handles without counting them back.
  FileSlotsCloseAll();
  Budget() = budget;
}

// Parts are asked in reverse table order. Then the calling task's aliases go, which costs no
// number: Resolve opens a new one at the next use, though at the start of the file.
bool FileBudgetRelease() {
  for (int i = kEnginePartCount - 1; i >= 0; --i)
    if (kEngineParts[i].releaseFiles) kEngineParts[i].releaseFiles();
  for (int i = 1; i < kFileSlots; ++i) {
    FileSlot& s = g_slots[i];
    if (InUse(s) && s.alias && s.task == Task()) {
      CloseHandle(s.handle);
      FreeSlot(s);
    }
  }
  return Budget() > 0;
}

// Aliases go in a first pass of their own, so that the second pass cannot choose one of the
// leaving task's own as heir.
void FileSlotsClientLeave() {
  std::uint32_t me = Task();
  for (int i = 1; i < kFileSlots; ++i) {
    FileSlot& s = g_slots[i];
    if (!InUse(s) || s.task != me || s.ownerGone) continue;
    if (s.alias) {
      CloseHandle(s.handle);
      FreeSlot(s);
    }
  }
  for (int i = 1; i < kFileSlots; ++i) {
    FileSlot& s = g_slots[i];
    if (!InUse(s) || s.task != me || s.ownerGone) continue;
    CloseHandle(s.handle);
    // Another task holding the same file takes the number over with its handle.
    int heir = -1;
    for (int j = 1; j < kFileSlots && heir < 0; ++j)
      if (InUse(g_slots[j]) && g_slots[j].alias && StrEqual(g_slots[j].path, s.path)) heir = j;
    // The heir's handle moves without being closed or counted again; only its alias slot becomes
    // free. The number does not change for those who use it.
    if (heir >= 0) {
      s.task = g_slots[heir].task;
      s.handle = g_slots[heir].handle;
      FreeSlot(g_slots[heir]);
    } else {
      // With no heir the path stays in the slot, so the number remains valid and Resolve can open
      // the file for a task that still uses it.
      s.handle = plat::kNoFile;
      s.task = 0;
      s.ownerGone = true;
    }
  }
}

void FileSlotsCloseAll() {
  for (int i = 1; i < kFileSlots; ++i) {
    FileSlot& s = g_slots[i];
    // A slot whose owner left holds kNoFile and is just cleared.
    if (InUse(s) && s.handle != plat::kNoFile) E()->FileClose(s.handle);
    FreeSlot(s);
  }
}

// An index out of range gets the ever empty slot 0, so callers may probe without a check.
const FileSlot& FileSlotAt(int i) { return g_slots[i < 0 || i >= kFileSlots ? 0 : i]; }

void* EngineAlloc(std::size_t size) {
  void* p = HeapAlloc(size);
  if (!p) ThrowError(kErrNotEnoughMemory);
  return p;
}

void* EngineCalloc(std::size_t count, std::size_t size) {
  void* p = HeapCalloc(count, size);
  if (!p) ThrowError(kErrNotEnoughMemory);
  return p;
}

// A nonzero code from the heap is raised as an internal error, not as an ordinary one.
void EngineFree(void* p) {
  int rc = HeapFree(p);
  if (rc) ThrowInternalError(rc);
}

FileNumber OpenOrThrow(const char* path) {
  FileNumber n = 0;
  int rc = FileOpen(path, kOpenReadWrite | kShareModeDenyNone, &n);
  if (rc) ThrowError(rc);
  return n;
}

FileNumber CreateOrThrow(const char* path) {
  FileNumber n = 0;
  int rc = FileCreate(path, &n);
  if (rc) ThrowError(rc);
  return n;
}

void CloseOrThrow(FileNumber n) {
  int rc = FileClose(n);
  // Closing a number that is already gone, or that this task holds no handle for, is not an error
  // here.
  if (rc && rc != kErrNoRemapSlots) ThrowError(rc);
}

std::size_t ReadOrThrow(FileNumber n, void* buf, std::size_t count) {
  std::size_t got;
  int rc = FileRead(n, buf, count, &got);
  if (rc) ThrowError(rc);
  return got;
}

// FileWrite already fails on a short write, so a normal return means all count bytes were written.
std::size_t WriteOrThrow(FileNumber n, const void* buf, std::size_t count) {
  std::size_t put;
  int rc = FileWrite(n, buf, count, &put);
  if (rc) ThrowError(rc);
  return put;
}

// 0 means the end of the file and -1 a returned code; internal errors from FileRead are still
// raised.
long ReadOrMinus1(FileNumber n, void* buf, std::size_t count) {
  std::size_t got;
  return FileRead(n, buf, count, &got) ? -1 : static_cast<long>(got);
}

std::uint32_t SeekOrThrow(FileNumber n, std::int32_t offset, int origin) {
  std::uint32_t pos = 0;
  int rc = FileSeek(n, offset, origin, &pos);
  if (rc) ThrowError(rc);
  return pos;
}

long SeekOrMinus1(FileNumber n, std::int32_t offset, int origin) {
  std::uint32_t pos = 0;
  return FileSeek(n, offset, origin, &pos) ? -1 : static_cast<long>(pos);
}

void DeleteOrFatal(const char* path) {
  if (FileDelete(path)) ThrowInternalErrorPath(kIntDeleteFailed, path);
}

// Resolves the name against the current folder first. When that fails, why holds the code to
// raise.
void DeleteByName(const char* name) {
  std::string full;
  int why = 0;
  if (!FullPath(name, &full, &why)) ThrowError(why);
  DeleteOrFatal(full.c_str());
}

void RenameOrFatal(const char* from, const char* to) {
  if (FileRename(from, to)) ThrowInternalErrorPath(kIntRenameFailed, from);
}

// drive 0 means the current one. Asking for the attributes of the root folder shows whether the
// drive answers.
bool DriveReady(char drive) {
  int current = drive ? 0 : CurrentDrive();
  if (current < 0) return false;
  char letter = drive ? drive : static_cast<char>('A' + current);
  char root[4] = {letter, ':', '\\', 0};
  unsigned attributes = 0;
  return E()->FileAttributes(root, &attributes) == 0;
}

// Full paths begin with their drive letter, so comparing one character is enough. A name that
// cannot be resolved is on no common drive.
bool SameDrive(const char* name1, const char* name2) {
  std::string a, b;
  if (!FullPath(name1, &a) || !FullPath(name2, &b)) return false;
  return StrEqual(a.substr(0, 1), b.substr(0, 1));
}

std::uint32_t FreeSpaceOfDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  // 'c' becomes drive 3; a character that is no letter falls back to 0, the current drive.
  return DiskFreeBytes(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0);
}

std::uint32_t FreeSpaceOfPath(const char* name) {
  std::string full;
  if (!FullPath(name, &full)) return 0;
  return FreeSpaceOfDrive(full[0]);
}

std::uint32_t FreeSpaceCurrent() { return DiskFreeBytes(0); }

// Returns 0 for a file that cannot be opened or measured as well as for an empty one. The number
// is closed even when the length query returns a code.
std::uint32_t FileSizeByName(const char* path) {
  FileNumber n = 0;
  if (FileOpen(path, kOpenRead | kShareModeDenyNone, &n)) return 0;
  std::uint32_t length = 0;
  if (FileLength(n, &length)) length = 0;
  FileClose(n);
  return length;
}

}  // namespace bv
