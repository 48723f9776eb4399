// The home folder: where KANDEL looks for its help file and libraries.
#include "desktop/startup.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace {

std::string MakeHome(const std::string& dir) {
  kwtest::WriteFileBytes(dir + "KANDEL.EXE", "MZ");
  return dir;
}

std::string NoSlash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

TEST(HomeFolder, IsHomeFolderNeedsTheProgram) {
  std::string dir = kwtest::ScratchDir();
  EXPECT_FALSE(kw::IsHomeFolder(dir));
  EXPECT_FALSE(kw::IsHomeFolder(""));
  MakeHome(dir);
  EXPECT_TRUE(kw::IsHomeFolder(dir));
  EXPECT_TRUE(kw::IsHomeFolder(NoSlash(dir)));
}

TEST(HomeFolder, FolderOfTheProgramNamedKandel) {
  std::string dir = kwtest::ScratchDir();
  CreateDirectoryA((dir + "KANDEL.EXE").c_str(), nullptr);
  EXPECT_FALSE(kw::IsHomeFolder(dir));
}

TEST(HomeFolder, Choice) {
  std::string home = MakeHome(kwtest::ScratchDir());
  std::string other = MakeHome(kwtest::ScratchDir());
  std::string data = kwtest::ScratchDir();
  std::string program = kwtest::ScratchDir();
  // The current folder first, then the setting, then the program's own folder;
  // the result always ends in "\".
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(home), NoSlash(other), program), home);
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(data), NoSlash(other), program), other);
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(data), "", NoSlash(program)), program);
  EXPECT_EQ(kw::FindHomeFolder(NoSlash(data), NoSlash(data), program), program);
}

// A relative HomeDir is taken as a full path at start-up, so a later change of
// the current folder cannot move where libraries are loaded from.
TEST(HomeFolder, RelativeSettingBecomesFullPath) {
  std::string base = kwtest::ScratchDir();
  std::string sub = base + "KW";
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  MakeHome(sub + "\\");
  char old[MAX_PATH];
  GetCurrentDirectoryA(sizeof old, old);
  ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
  std::string found = kw::FindHomeFolder(NoSlash(base), "KW", "C:\\");
  SetCurrentDirectoryA(old);
  EXPECT_EQ(found, sub + "\\");
}

}  // namespace
