// The font table: one entry per distinct (face, points, style) with its
// device font, shared by every object that uses it and freed when the
// application is cleared. The arithmetic by which point sizes become device
// heights is here too; making and freeing device fonts is the FontMaker's.
#pragma once

#include <cstdint>
#include <vector>

#include "model/app/form_desktop.h"

namespace kw {

enum FontStyle : unsigned { kFontBold = 1, kFontItalic = 2, kFontUnderline = 4 };

struct FontEntry {
  FontEntry* pNext;
  void* hFont;  // null without a font maker
  char szFace[kFontFaceMax + 1];
  std::uint16_t nPoints;
  std::uint16_t wStyle;      // FontStyle bits
  std::uint16_t nSaveIndex;  // 0 when made; the application file writer numbers fonts
};

// Makes and frees device fonts: GDI fonts on Win32. Without a maker the
// entries hold no font (native tools and tests).
struct FontMaker {
  // A new font for dc (null: the screen); null when none could be made.
  void* (*create)(void* dc, const char* face, unsigned points, unsigned style);
  void (*destroy)(void* font);
};
void SetFontMaker(const FontMaker* maker);

// The Helv 8 regular entry, made at start-up and after every clearing.
extern FontEntry* pDefaultFont;
void MakeDefaultFont();

// The entry of face (case ignored; a face longer than 31 characters is cut),
// points and style, created for dc and appended when missing.
FontEntry* FindOrCreateFont(void* dc, const char* face, unsigned points, unsigned style);
FontEntry* FindFontEntry(const char* face, unsigned points, unsigned style);
// The table in its order: the first entry, and the one after entry (null at the end).
FontEntry* FirstFontEntry();
FontEntry* NextFontEntry(const FontEntry* entry);
unsigned FontEntryCount();
// Deletes every entry's font and frees the table (pDefaultFont becomes null).
void FreeAllFonts();
// Deletes every entry's font and makes it again for dc.
void RecreateAllFonts(void* dc);
// Gives the application model its access to the table.
void InstallFontTable();

// The size arithmetic of the font maker. A raster font of that height and
// internal leading (0 when leading is ignored) has this point size at
// logPixelsY dots per inch, rounded half up.
int RasterFontPoints(int height, int leading, int logPixelsY);
// The height to ask of a scalable font for points, when its enumerated
// height and internal leading are height and leading: the characters' own
// size scaled up by the font's leading. bareFace: the font has neither
// internal nor external leading and the device scales text continuously.
int ScalableFontHeight(int points, int logPixelsY, int height, int leading, bool bareFace);
// The height of a font that the device does not have: points at logPixelsY.
int PointHeight(int points, int logPixelsY);
// Where a font of a face goes among the face's sizes (ascending, no
// duplicates) for the font dialog: a raster font (or a device font that does
// not scale) of the device's aspect adds its size and the enumeration goes on
// (true); any other font is scalable: the standard sizes, and it ends.
bool AddFontSizes(std::vector<int>* sizes, bool raster, bool aspectMatches, int height, int internalLeading,
                  int logPixelsY);

}  // namespace kw
