/*
 * Runs the editing cycle of the current field: BeginFieldEdit evaluates it and opens an editor,
 * and EndFieldEdit closes that editor, stores the entry, moves the focus, evaluates again and
 * opens the next one. BeginFieldEditor places the editor on the form that shows the field, or on
 * the scratchpad when none does, and picks its kind from the resolved format. The open editor
 * lives in gEditor, which opening, closing, repainting and Escape share. Typed and chosen entries
 * pass through StoreEditorEntry, which keeps the old value for Undo.
 */
#include "desktop/field_editor.h"

#include "desktop/check_items.h"
#include "desktop/font_table.h"
#include "desktop/form_geometry.h"
#include "desktop/form_paint.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/picture_editor.h"
#include "desktop/shell_state.h"
#include "desktop/text_block.h"
#include "model/app/app_file.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/app/field_undo.h"
#include "model/app/form.h"
#include "model/app/goal_seek.h"
#include "model/core/messages.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "platform/charset.h"

namespace kw {

EditorState gEditor;

namespace {

constexpr int kModule = 63;

// The edit editor's size in characters and rows, for cutting its start text.
int g_columns = 0, g_rows = 0;

// The list holds copies made by CreateListEditor, so they are freed here and not with the field's
// own list. Clearing the vector makes a second call harmless.
void FreeListValues() {
  for (Moniker v : gEditor.listValues) ValueFree(v);
  gEditor.listValues.clear();
}

std::string GeneralText(Moniker v) { return v ? ValueDisplayText(v, false, FormatGeneral, 0) : std::string(); }

// The text the control shows: the start text, cut to a one-row area.
std::string ShownText(const std::string& start) {
  // With one row of 10 columns, a start text of 14 characters shows its first 10; an area of
  // several rows gets the whole text.
  if (g_rows == 1 && static_cast<int>(start.size()) > g_columns) return start.substr(0, g_columns);
  return start;
}

void CreateNullEditor(WinHandle parent) {
  gEditor.kind = EditorKind::kNull;
  gEditor.hEditorCtl = Windows().CreateNullControl(parent);
}

void CreateEditEditor(WinHandle parent, const PixRect& rect, const PixRect& value, Moniker field) {
  EditorState& e = gEditor;
  const bool right = e.look.alignment == kAlignRight;
  // Kept beyond this call because RepaintFieldOnForm cuts a new value's text to the same area.
  g_columns = EditorColumns(value, right);
  g_rows = EditorRows(value);
  // An area smaller than one character cannot hold text, so the null control takes the place of
  // the edit control.
  if (g_columns < 1 || g_rows < 1) {
    CreateNullEditor(parent);
    return;
  }
  // The line's length counts from the control's left edge: rect.right 200 and value.left 50 give
  // 149. DrawTopLine draws it only when the offset below is 0.
  e.cxTopLine = rect.right - value.left - 1;
  e.cyValueOffset = value.top - rect.top;
  const PixRect control{value.left, value.top, value.right - 1, value.bottom - 1};
  e.kind = EditorKind::kEdit;
  e.hEditorCtl = Windows().CreateEditControl(parent, control, e.look.format == FormatScrolling);
  if (!e.hEditorCtl) {
    e.kind = EditorKind::kNone;
    return;
  }
  e.startText = EditorStartText(FieldGetValue(field), e.look.format, e.look.places);
  // startText is the full text and shownText what the control was given; StoreEditText compares
  // with shownText to see whether the user changed anything.
  e.shownText = ShownText(e.startText);
  Windows().SetControlText(e.hEditorCtl, e.shownText.c_str());
  Windows().ShowControl(e.hEditorCtl);
}

void CreateListEditor(WinHandle parent, const PixRect& value, Moniker field, LocalValueNode* list) {
  EditorState& e = gEditor;
  std::vector<std::string> texts;
  for (LocalValueNode* n = LocalListFirst(&list); n; n = LocalListNext(&list, n)) {
    // Values and texts are added in step, so an index into one fits the other; StoreListChoice
    // uses the selected index to find the value.
    e.listValues.push_back(ValueCopy(n->mkValue));
    texts.push_back(GeneralText(n->mkValue));
  }
  const PixRect main = Windows().MainClientRect();
  // The list is placed within the main window's client area, not the form's, so the value's
  // rectangle is converted first.
  const ListEditorPlace place =
      ComputeListEditorPlace(Windows().ToMainClient(parent, value), static_cast<int>(texts.size()), main.right,
                             main.bottom);
  e.kind = EditorKind::kList;
  e.hEditorCtl = Windows().CreateListControl(place);
  if (!e.hEditorCtl) {
    e.kind = EditorKind::kNone;
    FreeListValues();
    return;
  }
  for (const std::string& t : texts) Windows().AddListItem(e.hEditorCtl, t.c_str());
  Windows().SelectListItem(e.hEditorCtl, ListItemForValue(texts, FieldGetValue(field)));
  Windows().ShowControl(e.hEditorCtl);
}

void StoreEntry(Moniker v, const std::string& text) { StoreEditorEntry(v, text); }

void FreeScratchChecks() {
  if (gEditor.pScratchChecks) FreeCheckItems(RingOf(gEditor.pScratchChecks));
  gEditor.pScratchChecks = 0;
}

// The check items the editor closes on store their choice.
void StoreFromCheckItems(unsigned key) {
  unsigned format = 0;
  // Without a ring, or with an empty one, there is no choice to store.
  if (CheckRing* ring = EditorCheckRing(&format); ring && !ring->items.empty())
    StoreCheckItems(ring, key, gEditor.mkEditorField, format);
}

void StoreEditText(const std::string& t) {
  EditorState& e = gEditor;
  const Moniker field = e.mkEditorField;
  // Leaving an empty field with an empty text stores nothing, unless Enter ended the edit: Enter
  // enters the empty text.
  if (e.wEndKey != kEndEnter && t.empty() && !FieldGetValue(field)) return;
  const bool unchanged = !t.empty() && t == e.shownText;
  // An untouched text is no entry, except for a concluded field: there, leaving the text as it
  // stands enters the concluded value as the user's own.
  if (unchanged && !FieldHasFlag(field, FF_CONCLUDED)) return;
  if (unchanged && FieldGetValue(field)) {
    // The text the control was given stands for the field's value as it is:
    // a text cut to the area, or a date shown without its time, would not
    // give the same value back.
    StoreEntry(ValueCopy(FieldGetValue(field)), e.startText);
    return;
  }
  StoreEntry(ValueFromText(t.c_str()), t);
}

void StoreListChoice(int selected) {
  EditorState& e = gEditor;
  // With nothing selected, Enter takes the first item and other keys store nothing. For an empty
  // list the range check below then stops index 0.
  if (selected < 0) {
    if (e.wEndKey != kEndEnter) return;
    selected = 0;
  }
  if (selected >= static_cast<int>(e.listValues.size())) return;
  // The choice is the value it stands for: a text stays a text.
  const Moniker v = ValueCopy(e.listValues[selected]);
  StoreEntry(v, GeneralText(v));
}

}  // namespace

std::string EditorStartText(Moniker value, unsigned format, unsigned places) {
  if (!value) return std::string();
  // Only dates keep their display format, and only they use places; other values are edited as
  // general text.
  if (format == FormatDateTime) return ValueDisplayText(value, false, FormatDateTime, static_cast<std::uint16_t>(places));
  return ValueDisplayText(value, false, FormatGeneral, 0);
}

// A full match anywhere wins over an earlier item that merely begins with the value's text: for
// "Red", the items "Reddish", "Red" give 1, while "Blue", "Reddish" also give 1 through the second
// pass. Case is ignored; no value or no match gives -1.
int ListItemForValue(const std::vector<std::string>& texts, Moniker value) {
  if (!value) return -1;
  const std::string t = GeneralText(value);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (plat::TextCompareNoCase(texts[i].c_str(), t.c_str()) == 0) return static_cast<int>(i);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i].size() >= t.size() && plat::TextCompareNoCase(texts[i].substr(0, t.size()).c_str(), t.c_str()) == 0)
      return static_cast<int>(i);
  return -1;
}

void StoreEditorEntry(Moniker v, const std::string& text) {
  EditorState& e = gEditor;
  const Moniker field = e.mkEditorField;
  const Moniker old = FieldGetValue(field);
  // The old value must be saved before FieldEnterValue replaces it. An entry that reads the same
  // as the old value makes no undo step, but is still entered.
  if (!ValueTextEquals(old, text.c_str())) UndoSaveEntry(field, old);
  FieldEnterValue(field, v);
  fAppModified = true;
  e.startText = text;
}

bool FieldTakesEntries(Moniker field) {
  const std::uint16_t flags = FieldPtr(field)->wFlags;
  // A field takes entries when it has no tree and neither a link value nor an override; one that
  // is concluded or a button takes them regardless.
  const bool direct = !FieldPtr(field)->mkTree && !(flags & (FF_LINKVALUE | FF_OVERRIDE));
  return direct || (flags & (FF_CONCLUDED | FF_BUTTON));
}

// Does nothing while an editor is open, so an edit must be ended before the next begins. It also
// sets mkCurrentForm, which is 0 while the scratchpad is in use.
void BeginFieldEditor(Moniker field) {
  EditorState& e = gEditor;
  if (e.bEditorOpen || !field) return;
  mkCurrentForm = FindShownFormWithField(field);
  PixRect rect;
  WinHandle parent = nullptr;
  if (const Moniker form = mkCurrentForm) {
    const Moniker focus = FormPtr(form)->mkFocus;
    // The same field can stand on a form more than once; the placement that has the focus is
    // preferred if it shows this field.
    e.mkEditedPlacement = focus && ObjectPtr(focus)->mkItem == field ? focus : FormFindPlacement(form, field);
    HidePromptFormsBefore(form);
    const unsigned state = FormGetShowState(form);
    FormShow(form, state ? state : kShowPrompt);
    // Scrolling comes before ObjectPixels, since the rectangle depends on the scroll offsets.
    ScrollToPlacement(form, e.mkEditedPlacement);
    rect = ObjectPixels(e.mkEditedPlacement, FormPtr(form)->xScroll, FormPtr(form)->yScroll);
    rect.left += gShell.cxCell / 4;
    e.look = LookOf(e.mkEditedPlacement);
    parent = FormPtr(form)->hWnd;
  } else {
    e.mkEditedPlacement = 0;
    if (const Moniker front = MonikerListFirst(&mkFormRing); front && FormPtr(front)->hWnd)
      Windows().InvalidateCaption(FormPtr(front)->hWnd);
    parent = Windows().Scratchpad();
    // Made while the main window was not active, it has had no place yet.
    if (Windows().ClientRect(parent).Width() <= 0) PlaceScratchpad();
    const PixRect client = Windows().ClientRect(parent);
    // Top, right and bottom lie one pixel outside the client area. With a cell width of 8 and a
    // client area from 0 to 300, left is 1 and right is 301.
    rect = {client.left + gShell.cxCell / 4 - 1, -1, client.right + 1, client.bottom + 1};
    e.look = ScratchpadLook();
    Windows().ShowOnTop(parent);
    std::unique_ptr<Canvas> canvas = Windows().OpenCanvas(parent);
    // These check items belong to the editor and not to a placement; EndFieldEditor frees them
    // when it hides the scratchpad.
    e.pScratchChecks = RingWord(CreateCheckItems(*canvas, field, true, pDefaultFont, rect, kAlignLeft, 0));
  }
  e.mkEditorField = field;
  e.mkEditorObject = e.mkEditedPlacement;
  e.bEditorOpen = true;
  e.kind = EditorKind::kNone;
  Windows().Update(nullptr);
  // The format is settled before FieldValueRect and the choice of editor below, which both depend
  // on it.
  e.look.format = ResolveFormat(e.look.format, e.mkEditedPlacement ? e.look.control : e.pScratchChecks);

  PixRect value;
  {
    // The inner block closes the canvas before a control is created on the same window.
    std::unique_ptr<Canvas> canvas = Windows().OpenCanvas(parent);
    value = FieldValueRect(*canvas, field, rect, e.look, false);
    if (mkCurrentForm) DrawEditFrame(*canvas, mkCurrentForm);
  }
  const unsigned format = e.look.format;
  const std::uintptr_t checks = e.mkEditedPlacement ? e.look.control : e.pScratchChecks;
  WinHandle focus = nullptr;
  // The order of the cases matters: a placement that allows no override gets the null control
  // whatever its format.
  if (e.look.noOverride) {
    CreateNullEditor(parent);
  } else if (format == FormatButton && e.look.control) {
    e.kind = EditorKind::kButton;
    e.hEditorButton = reinterpret_cast<WinHandle>(e.look.control);
    focus = e.hEditorButton;
  } else if ((format == FormatCheckBoxes || format == FormatTrueFalse) && checks) {
    // Check items have no control of their own, so the keyboard focus goes to the window they are
    // drawn on.
    e.kind = EditorKind::kCheck;
    focus = parent;
  } else if (format == FormatPicture) {
    if (!e.mkEditedPlacement) InternalError(kModule, 180);
    const Moniker picture = static_cast<Moniker>(ObjectPtr(e.mkEditedPlacement)->mkExtra);
    const std::string text = picture ? static_cast<const char*>(MonikerPtr(picture)) : "";
    e.kind = EditorKind::kPicture;
    if (!OpenPictureEditor(parent, rect, value, e.look.alignment, text.c_str())) e.kind = EditorKind::kNone;
  } else if (e.look.format == FormatSelectionList) {
    bool fromLink = false;
    LocalValueNode* list = FieldGetValueList(field, &fromLink);
    if (list)
      CreateListEditor(parent, value, field, list);
    else
      CreateEditEditor(parent, rect, value, field);
    // CreateListEditor has copied the values by now, so the field's list can be released; a field
    // without a list fell back to the edit control.
    FieldReleaseValueList(field, list, fromLink);
  } else {
    CreateEditEditor(parent, rect, value, field);
  }
  if (!focus) focus = e.hEditorCtl;
  // While the main window is inactive the focus is left alone, so that opening an editor does not
  // pull it here.
  if (focus && gShell.bMainActive) Windows().SetFocus(focus);
  if (e.kind == EditorKind::kCheck) CheckEditorFocus(parent, true);
}

void EndFieldEditor(unsigned key) {
  EditorState& e = gEditor;
  if (!e.bEditorOpen) return;
  // Cleared first, so that a call coming back here while the control closes finds no open editor
  // and the entry is stored once.
  e.bEditorOpen = false;
  e.wEndKey = key;
  if (WinHandle control = e.hEditorCtl) {
    std::string text;
    int selected = -1;
    if (e.kind == EditorKind::kEdit) text = Windows().ControlText(control);
    if (e.kind == EditorKind::kList) selected = Windows().ListSelection(control);
    // Text and selection have been read by now, as they go with the control. The handle is cleared
    // before closing, so nothing reached from CloseControl uses it.
    e.hEditorCtl = nullptr;
    Windows().CloseControl(control, key);
    if (e.kind == EditorKind::kEdit) StoreEditText(text);
    if (e.kind == EditorKind::kList) StoreListChoice(selected);
    if (e.kind == EditorKind::kPicture) ClosePictureEditor(key);
  } else if (e.hEditorButton) {
    // The button stores on its own.
    e.hEditorButton = nullptr;
  } else if (e.kind == EditorKind::kCheck) {
    StoreFromCheckItems(key);
  }
  e.kind = EditorKind::kNone;
  FreeListValues();
  if (mkCurrentForm) {
    // Painted after the entry is stored, to show the new value; with bEditorOpen already false,
    // this call does not write to a control.
    RepaintFieldOnForm(mkCurrentForm, e.mkEditorField, FieldGetValue(e.mkEditorField));
  } else {
    Windows().Hide(Windows().Scratchpad());
    FreeScratchChecks();
    if (const Moniker front = MonikerListFirst(&mkFormRing); front && FormGetShowState(front) && FormPtr(front)->hWnd)
      Windows().InvalidateCaption(FormPtr(front)->hWnd);
  }
}

// The entry is stored first, since moving the focus and evaluating both look at field values.
// Evaluation after Enter may name another field as current, and BeginFieldEdit then opens that
// one.
void EndFieldEdit(unsigned key, bool shift) {
  EditorState& e = gEditor;
  EndFieldEditor(key);
  if (key == kEndTab && shift) key = kEndShiftTab;
  // The form remembers the edited object as its focus, except after Enter when mkEditorObject is
  // still the placement the editor opened on.
  if (mkCurrentForm && (key != kEndEnter || e.mkEditorObject != e.mkEditedPlacement))
    FormPtr(mkCurrentForm)->mkFocus = e.mkEditorObject;
  if (mkEditForm != mkCurrentForm) {
    FormMoveFocus(mkCurrentForm, key);
    if (mkCurrentForm && key != kEndEnter) {
      // Leaving a prompt with Tab makes it a form of its own.
      FormSetShowState(mkCurrentForm, kShowGoal);
      RetitleForm(mkCurrentForm);
    }
    if (mkEditField && FieldGetValue(mkEditField)) FormMoveFocus(mkEditForm, kEndEnter);
  } else {
    // Enter on the current field while mkEditField has a tree but no value yet: the focus stays on
    // mkEditForm where it is, and the evaluation below goes on.
    const bool askingOn = key == kEndEnter && mkCurrentField == e.mkEditorField && mkEditField &&
                          !FieldGetValue(mkEditField) && FieldPtr(mkEditField)->mkTree;
    if (!askingOn) FormMoveFocus(mkEditForm, key);
  }
  UpdateFormCompleteness();
  FormMakeFirstCurrent();
  if (key == kEndEnter && mkCurrentField) mkCurrentField = FieldEvaluate(mkCurrentField);
  BeginFieldEdit();
}

void BeginFieldEdit() {
  // The focus is dropped even when no editor opens, so keys do not go on to a former control.
  Windows().SetFocus(nullptr);
  if (!mkCurrentField || gEditor.bEditorOpen) return;
  FieldEvaluate(mkCurrentField);
  BeginFieldEditor(mkCurrentField);
}

void RepaintFieldOnForm(Moniker form, Moniker field, Moniker value) {
  // Done before the window check, so a form without a window is still brought up to date.
  FormCompletenessChanged(form);
  WinHandle w = FormPtr(form)->hWnd;
  if (!w) return;
  const int xs = FormPtr(form)->xScroll, ys = FormPtr(form)->yScroll;
  Moniker objects = FormPtr(form)->mkObjects;
  // Goes through the whole ring, because a field may have several placements on the form.
  for (Moniker o = MonikerListFirst(&objects); o; o = MonikerListNext(&objects, o)) {
    if (ObjectClassOf(o) != kObjectField || ObjectPtr(o)->mkItem != field) continue;
    const PixRect r = ObjectPixels(o, xs, ys).Grown(2, 1);
    Windows().Invalidate(w, &r, true);
    const unsigned format = ObjectFormat(o);
    if ((format == FormatCheckBoxes || format == FormatTrueFalse) && ObjectPtr(o)->mkExtra)
      SyncCheckItems(RingOf(ObjectPtr(o)->mkExtra), value, format);
  }
  EditorState& e = gEditor;
  if (e.bEditorOpen && e.kind == EditorKind::kEdit && e.hEditorCtl && mkCurrentForm == form &&
      e.mkEditorField == field) {
    // An open editor on this field takes the new value too, and both texts are renewed: otherwise
    // StoreEditText would take the replaced text for a change by the user.
    e.startText = EditorStartText(value, e.look.format, e.look.places);
    e.shownText = ShownText(e.startText);
    Windows().SetControlText(e.hEditorCtl, e.shownText.c_str());
  }
  if (e.bEditorOpen && e.kind == EditorKind::kPicture && mkCurrentForm == form && e.mkEditorField == field) {
    e.startText = EditorStartText(value, FormatGeneral, 0);
    ReloadPictureEditor();
  }
}

// Puts back what the editor showed without closing it. Buttons and check items have no hEditorCtl
// and are left alone.
void EditorEscape() {
  EditorState& e = gEditor;
  if (!e.bEditorOpen || !e.hEditorCtl) return;
  if (e.kind == EditorKind::kEdit) Windows().SetControlText(e.hEditorCtl, e.shownText.c_str());
  if (e.kind == EditorKind::kList) {
    std::vector<std::string> texts;
    for (Moniker v : e.listValues) texts.push_back(GeneralText(v));
    // The selection is cleared first, then set to the item of the field's present value, which may
    // be none.
    Windows().SelectListItem(e.hEditorCtl, -1);
    Windows().SelectListItem(e.hEditorCtl, ListItemForValue(texts, FieldGetValue(e.mkEditorField)));
  }
}

void ResetEditor() {
  // Both must be freed before the assignment, which overwrites the only references to them. No
  // entry is stored.
  FreeListValues();
  FreeScratchChecks();
  gEditor = EditorState();
}

}  // namespace kw
