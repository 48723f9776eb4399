/*
 * Gives the test programs their scratch folders, whole-file reads and writes, and helper
 * processes, on Win32 and POSIX alike. Paths are in DOS form and go through the platform layer;
 * only Child and ProgramDir call the system directly. A Child moves from Start to Wait or Kill,
 * and running_ tells whether its process still has to be collected. Waiting for a file polls with
 * a short sleep, which lets a test and its helper signal each other through files.
 */
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "platform/env.h"

namespace kwtest {

// Works from the leaves up, because a folder has to be empty before DirRemove can take it away.
// Results are ignored, so a folder that does not exist is no error.
void RemoveTree(const std::string& dir) {
  plat::Env* env = plat::SystemEnv();
  std::vector<plat::DirEntry> entries;
  if (env->DirSearch((dir + "\\*").c_str(), plat::kAttrDirectory, &entries) == 0) {
    for (const plat::DirEntry& e : entries) {
      std::string path = dir + "\\" + e.name;
      if (e.attributes & plat::kAttrDirectory)
        RemoveTree(path);
      else
        env->FileRemove(path.c_str());
    }
  }
  env->DirRemove(dir.c_str());
}

// Names count up from 0 within the process, so a second call never returns the first folder. In a
// started process with id 1234 the first one is "p1234.0", which keeps it apart from the parent's
// "0".
std::string ScratchDir() {
  static std::atomic<int> serial{0};
  plat::Env* env = plat::SystemEnv();
  // A started process shares its parent's folder: its names carry its own id.
  std::string name = TestFolderInherited() ? "p" + std::to_string(env->TaskId()) + "." : "";
  std::string dir = TestFolder() + name + std::to_string(serial++);
  RemoveTree(dir);
  env->DirCreate(dir.c_str());
  return dir + "\\";
}

std::string ReadFileBytes(const std::string& path) {
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle h;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(env->FileOpen(path.c_str(), plat::kAccessRead, plat::kShareDenyNone, plat::kOpenExisting, &h), 0)
      << path;
  std::string out;
  char buf[4096];
  for (;;) {
    std::size_t got = 0;
    if (env->FileRead(h, buf, sizeof buf, &got) != 0 || got == 0) break;
    out.append(buf, got);
  }
  env->FileClose(h);
  return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle h;
  ASSERT_EQ(env->FileOpen(path.c_str(), plat::kAccessWrite, plat::kShareDenyNone, plat::kCreateAlways, &h), 0)
      << path;
  ASSERT_EQ(plat::WriteAll(h, bytes.data(), bytes.size()), 0);
  env->FileClose(h);
}

std::string ProgramDir() {
#ifdef _WIN32
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
#else
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  std::string path = n > 0 ? DosPath(std::string(self, static_cast<std::size_t>(n))) : std::string();
#endif
  // Keeps the last backslash. If the path could not be found, npos + 1 wraps to 0 and the result
  // is empty.
  return path.substr(0, path.find_last_of('\\') + 1);
}

Child::~Child() {
  if (running_) Kill();
}

#ifdef _WIN32
bool Child::Start(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Only the process handle is needed later; Wait closes it once the process has ended.
  CloseHandle(pi.hThread);
  process_ = reinterpret_cast<std::intptr_t>(pi.hProcess);
  running_ = true;
  return true;
}

// After a timeout the child still counts as running, so Wait may be called again. The exit code is
// handed out once; later calls give -1.
int Child::Wait(std::uint32_t ms) {
  if (!running_) return -1;
  HANDLE h = reinterpret_cast<HANDLE>(process_);
  if (WaitForSingleObject(h, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  running_ = false;
  return static_cast<int>(code);
}

void Child::Kill() {
  if (!running_) return;
  TerminateProcess(reinterpret_cast<HANDLE>(process_), 99);
  Wait(INFINITE);
}
#else
bool Child::Start(const std::string& program, const std::vector<std::string>& args) {
  std::string host = program;
  // "Z:\a\b" becomes "/a/b", the form posix_spawn needs.
  if (host.size() >= 2 && host[1] == ':') host.erase(0, 2);
  for (char& c : host)
    if (c == '\\') c = '/';
  std::vector<std::string> all = {host};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of all, so that vector must be complete before the first
  // one is taken.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  process_ = pid;
  running_ = true;
  return true;
}

int Child::Wait(std::uint32_t ms) {
  if (!running_) return -1;
  pid_t pid = static_cast<pid_t>(process_);
  plat::Env* env = plat::SystemEnv();
  std::uint64_t end = env->NowMillis() + ms;
  for (;;) {
    int status = 0;
    // Asked before the deadline is checked, so even Wait(0) notices a child that has already
    // ended. Collecting the status also keeps the child from staying a zombie.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      running_ = false;
      // A child ended by a signal gives 128 plus its number, as shells do: SIGKILL gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (r < 0 || env->NowMillis() >= end) return -1;
    env->SleepMillis(5);
  }
}

void Child::Kill() {
  if (!running_) return;
  kill(static_cast<pid_t>(process_), SIGKILL);
  // SIGKILL cannot be caught, so the long limit is only an upper bound.
  Wait(UINT32_MAX / 2);
}
#endif

bool WaitForFile(const std::string& path, std::uint32_t ms) {
  plat::Env* env = plat::SystemEnv();
  std::uint64_t end = env->NowMillis() + ms;
  unsigned attributes = 0;
  // Looks at least once before giving up, so a file that already exists is found even with ms = 0.
  while (env->FileAttributes(path.c_str(), &attributes) != 0) {
    if (env->NowMillis() >= end) return false;
    env->SleepMillis(5);
  }
  return true;
}

}  // namespace kwtest
