/*
 * Builds a small form application for each desktop test and takes it down again. SetUp connects
 * the model to the recording layer around a memory baseline, and TearDown frees the application
 * before comparing the heaps with that baseline. In between, the helpers create forms, fields,
 * placements and trees straight through the model, and drive the open editor through its fake
 * control. Model, shell and editor state is global, so TearDown also resets it for the next test.
 */
#include "tests/desktop/desktop_fixture.h"

#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/shell_state.h"
#include "model/app/app_file.h"
#include "model/formula/compiler.h"
#include "model/values/date_picture.h"
#include "model/app/field.h"
#include "model/app/field_undo.h"
#include "model/formula/functions.h"
#include "model/intl/intl.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"

namespace kwtest {

using namespace kw;

namespace {

// A compile error is a non-fatal failure that shows the text; the test goes on with whatever code
// came back.
Moniker Compiled(const char* text, bool condition) {
  std::uint16_t error = 0;
  Moniker code = condition ? CompileCondition(text, &error) : CompileFormula(text, &error);
  EXPECT_EQ(0, error) << text;
  return code;
}

}  // namespace

void DesktopTest::SetUp() {
  LockedModelTest::SetUp();
  gShell = ShellState();
  gShell.bMainActive = true;
  NameTableInit();
  FunctionsConnect();
  FieldConnectFormula();
  DatePicturesCompile(Intl().sShortDate, Intl().sLongDate);
  SetWindowLayer(&layer);
  // Taken after the name table and date pictures are set up, so what they hold is not counted as a
  // leak. Whatever is allocated from here on must be freed before TearDown compares.
  baseline_ = MemoryUsage();
  InstallFormDesktop();
  MakeDefaultFont();
  ScratchpadCreated();
  FormCompletenessChanged(0);
}

void DesktopTest::TearDown() {
  // The editor closes first, while its field and form still exist.
  EndFieldEditor(0);
  ApplicationFreeRecords();
  UndoClear();
  ResetEditor();
  FreeAllFonts();
  const MemoryCounters& now = MemoryUsage();
  EXPECT_EQ(baseline_.lMonikerUsage, now.lMonikerUsage) << "moniker heap left in use";
  EXPECT_EQ(baseline_.lLocalUsage, now.lLocalUsage) << "local heap left in use";
  EXPECT_EQ(baseline_.lDataMemory, now.lDataMemory) << "values left";
  EXPECT_EQ(baseline_.lCodeMemory, now.lCodeMemory) << "code left";
  SetFormDesktopOps(nullptr);
  SetFormFontOps(nullptr);
  SetWindowLayer(nullptr);
  mkCurrentForm = mkCurrentField = mkEditForm = mkEditField = 0;
  szAppFile[0] = szAppFolder[0] = '\0';
  fAppModified = false;
  Intl() = IntlSettings{};
  gShell = ShellState();
  LockedModelTest::TearDown();
}

Moniker DesktopTest::Form(const char* name, int cx, int cy) {
  Moniker form = FormCreate(name);
  FormSetSize(form, static_cast<std::uint16_t>(cx), static_cast<std::uint16_t>(cy));
  return form;
}

Moniker DesktopTest::Field(const char* name) { return FieldCreate(name); }

Moniker DesktopTest::Place(Moniker form, Moniker field, int x, int y, int cx, int cy, unsigned format, unsigned places) {
  Moniker p = FormAddField(form, field, x, y, cx, cy);
  ObjectSetFormat(p, format);
  ObjectSetPlaces(p, places);
  return p;
}

// For {"=1", "little"}, {"=2", "big"} the root asks the field, its first child concludes "little"
// and that child's sibling "big", in the order given.
void DesktopTest::Tree(Moniker goal, Moniker asked,
                       std::initializer_list<std::pair<const char*, const char*>> branches) {
  Moniker root = TreeNodeCreate(kTreeBranch, 0, 0, asked);
  Moniker last = 0;
  for (const auto& [condition, conclusion] : branches) {
    Moniker node = TreeNodeCreate(kTreeConclusion, Compiled(condition, true), Compiled(conclusion, false), goal);
    if (last)
      TreeNodePtr(last)->mkNextSibling = node;
    else
      TreeNodePtr(root)->mkFirstChild = node;
    last = node;
  }
  TreeNodeRegisterConditions(root);
  FieldSetTree(goal, root);
}

void DesktopTest::Formula(Moniker goal, const char* formula) {
  Moniker node = TreeNodeCreate(kTreeConclusion, 0, Compiled(formula, false), goal);
  FieldSetTree(goal, node);
}

FakeWindow& DesktopTest::Editor() {
  WinHandle c = layer.Control();
  EXPECT_TRUE(c) << "no editor control";
  // Stands in when no control is open, so the caller gets a valid reference after the failure is
  // recorded.
  static FakeWindow none;
  return c ? layer.Of(c) : none;
}

// A blank field and a stored empty text both give ""; FieldGetValue tells them apart.
std::string DesktopTest::ValueText(Moniker field) {
  Moniker v = FieldGetValue(field);
  return v ? ValueDisplayText(v, false, FormatGeneral, 0) : std::string();
}

// Only the control's text changes; the field keeps its value until the editor ends.
void DesktopTest::Type(const std::string& text) { Editor().text = text; }

void DesktopTest::Key(unsigned key, bool shift) { EndFieldEdit(key, shift); }

}  // namespace kwtest
