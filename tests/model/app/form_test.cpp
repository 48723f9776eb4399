/*
 * Exercises forms from creation to deletion: default attributes, keyboard focus, completeness,
 * table columns and release. Each test starts with one empty form, stacks placements on it, sets
 * values, trees or attributes, then calls a form function and checks the focus, the global current
 * and edit fields, or the log in desktop.calls. A placement and its field are separate monikers:
 * value and tree belong to the field, while format, No Override and mkExtra belong to the
 * placement, and mkFocus holds a placement. The log keeps growing from setup on, so tests that
 * compare it exactly clear it first or count the setup calls in.
 */
#include "model/app/form.h"

#include <gtest/gtest.h>

#include "model/app/field.h"
#include "model/app/form_columns.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "tests/model/app/app_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

class FormTest : public AppTest {
 protected:
  // The base setup has to run first because FormCreate already needs the application state.
  // Creating and sizing this form also leaves entries in desktop.calls.
  void SetUp() override {
    AppTest::SetUp();
    form_ = FormCreate("Order");
    FormSetSize(form_, 60, 20);
  }
  // Gives back the placement, not the field; Field() leads from one to the other. A known name
  // reuses its field, so one field can be placed twice. Each call takes the next row, which keeps
  // the order of the calls equal to the order from top to bottom.
  Moniker Place(const char* name, unsigned format = FormatGeneral) {
    Moniker field = NameFind(name, NameKindField) ? F(name) : FieldCreate(name);
    Moniker p = FormAddField(form_, field, 1, ++row_, 10, 1);
    ObjectSetFormat(p, format);
    return p;
  }
  Moniker Field(Moniker placement) { return ObjectPtr(placement)->mkItem; }
  Moniker Focus() { return FormPtr(form_)->mkFocus; }
  Moniker form_ = 0;
  unsigned row_ = 0;
};

TEST_F(FormTest, CreationJoinsBothListsAndMakesTheWindow) {
  // The name was entered as "Order", so finding it as "ORDER" shows that the lookup ignores case.
  // The entry's wValue leads back to the form.
  EXPECT_EQ(form_, NameEntryPtr(NameFind("ORDER", NameKindForm))->wValue);
  Moniker second = FormCreate("Second");
  FormSetSize(second, 30, 8);
  EXPECT_EQ(2u, FormCount());
  Moniker firstNode = MonikerListFirst(&mkFormOrder);
  EXPECT_EQ(form_, static_cast<MonikerItemNode*>(MonikerPtr(firstNode))->mkItem);
  // The create entries carry the sizes given to FormSetSize, so the window is made there and not
  // in FormCreate. The first pair comes from SetUp.
  EXPECT_EQ((std::vector<std::string>{"create Order 60x20", "place Order", "create Second 30x8", "place Second"}),
            desktop.calls);
  EXPECT_EQ(30, FormPtr(second)->cxCells);
  EXPECT_NE(nullptr, FormPtr(second)->hWnd);
  EXPECT_EQ(0u, FormGetShowState(second));
  FormSetShowState(second, 2);
  EXPECT_EQ(2u, FormGetShowState(second));
  EXPECT_EQ(2, desktop.windows);
}

TEST_F(FormTest, ObjectsGetTheirDefaults) {
  Moniker p = Place("Qty");
  EXPECT_EQ(kObjectField, ObjectClassOf(p));
  // The border kind sits in wAttr from bit 12 up, beside the display flags in the lower bits.
  EXPECT_EQ(kObjDisplayName | (kBorderOutline << 12), ObjectPtr(p)->wAttr);
  EXPECT_EQ(desktop.fonts[0].get(), ObjectPtr(p)->pFont);
  EXPECT_EQ(p, Focus());
  EXPECT_TRUE(FieldIsOnForm(Field(p), form_));
  Moniker text = FormAddText(form_, "Title", 5, 1, 10, 1);
  EXPECT_EQ(kObjectText, ObjectClassOf(text));
  EXPECT_EQ(kObjDisplayName | (kBorderOutline << 12), ObjectPtr(text)->wAttr);
  // The last argument packs two numbers: (8 << 4) | 3 is 131, whose low four bits give format 3
  // and the bits above them 8 places.
  Moniker picture = FormAddPicture(form_, "A.WMF", 1, 5, 4, 4, (8 << 4) | 3);
  EXPECT_EQ(3u, ObjectFormat(picture));
  EXPECT_EQ(8u, ObjectPlaces(picture));
  EXPECT_EQ(nullptr, ObjectPtr(picture)->pFont);
  // Here the last argument, 7, comes back as the places alone; the format 1 does not come from the
  // caller.
  Moniker box = FormAddBox(form_, 1, 10, 4, 4, 7);
  EXPECT_EQ(1u, ObjectFormat(box));
  EXPECT_EQ(7u, ObjectPlaces(box));
  EXPECT_EQ(kBorderOutline, ObjectBorder(box));
  Moniker round = FormAddRoundBox(form_, 6, 10, 4, 4, 2);
  EXPECT_EQ(0u, ObjectBorder(round));
  // A line from (10, 8) to (20, 3) rises.
  Moniker line = FormAddLine(form_, 10, 8, 20, 3);
  // An object stores its top edge and extents, not two end points: y is the smaller of 8 and 3, cy
  // is 8 - 3 = 5 and cx is 20 - 10 = 10. That loses the direction, so format 1 records that the
  // line rises; the flat line below has format 0.
  EXPECT_EQ(3, ObjectPtr(line)->y);
  EXPECT_EQ(5, ObjectPtr(line)->cy);
  EXPECT_EQ(10, ObjectPtr(line)->cx);
  EXPECT_EQ(1u, ObjectFormat(line));
  Moniker flat = FormAddLine(form_, 1, 3, 9, 3);
  EXPECT_EQ(0u, ObjectFormat(flat));
  EXPECT_EQ(0, ObjectPtr(flat)->cy);
  EXPECT_EQ(p, Focus());  // only placements take the focus
}

TEST_F(FormTest, AFormWithoutPlacementsHasNoFocus) {
  Moniker other = FormCreate("Texts");
  FormSetSize(other, 40, 10);
  FormAddText(other, "a", 1, 1, 5, 1);
  FormAddBox(other, 1, 2, 5, 2, 0);
  // The ring of placements is empty here, so each key must end its search at once and leave
  // mkFocus at 0.
  for (unsigned key : {kKeyTab, kKeyShiftTab, 13u}) {
    FormMoveFocus(other, key);
    EXPECT_EQ(0, FormPtr(other)->mkFocus);
  }
  EXPECT_EQ(0, FormGetCurrentField(other));
  EXPECT_EQ(0, FormGetCurrentField(0));
}

TEST_F(FormTest, TabShiftTabAndEnter) {
  // Ring: P0 blank plain, P1 valued plain, P2 blank with tree, P3 blank No Override, P4 valued plain.
  Moniker p[5] = {Place("A"), Place("B"), Place("C"), Place("D"), Place("E")};
  FieldEnterValue(Field(p[1]), Val("1"));
  FieldEnterValue(Field(p[4]), Val("1"));
  FieldSetTree(Field(p[2]), TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("1"), Field(p[2])));
  // D has no tree either, so with No Override neither the user nor a conclusion can fill it, and
  // Enter must pass it by.
  ObjectPtr(p[3])->wAttr |= kObjNoOverride;
  struct Case {
    int from;
    unsigned key;
    int to;
  } cases[] = {
      {0, kKeyTab, 1},      {4, kKeyTab, 0},      {0, kKeyShiftTab, 4}, {2, kKeyShiftTab, 1},
      {0, 13, 2},           // next blank that can get a value: the tree field
      {2, 13, 0},           // P3 cannot (No Override), wraps to P0
      {1, 13, 2},
  };
  for (const Case& c : cases) {
    // Setting the focus directly makes each case independent of where the one before ended.
    FormPtr(form_)->mkFocus = p[c.from];
    FormMoveFocus(form_, c.key);
    EXPECT_EQ(p[c.to], Focus()) << c.from << " key " << c.key;
  }
}

TEST_F(FormTest, EnterFallsBackToFieldsWithoutTreeThenToTab) {
  Moniker p[3] = {Place("A"), Place("B"), Place("C")};
  for (Moniker x : p) FieldEnterValue(Field(x), Val("1"));
  // Every field has a value: the next one without tree and not No Override.
  FieldSetTree(Field(p[1]), TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("1"), Field(p[1])));
  // From A the search passes B, which has a tree, and stops at C.
  FormPtr(form_)->mkFocus = p[0];
  FormMoveFocus(form_, 13);
  EXPECT_EQ(p[2], Focus());
  // Every field valued and No Override: Enter behaves like Tab.
  for (Moniker x : p) ObjectPtr(x)->wAttr |= kObjNoOverride;
  FormPtr(form_)->mkFocus = p[0];
  FormMoveFocus(form_, 13);
  // B is reached although it has a tree, which shows that this last fallback tests nothing and
  // just takes the next placement.
  EXPECT_EQ(p[1], Focus());
}

TEST_F(FormTest, FirstEntryAndFirstNeeded) {
  Moniker p[4] = {Place("A"), Place("B"), Place("C"), Place("D")};
  // A is entered before B gets its tree, so this entry cannot compute B, which must still be blank
  // for the second search.
  FieldEnterValue(Field(p[0]), Val("1"));
  FieldSetTree(Field(p[1]), TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("+A"), Field(p[1])));
  ObjectPtr(p[2])->wAttr |= kObjNoOverride;
  // First entry: no value, no tree, not No Override: D.
  FormPtr(form_)->mkFocus = p[0];
  FormFocusFirstEntry(form_);
  EXPECT_EQ(p[3], Focus());
  // Moving the focus this way also makes the field both current and edited, so the globals must
  // follow mkFocus.
  EXPECT_EQ(Field(p[3]), mkCurrentField);
  EXPECT_EQ(Field(p[3]), mkEditField);
  // First needed: no value and (a tree or not No Override): B, starting at the focus.
  FormPtr(form_)->mkFocus = p[0];
  FormFocusFirstNeeded(form_);
  EXPECT_EQ(p[1], Focus());
  EXPECT_EQ(Field(p[1]), mkCurrentField);
  // With everything valued the focus stays.
  for (Moniker x : p) FieldEnterValue(Field(x), Val("2"));
  // Starting at C rather than A tells a focus that stays from one that falls back to the first
  // placement.
  FormPtr(form_)->mkFocus = p[2];
  FormFocusFirstNeeded(form_);
  EXPECT_EQ(p[2], Focus());
}

TEST_F(FormTest, CompletenessAndCurrentField) {
  Moniker a = Place("A"), b = Place("B");
  EXPECT_FALSE(FormIsComplete(form_));
  FieldEnterValue(Field(a), Val("1"));
  FieldEnterValue(Field(b), Val("2"));
  EXPECT_TRUE(FormIsComplete(form_));
  // The caller names a field, but the form stores the placement it finds for it; reading the
  // current field goes back the other way.
  FormSetCurrentField(form_, Field(b));
  EXPECT_EQ(Field(b), FormGetCurrentField(form_));
  EXPECT_EQ(b, FormFindPlacement(form_, Field(b)));
  FormSelectFirstField(form_);
  EXPECT_EQ(a, Focus());
}

TEST_F(FormTest, SelectingTheFirstFieldResynchronisesCheckItems) {
  Moniker tf = Place("Ok", FormatTrueFalse), boxes = Place("Pick", FormatCheckBoxes), plain = Place("Plain");
  FieldEnterValue(Field(tf), Val("Yes"));
  // 77 is no allocated moniker, so it is set back to 0 before the test ends and teardown could
  // take it for a real one.
  ObjectPtr(tf)->mkExtra = 77;  // the desktop's ring while shown
  ObjectPtr(plain)->mkExtra = 0;
  desktop.calls.clear();
  FormSelectFirstField(form_);
  EXPECT_EQ(std::vector<std::string>{"sync 77 Yes 9"}, desktop.calls);  // the ring-less boxes are left alone
  ObjectPtr(tf)->mkExtra = 0;
  (void)boxes;
}

using FormDeathTest = FormTest;

TEST_F(FormDeathTest, FocusOnAFieldNotOnTheFormIsAnInternalError) {
  Moniker stranger = FieldCreate("Stranger");
  // The failing call runs in a child process, so the form and the field are still intact for the
  // next check. The last argument is matched against the error output.
  EXPECT_EXIT(FormSetCurrentField(form_, stranger), ::testing::ExitedWithCode(1), "23-454");
  EXPECT_EXIT(FormAddField(0, stranger, 1, 1, 1, 1), ::testing::ExitedWithCode(1), "23-106");
}

TEST_F(FormTest, ColumnsOfATableMadeFromTheForm) {
  Moniker general = Place("Name");
  Moniker right = Place("Right");
  // Right alignment costs a quarter of the 8-unit cell, 2 units: (81 - 1 - 2) / 8 gives 9 whole
  // characters, and two lines of them make the 18 expected below.
  ObjectSetAlignment(right, 1);
  Moniker percent = Place("Share", FormatPercent);
  // A percentage is stored as a fraction, so two shown places need four in the column: 12.34% is
  // 0.1234. Currency keeps its 2.
  ObjectSetPlaces(percent, 2);
  Moniker currency = Place("Fee", FormatCurrency);
  ObjectSetPlaces(currency, 2);
  Place("When", FormatDateTime);
  Place("Ok", FormatTrueFalse);
  Place("Go", FormatButton);
  Moniker picture = Place("Phone", FormatPicture);
  // The picture's own length sets the column width: "(999) 999-9999" has 14 characters, whatever
  // the width of the placement.
  ObjectPtr(picture)->mkExtra = LocalStrToMoniker("(999) 999-9999");
  Moniker boxes = Place("Pick", FormatCheckBoxes);
  ObjectPtr(boxes)->mkExtra = 6;  // a ring whose longest text has 6 characters
  desktop.valueHeight = 33;       // two lines
  ColumnSpec* list = FormColumnList(form_);
  struct Want {
    const char* field;
    char type;
    unsigned width, decimals;
  } want[] = {
      {"Name", 'A', 20, 0},  // (81 - 1) / 8 = 10 characters, 2 lines
      {"Right", 'A', 18, 0}, // a further quarter cell of margin
      {"Share", 'N', 20, 4}, {"Fee", '$', 20, 2}, {"When", 'D', 20, 0}, {"Ok", 'L', 3, 0},
      {"Phone", 'A', 14, 0}, {"Pick", 'A', 6, 0},
  };
  ColumnSpec* c = list;
  for (const Want& w : want) {
    // Stops the test before a list that is too short is read through a null pointer.
    ASSERT_NE(nullptr, c) << w.field;
    EXPECT_EQ(F(w.field), c->mkField) << w.field;
    EXPECT_EQ(w.type, c->chType) << w.field;
    EXPECT_EQ(w.width, c->cchWidth) << w.field;
    EXPECT_EQ(w.decimals, c->cDecimals) << w.field;
    // The column name is left empty; mkField is what ties a column to its field.
    EXPECT_STREQ("", c->szName);
    c = c->pNext;
  }
  EXPECT_EQ(nullptr, c);  // the Button gave no column
  FormColumnListFree(list);
  // The number 6 only stands in for a ring and must not be left for teardown to release.
  ObjectPtr(boxes)->mkExtra = 0;
  (void)general;
}

TEST_F(FormTest, DeletingAllFormsReleasesWindowsAndStrings) {
  Moniker pic = Place("Pic", FormatPicture);
  // This string belongs to the placement, so deleting the form has to free it along with the text
  // and the picture name.
  ObjectPtr(pic)->mkExtra = LocalStrToMoniker("999");
  FormAddText(form_, "Text", 1, 15, 5, 1);
  FormAddPicture(form_, "A.BMP", 20, 1, 5, 5, 2);
  mkCurrentForm = mkEditForm = form_;
  desktop.calls.clear();
  // Fields first, as the application is cleared.
  FieldDeleteAll();
  FormDeleteAll();
  // The exact match also shows that deleting the fields touched no window, and that a form
  // releases its window's contents before destroying it.
  EXPECT_EQ((std::vector<std::string>{"release Order", "destroy Order"}), desktop.calls);
  EXPECT_EQ(0, desktop.windows);
  EXPECT_EQ(0, mkFormRing);
  EXPECT_EQ(0, mkFormOrder);
  EXPECT_EQ(0, mkCurrentForm);
  EXPECT_EQ(0u, FormCount());
  // The heaps are checked to hold nothing more when the test ends.
}

TEST_F(FormTest, FormatTests) {
  for (unsigned f = 0; f <= FormatButton; ++f) {
    // The expected answer is a range, so it depends on the order of the format constants: one
    // inserted between FormatFixed and FormatCurrency would count as having decimals.
    EXPECT_EQ(f >= FormatFixed && f <= FormatCurrency, FormatHasDecimals(f)) << f;
    EXPECT_EQ(f != FormatButton, FormatIsNotButton(f)) << f;
  }
}

}  // namespace
}  // namespace kwtest
