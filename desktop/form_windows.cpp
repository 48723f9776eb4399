/*
 * Runs the form windows for the model: it creates and places them, scrolls them, and moves the
 * focus and the field editor as they are clicked, activated, resized or closed. The window
 * procedure calls in with messages, and the model calls in through the table that
 * InstallFormDesktop registers. Most paths that move the focus follow one order: end the open
 * editor, set the focus and the edited field, then begin editing again. The form ring, the current
 * form, gEditor and each form's scroll origin are the state they share.
 */
#include "desktop/form_windows.h"

#include <algorithm>

#include "desktop/check_items.h"
#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/form_geometry.h"
#include "desktop/form_paint.h"
#include "desktop/forms_run.h"
#include "desktop/picture_mask.h"
#include "desktop/shell_state.h"
#include "desktop/tree_tool.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/app/form_desktop.h"
#include "resources/string_table.h"

namespace kw {
namespace {

// The Scratchpad's remembered position (-1: unset) and the last press's hit.
int g_xScratch = -1, g_yScratch = -1;
bool g_pressHitField = false;

WinHandle WindowOf(Moniker form) { return form ? FormPtr(form)->hWnd : nullptr; }

// The main client area's width and height as the placement arithmetic takes them.
void MainSize(int* W, int* H) {
  const PixRect main = Windows().MainClientRect();
  *W = main.right + 1;
  *H = main.bottom + 1;
}

void FormColumnsRows(Moniker form, int* columns, int* rows) {
  const PixRect client = Windows().ClientRect(WindowOf(form));
  *columns = VisibleColumns(client.right);
  *rows = VisibleRows(client.bottom);
}

// Called after the scroll origin has changed, so that the controls are built anew for it. The old
// ones must be released before new ones are created.
void RemakeControls(Moniker form) {
  ReleaseFormControls(form);
  CreateFormControls(form);
}

// The model's calls into the desktop.
void OpsPlaceNew(Moniker form) {
  if (gShell.bMainActive) PlaceFormWindow(form, true, false);
}
void OpsDestroy(Moniker form) {
  if (WinHandle w = WindowOf(form)) Windows().DestroyWindow(w);
  FormPtr(form)->hWnd = nullptr;
}
void OpsEndEditor() { EndFieldEditor(0); }
// Follows the steps of PaintField, with the quarter-cell margin, the resolved format and the same
// value rectangle, so the size reported is the one painted. Nothing is drawn. The scroll origin
// shifts the rectangle but does not change its size.
void OpsValueSize(Moniker form, Moniker placement, int* width, int* height, int* cxCell, int* cyCell) {
  PixRect rect = ObjectPixels(placement, FormPtr(form)->xScroll, FormPtr(form)->yScroll);
  rect.left += gShell.cxCell / 4;
  PlacementLook look = LookOf(placement);
  look.format = ResolveFormat(look.format, look.control);
  std::unique_ptr<Canvas> canvas = Windows().OpenCanvas(nullptr);
  const PixRect value = FieldValueRect(*canvas, ObjectPtr(placement)->mkItem, rect, look, false);
  *width = value.Width();
  *height = value.Height();
  *cxCell = gShell.cxCell;
  *cyCell = gShell.cyCell;
}
void OpsSyncCheckItems(std::uintptr_t ring, Moniker value, unsigned format) {
  SyncCheckItems(RingOf(ring), value, format);
}
unsigned OpsLongestCheckItemText(std::uintptr_t ring) { return LongestCheckItemText(RingOf(ring)); }
unsigned OpsPictureTemplateLength(Moniker picture) {
  if (!picture) return 0;
  return static_cast<unsigned>(PictureTemplateText(static_cast<const char*>(MonikerPtr(picture))).size());
}
void OpsUntitled() {
  char untitled[64] = "";
  StringLoad(1504, untitled, sizeof untitled);
  Windows().SetMainTitle((std::string("Kandelwick") + untitled).c_str());
}

// The entries are matched to the fields of FormDesktopOps by position alone, so their order must
// follow that struct. SetFormDesktopOps is given the table's address, which stays valid because
// the table is static.
const FormDesktopOps kDesktopOps = {
    CreateFormWindowFor,
    OpsPlaceNew,
    OpsDestroy,
    ReleaseFormControls,
    RepaintFieldOnForm,
    OpsSyncCheckItems,
    UpdateFormCompleteness,
    OpsEndEditor,
    BeginFieldEditor,
    OpsValueSize,
    OpsLongestCheckItemText,
    OpsPictureTemplateLength,
    TreeToolHoldsField,  // the form and stack clipboards come with their tools
    NewApplication,
    OpsUntitled,
};

}  // namespace

// The window is returned and not stored in the form here. Until hWnd is set, WindowOf gives null,
// and PlaceFormWindow and FormWindowSized return without doing anything for this form.
void* CreateFormWindowFor(Moniker form, std::uint16_t cxCells, std::uint16_t cyCells) {
  const ShellState& s = gShell;
  const int width = cxCells * s.cxCell, height = cyCells * s.cyCell + s.cyCaptionBar;
  WinHandle w = Windows().CreateFormWindow(form, width, height);
  if (!w) return nullptr;
  // One pixel up and left of its stored position: the window's first move
  // leaves the position unset, so its first placement centres it.
  Windows().PlaceFramed(w, FormPtr(form)->xPos - 1, FormPtr(form)->yPos - 1, width, height);
  FormCompletenessChanged(form);
  return w;
}

void PlaceFormWindow(Moniker form, bool move, bool centre) {
  WinHandle w = WindowOf(form);
  if (!w) return;
  int W = 0, H = 0;
  MainSize(&W, &H);
  FormRec* f = FormPtr(form);
  const FormWindowPlace p = ComputeFormWindowPlace(f->cxCells, f->cyCells, f->xPos, f->yPos, W, H, move, centre);
  // The scroll flag is brought up to date even when the window is not moved, because scrolling and
  // the window menu's Move both depend on it.
  f->wFlags = static_cast<std::uint16_t>(p.scrolls ? f->wFlags | kFormScrolls : f->wFlags & ~kFormScrolls);
  if (p.centred) {
    f->xPos = static_cast<std::int16_t>(p.x);
    f->yPos = static_cast<std::int16_t>(p.y);
  }
  // A centred position has been stored by now, so a call that moves nothing still leaves a form
  // flagged and positioned correctly.
  if (!p.move) return;
  // kFormPlaced is off while the window moves and its scroll bars change, and on again once both
  // are done. The form pointer is fetched anew after each of these window calls instead of being
  // carried across them.
  f->wFlags = static_cast<std::uint16_t>(f->wFlags & ~kFormPlaced);
  Windows().PlaceFramed(w, p.x, p.y, p.w, p.h);
  f = FormPtr(form);
  Windows().SetScrollBars(w, p.hRange, f->xScroll, p.vRange, f->yScroll);
  f = FormPtr(form);
  f->wFlags = static_cast<std::uint16_t>(f->wFlags | kFormPlaced);
}

void PlaceAllFormWindows(bool centre) {
  // The ring is copied first, so the walk does not depend on its links while windows are being
  // moved.
  std::vector<Moniker> forms;
  for (Moniker f = MonikerListFirst(&mkFormRing); f; f = MonikerListNext(&mkFormRing, f)) forms.push_back(f);
  for (Moniker form : forms) PlaceFormWindow(form, true, centre);
  PlaceScratchpad();
}

void PlaceScratchpad() {
  const ShellState& s = gShell;
  WinHandle pad = Windows().Scratchpad();
  if (!pad) return;
  int W = 0, H = 0;
  MainSize(&W, &H);
  const PixRect client = Windows().ClientRect(pad);
  // The pad keeps its size but is at least 40 columns by 10 rows, plus the title bar, and is cut
  // to the main area below. In a main area 640 wide, a pad of 320 goes to x 159.
  int w = std::max(client.right + 1, 40 * s.cxCell);
  int h = std::max(client.bottom + 1, 10 * s.cyCell) + s.cyCaptionBar;
  int x = -1, y = -1;
  if (w < W)
    x = (W - w) / 2 - 1;
  else
    w = W;
  if (h < H)
    y = (H - h) / 2 - 1;
  else
    h = H;
  // A pad that still fits where it stands is left alone. A coordinate of -1, as stored for a
  // direction the pad fills, counts as unset, so such a pad is placed again.
  const bool set = g_xScratch != -1 && g_yScratch != -1;
  if (set && g_xScratch >= -1 && g_yScratch >= -1 && g_xScratch + w <= W && g_yScratch + h <= H) return;
  g_xScratch = x;
  g_yScratch = y;
  Windows().PlaceFramed(pad, x, y, w, h);
}

void ScratchpadCreated() {
  g_xScratch = g_yScratch = -1;
  if (gShell.bMainActive) PlaceScratchpad();
}

void FormWindowMoved(Moniker form, int x, int y) {
  FormRec* f = FormPtr(form);
  // x and y are the client area's origin, while the stored position is the title bar's top left.
  // With a title bar of 20, a client origin of 100, 150 is stored as 99, 129. The differences must
  // be taken before the old position is overwritten, since the list editor is moved by them.
  const int dx = x - 1 - f->xPos, dy = y - gShell.cyCaptionBar - 1 - f->yPos;
  f->xPos = static_cast<std::int16_t>(x - 1);
  f->yPos = static_cast<std::int16_t>(y - gShell.cyCaptionBar - 1);
  const EditorState& e = gEditor;
  // The list editor is the main window's child: it goes along.
  if (e.bEditorOpen && e.kind == EditorKind::kList && e.hEditorCtl && mkCurrentForm == form && (dx || dy))
    Windows().MoveControl(e.hEditorCtl, dx, dy);
}

void ScratchpadMoved(int x, int y) {
  const int nx = x - 1, ny = y - gShell.cyCaptionBar - 1;
  const int dx = nx - g_xScratch, dy = ny - g_yScratch;
  g_xScratch = nx;
  g_yScratch = ny;
  const EditorState& e = gEditor;
  // No current form means that the editor belongs to the Scratchpad, so its list goes along with
  // the pad.
  if (e.bEditorOpen && e.kind == EditorKind::kList && e.hEditorCtl && !mkCurrentForm && (dx || dy))
    Windows().MoveControl(e.hEditorCtl, dx, dy);
}

void FormWindowSized(Moniker form) {
  if (!WindowOf(form)) return;
  int columns = 0, rows = 0;
  FormColumnsRows(form, &columns, &rows);
  FormRec* f = FormPtr(form);
  // A larger window may leave the origin too far along. A form of 40 columns at origin 20 that now
  // shows 30 is pulled back to 10, so its last column stays at the window's edge.
  const int x = std::min<int>(f->xScroll, std::max(0, f->cxCells - columns));
  const int y = std::min<int>(f->yScroll, std::max(0, f->cyCells - rows));
  if (x != f->xScroll || y != f->yScroll) {
    f->xScroll = static_cast<std::uint16_t>(x);
    f->yScroll = static_cast<std::uint16_t>(y);
    // A hidden form only has its origin corrected; its controls are not remade here.
    if (FormGetShowState(form) != kShowHidden) RemakeControls(form);
  }
  Windows().SetScrollPositions(WindowOf(form), x, y);
}

void ScrollFormTo(Moniker form, int x, int y, bool last) {
  if (!(FormPtr(form)->wFlags & kFormScrolls)) return;
  int columns = 0, rows = 0;
  FormColumnsRows(form, &columns, &rows);
  // The editor is ended before the focus and the edited field change, while they still describe
  // the field it was opened on.
  EndFieldEditor(0);
  const Moniker focus = FormPtr(form)->mkFocus;
  // Visibility is tested at the new origin, which is not stored yet. A focus that stays in view is
  // kept; otherwise one is chosen near the edge the scroll came from, and the edited field becomes
  // 0 when no field is in view.
  if (!focus || !IsPlacementVisible(focus, x, y, columns, rows)) {
    const Moniker now = FindVisiblePlacement(form, x, y, columns, rows, last);
    FormPtr(form)->mkFocus = now;
    mkEditField = mkCurrentField = now ? ObjectPtr(now)->mkItem : 0;
    mkEditForm = form;
  }
  FormRec* f = FormPtr(form);
  f->xScroll = static_cast<std::uint16_t>(x);
  f->yScroll = static_cast<std::uint16_t>(y);
  Windows().SetScrollPositions(WindowOf(form), x, y);
  ReleaseFormControls(form);
  Windows().Invalidate(WindowOf(form), nullptr, true);
  CreateFormControls(form);
  BeginFieldEdit();
}

// Unlike ScrollFormTo, this leaves the focus and the editor alone. When the placement can already
// be seen, the origin does not change and nothing is rebuilt.
void ScrollToPlacement(Moniker form, Moniker placement) {
  if (!placement || !(FormPtr(form)->wFlags & kFormScrolls)) return;
  int columns = 0, rows = 0;
  FormColumnsRows(form, &columns, &rows);
  const FormObject* o = ObjectPtr(placement);
  FormRec* f = FormPtr(form);
  const int x = ScrollToShow(f->xScroll, o->x, o->cx, columns);
  const int y = ScrollToShow(f->yScroll, o->y, o->cy, rows);
  if (x == f->xScroll && y == f->yScroll) return;
  f->xScroll = static_cast<std::uint16_t>(x);
  f->yScroll = static_cast<std::uint16_t>(y);
  Windows().SetScrollPositions(WindowOf(form), x, y);
  RemakeControls(form);
  Windows().Invalidate(WindowOf(form), nullptr, true);
}

// The result says whether the code is one that scrolls, not whether the form moved: at the end of
// its range, or in a form that does not scroll, it is still true.
bool FormScroll(Moniker form, bool vertical, unsigned code, int thumb) {
  int columns = 0, rows = 0;
  FormColumnsRows(form, &columns, &rows);
  const FormRec* f = FormPtr(form);
  bool last = false;
  const int current = vertical ? f->yScroll : f->xScroll;
  const int to = vertical ? ScrollTarget(code, thumb, current, rows, f->cyCells, &last)
                          : ScrollTarget(code, thumb, current, columns, f->cxCells, &last);
  if (to < 0) return false;
  if (vertical)
    ScrollFormTo(form, f->xScroll, to, last);
  else
    ScrollFormTo(form, to, f->yScroll, last);
  return true;
}

// Page Up and Page Down scroll vertically by themselves and sideways with Ctrl; the arrows scroll
// one cell and need Ctrl. Other keys return false and stay with the caller. With no form, a scroll
// key still counts as used.
bool FormScrollKey(Moniker form, unsigned key, bool ctrl) {
  bool vertical = true;
  unsigned code = 0;
  if (!ctrl) {
    if (key == kVkPrior)
      code = kScrollPageUp;
    else if (key == kVkNext)
      code = kScrollPageDown;
    else
      return false;
  } else {
    switch (key) {
      case kVkPrior:
        vertical = false;
        code = kScrollPageUp;
        break;
      case kVkNext:
        vertical = false;
        code = kScrollPageDown;
        break;
      case kVkLeft:
        vertical = false;
        code = kScrollLineUp;
        break;
      case kVkRight:
        vertical = false;
        code = kScrollLineDown;
        break;
      case kVkUp:
        code = kScrollLineUp;
        break;
      case kVkDown:
        code = kScrollLineDown;
        break;
      default:
        return false;
    }
  }
  if (form) FormScroll(form, vertical, code, 0);
  return true;
}

void FormClicked(Moniker form, int x, int y) {
  // Cleared first, so a press on empty space cannot leave an earlier hit for the double click to
  // find.
  g_pressHitField = false;
  const int xs = FormPtr(form)->xScroll, ys = FormPtr(form)->yScroll;
  Moniker objects = FormPtr(form)->mkObjects;
  for (Moniker o = MonikerListFirst(&objects); o; o = MonikerListNext(&objects, o)) {
    // Texts, pictures and boxes over a field let the click through to it.
    if (ObjectClassOf(o) != kObjectField || !ObjectPixels(o, xs, ys).Contains(x, y)) continue;
    g_pressHitField = true;
    const PlacementLook look = LookOf(o);
    const bool boxes = look.format == FormatCheckBoxes || look.format == FormatTrueFalse;
    // A check item that takes the click ends the work here, before any editor is opened. If it
    // does not, the press focuses the field like any other.
    if (boxes && look.control && !look.noOverride &&
        CheckItemClick(WindowOf(form), RingOf(look.control), x, y, ObjectPtr(o)->mkItem, look.format, look.font, o))
      return;
    // A press in the placement already being edited keeps its editor open; ending and reopening it
    // would restart the edit.
    if (gEditor.bEditorOpen && gEditor.mkEditedPlacement == o) return;
    EndFieldEditor(0);
    mkEditForm = form;
    mkEditField = mkCurrentField = ObjectPtr(o)->mkItem;
    FormPtr(form)->mkFocus = o;
    BeginFieldEdit();
    return;
  }
}

bool FormLastPressHitField() { return g_pressHitField; }

void FormActivated(Moniker form, bool onCaption) {
  EndFieldEditor(0);
  if (onCaption) {
    // The front form must be read before the ring is changed, as the activated form takes its
    // place at once. Its title bar is redrawn because it loses the active look.
    if (WinHandle front = WindowOf(MonikerListFirst(&mkFormRing))) Windows().InvalidateCaption(front);
    MonikerListRemove(&mkFormRing, form);
    MonikerListPushFront(&mkFormRing, form);
    mkCurrentForm = form;
  } else {
    FormShow(form, kShowGoal);
  }
  mkEditForm = form;
  FormFocusFirstEntry(mkCurrentForm);
  BeginFieldEdit();
}

void FormSysClose(Moniker form) {
  EndFieldEditor(0);
  // When the form being edited is not the current one, its focus is moved out first, before any
  // form is hidden and the current form changes.
  if (mkCurrentForm != mkEditForm) FormMoveFocus(mkEditForm, kEndEnter);
  FormHide(form);
  // The next form is made current only after this one is hidden, and the focus is then set on
  // whatever mkCurrentForm has become.
  FormMakeFirstCurrent();
  FormFocusFirstEntry(mkCurrentForm);
  BeginFieldEdit();
}

void ScratchpadSysClose() {
  EndFieldEditor(0);
  FormMakeFirstCurrent();
  FormFocusFirstEntry(mkCurrentForm);
  BeginFieldEdit();
}

void ScratchpadSized() {
  // Only an editor on the Scratchpad is affected; it is closed and opened again so that it is laid
  // out for the new size.
  if (!gEditor.bEditorOpen || mkCurrentForm) return;
  EndFieldEditor(0);
  BeginFieldEdit();
}

// An open editor on a form is reopened in place. Without one, the first suitable field in view
// gets the focus, and when none is in view the focus stays as it was.
void RefocusAfterResize() {
  if (gEditor.bEditorOpen && mkCurrentForm) {
    EndFieldEditor(0);
    BeginFieldEdit();
    return;
  }
  const Moniker form = mkCurrentForm;
  if (!form || !WindowOf(form)) return;
  int columns = 0, rows = 0;
  FormColumnsRows(form, &columns, &rows);
  const Moniker found = FindVisiblePlacement(form, FormPtr(form)->xScroll, FormPtr(form)->yScroll, columns, rows, false);
  if (!found) return;
  FormPtr(form)->mkFocus = found;
  mkEditField = mkCurrentField = ObjectPtr(found)->mkItem;
  mkEditForm = form;
  BeginFieldEdit();
}

WinHandle ActivityWindow() {
  if (mkCurrentForm) return WindowOf(mkCurrentForm);
  return gEditor.bEditorOpen ? Windows().Scratchpad() : nullptr;
}

// The order is a preference: the editor's own control, then its button, then the window of the
// current form or the Scratchpad. Null means that no editor is open.
WinHandle FocusTarget() {
  const EditorState& e = gEditor;
  if (!e.bEditorOpen) return nullptr;
  if (e.hEditorCtl) return e.hEditorCtl;
  if (e.hEditorButton) return e.hEditorButton;
  if (mkCurrentForm) return WindowOf(mkCurrentForm);
  return Windows().Scratchpad();
}

Moniker FormOfWindowId(std::uintptr_t id) {
  for (Moniker f = MonikerListFirst(&mkFormRing); f; f = MonikerListNext(&mkFormRing, f))
    if (f == id) return f;
  return 0;
}

void InstallFormDesktop() {
  SetFormDesktopOps(&kDesktopOps);
  InstallFontTable();
}

}  // namespace kw
