// GDI fonts by point size: raster fonts chosen by their real size at the
// device's resolution, scalable fonts scaled; and the faces and sizes a
// device offers, for the font dialog.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kw {

// A new font of face, points and style (FontStyle bits) for dc (null: the
// screen). With ignoreInternalLeading a raster font's size is its whole height.
HFONT CreatePointFont(HDC dc, const char* face, unsigned points, unsigned style, bool ignoreInternalLeading);
// Makes CreatePointFont the font table's maker.
void InstallGdiFonts();

// The faces of a device with their point sizes, ascending; faces without a
// size are left out.
struct FaceEntry {
  std::string face;
  std::vector<int> sizes;
};
std::vector<FaceEntry> BuildFaceList(HDC dc);

}  // namespace kw
