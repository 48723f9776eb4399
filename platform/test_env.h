// The seams tests set: a manual clock, a chosen task id, faults on file calls,
// an in-memory profile, and a message-box sink that records and answers.
// Install with ScopedTestEnv; never used by the programs themselves.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"

namespace plat {

enum class FileOp { kOpen, kRead, kWrite, kSeek, kSize, kTruncate, kFlush, kClose, kRemove, kRename,
                    kReplace, kLock, kDiskFree, kHold, kCurrentDir };

struct FaultRule {
  FileOp op;
  int skip = 0;         // calls that pass before the rule fires
  int times = 1;        // firings, -1 for every later call
  int error = kDosGeneralFailure;  // returned error (0 with shortBytes set: a short transfer)
  long shortBytes = -1; // for read/write: transfer only this many bytes and succeed
  std::string pathContains;  // only calls on paths (or handles opened by paths) containing this text
};

struct BoxRecord {
  unsigned id;
  std::string text;
  std::string caption;
  unsigned style;
};

class TestEnv : public EnvWrapper {
 public:
  TestEnv() : EnvWrapper(SystemEnv()) {}

  // Clock: once manual, time moves only by Advance and by SleepMillis, instantly.
  void UseManualClock(std::uint64_t startMillis = 1000000) { manualClock_ = true; now_ = startMillis; }
  void Advance(std::uint64_t ms) { now_ += ms; }
  void SetLocalTime(const CivilTime& t) { localTime_ = t; fixedLocalTime_ = true; }
  std::uint64_t sleptMillis() const { return slept_; }

  void SetTaskId(std::uint32_t id) { taskId_ = id; }
  // What GetWinFlags and the SHARE test report (real mode, a 286 without SHARE).
  void SetWinFlags(unsigned flags) { winFlags_ = flags; fixedWinFlags_ = true; }
  void SetShareLoaded(bool loaded) { shareLoaded_ = loaded; }

  // Faults.
  void AddFault(const FaultRule& rule) { faults_.push_back(rule); }
  void ClearFaults() { faults_.clear(); }
  // Opens beyond this many handles open at once fail with 4.
  void LimitOpenFiles(int n) { openLimit_ = n; }
  void SetDiskFree(std::uint64_t bytes) { diskFree_ = bytes; fixedDiskFree_ = true; }
  int openFiles() const { return openCount_; }

  // Profiles held in memory: reads see what tests set, writes stay here.
  void SetProfile(const char* file, const char* section, const char* key, const char* value);
  void UseMemoryProfile() { memoryProfile_ = true; }

  // Message boxes and beeps.
  void QueueAnswer(int answer) { answers_.push_back(answer); }
  void SetDefaultAnswer(int answer) { defaultAnswer_ = answer; }
  const std::vector<BoxRecord>& boxes() const { return boxes_; }
  void ClearBoxes() { boxes_.clear(); }
  int beeps() const { return beeps_; }
  const std::vector<std::string>& debugLines() const { return debug_; }

  int FileOpen(const char* p, FileAccess a, FileShare s, FileDisposition d, FileHandle* o) override;
  int FileRead(FileHandle h, void* b, std::size_t n, std::size_t* g) override;
  int FileWrite(FileHandle h, const void* b, std::size_t n, std::size_t* p) override;
  int FileSeek(FileHandle h, std::int64_t o, SeekOrigin w, std::int64_t* p) override;
  // Fires the faults of the seek and the read it stands for, in that order.
  int FileReadAt(FileHandle h, std::int64_t at, void* b, std::size_t n, std::size_t* g) override;
  int FileSize(FileHandle h, std::int64_t* s) override;
  int FileTruncate(FileHandle h, std::int64_t s) override;
  int FileFlush(FileHandle h) override;
  int FileClose(FileHandle h) override;
  int FileRemove(const char* p) override;
  int FileRename(const char* f, const char* t) override;
  int FileReplace(const char* f, const char* t) override;
  int LockRange(FileHandle h, std::uint64_t o, std::uint64_t l) override;
  // A hold counts as an open file (its own faults: kHold).
  int FileHold(const char* p, bool x, bool c, FileHandle* o, bool* made) override;
  int FileHoldRemove(FileHandle h, const char* p) override;
  int DiskFree(const char* p, std::uint64_t* b) override;
  int CurrentDir(std::string* o) override;
  std::string ProfileGet(const char* f, const char* s, const char* k, const char* d) override;
  int ProfileSet(const char* f, const char* s, const char* k, const char* v) override;
  std::uint64_t NowMillis() override;
  void SleepMillis(std::uint32_t ms) override;
  CivilTime LocalTime() override;
  std::uint32_t TaskId() override;
  unsigned WinFlags() override { return fixedWinFlags_ ? winFlags_ : EnvWrapper::WinFlags(); }
  bool ShareLoaded() override { return shareLoaded_; }
  void DebugOut(const char* t) override;
  int MessageBoxShow(void* o, unsigned id, const char* t, const char* c, unsigned s) override;
  void Beep(unsigned type) override;

 private:
  // The rule that fires for this call, or null.
  FaultRule* Fire(FileOp op, const char* path);
  // The path a handle was opened by, or null.
  const char* PathOf(FileHandle h) const;
  static std::string ProfileKey(const char* f, const char* s, const char* k);

  bool manualClock_ = false;
  std::uint64_t now_ = 0, slept_ = 0;
  bool fixedLocalTime_ = false;
  CivilTime localTime_;
  std::uint32_t taskId_ = 0;
  bool fixedWinFlags_ = false;
  unsigned winFlags_ = 0;
  bool shareLoaded_ = true;
  std::vector<FaultRule> faults_;
  int openLimit_ = -1, openCount_ = 0;
  std::map<FileHandle, std::string> paths_;
  bool fixedDiskFree_ = false;
  std::uint64_t diskFree_ = 0;
  bool memoryProfile_ = false;
  std::map<std::string, std::string> profile_;
  std::deque<int> answers_;
  int defaultAnswer_ = -1;
  std::vector<BoxRecord> boxes_;
  int beeps_ = 0;
  std::vector<std::string> debug_;
};

// Installs a TestEnv for the lifetime of the object.
class ScopedTestEnv {
 public:
  ScopedTestEnv() { SetEnvForTest(&env_); }
  ~ScopedTestEnv() { SetEnvForTest(nullptr); }
  ScopedTestEnv(const ScopedTestEnv&) = delete;
  ScopedTestEnv& operator=(const ScopedTestEnv&) = delete;
  TestEnv* operator->() { return &env_; }
  TestEnv& get() { return env_; }

 private:
  TestEnv env_;
};

}  // namespace plat
