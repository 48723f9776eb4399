// The WIN.INI settings, the Program Manager commands and the folder texts the
// installer forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/group_commands.h"
#include "install/install_paths.h"
#include "install/install_settings.h"
#include "platform/test_env.h"

namespace {

std::string Get(plat::TestEnv& env, const char* section, const char* key) {
  return env.ProfileGet("WIN.INI", section, key, "<none>");
}

TEST(Settings, AFreshWinIniGetsEveryKey) {
  plat::ScopedTestEnv env;
  env->UseMemoryProfile();
  std::vector<std::string> changed = inst::WriteSettings("c:\\kandel\\");
  EXPECT_EQ(changed, (std::vector<std::string>{"Brelvan Engine", "Extensions", "Kandelwick"}));
  const struct {
    const char* key;
    const char* value;
  } engine[] = {{"NetNamePath", "C:\\"}, {"UserName", "Kandel"}, {"ShareLocal", "NO"},  {"NetType", "5"},
                {"MaxTables", "16"},     {"RecBufs", "48"},      {"MaxLocks", "32"},    {"SwapSize", "64"},
                {"MaxFiles", "16"}};
  for (const auto& k : engine) EXPECT_EQ(Get(env.get(), "Brelvan Engine", k.key), k.value) << k.key;
  EXPECT_EQ(Get(env.get(), "Extensions", "kwd"), "c:\\kandel\\kandel.exe ^.kwd");
  EXPECT_EQ(Get(env.get(), "Kandelwick", "HomeDir"), "c:\\kandel\\");
}

// The engine's keys the user has set are kept; a number key reading as 0 and
// an empty text key count as missing. The association and the home folder
// always follow the new installation.
TEST(Settings, ExistingEngineKeysAreKept) {
  plat::ScopedTestEnv env;
  env->UseMemoryProfile();
  env->SetProfile("WIN.INI", "Brelvan Engine", "MaxTables", "5");
  env->SetProfile("WIN.INI", "Brelvan Engine", "RecBufs", "0");
  env->SetProfile("WIN.INI", "Brelvan Engine", "SwapSize", "lots");
  env->SetProfile("WIN.INI", "Brelvan Engine", "UserName", "Ann");
  env->SetProfile("WIN.INI", "Brelvan Engine", "NetNamePath", "");
  env->SetProfile("WIN.INI", "Extensions", "kwd", "c:\\old\\kandel.exe ^.kwd");
  inst::WriteSettings("d:\\new\\");
  EXPECT_EQ(Get(env.get(), "Brelvan Engine", "MaxTables"), "5");
  EXPECT_EQ(Get(env.get(), "Brelvan Engine", "RecBufs"), "48");
  EXPECT_EQ(Get(env.get(), "Brelvan Engine", "SwapSize"), "64");
  EXPECT_EQ(Get(env.get(), "Brelvan Engine", "UserName"), "Ann");
  EXPECT_EQ(Get(env.get(), "Brelvan Engine", "NetNamePath"), "C:\\");
  EXPECT_EQ(Get(env.get(), "Extensions", "kwd"), "d:\\new\\kandel.exe ^.kwd");
  EXPECT_EQ(Get(env.get(), "Kandelwick", "HomeDir"), "d:\\new\\");

  // Every engine key there already: the engine's section is not announced.
  EXPECT_EQ(inst::WriteSettings("d:\\new\\"), (std::vector<std::string>{"Extensions", "Kandelwick"}));
}

// A folder holding a blank (or a character that ends an argument) is quoted
// where it becomes one argument of a command line or a Program Manager command.
TEST(Settings, PathsWithBlanksAreQuoted) {
  EXPECT_EQ(inst::AssociationValue("c:\\program files\\kandel\\"), "\"c:\\program files\\kandel\\kandel.exe\" ^.kwd");
  EXPECT_EQ(inst::GroupCommands("c:\\kandel\\"),
            (std::vector<std::string>{"[CreateGroup(Kandelwick)]", "[AddItem(c:\\kandel\\kandel.exe,Kandelwick)]",
                                      "[ShowGroup(Kandelwick,1)]"}));
  EXPECT_EQ(inst::GroupCommands("c:\\my apps\\")[1], "[AddItem(\"c:\\my apps\\kandel.exe\",Kandelwick)]");
  // A folder that would otherwise close the command and start another.
  EXPECT_EQ(inst::GroupCommands("c:\\a)][deletegroup(main)][x(\\")[1],
            "[AddItem(\"c:\\a)][deletegroup(main)][x(\\kandel.exe\",Kandelwick)]");
  for (const char* plain : {"c:\\kandel\\x", "d:\\a.b\\c_d-e"}) EXPECT_EQ(inst::QuotedPath(plain), plain);
}

TEST(Paths, FolderTexts) {
  EXPECT_TRUE(inst::HasDrive("C:\\KANDEL"));
  EXPECT_TRUE(inst::HasDrive("d:"));
  for (const char* no : {"\\KANDEL", "KANDEL", "1:\\X", ":\\X", "C", ""}) EXPECT_FALSE(inst::HasDrive(no)) << no;
  EXPECT_EQ(inst::WithBackslash("C:\\A"), "C:\\A\\");
  EXPECT_EQ(inst::WithBackslash("C:\\A\\"), "C:\\A\\");
  EXPECT_EQ(inst::WithoutBackslash("C:\\A\\"), "C:\\A");
  EXPECT_EQ(inst::WithoutBackslash("C:\\"), "C:\\") << "a root keeps its backslash";
  EXPECT_EQ(inst::kMaxTargetLength + 1 + inst::kLongestName, inst::kMaxPath);
}

TEST(Paths, CanonicalPathsCompareSpellings) {
  const struct {
    const char* path;
    const char* canonical;
  } cases[] = {
      {"c:\\Kandel\\", "C:\\KANDEL"},
      {"C:/kandel//sub/./..", "C:\\KANDEL"},
      {"C:\\..\\..\\KANDEL", "C:\\KANDEL"},
      {"C:\\", "C:\\"},
      {"z:\\a\\b\\..\\..\\c", "Z:\\C"},
      {"a\\..\\..\\b", "..\\B"},
      {"caf\xe9\\", "CAF\xc9"},
  };
  for (const auto& c : cases) EXPECT_EQ(inst::CanonicalPath(c.path), c.canonical) << c.path;
}

}  // namespace
