// The field editors and the editing cycle: at most one field has an open
// editor, a child control over the value area of its placement (or in the
// Scratchpad for a field placed on no form). EndFieldEdit stores nothing
// itself: it moves the focus, refreshes the forms' completeness and on Enter
// takes a goal-seeking step; BeginFieldEdit opens the editor on the current
// field. The rules that decide whether an editor's text is stored are here;
// the controls' window procedures only pass keys on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/placement_look.h"
#include "desktop/window_layer.h"
#include "model/core/moniker_heap.h"

namespace kw {

// The editor's kind: an edit control, a list box, the null child, the
// check items of the placement (keys and clicks on its window), a Button
// field's button, or the picture edit control.
enum class EditorKind { kNone, kEdit, kList, kNull, kCheck, kButton, kPicture };

// Keys that end an editor (wEndKey): Tab, Enter, anything else.
constexpr unsigned kEndTab = 9;
constexpr unsigned kEndEnter = 13;
constexpr unsigned kEndShiftTab = 16;

struct EditorState {
  bool bEditorOpen = false;
  EditorKind kind = EditorKind::kNone;
  WinHandle hEditorCtl = nullptr;     // edit control, list box or null child
  WinHandle hEditorButton = nullptr;  // a Button field's control while it is the editor
  Moniker mkEditorField = 0;          // the field the editor stores into
  Moniker mkEditedPlacement = 0;      // chosen when it opened; 0 in the Scratchpad
  Moniker mkEditorObject = 0;         // the placement the editor belongs to
  // The text the editor started with or last stored (the field's whole
  // text), and the text the control was given (cut to a one-row area).
  std::string startText;
  std::string shownText;
  unsigned wEndKey = 0;
  std::uintptr_t pScratchChecks = 0;
  int cxTopLine = 0, cyValueOffset = 0;
  PlacementLook look;                 // of the edited placement, format resolved
  std::vector<Moniker> listValues;    // the list editor's values (copies), in list order
};

extern EditorState gEditor;

// Opens the editor on field (the current field).
void BeginFieldEditor(Moniker field);
// Closes the open editor, storing its value by the editor's rules; nothing
// when none is open. key: 9 Tab, 13 Enter, 0 anything else.
void EndFieldEditor(unsigned key);
// The main window's EndFieldEdit (an editor ended with key; shift held) and
// BeginFieldEdit.
void EndFieldEdit(unsigned key, bool shift);
void BeginFieldEdit();

// Invalidates the field's placements on the form and refreshes an editor
// open on it there with value.
void RepaintFieldOnForm(Moniker form, Moniker field, Moniker value);

// The editors' keys. Esc in the edit editor puts the start text back; in the
// list editor it selects again the item of the field's value.
void EditorEscape();
// Whether the field takes direct entries: no tree, no link or DDE value, no
// override (the top line and the inner edit frame are solid), or carries
// FF_CONCLUDED or FF_BUTTON.
bool FieldTakesEntries(Moniker field);

// The start text of an editor: the value's text as General, a Date/Time
// placement's in its date format; "" for a blank value.
std::string EditorStartText(Moniker value, unsigned format, unsigned places);
// The index of the list item to select for value among texts: the one equal
// to the value's text (case ignored), else the first that begins with it;
// -1 for a blank value or none.
int ListItemForValue(const std::vector<std::string>& texts, Moniker value);

// Stores v (owned) into the editor's field as the user's entry whose text is
// text: undo kept unless the text is the old value's, the application modified.
void StoreEditorEntry(Moniker v, const std::string& text);

// Called when the application is cleared: no editor, no start text.
void ResetEditor();

}  // namespace kw
