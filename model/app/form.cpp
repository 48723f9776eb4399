/*
 * Builds forms as moniker records and moves the focus among their field placements. The creation
 * functions pack class, format and border into two 16-bit words and append the object to its
 * form's ring. The focus functions list the placements of that ring, pick one and store it in
 * mkFocus, which holds a placement, not a field. FormFocusFirstEntry and FormFocusFirstNeeded also
 * copy the focused field to mkCurrentField and mkEditField; FormMoveFocus and FormSetCurrentField
 * leave those globals as they are. Calls to the desktop are skipped when its table or the entry is
 * absent.
 */
#include "model/app/form.h"

#include <cstring>
#include <vector>

#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"

namespace kw {

Moniker mkFormRing = 0;
Moniker mkFormOrder = 0;
Moniker mkCurrentForm = 0;
Moniker mkCurrentField = 0;
Moniker mkEditForm = 0;
Moniker mkEditField = 0;

namespace {

constexpr int kModule = kFormModule;

MonikerItemNode* ItemPtr(Moniker node) { return static_cast<MonikerItemNode*>(MonikerPtr(node)); }

// The two 4-bit values are masked so that a large one cannot spill into its neighbours. Alignment
// and line style start at 0.
std::uint16_t KindWord(unsigned cls, unsigned bits9to12, unsigned bits5to8) {
  return static_cast<std::uint16_t>((cls << 13) | ((bits9to12 & 0x0F) << 9) | ((bits5to8 & 0x0F) << 5));
}

// Clears the old bits before setting the new ones and cuts value to the mask: 18 places would be
// stored as 18 & 15 = 2.
void SetKindBits(Moniker obj, unsigned shift, unsigned mask, unsigned value) {
  FormObject* o = ObjectPtr(obj);
  o->wKind = static_cast<std::uint16_t>((o->wKind & ~(mask << shift)) | ((value & mask) << shift));
}

FontEntry* DefaultFont() {
  const FormFontOps* fonts = FormFonts();
  return fonts && fonts->defaultFont ? fonts->defaultFont() : nullptr;
}

// A new object at the end of the form's ring; item is made by the caller.
Moniker NewObject(Moniker form, Moniker item, unsigned x, unsigned y, unsigned cx, unsigned cy,
                  std::uint16_t attr, std::uint16_t kind, FontEntry* font) {
  Moniker obj = MonikerAlloc(sizeof(FormObject));
  FormObject* o = ObjectPtr(obj);
  std::memset(o, 0, sizeof(FormObject));
  o->mkItem = item;
  o->x = static_cast<std::uint16_t>(x);
  o->y = static_cast<std::uint16_t>(y);
  o->cx = static_cast<std::uint16_t>(cx);
  o->cy = static_cast<std::uint16_t>(cy);
  o->wAttr = attr;
  o->wKind = kind;
  o->mkExtra = 0;
  o->pFont = font;
  // The append works on a local head, because FormRec is packed and its members may be misaligned.
  // The head can change, so it must be stored back or the form would lose the new object.
  Moniker objects = FormPtr(form)->mkObjects;
  MonikerListAppend(&objects, obj);
  FormPtr(form)->mkObjects = objects;
  return obj;
}

std::uint16_t OutlineAttr() { return static_cast<std::uint16_t>(kBorderOutline << 12); }

// The field placements of a form in ring order.
std::vector<Moniker> Placements(Moniker form) {
  std::vector<Moniker> out;
  Moniker objects = FormPtr(form)->mkObjects;
  for (Moniker o = MonikerListFirst(&objects); o; o = MonikerListNext(&objects, o))
    if (ObjectClassOf(o) == kObjectField) out.push_back(o);
  return out;
}

Moniker PlacementField(Moniker placement) { return ObjectPtr(placement)->mkItem; }
bool HasValue(Moniker placement) { return FieldGetValue(PlacementField(placement)) != 0; }
bool HasTree(Moniker placement) { return FieldPtr(PlacementField(placement))->mkTree != 0; }
bool NoOverride(Moniker placement) { return (ObjectPtr(placement)->wAttr & kObjNoOverride) != 0; }

// Index of the focus among the placements, or -1.
int FocusIndex(Moniker form, const std::vector<Moniker>& placements) {
  Moniker focus = FormPtr(form)->mkFocus;
  for (std::size_t i = 0; i < placements.size(); ++i)
    if (placements[i] == focus) return static_cast<int>(i);
  return -1;
}

// The first placement, going round once from start (start included when
// fromStart, else last), that passes the test; 0 when none does.
template <class Test>
Moniker FindFrom(const std::vector<Moniker>& placements, int start, bool fromStart, Test test) {
  const int n = static_cast<int>(placements.size());
  for (int i = 0; i < n; ++i) {
    // With four placements and start 2, the order is 2, 3, 0, 1 when fromStart is set, else 3, 0,
    // 1, 2. An empty list never gets here, so there is no division by zero.
    int k = fromStart ? (start + i) % n : (start + 1 + i) % n;
    if (test(placements[k])) return placements[k];
  }
  return 0;
}

void SetCurrentAndEditField(Moniker form) {
  Moniker focus = FormPtr(form)->mkFocus;
  mkCurrentField = mkEditField = focus ? PlacementField(focus) : 0;
}

void FreeObject(Moniker obj) {
  FormObject* o = ObjectPtr(obj);
  const unsigned cls = o->wKind >> 13;
  // Texts and pictures own the string in mkItem. A placement's mkItem is the field, which is only
  // referred to and must survive.
  if (cls == kObjectText || cls == kObjectPicture) MonikerStrFree(o->mkItem);
  // mkExtra is a string only for a placement with the Picture format; for other objects it can be
  // a control or a loaded picture, which is not freed here.
  if (cls == kObjectField && ((o->wKind >> 9) & 0x0F) == FormatPicture)
    MonikerStrFree(static_cast<Moniker>(ObjectPtr(obj)->mkExtra));
  MonikerFree(obj, sizeof(FormObject));
}

}  // namespace

void ObjectSetFormat(Moniker obj, unsigned format) { SetKindBits(obj, 9, 0x0F, format); }
void ObjectSetPlaces(Moniker obj, unsigned places) { SetKindBits(obj, 5, 0x0F, places); }
void ObjectSetAlignment(Moniker obj, unsigned alignment) { SetKindBits(obj, 3, 0x03, alignment); }
void ObjectSetLineStyle(Moniker obj, unsigned style) { SetKindBits(obj, 1, 0x03, style); }
// Replaces the top four bits and keeps the other attributes. Border 5 is 1 + 4, left and top, and
// is stored as 0x5000.
void ObjectSetBorder(Moniker obj, unsigned border) {
  FormObject* o = ObjectPtr(obj);
  o->wAttr = static_cast<std::uint16_t>((o->wAttr & 0x0FFF) | ((border & 0x0F) << 12));
}

Moniker FormCreate(const char* name) {
  Moniker form = MonikerAlloc(sizeof(FormRec));
  std::memset(FormPtr(form), 0, sizeof(FormRec));
  FormPtr(form)->hWnd = nullptr;
  bool added = false;
  Moniker entry = NameFindOrAdd(name, NameKindForm, &added, form, 0);
  // A name that the table already holds is an internal error, so callers must rule out duplicates
  // first.
  if (!added) InternalError(kModule, 53);
  FormPtr(form)->mkName = NameEntryPtr(entry)->mkName;
  MonikerListAppend(&mkFormRing, form);
  // The record's one mkNext link is taken by mkFormRing, so its place in mkFormOrder needs a
  // separate node. New forms go last, which leaves an existing goal form in front.
  Moniker node = MonikerAlloc(sizeof(MonikerItemNode));
  ItemPtr(node)->mkNext = 0;
  ItemPtr(node)->mkItem = form;
  MonikerListAppend(&mkFormOrder, node);
  return form;
}

// Also resets position and scrolling, and replaces the window instead of resizing it: an existing
// one is destroyed before the new one is made.
void FormSetSize(Moniker form, std::uint16_t cxCells, std::uint16_t cyCells) {
  if (!form) InternalError(kModule, 80);
  FormRec* f = FormPtr(form);
  f->xPos = f->yPos = 0;
  f->xScroll = f->yScroll = 0;
  f->wFlags = static_cast<std::uint16_t>(f->wFlags & ~kFormScrolls);
  f->cxCells = cxCells;
  f->cyCells = cyCells;
  const FormDesktopOps* desktop = FormDesktop();
  if (!desktop) return;
  if (FormPtr(form)->hWnd && desktop->destroyFormWindow) desktop->destroyFormWindow(form);
  // Cleared before the new window is made, so the record never keeps the destroyed one, even when
  // nothing creates a successor.
  FormPtr(form)->hWnd = nullptr;
  if (desktop->createFormWindow) {
    void* window = desktop->createFormWindow(form, cxCells, cyCells);
    FormPtr(form)->hWnd = window;
  }
  if (desktop->placeNewFormWindow) desktop->placeNewFormWindow(form);
}

Moniker FormAddField(Moniker form, Moniker field, unsigned x, unsigned y, unsigned cx, unsigned cy) {
  if (!form || !field) InternalError(kModule, 106);
  Moniker obj = NewObject(form, field, x, y, cx, cy, static_cast<std::uint16_t>(OutlineAttr() | kObjDisplayName),
                          KindWord(kObjectField, FormatGeneral, 0), DefaultFont());
  // The first placement takes the focus; later ones leave it where it is.
  if (!FormPtr(form)->mkFocus) FormPtr(form)->mkFocus = obj;
  FieldAddForm(field, form);
  return obj;
}

Moniker FormAddText(Moniker form, const char* text, unsigned x, unsigned y, unsigned cx, unsigned cy) {
  Moniker item = LocalStrToMoniker(text ? text : "");
  return NewObject(form, item, x, y, cx, cy, static_cast<std::uint16_t>(OutlineAttr() | kObjDisplayName),
                   KindWord(kObjectText, 0, 0), DefaultFont());
}

// The low four bits of kindAndMode are the kind and the next four the mode: 0x21 gives kind 1 and
// mode 2, so wKind becomes 0x4000 + 0x0200 + 0x0040 = 0x4240.
Moniker FormAddPicture(Moniker form, const char* fileName, unsigned x, unsigned y, unsigned cx, unsigned cy,
                       unsigned kindAndMode) {
  Moniker item = LocalStrToMoniker(fileName ? fileName : "");
  return NewObject(form, item, x, y, cx, cy, OutlineAttr(),
                   KindWord(kObjectPicture, kindAndMode & 0x0F, (kindAndMode >> 4) & 0x0F), nullptr);
}

Moniker FormAddBox(Moniker form, unsigned x, unsigned y, unsigned cx, unsigned cy, unsigned pattern) {
  return NewObject(form, 0, x, y, cx, cy, OutlineAttr(), KindWord(kObjectBox, 1, pattern), nullptr);
}

Moniker FormAddRoundBox(Moniker form, unsigned x, unsigned y, unsigned cx, unsigned cy, unsigned pattern) {
  return NewObject(form, 0, x, y, cx, cy, 0, KindWord(kObjectRoundBox, 1, pattern), nullptr);
}

Moniker FormAddLine(Moniker form, unsigned x1, unsigned y1, unsigned x2, unsigned y2) {
  // The rectangle is stored from its top edge, and kind 1 records that the line rises. From (2, 9)
  // to (6, 4) gives x 2, y 4, cx 4, cy 5. The left end must come first, since x2 - x1 is unsigned.
  if (y2 < y1) return NewObject(form, 0, x1, y2, x2 - x1, y1 - y2, 0, KindWord(kObjectLine, 1, 0), nullptr);
  return NewObject(form, 0, x1, y1, x2 - x1, y2 - y1, 0, KindWord(kObjectLine, 0, 0), nullptr);
}

Moniker FormGetName(Moniker form) {
  if (!form) InternalError(kModule, 622);
  return FormPtr(form)->mkName;
}

unsigned FormGetShowState(Moniker form) {
  if (!form) InternalError(kModule, 644);
  return FormPtr(form)->wFlags >> kFormShowStateShift;
}

void FormSetShowState(Moniker form, unsigned state) {
  if (!form) InternalError(kModule, 633);
  FormRec* f = FormPtr(form);
  f->wFlags = static_cast<std::uint16_t>((f->wFlags & ~kFormShowStateMask) | ((state & 3) << kFormShowStateShift));
}

Moniker FormGetCurrentField(Moniker form) {
  // UndoSaveEntry passes mkCurrentForm, which may be 0; that simply means no focused field.
  if (!form) return 0;
  Moniker focus = FormPtr(form)->mkFocus;
  return focus ? PlacementField(focus) : 0;
}

void FormSetCurrentField(Moniker form, Moniker field) {
  if (!form) return;
  Moniker placement = FormFindPlacement(form, field);
  // The field must be on the form; callers that are not sure test it first, as Refocus does for
  // undo.
  if (!placement) InternalError(kModule, 454);
  FormPtr(form)->mkFocus = placement;
}

// For a field placed more than once the first placement in ring order is returned, so
// FormSetCurrentField focuses that one.
Moniker FormFindPlacement(Moniker form, Moniker field) {
  if (!form) InternalError(kModule, 600);
  for (Moniker p : Placements(form))
    if (PlacementField(p) == field) return p;
  return 0;
}

// A form without field placements counts as complete.
bool FormIsComplete(Moniker form) {
  if (!form) InternalError(kModule, 576);
  for (Moniker p : Placements(form))
    if (!HasValue(p)) return false;
  return true;
}

void FormShowField(Moniker form, Moniker field, Moniker value) {
  if (!form || !field) InternalError(kModule, 423);
  const FormDesktopOps* desktop = FormDesktop();
  if (desktop && desktop->repaintFieldOnForm) desktop->repaintFieldOnForm(form, field, value);
}

void FormSelectFirstField(Moniker form) {
  if (!form) InternalError(kModule, 290);
  std::vector<Moniker> placements = Placements(form);
  FormPtr(form)->mkFocus = placements.empty() ? 0 : placements.front();
  const FormDesktopOps* desktop = FormDesktop();
  if (!desktop || !desktop->syncCheckItems) return;
  for (Moniker p : placements) {
    const unsigned format = ObjectFormat(p);
    std::uintptr_t ring = ObjectPtr(p)->mkExtra;
    // The format is tested first because mkExtra means different things for different formats;
    // only these two are passed on as a check-item ring.
    if ((format == FormatCheckBoxes || format == FormatTrueFalse) && ring)
      desktop->syncCheckItems(ring, FieldGetValue(PlacementField(p)), format);
  }
}

// Tab and Shift+Tab step through the ring and wrap round; another key looks for a field that still
// needs attention. Nothing moves when the form has no focus.
void FormMoveFocus(Moniker form, unsigned key) {
  if (!form || !FormPtr(form)->mkFocus) return;
  std::vector<Moniker> placements = Placements(form);
  const int at = FocusIndex(form, placements);
  if (at < 0) return;
  const int n = static_cast<int>(placements.size());
  Moniker next = 0;
  if (key == kKeyShiftTab) {
    // Adding n keeps the index from going below zero: from 0 of 3 placements, (0 + 3 - 1) % 3
    // gives 2, the last.
    next = placements[(at + n - 1) % n];
  } else {
    if (key != kKeyTab) {
      // First choice is a blank placement, unless it has no tree and also forbids overriding. The
      // search starts after the focus and tests the focus last, so it may stay put.
      next = FindFrom(placements, at, false, [](Moniker p) { return !HasValue(p) && (HasTree(p) || !NoOverride(p)); });
      // With no such blank, the next placement without a tree that allows entry is taken, filled
      // or not. If that fails too, the key acts like Tab.
      if (!next) next = FindFrom(placements, at, false, [](Moniker p) { return !HasTree(p) && !NoOverride(p); });
    }
    if (!next) next = placements[(at + 1) % n];
  }
  FormPtr(form)->mkFocus = next;
}

// Looks for a field the user can fill directly, so placements with a tree are passed over: first a
// blank one, then a filled one. The search begins at the focus itself, which therefore stays if it
// qualifies. When nothing qualifies the focus is unchanged, but the current and edit fields are
// still set from it.
void FormFocusFirstEntry(Moniker form) {
  if (!form) return;
  std::vector<Moniker> placements = Placements(form);
  if (!placements.empty()) {
    const int at = FocusIndex(form, placements);
    const int start = at < 0 ? 0 : at;
    Moniker found =
        FindFrom(placements, start, true, [](Moniker p) { return !HasValue(p) && !HasTree(p) && !NoOverride(p); });
    if (!found) found = FindFrom(placements, start, true, [](Moniker p) { return !HasTree(p) && !NoOverride(p); });
    if (found) FormPtr(form)->mkFocus = found;
  }
  SetCurrentAndEditField(form);
}

// Unlike FormFocusFirstEntry this accepts a blank field with a tree, even one that forbids
// overriding, and never falls back to a filled field.
void FormFocusFirstNeeded(Moniker form) {
  if (!form) return;
  std::vector<Moniker> placements = Placements(form);
  if (!placements.empty()) {
    const int at = FocusIndex(form, placements);
    Moniker found = FindFrom(placements, at < 0 ? 0 : at, true,
                             [](Moniker p) { return !HasValue(p) && (HasTree(p) || !NoOverride(p)); });
    if (found) FormPtr(form)->mkFocus = found;
  }
  SetCurrentAndEditField(form);
}

void FormDeleteAll() {
  while (Moniker form = MonikerListPopFirst(&mkFormRing)) {
    const FormDesktopOps* desktop = FormDesktop();
    // Controls are released while the objects still exist, since mkExtra holds them; FreeObject
    // later frees the records.
    if (desktop && desktop->releaseFormControls) desktop->releaseFormControls(form);
    if (desktop && desktop->destroyFormWindow && FormPtr(form)->hWnd) desktop->destroyFormWindow(form);
    Moniker objects = FormPtr(form)->mkObjects;
    while (Moniker obj = MonikerListPopFirst(&objects)) FreeObject(obj);
    MonikerFree(form, sizeof(FormRec));
  }
  while (Moniker node = MonikerListPopFirst(&mkFormOrder)) MonikerFree(node, sizeof(MonikerItemNode));
  mkCurrentForm = mkEditForm = 0;
}

unsigned FormCount() {
  unsigned n = 0;
  for (Moniker f = MonikerListFirst(&mkFormRing); f; f = MonikerListNext(&mkFormRing, f)) ++n;
  return n;
}

// A range test that relies on the order of the format constants: whatever lies from FormatFixed to
// FormatCurrency counts as having decimals.
bool FormatHasDecimals(unsigned format) { return format >= FormatFixed && format <= FormatCurrency; }
bool FormatIsNotButton(unsigned format) { return format != FormatButton; }

}  // namespace kw
