/*
 * Creates GDI fonts for a point size and lists the faces and sizes a device offers. Both jobs
 * enumerate fonts with callbacks that get their record through the LPARAM and return 1 to go on or
 * 0 to stop. CreatePointFont takes the description SELECTFONT settled on, or builds one from the
 * name, and then applies the style. BuildFaceList enumerates the faces first and then the sizes of
 * each. InstallGdiFonts makes the font table use this code, and the table destroys its fonts
 * through DeleteTableFont.
 */
#include "desktop/fonts_gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "desktop/font_table.h"
#include "desktop/shell_state.h"
#include "platform/charset.h"

namespace kw {
namespace {

struct DeviceCaps {
  int lpx = 96, lpy = 96, textCaps = 0;
};

DeviceCaps CapsOf(HDC dc) {
  return {GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, TEXTCAPS)};
}

// A font that is sized by its pixels: a raster font, or a device font of a
// device that does not scale text continuously.
bool SizedByPixels(DWORD type, int textCaps) {
  return (type & RASTER_FONTTYPE) || ((type & DEVICE_FONTTYPE) && !(textCaps & TC_SA_CONTIN));
}

// caps, points and ignore are the question; lf is the answer and means nothing until chosen is
// set.
struct Selection {
  DeviceCaps caps;
  int points = 0;
  bool ignore = false;
  bool chosen = false;
  LOGFONTA lf{};
};

int CALLBACK SELECTFONT(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM param) {
  auto* s = reinterpret_cast<Selection*>(param);
  const int leading = s->ignore ? 0 : tm->tmInternalLeading;
  if (SizedByPixels(type, s->caps.textCaps)) {
    // A font sized by its pixels is taken just as it is, so both its aspect and its rounded size
    // must fit; otherwise the enumeration goes on. At 96 dots, height 13 with leading 3 is 7.5
    // points and fits a request for 8.
    if (tm->tmDigitizedAspectX != s->caps.lpx || tm->tmDigitizedAspectY != s->caps.lpy) return 1;
    if (RasterFontPoints(tm->tmHeight, leading, s->caps.lpy) != s->points) return 1;
    s->lf = *lf;
    s->chosen = true;
    return 0;
  }
  s->lf = *lf;
  const bool bare =
      tm->tmInternalLeading == 0 && tm->tmExternalLeading == 0 && (s->caps.textCaps & TC_SA_CONTIN) != 0;
  s->lf.lfHeight = ScalableFontHeight(s->points, s->caps.lpy, tm->tmHeight, leading, bare);
  // The enumerated width belongs to the enumerated height; 0 lets GDI pick the width that suits
  // the new one.
  s->lf.lfWidth = 0;
  s->chosen = true;
  return 0;
}

void* MakeTableFont(void* dc, const char* face, unsigned points, unsigned style) {
  return CreatePointFont(static_cast<HDC>(dc), face, points, style, false);
}
void DeleteTableFont(void* font) { DeleteObject(static_cast<HFONT>(font)); }
const FontMaker kGdiFonts = {MakeTableFont, DeleteTableFont};

struct FaceCollection {
  DeviceCaps caps;
  std::vector<FaceEntry>* faces;
  std::vector<int>* sizes;
};

int CALLBACK ENUMALLFACES(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM param) {
  auto* c = reinterpret_cast<FaceCollection*>(param);
  for (const FaceEntry& f : *c->faces)
    if (plat::TextCompareNoCase(f.face.c_str(), lf->lfFaceName) == 0) return 1;
  c->faces->push_back({lf->lfFaceName, {}});
  return 1;
}

int CALLBACK ENUMALLFONTS(const LOGFONTA*, const TEXTMETRICA* tm, DWORD type, LPARAM param) {
  auto* c = reinterpret_cast<FaceCollection*>(param);
  const bool aspect = tm->tmDigitizedAspectX == c->caps.lpx && tm->tmDigitizedAspectY == c->caps.lpy;
  return AddFontSizes(c->sizes, SizedByPixels(type, c->caps.textCaps), aspect, tm->tmHeight, tm->tmInternalLeading,
                      c->caps.lpy)
             ? 1
             : 0;
}

}  // namespace

HFONT CreatePointFont(HDC dc, const char* face, unsigned points, unsigned style, bool ignoreInternalLeading) {
  // Without a device context a temporary one for the screen stands in; just that one is deleted at
  // the end, the caller's own is not.
  HDC use = dc ? dc : CreateCompatibleDC(nullptr);
  SetMapperFlags(use, 1);
  Selection s;
  s.caps = CapsOf(use);
  s.points = static_cast<int>(points);
  s.ignore = ignoreInternalLeading;
  // A null face would enumerate one font of each face and SELECTFONT could settle on an unrelated
  // one, so without a name the search is skipped.
  if (face && *face) EnumFontsA(use, face, reinterpret_cast<FONTENUMPROCA>(SELECTFONT), reinterpret_cast<LPARAM>(&s));
  LOGFONTA lf = s.lf;
  if (!s.chosen) {
    // The size the rule above measures: the characters' own height, or the
    // whole height when internal leading is ignored. (A positive height
    // alone would make every font this system does not have by name smaller
    // than asked: today that is each of the old raster faces.)
    lf = LOGFONTA{};
    const int height = PointHeight(static_cast<int>(points), s.caps.lpy);
    // GDI reads a negative height as that of the characters and a positive one as that of the
    // whole cell: 10 points at 96 dots ask for -13, or 13 when leading is ignored.
    lf.lfHeight = ignoreInternalLeading ? height : -height;
    const char* name = face ? face : "";
    if (plat::TextCompareNoCase(name, "SYSTEM") == 0) name = "HELV";
    std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
  }
  // PROOF_QUALITY keeps GDI from scaling raster fonts, DEFAULT_QUALITY permits it for heights
  // above cyCell. The sign is dropped because the height may be negative.
  lf.lfQuality = std::abs(lf.lfHeight) > gShell.cyCell ? DEFAULT_QUALITY : PROOF_QUALITY;
  // Weight, italic and underline of an enumerated font are overwritten, so the style bits alone
  // decide them.
  lf.lfWeight = (style & kFontBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & kFontItalic) ? TRUE : FALSE;
  lf.lfUnderline = (style & kFontUnderline) ? TRUE : FALSE;
  HFONT font = CreateFontIndirectA(&lf);
  if (!dc) DeleteDC(use);
  return font;
}

void InstallGdiFonts() { SetFontMaker(&kGdiFonts); }

std::vector<FaceEntry> BuildFaceList(HDC dc) {
  HDC use = dc ? dc : CreateCompatibleDC(nullptr);
  std::vector<FaceEntry> faces;
  FaceCollection c{CapsOf(use), &faces, nullptr};
  EnumFontsA(use, nullptr, reinterpret_cast<FONTENUMPROCA>(ENUMALLFACES), reinterpret_cast<LPARAM>(&c));
  for (FaceEntry& f : faces) {
    // The second pass writes straight into this face's sizes, so faces must not grow while it
    // runs.
    c.sizes = &f.sizes;
    EnumFontsA(use, f.face.c_str(), reinterpret_cast<FONTENUMPROCA>(ENUMALLFONTS), reinterpret_cast<LPARAM>(&c));
  }
  // A face whose fonts are all sized by pixels for another aspect ends up without sizes and is
  // dropped.
  faces.erase(std::remove_if(faces.begin(), faces.end(), [](const FaceEntry& f) { return f.sizes.empty(); }),
              faces.end());
  if (!dc) DeleteDC(use);
  return faces;
}

}  // namespace kw
