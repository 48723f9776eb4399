// The sample application: the file in samples/ is what the writer makes of
// it today, and filled in through its editors it concludes as it should.
#include <gtest/gtest.h>

#include <string>

#include "desktop/field_editor.h"
#include "desktop/forms_run.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/values/name_table.h"
#include "samples/loan_app.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/test_util.h"

namespace kwtest {
namespace {

using namespace kw;

// The file as checked in. The tests only read it; the fresh copy to compare with goes to a scratch
// folder.
const std::string kSample = std::string(KW_SAMPLES_DIR) + "/LOAN.KWD";

class SampleTest : public DesktopTest {
 protected:
  // Loads the sample as the current application. It returns void because the ASSERT macros leave
  // the function with a plain return.
  void Read() {
    plat::FileHandle file = plat::kNoFile;
    ASSERT_EQ(plat::CurrentEnv()->FileOpen(kSample.c_str(), plat::kAccessRead, plat::kShareDenyWrite,
                                           plat::kOpenExisting, &file),
              0);
    std::snprintf(szAppFile, sizeof szAppFile, "LOAN.KWD");
    const bool read = AppFileRead(file);
    // Closed before the result is asserted, so a failed read does not leave the file open.
    plat::CurrentEnv()->FileClose(file);
    ASSERT_TRUE(read);
  }
  // The name of the field whose editor is open, or an empty string when there is none. The tests
  // use it to follow which question comes next.
  std::string Asked() { return ValueTextOfName(gEditor.mkEditorField); }
  static std::string ValueTextOfName(Moniker field) {
    return field ? static_cast<const char*>(MonikerPtr(FieldGetName(field))) : "";
  }
  // Looks the name up as a field, which needs the application to be loaded already; FormNamed does
  // the same for forms.
  Moniker Named(const char* name) { return static_cast<Moniker>(NameEntryPtr(NameFind(name, NameKindField))->wValue); }
  Moniker FormNamed(const char* name) {
    return static_cast<Moniker>(NameEntryPtr(NameFind(name, NameKindForm))->wValue);
  }
};

// Compares whole files, so a change to the writer or to the sample's definition shows as soon as
// one byte differs.
TEST_F(SampleTest, TheFileIsWhatTheWriterWrites) {
  kwsample::BuildLoanApplication();
  const std::string path = ScratchDir() + "LOAN.KWD";
  std::snprintf(szAppFile, sizeof szAppFile, "LOAN.KWD");
  ASSERT_TRUE(AppFileSave(path.c_str()));
  EXPECT_TRUE(ReadFileBytes(path) == ReadFileBytes(kSample))
      << "samples/LOAN.KWD is out of date: write it again with make_samples samples (native tree)";
}

// Each case runs the application from loading to its decision. The empty strings mark answers that
// are not given: a 40 year term is declined before amount and income are entered, and the purpose
// "Other" with no further answer at all.
TEST_F(SampleTest, FilledInItConcludes) {
  struct Case {
    int purpose;  // index in the list: Home, Car, Education, Other
    const char* years;
    const char* amount;
    const char* income;
    const char* decision;
    const char* payment;
  } cases[] = {
      {0, "20", "100000", "90000", "Approved", "833.33"},
      {1, "5", "30000", "20000", "Declined: the payment is too high", "675"},
      {2, "40", "", "", "Declined: the term is over 30 years", ""},
      {3, "", "", "", "Declined: no loans for that purpose", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decision);
    Read();
    // Looked up anew in each round, since every case loads the application again and ends with
    // NewApplication.
    const Moniker loan = FormNamed("Loan"), applicant = FormNamed("Applicant");
    ShowOpenedApplication();
    EXPECT_EQ(Title(loan), "Loan (Goal)");
    ASSERT_EQ(Asked(), "Purpose");
    EXPECT_EQ(Title(applicant), "Applicant (Prompt)");
    ASSERT_EQ(Editor().kind, "list");
    EXPECT_EQ(Editor().items, (std::vector<std::string>{"Home", "Car", "Education", "Other"}));
    // The purpose is picked by its index in the list just checked; the later answers are typed as
    // text.
    Editor().selected = c.purpose;
    Enter();
    for (const char* answer : {c.years, c.amount, c.income}) {
      if (!*answer) break;
      Type(answer);
      Enter();
    }
    EXPECT_EQ(ValueText(Named("Decision")), c.decision);
    if (*c.payment) {
      EXPECT_EQ(ValueText(Named("Payment")), c.payment);
    }
    if (c.purpose == 0) {
      // The first payment's date needs the start date, asked next.
      ASSERT_EQ(Asked(), "Start Date");
      Type("3/1/1991");
      Enter();
      // The field holds a date as a count of days: March 1, 1991 is 33298, and 30 more make 33328.
      EXPECT_EQ(ValueText(Named("First Payment")), "33328");  // 30 days after March 1, 1991
      EXPECT_EQ(Asked(), "Decision");
      EXPECT_EQ(Editor().text, "Approved");
      EXPECT_EQ(Title(loan), "Loan (Complete)");
      EXPECT_FALSE(WindowOf(applicant).visible);
    }
    NewApplication();
  }
}

}  // namespace
}  // namespace kwtest
