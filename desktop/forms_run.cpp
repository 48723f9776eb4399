/*
 * Runs the forms of an application: puts them in front or hides them, keeps titles and
 * completeness flags current, and carries out the commands that resume, clear, select and
 * calculate. The forms share mkFormRing, whose first entry is the form shown last, and
 * mkFormOrder, from which the ring is rebuilt. The commands share a path: the field editor is
 * closed, values or forms change, completeness is updated, a current form and field are picked,
 * and the editor opens again. Field controls exist only for shown forms and are kept in their
 * placements. Loading and discarding an application also pass through here.
 */
#include "desktop/forms_run.h"

#include <unordered_set>
#include <vector>

#include "desktop/button_field.h"
#include "desktop/check_items.h"
#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/form_geometry.h"
#include "desktop/placement_look.h"
#include "desktop/shell_state.h"
#include "desktop/link_hooks.h"
#include "desktop/tree_tool.h"
#include "links/link_registry.h"
#include "desktop/window_layer.h"
#include "model/app/app_file.h"
#include "model/values/circular_list.h"
#include "model/values/date_picture.h"
#include "model/app/field.h"
#include "model/app/field_undo.h"
#include "model/app/form.h"
#include "model/app/goal_seek.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/formula/scanner.h"
#include "model/app/tree.h"
#include "resources/string_table.h"

namespace kw {
namespace {

// Passed to InternalError along with a second number that tells the failing checks in this module
// apart.
constexpr int kModule = 60;

// Forms whose fields changed since their completeness was last computed.
std::unordered_set<Moniker> g_changed;
// Starts true so that the first UpdateFormCompleteness computes every form. While it is true,
// g_changed need not be filled.
bool g_allChanged = true;

// Null for no form and for a form without a window, so callers test the result before using it.
WinHandle WindowOf(Moniker form) { return form ? FormPtr(form)->hWnd : nullptr; }

// A copy of the ring, front form first. Callers hide, reorder or retitle forms while they loop,
// which would disturb a walk over the live list.
std::vector<Moniker> FormsInRing() {
  std::vector<Moniker> forms;
  for (Moniker f = MonikerListFirst(&mkFormRing); f; f = MonikerListNext(&mkFormRing, f)) forms.push_back(f);
  return forms;
}

bool IsShown(Moniker form) { return FormGetShowState(form) != kShowHidden; }

void InvalidateCaptionOf(Moniker form) {
  if (WinHandle w = WindowOf(form)) Windows().InvalidateCaption(w);
}

// Every form hidden with its focus on its first field, and the ring in the
// order of the stack.
void HideAllAndRestack() {
  // Hiding comes before the ring is emptied, because FormsInRing finds the forms through it.
  // FormHide also clears mkCurrentForm when it meets the current form, so FormShow later takes its
  // full path.
  for (Moniker form : FormsInRing()) {
    if (IsShown(form)) FormHide(form);
    FormSelectFirstField(form);
  }
  // The nodes of mkFormOrder only refer to forms through mkItem, while the ring holds the form
  // monikers themselves. The order is collected first, then the ring is drained and refilled from
  // it.
  std::vector<Moniker> order;
  for (Moniker n = MonikerListFirst(&mkFormOrder); n; n = MonikerListNext(&mkFormOrder, n))
    order.push_back(static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem);
  while (MonikerListPopFirst(&mkFormRing)) {
  }
  for (Moniker form : order) MonikerListAppend(&mkFormRing, form);
}

// The goal form of the stack shown, or no current form without one.
void ShowGoalForm() {
  Moniker first = MonikerListFirst(&mkFormOrder);
  if (first)
    FormShow(static_cast<MonikerItemNode*>(MonikerPtr(first))->mkItem, kShowGoal);
  else
    mkCurrentForm = 0;
}

// The clearing rule: a field the user overrode is computed again; a field
// that has no other source than the user (or that a cycle concluded) is
// reset; values computed by trees, read from links and of buttons stay.
// True when the field was reset.
bool ClearField(Moniker field) {
  // An override is tested first, so an overridden field is never reset here, even if it is also
  // concluded. False tells the caller not to show the value itself.
  if (FieldHasFlag(field, FF_OVERRIDE)) {
    FieldRecalculate(field);
    return false;
  }
  const FieldRec* f = FieldPtr(field);
  // For example, a field with a tree and FF_CONCLUDED is reset, the same field without the flag
  // keeps its value, and a plain field with no tree, link or button flag is reset.
  const bool concluded = f->wFlags & FF_CONCLUDED;
  const bool userOnly = !f->mkTree && !(f->wFlags & (FF_LINKVALUE | FF_BUTTON));
  if (!concluded && !userOnly) return false;
  FieldResetValue(field);
  return true;
}

// The command ends: the editor reopens on the current field.
void AfterCommand() { BeginFieldEdit(); }

// The first field to ask from the current form's focus.
void AskFromCurrentForm() {
  // The focus decides where asking starts. FieldEvaluate may answer with another field, and that
  // one becomes current.
  FormFocusFirstNeeded(mkCurrentForm);
  if (mkCurrentField) mkCurrentField = FieldEvaluate(mkCurrentField);
}

}  // namespace

std::string FormTitle(Moniker form) {
  std::string title = static_cast<const char*>(MonikerPtr(FormGetName(form)));
  // The goal suffix is the default. A prompt wins over completeness, so a complete form shown as a
  // prompt still reads as a prompt.
  unsigned id = 1510;
  if (FormGetShowState(form) == kShowPrompt)
    id = 2900;
  else if (FormPtr(form)->wFlags & kFormComplete)
    id = 2901;
  char suffix[40] = "";
  StringLoad(id, suffix, sizeof suffix);
  return title + suffix;
}

void RetitleForm(Moniker form) {
  WinHandle w = WindowOf(form);
  if (!w) return;
  Windows().SetTitle(w, FormTitle(form).c_str());
  Windows().InvalidateCaption(w);
}

void FormShow(Moniker form, unsigned state) {
  if (!form) InternalError(kModule, 60);
  const Moniker front = MonikerListFirst(&mkFormRing);
  // The short path avoids raising the window and rebuilding the ring. It needs a current form, so
  // after FormHide has cleared mkCurrentForm even the front form is shown in full.
  if (mkCurrentForm && form == front && IsShown(form)) {
    // Already in front: only a prompt asked to become the goal changes.
    if (FormGetShowState(form) != state) {
      FormSetShowState(form, state);
      RetitleForm(form);
    }
    return;
  }
  mkCurrentForm = form;
  // The previous front form loses its place, so its title bar is repainted as well.
  InvalidateCaptionOf(front);
  // This must come before the state is set: afterwards IsShown would be true and a hidden form
  // would get no controls.
  if (!IsShown(form)) CreateFormControls(form);
  FormSetShowState(form, state);
  RetitleForm(form);
  if (WinHandle w = WindowOf(form)) Windows().ShowOnTop(w);
  // Removing before pushing keeps the form in the ring once. With the ring A, B, C, showing C
  // gives C, A, B.
  MonikerListRemove(&mkFormRing, form);
  MonikerListPushFront(&mkFormRing, form);
}

// Unlike HideShownForms, this changes the show state, so ShowShownForms will not bring the form
// back. If it was current, no form is current afterwards.
void FormHide(Moniker form) {
  if (!form) InternalError(kModule, 70);
  FormSetShowState(form, kShowHidden);
  if (WinHandle w = WindowOf(form)) Windows().Hide(w);
  ReleaseFormControls(form);
  if (mkCurrentForm == form) mkCurrentForm = 0;
}

namespace {

std::vector<Moniker> FieldPlacements(Moniker form) {
  std::vector<Moniker> placements;
  Moniker objects = FormPtr(form)->mkObjects;
  for (Moniker o = MonikerListFirst(&objects); o; o = MonikerListNext(&objects, o))
    if (ObjectClassOf(o) == kObjectField) placements.push_back(o);
  return placements;
}

bool HasControl(unsigned format) {
  return format == FormatCheckBoxes || format == FormatTrueFalse || format == FormatButton;
}

void CreateFieldControl(Moniker form, WinHandle parent, Canvas& canvas, Moniker placement) {
  const unsigned format = ObjectFormat(placement);
  // A nonzero mkExtra means the control exists already. This makes CreateFormControls harmless to
  // call again on a form that has its controls.
  if (!HasControl(format) || ObjectPtr(placement)->mkExtra) return;
  // The rectangle takes in the form's scroll position at this moment, so the control is made where
  // the placement is currently seen.
  const PixRect rect = ObjectPixels(placement, FormPtr(form)->xScroll, FormPtr(form)->yScroll);
  const PlacementLook look = LookOf(placement);
  const Moniker field = ObjectPtr(placement)->mkItem;
  std::uintptr_t control = 0;
  if (format == FormatCheckBoxes)
    control = RingWord(CreateCheckItems(canvas, field, look.displayName, look.font, rect, look.alignment,
                                        look.lineStyle));
  else if (format == FormatTrueFalse)
    control = RingWord(CreateTrueFalseItem(canvas, field, look.displayName, look.font, rect));
  else
    control = reinterpret_cast<std::uintptr_t>(CreateButtonControl(parent, field, rect));
  ObjectPtr(placement)->mkExtra = control;
}

// The format decides how the control word is freed: as a window for a button, as a ring of check
// items otherwise. It must therefore still be the format the control was created with.
void ReleaseFieldControl(Moniker placement) {
  const unsigned format = ObjectFormat(placement);
  const std::uintptr_t control = ObjectPtr(placement)->mkExtra;
  if (!HasControl(format) || !control) return;
  // Cleared before the control is destroyed, so that nothing running meanwhile finds a stale
  // handle in the placement.
  ObjectPtr(placement)->mkExtra = 0;
  if (format == FormatButton)
    Windows().DestroyWindow(reinterpret_cast<WinHandle>(control));
  else
    FreeCheckItems(RingOf(control));
}

}  // namespace

// A shown form's check items and buttons live in their placements' control
// words (pictures load with the picture files).
void CreateFormControls(Moniker form) {
  if (!form) InternalError(kModule, 80);
  WinHandle w = WindowOf(form);
  if (!w) return;
  std::unique_ptr<Canvas> canvas = Windows().OpenCanvas(w);
  for (Moniker p : FieldPlacements(form)) CreateFieldControl(form, w, *canvas, p);
}

void ReleaseFormControls(Moniker form) {
  if (!form) InternalError(kModule, 84);
  for (Moniker p : FieldPlacements(form)) ReleaseFieldControl(p);
}

// Only marks the work. Once every form is marked, single forms need not be added.
void FormCompletenessChanged(Moniker form) {
  if (!form)
    g_allChanged = true;
  else if (!g_allChanged)
    g_changed.insert(form);
}

void UpdateFormCompleteness() {
  const bool all = g_allChanged;
  for (Moniker form : FormsInRing()) {
    if (!all && !g_changed.count(form)) continue;
    const bool complete = FormIsComplete(form);
    FormRec* f = FormPtr(form);
    // Only a real change goes further, so unchanged titles are not redrawn. A hidden form gets its
    // new flag without a title, since FormShow retitles it when it appears.
    if (complete == ((f->wFlags & kFormComplete) != 0)) continue;
    f->wFlags = static_cast<std::uint16_t>(complete ? f->wFlags | kFormComplete : f->wFlags & ~kFormComplete);
    if (IsShown(form)) RetitleForm(form);
  }
  g_changed.clear();
  g_allChanged = false;
}

void ShowShownForms() {
  for (Moniker form : FormsInRing()) {
    if (!IsShown(form)) continue;
    if (WinHandle w = WindowOf(form)) Windows().ShowNormal(w);
    CreateFormControls(form);
  }
}

// The show states stay as they are; only windows and controls go. ShowShownForms uses those states
// to restore the same forms.
void HideShownForms() {
  for (Moniker form : FormsInRing()) {
    if (!IsShown(form)) continue;
    if (WinHandle w = WindowOf(form)) Windows().Hide(w);
    ReleaseFormControls(form);
  }
}

void FormMakeFirstCurrent() {
  // All four are cleared first, so when no form is shown as goal there is no current form or
  // field. Forms shown as prompts are passed over.
  mkCurrentForm = mkEditForm = mkEditField = mkCurrentField = 0;
  for (Moniker form : FormsInRing()) {
    if (FormGetShowState(form) != kShowGoal) continue;
    mkCurrentForm = mkEditForm = form;
    mkEditField = mkCurrentField = FormGetCurrentField(form);
    return;
  }
}

Moniker FindShownFormWithField(Moniker field) {
  std::vector<Moniker> holding;
  Moniker forms = FieldPtr(field)->mkForms;
  for (Moniker n = MonikerListFirst(&forms); n; n = MonikerListNext(&forms, n))
    holding.push_back(static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem);
  if (holding.empty()) return 0;
  // With a single form there is no choice to make, so it is returned even when hidden. Callers
  // show it themselves if they need it.
  if (holding.size() == 1) return holding.front();
  const std::unordered_set<Moniker> holds(holding.begin(), holding.end());
  Moniker first = 0;
  // With several forms the frontmost shown one wins, otherwise the first hidden one in the ring.
  // If the ring is A (hidden), B (shown) and both hold the field, B is returned.
  for (Moniker form : FormsInRing()) {
    if (!holds.count(form)) continue;
    if (IsShown(form)) return form;
    if (!first) first = form;
  }
  return first;
}

void GoToField(const char* name) {
  EndFieldEditor(0);
  const Moniker field = FieldByName(name);
  const Moniker form = FindShownFormWithField(field);
  // Set before FormShow, whose short path for a form already in front returns without assigning
  // it. A field on no form leaves it 0, and the editor is still begun on the field.
  mkCurrentForm = form;
  if (form) {
    FormShow(form, kShowGoal);
    FormSetCurrentField(form, field);
  }
  mkEditForm = mkCurrentForm;
  mkEditField = mkCurrentField = field;
  BeginFieldEditor(field);
}

// Goal forms on the way stay shown. With the ring P1 (prompt), G (goal), P2 (prompt) and P2 given,
// only P1 is hidden. If the form is not in the ring, every prompt form is hidden.
void HidePromptFormsBefore(Moniker form) {
  std::vector<Moniker> before;
  for (Moniker f : FormsInRing()) {
    if (f == form) break;
    if (FormGetShowState(f) == kShowPrompt) before.push_back(f);
  }
  for (Moniker f : before) FormHide(f);
}

void TreesEvaluatePending() {
  // Button fields are left out even when they have a tree. Each field is checked again just before
  // its turn, as an earlier tree may have changed it.
  std::vector<Moniker> goals;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    if (FieldPtr(f)->mkTree && !FieldHasFlag(f, FF_BUTTON)) goals.push_back(f);
  // A conclusion may delete nothing, but it may make fields: walk the list as it was.
  for (Moniker goal : goals)
    if (FieldIsValid(goal) && FieldPtr(goal)->mkTree) TreeEvaluate(FieldPtr(goal)->mkTree);
}

// The name must exist: an unknown one is an internal error, not a result to test for.
Moniker FormByName(const char* name) {
  Moniker entry = NameFind(name, NameKindForm);
  if (!entry) InternalError(kModule, 240);
  return static_cast<Moniker>(NameEntryPtr(entry)->wValue);
}

Moniker FieldByName(const char* name) {
  Moniker entry = NameFind(name, NameKindField);
  if (!entry) InternalError(kModule, 246);
  return static_cast<Moniker>(NameEntryPtr(entry)->wValue);
}

void ClearAllValues() {
  HideAllAndRestack();
  // The fields are collected first, and their validity is checked again in the loop, because
  // showing a value reaches beyond the field itself.
  std::vector<Moniker> fields;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f)) fields.push_back(f);
  for (Moniker field : fields) {
    // Showing a reset field tells its watchers too.
    if (FieldIsValid(field) && ClearField(field)) FieldShowValue(field, 0);
  }
  UndoClear();
  FormCompletenessChanged(0);
  ShowGoalForm();
}

void ClearFormValues(Moniker form) {
  std::vector<Moniker> fields;
  Moniker objects = FormPtr(form)->mkObjects;
  for (Moniker o = MonikerListFirst(&objects); o; o = MonikerListNext(&objects, o))
    if (ObjectClassOf(o) == kObjectField) fields.push_back(ObjectPtr(o)->mkItem);
  for (Moniker field : fields)
    // A field that keeps its value keeps showing it.
    if (ClearField(field)) FieldShowValue(field, 0);
  FormSelectFirstField(form);
  UndoClear();
}

void ShowOpenedApplication() {
  // Completeness is computed before the form is shown, so its first title is already right. The
  // trees run before the current form is picked, as evaluating them can change which forms are
  // shown.
  FormCompletenessChanged(0);
  UpdateFormCompleteness();
  // An application may have fields and trees but no form at all.
  if (Moniker first = MonikerListFirst(&mkFormRing)) FormShow(first, kShowGoal);
  TreesEvaluatePending();
  FormMakeFirstCurrent();
  AskFromCurrentForm();
  BeginFieldEdit();
}

void FreeApplication() {
  Windows().SetBusy(true);
  // The tree clipboard's nodes name the application's fields.
  FreeTreeClipboard();
  TreeUndoReset();
  ApplicationFreeRecords();
  Windows().SetBusy(false);
}

void NewApplication() {
  // The editor and the links are closed while the records still exist. Fonts and date pictures are
  // freed before their defaults are built again.
  EndFieldEditor(0);
  hooks::CloseAllAsciiLinks();
  CloseAllDatabaseLinks(true);
  FreeApplication();
  FreeAllFonts();
  DatePicturesFree();
  DateInputTemplatesBuild();
  ResetEditor();
  ScanBegin(nullptr, nullptr, 0);
  HeapUsageReport();
  MakeDefaultFont();
  DatePicturesCompile(Intl().sShortDate, Intl().sLongDate);
  // These monikers and those in g_changed refer to records just freed, so they are dropped. The
  // next application starts with every form marked.
  mkCurrentForm = mkCurrentField = mkEditForm = mkEditField = 0;
  g_changed.clear();
  g_allChanged = true;
}

// Starts the asking over without clearing any values; only the forms are put back in their first
// order.
void CmdResume() {
  EndFieldEditor(0);
  HideAllAndRestack();
  ShowGoalForm();
  UpdateFormCompleteness();
  FormMakeFirstCurrent();
  AskFromCurrentForm();
  AfterCommand();
}

void CmdClearAll() {
  EndFieldEditor(0);
  ClearAllValues();
  fAppModified = true;
  UpdateFormCompleteness();
  FormMakeFirstCurrent();
  AskFromCurrentForm();
  AfterCommand();
}

void CmdFormClear() {
  EndFieldEditor(0);
  if (mkCurrentForm) {
    ClearFormValues(mkCurrentForm);
    fAppModified = true;
  }
  UpdateFormCompleteness();
  FormMakeFirstCurrent();
  // Goes to the first entry without evaluating it, unlike Resume and Clear All, which look for the
  // first field needed.
  FormFocusFirstEntry(mkCurrentForm);
  AfterCommand();
}

void CmdCalculate() {
  EndFieldEditor(0);
  const Moniker field = mkCurrentField;
  if (field && FieldPtr(field)->mkTree) {
    if (FieldHasFlag(field, FF_OVERRIDE)) {
      // The user's value is saved before the recalculation replaces it, so that it can be undone.
      UndoSaveEntry(field, FieldGetValue(field));
      FieldRecalculate(field);
      fAppModified = true;
    } else {
      TreeActivateNode(FieldPtr(field)->mkTree);
    }
  }
  // Read only now, since running the tree may have moved the current form or field.
  mkEditForm = mkCurrentForm;
  mkEditField = mkCurrentField;
  if (mkEditField) mkCurrentField = FieldEvaluate(mkEditField);
  UpdateFormCompleteness();
  AfterCommand();
}

void FormSelectByName(const char* name) {
  EndFieldEditor(0);
  FormShow(FormByName(name), kShowGoal);
  mkEditForm = mkCurrentForm;
  FormFocusFirstEntry(mkCurrentForm);
  AfterCommand();
}

}  // namespace kw
