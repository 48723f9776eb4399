// The copy step over the platform layer: what it copies and under which name,
// what it leaves alone, and the message of every failure.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/install_copy.h"
#include "install/install_ids.h"
#include "install/share_test.h"
#include "platform/env.h"
#include "platform/test_env.h"
#include "tests/test_util.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using inst::CopyError;
using inst::CopyResult;

// A source folder with a list and its files, an empty target folder beside it.
class CopyTest : public ::testing::Test {
 protected:
  // Both folder paths end in a backslash, so a bare file name can be appended to either. They are
  // siblings, which lets a test reach one from the other through "..".
  void SetUp() override {
    std::string dir = kwtest::ScratchDir();
    source = dir + "Source\\";
    target = dir + "Target\\";
    env->target()->DirCreate(source.c_str());
    env->target()->DirCreate(target.c_str());
  }
  void Put(const std::string& name, const std::string& bytes) { kwtest::WriteFileBytes(source + name, bytes); }
  // A result of 0 means the path was found; the attributes themselves are dropped.
  bool Exists(const std::string& path) {
    unsigned a;
    return plat::SystemEnv()->FileAttributes(path.c_str(), &a) == 0;
  }
  // An empty `to` stands for the target folder. The error is reset here so that one run's failure
  // can't pass for the next one's, but pumps and shown are not: a test that runs more than once
  // resets those it checks.
  CopyResult Run(bool masterOnly = false, const std::string& to = "") {
    inst::CopyHooks hooks{Pump, Show, this};
    error = CopyError{};
    return inst::CopyFiles(source, to.empty() ? target : to, masterOnly, hooks, &error);
  }
  // True asks for a cancel. The call is counted before the comparison, so cancelAtPump 0 cancels
  // at the first call and 2 at the third (3 > 2); a negative value lets the copy run through.
  static bool Pump(void* ctx) {
    auto* t = static_cast<CopyTest*>(ctx);
    ++t->pumps;
    return t->cancelAtPump >= 0 && t->pumps > t->cancelAtPump;
  }
  static void Show(void* ctx, const std::string& text) { static_cast<CopyTest*>(ctx)->shown.push_back(text); }

  plat::ScopedTestEnv env;
  std::string source, target;
  CopyError error;
  int pumps = 0;
  int cancelAtPump = -1;  // cancel once this many pumps passed
  std::vector<std::string> shown;
};

TEST_F(CopyTest, CopiesEveryListedFileTheMasterAsKandel) {
  // Blanks, lower case and a last name ended by 0x1A with no line end: the copy must use the cut,
  // upper-cased names, not the raw bytes.
  Put("KWFILES.LST", "  kwmaster.exe \r\nBRELVCOR.DLL\r\nREADME.TXT\x1A");
  Put("KWMASTER.EXE", "program");
  Put("BRELVCOR.DLL", std::string(20000, 'e'));  // more than one block
  Put("README.TXT", "read me");
  Put("UNLISTED.TXT", "stays");
  plat::FileHandle h;
  // Opened as an existing file so that its bytes stay and just its time changes. The fixed old
  // time differs from the time of the run, so a copy stamped with the current time would fail the
  // check below.
  ASSERT_EQ(plat::SystemEnv()->FileOpen((source + "README.TXT").c_str(), plat::kAccessWrite, plat::kShareDenyNone,
                                        plat::kOpenExisting, &h), 0);
  ASSERT_EQ(plat::SystemEnv()->FileSetModified(h, 700000000), 0);
  plat::SystemEnv()->FileClose(h);

  ASSERT_EQ(Run(), CopyResult::kDone);
  EXPECT_EQ(error.id, 0u);
  EXPECT_EQ(kwtest::ReadFileBytes(target + "KANDEL.EXE"), "program");
  EXPECT_EQ(kwtest::ReadFileBytes(target + "BRELVCOR.DLL"), std::string(20000, 'e'));
  EXPECT_EQ(kwtest::ReadFileBytes(target + "README.TXT"), "read me");
  EXPECT_FALSE(Exists(target + "KWMASTER.EXE"));
  EXPECT_FALSE(Exists(target + "UNLISTED.TXT"));
  // The messages carry the name from the list, so the master is shown as KWMASTER.EXE although it
  // is stored as KANDEL.EXE.
  EXPECT_EQ(shown, (std::vector<std::string>{"Copying file KWMASTER.EXE", "Copying file BRELVCOR.DLL",
                                             "Copying file README.TXT"}));
  // Each copy keeps its source's time.
  ASSERT_EQ(plat::SystemEnv()->FileOpen((target + "README.TXT").c_str(), plat::kAccessRead, plat::kShareDenyNone,
                                        plat::kOpenExisting, &h), 0);
  std::int64_t stamp = 0;
  plat::SystemEnv()->FileModified(h, &stamp);
  plat::SystemEnv()->FileClose(h);
  EXPECT_EQ(stamp, 700000000);
  EXPECT_EQ(env->openFiles(), 0) << "every file is closed";
}

// Installing into the folder installed from, which holds KWMASTER.EXE: only
// KANDEL.EXE is written; everything else is the source itself and stays whole.
TEST_F(CopyTest, IntoItsOwnFolderOnlyTheProgramIsWritten) {
  Put("KWFILES.LST", "KWMASTER.EXE\r\nREADME.TXT\r\nKWFILES.LST\r\n");
  Put("KWMASTER.EXE", "program");
  Put("README.TXT", "read me");
  ASSERT_EQ(Run(true, source), CopyResult::kDone);
  EXPECT_EQ(kwtest::ReadFileBytes(source + "KANDEL.EXE"), "program");
  EXPECT_EQ(kwtest::ReadFileBytes(source + "README.TXT"), "read me");
  EXPECT_EQ(kwtest::ReadFileBytes(source + "KWFILES.LST"), "KWMASTER.EXE\r\nREADME.TXT\r\nKWFILES.LST\r\n");
  // The single message shows that the other two were skipped: unchanged contents alone could also
  // come from a file rewritten with its own bytes.
  EXPECT_EQ(shown, std::vector<std::string>{"Copying file KWMASTER.EXE"});
}

// The same folder under another spelling, without KWMASTER.EXE to tell it
// apart: no file is opened for writing over itself.
TEST_F(CopyTest, AFileIsNeverCopiedOntoItself) {
  Put("KWFILES.LST", "KANDEL.EXE\r\nREADME.TXT\r\n");
  Put("KANDEL.EXE", "program");
  Put("README.TXT", "read me");
  // Goes up and back down, adds a "." step and changes the case of all but the drive letter, so
  // comparing the two path strings would not find them equal.
  std::string respelt = source + "..\\" + "SOURCE\\.\\";
  for (char& c : respelt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  respelt[0] = source[0];
  ASSERT_EQ(Run(false, respelt), CopyResult::kDone);
  EXPECT_EQ(kwtest::ReadFileBytes(source + "KANDEL.EXE"), "program");
  EXPECT_EQ(kwtest::ReadFileBytes(source + "README.TXT"), "read me");
  EXPECT_TRUE(shown.empty());
}

// The same folder reached another way (a link; under Wine drive C: seen
// through Z:) is known by its identity.
TEST_F(CopyTest, TheSameFolderReachedAnotherWayIsKnown) {
#ifdef _WIN32
  const char* prefix = std::getenv("KW_WINEPREFIX");
  if (!prefix) GTEST_SKIP() << "needs the Wine prefix of the tree";
  // The process id keeps runs at the same time out of each other's folder.
  std::string viaC = "C:\\KwCopyTest" + std::to_string(GetCurrentProcessId()) + "\\";
  // substr(3) drops "C:\". With the prefix /w and process id 12 the result, once its slashes are
  // turned, is Z:\w\drive_c\KwCopyTest12\.
  std::string viaZ = "Z:" + std::string(prefix) + "/drive_c/" + viaC.substr(3);
  for (char& c : viaZ)
    if (c == '/') c = '\\';
  plat::SystemEnv()->DirCreate(viaC.c_str());
  // Put and the checks below follow source, so they now work in this folder instead of the scratch
  // one.
  source = viaC;
  std::string other = viaZ;
#else
  std::string other = source.substr(0, source.size() - 1) + "Alias\\";
  std::string host = other.substr(2, other.size() - 3);
  for (char& c : host)
    if (c == '\\') c = '/';
  std::string real = source.substr(2, source.size() - 3);
  for (char& c : real)
    if (c == '\\') c = '/';
  ASSERT_EQ(symlink(real.c_str(), host.c_str()), 0);
#endif
  Put("KWFILES.LST", "KANDEL.EXE\r\n");
  Put("KANDEL.EXE", "program");
  ASSERT_EQ(Run(false, other), CopyResult::kDone);
  EXPECT_EQ(kwtest::ReadFileBytes(source + "KANDEL.EXE"), "program");
  EXPECT_TRUE(shown.empty());
#ifdef _WIN32
  // This folder lies outside the scratch folder, so the test removes it itself, files first
  // because a folder must be empty to be removed.
  plat::SystemEnv()->FileRemove((source + "KANDEL.EXE").c_str());
  plat::SystemEnv()->FileRemove((source + "KWFILES.LST").c_str());
  plat::SystemEnv()->DirRemove(source.c_str());
#endif
}

// Every failure names its message and file, and stops the copy there.
TEST_F(CopyTest, FailuresGiveTheirMessages) {
  Put("KWFILES.LST", "ONE.TXT\r\nTWO.TXT\r\n");
  // Long enough to need a second write. The disk-full case lets one write pass, then has the next
  // take just 100 bytes without an error code, so the copy must compare the count written.
  Put("ONE.TXT", std::string(10000, '1'));
  Put("TWO.TXT", "2");
  const std::string list = "ONE.TXT\r\nTWO.TXT\r\n";
  const struct {
    const char* what;
    plat::FaultRule fault;
    unsigned id;
    const char* name;
  } cases[] = {
      {"no list", {plat::FileOp::kOpen, 0, 1, plat::kDosFileNotFound, -1, "KWFILES.LST"}, IDS_OPEN_ERROR,
       "KWFILES.LST"},
      {"the list unreadable", {plat::FileOp::kRead, 3, 1, plat::kDosReadFault, -1, ""}, IDS_LIST_ERROR, ""},
      {"a source missing", {plat::FileOp::kOpen, 0, 1, plat::kDosFileNotFound, -1, "Source\\TWO.TXT"},
       IDS_OPEN_ERROR, "TWO.TXT"},
      {"a target not made", {plat::FileOp::kOpen, 0, 1, plat::kDosAccessDenied, -1, "Target\\ONE.TXT"},
       IDS_OPEN_ERROR, "ONE.TXT"},
      // The list takes one read per byte up to the end of its first name.
      {"a source unreadable", {plat::FileOp::kRead, 8, 1, plat::kDosReadFault, -1, ""}, IDS_READ_ERROR, "ONE.TXT"},
      {"the disk full", {plat::FileOp::kWrite, 1, 1, 0, 100, ""}, IDS_WRITE_ERROR, "ONE.TXT"},
      {"a write refused", {plat::FileOp::kWrite, 0, 1, plat::kDosWriteFault, -1, ""}, IDS_WRITE_ERROR, "ONE.TXT"},
      {"the written file not closed", {plat::FileOp::kClose, 0, 1, plat::kDosWriteFault, -1, ""}, IDS_WRITE_ERROR,
       "ONE.TXT"},
  };
  for (const auto& c : cases) {
    // Drops the previous case's rule, so that each run meets one fault.
    env->ClearFaults();
    env->AddFault(c.fault);
    shown.clear();
    EXPECT_EQ(Run(), CopyResult::kFailed) << c.what;
    EXPECT_EQ(error.id, c.id) << c.what;
    EXPECT_EQ(error.name, c.name) << c.what;
    // A failure may come with the list, a source and a target open; all must be closed on the way
    // out.
    EXPECT_EQ(env->openFiles(), 0) << c.what;
  }
  ASSERT_EQ(list, kwtest::ReadFileBytes(source + "KWFILES.LST"));
}

TEST_F(CopyTest, ABadListNameStopsBeforeAnythingOutsideIsTouched) {
  // Lies beside both folders, so the refused name points at a file that does exist: the failure
  // comes from the name, not from a missing source.
  kwtest::WriteFileBytes(source + "..\\OUTSIDE.TXT", "outside");
  Put("KWFILES.LST", "GOOD.TXT\r\n..\\OUTSIDE.TXT\r\n");
  Put("GOOD.TXT", "good");
  EXPECT_EQ(Run(false, source + "..\\Target\\"), CopyResult::kFailed);
  EXPECT_EQ(error.id, static_cast<unsigned>(IDS_LIST_ERROR));
  // Names are checked as the list is read, not all beforehand, so files listed before the bad name
  // are already copied.
  EXPECT_EQ(kwtest::ReadFileBytes(target + "GOOD.TXT"), "good");
  EXPECT_FALSE(Exists(target + "OUTSIDE.TXT"));
  EXPECT_FALSE(Exists(target + "..\\..\\OUTSIDE.TXT"));
}

// A cancel at any pump stops at once: after the source opened, after the
// target was made, or between blocks.
TEST_F(CopyTest, ACancelStopsTheCopy) {
  Put("KWFILES.LST", "ONE.TXT\r\nTWO.TXT\r\n");
  // Several blocks long, so that all five cancel points fall before the second file is reached.
  Put("ONE.TXT", std::string(20000, '1'));
  Put("TWO.TXT", "2");
  for (int at = 0; at < 5; ++at) {
    pumps = 0;
    cancelAtPump = at;
    EXPECT_EQ(Run(), CopyResult::kCancelled) << at;
    // An exact count: a higher one would mean that the copy went on pumping after it was told to
    // cancel.
    EXPECT_EQ(pumps, at + 1) << at;
    EXPECT_EQ(env->openFiles(), 0) << at;
  }
  EXPECT_FALSE(Exists(target + "TWO.TXT"));
}

TEST_F(CopyTest, AnEmptyListCopiesNothing) {
  // Blank lines give no name, so the list ends at once and the run counts as done, not failed.
  Put("KWFILES.LST", "\r\n\r\n");
  EXPECT_EQ(Run(), CopyResult::kDone);
  EXPECT_TRUE(shown.empty());
}

// The SHARE test: a refused lock is told once, as information; a granted one
// is given back.
TEST(ShareTest, ARefusedLockIsTold) {
  plat::ScopedTestEnv env;
  // Gives message boxes an answer, as nobody is there to press OK.
  env->SetDefaultAnswer(plat::kIdOk);
  std::string dir = kwtest::ScratchDir();
  kwtest::WriteFileBytes(dir + "README.TXT", "text");
  inst::ShareTest(dir + "README.TXT", nullptr);
  EXPECT_TRUE(env->boxes().empty());
  plat::FileHandle h;
  // A second handle, opened after the test has returned, tries the lock itself; a lock still held
  // on that byte would refuse it.
  ASSERT_EQ(env->FileOpen((dir + "README.TXT").c_str(), plat::kAccessRead, plat::kShareDenyNone,
                          plat::kOpenExisting, &h), 0);
  EXPECT_EQ(env->LockRange(h, 0, 1), 0) << "the test gave its lock back";
  env->UnlockRange(h, 0, 1);
  env->FileClose(h);

  // Invalid function is what DOS answers to a lock call when SHARE is not loaded. The rule fails
  // one lock, on whichever file it comes.
  env->AddFault({plat::FileOp::kLock, 0, 1, plat::kDosInvalidFunction, -1, ""});
  inst::ShareTest(dir + "README.TXT", nullptr);
  ASSERT_EQ(env->boxes().size(), 1u);
  EXPECT_EQ(env->boxes()[0].id, static_cast<unsigned>(IDS_NO_SHARE));
  EXPECT_EQ(env->boxes()[0].caption, "Kandelwick Installation");
  EXPECT_EQ(env->boxes()[0].style, static_cast<unsigned>(plat::kBoxSystemModal | plat::kBoxIconAsterisk));
  EXPECT_EQ(env->beeps(), 1);

  // The count stays at the one box from the refused lock, so a file that can't be opened is passed
  // over silently.
  inst::ShareTest(dir + "MISSING.TXT", nullptr);
  EXPECT_EQ(env->boxes().size(), 1u) << "no file, no test";
  EXPECT_EQ(env->openFiles(), 0);
}

}  // namespace
