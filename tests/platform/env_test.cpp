// The platform layer behaves the same on both sides: files, names, locks,
// searches and profiles, and the test seams do what tests rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/env.h"
#include "platform/test_env.h"
#include "tests/test_util.h"

using namespace plat;

namespace {

// Opens a file for a test with sharing that denies nothing, so several handles on one path can be
// open together. A refusal is recorded with EXPECT, which doesn't stop the test: the caller then
// goes on with the handle as FileOpen left it, kNoFile if it wrote none. The caller closes the
// handle.
FileHandle Open(const std::string& path, FileDisposition d = kOpenAlways, FileAccess a = kAccessReadWrite) {
  FileHandle h = kNoFile;
  EXPECT_EQ(CurrentEnv()->FileOpen(path.c_str(), a, kShareDenyNone, d, &h), 0) << path;
  return h;
}

TEST(EnvFiles, WriteSeekReadSizeTruncate) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  FileHandle h = Open(dir + "DATA.BIN", kCreateAlways);
  ASSERT_EQ(WriteAll(h, "hello world", 11), 0);
  std::int64_t size = 0, pos = -1;
  ASSERT_EQ(env->FileSize(h, &size), 0);
  EXPECT_EQ(size, 11);
  ASSERT_EQ(env->FileSeek(h, 6, kSeekSet, &pos), 0);
  EXPECT_EQ(pos, 6);
  // Zeroed, so that the five bytes read below are followed by a terminator when compared as a C
  // string.
  char buf[16] = {};
  std::size_t got = 0;
  // Asks for 16 bytes from position 6 of an 11-byte file, so 11 - 6 = 5 arrive. FileRead reports
  // this as success and tells the shortage through got alone.
  ASSERT_EQ(env->FileRead(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 5u);  // short only at the end of the file
  EXPECT_STREQ(buf, "world");
  ASSERT_EQ(env->FileTruncate(h, 4), 0);
  ASSERT_EQ(env->FileSize(h, &size), 0);
  EXPECT_EQ(size, 4);
  // Earlier reads moved the position, so go back to 0 first. Four bytes are left after truncating
  // and ReadAll wants five; unlike FileRead above, it turns the shortage into an error.
  ASSERT_EQ(env->FileSeek(h, 0, kSeekSet, nullptr), 0);
  EXPECT_EQ(ReadAll(h, buf, 5), kDosReadFault) << "a short whole-buffer read is a failure";
  EXPECT_EQ(env->FileClose(h), 0);
}

TEST(EnvFiles, ReadAtAPositionAsSeekAndReadDo) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  FileHandle h = Open(dir + "AT.BIN", kCreateAlways);
  ASSERT_EQ(WriteAll(h, "0123456789", 10), 0);
  // Reads inside the ten bytes, across their end and beyond it. {8, 5} finds 10 - 8 = 2 bytes,
  // "89"; starting at the end (10) or well past it (50) succeeds with no bytes instead of failing.
  const struct {
    std::int64_t pos;
    std::size_t n;
    const char* text;
  } cases[] = {{0, 4, "0123"}, {6, 4, "6789"}, {3, 3, "345"}, {8, 5, "89"}, {10, 4, ""}, {50, 4, ""}};
  for (const auto& c : cases) {
    char buf[8] = {};
    // A count that no case expects, so the cases at and past the end pass only if the call itself
    // writes 0.
    std::size_t got = 99;
    ASSERT_EQ(env->FileReadAt(h, c.pos, buf, c.n, &got), 0) << c.pos;
    EXPECT_EQ(std::string(buf, got), c.text) << c.pos << ": short only at the end";
  }
  // A write after it still goes where a seek puts it.
  ASSERT_EQ(env->FileSeek(h, 2, kSeekSet, nullptr), 0);
  ASSERT_EQ(WriteAll(h, "ab", 2), 0);
  char buf[4] = {};
  std::size_t got = 0;
  // The write replaced "23", so the file is "01ab456789" and four bytes from position 1 are
  // "1ab4".
  ASSERT_EQ(env->FileReadAt(h, 1, buf, 4, &got), 0);
  EXPECT_EQ(std::string(buf, got), "1ab4");
  EXPECT_EQ(env->FileClose(h), 0);
}

TEST(EnvFiles, ErrorsUseDosNumbers) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  FileHandle h;
  // The two failures differ in which part of the path is missing: the last name alone gives "file
  // not found", a folder on the way to it gives "path not found".
  EXPECT_EQ(env->FileOpen((dir + "MISSING.DAT").c_str(), kAccessRead, kShareDenyNone, kOpenExisting, &h),
            kDosFileNotFound);
  EXPECT_EQ(env->FileOpen((dir + "NODIR\\X.DAT").c_str(), kAccessRead, kShareDenyNone, kOpenExisting, &h),
            kDosPathNotFound);
  // The first kCreateNew makes the file; the second one below must fail because the name is now
  // taken, even though no handle is open on it.
  FileHandle a = Open(dir + "ONE.DAT", kCreateNew);
  env->FileClose(a);
  EXPECT_EQ(env->FileOpen((dir + "ONE.DAT").c_str(), kAccessRead, kShareDenyNone, kCreateNew, &h), kDosFileExists);
  EXPECT_EQ(env->FileRemove((dir + "MISSING.DAT").c_str()), kDosFileNotFound);
}

TEST(EnvFiles, NamesMatchWithoutRegardToCase) {
  std::string dir = kwtest::ScratchDir();
  // One name in three spellings: written in mixed case, read back in upper case and queried in
  // lower case. A lookup that minds case would miss the last two.
  kwtest::WriteFileBytes(dir + "MixedCase.Txt", "abc");
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "MIXEDCASE.TXT"), "abc");
  unsigned attrs = 0;
  ASSERT_EQ(CurrentEnv()->FileAttributes((dir + "mixedcase.txt").c_str(), &attrs), 0);
  EXPECT_FALSE(attrs & kAttrDirectory);
}

// One file or folder under several spellings has one identity; two files never share one.
TEST(EnvFiles, IdentityFollowsTheFileNotItsName) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  env->DirCreate((dir + "Sub").c_str());
  kwtest::WriteFileBytes(dir + "Sub\\One.Txt", "1");
  kwtest::WriteFileBytes(dir + "Sub\\Two.Txt", "2");
  FileId one, same, two, folder, folderAgain;
  ASSERT_EQ(env->FileIdentity((dir + "Sub\\One.Txt").c_str(), &one), 0);
  // The second spelling differs in case and has a "." step in the middle; the folder's second
  // spelling below goes out through ".." and back, and ends in a backslash. None of that may
  // change the identity.
  ASSERT_EQ(env->FileIdentity((dir + "SUB\\.\\ONE.TXT").c_str(), &same), 0);
  ASSERT_EQ(env->FileIdentity((dir + "Sub\\Two.Txt").c_str(), &two), 0);
  ASSERT_EQ(env->FileIdentity((dir + "Sub").c_str(), &folder), 0);
  ASSERT_EQ(env->FileIdentity((dir + "sub\\..\\Sub\\").c_str(), &folderAgain), 0);
  EXPECT_EQ(one, same);
  EXPECT_FALSE(one == two);
  EXPECT_EQ(folder, folderAgain);
  EXPECT_FALSE(folder == one);
  EXPECT_EQ(env->FileIdentity((dir + "Sub\\None.Txt").c_str(), &one), kDosFileNotFound);
}

TEST(EnvFiles, LastWriteTimeIsSet) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  FileHandle h = Open(dir + "STAMP.TXT", kCreateAlways);
  ASSERT_EQ(WriteAll(h, "x", 1), 0);
  const std::int64_t stamp = 700000000;  // 1992, on an even second as DOS keeps them
  // Set after the write, since writing would move the time on again.
  ASSERT_EQ(env->FileSetModified(h, stamp), 0);
  ASSERT_EQ(env->FileClose(h), 0);
  // Reopened for reading only, so the time seen is the one kept with the file after a close and
  // nothing in this second open writes to it.
  h = Open(dir + "STAMP.TXT", kOpenExisting, kAccessRead);
  std::int64_t seen = 0;
  ASSERT_EQ(env->FileModified(h, &seen), 0);
  EXPECT_EQ(seen, stamp);
  env->FileClose(h);
}

TEST(EnvFiles, RenameRefusesAnExistingTargetReplaceDoesNot) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  kwtest::WriteFileBytes(dir + "A.TXT", "new");
  kwtest::WriteFileBytes(dir + "B.TXT", "old");
  // Which error comes back is left open here; what matters is that the target keeps its bytes. The
  // refused rename must also leave A.TXT in place, because the replace below uses it as its
  // source.
  EXPECT_NE(env->FileRename((dir + "A.TXT").c_str(), (dir + "B.TXT").c_str()), 0);
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "B.TXT"), "old");
  ASSERT_EQ(env->FileReplace((dir + "A.TXT").c_str(), (dir + "B.TXT").c_str()), 0);
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "B.TXT"), "new");
  unsigned attrs;
  // Replacing moves the file: the source name must be gone, not left as a second copy.
  EXPECT_NE(env->FileAttributes((dir + "A.TXT").c_str(), &attrs), 0);
}

TEST(EnvFiles, DirectorySearchUsesDosWildcards) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  for (const char* n : {"CUST.DB", "CUST.BV", "ORDERS.DB", "README"}) kwtest::WriteFileBytes(dir + n, "x");
  ASSERT_EQ(env->DirCreate((dir + "SUB").c_str()), 0);
  // Expected names are in sorted order to match the sort below. A mask of 0 leaves the folder SUB
  // out; kAttrDirectory adds folders to the plain files and doesn't select folders alone. "*.*"
  // also finds README, which has no dot, and no "." or ".." entry is expected.
  struct Case { const char* pattern; unsigned mask; std::vector<std::string> names; } cases[] = {
    {"*.DB", 0, {"CUST.DB", "ORDERS.DB"}},
    {"cust.*", 0, {"CUST.BV", "CUST.DB"}},
    {"*.*", 0, {"CUST.BV", "CUST.DB", "ORDERS.DB", "README"}},
    {"*", kAttrDirectory, {"CUST.BV", "CUST.DB", "ORDERS.DB", "README", "SUB"}},
    {"?UST.DB", 0, {"CUST.DB"}},
  };
  for (const Case& c : cases) {
    std::vector<DirEntry> found;
    ASSERT_EQ(env->DirSearch((dir + c.pattern).c_str(), c.mask, &found), 0) << c.pattern;
    std::vector<std::string> names;
    for (const DirEntry& e : found) names.push_back(e.name);
    // The order in which a search returns its entries is not part of the test, so sort before
    // comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  std::vector<DirEntry> none;
  // Finding nothing is an error code of its own, not success with an empty list.
  EXPECT_EQ(env->DirSearch((dir + "*.XYZ").c_str(), 0, &none), kDosNoMoreFiles);
}

TEST(EnvFiles, CurrentFolderRoundTrips) {
  Env* env = CurrentEnv();
  // The current folder belongs to the whole process, so it is kept here and put back below;
  // otherwise later tests would start in this test's scratch folder.
  std::string keep;
  ASSERT_EQ(env->CurrentDir(&keep), 0);
  // Stops the test on a shorter answer, which also guards the index into keep on the next line.
  // Three characters are a drive, a colon and a backslash.
  ASSERT_GE(keep.size(), 3u);
  EXPECT_EQ(keep[1], ':');
  std::string dir = kwtest::ScratchDir();
  ASSERT_EQ(env->SetCurrentDir(dir.c_str()), 0);
  // A bare name must land in the folder just set, which the full path on the next line confirms.
  kwtest::WriteFileBytes("HERE.TXT", "1");
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "HERE.TXT"), "1");
  EXPECT_EQ(env->SetCurrentDir((dir + "NOWHERE").c_str()), kDosPathNotFound);
  ASSERT_EQ(env->SetCurrentDir(keep.c_str()), 0);
  std::uint64_t free = 0;
  // The path names a file that doesn't exist: asking for free space must work before the file is
  // made.
  EXPECT_EQ(env->DiskFree((dir + "NOT-YET.DAT").c_str(), &free), 0);
  EXPECT_GT(free, 0u);
}

// The sharing modes between two handles, and what they leave to removing,
// renaming and replacing.
TEST(EnvFiles, SharingModesAsWindowsAppliesThem) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  std::string path = dir + "SHARED.DAT";
  // Opens the one shared path with the given access, sharing and disposition; the result code is
  // returned unchecked, since many of the calls are meant to be refused.
  auto open = [&](FileAccess a, FileShare s, FileDisposition d, FileHandle* h) {
    return env->FileOpen(path.c_str(), a, s, d, h);
  };
  FileHandle a, b;
  ASSERT_EQ(open(kAccessReadWrite, kShareExclusive, kCreateAlways, &a), 0);
  ASSERT_EQ(WriteAll(a, "abc", 3), 0);
  EXPECT_EQ(open(kAccessRead, kShareDenyNone, kOpenExisting, &b), kDosSharingViolation);
  // kCreateAlways would empty the file, so the sharing check has to come before any truncating.
  // The "abc" written above is the evidence, read once the first handle is closed.
  EXPECT_EQ(open(kAccessReadWrite, kShareDenyNone, kCreateAlways, &b), kDosSharingViolation);
  EXPECT_EQ(env->FileRemove(path.c_str()), kDosSharingViolation);
  EXPECT_EQ(env->FileRename(path.c_str(), (dir + "MOVED.DAT").c_str()), kDosSharingViolation);
  env->FileClose(a);
  EXPECT_EQ(kwtest::ReadFileBytes(path), "abc") << "a refused create truncates nothing";

  // Sharing is checked both ways: each open's access against what the other denies. A reader that
  // denies writing refuses a later read-write open, and a writer already there refuses a later
  // reader that denies writing. A first reader that denies reading still admits a pure writer,
  // because writing isn't what it denied.
  struct Case {
    FileAccess firstAccess;
    FileShare firstShare;
    FileAccess access;
    FileShare share;
    int expected;
  } cases[] = {
      {kAccessRead, kShareDenyWrite, kAccessRead, kShareDenyWrite, 0},
      {kAccessRead, kShareDenyWrite, kAccessRead, kShareDenyNone, 0},
      {kAccessRead, kShareDenyWrite, kAccessReadWrite, kShareDenyNone, kDosSharingViolation},
      {kAccessReadWrite, kShareDenyNone, kAccessRead, kShareDenyWrite, kDosSharingViolation},
      {kAccessReadWrite, kShareDenyNone, kAccessRead, kShareDenyRead, kDosSharingViolation},
      {kAccessReadWrite, kShareDenyNone, kAccessWrite, kShareDenyNone, 0},
      {kAccessRead, kShareDenyRead, kAccessWrite, kShareDenyNone, 0},
      {kAccessRead, kShareDenyRead, kAccessRead, kShareDenyNone, kDosSharingViolation},
      {kAccessWrite, kShareCompat, kAccessReadWrite, kShareCompat, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(open(c.firstAccess, c.firstShare, kOpenExisting, &a), 0);
    int rc = open(c.access, c.share, kOpenExisting, &b);
    EXPECT_EQ(rc, c.expected) << c.firstAccess << "/" << c.firstShare << " then " << c.access << "/" << c.share;
    // Only a successful open gave a handle to close. Both must be closed before the next row, or
    // its first open would meet leftovers of this one.
    if (rc == 0) env->FileClose(b);
    env->FileClose(a);
  }

  // Open with leave to delete: it may be renamed, but not replaced.
  ASSERT_EQ(open(kAccessRead, kShareDenyNone, kOpenExisting, &a), 0);
  std::string moved = dir + "MOVED.DAT";
  // The handle stays with the file under its new name, which is why the replace over MOVED.DAT is
  // refused until a is closed. That refusal is "access denied", unlike the sharing violations
  // above, and it leaves NEW.DAT in place for the second try.
  EXPECT_EQ(env->FileRename(path.c_str(), moved.c_str()), 0);
  kwtest::WriteFileBytes(dir + "NEW.DAT", "new");
  EXPECT_EQ(env->FileReplace((dir + "NEW.DAT").c_str(), moved.c_str()), kDosAccessDenied);
  env->FileClose(a);
  EXPECT_EQ(env->FileReplace((dir + "NEW.DAT").c_str(), moved.c_str()), 0);
  EXPECT_EQ(kwtest::ReadFileBytes(moved), "new");
  EXPECT_EQ(env->FileRemove(moved.c_str()), 0);
}

// Holds among the handles of one process: against each other, against
// ordinary opens of each share mode, and against removing, renaming and
// replacing the held file.
TEST(EnvHolds, HoldsMeetHoldsAndOpensAsWindowsLetsThem) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  std::string path = dir + "HELD.DAT";
  kwtest::WriteFileBytes(path, "abc");
  // Takes a hold on an existing file: the false says not to create it, and the null means that
  // whether it was created isn't asked.
  auto hold = [&](bool exclusive, FileHandle* h) { return env->FileHold(path.c_str(), exclusive, false, h, nullptr); };
  auto open = [&](FileAccess a, FileShare s, FileHandle* h) {
    return env->FileOpen(path.c_str(), a, s, kOpenExisting, h);
  };
  FileHandle x, other;
  ASSERT_EQ(hold(true, &x), 0);
  EXPECT_EQ(hold(true, &other), kDosSharingViolation);
  EXPECT_EQ(hold(false, &other), kDosSharingViolation);
  EXPECT_EQ(env->FileRemove(path.c_str()), kDosSharingViolation);
  EXPECT_EQ(env->FileRename(path.c_str(), (dir + "MOVED.DAT").c_str()), kDosSharingViolation);
  kwtest::WriteFileBytes(dir + "NEW.DAT", "new");
  // Replacing a held file reports "access denied", while removing or renaming it reports a sharing
  // violation. Callers that tell these codes apart depend on the difference.
  EXPECT_EQ(env->FileReplace((dir + "NEW.DAT").c_str(), path.c_str()), kDosAccessDenied);
  // One table serves both kinds of hold. In these rows an exclusive hold meets opens as a handle
  // with read and write access would, so denying either one is refused; a shared hold meets them
  // as a reader would, so only denying reading is refused. A reader that denies writing therefore
  // fails under the first and passes under the second.
  struct Case {
    FileAccess access;
    FileShare share;
    int underExclusive, underShared;
  } cases[] = {
      {kAccessReadWrite, kShareDenyNone, 0, 0},
      {kAccessReadWrite, kShareCompat, 0, 0},
      {kAccessRead, kShareDenyWrite, kDosSharingViolation, 0},
      {kAccessWrite, kShareDenyRead, kDosSharingViolation, kDosSharingViolation},
      {kAccessRead, kShareExclusive, kDosSharingViolation, kDosSharingViolation},
  };
  for (const Case& c : cases) {
    int rc = open(c.access, c.share, &other);
    EXPECT_EQ(rc, c.underExclusive) << c.access << "/" << c.share << " under an exclusive hold";
    if (rc == 0) env->FileClose(other);
  }
  // What an ordinary handle writes under a hold stays; truncating is writing.
  ASSERT_EQ(env->FileOpen(path.c_str(), kAccessReadWrite, kShareDenyNone, kCreateAlways, &other), 0);
  ASSERT_EQ(WriteAll(other, "xyz", 3), 0);
  env->FileClose(other);
  env->FileClose(x);
  EXPECT_EQ(kwtest::ReadFileBytes(path), "xyz");

  FileHandle s1, s2;
  ASSERT_EQ(hold(false, &s1), 0);
  ASSERT_EQ(hold(false, &s2), 0);
  EXPECT_EQ(hold(true, &other), kDosSharingViolation);
  for (const Case& c : cases) {
    int rc = open(c.access, c.share, &other);
    EXPECT_EQ(rc, c.underShared) << c.access << "/" << c.share << " under a shared hold";
    if (rc == 0) env->FileClose(other);
  }
  // The refusal must leave both the file and the hold s1 intact: the remove on the next line is
  // still expected to meet a sharing violation.
  EXPECT_EQ(env->FileHoldRemove(s1, path.c_str()), kDosAccessDenied) << "a shared hold cannot remove";
  EXPECT_EQ(env->FileRemove(path.c_str()), kDosSharingViolation);
  env->FileClose(s1);
  env->FileClose(s2);

  // An ordinary open that denies writing keeps an exclusive hold off, not a shared one.
  ASSERT_EQ(open(kAccessRead, kShareDenyWrite, &other), 0);
  EXPECT_EQ(hold(true, &x), kDosSharingViolation);
  ASSERT_EQ(hold(false, &s1), 0);
  env->FileClose(s1);
  env->FileClose(other);

  // A hold may make its file; the exclusive one removes it.
  std::string made = dir + "MADE.DAT";
  bool created = false;
  // Without leave to create, a missing file is an error; the same call with the third argument
  // true makes the file and sets created.
  EXPECT_EQ(env->FileHold(made.c_str(), true, false, &x, &created), kDosFileNotFound);
  ASSERT_EQ(env->FileHold(made.c_str(), true, true, &x, &created), 0);
  EXPECT_TRUE(created);
  // Leave to create doesn't get round a hold: the file exists by now and x holds it exclusively.
  EXPECT_EQ(env->FileHold(made.c_str(), false, true, &other, &created), kDosSharingViolation);
  EXPECT_EQ(env->FileHoldRemove(x, made.c_str()), 0);
  unsigned attributes = 0;
  EXPECT_EQ(env->FileAttributes(made.c_str(), &attributes), kDosFileNotFound);
  ASSERT_EQ(env->FileHold(path.c_str(), false, true, &s1, &created), 0);
  EXPECT_FALSE(created) << "an existing file is held as it is";
  env->FileClose(s1);
  EXPECT_EQ(kwtest::ReadFileBytes(path), "xyz");
  // The scratch path ends in a backslash; cutting off that last character leaves the name of the
  // folder itself.
  EXPECT_EQ(env->FileHold(dir.substr(0, dir.size() - 1).c_str(), true, false, &x, nullptr), kDosAccessDenied)
      << "a folder is no file to hold";
}

// Holds of two processes, the other one a helper program: a held file is
// refused to the other's holds and removals, shared holds meet, and a hold
// ends with the process that took it.
TEST(EnvHolds, HoldsMeetAcrossProcessesAndEndWithTheirProcess) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  std::string path = dir + "HELD.DAT";
  kwtest::WriteFileBytes(path, "abc");
#ifdef _WIN32
  std::string peer = kwtest::ProgramDir() + "hold_peer.exe";
#else
  std::string peer = kwtest::ProgramDir() + "hold_peer";
#endif
  // Runs the helper once and returns its exit code, which is compared with the same error numbers
  // as FileHold's own result. Waiting for it to end also means that a hold it got is gone before
  // the next call.
  auto tryHold = [&](const char* mode) {
    kwtest::Child c;
    EXPECT_TRUE(c.Start(peer, {"try", path, mode})) << peer;
    return c.Wait();
  };
  FileHandle mine, other;
  ASSERT_EQ(env->FileHold(path.c_str(), true, false, &mine, nullptr), 0);
  EXPECT_EQ(tryHold("x"), kDosSharingViolation);
  EXPECT_EQ(tryHold("s"), kDosSharingViolation);
  env->FileClose(mine);
  // Closing our hold is enough for another process to take an exclusive one.
  EXPECT_EQ(tryHold("x"), 0);

  // This helper stays alive with a shared hold. It announces itself with a file ending in ".UP"
  // and is told to finish by one ending in ".DOWN".
  kwtest::Child holder;
  std::string signal = dir + "SIGNAL";
  ASSERT_TRUE(holder.Start(peer, {"hold", path, "s", signal}));
  // Without this wait the checks below could run before the helper has its hold.
  ASSERT_TRUE(kwtest::WaitForFile(signal + ".UP"));
  ASSERT_EQ(env->FileHold(path.c_str(), false, false, &mine, nullptr), 0) << "shared holds meet";
  // Closed before the exclusive try, so that the refusal on the next line can come only from the
  // helper's hold and not from our own.
  env->FileClose(mine);
  EXPECT_EQ(env->FileHold(path.c_str(), true, false, &mine, nullptr), kDosSharingViolation);
  EXPECT_EQ(env->FileRemove(path.c_str()), kDosSharingViolation);
  EXPECT_EQ(env->FileRename(path.c_str(), (dir + "MOVED.DAT").c_str()), kDosSharingViolation);
  kwtest::WriteFileBytes(dir + "NEW.DAT", "new");
  EXPECT_EQ(env->FileReplace((dir + "NEW.DAT").c_str(), path.c_str()), kDosAccessDenied);
  ASSERT_EQ(env->FileOpen(path.c_str(), kAccessReadWrite, kShareDenyNone, kOpenExisting, &other), 0)
      << "ordinary opens pass another process's hold";
  env->FileClose(other);
  // Lets the helper finish. Its exit has to be waited for before the exclusive hold below, which
  // would otherwise race with the hold it is giving up.
  kwtest::WriteFileBytes(signal + ".DOWN", "");
  EXPECT_EQ(holder.Wait(), 0);
  ASSERT_EQ(env->FileHold(path.c_str(), true, false, &mine, nullptr), 0);
  env->FileClose(mine);

  // A process that dies holding leaves nothing held.
  kwtest::Child dying;
  // A second signal name, because the first helper's ".UP" file may still be there and would end
  // the wait at once.
  std::string signal2 = dir + "SIGNAL2";
  ASSERT_TRUE(dying.Start(peer, {"hold", path, "x", signal2}));
  ASSERT_TRUE(kwtest::WaitForFile(signal2 + ".UP"));
  EXPECT_EQ(env->FileHold(path.c_str(), false, false, &mine, nullptr), kDosSharingViolation);
  // The exclusive hold is tried straight after this with no retry, so the helper's hold must be
  // gone by the time Kill returns.
  dying.Kill();
  ASSERT_EQ(env->FileHold(path.c_str(), true, false, &mine, nullptr), 0);
  EXPECT_EQ(env->FileHoldRemove(mine, path.c_str()), 0);
}

TEST(EnvLocks, TwoHandlesOfOneProcessConflict) {
  std::string dir = kwtest::ScratchDir();
  FileHandle a = Open(dir + "LOCKS.DAT", kCreateAlways);
  FileHandle b = Open(dir + "LOCKS.DAT");
  Env* env = CurrentEnv();
  // Covers bytes 100 to 109. Byte 105 is therefore taken, while a range that starts at 110 only
  // touches it.
  ASSERT_EQ(env->LockRange(a, 100, 10), 0);
  EXPECT_EQ(env->LockRange(b, 105, 1), kDosLockViolation);
  EXPECT_EQ(env->LockRange(b, 110, 5), 0) << "neighbouring ranges do not conflict";
  ASSERT_EQ(env->UnlockRange(a, 100, 10), 0);
  EXPECT_EQ(env->LockRange(b, 100, 10), 0);
  // Locks far beyond the end of the file, where DOS programs put them.
  EXPECT_EQ(env->LockRange(a, 0xFFFFFFF0ull, 1), 0);
  EXPECT_EQ(env->LockRange(b, 0xFFFFFFF0ull, 1), kDosLockViolation);
  env->FileClose(a);
  // a was closed without unlocking, so this range is free only because closing released it.
  EXPECT_EQ(env->LockRange(b, 0xFFFFFFF0ull, 1), 0) << "closing a handle drops its locks";
  env->FileClose(b);
}

// A handle opened for one direction locks as any other, and refuses the
// other direction with "access denied".
TEST(EnvLocks, HandlesOfOneDirectionLockAndRefuseTheOther) {
  std::string dir = kwtest::ScratchDir();
  kwtest::WriteFileBytes(dir + "ONEWAY.DAT", "0123456789");
  // Three handles on one file at once: read only, write only and both ways. The third one probes
  // the locks of the first two.
  FileHandle reader = Open(dir + "ONEWAY.DAT", kOpenExisting, kAccessRead);
  FileHandle writer = Open(dir + "ONEWAY.DAT", kOpenExisting, kAccessWrite);
  FileHandle both = Open(dir + "ONEWAY.DAT", kOpenExisting);
  Env* env = CurrentEnv();
  EXPECT_EQ(env->LockRange(reader, 2, 2), 0);
  EXPECT_EQ(env->LockRange(writer, 6, 2), 0);
  EXPECT_EQ(env->LockRange(both, 3, 1), kDosLockViolation) << "the reader's range is exclusive";
  EXPECT_EQ(env->LockRange(both, 7, 1), kDosLockViolation) << "the writer's range is exclusive";
  EXPECT_EQ(env->UnlockRange(reader, 2, 2), 0);
  EXPECT_EQ(env->UnlockRange(writer, 6, 2), 0);
  // Bytes 2 to 7 span both ranges just given back, so this fails if either unlock had no effect.
  EXPECT_EQ(env->LockRange(both, 2, 6), 0);
  // 99 marks a count that was not written: the refused calls below must leave it alone.
  std::size_t n = 99;
  char buf[4] = {};
  EXPECT_EQ(env->FileWrite(reader, "xy", 2, &n), kDosAccessDenied);
  EXPECT_NE(env->FileTruncate(reader, 1), 0);
  EXPECT_EQ(env->FileRead(writer, buf, 2, &n), kDosAccessDenied);
  EXPECT_EQ(n, 99u) << "written only on success";
  EXPECT_EQ(env->FileReadAt(writer, 0, buf, 2, &n), kDosAccessDenied);
  EXPECT_EQ(n, 99u) << "written only on success";
  ASSERT_EQ(env->FileRead(reader, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "01");
  // This read lies inside the range that both has locked, 2 to 7, and is still expected to
  // succeed: in this test the range locks stop other LockRange calls, not reads.
  ASSERT_EQ(env->FileReadAt(reader, 4, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "45");
  // Goes to position 0, as the refused reads must not have moved the writer. The result
  // "ab23456789" also shows that the refused truncate left all ten bytes.
  ASSERT_EQ(env->FileWrite(writer, "ab", 2, &n), 0);
  EXPECT_EQ(n, 2u);
  for (FileHandle h : {reader, writer, both}) env->FileClose(h);
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "ONEWAY.DAT"), "ab23456789");
}

// What the SHARE locks of DOS (and Windows) refuse even to the handle that
// holds a range: a second lock over it, and an unlock that is not the range
// as it was locked.
TEST(EnvLocks, OneHandleNeitherStacksNorSplitsItsRanges) {
  std::string dir = kwtest::ScratchDir();
  FileHandle a = Open(dir + "LOCKS.DAT", kCreateAlways);
  FileHandle b = Open(dir + "LOCKS.DAT");
  Env* env = CurrentEnv();
  ASSERT_EQ(env->LockRange(a, 100, 10), 0);
  EXPECT_EQ(env->LockRange(a, 100, 10), kDosLockViolation) << "the same range again";
  EXPECT_EQ(env->LockRange(a, 105, 2), kDosLockViolation) << "inside it";
  // Covers 95 to 100, so the last byte alone overlaps the held range. Byte 110 below is the first
  // free one.
  EXPECT_EQ(env->LockRange(a, 95, 6), kDosLockViolation) << "across its start";
  EXPECT_EQ(env->LockRange(a, 110, 1), 0) << "just after it";
  // An unlock must name the same start, the same length and the same handle as the lock. The lock
  // by b at 104 further down shows that the refused attempts released nothing, not even the part
  // that was named.
  EXPECT_EQ(env->UnlockRange(a, 100, 5), kDosLockViolation) << "a part of it";
  EXPECT_EQ(env->UnlockRange(a, 200, 5), kDosLockViolation) << "a range never locked";
  EXPECT_EQ(env->UnlockRange(b, 100, 10), kDosLockViolation) << "another handle's range";
  EXPECT_EQ(env->LockRange(b, 104, 1), kDosLockViolation) << "a refused unlock leaves the lock";
  ASSERT_EQ(env->UnlockRange(a, 100, 10), 0);
  EXPECT_EQ(env->UnlockRange(a, 100, 10), kDosLockViolation) << "unlocked already";
  EXPECT_EQ(env->LockRange(b, 100, 10), 0);
  // A range of no bytes is no range.
  EXPECT_EQ(env->LockRange(a, 300, 0), kDosInvalidParameter);
  EXPECT_EQ(env->UnlockRange(a, 300, 0), kDosInvalidParameter);
  env->FileClose(a);
  env->FileClose(b);
  // A handle number used again after a close starts with no ranges.
  FileHandle c = Open(dir + "LOCKS.DAT");
  // Bytes 100 to 109 were still locked through b when it was closed. The lock succeeds only if no
  // record of that range outlived the handle.
  EXPECT_EQ(env->LockRange(c, 100, 10), 0);
  env->FileClose(c);
}

// A missing folder is "path not found" for every call on a name, a missing
// file in an existing folder "file not found"; a folder that is not empty
// cannot be removed; a seek before the start of the file is refused.
TEST(EnvFiles, BothSidesNameTheSameFailures) {
  Env* env = CurrentEnv();
  std::string dir = kwtest::ScratchDir();
  kwtest::WriteFileBytes(dir + "HERE.TXT", "x");
  // lost has a missing folder in its path, absent only a missing file; the calls below are
  // expected to tell the two apart in the same way.
  std::string lost = dir + "NODIR\\X.TXT", absent = dir + "ABSENT.TXT";
  unsigned attrs;
  EXPECT_EQ(env->FileRemove(lost.c_str()), kDosPathNotFound);
  EXPECT_EQ(env->FileRemove(absent.c_str()), kDosFileNotFound);
  EXPECT_EQ(env->FileAttributes(lost.c_str(), &attrs), kDosPathNotFound);
  EXPECT_EQ(env->FileAttributes(absent.c_str(), &attrs), kDosFileNotFound);
  EXPECT_EQ(env->FileRename(lost.c_str(), (dir + "Y.TXT").c_str()), kDosPathNotFound);
  // The source exists, so the error comes from the target's missing folder. This refusal and that
  // of the replace below must leave HERE.TXT where it is, because it is opened again at the end.
  EXPECT_EQ(env->FileRename((dir + "HERE.TXT").c_str(), lost.c_str()), kDosPathNotFound);
  EXPECT_EQ(env->FileReplace(absent.c_str(), (dir + "HERE.TXT").c_str()), kDosFileNotFound);
  EXPECT_EQ(env->FileReplace((dir + "HERE.TXT").c_str(), lost.c_str()), kDosPathNotFound);
  EXPECT_EQ(env->DirCreate((dir + "NODIR\\SUB").c_str()), kDosPathNotFound);
  // Here the folder is itself the last name and its parent exists, so it counts as a missing file,
  // not a missing path.
  EXPECT_EQ(env->DirRemove((dir + "NOSUB").c_str()), kDosFileNotFound);
  ASSERT_EQ(env->DirCreate((dir + "FULL").c_str()), 0);
  kwtest::WriteFileBytes(dir + "FULL\\F.TXT", "x");
  EXPECT_EQ(env->DirRemove((dir + "FULL").c_str()), kDosAccessDenied);
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "FULL\\F.TXT"), "x");
  FileHandle h = Open(dir + "HERE.TXT", kOpenExisting);
  // A starting value that differs from any position the refused seek could sensibly report, so a
  // stray write to it shows.
  std::int64_t pos = 7;
  EXPECT_EQ(env->FileSeek(h, -5, kSeekSet, &pos), kDosInvalidParameter);
  EXPECT_EQ(pos, 7) << "written only on success";
  env->FileClose(h);
}

// Profiles through the system's own calls: a file as people write them by
// hand reads the same on both sides, and writes keep what they do not touch.
TEST(EnvProfiles, BothSidesReadAndWriteAlike) {
  Env* env = SystemEnv();
  // The task number in the name keeps test programs that run at the same time off each other's
  // file.
  std::string name = "KW" + std::to_string(env->TaskId()) + ".INI";
#ifdef _WIN32
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
  // The profile calls are given the bare name, which Windows looks up in its own folder, so the
  // file has to be written there.
  std::string path = std::string(windows) + "\\" + name;
#else
  std::string dir = kwtest::ScratchDir();
  // Turns the scratch path into one the host understands: the drive letter and colon are dropped
  // and backslashes become slashes, so "C:\tmp\x\" becomes "/tmp/x/".
  std::string host = dir.substr(2);
  for (char& c : host)
    if (c == '\\') c = '/';
  const char* kept = std::getenv("KANDELWICK_INI_DIR");
  // Copied at once, because the pointer from getenv may not survive the setenv below. kept itself
  // serves afterwards only to tell "was set" from "was not set".
  std::string keep = kept ? kept : "";
  setenv("KANDELWICK_INI_DIR", host.c_str(), 1);
  std::string path = dir + name;
#endif
  // The text holds the cases checked below: blanks around a key and its value, a quoted value, a
  // key given twice, and the same key in two sections.
  kwtest::WriteFileBytes(path,
                         "; written by hand\r\n"
                         "[Sec One]\r\n"
                         "  Key = value with spaces  \r\n"
                         "Quoted=\"q v\"\r\n"
                         "Dup=first\r\n"
                         "Dup=second\r\n"
                         "[Other]\r\n"
                         "Key=other\r\n");
  const char* f = name.c_str();
  // Section and key match without regard to case, and the blanks around the value go while those
  // inside it stay. The next lines add that one pair of quotes is removed and that the first of
  // two equal keys wins.
  EXPECT_EQ(env->ProfileGet(f, "sec one", "KEY", "d"), "value with spaces");
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "quoted", "d"), "q v");
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Dup", "d"), "first");
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Missing", "d"), "d");
  EXPECT_EQ(env->ProfileGet(f, "No Such", "Key", "d"), "d");
  // A null default reads as an empty text.
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Missing", nullptr), "");

  // Three kinds of write: changing a key, adding one to a section named in another case, and
  // adding a section. The reads that follow check each, and then that the keys not named are
  // unchanged.
  EXPECT_EQ(env->ProfileSet(f, "Sec One", "Key", "changed"), 0);
  EXPECT_EQ(env->ProfileSet(f, "sec one", "Added", "1"), 0);
  EXPECT_EQ(env->ProfileSet(f, "Fresh", "New", "2"), 0);
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Key", "d"), "changed");
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Added", "d"), "1");
  EXPECT_EQ(env->ProfileGet(f, "Fresh", "New", "d"), "2");
  EXPECT_EQ(env->ProfileGet(f, "Other", "Key", "d"), "other") << "another section's key of the same name";
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Quoted", "d"), "q v");
  // A null value deletes the key, so the next read falls back to its default; the other key of the
  // section must survive.
  EXPECT_EQ(env->ProfileSet(f, "Sec One", "Key", nullptr), 0);
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Key", "gone"), "gone");
  EXPECT_EQ(env->ProfileGet(f, "Sec One", "Added", "d"), "1");

  // On Windows this file is not in a scratch folder, so it has to be removed here.
  env->FileRemove(path.c_str());
#ifndef _WIN32
  // A variable that was not set before is removed again, not left behind as an empty one.
  if (kept)
    setenv("KANDELWICK_INI_DIR", keep.c_str(), 1);
  else
    unsetenv("KANDELWICK_INI_DIR");
#endif
}

TEST(TestSeams, FaultsFireOnTheChosenCall) {
  ScopedTestEnv t;
  std::string dir = kwtest::ScratchDir();
  // Skips one write, then cuts one short after 3 bytes. The three writes thus leave 6 + 3 + 6 = 15
  // bytes, "abcdefabcabcdef". The fault carries error 0, and it is WriteAll that turns the short
  // count into "disk full".
  t->AddFault({FileOp::kWrite, /*skip=*/1, /*times=*/1, 0, /*shortBytes=*/3, ""});
  FileHandle h = Open(dir + "F.DAT", kCreateAlways);
  EXPECT_EQ(WriteAll(h, "abcdef", 6), 0);
  EXPECT_EQ(WriteAll(h, "abcdef", 6), kDosHandleDiskFull) << "the second write is cut short";
  EXPECT_EQ(WriteAll(h, "abcdef", 6), 0);
  CurrentEnv()->FileClose(h);
  EXPECT_EQ(kwtest::ReadFileBytes(dir + "F.DAT"), "abcdefabcabcdef");

  // A positioned read meets the faults of a seek, then those of a read.
  h = Open(dir + "F.DAT", kOpenExisting);
  char buf[8] = {};
  std::size_t got = 0;
  // The fault's own code doesn't come through: FileReadAt reports a failed seek as kDosSeekError.
  // A failed read further down keeps its code.
  t->AddFault({FileOp::kSeek, 0, 1, kDosInvalidParameter, -1, ""});
  EXPECT_EQ(CurrentEnv()->FileReadAt(h, 0, buf, 6, &got), kDosSeekError);
  // Six bytes are asked for at position 3, where the file has "defabc"; the fault lets two
  // through, "de", and the call still succeeds. Each fault here is for one call, so the last read
  // gets all six.
  t->AddFault({FileOp::kRead, 0, 1, 0, /*shortBytes=*/2, ""});
  EXPECT_EQ(CurrentEnv()->FileReadAt(h, 3, buf, 6, &got), 0);
  EXPECT_EQ(std::string(buf, got), "de");
  t->AddFault({FileOp::kRead, 0, 1, kDosReadFault, -1, ""});
  EXPECT_EQ(CurrentEnv()->FileReadAt(h, 3, buf, 6, &got), kDosReadFault);
  EXPECT_EQ(CurrentEnv()->FileReadAt(h, 3, buf, 6, &got), 0);
  EXPECT_EQ(std::string(buf, got), "defabc");
  CurrentEnv()->FileClose(h);

  // The last field limits the fault to opens of this name. It is used up by the first open, so the
  // second refusal comes from the limit on open files.
  t->AddFault({FileOp::kOpen, 0, 1, kDosAccessDenied, -1, "G.DAT"});
  FileHandle g;
  EXPECT_EQ(CurrentEnv()->FileOpen((dir + "G.DAT").c_str(), kAccessWrite, kShareDenyNone, kCreateAlways, &g),
            kDosAccessDenied);
  t->LimitOpenFiles(0);
  EXPECT_EQ(CurrentEnv()->FileOpen((dir + "G.DAT").c_str(), kAccessWrite, kShareDenyNone, kCreateAlways, &g),
            kDosTooManyOpenFiles);
}

TEST(TestSeams, ClockTaskProfileAndBoxes) {
  ScopedTestEnv t;
  t->UseManualClock(5000);
  // The manual clock moves on by the time slept, 5000 + 2500 = 7500, so the exact comparison below
  // holds however slow the machine is.
  CurrentEnv()->SleepMillis(2500);
  EXPECT_EQ(CurrentEnv()->NowMillis(), 7500u);
  t->SetTaskId(42);
  EXPECT_EQ(CurrentEnv()->TaskId(), 42u);
  t->SetProfile("WIN.INI", "intl", "sDecimal", ",");
  // Found although file, section and key are all in another case than they were set in; a key
  // never set gives back the caller's default.
  EXPECT_EQ(CurrentEnv()->ProfileGet("win.ini", "INTL", "SDECIMAL", "."), ",");
  EXPECT_EQ(CurrentEnv()->ProfileGet("WIN.INI", "intl", "sList", ";"), ";");
  // One answer is queued for two boxes. The first takes kIdRetry; the second finds none left and
  // is answered with kIdCancel.
  t->QueueAnswer(kIdRetry);
  EXPECT_EQ(CurrentEnv()->MessageBoxShow(nullptr, 3101, "text", "Kandelwick", kBoxRetryCancel), kIdRetry);
  EXPECT_EQ(CurrentEnv()->MessageBoxShow(nullptr, 3102, "t2", "Kandelwick", kBoxYesNoCancel), kIdCancel);
  // Both boxes are recorded in the order shown, whether or not their answer was queued. Stopping
  // here on a wrong count guards the two indexes below.
  ASSERT_EQ(t->boxes().size(), 2u);
  EXPECT_EQ(t->boxes()[0].id, 3101u);
  EXPECT_EQ(t->boxes()[1].style, static_cast<unsigned>(kBoxYesNoCancel));
}

}  // namespace
