// The Win32 side of the platform layer: the system's own calls, their error
// codes passed on (Win32 numbers the DOS errors the same way).
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/env.h"

namespace plat {
namespace {

// Windows keeps one last-error code per thread, so this must run before any other system call that
// could overwrite it. Codes without a case come back with their Win32 number, which is why some
// callers compare the result with ERROR_ constants as well as kDos ones.
int LastError(int fallback = kDosGeneralFailure) {
  DWORD e = GetLastError();
  switch (e) {
    // A call can fail without leaving a code; the fallback keeps that 0 from being handed back as
    // the error.
    case ERROR_SUCCESS: return fallback;
    case ERROR_ALREADY_EXISTS: return kDosFileExists;
    case ERROR_HANDLE_DISK_FULL: return kDosDiskFull;
    case ERROR_DIRECTORY: return kDosPathNotFound;
    // The POSIX side's numbers for the same failures (and DOS's).
    case ERROR_NEGATIVE_SEEK: return kDosInvalidParameter;
    case ERROR_NOT_LOCKED: return kDosLockViolation;
    case ERROR_DIR_NOT_EMPTY: return kDosAccessDenied;
    default: return static_cast<int>(e);
  }
}

// The Win32 handle a FileHandle holds.
HANDLE Win32Handle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

// A FILETIME counts 100-nanosecond ticks from 1601. Dividing by ten million gives whole seconds,
// and 11644473600 is the number of seconds from 1601 to 1970: 116444736015000000 ticks become
// 11644473601 and then 1. The quotient turns signed before the subtraction, so dates before 1970
// come out negative.
std::int64_t FromFileTime(const FILETIME& ft) {
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  return static_cast<std::int64_t>(u.QuadPart / 10000000ull) - 11644473600ll;
}

// The start of a byte range, as the lock calls take it.
OVERLAPPED At(std::uint64_t offset) {
  // The offset is split over two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1. The
  // zeroed rest leaves no event handle set.
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// DOS share modes onto the Win32 sharing flags.
DWORD ShareFlags(FileShare share) {
  // Only the last group shares deletion, so a file opened in one of the first three modes cannot
  // be deleted or renamed by others while it is open.
  switch (share) {
    case kShareExclusive: return 0;
    case kShareDenyWrite: return FILE_SHARE_READ;
    case kShareDenyRead: return FILE_SHARE_WRITE;
    case kShareCompat:
    case kShareDenyNone:
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
}

// Keeps the path up to its last separator: "C:\data\a.txt" gives "C:\data\". A bare drive prefix
// as in "C:a.txt" gives the root "C:\", and a plain name, an empty path or null gives ".\".
std::string FolderOf(const char* path) {
  std::string p = path ? path : "";
  std::size_t cut = p.find_last_of("\\/");
  if (cut == std::string::npos) return p.size() >= 2 && p[1] == ':' ? p.substr(0, 2) + "\\" : ".\\";
  return p.substr(0, cut + 1);
}

// Holds no fields; what lasts between calls lives in the system's handles. Methods that return an
// error code write their out parameters only on success, so a caller must check for kDosOk before
// using them.
class Win32Env final : public Env {
 public:
  int FileOpen(const char* path, FileAccess access, FileShare share, FileDisposition disp,
               FileHandle* out) override {
    if (!path || !*path) return kDosFileNotFound;
    DWORD acc = access == kAccessRead ? GENERIC_READ
                : access == kAccessWrite ? GENERIC_WRITE
                                         : GENERIC_READ | GENERIC_WRITE;
    DWORD create = disp == kOpenExisting   ? OPEN_EXISTING
                   : disp == kCreateAlways ? CREATE_ALWAYS
                   : disp == kCreateNew    ? CREATE_NEW
                                           : OPEN_ALWAYS;
    HANDLE h = CreateFileA(path, acc, ShareFlags(share), nullptr, create, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // CREATE_NEW reports an existing file as ERROR_FILE_EXISTS, which LastError passes through
      // unmapped, so it is translated here.
      int e = LastError();
      return e == ERROR_FILE_EXISTS ? kDosFileExists : e;
    }
    *out = reinterpret_cast<FileHandle>(h);
    return kDosOk;
  }

  int FileRead(FileHandle h, void* buf, std::size_t n, std::size_t* got) override {
    std::size_t total = 0;
    while (total < n) {
      // ReadFile counts in 32 bits while n may be 64 bits wide, so a request goes out in pieces of
      // at most 1 GiB; 2.5 GiB takes three reads.
      DWORD chunk = n - total > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n - total);
      DWORD r = 0;
      if (!ReadFile(Win32Handle(h), static_cast<char*>(buf) + total, chunk, &r, nullptr))
        return LastError(kDosReadFault);
      // Success with no bytes means the end of the file: the result is kDosOk with *got below n.
      if (r == 0) break;
      total += r;
    }
    *got = total;
    return kDosOk;
  }

  // The offset travels with each request instead of coming from the handle's position. On a handle
  // opened as FileOpen does it, Windows still moves that position, so a later FileRead continues
  // after the bytes read here.
  int FileReadAt(FileHandle h, std::int64_t pos, void* buf, std::size_t n, std::size_t* got) override {
    if (pos < 0) return kDosSeekError;
    std::size_t total = 0;
    while (total < n) {
      DWORD chunk = n - total > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n - total);
      std::uint64_t at = static_cast<std::uint64_t>(pos) + total;
      OVERLAPPED o = {};
      o.Offset = static_cast<DWORD>(at);
      o.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD r = 0;
      if (!ReadFile(Win32Handle(h), static_cast<char*>(buf) + total, chunk, &r, &o)) {
        // The raw code is looked at first because the end of the file arrives here as a failed
        // call. GetLastError does not clear the code, so LastError can read it again below.
        DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF) break;  // at or past the end: a short read
        // FileRead passes this code on unchanged; here it is reported as a seek error.
        if (e == ERROR_INVALID_HANDLE) return kDosSeekError;
        return LastError(kDosReadFault);
      }
      if (r == 0) break;
      total += r;
    }
    *got = total;
    return kDosOk;
  }

  int FileWrite(FileHandle h, const void* buf, std::size_t n, std::size_t* put) override {
    std::size_t total = 0;
    while (total < n) {
      DWORD chunk = n - total > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n - total);
      DWORD w = 0;
      if (!WriteFile(Win32Handle(h), static_cast<const char*>(buf) + total, chunk, &w, nullptr)) {
        int e = LastError(kDosWriteFault);
        // A disk that fills up after some pieces were written counts as a short write: if the
        // first 1 GiB fits and the second fails, *put is 1 GiB and the result is kDosOk. Callers
        // must compare *put with n.
        if (e == kDosDiskFull && total > 0) break;
        return e;
      }
      // Without this, a write that succeeds with no bytes would loop forever.
      if (w == 0) break;
      total += w;
    }
    *put = total;
    return kDosOk;
  }

  int FileSeek(FileHandle h, std::int64_t offset, SeekOrigin origin, std::int64_t* pos) override {
    LARGE_INTEGER d, now;
    d.QuadPart = offset;
    // An origin other than kSeekSet or kSeekCur counts from the end.
    DWORD how = origin == kSeekSet ? FILE_BEGIN : origin == kSeekCur ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(Win32Handle(h), d, &now, how)) return LastError(kDosInvalidParameter);
    if (pos) *pos = now.QuadPart;
    return kDosOk;
  }

  int FileSize(FileHandle h, std::int64_t* size) override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(Win32Handle(h), &s)) return LastError();
    *size = s.QuadPart;
    return kDosOk;
  }

  // SetEndOfFile cuts or extends the file at the current position, so the position is saved, moved
  // to size and put back. From position 100, truncating to 40 leaves a 40-byte file with the
  // position still at 100.
  int FileTruncate(FileHandle h, std::int64_t size) override {
    if (size < 0) return kDosInvalidParameter;
    LARGE_INTEGER keep, d, dummy;
    d.QuadPart = 0;
    if (!SetFilePointerEx(Win32Handle(h), d, &keep, FILE_CURRENT)) return LastError();
    d.QuadPart = size;
    if (!SetFilePointerEx(Win32Handle(h), d, &dummy, FILE_BEGIN) || !SetEndOfFile(Win32Handle(h))) {
      // The code is fetched before the position is restored, since that call could replace it.
      int e = LastError(kDosWriteFault);
      SetFilePointerEx(Win32Handle(h), keep, &dummy, FILE_BEGIN);
      return e;
    }
    SetFilePointerEx(Win32Handle(h), keep, &dummy, FILE_BEGIN);
    return kDosOk;
  }

  int FileFlush(FileHandle h) override {
    if (!FlushFileBuffers(Win32Handle(h))) {
      int e = LastError(kDosWriteFault);
      return e == kDosAccessDenied ? kDosOk : e;  // read-only handles cannot flush
    }
    return kDosOk;
  }

  int FileModified(FileHandle h, std::int64_t* seconds) override {
    FILETIME w;
    if (!GetFileTime(Win32Handle(h), nullptr, nullptr, &w)) return LastError();
    *seconds = FromFileTime(w);
    return kDosOk;
  }

  int FileSetModified(FileHandle h, std::int64_t seconds) override {
    ULARGE_INTEGER u;
    // The reverse of FromFileTime: 0 becomes 116444736000000000. The sum is made in signed
    // arithmetic, so seconds before 1970 work back to 1601.
    u.QuadPart = static_cast<ULONGLONG>(seconds + 11644473600ll) * 10000000ull;
    FILETIME w{u.LowPart, u.HighPart};
    if (!SetFileTime(Win32Handle(h), nullptr, nullptr, &w)) return LastError();
    return kDosOk;
  }

  int FileClose(FileHandle h) override {
    if (!CloseHandle(Win32Handle(h))) return LastError(kDosInvalidHandle);
    return kDosOk;
  }

  int FileRemove(const char* path) override {
    if (!DeleteFileA(path)) return LastError();
    return kDosOk;
  }

  // Fails when the target exists; FileReplace is the call that overwrites.
  int FileRename(const char* from, const char* to) override {
    if (!MoveFileA(from, to)) return LastError();
    return kDosOk;
  }

  // Without MOVEFILE_COPY_ALLOWED the move cannot cross volumes. Write-through makes the call wait
  // until the move has reached the disk.
  int FileReplace(const char* from, const char* to) override {
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return LastError();
    return kDosOk;
  }

  // The kAttr bits mask the Win32 attribute word directly, so they must keep its bit values.
  int FileAttributes(const char* path, unsigned* attributes) override {
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) return LastError(kDosFileNotFound);
    *attributes = a & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
    return kDosOk;
  }

  int FileIdentity(const char* path, FileId* out) override {
    // No access asked: the identity of a file another process holds open is still known.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Backup semantics in the open above are what let a directory be opened too.
    if (h == INVALID_HANDLE_VALUE) return LastError(kDosFileNotFound);
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    // The error is taken before CloseHandle can change it.
    int e = ok ? kDosOk : LastError();
    CloseHandle(h);
    if (!ok) return e;
    out->volume = info.dwVolumeSerialNumber;
    // The index identifies a file only within its volume, so compare both fields.
    out->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return kDosOk;
  }

  int DirCreate(const char* path) override {
    if (!CreateDirectoryA(path, nullptr)) return LastError(kDosAccessDenied);
    return kDosOk;
  }

  int DirRemove(const char* path) override {
    if (!RemoveDirectoryA(path)) return LastError(kDosAccessDenied);
    return kDosOk;
  }

  int DirSearch(const char* pattern, unsigned mask, std::vector<DirEntry>* out) override {
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA(pattern, &fd);
    if (f == INVALID_HANDLE_VALUE) {
      int e = LastError(kDosNoMoreFiles);
      // No match gets the same code as an empty result below, while a missing folder keeps its own
      // error.
      return e == kDosFileNotFound ? kDosNoMoreFiles : e;
    }
    std::vector<DirEntry> found;
    do {
      // In a do-while loop, continue jumps to the FindNextFileA condition, so skipped entries
      // still advance the search.
      if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
      bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // The directory bit is the only part of the mask that filters; hidden and system files are
      // listed whatever it says.
      if (isDir && !(mask & kAttrDirectory)) continue;
      DirEntry e;
      e.name = fd.cFileName;
      e.size = isDir ? 0 : (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      e.attributes = fd.dwFileAttributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
      e.modified = FromFileTime(fd.ftLastWriteTime);
      found.push_back(std::move(e));
    } while (FindNextFileA(f, &fd));
    FindClose(f);
    if (found.empty()) return kDosNoMoreFiles;
    *out = std::move(found);
    return kDosOk;
  }

  int DiskFree(const char* path, std::uint64_t* bytes) override {
    ULARGE_INTEGER avail, total, free;
    // The system call wants a folder, so a file name is cut off first. The figure returned is what
    // the calling user may use, which quotas can make smaller than the free space.
    std::string folder = FolderOf(path);
    if (!GetDiskFreeSpaceExA(folder.c_str(), &avail, &total, &free)) return LastError(kDosInvalidDrive);
    *bytes = avail.QuadPart;
    return kDosOk;
  }

  int CurrentDir(std::string* out) override {
    char buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // When the buffer is too small, n is the size needed and buf holds no usable path.
    if (n == 0 || n >= sizeof buf) return LastError(kDosPathNotFound);
    *out = std::string(buf, n);
    return kDosOk;
  }

  int SetCurrentDir(const char* path) override {
    if (!path || !*path || !SetCurrentDirectoryA(path)) {
      int e = LastError(kDosPathNotFound);
      return e == kDosFileNotFound ? kDosPathNotFound : e;
    }
    return kDosOk;
  }

  // A range of no bytes is refused on both sides (Windows would let it
  // conflict with a lock around its offset, POSIX would lock to the end).
  int LockRange(FileHandle h, std::uint64_t offset, std::uint64_t length) override {
    if (length == 0) return kDosInvalidParameter;
    OVERLAPPED ov = At(offset);
    // The lock is refused at once instead of waiting for the holder.
    if (!LockFileEx(Win32Handle(h), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                    static_cast<DWORD>(length >> 32), &ov)) {
      int e = LastError(kDosLockViolation);
      return e == ERROR_IO_PENDING ? kDosLockViolation : e;
    }
    return kDosOk;
  }

  // The range must match one given to LockRange exactly; Windows does not release part of a lock.
  int UnlockRange(FileHandle h, std::uint64_t offset, std::uint64_t length) override {
    if (length == 0) return kDosInvalidParameter;
    OVERLAPPED ov = At(offset);
    if (!UnlockFileEx(Win32Handle(h), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov))
      return LastError(kDosLockViolation);
    return kDosOk;
  }

  // A hold is a handle whose access the other holds do not share: deleting
  // for an exclusive hold, reading for a shared one, with leave to read and
  // write for every other handle.
  int FileHold(const char* path, bool exclusive, bool create, FileHandle* out, bool* created) override {
    if (!path || !*path) return kDosFileNotFound;
    // No hold shares deletion, so an exclusive hold, which asks for DELETE, clashes with any other
    // hold. Shared holds ask to read, which all holds share, so several can coexist.
    HANDLE h = CreateFileA(path, exclusive ? DELETE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // No system call may come between the open and the test below, which depends on the last error
    // a successful open leaves.
    if (h == INVALID_HANDLE_VALUE) return LastError();
    // OPEN_ALWAYS tells an existing file by this code.
    bool made = create && GetLastError() != ERROR_ALREADY_EXISTS;
    if (created) *created = made;
    *out = reinterpret_cast<FileHandle>(h);
    return kDosOk;
  }

  // Deleting through the handle needs DELETE access, so this works for an exclusive hold and not a
  // shared one. If marking the file fails, the hold stays open and the caller must still close it;
  // after success the handle is gone.
  int FileHoldRemove(FileHandle hold, const char* path) override {
    (void)path;  // the handle names its file
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(Win32Handle(hold), FileDispositionInfo, &gone, sizeof gone))
      return LastError(kDosAccessDenied);
    if (!CloseHandle(Win32Handle(hold))) return LastError(kDosInvalidHandle);
    return kDosOk;
  }

  std::string ProfileGet(const char* file, const char* section, const char* key, const char* def) override {
    std::string buf(4096, '\0');
    DWORD n = IsWinIni(file)
                  ? GetProfileStringA(section, key, def ? def : "", &buf[0], static_cast<DWORD>(buf.size()))
                  : GetPrivateProfileStringA(section, key, def ? def : "", &buf[0], static_cast<DWORD>(buf.size()),
                                             file);
    // n leaves out the terminator, so the string ends at the value; longer values are cut to fit
    // the 4096-byte buffer.
    buf.resize(n);
    return buf;
  }

  // A null value deletes the key, and a null key deletes the whole section.
  int ProfileSet(const char* file, const char* section, const char* key, const char* value) override {
    BOOL ok = IsWinIni(file) ? WriteProfileStringA(section, key, value)
                             : WritePrivateProfileStringA(section, key, value, file);
    return ok ? kDosOk : LastError(kDosWriteFault);
  }

  // Counts from system start, not from a date, so only differences between two readings mean
  // anything.
  std::uint64_t NowMillis() override { return GetTickCount64(); }
  void SleepMillis(std::uint32_t ms) override { Sleep(ms); }

  CivilTime LocalTime() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    CivilTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    return t;
  }

  std::uint32_t TaskId() override { return GetCurrentProcessId(); }
  void DebugOut(const char* text) override { OutputDebugStringA(text); }

  // Returns the id of the button pressed, or 0 on failure, not a DOS error code.
  int MessageBoxShow(void* owner, unsigned, const char* text, const char* caption, unsigned style) override {
    return MessageBoxA(static_cast<HWND>(owner), text, caption, style);
  }

  void Beep(unsigned type) override { MessageBeep(type); }

 private:
  // Null is tested first and counts as WIN.INI. The match ignores case but covers the bare name
  // only; a full path to that file goes through the private-profile calls.
  static bool IsWinIni(const char* file) { return !file || lstrcmpiA(file, "WIN.INI") == 0; }
};

}  // namespace

// The object is built on the first call and shared by all callers, who must not delete it.
Env* SystemEnv() {
  static Win32Env env;
  return &env;
}

}  // namespace plat
