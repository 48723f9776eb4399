/*
 * Keeps the shared fonts in a circular list and does the arithmetic between point sizes and device
 * heights. FindOrCreateFont searches before it adds, so equal requests get the same entry, which
 * lives until FreeAllFonts. Device fonts are made and destroyed through the installed maker, which
 * has to be set before an entry is made if that entry is to get a font at once. The application
 * model reaches the same table through kFontOps.
 */
#include "desktop/font_table.h"

#include <algorithm>
#include <cstring>

#include "model/values/circular_list.h"
#include "model/core/moniker_heap.h"
#include "platform/charset.h"

namespace kw {

FontEntry* pDefaultFont = nullptr;

namespace {

constexpr int kStandardSizes[] = {6, 8, 10, 12, 14, 16, 18, 20, 24, 32, 40};

const FontMaker* g_maker = nullptr;
FontEntry* g_fonts = nullptr;  // the table: a circular local list, the variable at its last entry

void* MakeFont(void* dc, const FontEntry* e) {
  return g_maker && g_maker->create ? g_maker->create(dc, e->szFace, e->nPoints, e->wStyle) : nullptr;
}

void DropFont(FontEntry* e) {
  if (e->hFont && g_maker && g_maker->destroy) g_maker->destroy(e->hFont);
  e->hFont = nullptr;
}

// The model's view of the table.
FontEntry* OpsFindOrCreate(const char* face, std::uint16_t points, std::uint16_t style) {
  return FindOrCreateFont(nullptr, face, points, style);
}
FontEntry* OpsDefault() { return pDefaultFont; }
FontEntry* OpsNext(FontEntry* e) { return NextFontEntry(e); }
const char* OpsFace(FontEntry* e) { return e->szFace; }
std::uint16_t OpsPoints(FontEntry* e) { return e->nPoints; }
std::uint16_t OpsStyle(FontEntry* e) { return e->wStyle; }
std::uint16_t OpsSaveIndex(FontEntry* e) { return e->nSaveIndex; }
void OpsSetSaveIndex(FontEntry* e, std::uint16_t index) { e->nSaveIndex = index; }

// Filled by position: the points, style and save index functions have the same type, so the
// compiler would not notice two of them swapped.
const FormFontOps kFontOps = {OpsFindOrCreate, OpsDefault, FirstFontEntry, OpsNext, OpsFace,
                              OpsPoints,       OpsStyle,   OpsSaveIndex,   OpsSetSaveIndex};

}  // namespace

void SetFontMaker(const FontMaker* maker) { g_maker = maker; }

void MakeDefaultFont() { pDefaultFont = FindOrCreateFont(nullptr, "Helv", 8, 0); }

FontEntry* FindFontEntry(const char* face, unsigned points, unsigned style) {
  // The face is cut as it is when stored; otherwise an overlong name would never match its own
  // entry and each request would add another. The zero fill supplies the terminator.
  char cut[kFontFaceMax + 1] = {};
  std::strncpy(cut, face ? face : "", kFontFaceMax);
  for (FontEntry* e = FirstFontEntry(); e; e = NextFontEntry(e))
    if (e->nPoints == points && e->wStyle == style && plat::TextCompareNoCase(e->szFace, cut) == 0) return e;
  return nullptr;
}

FontEntry* FindOrCreateFont(void* dc, const char* face, unsigned points, unsigned style) {
  // An entry found keeps the font it has; dc matters just for a new one.
  if (FontEntry* e = FindFontEntry(face, points, style)) return e;
  auto* e = static_cast<FontEntry*>(LocalAllocCounted(sizeof(FontEntry)));
  std::memset(e, 0, sizeof *e);
  std::strncpy(e->szFace, face ? face : "", kFontFaceMax);
  e->nPoints = static_cast<std::uint16_t>(points);
  e->wStyle = static_cast<std::uint16_t>(style);
  e->nSaveIndex = 0;
  // MakeFont reads the entry, so the face, points and style must be in place. A null font is
  // accepted and the entry still joins the table.
  e->hFont = MakeFont(dc, e);
  LocalListAppend(&g_fonts, e);
  return e;
}

FontEntry* FirstFontEntry() { return LocalListFirst(&g_fonts); }
FontEntry* NextFontEntry(const FontEntry* entry) {
  return entry ? LocalListNext(&g_fonts, const_cast<FontEntry*>(entry)) : nullptr;
}

unsigned FontEntryCount() {
  unsigned n = 0;
  for (FontEntry* e = FirstFontEntry(); e; e = NextFontEntry(e)) ++n;
  return n;
}

void FreeAllFonts() {
  while (FontEntry* e = LocalListPopFirst(&g_fonts)) {
    DropFont(e);
    LocalFreeCounted(e, sizeof(FontEntry));
  }
  // It pointed at an entry just freed; MakeDefaultFont has to run again before it is used.
  pDefaultFont = nullptr;
}

// The entries stay where they are and just hFont changes, so pointers to entries remain good but
// copies of the old handles do not.
void RecreateAllFonts(void* dc) {
  for (FontEntry* e = FirstFontEntry(); e; e = NextFontEntry(e)) {
    DropFont(e);
    e->hFont = MakeFont(dc, e);
  }
}

void InstallFontTable() { SetFormFontOps(&kFontOps); }

int RasterFontPoints(int height, int leading, int logPixelsY) {
  if (logPixelsY <= 0) return 0;
  // Doubling both sides rounds in whole numbers: height 14 without leading at 96 dots is 10.5
  // points, and (2016 + 96) / 192 gives 11.
  const long twice = 2L * (height - leading) * 72;
  return static_cast<int>((twice + logPixelsY) / (2L * logPixelsY));
}

int PointHeight(int points, int logPixelsY) { return points * logPixelsY / 72; }

int ScalableFontHeight(int points, int logPixelsY, int height, int leading, bool bareFace) {
  long h = PointHeight(points, logPixelsY);
  // A font that is all leading (or reports no height) is taken at its
  // nominal size instead of dividing by nothing.
  if (height - leading > 0) h = h * height / (height - leading);
  if (bareFace) {
    if (points == 10) h += PointHeight(2, logPixelsY);
    if (points == 12) h += PointHeight(1, logPixelsY);
  }
  return static_cast<int>(h);
}

bool AddFontSizes(std::vector<int>* sizes, bool raster, bool aspectMatches, int height, int internalLeading,
                  int logPixelsY) {
  if (raster) {
    if (aspectMatches) {
      const int points = RasterFontPoints(height, internalLeading, logPixelsY);
      // The search relies on the sizes being in order, and inserting at its result keeps them so.
      auto at = std::lower_bound(sizes->begin(), sizes->end(), points);
      if (at == sizes->end() || *at != points) sizes->insert(at, points);
    }
    return true;
  }
  for (int size : kStandardSizes) sizes->push_back(size);
  return false;
}

}  // namespace kw
