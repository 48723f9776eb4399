// Save, Save As, Open and the save question over scripted file dialogs and
// message boxes: what is written, what is kept, and what a failure leaves.
#include "desktop/app_save.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/app_open.h"
#include "desktop/forms_run.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "samples/loan_app.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/test_util.h"

namespace kwtest {
namespace {

using namespace kw;

// What the scripted dialogs answer, and what they were asked.
struct Script {
  bool choose = true;
  std::string path;
  bool exists = false;
  int saveAsked = 0, openAsked = 0;
  std::string startFolder, startName;
};
Script g_script;

bool ScriptedOpen(std::string* path) {
  ++g_script.openAsked;
  *path = g_script.path;
  return g_script.choose;
}
bool ScriptedSave(const char* folder, const char* name, std::string* path, bool* exists) {
  ++g_script.saveAsked;
  g_script.startFolder = folder;
  g_script.startName = name;
  *path = g_script.path;
  *exists = g_script.exists;
  return g_script.choose;
}
const FileDialogs kScripted = {ScriptedOpen, ScriptedSave};

class SaveTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    plat::CurrentEnv()->CurrentDir(&before_);
    folder_ = ScratchDir();
    g_script = Script();
    SetFileDialogs(&kScripted);
    kwsample::BuildLoanApplication();
    fAppModified = true;
  }
  void TearDown() override {
    SetFileDialogs(nullptr);
    plat::CurrentEnv()->SetCurrentDir(before_.c_str());
    DesktopTest::TearDown();
  }
  // The sample saved as name in the scratch folder, as the open document.
  void SavedAs(const std::string& name) {
    g_script.path = folder_ + name;
    ASSERT_EQ(SaveApplication(nullptr, nullptr), 1);
  }
  bool Exists(const std::string& path) {
    unsigned attributes = 0;
    return plat::CurrentEnv()->FileAttributes(path.c_str(), &attributes) == 0;
  }
  std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::string before_, folder_;
};

TEST_F(SaveTest, SaveAsWritesTheFileAndNamesTheDocument) {
  SavedAs("new.kwd");
  EXPECT_STREQ(szAppFile, "NEW.KWD");
  EXPECT_EQ(std::string(szAppFolder), Upper(folder_));
  EXPECT_EQ(layer.mainTitle, "Kandelwick - NEW.KWD");
  EXPECT_FALSE(fAppModified);
  EXPECT_TRUE(Exists(folder_ + "NEW.KWD"));
  EXPECT_FALSE(Exists(folder_ + "NEW.$$$")) << "the new file replaced its temporary";
  // Read back, it is the same application.
  const unsigned forms = FormCount(), fields = FieldCount();
  NewApplication();
  ASSERT_TRUE(OpenAppByName((folder_ + "NEW.KWD").c_str()));
  EXPECT_EQ(FormCount(), forms);
  EXPECT_EQ(FieldCount(), fields);
}

// Save of an untitled application is Save As; Cancel there changes nothing.
TEST_F(SaveTest, CancelledSaveAsChangesNothing) {
  g_script.choose = false;
  EXPECT_EQ(SaveApplication(szAppFile, szAppFolder), 0);
  EXPECT_EQ(g_script.saveAsked, 1);
  EXPECT_STREQ(szAppFile, "");
  EXPECT_TRUE(fAppModified);
  EXPECT_EQ(layer.mainTitle, "");
}

// A named document saves under its own name without a dialog; Save As to an
// existing file asks, and No keeps the old name and the other file.
TEST_F(SaveTest, ReplacingAnExistingFileIsAsked) {
  SavedAs("FIRST.KWD");
  fAppModified = true;
  EXPECT_EQ(SaveApplication(szAppFile, szAppFolder), 1);
  EXPECT_EQ(g_script.saveAsked, 1) << "Save does not ask for a name";
  WriteFileBytes(folder_ + "OTHER.KWD", "other");
  g_script.path = folder_ + "OTHER.KWD";
  g_script.exists = true;
  fAppModified = true;
  env.QueueAnswer(plat::kIdNo);
  EXPECT_EQ(SaveApplication(nullptr, nullptr), 0);
  ASSERT_FALSE(env.boxes().empty());
  EXPECT_EQ(env.boxes().back().id, 1500u);
  EXPECT_EQ(env.boxes().back().text, "Replace existing OTHER.KWD");
  EXPECT_STREQ(szAppFile, "FIRST.KWD");
  EXPECT_EQ(ReadFileBytes(folder_ + "OTHER.KWD"), "other");
  EXPECT_EQ(g_script.startName, "FIRST.KWD") << "the dialog starts on the document's name";
  EXPECT_EQ(g_script.startFolder, Upper(folder_));
  env.QueueAnswer(plat::kIdYes);
  EXPECT_EQ(SaveApplication(nullptr, nullptr), 1);
  EXPECT_STREQ(szAppFile, "OTHER.KWD");
  EXPECT_NE(ReadFileBytes(folder_ + "OTHER.KWD"), "other");
}

// A write that fails part-way leaves the old file as it was, the document
// unsaved, and the save question then keeps the application.
TEST_F(SaveTest, AFailedSaveKeepsTheOldFileAndTheWork) {
  SavedAs("LOAN.KWD");
  const std::string old = ReadFileBytes(folder_ + "LOAN.KWD");
  ASSERT_FALSE(old.empty());
  FieldEnterValue(FieldByName("Amount"), ValueFromText("90000"));
  fAppModified = true;
  for (const plat::FaultRule& fault :
       {plat::FaultRule{plat::FileOp::kWrite, 0, 1, 0, 10, ""}, plat::FaultRule{plat::FileOp::kReplace, 0, 1, 5, -1, ""},
        plat::FaultRule{plat::FileOp::kOpen, 0, 1, plat::kDosAccessDenied, -1, ""}}) {
    SCOPED_TRACE(static_cast<int>(fault.op));
    env.AddFault(fault);
    env.ClearBoxes();
    EXPECT_EQ(SaveApplication(szAppFile, szAppFolder), -1);
    env.ClearFaults();
    EXPECT_FALSE(env.boxes().empty()) << "the failure is shown";
    EXPECT_EQ(ReadFileBytes(folder_ + "LOAN.KWD"), old);
    EXPECT_FALSE(Exists(folder_ + "LOAN.$$$"));
    EXPECT_TRUE(fAppModified);
    EXPECT_STREQ(szAppFile, "LOAN.KWD");
  }
  env.AddFault({plat::FileOp::kWrite, 0, -1, plat::kDosWriteFault, -1, ""});
  env.QueueAnswer(plat::kIdYes);
  env.SetDefaultAnswer(plat::kIdOk);
  EXPECT_EQ(AskSaveChanges(), plat::kIdCancel) << "nothing saved: nothing may be discarded";
  env.ClearFaults();
  EXPECT_EQ(ReadFileBytes(folder_ + "LOAN.KWD"), old);
}

// The save question's three answers.
TEST_F(SaveTest, TheSaveQuestion) {
  SavedAs("Q.KWD");
  fAppModified = true;
  env.ClearBoxes();
  env.QueueAnswer(plat::kIdNo);
  EXPECT_EQ(AskSaveChanges(), plat::kIdNo);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].text, "Save changes to: Q.KWD");
  EXPECT_TRUE(fAppModified);
  env.QueueAnswer(plat::kIdCancel);
  EXPECT_EQ(AskSaveChanges(), plat::kIdCancel);
  EXPECT_TRUE(fAppModified);
  env.QueueAnswer(plat::kIdYes);
  EXPECT_EQ(AskSaveChanges(), plat::kIdYes);
  EXPECT_FALSE(fAppModified);
  // Untitled, the question names it so and Yes goes through Save As.
  szAppFile[0] = szAppFolder[0] = '\0';
  fAppModified = true;
  g_script.choose = false;
  env.ClearBoxes();
  env.QueueAnswer(plat::kIdYes);
  EXPECT_EQ(AskSaveChanges(), plat::kIdCancel) << "Save As cancelled";
  EXPECT_EQ(env.boxes()[0].text, "Save changes to: (Untitled)");
  EXPECT_EQ(g_script.saveAsked, 2);
}

// Open asks first about the changes, then reads the chosen file in place
// of the application.
TEST_F(SaveTest, OpenAsksThenReads) {
  SavedAs("ONE.KWD");
  Moniker extra = FieldCreate("Extra");
  FormAddField(MonikerListFirst(&mkFormRing), extra, 1, 1, 5, 1);
  fAppModified = true;
  g_script.path = folder_ + "ONE.KWD";
  env.QueueAnswer(plat::kIdCancel);
  EXPECT_FALSE(OpenAppFromDialog());
  EXPECT_EQ(g_script.openAsked, 0);
  EXPECT_TRUE(FieldIsValid(extra));
  env.QueueAnswer(plat::kIdNo);
  EXPECT_TRUE(OpenAppFromDialog());
  EXPECT_EQ(g_script.openAsked, 1);
  EXPECT_EQ(NameFind("Extra", NameKindField), 0u) << "the file's application, without the unsaved field";
  EXPECT_STREQ(szAppFile, "ONE.KWD");
  EXPECT_FALSE(fAppModified);
  g_script.choose = false;
  EXPECT_FALSE(OpenAppFromDialog());
  EXPECT_STREQ(szAppFile, "ONE.KWD");
}

}  // namespace
}  // namespace kwtest
