// The POSIX side of the platform layer. Paths use Wine's namespace (drive Z: is
// "/"), names are looked up without regard to case where the exact spelling is
// absent, and byte-range locks are open-file-description locks, which belong to
// the open file as the DOS ones do (never classic process-wide fcntl locks).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/charset.h"
#include "platform/env.h"
#include "platform/ini_file.h"

namespace plat {
namespace {

int FromErrno(int e, int fallback = kDosGeneralFailure) {
  switch (e) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EMFILE: case ENFILE: return kDosTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosNotEnoughMemory;
    case EEXIST: return kDosFileExists;
    case ENOTEMPTY: return kDosAccessDenied;  // DOS refuses a folder that is not empty so
    case ENOSPC: case EDQUOT: return kDosDiskFull;
    case EAGAIN: return kDosLockViolation;
    case ENAMETOOLONG: return kDosNameTooLong;
    case EINVAL: return kDosInvalidParameter;
    case EIO: return kDosGeneralFailure;
    default: return fallback;
  }
}

// A name that is not there: "path not found" when its folder is missing too,
// as DOS and Windows tell the two apart.
int Missing(const std::string& host) {
  std::size_t cut = host.find_last_of('/');
  std::string dir = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : host.substr(0, cut);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosFileNotFound : kDosPathNotFound;
}

// errno of a call on the name host.
int FromErrnoAt(int e, const std::string& host, int fallback = kDosGeneralFailure) {
  return e == ENOENT ? Missing(host) : FromErrno(e, fallback);
}

// DOS form to a POSIX path with the exact spelling of each existing component.
std::string HostPath(const char* dos) {
  std::string p = dos ? dos : "";
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    p.erase(0, 2);
    // "Z:NAME" is relative to the current folder, "Z:\NAME" to the root.
  }
  for (char& c : p)
    if (c == '\\') c = '/';
  // Resolve each component case-insensitively when the exact one is missing.
  std::string out;
  std::size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    if (!comp.empty()) {
      std::string candidate = out + comp;
      struct stat st;
      if (comp != "." && comp != ".." && lstat(candidate.c_str(), &st) != 0) {
        std::string dir = out.empty() ? "." : out;
        if (DIR* d = opendir(dir.c_str())) {
          while (dirent* e = readdir(d)) {
            if (TextCompareNoCase(e->d_name, comp.c_str()) == 0) {
              candidate = out + e->d_name;
              break;
            }
          }
          closedir(d);
        }
      }
      out = candidate;
      if (j < p.size()) out += '/';
    }
    i = j + 1;
  }
  return out.empty() ? std::string(".") : out;
}

// DOS wildcard match, case-insensitive; "*.*" matches names without a dot too.
bool WildMatch(const char* pat, const char* name) {
  if (std::strcmp(pat, "*.*") == 0) return true;
  if (*pat == 0) return *name == 0;
  if (*pat == '*') {
    for (const char* n = name;; ++n) {
      if (WildMatch(pat + 1, n)) return true;
      if (*n == 0) return false;
    }
  }
  if (*name == 0) {
    // "NAME.*" and "NAME?" also match a name that ends here.
    if (*pat == '.' && pat[1] == '*' && pat[2] == 0) return true;
    return false;
  }
  if (*pat == '?' || CharUpper(static_cast<unsigned char>(*pat)) == CharUpper(static_cast<unsigned char>(*name)))
    return WildMatch(pat + 1, name + 1);
  return false;
}

std::string IniFolder() {
  const char* dir = getenv("KANDELWICK_INI_DIR");
  return dir && *dir ? std::string(dir) : std::string(".");
}

std::string IniPath(const char* file) { return IniFolder() + "/" + file; }

std::string ReadText(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

class PosixEnv final : public Env {
 public:
  int FileOpen(const char* path, FileAccess access, FileShare share, FileDisposition disp,
               FileHandle* out) override {
    if (!path || !*path) return kDosFileNotFound;
    int flags = access == kAccessRead ? O_RDONLY : access == kAccessWrite ? O_WRONLY : O_RDWR;
    switch (disp) {
      case kOpenExisting: break;
      case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
      case kCreateNew: flags |= O_CREAT | O_EXCL; break;
      case kOpenAlways: flags |= O_CREAT; break;
    }
    std::string host = HostPath(path);
    std::lock_guard<std::mutex> guard(mutex_);
    // Refused before the open, so that a refused create truncates nothing.
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && SharingConflict(FileId(st), access, share))
      return kDosSharingViolation;
    // A handle for one direction still takes exclusive locks, as on Windows:
    // an open-file-description write lock needs a descriptor open for both,
    // so ask for both where the file allows it (the asked direction is kept).
    int both = (flags & ~O_ACCMODE) | O_RDWR | O_CLOEXEC;
    int fd = access == kAccessReadWrite ? -1 : ::open(host.c_str(), both, 0666);
    if (fd < 0) fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return FromErrnoAt(errno, host);
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return kDosAccessDenied;
    }
    opens_[fd] = {FileId(st), access, share};
    *out = fd;
    return kDosOk;
  }

  int FileRead(FileHandle h, void* buf, std::size_t n, std::size_t* got) override {
    if (Refused(h, kAccessWrite)) return kDosAccessDenied;
    std::size_t total = 0;
    while (total < n) {
      ssize_t r = ::read(static_cast<int>(h), static_cast<char*>(buf) + total, n - total);
      if (r < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno, kDosReadFault);
      }
      if (r == 0) break;
      total += static_cast<std::size_t>(r);
    }
    *got = total;
    return kDosOk;
  }

  int FileReadAt(FileHandle h, std::int64_t pos, void* buf, std::size_t n, std::size_t* got) override {
    if (Refused(h, kAccessWrite)) return kDosAccessDenied;
    std::size_t total = 0;
    while (total < n) {
      ssize_t r = ::pread(static_cast<int>(h), static_cast<char*>(buf) + total, n - total,
                          static_cast<off_t>(pos + static_cast<std::int64_t>(total)));
      if (r < 0) {
        if (errno == EINTR) continue;
        // What lseek fails with: the position or the handle.
        if (errno == EBADF || errno == EINVAL || errno == ESPIPE || errno == EOVERFLOW) return kDosSeekError;
        return FromErrno(errno, kDosReadFault);
      }
      if (r == 0) break;
      total += static_cast<std::size_t>(r);
    }
    *got = total;
    return kDosOk;
  }

  int FileWrite(FileHandle h, const void* buf, std::size_t n, std::size_t* put) override {
    if (Refused(h, kAccessRead)) return kDosAccessDenied;
    std::size_t total = 0;
    while (total < n) {
      ssize_t r = ::write(static_cast<int>(h), static_cast<const char*>(buf) + total, n - total);
      if (r < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOSPC && total > 0) break;  // the short count says "disk full"
        return FromErrno(errno, kDosWriteFault);
      }
      if (r == 0) break;
      total += static_cast<std::size_t>(r);
    }
    *put = total;
    return kDosOk;
  }

  int FileSeek(FileHandle h, std::int64_t offset, SeekOrigin origin, std::int64_t* pos) override {
    int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCur ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(static_cast<int>(h), static_cast<off_t>(offset), whence);
    if (r < 0) return FromErrno(errno, kDosInvalidParameter);
    if (pos) *pos = r;
    return kDosOk;
  }

  int FileSize(FileHandle h, std::int64_t* size) override {
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0) return FromErrno(errno);
    *size = st.st_size;
    return kDosOk;
  }

  int FileTruncate(FileHandle h, std::int64_t size) override {
    if (size < 0) return kDosInvalidParameter;
    if (Refused(h, kAccessRead)) return kDosAccessDenied;
    if (ftruncate(static_cast<int>(h), static_cast<off_t>(size)) != 0) return FromErrno(errno, kDosWriteFault);
    return kDosOk;
  }

  int FileFlush(FileHandle h) override {
    if (fsync(static_cast<int>(h)) != 0 && errno != EINVAL) return FromErrno(errno, kDosWriteFault);
    return kDosOk;
  }

  int FileModified(FileHandle h, std::int64_t* seconds) override {
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0) return FromErrno(errno);
    *seconds = st.st_mtime;
    return kDosOk;
  }

  int FileSetModified(FileHandle h, std::int64_t seconds) override {
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    if (futimens(static_cast<int>(h), times) != 0) return FromErrno(errno);
    return kDosOk;
  }

  int FileClose(FileHandle h) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      held_.erase(h);
      opens_.erase(h);
    }
    if (::close(static_cast<int>(h)) != 0) return FromErrno(errno, kDosInvalidHandle);
    return kDosOk;
  }

  int FileRemove(const char* path) override {
    std::string host = HostPath(path);
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosAccessDenied;
    std::lock_guard<std::mutex> guard(mutex_);
    if (int rc = NameInUse(host, false)) return rc;
    if (::unlink(host.c_str()) != 0) return FromErrnoAt(errno, host);
    return kDosOk;
  }

  int FileRename(const char* from, const char* to) override {
    std::string f = HostPath(from), t = HostPath(to);
    struct stat st;
    if (lstat(f.c_str(), &st) != 0) return FromErrnoAt(errno, f);
    if (lstat(t.c_str(), &st) == 0 && f != t) return kDosFileExists;
    std::lock_guard<std::mutex> guard(mutex_);
    if (int rc = NameInUse(f, false)) return rc;
    if (::rename(f.c_str(), t.c_str()) != 0) return FromErrnoAt(errno, t);
    return kDosOk;
  }

  int FileReplace(const char* from, const char* to) override {
    std::string f = HostPath(from), t = HostPath(to);
    std::lock_guard<std::mutex> guard(mutex_);
    if (int rc = NameInUse(f, false)) return rc;
    if (int rc = NameInUse(t, true)) return rc;
    if (::rename(f.c_str(), t.c_str()) != 0) {
      int e = errno;
      struct stat st;
      return FromErrnoAt(e, lstat(f.c_str(), &st) != 0 ? f : t);
    }
    // Make the new name durable before the caller relies on it.
    std::string dir = t.substr(0, t.find_last_of('/') + 1);
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      fsync(dfd);
      ::close(dfd);
    }
    return kDosOk;
  }

  int FileAttributes(const char* path, unsigned* attributes) override {
    std::string host = HostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return FromErrnoAt(errno, host);
    unsigned a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (access(host.c_str(), W_OK) != 0) a |= kAttrReadOnly;
    *attributes = a;
    return kDosOk;
  }

  int FileIdentity(const char* path, FileId* out) override {
    std::string host = HostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return FromErrnoAt(errno, host);
    out->volume = static_cast<std::uint64_t>(st.st_dev);
    out->index = static_cast<std::uint64_t>(st.st_ino);
    return kDosOk;
  }

  int DirCreate(const char* path) override {
    std::string host = HostPath(path);
    if (::mkdir(host.c_str(), 0777) != 0) return FromErrnoAt(errno, host, kDosAccessDenied);
    return kDosOk;
  }

  int DirRemove(const char* path) override {
    std::string host = HostPath(path);
    if (::rmdir(host.c_str()) != 0) return FromErrnoAt(errno, host, kDosAccessDenied);
    return kDosOk;
  }

  int DirSearch(const char* pattern, unsigned mask, std::vector<DirEntry>* out) override {
    std::string pat = pattern ? pattern : "";
    std::size_t cut = pat.find_last_of("\\/:");
    std::string folder = cut == std::string::npos ? std::string() : pat.substr(0, cut + 1);
    std::string wild = cut == std::string::npos ? pat : pat.substr(cut + 1);
    std::string hostDir = folder.empty() ? std::string(".") : HostPath(folder.c_str());
    DIR* d = opendir(hostDir.c_str());
    if (!d) return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : FromErrno(errno);
    std::vector<DirEntry> found;
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (!WildMatch(wild.c_str(), e->d_name)) continue;
      std::string full = hostDir + "/" + e->d_name;
      struct stat st;
      if (stat(full.c_str(), &st) != 0) continue;
      bool isDir = S_ISDIR(st.st_mode);
      if (isDir && !(mask & kAttrDirectory)) continue;
      DirEntry entry;
      entry.name = e->d_name;
      entry.size = isDir ? 0 : static_cast<std::uint64_t>(st.st_size);
      entry.attributes = isDir ? kAttrDirectory : kAttrArchive;
      entry.modified = st.st_mtime;
      found.push_back(std::move(entry));
    }
    closedir(d);
    if (found.empty()) return kDosNoMoreFiles;
    *out = std::move(found);
    return kDosOk;
  }

  int DiskFree(const char* path, std::uint64_t* bytes) override {
    std::string host = HostPath(path && *path ? path : ".");
    struct statvfs sv;
    while (statvfs(host.c_str(), &sv) != 0) {
      // A file that does not exist yet: ask its folder.
      std::size_t cut = host.find_last_of('/');
      if (cut == std::string::npos || host == "/") return FromErrno(errno, kDosInvalidDrive);
      host = cut == 0 ? "/" : host.substr(0, cut);
    }
    unsigned __int128 free = static_cast<unsigned __int128>(sv.f_bavail) * sv.f_frsize;
    *bytes = free > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(free);
    return kDosOk;
  }

  int CurrentDir(std::string* out) override {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return FromErrno(errno);
    std::string s = std::string("Z:") + buf;
    for (char& c : s)
      if (c == '/') c = '\\';
    *out = s;
    return kDosOk;
  }

  int SetCurrentDir(const char* path) override {
    if (!path || !*path) return kDosPathNotFound;
    if (::chdir(HostPath(path).c_str()) != 0)
      return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : FromErrno(errno);
    return kDosOk;
  }

  // Windows refuses a range that overlaps one the same handle holds and
  // unlocks only a range exactly as it was locked, where open-file-description
  // locks merge and split: the ranges each handle holds are kept here, so that
  // both sides answer alike.
  int LockRange(FileHandle h, std::uint64_t offset, std::uint64_t length) override {
    if (length == 0) return kDosInvalidParameter;
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Held>& held = held_[h];
    std::uint64_t end = End(offset, length);
    for (const Held& r : held)
      if (offset < End(r.offset, r.length) && r.offset < end) return kDosLockViolation;
    int rc = Lock(h, F_WRLCK, offset, length);
    if (rc == kDosOk) held.push_back({offset, length});
    return rc;
  }

  int UnlockRange(FileHandle h, std::uint64_t offset, std::uint64_t length) override {
    if (length == 0) return kDosInvalidParameter;
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Held>& held = held_[h];
    for (auto it = held.begin(); it != held.end(); ++it) {
      if (it->offset != offset || it->length != length) continue;
      int rc = Lock(h, F_UNLCK, offset, length);
      if (rc == kDosOk) held.erase(it);
      return rc;
    }
    return kDosLockViolation;
  }

  // A hold is an open-file-description lock on the hold byte: a write lock
  // for an exclusive hold, a read lock for a shared one.
  int FileHold(const char* path, bool exclusive, bool create, FileHandle* out, bool* created) override {
    if (!path || !*path) return kDosFileNotFound;
    std::string host = HostPath(path);
    Hold hold = exclusive ? kExclusiveHold : kSharedHold;
    std::lock_guard<std::mutex> guard(mutex_);
    struct stat st;
    if (stat(host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
      if (HoldConflict(FileId(st), hold)) return kDosSharingViolation;
    }
    bool made = false;
    int fd = -1;
    if (create) {
      fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      made = fd >= 0;
      if (fd < 0 && errno != EEXIST) return FromErrnoAt(errno, host);
    }
    if (fd < 0) fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && !exclusive && errno == EACCES) fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FromErrnoAt(errno, host);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return kDosAccessDenied;
    }
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kHoldByte;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      int e = errno;
      ::close(fd);
      return e == EAGAIN || e == EACCES ? kDosSharingViolation : FromErrno(e);
    }
    opens_[fd] = {FileId(st), exclusive ? kAccessReadWrite : kAccessRead, kShareDenyNone, hold};
    if (created) *created = made;
    *out = fd;
    return kDosOk;
  }

  int FileHoldRemove(FileHandle hold, const char* path) override {
    std::string host = HostPath(path);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto it = opens_.find(hold);
      if (it == opens_.end() || it->second.hold == kNoHold) return kDosInvalidHandle;
      if (it->second.hold != kExclusiveHold) return kDosAccessDenied;
      struct stat st;
      if (stat(host.c_str(), &st) != 0) return FromErrnoAt(errno, host);
      if (FileId(st) != it->second.id) return kDosFileNotFound;  // path names another file
      if (::unlink(host.c_str()) != 0) return FromErrnoAt(errno, host);
    }
    return FileClose(hold);
  }

  std::string ProfileGet(const char* file, const char* section, const char* key,
                         const char* def) override {
    return IniGet(ReadText(IniPath(file)), section, key, def);
  }

  int ProfileSet(const char* file, const char* section, const char* key, const char* value) override {
    std::string path = IniPath(file);
    std::string text = IniSet(ReadText(path), section, key, value);
    std::string tmp = path + ".new";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return FromErrno(errno, kDosAccessDenied);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return kDosWriteFault;
    }
    return kDosOk;
  }

  std::uint64_t NowMillis() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
  }

  void SleepMillis(std::uint32_t ms) override {
    if (ms == 0) {
      sched_yield_();
      return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }

  CivilTime LocalTime() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    CivilTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
  }

  std::uint32_t TaskId() override { return static_cast<std::uint32_t>(getpid()); }

  void DebugOut(const char* text) override {
    if (text) std::fputs(text, stderr);
  }

  int MessageBoxShow(void*, unsigned id, const char* text, const char* caption, unsigned style) override {
    // No desktop here: report on stderr and take the answer that changes nothing.
    std::fprintf(stderr, "[%s] (%u) %s\n", caption ? caption : "", id, text ? text : "");
    switch (style & 0xF) {
      case kBoxOk: return kIdOk;
      case kBoxYesNo: return kIdNo;
      case kBoxAbortRetryIgnore: return kIdAbort;
      default: return kIdCancel;
    }
  }

  void Beep(unsigned) override {}

 private:
  struct Held {
    std::uint64_t offset, length;
  };
  // The byte a hold locks (shared or exclusive), beyond every range the
  // byte-range locks reach.
  static constexpr off_t kHoldByte = 0x7FFFFFFFFFFFFFFEll;
  static std::uint64_t End(std::uint64_t offset, std::uint64_t length) {
    return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
  }

  // The sharing modes as Windows applies them among the handles of this
  // process: an open is refused (32) when it would read or write what an open
  // handle denies, or deny what an open handle does. A name whose file is open
  // without leave to delete cannot be removed or renamed (32), and an open file
  // cannot be replaced (5).
  using Id = std::pair<dev_t, ino_t>;
  enum Hold { kNoHold, kSharedHold, kExclusiveHold };
  struct Open {
    Id id;
    FileAccess access;
    FileShare share;
    Hold hold = kNoHold;
  };
  static Id FileId(const struct stat& st) { return {st.st_dev, st.st_ino}; }
  static bool LetsRead(FileShare s) { return s != kShareExclusive && s != kShareDenyRead; }
  static bool LetsWrite(FileShare s) { return s != kShareExclusive && s != kShareDenyWrite; }
  static bool LetsDelete(FileShare s) { return LetsRead(s) && LetsWrite(s); }
  bool SharingConflict(const Id& id, FileAccess access, FileShare share) const {
    bool reads = access != kAccessWrite, writes = access != kAccessRead;
    for (const auto& [h, o] : opens_) {
      if (o.id != id) continue;
      if (o.hold != kNoHold) {
        if (!Passes(share, o.hold)) return true;
        continue;
      }
      bool theyRead = o.access != kAccessWrite, theyWrite = o.access != kAccessRead;
      if ((reads && !LetsRead(o.share)) || (writes && !LetsWrite(o.share)) || (theyRead && !LetsRead(share)) ||
          (theyWrite && !LetsWrite(share)))
        return true;
    }
    return false;
  }
  // Whether an ordinary open of this share mode and a hold pass each other:
  // the hold's handle reads (shared) or deletes (exclusive), with leave for
  // the others to read and write.
  static bool Passes(FileShare share, Hold hold) {
    return hold == kExclusiveHold ? LetsDelete(share) : LetsRead(share);
  }
  // Whether a new hold meets an ordinary open of this process that it does
  // not pass (holds among themselves meet through their locks).
  bool HoldConflict(const Id& id, Hold hold) const {
    for (const auto& [h, o] : opens_)
      if (o.id == id && o.hold == kNoHold && !Passes(o.share, hold)) return true;
    return false;
  }
  // Whether any hold is on host (of any process): its hold byte is locked.
  static bool HeldElsewhere(const std::string& host) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kHoldByte;
    fl.l_len = 1;
    bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
  }
  // Whether h was opened for the one direction only that is not the call's.
  bool Refused(FileHandle h, FileAccess only) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = opens_.find(h);
    return it != opens_.end() && it->second.access == only;
  }
  // 0, or the refusal of removing, renaming (or, with replaced, replacing) host.
  int NameInUse(const std::string& host, bool replaced) const {
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return kDosOk;
    for (const auto& [h, o] : opens_) {
      if (o.id != FileId(st)) continue;
      if (replaced) return kDosAccessDenied;
      if (o.hold != kNoHold || !LetsDelete(o.share)) return kDosSharingViolation;
    }
    // Another process's hold.
    if (S_ISREG(st.st_mode) && HeldElsewhere(host)) return replaced ? kDosAccessDenied : kDosSharingViolation;
    return kDosOk;
  }

  // Guards the locks and the open handles.
  std::mutex mutex_;
  std::map<FileHandle, std::vector<Held>> held_;
  std::map<FileHandle, Open> opens_;

  static void sched_yield_() {
    timespec ts{0, 0};
    nanosleep(&ts, nullptr);
  }

  static int Lock(FileHandle h, short type, std::uint64_t offset, std::uint64_t length) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    // Offsets above the signed range (the DOS locks at 0xFFFFFFFF and beyond) fold
    // into it the same way on every process, so peers still meet; ranges end
    // below the byte that holds take.
    constexpr std::uint64_t kEnd = static_cast<std::uint64_t>(kHoldByte);
    std::uint64_t start = offset & 0x7FFFFFFFFFFFFFFFull;
    if (start >= kEnd) start = kEnd - 1;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length > kEnd - start ? kEnd - start : length);
    if (fcntl(static_cast<int>(h), F_OFD_SETLK, &fl) != 0)
      return errno == EAGAIN || errno == EACCES ? kDosLockViolation
             : errno == EOPNOTSUPP || errno == ENOSYS ? kDosNotSupported
                                                      : FromErrno(errno);
    return kDosOk;
  }
};

}  // namespace

Env* SystemEnv() {
  static PosixEnv env;
  return &env;
}

}  // namespace plat
