/*
 * Builds the loan application in memory: two forms with their texts and fields, the choices for
 * the purpose, and a decision tree for each computed field. Fields are found or created by name,
 * so forms and trees can mention them in any order and still share them. Trees are written as
 * nested calls of Branch, When and Conclude, which makes the inner nodes first and links them into
 * their parent afterwards.
 */
#include "samples/loan_app.h"

#include <initializer_list>
#include <utility>

#include "desktop/font_table.h"
#include "model/values/circular_list.h"
#include "model/formula/compiler.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/values/name_table.h"
#include "model/core/messages.h"
#include "model/app/tree.h"
#include "model/values/value.h"

namespace kwsample {
namespace {

using namespace kw;

// The texts are fixed in this source, so one that does not compile is reported as an internal
// error along with the compiler's error number.
Moniker Code(const char* text, bool condition) {
  std::uint16_t error = 0;
  Moniker code = condition ? CompileCondition(text, &error) : CompileFormula(text, &error);
  if (!code) InternalError(99, error);
  return code;
}

// The first mention of a name creates the field and later ones find it through the name table, so
// a misspelt name would quietly become a new field.
Moniker Field(const char* name) {
  Moniker entry = NameFind(name, NameKindField);
  return entry ? static_cast<Moniker>(NameEntryPtr(entry)->wValue) : FieldCreate(name);
}

Moniker Place(Moniker form, const char* name, unsigned x, unsigned y, unsigned cx, unsigned format = FormatGeneral,
              unsigned places = 0) {
  Moniker p = FormAddField(form, Field(name), x, y, cx, 1);
  ObjectSetFormat(p, format);
  ObjectSetPlaces(p, places);
  return p;
}

// A branch node asking asked, its branches in order.
Moniker Branch(const char* asked, std::initializer_list<Moniker> branches) {
  Moniker node = TreeNodeCreate(kTreeBranch, 0, 0, Field(asked));
  // Holds the tail of the chain: the first branch hangs from the node, each later one from its
  // predecessor. Their order matters, as "Otherwise" is written last.
  Moniker last = 0;
  for (Moniker b : branches) {
    if (last)
      TreeNodePtr(last)->mkNextSibling = b;
    else
      TreeNodePtr(node)->mkFirstChild = b;
    last = b;
  }
  // Comes after the linking, when the branches hang from the node and already carry the conditions
  // When gave them.
  TreeNodeRegisterConditions(node);
  return node;
}

// A branch (under a branch node) whose condition leads to node.
Moniker When(const char* condition, Moniker node) {
  // The condition is stored on the node it leads to, and that same node is returned, so When can
  // wrap a conclusion or a whole subtree.
  TreeNodePtr(node)->mkCondition = Code(condition, true);
  return node;
}

// The conclusion is compiled as a formula, not as a condition; goal names the field it concludes.
Moniker Conclude(const char* goal, const char* conclusion) {
  return TreeNodeCreate(kTreeConclusion, 0, Code(conclusion, false), Field(goal));
}

void Text(Moniker form, const char* text, unsigned x, unsigned y, unsigned cx, unsigned cy, FontEntry* font,
          unsigned alignment) {
  Moniker t = FormAddText(form, text, x, y, cx, cy);
  ObjectPtr(t)->pFont = font;
  ObjectSetBorder(t, 0);
  ObjectSetAlignment(t, alignment);
}

void ValueList(const char* field, std::initializer_list<const char*> texts) {
  LocalValueNode* list = nullptr;
  for (const char* t : texts) {
    auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
    node->mkValue = ValueFromString(t);
    // Takes the address of list because the first append has to set the head; the choices keep the
    // order given.
    LocalListAppend(&list, node);
  }
  FieldSetValueList(Field(field), list);
}

}  // namespace

void BuildLoanApplication() {
  FontEntry* title = FindOrCreateFont(nullptr, "Tms Rmn", 14, kFontBold);
  FontEntry* label = FindOrCreateFont(nullptr, "Helv", 10, kFontBold);

  // The goal form comes first in the stack.
  Moniker loan = FormCreate("Loan");
  FormSetSize(loan, 60, 15);
  Moniker applicant = FormCreate("Applicant");
  FormSetSize(applicant, 50, 11);

  FormAddRoundBox(loan, 2, 1, 57, 3, 7);
  Text(loan, "Loan Decision", 3, 2, 55, 1, title, 2);
  Moniker decision = Place(loan, "Decision", 3, 5, 55);
  ObjectPtr(decision)->pFont = label;
  // Replaces only the top four bits with 8 and keeps the other twelve: 0x1234 becomes 0x8234.
  ObjectPtr(decision)->wAttr = static_cast<std::uint16_t>((ObjectPtr(decision)->wAttr & 0x0FFF) | (8u << 12));
  Place(loan, "Rate", 3, 7, 26, FormatPercent, 2);
  Place(loan, "Payment", 31, 7, 27, FormatCurrency, 2);
  Place(loan, "First Payment", 3, 9, 40, FormatDateTime, 2);
  FormAddLine(loan, 3, 11, 58, 11);
  Text(loan, "Press Enter to answer each question; Tab and Shift+Tab move between fields.", 3, 12, 55, 2, nullptr, 0);

  Text(applicant, "About the loan", 2, 1, 46, 1, label, 0);
  Place(applicant, "Purpose", 2, 3, 34, FormatSelectionList);
  Place(applicant, "Amount", 2, 4, 34, FormatCurrency, 2);
  Place(applicant, "Years", 2, 5, 20);
  Place(applicant, "Income", 2, 6, 34, FormatCurrency, 2);
  Place(applicant, "Start Date", 2, 8, 34, FormatDateTime, 0);
  FormAddBox(applicant, 1, 10, 48, 1, 8);

  // The tree conditions below compare against these very words. Renaming "Other" here alone would
  // send it down the "Otherwise" branch of the decision instead of declining it.
  ValueList("Purpose", {"Home", "Car", "Education", "Other"});

  // The rate by purpose; the monthly payment; the first payment a month on.
  FieldSetTree(Field("Rate"), Branch("Purpose", {When("=\"Home\"", Conclude("Rate", "0.05")),
                                                 When("=\"Car\"", Conclude("Rate", "0.07")),
                                                 When("=\"Education\"", Conclude("Rate", "0.04")),
                                                 When("Otherwise", Conclude("Rate", "0.09"))}));
  // Interest is simple, not compounded: 12000 over 2 years at 0.05 is 12000*1.1/24, a payment of
  // 550.
  FieldSetTree(Field("Payment"), Conclude("Payment", "+@ROUND(Amount*(1+Rate*Years)/(Years*12),2)"));
  // A month is counted as 30 days. The quotes hold together a field name that contains a space.
  FieldSetTree(Field("First Payment"), Conclude("First Payment", "+'Start Date'+30"));

  // The decision: over the purpose, the term, and the payment against the income.
  Moniker afford = Branch("Payment", {When("<=Income*0.35/12", Conclude("Decision", "Approved")),
                                      When("Otherwise", Conclude("Decision", "Declined: the payment is too high"))});
  // A term of exactly 30 years is not over the limit and goes on to the payment test.
  Moniker term = Branch("Years", {When(">30", Conclude("Decision", "Declined: the term is over 30 years")),
                                  When("Otherwise", afford)});
  // Traced for a "Home" loan of 12000 over 2 years with an income of 24000: the purpose is not
  // "Other", 2 is not over 30, and the payment of 550 is within 24000*0.35/12, which is 700, so
  // the decision is "Approved".
  FieldSetTree(Field("Decision"),
               Branch("Purpose", {When("=\"Other\"", Conclude("Decision", "Declined: no loans for that purpose")),
                                  When("Otherwise", term)}));
}

}  // namespace kwsample
