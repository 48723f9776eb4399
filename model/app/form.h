// Forms and form objects: a form is a named layout in character cells; its
// objects are field placements, texts, pictures, boxes, rounded boxes and
// lines. The records, their creation, the focus rules over field placements
// (Tab, Shift+Tab, Enter), completeness, and the application stack. Windows,
// drawing and the Form tool are the desktop's.
#pragma once

#include <cstdint>

#include "model/app/form_desktop.h"
#include "model/core/moniker_heap.h"
#include "model/values/value_text.h"

namespace kw {

constexpr int kFormModule = 23;

// A moniker record; packed because moniker blocks are aligned to 4 only.
struct [[gnu::packed]] FormRec {
  Moniker mkNext;             // mkFormRing, the ring in stacking order
  Moniker mkObjects;          // MonikerList of FormObjects: Tab and painting order
  Moniker mkFocus;            // the focused field placement, 0 = none
  void* hWnd;                 // the form's window, null = none
  std::uint16_t wFlags;       // FormFlag bits and the show state
  std::uint16_t xScroll, yScroll;  // scroll origin in cells
  std::uint16_t wSaveIndex;   // its number in the application file
  Moniker mkName;             // the name table's string (not owned)
  std::int16_t xPos, yPos;    // window position in pixels
  std::uint16_t cxCells, cyCells;  // size in cells
};

enum FormFlag : std::uint16_t {
  kFormShowStateMask = 0xC000,  // bits 14-15: 0 hidden, 1 goal, 2 prompt
  kFormScrolls = 0x2000,        // larger than the main window's client area
  kFormPlaced = 0x1000,         // the window has been placed
  kFormComplete = 0x0800,       // every field placement has a value
};
constexpr unsigned kFormShowStateShift = 14;

enum ObjectClass : unsigned {
  kObjectField = 0,
  kObjectText = 1,
  kObjectPicture = 2,
  kObjectBox = 3,
  kObjectRoundBox = 4,
  kObjectLine = 5,
};


// wAttr bits.
enum ObjectAttr : std::uint16_t {
  kObjBorderMask = 0xF000,     // bits 12-15: 15 Outline, else 1 left 2 right 4 top 8 bottom
  kObjDisplayName = 0x0800,    // field placements: the name is shown as a label
  kObjNoOverride = 0x0400,
  kObjNoTree = 0x0200,         // No Tree Display
};
constexpr unsigned kBorderOutline = 15;

struct [[gnu::packed]] FormObject {
  Moniker mkNext;        // the form's object ring
  Moniker mkItem;        // field (placement), text or file name (moniker strings), else 0
  std::uint16_t x, y, cx, cy;  // rectangle in cells, 1-based
  std::uint16_t wAttr;   // ObjectAttr bits
  std::uint16_t wKind;   // class 13-15, format or kind 9-12, places/pattern/mode 5-8, alignment 3-4, line style 1-2
  // A Picture placement's picture string (moniker string); while the form is
  // shown, a placement's control or a picture's loaded picture; else 0.
  std::uintptr_t mkExtra;
  FontEntry* pFont;      // placements and texts; null for the others
};

inline FormRec* FormPtr(Moniker form) { return static_cast<FormRec*>(MonikerPtr(form)); }
inline FormObject* ObjectPtr(Moniker obj) { return static_cast<FormObject*>(MonikerPtr(obj)); }

// Fields of wKind and wAttr.
inline unsigned ObjectClassOf(Moniker obj) { return ObjectPtr(obj)->wKind >> 13; }
inline unsigned ObjectFormat(Moniker obj) { return (ObjectPtr(obj)->wKind >> 9) & 0x0F; }
inline unsigned ObjectPlaces(Moniker obj) { return (ObjectPtr(obj)->wKind >> 5) & 0x0F; }
inline unsigned ObjectAlignment(Moniker obj) { return (ObjectPtr(obj)->wKind >> 3) & 0x03; }
inline unsigned ObjectLineStyle(Moniker obj) { return (ObjectPtr(obj)->wKind >> 1) & 0x03; }
inline unsigned ObjectBorder(Moniker obj) { return ObjectPtr(obj)->wAttr >> 12; }
void ObjectSetFormat(Moniker obj, unsigned format);
void ObjectSetPlaces(Moniker obj, unsigned places);
void ObjectSetAlignment(Moniker obj, unsigned alignment);
void ObjectSetLineStyle(Moniker obj, unsigned style);
void ObjectSetBorder(Moniker obj, unsigned border);

// The ring of all forms in stacking order, and the application stack (a
// MonikerList of {next, form}; the first is the goal form).
extern Moniker mkFormRing;
extern Moniker mkFormOrder;
// The form and field the editor is open on or opens on next, and the goal
// form the user works on with its focused field.
extern Moniker mkCurrentForm;
extern Moniker mkCurrentField;
extern Moniker mkEditForm;
extern Moniker mkEditField;

Moniker FormCreate(const char* name);
void FormSetSize(Moniker form, std::uint16_t cxCells, std::uint16_t cyCells);
Moniker FormAddField(Moniker form, Moniker field, unsigned x, unsigned y, unsigned cx, unsigned cy);
Moniker FormAddText(Moniker form, const char* text, unsigned x, unsigned y, unsigned cx, unsigned cy);
Moniker FormAddPicture(Moniker form, const char* fileName, unsigned x, unsigned y, unsigned cx, unsigned cy,
                       unsigned kindAndMode);
Moniker FormAddBox(Moniker form, unsigned x, unsigned y, unsigned cx, unsigned cy, unsigned pattern);
Moniker FormAddRoundBox(Moniker form, unsigned x, unsigned y, unsigned cx, unsigned cy, unsigned pattern);
Moniker FormAddLine(Moniker form, unsigned x1, unsigned y1, unsigned x2, unsigned y2);

Moniker FormGetName(Moniker form);
unsigned FormGetShowState(Moniker form);
void FormSetShowState(Moniker form, unsigned state);
Moniker FormGetCurrentField(Moniker form);
void FormSetCurrentField(Moniker form, Moniker field);
Moniker FormFindPlacement(Moniker form, Moniker field);
bool FormIsComplete(Moniker form);
void FormShowField(Moniker form, Moniker field, Moniker value);
void FormSelectFirstField(Moniker form);
void FormMoveFocus(Moniker form, unsigned key);
void FormFocusFirstEntry(Moniker form);
void FormFocusFirstNeeded(Moniker form);
void FormDeleteAll();
unsigned FormCount();
bool FormatHasDecimals(unsigned format);
bool FormatIsNotButton(unsigned format);

constexpr unsigned kKeyTab = 9;
constexpr unsigned kKeyShiftTab = 16;

}  // namespace kw
