// The operating system as portable code sees it: files, byte-range locks,
// profile strings, a clock and waits, the calling task, debug output, message
// boxes and beeps. One narrow interface without policy, a Win32 and a POSIX side.
//
// Paths are Windows-1252 texts in DOS form ("C:\DIR\NAME.EXT", "\" separators).
// The POSIX side presents the same namespace as Wine does: drive Z: is "/",
// "\" and "/" both separate, so one path means one file in either build.
//
// Every call that can fail returns 0 on success or a DOS error code
// (see DosError); out-parameters are written only on success.
//
// Tests replace the current Env (SetEnvForTest) with an EnvWrapper that
// overrides single calls: the clock, the task id, file faults, message boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The DOS error numbers the programs report and translate. Win32 error codes
// have the same values for these; the POSIX side maps errno onto them.
enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosWriteProtect = 19,
  kDosNotReady = 21,
  kDosSeekError = 25,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosHandleDiskFull = 39,
  kDosNotSupported = 50,  // e.g. byte-range locks on a file system without them
  kDosFileExists = 80,
  kDosCannotMake = 82,
  kDosInvalidParameter = 87,
  kDosDiskFull = 112,
  kDosNameTooLong = 206,
};

using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

enum FileAccess : unsigned { kAccessRead = 0, kAccessWrite = 1, kAccessReadWrite = 2 };

// The DOS sharing modes. Both sides refuse (32) an open that conflicts with an
// open handle's mode, and the removal or renaming of a file open without leave
// to delete; replacing an open file gives 5. The POSIX side applies the modes
// among the handles of one process only: processes that share files there
// coordinate through byte-range locks and holds (below).
enum FileShare : unsigned {
  kShareCompat = 0x00,
  kShareExclusive = 0x10,
  kShareDenyWrite = 0x20,
  kShareDenyRead = 0x30,
  kShareDenyNone = 0x40,
};

enum FileDisposition : unsigned {
  kOpenExisting,  // fails with 2 when absent
  kCreateAlways,  // creates or truncates
  kCreateNew,     // fails with 80 when present
  kOpenAlways,    // opens, creating when absent
};

enum SeekOrigin : int { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

enum FileAttribute : unsigned {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// What tells two names of one file apart from two files: equal exactly when
// both name the same file or folder, whatever the spelling (case, drive, links).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

struct DirEntry {
  std::string name;      // without folder
  std::uint64_t size = 0;
  unsigned attributes = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// A calendar reading of the local clock.
struct CivilTime {
  int year = 1970, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Message-box styles and answers as the Windows API numbers them.
enum BoxStyle : unsigned {
  kBoxOk = 0x0,
  kBoxOkCancel = 0x1,
  kBoxAbortRetryIgnore = 0x2,
  kBoxYesNoCancel = 0x3,
  kBoxYesNo = 0x4,
  kBoxRetryCancel = 0x5,
  kBoxIconHand = 0x10,
  kBoxIconQuestion = 0x20,
  kBoxIconExclamation = 0x30,
  kBoxIconAsterisk = 0x40,
  kBoxDefButton2 = 0x100,
  kBoxSystemModal = 0x1000,
  kBoxTaskModal = 0x2000,
};
// The mode flags GetWinFlags reports.
enum WinFlag : unsigned {
  kWfPmode = 0x0001,
  kWfCpu286 = 0x0002,
  kWfCpu386 = 0x0004,
  kWfCpu486 = 0x0008,
  kWfStandard = 0x0010,
  kWfEnhanced = 0x0020,
};

enum BoxAnswer : int {
  kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
};

class Env {
 public:
  virtual ~Env() = default;

  // Files.
  // Opens or creates path; on success *out holds the handle.
  virtual int FileOpen(const char* path, FileAccess access, FileShare share,
                       FileDisposition disposition, FileHandle* out) = 0;
  // Reads up to n bytes; *got < n only at the end of the file. 0 or an error
  // (5 on a handle opened for writing only; FileWrite gives 5 on one opened
  // for reading only, and FileTruncate fails there).
  virtual int FileRead(FileHandle h, void* buf, std::size_t n, std::size_t* got) = 0;
  // Writes n bytes; *put < n means the disk is full (the caller decides).
  virtual int FileWrite(FileHandle h, const void* buf, std::size_t n, std::size_t* put) = 0;
  // Moves the file pointer; *pos receives the new position when pos is non-null.
  virtual int FileSeek(FileHandle h, std::int64_t offset, SeekOrigin origin, std::int64_t* pos) = 0;
  // Reads up to n bytes from pos: what FileSeek to pos and FileRead give, in
  // one system call where the system has one. kDosSeekError when pos cannot
  // be reached (or the handle is bad); the file pointer is left anywhere.
  virtual int FileReadAt(FileHandle h, std::int64_t pos, void* buf, std::size_t n, std::size_t* got) {
    if (FileSeek(h, pos, kSeekSet, nullptr) != 0) return kDosSeekError;
    return FileRead(h, buf, n, got);
  }
  virtual int FileSize(FileHandle h, std::int64_t* size) = 0;
  // Sets the file's length to size (shortening or zero-extending).
  virtual int FileTruncate(FileHandle h, std::int64_t size) = 0;
  // Forces written data to the disk.
  virtual int FileFlush(FileHandle h) = 0;
  // Last write time of an open file, seconds since 1970-01-01 UTC.
  virtual int FileModified(FileHandle h, std::int64_t* seconds) = 0;
  // Sets the last write time of a file open for writing.
  virtual int FileSetModified(FileHandle h, std::int64_t seconds) = 0;
  virtual int FileClose(FileHandle h) = 0;

  // Names.
  virtual int FileRemove(const char* path) = 0;
  // Renames; fails with 80 (or 5) when to exists.
  virtual int FileRename(const char* from, const char* to) = 0;
  // Replaces to by from in one step (to may be absent): the safe end of a save.
  virtual int FileReplace(const char* from, const char* to) = 0;
  // Attributes of an existing file or folder (kAttr... bits).
  virtual int FileAttributes(const char* path, unsigned* attributes) = 0;
  // The identity of an existing file or folder.
  virtual int FileIdentity(const char* path, FileId* out) = 0;
  virtual int DirCreate(const char* path) = 0;
  virtual int DirRemove(const char* path) = 0;
  // Every entry matching pattern ("DIR\*.DB", DOS wildcards, case-insensitive)
  // whose attributes are allowed by mask (directories only with kAttrDirectory).
  // No match gives 18.
  virtual int DirSearch(const char* pattern, unsigned mask, std::vector<DirEntry>* out) = 0;
  // Free bytes on the drive holding path.
  virtual int DiskFree(const char* path, std::uint64_t* bytes) = 0;
  // Current folder with its drive, "Z:\WORK" form, no trailing "\" but for a root.
  virtual int CurrentDir(std::string* out) = 0;
  virtual int SetCurrentDir(const char* path) = 0;

  // Byte-range locks: exclusive, not waiting. A range another handle holds gives 33,
  // and so does one overlapping a range the same handle holds. Unlocking takes a
  // range exactly as it was locked, else 33. A range of 0 bytes is refused (87).
  // Locks belong to the handle (not the process), as the SHARE locks of DOS do,
  // whichever direction it was opened for.
  virtual int LockRange(FileHandle h, std::uint64_t offset, std::uint64_t length) = 0;
  virtual int UnlockRange(FileHandle h, std::uint64_t offset, std::uint64_t length) = 0;

  // Holds: handles that keep other holds off a file, among the handles of
  // every process on both sides. An exclusive hold admits no other hold of
  // the file, a shared one admits other shared ones; a conflicting hold is
  // refused (32). Ordinary opens pass a hold as Windows lets a handle with
  // leave to read and write pass (a shared hold: one reading; an exclusive
  // one: one deleting): kShareCompat and kShareDenyNone opens pass both ways,
  // one that denies reading does not pass a shared hold, one that denies
  // anything does not pass an exclusive hold. A held file cannot be removed
  // or renamed (32) or replaced (5), not even by its holder: FileHoldRemove
  // removes it. FileClose ends a hold; so does the end of its process.
  // create: an absent file is made, empty, under the hold; *created (when
  // non-null) tells whether it was.
  virtual int FileHold(const char* path, bool exclusive, bool create, FileHandle* out, bool* created) = 0;
  // Removes the file of an exclusive hold (path names it) and ends the hold;
  // a shared hold cannot remove its file (5, the hold stays).
  virtual int FileHoldRemove(FileHandle hold, const char* path) = 0;

  // Profile strings of "WIN.INI" or "SYSTEM.INI" (file names without folder).
  // The value of key in section, or def when either is missing.
  virtual std::string ProfileGet(const char* file, const char* section, const char* key,
                                 const char* def) = 0;
  // Writes key = value; a null value deletes the key. 0 or an error.
  virtual int ProfileSet(const char* file, const char* section, const char* key,
                         const char* value) = 0;

  // Time and tasks.
  // A monotonic millisecond clock.
  virtual std::uint64_t NowMillis() = 0;
  // Sleeps at least ms milliseconds (0 yields the processor).
  virtual void SleepMillis(std::uint32_t ms) = 0;
  virtual CivilTime LocalTime() = 0;
  // The id of the calling task (the process; tests simulate several).
  virtual std::uint32_t TaskId() = 0;

  // Windows services of the old system, answered as today's system stands.
  // GetWinFlags: always protected mode on a 386 or better, enhanced mode.
  virtual unsigned WinFlags() { return kWfPmode | kWfCpu386 | kWfEnhanced; }
  // The DOS SHARE test: file sharing and byte-range locks are always there.
  virtual bool ShareLoaded() { return true; }

  // Diagnostics and user notice.
  virtual void DebugOut(const char* text) = 0;
  // Shows a message box; id is the string-table id of text (0 when none).
  // Returns the BoxAnswer pressed.
  virtual int MessageBoxShow(void* owner, unsigned id, const char* text, const char* caption,
                             unsigned style) = 0;
  // The system beep of MessageBeep(type).
  virtual void Beep(unsigned type) = 0;
};

// The Env in force: the system's own unless a test installed another.
Env* CurrentEnv();
// The system's own Env.
Env* SystemEnv();
// Installs env (null restores the system's own). Tests only.
void SetEnvForTest(Env* env);

// Forwards every call to a target; tests derive from it to change single calls.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }

  int FileOpen(const char* p, FileAccess a, FileShare s, FileDisposition d, FileHandle* o) override {
    return target_->FileOpen(p, a, s, d, o);
  }
  int FileRead(FileHandle h, void* b, std::size_t n, std::size_t* g) override {
    return target_->FileRead(h, b, n, g);
  }
  int FileWrite(FileHandle h, const void* b, std::size_t n, std::size_t* p) override {
    return target_->FileWrite(h, b, n, p);
  }
  int FileSeek(FileHandle h, std::int64_t o, SeekOrigin w, std::int64_t* p) override {
    return target_->FileSeek(h, o, w, p);
  }
  int FileReadAt(FileHandle h, std::int64_t at, void* b, std::size_t n, std::size_t* g) override {
    return target_->FileReadAt(h, at, b, n, g);
  }
  int FileSize(FileHandle h, std::int64_t* s) override { return target_->FileSize(h, s); }
  int FileTruncate(FileHandle h, std::int64_t s) override { return target_->FileTruncate(h, s); }
  int FileFlush(FileHandle h) override { return target_->FileFlush(h); }
  int FileModified(FileHandle h, std::int64_t* s) override { return target_->FileModified(h, s); }
  int FileSetModified(FileHandle h, std::int64_t s) override { return target_->FileSetModified(h, s); }
  int FileClose(FileHandle h) override { return target_->FileClose(h); }
  int FileRemove(const char* p) override { return target_->FileRemove(p); }
  int FileRename(const char* f, const char* t) override { return target_->FileRename(f, t); }
  int FileReplace(const char* f, const char* t) override { return target_->FileReplace(f, t); }
  int FileAttributes(const char* p, unsigned* a) override { return target_->FileAttributes(p, a); }
  int FileIdentity(const char* p, FileId* o) override { return target_->FileIdentity(p, o); }
  int DirCreate(const char* p) override { return target_->DirCreate(p); }
  int DirRemove(const char* p) override { return target_->DirRemove(p); }
  int DirSearch(const char* p, unsigned m, std::vector<DirEntry>* o) override {
    return target_->DirSearch(p, m, o);
  }
  int DiskFree(const char* p, std::uint64_t* b) override { return target_->DiskFree(p, b); }
  int CurrentDir(std::string* o) override { return target_->CurrentDir(o); }
  int SetCurrentDir(const char* p) override { return target_->SetCurrentDir(p); }
  int LockRange(FileHandle h, std::uint64_t o, std::uint64_t l) override {
    return target_->LockRange(h, o, l);
  }
  int UnlockRange(FileHandle h, std::uint64_t o, std::uint64_t l) override {
    return target_->UnlockRange(h, o, l);
  }
  int FileHold(const char* p, bool x, bool c, FileHandle* o, bool* made) override {
    return target_->FileHold(p, x, c, o, made);
  }
  int FileHoldRemove(FileHandle h, const char* p) override { return target_->FileHoldRemove(h, p); }
  std::string ProfileGet(const char* f, const char* s, const char* k, const char* d) override {
    return target_->ProfileGet(f, s, k, d);
  }
  int ProfileSet(const char* f, const char* s, const char* k, const char* v) override {
    return target_->ProfileSet(f, s, k, v);
  }
  std::uint64_t NowMillis() override { return target_->NowMillis(); }
  void SleepMillis(std::uint32_t ms) override { target_->SleepMillis(ms); }
  CivilTime LocalTime() override { return target_->LocalTime(); }
  std::uint32_t TaskId() override { return target_->TaskId(); }
  unsigned WinFlags() override { return target_->WinFlags(); }
  bool ShareLoaded() override { return target_->ShareLoaded(); }
  void DebugOut(const char* t) override { target_->DebugOut(t); }
  int MessageBoxShow(void* o, unsigned id, const char* t, const char* c, unsigned s) override {
    return target_->MessageBoxShow(o, id, t, c, s);
  }
  void Beep(unsigned type) override { target_->Beep(type); }

 private:
  Env* target_;
};

// Small conveniences over CurrentEnv() for the common whole-buffer cases.
// Both treat a short transfer as a failure (39 for a write, 30 for a read).
int WriteAll(FileHandle h, const void* buf, std::size_t n);
int ReadAll(FileHandle h, void* buf, std::size_t n);

}  // namespace plat
