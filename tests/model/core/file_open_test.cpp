// Checked file opening: styles onto the platform, the one retry after running
// out of handles, the recorded full path, and the failure in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/core/file_open.h"
#include "model/core/messages.h"
#include "tests/model/model_fixture.h"
#include "tests/test_util.h"

using namespace kw;

namespace {

// Fails the next `times` opens (-1: every later one) with error.
plat::FaultRule OpenFault(int error, int times = 1) {
  // Tests stack these rules: one is used up after its `times` opens and the next one added then
  // answers. A last rule with a different error therefore gives away an attempt too many.
  plat::FaultRule r;
  r.op = plat::FileOp::kOpen;
  r.times = times;
  r.error = error;
  return r;
}

class FileOpenTest : public kwtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The folder has to end in a backslash, because the tests append file names to it directly.
    dir = kwtest::ScratchDir();
    kwtest::WriteFileBytes(dir + "THERE.TXT", "abc");
  }
  std::string dir;
  // Overwritten by each call: nErrCode gets the DOS error, or 0 after a successful open, fullPath
  // the whole resolved path, and szPathName its first 127 characters.
  OpenFileStruct ofs;
};

TEST_F(FileOpenTest, StylesMapOntoThePlatform) {
  plat::FileHandle h = OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, kOfRead | kOfShareDenyWrite, true);
  ASSERT_NE(h, plat::kNoFile);
  EXPECT_EQ(ofs.nErrCode, 0);
  EXPECT_EQ(ofs.fullPath, dir + "THERE.TXT");
  EXPECT_EQ(std::string(ofs.szPathName), ofs.fullPath.substr(0, 127)) << "the record holds what fits";
  char buf[4] = {};
  EXPECT_EQ(plat::ReadAll(h, buf, 3), 0);
  EXPECT_STREQ(buf, "abc");
  plat::CurrentEnv()->FileClose(h);

  h = OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, kOfCreate | kOfReadWrite, true);
  ASSERT_NE(h, plat::kNoFile);
  // Starts at -1 so that a FileSize call that sets nothing cannot pass for the truncated length 0.
  std::int64_t size = -1;
  plat::CurrentEnv()->FileSize(h, &size);
  EXPECT_EQ(size, 0) << "Create truncates";
  plat::CurrentEnv()->FileClose(h);

  // With kOfExist a result other than kNoFile only means yes. The handle behind it is already
  // closed, so the caller must neither read from it nor close it.
  EXPECT_NE(OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, kOfExist, true), plat::kNoFile);
  EXPECT_EQ(env.openFiles(), 0) << "Exist closes what it opened";
  EXPECT_EQ(OpenFileChecked((dir + "ABSENT.TXT").c_str(), &ofs, kOfExist, false), plat::kNoFile);
  EXPECT_EQ(ofs.nErrCode, plat::kDosFileNotFound);
  EXPECT_TRUE(env.boxes().empty()) << "no report asked";
}

TEST_F(FileOpenTest, FailuresAreReportedByTheirCode) {
  // Errors 32 and 112 have no text of their own here: they share message 3800, which prints the
  // number.
  struct Case {
    int error;
    StringId id;
    std::string text;
  } cases[] = {
      {plat::kDosFileNotFound, 3802, "File DATA.DBF Not Found."},
      {plat::kDosTooManyOpenFiles, 3804, "Too Many Open Files. Can't Open DATA.DBF."},
      {plat::kDosAccessDenied, 3805, "Access Denied to File DATA.DBF."},
      {plat::kDosSharingViolation, 3800, "DOS Error 32 While Opening File DATA.DBF."},
      {plat::kDosDiskFull, 3800, "DOS Error 112 While Opening File DATA.DBF."},
  };
  for (const Case& c : cases) {
    env.ClearBoxes();
    // When the attempts stop where they should, the write-protect rule is left unused. Without
    // this call it would answer the first open of the next row.
    env.ClearFaults();
    // The second rule would answer a third attempt: too many handles fails twice, the rest once.
    env.AddFault(OpenFault(c.error, c.error == plat::kDosTooManyOpenFiles ? 2 : 1));
    env.AddFault(OpenFault(plat::kDosWriteProtect, 1));
    EXPECT_EQ(OpenFileChecked("DATA.DBF", &ofs, kOfReadWrite, true), plat::kNoFile);
    EXPECT_EQ(ofs.nErrCode, c.error);
    ASSERT_EQ(env.boxes().size(), 1u) << c.error;
    EXPECT_EQ(env.boxes()[0].id, c.id);
    EXPECT_EQ(env.boxes()[0].text, c.text);
    EXPECT_EQ(env.boxes()[0].style, plat::kBoxIconExclamation);
  }
}

TEST_F(FileOpenTest, RunningOutOfHandlesIsTriedExactlyTwice) {
  int limit = HandleLimit();
  // 24 first, then 4: the second failure is the one reported.
  env.AddFault(OpenFault(24, 1));
  env.AddFault(OpenFault(plat::kDosTooManyOpenFiles, 1));
  env.AddFault(OpenFault(plat::kDosAccessDenied, 1));  // a third try would see this
  EXPECT_EQ(OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, kOfRead, true), plat::kNoFile);
  // One box for two failures: the first, 24, only leads to the retry, and the 4 that the retry
  // meets is shown as 3804. A third try would have shown 3805.
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].id, 3804u);
  // Two failures raise the limit only once: 20 would become 24, not 28, and 253 would stop at 255.
  EXPECT_EQ(HandleLimit(), limit + 4 > 255 ? 255 : limit + 4);

  // The access-denied rule above was never reached and would otherwise answer the retry below.
  env.ClearFaults();
  env.ClearBoxes();
  env.AddFault(OpenFault(plat::kDosTooManyOpenFiles, 1));
  plat::FileHandle h = OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, kOfRead, true);
  EXPECT_NE(h, plat::kNoFile) << "the retry succeeds";
  EXPECT_EQ(ofs.nErrCode, 0);
  EXPECT_TRUE(env.boxes().empty());
  plat::CurrentEnv()->FileClose(h);

  env.ClearFaults();
  env.AddFault(OpenFault(plat::kDosAccessDenied, 1));
  // A retry would meet this rule and report 3802 instead of 3805.
  env.AddFault(OpenFault(plat::kDosFileNotFound, 1));
  OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, kOfRead, true);
  EXPECT_EQ(env.boxes().back().id, 3805u) << "other failures are not retried";
}

TEST_F(FileOpenTest, TheHandleLimitStopsAt255) {
  // In steps of 4, 70 calls add 280, so the limit would pass 255 from any start if it were not
  // held there.
  for (int i = 0; i < 70; ++i) RaiseHandleLimit();
  EXPECT_EQ(HandleLimit(), 255);
}

TEST_F(FileOpenTest, AMissingPathNamesTheFullPath) {
  std::string cur;
  ASSERT_EQ(plat::CurrentEnv()->CurrentDir(&cur), 0);
  ASSERT_EQ(plat::CurrentEnv()->SetCurrentDir(dir.c_str()), 0);
  // The "." drops out and ".." takes SUB away, which leaves NODIR\F.TXT below the current folder.
  // The message shows that resolved path, not the name as passed in.
  EXPECT_EQ(OpenFileChecked("NODIR\\.\\SUB\\..\\F.TXT", &ofs, kOfRead, true), plat::kNoFile);
  // Restored before the checks, since a failing ASSERT leaves the test at once and would skip it.
  plat::CurrentEnv()->SetCurrentDir(cur.c_str());
  EXPECT_EQ(ofs.nErrCode, plat::kDosPathNotFound);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].id, 3803u);
  EXPECT_EQ(env.boxes()[0].text, "Path " + dir + "NODIR\\F.TXT Not Found.");
}

TEST_F(FileOpenTest, TheRecordedPathIsFullAndResolved) {
  std::string cur;
  ASSERT_EQ(plat::CurrentEnv()->CurrentDir(&cur), 0);
  std::string drive = cur.substr(0, 2);
  // A drive's root already ends in a backslash, and a second one would spoil the expected paths.
  std::string curSlash = cur.back() == '\\' ? cur : cur + "\\";
  // A ".." at the root stays at the root, so Q:\..\..\C.TXT gives Q:\C.TXT. A name with the
  // current drive but no backslash counts from the current folder, and forward slashes become
  // backslashes.
  struct Case {
    std::string name, full;
  } cases[] = {
      {"A.TXT", curSlash + "A.TXT"},
      {".\\A.TXT", curSlash + "A.TXT"},
      {"\\X\\Y.TXT", drive + "\\X\\Y.TXT"},
      {"Q:\\A\\.\\B\\..\\C.TXT", "Q:\\A\\C.TXT"},
      {"Q:\\..\\..\\C.TXT", "Q:\\C.TXT"},
      {drive + "REL.TXT", curSlash + "REL.TXT"},
      {"Q:/A/B.TXT", "Q:\\A\\B.TXT"},
  };
  // Every open fails, so none of these files or drives has to exist. It also shows that the path
  // is recorded when the open fails.
  env.AddFault(OpenFault(plat::kDosFileNotFound, -1));
  for (const Case& c : cases) {
    OpenFileChecked(c.name.c_str(), &ofs, kOfRead, false);
    EXPECT_EQ(ofs.fullPath, c.full) << c.name;
    EXPECT_EQ(std::string(ofs.szPathName), c.full.substr(0, 127)) << c.name;
  }
}

// Deep folders: full paths up to MAX_PATH are kept whole and opened; a longer
// one is refused, never cut to another file's name.
TEST_F(FileOpenTest, PathsAsLongAsThePlatformAllowsAreKeptWhole) {
  env.ClearFaults();
  std::string deep = dir;
  while (deep.size() < 235) {
    // Each pass adds one folder inside the last, at most 60 characters and a backslash. From a
    // start of 40 the lengths run 101, 162, 223 and then 236, as the last pass adds 12 + 1.
    deep += std::string(std::min<std::size_t>(60, 235 - deep.size()), 'd') + "\\";
    ASSERT_EQ(plat::CurrentEnv()->DirCreate(deep.substr(0, deep.size() - 1).c_str()), 0) << deep;
  }
  // The length 259 is MAX_PATH, 260, less the terminating null. With a folder part of 236 the name
  // gets 19 times "f" and ".TXT".
  std::string longest = deep + std::string(259 - deep.size() - 4, 'f') + ".TXT";
  ASSERT_EQ(longest.size(), 259u);
  kwtest::WriteFileBytes(longest, "deep");
  plat::FileHandle h = OpenFileChecked(longest.c_str(), &ofs, kOfRead, true);
  ASSERT_NE(h, plat::kNoFile);
  EXPECT_EQ(ofs.fullPath, longest);
  EXPECT_EQ(std::string(ofs.szPathName), longest.substr(0, 127));
  plat::CurrentEnv()->FileClose(h);
  // Relative to a deep current folder.
  std::string cur;
  ASSERT_EQ(plat::CurrentEnv()->CurrentDir(&cur), 0);
  ASSERT_EQ(plat::CurrentEnv()->SetCurrentDir(deep.substr(0, deep.size() - 1).c_str()), 0);
  // Only the file name is passed, which is short in itself: it is the path joined with the current
  // folder that reaches 259.
  h = OpenFileChecked(longest.substr(deep.size()).c_str(), &ofs, kOfRead, true);
  EXPECT_NE(h, plat::kNoFile);
  EXPECT_EQ(ofs.fullPath, longest);
  // EXPECT carries on after a failure, so the handle may be kNoFile here.
  if (h != plat::kNoFile) plat::CurrentEnv()->FileClose(h);
  // One more character: refused with the platform's "name too long".
  EXPECT_EQ(OpenFileChecked(("x" + longest.substr(deep.size())).c_str(), &ofs, kOfRead, true), plat::kNoFile);
  plat::CurrentEnv()->SetCurrentDir(cur.c_str());
  EXPECT_EQ(ofs.nErrCode, plat::kDosNameTooLong);
  EXPECT_EQ(ofs.fullPath, "");
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].id, 3800u);
  // A missing folder of a deep path is named whole.
  env.ClearBoxes();
  EXPECT_EQ(OpenFileChecked((deep + "NODIR\\F.TXT").c_str(), &ofs, kOfRead, true), plat::kNoFile);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].text, "Path " + deep + "NODIR\\F.TXT Not Found.");
}

// A name relative to another drive's folder, and any relative name when the
// current folder cannot be queried, have no full path: a clear error, not a
// file at a drive's root or on C:.
TEST_F(FileOpenTest, ANameWithoutAFullPathIsRefused) {
  std::string cur;
  ASSERT_EQ(plat::CurrentEnv()->CurrentDir(&cur), 0);
  // Any drive but the current one will do: what counts is that the current folder says nothing
  // about where REL.TXT lies on it.
  std::string other = cur[0] == 'Q' ? "R:" : "Q:";
  EXPECT_EQ(OpenFileChecked((other + "REL.TXT").c_str(), &ofs, kOfRead, true), plat::kNoFile);
  EXPECT_EQ(ofs.nErrCode, plat::kDosPathNotFound);
  EXPECT_EQ(ofs.fullPath, "");
  ASSERT_EQ(env.boxes().size(), 1u);
  // With no full path to show, the message falls back on the name as it was passed in.
  EXPECT_EQ(env.boxes()[0].text, "Path " + other + "REL.TXT Not Found.");
  EXPECT_EQ(env.openFiles(), 0) << "nothing was opened";

  plat::FaultRule noFolder;
  noFolder.op = plat::FileOp::kCurrentDir;
  noFolder.times = -1;
  noFolder.error = plat::kDosPathNotFound;
  env.AddFault(noFolder);
  for (const char* name : {"THERE.TXT", "\\THERE.TXT", "C:THERE.TXT"}) {
    env.ClearBoxes();
    EXPECT_EQ(OpenFileChecked(name, &ofs, kOfRead, true), plat::kNoFile) << name;
    EXPECT_EQ(ofs.nErrCode, plat::kDosPathNotFound) << name;
    ASSERT_EQ(env.boxes().size(), 1u);
    EXPECT_EQ(env.boxes()[0].text, "Path " + std::string(name) + " Not Found.");
  }
  // A full path needs no current folder.
  plat::FileHandle h = OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, kOfRead, true);
  EXPECT_NE(h, plat::kNoFile);
  if (h != plat::kNoFile) plat::CurrentEnv()->FileClose(h);
}

TEST_F(FileOpenTest, AStyleTheCallDoesNotKnowFailsClearly) {
  // Create and Exist are each accepted alone, but not together. THERE.TXT exists, so the failure
  // comes from the style and not from the file.
  for (unsigned style : {3u, 0x50u, 0x0200u, kOfCreate | kOfExist}) {
    env.ClearBoxes();
    EXPECT_EQ(OpenFileChecked((dir + "THERE.TXT").c_str(), &ofs, style, true), plat::kNoFile) << style;
    EXPECT_EQ(ofs.nErrCode, plat::kDosInvalidFunction);
    ASSERT_EQ(env.boxes().size(), 1u);
    EXPECT_EQ(env.boxes()[0].text, "DOS Error 1 While Opening File " + dir + "THERE.TXT.");
  }
  EXPECT_EQ(env.openFiles(), 0);
}

}  // namespace
