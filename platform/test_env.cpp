/*
 * Stands between the program and the wrapped environment: calls consult what a test has set, then
 * answer here or pass on to EnvWrapper. File calls first ask Fire for a matching fault rule, which
 * is used up as it fires, and a rule that carries an error normally ends the call before the real
 * one is made. Opens and holds share one count of open handles, and paths_ remembers the names of
 * opened files so that calls given only a handle can still match a rule by path.
 */
#include "platform/test_env.h"

#include <algorithm>

#include "platform/charset.h"

namespace plat {

// The pointer refers to text inside paths_, so it is good only until that entry is erased or
// reassigned. A handle from FileHold is not entered there and gives null.
const char* TestEnv::PathOf(FileHandle h) const {
  auto it = paths_.find(h);
  return it == paths_.end() ? nullptr : it->second.c_str();
}

// Rules are tried in the order added and the first that fires ends the search. A rule still
// skipping is counted down and the search goes on, so one call can count against several rules.
// With skip 2 and times 1, two matching calls pass, the third fires and the fourth passes. The
// result points into faults_, so adding or clearing rules may invalidate it.
FaultRule* TestEnv::Fire(FileOp op, const char* path) {
  for (FaultRule& r : faults_) {
    if (r.op != op || r.times == 0) continue;
    // A rule with a path text cannot match a call that has no path.
    if (!r.pathContains.empty() && (!path || std::string(path).find(r.pathContains) == std::string::npos))
      continue;
    if (r.skip > 0) {
      --r.skip;
      continue;
    }
    // A negative count is left alone, so such a rule keeps firing; a count that reaches 0 retires
    // the rule.
    if (r.times > 0) --r.times;
    return &r;
  }
  return nullptr;
}

int TestEnv::FileOpen(const char* p, FileAccess a, FileShare s, FileDisposition d, FileHandle* o) {
  if (FaultRule* r = Fire(FileOp::kOpen, p)) return r->error;
  // With a limit of 2 and two handles open, the third open fails here without reaching the real
  // call. A limit of 0 refuses every open, a negative one sets no limit.
  if (openLimit_ >= 0 && openCount_ >= openLimit_) return kDosTooManyOpenFiles;
  int rc = EnvWrapper::FileOpen(p, a, s, d, o);
  if (rc == 0) {
    ++openCount_;
    paths_[*o] = p;
  }
  return rc;
}

int TestEnv::FileRead(FileHandle h, void* b, std::size_t n, std::size_t* g) {
  if (FaultRule* r = Fire(FileOp::kRead, PathOf(h))) {
    // A shortBytes of 0 or more wins over the rule's error and only caps the request: 10 cuts a
    // read of 100 to 10 but leaves a read of 4 whole.
    if (r->shortBytes < 0) return r->error;
    n = std::min<std::size_t>(n, static_cast<std::size_t>(r->shortBytes));
  }
  return EnvWrapper::FileRead(h, b, n, g);
}

int TestEnv::FileWrite(FileHandle h, const void* b, std::size_t n, std::size_t* p) {
  if (FaultRule* r = Fire(FileOp::kWrite, PathOf(h))) {
    if (r->shortBytes < 0) return r->error;
    n = std::min<std::size_t>(n, static_cast<std::size_t>(r->shortBytes));
  }
  return EnvWrapper::FileWrite(h, b, n, p);
}

int TestEnv::FileSeek(FileHandle h, std::int64_t o, SeekOrigin w, std::int64_t* p) {
  if (FaultRule* r = Fire(FileOp::kSeek, PathOf(h))) return r->error;
  return EnvWrapper::FileSeek(h, o, w, p);
}

int TestEnv::FileReadAt(FileHandle h, std::int64_t at, void* b, std::size_t n, std::size_t* g) {
  // A seek rule ends the call with kDosSeekError, whatever error it holds, and read rules are then
  // neither skipped down nor used up.
  if (Fire(FileOp::kSeek, PathOf(h))) return kDosSeekError;
  if (FaultRule* r = Fire(FileOp::kRead, PathOf(h))) {
    if (r->shortBytes < 0) return r->error;
    n = std::min<std::size_t>(n, static_cast<std::size_t>(r->shortBytes));
  }
  return EnvWrapper::FileReadAt(h, at, b, n, g);
}

int TestEnv::FileSize(FileHandle h, std::int64_t* s) {
  if (FaultRule* r = Fire(FileOp::kSize, PathOf(h))) return r->error;
  return EnvWrapper::FileSize(h, s);
}

int TestEnv::FileTruncate(FileHandle h, std::int64_t s) {
  if (FaultRule* r = Fire(FileOp::kTruncate, PathOf(h))) return r->error;
  return EnvWrapper::FileTruncate(h, s);
}

int TestEnv::FileFlush(FileHandle h) {
  if (FaultRule* r = Fire(FileOp::kFlush, PathOf(h))) return r->error;
  return EnvWrapper::FileFlush(h);
}

int TestEnv::FileClose(FileHandle h) {
  const char* path = PathOf(h);
  FaultRule* r = Fire(FileOp::kClose, path);
  // The real close runs even when a rule fired, so the handle is released although the caller sees
  // an error. Fire has to come before the erase below, which frees the text path points to.
  int rc = EnvWrapper::FileClose(h);
  if (rc == 0 && openCount_ > 0) --openCount_;
  paths_.erase(h);
  if (r) return r->error;
  return rc;
}

int TestEnv::FileRemove(const char* p) {
  if (FaultRule* r = Fire(FileOp::kRemove, p)) return r->error;
  return EnvWrapper::FileRemove(p);
}

int TestEnv::FileRename(const char* f, const char* t) {
  if (FaultRule* r = Fire(FileOp::kRename, f)) return r->error;
  return EnvWrapper::FileRename(f, t);
}

int TestEnv::FileReplace(const char* f, const char* t) {
  // Matched by the target path, whereas FileRename matches by the source.
  if (FaultRule* r = Fire(FileOp::kReplace, t)) return r->error;
  return EnvWrapper::FileReplace(f, t);
}

int TestEnv::LockRange(FileHandle h, std::uint64_t o, std::uint64_t l) {
  // No path is passed, so only rules with an empty pathContains can fire for locks.
  if (FaultRule* r = Fire(FileOp::kLock, nullptr)) return r->error;
  return EnvWrapper::LockRange(h, o, l);
}

int TestEnv::FileHold(const char* p, bool x, bool c, FileHandle* o, bool* made) {
  if (FaultRule* r = Fire(FileOp::kHold, p)) return r->error;
  if (openLimit_ >= 0 && openCount_ >= openLimit_) return kDosTooManyOpenFiles;
  int rc = EnvWrapper::FileHold(p, x, c, o, made);
  if (rc == 0) ++openCount_;
  return rc;
}

int TestEnv::FileHoldRemove(FileHandle h, const char* p) {
  if (FaultRule* r = Fire(FileOp::kRemove, p)) return r->error;
  int rc = EnvWrapper::FileHoldRemove(h, p);
  // A successful removal also gives up the hold, so it leaves the count that FileHold raised.
  if (rc == 0 && openCount_ > 0) --openCount_;
  return rc;
}

int TestEnv::DiskFree(const char* p, std::uint64_t* b) {
  if (FaultRule* r = Fire(FileOp::kDiskFree, p)) return r->error;
  if (fixedDiskFree_) {
    *b = diskFree_;
    return kDosOk;
  }
  return EnvWrapper::DiskFree(p, b);
}

int TestEnv::CurrentDir(std::string* o) {
  if (FaultRule* r = Fire(FileOp::kCurrentDir, nullptr)) return r->error;
  return EnvWrapper::CurrentDir(o);
}

std::string TestEnv::ProfileKey(const char* f, const char* s, const char* k) {
  // Newlines keep the three parts apart, and folding the case makes lookups ignore it: a null file
  // with "Windows" and "Device" gives WIN.INI, WINDOWS and DEVICE on three lines.
  std::string key = std::string(f ? f : "WIN.INI") + "\n" + (s ? s : "") + "\n" + (k ? k : "");
  StrUpper(key.data());
  return key;
}

void TestEnv::SetProfile(const char* file, const char* section, const char* key, const char* value) {
  // Setting one entry moves the whole profile into memory: keys never set then read as their
  // default, not from the wrapped environment.
  memoryProfile_ = true;
  if (value)
    profile_[ProfileKey(file, section, key)] = value;
  else
    profile_.erase(ProfileKey(file, section, key));
}

std::string TestEnv::ProfileGet(const char* f, const char* s, const char* k, const char* d) {
  if (!memoryProfile_) return EnvWrapper::ProfileGet(f, s, k, d);
  auto it = profile_.find(ProfileKey(f, s, k));
  return it != profile_.end() ? it->second : std::string(d ? d : "");
}

int TestEnv::ProfileSet(const char* f, const char* s, const char* k, const char* v) {
  if (!memoryProfile_) return EnvWrapper::ProfileSet(f, s, k, v);
  SetProfile(f, s, k, v);
  return kDosOk;
}

std::uint64_t TestEnv::NowMillis() { return manualClock_ ? now_ : EnvWrapper::NowMillis(); }

void TestEnv::SleepMillis(std::uint32_t ms) {
  // Counted under either clock, so a test can check the waiting asked for even when no time really
  // passes.
  slept_ += ms;
  if (manualClock_)
    now_ += ms;
  else
    EnvWrapper::SleepMillis(ms);
}

CivilTime TestEnv::LocalTime() { return fixedLocalTime_ ? localTime_ : EnvWrapper::LocalTime(); }

std::uint32_t TestEnv::TaskId() { return taskId_ ? taskId_ : EnvWrapper::TaskId(); }

void TestEnv::DebugOut(const char* t) { debug_.push_back(t ? t : ""); }

int TestEnv::MessageBoxShow(void*, unsigned id, const char* t, const char* c, unsigned s) {
  // Recorded before an answer is chosen. Queued answers go first, then a default of 0 or more, and
  // last a button picked from the low four bits of the style, so icon or other higher bits do not
  // disturb the choice.
  boxes_.push_back({id, t ? t : "", c ? c : "", s});
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    return a;
  }
  if (defaultAnswer_ >= 0) return defaultAnswer_;
  switch (s & 0xF) {
    case kBoxOk: return kIdOk;
    case kBoxYesNo: return kIdNo;
    case kBoxAbortRetryIgnore: return kIdAbort;
    default: return kIdCancel;
  }
}

void TestEnv::Beep(unsigned) { ++beeps_; }

}  // namespace plat
