// Every test program works in a folder of its own, so that programs run side
// by side (ctest -j) never meet in a current or a scratch folder: before main
// it makes (clearing what an earlier process of that id left) the folder
// <program>.<process id> under $KW_TEST_TMP and makes it the current folder.
// A process that a test program starts (a death test's child, a second
// engine) inherits the folder through KW_TEST_FOLDER and keeps what is in it.
// A program whose tests all passed (a benchmark: any) removes its folder at the end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef KW_TEST_GTEST
#include <gtest/gtest.h>
#endif

#include "tests/test_util.h"

namespace kwtest {
namespace {

namespace fs = std::filesystem;

struct Folder {
  std::string dos;     // "Z:\...\NAME.PID\"
  fs::path native;     // the same folder as this build's file system names it
  fs::path root;       // the folder above it
  bool inherited = false;
};

std::string Root() {
  if (const char* base = std::getenv("KW_TEST_TMP"); base && *base) return base;
#ifdef _WIN32
  const char* t = std::getenv("TEMP");
  return t && *t ? t : "C:\\TEMP";
#else
  return "/tmp";
#endif
}

unsigned long ProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

void Publish(const std::string& dos) {
#ifdef _WIN32
  SetEnvironmentVariableA("KW_TEST_FOLDER", dos.c_str());
#else
  setenv("KW_TEST_FOLDER", dos.c_str(), 1);
#endif
}

fs::path NativeForm(const std::string& dos) {
#ifdef _WIN32
  return fs::path(dos);
#else
  // "Z:\a\b\" is "/a/b/" here.
  std::string p = dos.substr(2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return fs::path(p);
#endif
}

Folder Enter() {
  Folder f;
  std::error_code ec;
  if (const char* given = std::getenv("KW_TEST_FOLDER"); given && *given) {
    f.dos = given;
    f.inherited = true;
  } else {
#ifdef _WIN32
    std::string root = DosPath(Root());
#else
    std::string root = Root();
#endif
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    f.dos = DosPath(root) + "\\" + KW_TEST_PROGRAM + "." + std::to_string(ProcessId()) + "\\";
  }
  f.native = NativeForm(f.dos);
  f.root = f.native.parent_path().parent_path();
  if (!f.inherited) {
    fs::remove_all(f.native, ec);
    fs::create_directories(f.native, ec);
    Publish(f.dos);
  }
  fs::current_path(f.native, ec);
  return f;
}

const Folder& TheFolder() {
  static const Folder folder = Enter();
  return folder;
}

// Entered before main, so that every test starts in it.
[[maybe_unused]] const Folder& g_entered = TheFolder();

#ifdef KW_TEST_GTEST
class RemoveWhenPassed : public ::testing::Environment {
 public:
  void TearDown() override {
    const Folder& f = TheFolder();
    if (f.inherited || !::testing::UnitTest::GetInstance()->Passed()) return;
    std::error_code ec;
    fs::current_path(f.root, ec);
    fs::remove_all(f.native, ec);
  }
};
[[maybe_unused]] ::testing::Environment* const g_cleanup =
    ::testing::AddGlobalTestEnvironment(new RemoveWhenPassed);
#else
// A benchmark keeps nothing worth looking at.
struct RemoveAtExit {
  ~RemoveAtExit() {
    const Folder& f = TheFolder();
    if (f.inherited) return;
    std::error_code ec;
    fs::current_path(f.root, ec);
    fs::remove_all(f.native, ec);
  }
} g_cleanup;
#endif

}  // namespace

const std::string& TestFolder() { return TheFolder().dos; }
bool TestFolderInherited() { return TheFolder().inherited; }

}  // namespace kwtest
