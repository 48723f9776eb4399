// Btrieve links over the two DLLs as KANDEL loads them (by full path from
// the program's own folder), and two processes whose links update one
// record at once without losing a change.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "links/btrieve/btrieve_binding.h"
#include "links/btrieve/btrieve_link.h"
#include "model/app/field.h"
#include "model/formula/scanner.h"
#include "tests/model/app/app_fixture.h"
#include "tests/test_util.h"

namespace {

using namespace btr;
using kwtest::F;
using kwtest::Show;
using kwtest::Val;

// The parent and the child each add this many, so the final count is 2 * 25 = 50.
constexpr int kEach = 25;
// Carries the table's folder to the child process. Where it is unset, as in an ordinary run, the
// child's test skips itself.
constexpr const char* kChildVariable = "KW_BTRIEVE_LINK_CHILD";

// Cuts the running program's path after its last backslash and keeps that backslash, so a file
// name can be appended directly: C:\\T\\a.exe gives C:\\T\\.
std::string WorkFolder() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string s(self, n);
  return s.substr(0, s.find_last_of('\\') + 1);
}

class BtrieveLinkDllTest : public kwtest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    kw::BtrieveBindingResetForTest();
    // Passes the entry of a key field on to the links. The tests rely on this: entering Name is
    // what makes a link seek its record.
    links.onKeyFieldChanged = [](kw::Moniker f) { kw::BtrieveKeyFieldChanged(f); };
  }
  void TearDown() override {
    kw::CloseAllBtrieveLinks();
    AppTest::TearDown();
  }
  // A dictionary with the table COUNTS: NAME (string 8, key 0) and N (integer 4).
  static void MakeTable(const std::string& dir) {
    std::uint16_t h;
    ASSERT_EQ(kw::BtrCreateDictionary(dir.c_str(), &h), 0);
    FieldDef f[2] = {};
    std::strcpy(f[0].szName, "NAME");
    f[0].wSize = 8;
    std::strcpy(f[1].szName, "N");
    f[1].wType = kTypeInteger;
    f[1].wOffset = 8;
    f[1].wSize = 4;
    KeySegment k{0, 0, 0, kKeyModifiable};
    TableProperties p{};
    std::strcpy(p.szTable, "COUNTS");
    // The two columns fill the record exactly: 8 bytes of NAME and 4 of N make 12.
    p.wCreateLength = p.dwRecordLength = 12;
    p.cFields = 2;
    p.hFields = f;
    p.cKeySegments = 1;
    p.hKeySegments = &k;
    ASSERT_EQ(kw::BtrCreateTable(h, &p), 0);
    ASSERT_EQ(kw::BtrCloseDictionary(h), 0);
  }
  kw::BtrieveLink* Open(const std::string& dir) {
    if (!kw::OpenBtrieveLink("Counts", dir.c_str(), "counts", kw::ParseNameList("NAME,N"),
                             kw::ParseFieldList("Name,N"), kw::ParseFieldList("Name,N"), "0", false, nullptr))
      return nullptr;
    return kw::FindBtrieveLink("Counts");
  }
  // Adds 1 to COUNTER kEach times; a change by the other process is
  // answered No (its record is read again) and the step is tried again.
  void Bump(kw::BtrieveLink* l) {
    env.SetDefaultAnswer(plat::kIdNo);
    // The limit of 100 * 25 = 2500 tries ends the loop even if every update is refused. A
    // shortfall then shows in the total that the parent checks at the end.
    for (int done = 0, tries = 0; done < kEach && tries < 100 * kEach; ++tries) {
      // Entering the key reads the record again, so the number below is the one in the file now
      // and not the one this process wrote last.
      kw::FieldEnterValue(F("Name"), Val("COUNTER"));
      ASSERT_TRUE(l->wFlags & kw::kLinkCurrent);
      long n = std::atol(Show(kw::FieldGetValue(F("N"))).c_str());
      kw::FieldEnterValue(F("N"), Val(std::to_string(n + 1).c_str()));
      // Only a successful update counts as a step; after a refused one the same step starts over
      // from a new read.
      if (kw::UpdateBtrieveRecord(l)) ++done;
      // Blanks the key so that entering COUNTER in the next round is a change of value and seeks
      // again.
      kw::FieldEnterValue(F("Name"), Val(""));
    }
  }
};

TEST_F(BtrieveLinkDllTest, TheLibrariesComeFromTheProgramsFolder) {
  std::string dir = kwtest::ScratchDir();
  dir.pop_back();
  // The current folder holds nothing the binding may take.
  ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  ASSERT_TRUE(kw::StartBtrieve());
  MakeTable(dir);
  HMODULE call = GetModuleHandleA("WBTRCALL.DLL");
  ASSERT_NE(call, nullptr);
  char path[MAX_PATH];
  GetModuleFileNameA(call, path, MAX_PATH);
  // Compared without regard to case, as Windows paths are.
  EXPECT_EQ(lstrcmpiA(path, (WorkFolder() + "WBTRCALL.DLL").c_str()), 0) << path;

  kw::BtrieveLink* l = Open(dir);
  ASSERT_NE(l, nullptr);
  kw::FieldEnterValue(F("Name"), Val("COUNTER"));
  kw::FieldEnterValue(F("N"), Val("5"));
  EXPECT_EQ(kw::InsertBtrieveRecord(l), 1);
  // No such record exists, so N goes empty; the 5 read after it must therefore come from the file.
  kw::FieldEnterValue(F("Name"), Val("OTHER"));
  EXPECT_EQ(Show(kw::FieldGetValue(F("N"))), "");
  kw::FieldEnterValue(F("Name"), Val("COUNTER"));
  EXPECT_EQ(Show(kw::FieldGetValue(F("N"))), "5");
  EXPECT_EQ(kw::DeleteBtrieveRecord(l), 1);
  EXPECT_FALSE(l->wFlags & kw::kLinkCurrent);
  kw::CloseAllBtrieveLinks();
  EXPECT_EQ(GetModuleHandleA("WBTRCALL.DLL"), nullptr);  // unloaded with the last link
}

TEST_F(BtrieveLinkDllTest, ChildBumpsTheCounter) {
  const char* dir = std::getenv(kChildVariable);
  if (!dir) GTEST_SKIP() << "run by the two-process test";
  kw::BtrieveLink* l = Open(dir);
  ASSERT_NE(l, nullptr);
  Bump(l);
}

TEST_F(BtrieveLinkDllTest, TwoProcessesUpdatingOneRecordLoseNothing) {
  std::string dir = kwtest::ScratchDir();
  dir.pop_back();
  MakeTable(dir);
  kw::BtrieveLink* l = Open(dir);
  ASSERT_NE(l, nullptr);
  kw::FieldEnterValue(F("Name"), Val("COUNTER"));
  kw::FieldEnterValue(F("N"), Val("0"));
  ASSERT_EQ(kw::InsertBtrieveRecord(l), 1);

  // Set before the child starts, because a null environment block in CreateProcess gives the child
  // a copy of this process's variables.
  SetEnvironmentVariableA(kChildVariable, dir.c_str());
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string cmd = std::string("\"") + self + "\" --gtest_filter=BtrieveLinkDllTest.ChildBumpsTheCounter";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The child has its own copy by now, so clearing it here does not affect the child.
  SetEnvironmentVariableA(kChildVariable, nullptr);
  Bump(l);
  // Waits up to five minutes for the child; its exit code and the final total mean nothing before
  // it has ended.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 300000), WAIT_OBJECT_0);
  // Starts as a failure, so a GetExitCodeProcess that fails cannot pass for success.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(code, 0u);
  // Bump left Name blank, so this reads the record from the file, with any steps the child made
  // after the parent's last one.
  kw::FieldEnterValue(F("Name"), Val("COUNTER"));
  EXPECT_EQ(Show(kw::FieldGetValue(F("N"))), std::to_string(2 * kEach));
}

}  // namespace
