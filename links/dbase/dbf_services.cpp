/*
 * Gives the rest of the library its error boxes, counted memory, file handles, byte-range locks,
 * positioned transfers and path handling. Opening, locking and unlocking report their own errors
 * before they return, while reads, writes, sizes and truncation only return -1 and leave the
 * report to the caller. Two variables are shared: the last reported code, and a flag set once a
 * file system proves to have no locks, which later unlocks consult.
 */
#include "links/dbase/dbf_services.h"

#include <cstring>

#include "model/core/file_open.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"

namespace kw {

namespace {

int g_lastError = 0;
// Set once a file system has answered that it keeps no locks: reported once,
// and from then on an unlock of a range never locked there is no failure.
bool g_noLocking = false;

bool NoLockingAnswer(int rc) { return rc == plat::kDosInvalidFunction || rc == plat::kDosNotSupported; }

// The flag is set before the report, so the error box appears once however many lock calls get the
// same answer.
void NoLockingSeen() {
  if (g_noLocking) return;
  g_noLocking = true;
  DbfReportError(kDbfErrLock);
}

bool IsNameSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

void DropTrailingBlanks(std::string* s) {
  while (!s->empty() && s->back() == ' ') s->pop_back();
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The code doubles as the string-table id of its text. The result is a constant 0, so callers
// return their own negative value after the call.
int DbfReportError(int code) {
  g_lastError = code;
  char title[51] = "";
  FormatString(kDbfErrTitle, title, sizeof title);
  if (code == kDbfErrFatal) FatalMessage(title);
  ShowMessage(static_cast<StringId>(code), title);
  return 0;
}

int DbfLastError() { return g_lastError; }

void* DbfAlloc(std::size_t bytes) { return LocalAllocCountedExact(bytes); }
void* DbfAllocZeroed(std::size_t bytes) { return LocalAllocCountedExact(bytes); }
void DbfFree(void* block) {
  if (block) LocalFreeCounted(block, LocalBlockSize(block));
}

plat::FileHandle DbfOpenFile(const char* name, DbfOpenMode mode, bool* readOnly) {
  OpenFileStruct ofs;
  unsigned style = kOfReadWrite | kOfShareDenyNone | (mode == kDbfOpenCreate ? static_cast<unsigned>(kOfCreate) : 0u);
  plat::FileHandle h = OpenFileChecked(name, &ofs, style, false);
  bool ro = false;
  // A file that refuses writing (read-only, or on read-only media) is still read.
  if (h == plat::kNoFile && mode == kDbfOpenExisting && ofs.nErrCode == plat::kDosAccessDenied) {
    h = OpenFileChecked(name, &ofs, kOfRead | kOfShareDenyNone, false);
    ro = true;
  }
  if (h == plat::kNoFile) {
    DbfReportError(mode == kDbfOpenCreate ? kDbfErrCreate : kDbfErrOpen);
    return plat::kNoFile;
  }
  if (readOnly) *readOnly = ro;
  return h;
}

void DbfCloseFile(plat::FileHandle h) {
  if (h != plat::kNoFile) plat::CurrentEnv()->FileClose(h);
}

// Without wait, one failed try gives -2 at once. With wait, round 0 fails silently, then round 1
// makes 11 tries with 10 one-second pauses, about ten seconds, before the first question; any
// answer but Cancel starts another such round.
int DbfLockRange(plat::FileHandle h, std::uint32_t offset, std::uint32_t length, bool wait) {
  plat::Env* env = plat::CurrentEnv();
  // One try, then (when waiting) rounds of one try and up to ten more a second
  // apart, each round that fails asking whether to go on.
  for (int round = 0;; ++round) {
    int tries = round == 0 ? 1 : 11;
    for (int i = 0; i < tries; ++i) {
      if (i) env->SleepMillis(1000);
      int rc = env->LockRange(h, offset, length);
      if (rc == plat::kDosOk) return 0;
      if (NoLockingAnswer(rc)) {
        NoLockingSeen();
        return 0;
      }
      // Only a range that somebody else holds is worth retrying; any other failure ends the wait,
      // even in the middle of a round.
      if (rc != plat::kDosLockViolation && rc != plat::kDosSharingViolation) {
        DbfReportError(kDbfErrLock);
        return -1;
      }
    }
    if (!wait) return -2;
    if (round > 0 &&
        AskMessage(kDbfLockWaitMessage, plat::kBoxOkCancel | plat::kBoxIconExclamation) == plat::kIdCancel)
      return -2;
  }
}

int DbfUnlockRange(plat::FileHandle h, std::uint32_t offset, std::uint32_t length) {
  int rc = plat::CurrentEnv()->UnlockRange(h, offset, length);
  if (rc == plat::kDosOk) return 0;
  if (NoLockingAnswer(rc)) {
    NoLockingSeen();
    return 0;
  }
  // On such a file system DbfLockRange returned 0 without taking a lock, so the matching unlock
  // may find nothing to release.
  if (g_noLocking && rc == plat::kDosLockViolation) return 0;
  DbfReportError(kDbfErrUnlock);
  return -1;
}

// A successful call may return fewer bytes than n, so callers compare the count and do not just
// test for -1.
long DbfReadAt(plat::FileHandle h, std::int64_t pos, void* buf, std::size_t n) {
  std::size_t got = 0;
  if (pos < 0 || plat::CurrentEnv()->FileReadAt(h, pos, buf, n, &got) != 0) return -1;
  return static_cast<long>(got);
}

long DbfWriteAt(plat::FileHandle h, std::int64_t pos, const void* buf, std::size_t n) {
  plat::Env* env = plat::CurrentEnv();
  std::size_t put = 0;
  if (pos < 0 || env->FileSeek(h, pos, plat::kSeekSet, nullptr) != 0 || env->FileWrite(h, buf, n, &put) != 0)
    return -1;
  return static_cast<long>(put);
}

std::int64_t DbfFileSize(plat::FileHandle h) {
  std::int64_t size = -1;
  if (plat::CurrentEnv()->FileSize(h, &size) != 0) return -1;
  return size;
}

int DbfTruncate(plat::FileHandle h, std::int64_t size) {
  return plat::CurrentEnv()->FileTruncate(h, size) == 0 ? 0 : -1;
}

bool DbfDefaultExtension(std::string* out, const char* name, const char* ext) {
  std::string s = name ? name : "";
  DropTrailingBlanks(&s);
  std::size_t cut = s.find_last_of("\\/:");
  std::size_t base = cut == std::string::npos ? 0 : cut + 1;
  // Searching from base keeps a folder's dot from counting: C:\A.B\CUST has base 7 and no dot
  // after it, so it still gains the extension.
  if (s.find('.', base) == std::string::npos) {
    if (*ext != '.') s += '.';
    s += ext;
  }
  if (s.size() > kDbfPathMax) return false;
  *out = s;
  return true;
}

std::string DbfFileNamePart(const char* name, bool keepFolder, bool keepExtension) {
  std::string s = name ? name : "";
  std::size_t base = 0;
  if (!keepFolder) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (IsNameSeparator(s[i])) base = i + 1;
    // The cut to eight characters comes before the extension is removed: ORDERS.DBF becomes
    // ORDERS.D here, and ORDERS below when the extension is not kept.
    s = s.substr(base, 8);
    base = 0;
  } else {
    std::size_t cut = s.find_last_of("\\/:");
    base = cut == std::string::npos ? 0 : cut + 1;
  }
  if (!keepExtension) {
    std::size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot >= base) s.resize(dot);
  }
  DropTrailingBlanks(&s);
  return s;
}

bool DbfCanonicalPath(std::string* out, const std::string& name) {
  if (name.empty() || name.size() > kDbfPathMax) return false;
  std::string full = FullPathName(name.c_str());
  // Resolving can lengthen a relative name, so the limit is checked again on the result.
  if (full.empty() || full.size() > kDbfPathMax) return false;
  *out = full;
  return true;
}

bool DbfSamePath(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
  return *a == *b;
}

void DbfServicesResetForTest() {
  g_noLocking = false;
  g_lastError = 0;
}

}  // namespace kw
