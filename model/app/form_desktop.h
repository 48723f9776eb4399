// What forms, fields and the application file need of the desktop: windows,
// repaints, controls, completeness, the field editor, fonts, the geometry of
// a placement's value area, the design tools' clipboards, and the clearing
// of the whole application. The desktop fills the tables at start-up; without
// them there is nothing on screen: no window to make, nothing to repaint, no
// clipboard, and no fonts (objects carry no font).
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

// A font of the desktop's font table; its layout is the desktop's.
struct FontEntry;

struct FormDesktopOps {
  // Makes the form's window with a size in cells; returns the window.
  void* (*createFormWindow)(Moniker form, std::uint16_t cxCells, std::uint16_t cyCells);
  // Places a newly made form window when the main window is active.
  void (*placeNewFormWindow)(Moniker form);
  void (*destroyFormWindow)(Moniker form);
  // Frees the form's field controls (check items, buttons) and loaded pictures.
  void (*releaseFormControls)(Moniker form);
  // Invalidates the field's placements on the form and refreshes an open editor.
  void (*repaintFieldOnForm)(Moniker form, Moniker field, Moniker value);
  // Sets the check marks of a placement's check-item ring from a value.
  void (*syncCheckItems)(std::uintptr_t ring, Moniker value, unsigned format);
  // Recomputes every form's completeness and retitles the changed ones.
  void (*updateFormCompleteness)();
  // Ends the open field editor (key 0) / opens it on the current field.
  void (*endFieldEditor)();
  void (*beginFieldEditor)(Moniker field);
  // The value area of a placement in pixels (its cell rectangle with the
  // form's scroll origin, moved right by a quarter cell, then the value
  // rectangle of its format), and the cell size.
  void (*placementValueSize)(Moniker form, Moniker placement, int* width, int* height, int* cxCell,
                             int* cyCell);
  // The length of the longest text of a check-item ring.
  unsigned (*longestCheckItemText)(std::uintptr_t ring);
  // The length of a picture's empty template text.
  unsigned (*pictureTemplateLength)(Moniker picture);
  // The form, tree and stack clipboards refer to the field.
  bool (*clipboardsUseField)(Moniker field);
  // Clears the whole application (File New): editor, links, records, fonts.
  void (*newApplication)();
  // The main window's title for an untitled application.
  void (*setUntitledTitle)();
};

struct FormFontOps {
  // The entry of that face (case ignored), size and style, made when missing.
  FontEntry* (*findOrCreate)(const char* face, std::uint16_t points, std::uint16_t style);
  FontEntry* (*defaultFont)();
  // The font table in its order.
  FontEntry* (*first)();
  FontEntry* (*next)(FontEntry* font);
  const char* (*face)(FontEntry* font);
  std::uint16_t (*points)(FontEntry* font);
  std::uint16_t (*style)(FontEntry* font);
  std::uint16_t (*saveIndex)(FontEntry* font);
  void (*setSaveIndex)(FontEntry* font, std::uint16_t index);
};

// Install the tables (null removes them); they must outlive their use.
void SetFormDesktopOps(const FormDesktopOps* ops);
void SetFormFontOps(const FormFontOps* ops);
// The tables in force, null without a desktop.
const FormDesktopOps* FormDesktop();
const FormFontOps* FormFonts();

// The face names of font entries hold at most this many characters.
constexpr unsigned kFontFaceMax = 31;

}  // namespace kw
