// The picture mask and the picture editor over the recording window layer:
// a table of pictures, what is typed and what is stored; the editing keys;
// and the values the editor must never lose.
#include "desktop/picture_editor.h"

#include <gtest/gtest.h>

#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/picture_mask.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/values/value.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

constexpr unsigned kHome = 0x24, kEnd = 0x23, kInsert = 0x2D, kDelete = 0x2E;

TEST(PictureMaskTest, CompilesPositionsSlotsAndTemplates) {
  struct Case {
    const char* picture;
    int positions, slots;
    const char* templ;
  };
  const Case cases[] = {
      {"(###) ###-####", 14, 10, "(___) ___-____"},
      {"&&-###", 6, 5, "__-___"},
      {";##", 2, 1, "#_"},
      {"*###", 3, 3, "___"},
      {"[?]{@},!", 3, 3, "___"},
      {"ab;", 2, 0, "ab"},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const PictureMask m = CompilePicture(c.picture);
    EXPECT_EQ(m.nLength, c.positions);
    int slots = 0;
    for (char l : m.literal) slots += l == 0;
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(PictureTemplateText(c.picture), c.templ);
  }
}

TEST(PictureMaskTest, CharacterClasses) {
  const PictureMask m = CompilePicture("#?&@!-");
  struct Case {
    int position;
    unsigned char c;
    bool fits;
  };
  const Case cases[] = {{0, '7', true},  {0, 'a', false}, {1, 'a', true},  {1, 0xC9, true}, {1, 0xD7, false},
                        {1, '1', false}, {2, 'z', true},  {3, ' ', true},  {4, '%', true},  {5, '-', true},
                        {5, '+', false}, {3, 0x16, false}, {3, '\t', false}, {4, 0x7F, false}};
  for (const Case& c : cases) EXPECT_EQ(PictureFits(m, c.position, c.c), c.fits) << c.position << " " << int(c.c);
}

class PictureEditorTest : public DesktopTest {
 protected:
  // A Picture placement of field P (cx cells) with picture on a fresh form,
  // its editor open.
  void Open(const char* picture, int cx = 30) {
    if (form_) {
      EndFieldEditor(0);
      ApplicationFreeRecords();
      mkCurrentForm = mkCurrentField = mkEditForm = mkEditField = 0;
    }
    form_ = Form("F", 40, 10);
    field_ = Field("P");
    placement_ = Place(form_, field_, 2, 2, cx, 1, FormatPicture);
    ObjectPtr(placement_)->mkExtra = LocalStrToMoniker(picture);
    Place(form_, Field("Next"), 2, 4, 20, 1);
    OpenAgain();
  }
  void OpenAgain() {
    GoToField("P");
    ASSERT_EQ(gEditor.kind, EditorKind::kPicture);
  }
  void TypeChars(const std::string& s) {
    for (char c : s) PictureEditorChar(static_cast<unsigned char>(c));
  }
  // A key on the control; the editor ends when the key ends it.
  void PressKey(unsigned key) {
    if (const unsigned end = PictureEditorKey(key, false, false)) EndFieldEdit(end, false);
  }
  void Select(int s, int e) {
    layer.Of(layer.Control()).selStart = s;
    layer.Of(layer.Control()).selEnd = e;
  }
  std::string Shown() { return Editor().text; }
  Moniker form_ = 0, field_ = 0, placement_ = 0;
};

// What is typed into a picture and what Tab stores: always a text, with
// its literals and its upper-case slots.
TEST_F(PictureEditorTest, PictureStringTable) {
  struct Row {
    const char* picture;
    const char* typed;
    const char* stored;
    int beeps;
  };
  const Row rows[] = {
      {"(###) ###-####", "5551234567", "(555) 123-4567", 0},
      {"&&-###", "ab123", "AB-123", 0},
      {";##", "5", "#5", 0},
      {"*###", "007", "007", 0},
      {"###", "1a23", "123", 1},
      {"?""?-!!", "xyzw", "xy-ZW", 0},
      {"@@@", "a b", "a b", 0},
      {"?#", "\xC9" "4", "\xC9" "4", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.picture);
    Open(r.picture);
    const int before = env.beeps();
    TypeChars(r.typed);
    EXPECT_EQ(Shown(), r.stored);
    PressKey(kVkTab);
    EXPECT_EQ(gEditor.mkEditorField, FieldByName("Next"));
    const Moniker v = FieldGetValue(field_);
    ASSERT_NE(v, 0u);
    EXPECT_EQ(ValueTextOf(v), r.stored);
    EXPECT_EQ(ValueDisplayText(v, false, FormatGeneral, 0), r.stored) << "stored as a text";
    EXPECT_EQ(env.beeps() - before, r.beeps);
  }
}

TEST_F(PictureEditorTest, EmptyFieldShowsTheTemplateAndTypingFillsSlots) {
  Open("(###) ###-####");
  EXPECT_EQ(Shown(), "(___) ___-____");
  EXPECT_EQ(Editor().selStart, 1) << "the caret on the first slot";
  TypeChars("55");
  EXPECT_EQ(Shown(), "(55_) ___-____");
  EXPECT_EQ(Editor().selStart, 3);
  TypeChars("5");
  EXPECT_EQ(Editor().selStart, 6) << "past the literals";
}

TEST_F(PictureEditorTest, InsertModeShiftsAndRefusesWhenFull) {
  Open("###");
  TypeChars("12");
  PressKey(kHome);
  TypeChars("9");
  EXPECT_EQ(Shown(), "912");
  const int before = env.beeps();
  PressKey(kHome);
  TypeChars("8");
  EXPECT_EQ(Shown(), "912") << "full: nothing moves";
  EXPECT_EQ(env.beeps() - before, 1);
  PressKey(kInsert);  // overwrite
  PressKey(kHome);
  TypeChars("8");
  EXPECT_EQ(Shown(), "812");
}

TEST_F(PictureEditorTest, DeletingShiftsOnlyWhereCharactersFit) {
  Open("###-###");
  TypeChars("123456");
  Select(1, 2);
  PressKey(kDelete);
  EXPECT_EQ(Shown(), "134-56_");
  PressKey(kEnd);
  EXPECT_EQ(Editor().selStart, 6);
  PictureEditorChar('\b');
  EXPECT_EQ(Shown(), "134-5__");

  Open("#@");
  TypeChars("1x");
  const int before = env.beeps();
  PressKey(kHome);
  PressKey(kDelete);  // x cannot move into a digit slot
  EXPECT_EQ(Shown(), "1x");
  EXPECT_EQ(env.beeps() - before, 1);
}

// Cut, Clear and control characters go through the mask too.
TEST_F(PictureEditorTest, ClipboardAndControlCharactersCannotBreakTheMask) {
  Open("###-###");
  TypeChars("123456");
  Select(2, 5);  // "3-4"
  PictureEditorDeleteSelection();
  EXPECT_EQ(Shown(), "125-6__");
  const int before = env.beeps();
  for (unsigned char c : {0x16, 0x18, 0x1A, 0x03}) PictureEditorChar(c);
  EXPECT_EQ(Shown(), "125-6__");
  EXPECT_EQ(env.beeps() - before, 4);
  Select(0, 7);
  TypeChars("7");  // replaces the selection
  EXPECT_EQ(Shown(), "7__-___");
}

TEST_F(PictureEditorTest, IncompleteValuesAreNeverStored) {
  Open("###");
  TypeChars("12");
  PressKey(kVkTab);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].id, 3050u);
  EXPECT_EQ(gEditor.mkEditorField, field_) << "the editor stays open";
  PressKey(kVkReturn);
  EXPECT_EQ(env.boxes().size(), 2u);
  PictureEditorChar(0x1B);  // Esc: back to the start text
  EXPECT_EQ(Shown(), "___");
  TypeChars("4");
  EndFieldEditor(0);  // a click elsewhere: nothing partial
  EXPECT_EQ(FieldGetValue(field_), 0u);
  EXPECT_FALSE(fAppModified);
}

TEST_F(PictureEditorTest, TabOnAnEmptyBlankFieldStoresNothingEnterAnEmptyText) {
  Open("##");
  PressKey(kVkTab);
  EXPECT_EQ(FieldGetValue(field_), 0u);
  OpenAgain();
  PressKey(kVkReturn);
  ASSERT_NE(FieldGetValue(field_), 0u);
  EXPECT_EQ(ValueText(field_), "");
}

// A value the picture cannot hold shows the editor empty, and stays when
// the editor closes without an edit.
TEST_F(PictureEditorTest, AValueThatDoesNotFitIsKept) {
  Open("###");
  EndFieldEditor(0);
  FieldEnterValue(field_, ValueFromString("hello"));
  for (unsigned key : {kEndTab, 0u, kEndEnter}) {
    SCOPED_TRACE(key);
    OpenAgain();
    EXPECT_EQ(Shown(), "___");
    EndFieldEditor(key);
    EXPECT_EQ(ValueText(field_), "hello");
  }
  OpenAgain();
  TypeChars("123");  // an edit replaces it
  PressKey(kVkTab);
  EXPECT_EQ(ValueText(field_), "123");
}

// A placement narrower than its picture shows what fits; a full value stays
// full, an edited one can no longer be completed.
TEST_F(PictureEditorTest, ANarrowPlacementNeverEmptiesAFullValue) {
  Open("(###) ###-####", 10);
  ASSERT_LT(PictureVisible(), 14);
  EndFieldEditor(0);
  FieldEnterValue(field_, ValueFromString("(555) 123-4567"));
  OpenAgain();
  EXPECT_EQ(Shown(), std::string("(555) 123-4567").substr(0, PictureVisible()));
  PressKey(kVkTab);
  EXPECT_EQ(ValueText(field_), "(555) 123-4567");
  EXPECT_TRUE(env.boxes().empty());
  OpenAgain();
  PressKey(kEnd);
  PictureEditorChar('\b');
  PressKey(kVkTab);
  EXPECT_EQ(env.boxes().size(), 1u) << "the hidden slots cannot be filled";
  EndFieldEditor(0);
  EXPECT_EQ(ValueText(field_), "(555) 123-4567");
}

// A field value concluded elsewhere reaches the open editor.
TEST_F(PictureEditorTest, ARepaintedValueReloadsTheEditor) {
  Open("##");
  FieldEnterValue(field_, ValueFromString("42"));
  EXPECT_EQ(Shown(), "42");
  PressKey(kVkTab);
  EXPECT_EQ(ValueText(field_), "42");
}

}  // namespace
}  // namespace kwtest
