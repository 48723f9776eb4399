// WBTRCALL.DLL and WBTRVDEF.DLL as KANDEL meets them: loaded by full path
// from the program's own folder, every call taken by ordinal, the table
// description's arrays freed with GlobalFree, two processes on one table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"
#include "tests/test_util.h"

namespace {

using namespace btr;

// Keeps the final backslash, so a library name can be appended directly. If the path had no
// backslash, npos + 1 wraps to 0 and the result is empty.
std::string WorkFolder() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string s(self, n);
  return s.substr(0, s.find_last_of('\\') + 1);
}

// Owns both library handles and holds the entry points taken from them. Those pointers are good
// only while this object lives, so it must outlast the tables that use it.
struct Libraries {
  HMODULE call = nullptr, def = nullptr;
  BtrCallFn btrcall = nullptr;
  BtrReleaseFn release = nullptr;
  OpenDictionaryFn open = nullptr;
  CloseDictionaryFn close = nullptr;
  GetTablePropertiesFn props = nullptr;
  CreateDictionaryFn createDict = nullptr;
  CreateTableFn createTable = nullptr;
  template <class F>
  static F At(HMODULE m, unsigned ordinal) {
    // MAKEINTRESOURCEA puts the ordinal where GetProcAddress expects a name. An ordinal the
    // library doesn't export gives null, which Load turns into a failure.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal))));
  }
  // True only when both libraries and all seven entries are there. After a partial failure the
  // destructor still frees whichever library was loaded.
  bool Load() {
    call = LoadLibraryA((WorkFolder() + "WBTRCALL.DLL").c_str());
    def = LoadLibraryA((WorkFolder() + "WBTRVDEF.DLL").c_str());
    if (!call || !def) return false;
    btrcall = At<BtrCallFn>(call, kOrdBtrCall);
    release = At<BtrReleaseFn>(call, kOrdRelease);
    open = At<OpenDictionaryFn>(def, kOrdOpenDictionary);
    close = At<CloseDictionaryFn>(def, kOrdCloseDictionary);
    props = At<GetTablePropertiesFn>(def, kOrdGetTableProperties);
    createDict = At<CreateDictionaryFn>(def, kOrdCreateDictionary);
    createTable = At<CreateTableFn>(def, kOrdCreateTable);
    return btrcall && release && open && close && props && createDict && createTable;
  }
  ~Libraries() {
    if (call) FreeLibrary(call);
    if (def) FreeLibrary(def);
  }
};

// Records of 8 bytes: a 6-character name (key 0) and a 16-bit count.
struct Row {
  char b[8] = {};
  // The name is padded with blanks and cut at 6 characters without a terminating zero, so "C0" is
  // stored as C, 0 and four blanks.
  Row(const char* name = "", std::int16_t n = 0) {
    std::memset(b, ' ', 6);
    std::memcpy(b, name, std::min<std::size_t>(6, std::strlen(name)));
    std::memcpy(b + 6, &n, 2);
  }
  std::int16_t Count() const { std::int16_t n; std::memcpy(&n, b + 6, 2); return n; }
};

// One open table with its own position block and buffers. The block must stay with the same object
// from open to close.
struct Table {
  explicit Table(Libraries& l) : lib(l) {}
  Libraries& lib;
  std::uint8_t pos[kPositionBlockSize] = {};
  Row row;
  char key[255] = {};
  std::int16_t Open(const std::string& file) {
    // At most 254 characters are copied into the zeroed buffer, which keeps the last byte as
    // terminator.
    std::strncpy(key, file.c_str(), sizeof key - 1);
    std::uint16_t n = 0;
    // The file name travels in the key buffer with its terminating zero counted. The empty data
    // buffer means that no owner name is given.
    return lib.btrcall(kOpOpen, pos, nullptr, &n, key, std::uint8_t(std::strlen(key) + 1), 0);
  }
  std::int16_t Op(std::uint16_t op) {
    // The length is passed by pointer, so it is set afresh for every call.
    std::uint16_t n = sizeof row.b;
    return lib.btrcall(op, pos, row.b, &n, key, sizeof key, 0);
  }
};

// Makes DIR\PEOPLE.DAT through the dictionary library; its file path.
std::string MakePeople(Libraries& lib, const std::string& dir) {
  // Returns an empty string when the dictionary or the table can't be made.
  std::uint16_t h = 0;
  if (lib.createDict(dir.c_str(), &h, 0) != 0) return "";
  FieldDef f[2] = {};
  std::strcpy(f[0].szName, "NAME");
  f[0].wSize = 6;
  std::strcpy(f[1].szName, "COUNT");
  f[1].wType = kTypeInteger;
  f[1].wOffset = 6;
  f[1].wSize = 2;
  // The flags allow changes but no duplicates, so every name inserted later has to be unique.
  KeySegment k{0, 0, 0, kKeyModifiable};
  TableProperties p{};
  std::strcpy(p.szTable, "PEOPLE");
  p.wCreateLength = 8;
  p.dwRecordLength = 8;
  p.cFields = 2;
  p.hFields = f;
  p.cKeySegments = 1;
  p.hKeySegments = &k;
  std::int16_t st = lib.createTable(h, &p);
  // The dictionary is closed whether or not the table was made. The file name is then taken from
  // p, which was zeroed before the call and is filled in by it.
  lib.close(h);
  return st == 0 ? dir + "\\" + p.szFile : "";
}

TEST(StandinDllTest, TheDictionaryDescribesWhatItCreatedAndTheCallerFreesTheArrays) {
  Libraries lib;
  ASSERT_TRUE(lib.Load());
  std::string dir = kwtest::ScratchDir();
  // Drops the trailing separator, since MakePeople puts its own backslash before the file name.
  dir.pop_back();
  ASSERT_NE(MakePeople(lib, dir), "");
  std::uint16_t h = 0;
  ASSERT_EQ(lib.open(dir.c_str(), &h), 0);
  TableProperties p{};
  std::strcpy(p.szTable, "PEOPLE");
  ASSERT_EQ(lib.props(h, &p), 0);
  // Closed before the description is read: the arrays have to stay valid without the dictionary
  // handle. GlobalFree returns null when it has freed a block.
  EXPECT_EQ(lib.close(h), 0);
  EXPECT_EQ(p.dwRecordLength, 8u);
  ASSERT_EQ(p.cFields, 2);
  EXPECT_STREQ(static_cast<FieldDef*>(p.hFields)[1].szName, "COUNT");
  // Blocks of the library's GlobalAlloc, freed here.
  EXPECT_EQ(GlobalFree(p.hFields), nullptr);
  EXPECT_EQ(GlobalFree(p.hKeySegments), nullptr);
  std::uint16_t none;
  EXPECT_EQ(lib.open((dir + "\\MISSING").c_str(), &none), kStatusFileNotFound);
}

// The child's part of the next test: bumps the shared counter kEach times.
constexpr int kEach = 40;
// Works in both processes at once. It reports failure by its result, and the prefix keeps the
// names of the two callers apart under the unique key.
bool Bump(Libraries& lib, const std::string& file, const char* prefix) {
  Table t(lib);
  if (t.Open(file) != 0) return false;
  for (int i = 0; i < kEach; ++i) {
    t.row = Row((prefix + std::to_string(i)).c_str(), 1);
    if (t.Op(kOpInsert) != 0) return false;
    for (;;) {
      // Row pads TOTAL to the 6 bytes of the key, the form in which it is stored.
      Row probe("TOTAL");
      std::memcpy(t.key, probe.b, 6);
      std::int16_t st = t.Op(kOpGetEqual + kLockSingleNoWait);
      // Locked by the other process: try again without waiting.
      if (st == kStatusRecordLocked) continue;
      if (st != 0) return false;
      // The get has just filled t.row, so its count is the value read under the lock. Adding to an
      // older copy would lose the other process's steps.
      t.row = Row("TOTAL", std::int16_t(t.row.Count() + 1));
      if (t.Op(kOpUpdate) != 0) return false;
      break;
    }
  }
  // Release must answer 0 here, which shows that the close left this process with no open table.
  return t.Op(kOpClose) == 0 && lib.release() == 0;
}

TEST(StandinDllTest, ChildBumpsTheCounter) {
  // The variable is set only around the start of the child process, so in an ordinary run this
  // test skips itself.
  const char* file = std::getenv("KW_BTRIEVE_CHILD_FILE");
  if (!file) GTEST_SKIP() << "run by the two-process test";
  Libraries lib;
  ASSERT_TRUE(lib.Load());
  EXPECT_TRUE(Bump(lib, file, "C"));
}

TEST(StandinDllTest, TwoProcessesOnOneTableLoseNothing) {
  Libraries lib;
  ASSERT_TRUE(lib.Load());
  std::string dir = kwtest::ScratchDir();
  dir.pop_back();
  std::string file = MakePeople(lib, dir);
  ASSERT_NE(file, "");
  {
    Table t(lib);
    ASSERT_EQ(t.Open(file), 0);
    t.row = Row("TOTAL", 0);
    ASSERT_EQ(t.Op(kOpInsert), 0);
    ASSERT_EQ(t.Op(kOpClose), 0);
  }
  // The child inherits the environment as it stands when it is created. Hence the variable is set
  // before CreateProcessA and removed right after.
  SetEnvironmentVariableA("KW_BTRIEVE_CHILD_FILE", file.c_str());
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // The quotes keep a program path with blanks together as one argument.
  std::string cmd = std::string("\"") + self + "\" --gtest_filter=StandinDllTest.ChildBumpsTheCounter";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  SetEnvironmentVariableA("KW_BTRIEVE_CHILD_FILE", nullptr);
  // Runs while the child is working, so both compete for TOTAL.
  EXPECT_TRUE(Bump(lib, file, "P"));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  // Starts as a failure, so a query that doesn't fill it in can't pass for success.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(code, 0u);

  Table t(lib);
  ASSERT_EQ(t.Open(file), 0);
  int rows = 0;
  for (std::int16_t st = t.Op(kOpStepFirst); st == 0; st = t.Op(kOpStepNext)) ++rows;
  // 40 rows from each process and TOTAL make 81. A child that skipped its test would also exit
  // with 0, but these numbers would give it away.
  EXPECT_EQ(rows, 2 * kEach + 1);
  Row probe("TOTAL");
  std::memcpy(t.key, probe.b, 6);
  ASSERT_EQ(t.Op(kOpGetEqual), 0);
  EXPECT_EQ(t.row.Count(), 2 * kEach);
  // One table is still open, so Release answers 1, and the reset then closes it.
  EXPECT_EQ(lib.release(), 1);
  EXPECT_EQ(t.Op(kOpReset), 0);
}

}  // namespace
