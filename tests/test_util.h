// Helpers shared by the test programs: the program's own folder and a fresh
// scratch folder per test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

// The folder the test program works in (its current folder from the start;
// not ProgramDir, where its file lies), in DOS form with a trailing "\":
// <program>.<process id> under $KW_TEST_TMP when set, else under the
// system's temporary folder; a process that a test program starts shares its
// parent's (tests/test_folder.cpp).
const std::string& TestFolder();
// True in a process that took its folder from the test program that started it.
bool TestFolderInherited();

// A new empty folder for the running test inside the program's folder, in
// DOS form with a trailing "\". Its name is short, so that the paths of the
// files a test makes in it stay short wherever the build tree lies.
std::string ScratchDir();

// Removes a folder with everything in it (DOS form, without a trailing "\").
void RemoveTree(const std::string& dir);

// A path of this build's file system as the platform layer names it: "\"
// in place of "/", and drive Z: (the root, as Wine maps it) before a path
// from the root. A path in DOS form stays as it is.
inline std::string DosPath(std::string path) {
  const bool fromRoot = !path.empty() && path[0] == '/';
  for (char& c : path)
    if (c == '/') c = '\\';
  return fromRoot ? "Z:" + path : path;
}

// Whole-file helpers through the platform layer (fail the test on error).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The running test program's folder in DOS form with a trailing "\": the
// place of the helper programs built beside it.
std::string ProgramDir();

// A helper program a test starts, for what only another process shows.
// Killed and waited for when it is destroyed while it runs.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  // Starts program (a DOS path) with arguments; false when it cannot start.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  // Waits at most ms milliseconds for the end: its exit code, or -1 while it runs on.
  int Wait(std::uint32_t ms = 120000);
  // Ends it at once, as a crash would, and waits for it.
  void Kill();
  bool running() const { return running_; }

 private:
  bool running_ = false;
  std::intptr_t process_ = 0;  // the process handle (Win32) or id (POSIX)
};

// Waits at most ms milliseconds for path to exist.
bool WaitForFile(const std::string& path, std::uint32_t ms = 60000);

}  // namespace kwtest
