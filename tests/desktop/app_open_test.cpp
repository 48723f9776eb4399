// Opening an application named on the command line, and the document's name.
#include "desktop/app_open.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/forms_run.h"
#include "model/app/app_file.h"
#include "model/app/form.h"
#include "samples/loan_app.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/test_util.h"

namespace kwtest {
namespace {

using namespace kw;

TEST(CommandLineTest, TheFileNameOfACommandLine) {
  const char* cases[][2] = {
      {"loan", "LOAN"},
      {"  LOAN.KWD  ", "LOAN.KWD"},
      {"LOAN,EXTRA", "LOAN"},
      {"LOAN EXTRA", "LOAN"},
      {"\"C:\\My Loans\\loan.kwd\" extra", "C:\\MY LOANS\\LOAN.KWD"},
      {"\"C:\\Unclosed", "C:\\UNCLOSED"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineFileName(c[0]), c[1]) << c[0];
}

TEST(CommandLineTest, SplitPathName) {
  SplitPathName("C:\\Data\\loan.kwd");
  EXPECT_STREQ(szAppFolder, "C:\\DATA\\");
  EXPECT_STREQ(szAppFile, "LOAN.KWD");
  SplitPathName("A:loan.kwd");
  EXPECT_STREQ(szAppFolder, "A:");
  EXPECT_STREQ(szAppFile, "LOAN.KWD");
  SplitPathName("loan.kwd");
  EXPECT_STREQ(szAppFolder, "");
  EXPECT_STREQ(szAppFile, "LOAN.KWD");
  szAppFolder[0] = szAppFile[0] = '\0';
}

class OpenTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    plat::CurrentEnv()->CurrentDir(&before_);
    folder_ = ScratchDir();
    kwsample::BuildLoanApplication();
    std::snprintf(szAppFile, sizeof szAppFile, "LOAN.KWD");
    ASSERT_TRUE(AppFileSave((folder_ + "LOAN.KWD").c_str()));
    NewApplication();
    szAppFile[0] = '\0';
  }
  void TearDown() override {
    plat::CurrentEnv()->SetCurrentDir(before_.c_str());
    DesktopTest::TearDown();
  }
  std::string before_, folder_;
};

// LOAN finds LOAN.KWD in the current folder; the document is named by its
// file and folder in upper case, the main window titled with it, and the
// application's folder becomes the current folder.
TEST_F(OpenTest, ANameOpensItsFile) {
  ASSERT_EQ(ChangeDirectory(folder_.c_str()), 0);
  ASSERT_TRUE(OpenAppByName("loan"));
  EXPECT_STREQ(szAppFile, "LOAN.KWD");
  std::string upper = folder_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(std::string(szAppFolder), upper);
  EXPECT_EQ(layer.mainTitle, "Kandelwick - LOAN.KWD");
  EXPECT_FALSE(fAppModified);
  EXPECT_EQ(FormCount(), 2u);
  ShowOpenedApplication();
  EXPECT_EQ(Title(FormByName("Loan")), "Loan (Goal)");
}

TEST_F(OpenTest, AMissingFileBeepsAndOpensNothing) {
  const int beeps = env.beeps();
  EXPECT_FALSE(OpenAppByName((folder_ + "NOSUCH").c_str()));
  EXPECT_EQ(env.beeps(), beeps + 1);
  EXPECT_EQ(FormCount(), 0u);
  // A path longer than the document's name can hold is not cut to another file.
  const std::string longName = folder_ + std::string(300, 'L');
  EXPECT_FALSE(OpenAppByName(longName.c_str()));
  EXPECT_EQ(env.beeps(), beeps + 2);
}

// A full path with blanks opens quoted, and also unquoted when its first
// word names no file.
TEST_F(OpenTest, APathWithBlanks) {
  const std::string spaced = folder_ + "My Loans";
  ASSERT_EQ(plat::CurrentEnv()->DirCreate(spaced.c_str()), 0);
  WriteFileBytes(spaced + "\\LOAN.KWD", ReadFileBytes(folder_ + "LOAN.KWD"));
  EXPECT_TRUE(OpenAppByName(("\"" + spaced + "\\LOAN.KWD\"").c_str()));
  NewApplication();
  EXPECT_TRUE(OpenAppByName((spaced + "\\LOAN").c_str()));
  EXPECT_STREQ(szAppFile, "LOAN.KWD");
}

TEST_F(OpenTest, ChangeDirectoryTakesFoldersOnly) {
  EXPECT_EQ(ChangeDirectory(folder_.c_str()), 0) << "a trailing backslash is dropped";
  EXPECT_NE(ChangeDirectory((folder_ + "LOAN.KWD").c_str()), 0);
  EXPECT_NE(ChangeDirectory(""), 0);
}

}  // namespace
}  // namespace kwtest
