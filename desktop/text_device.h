// What the text painter needs of a device context: its mapping mode, its
// metrics and extents, justification and the drawing of a run of text. The
// GDI side wraps a DC; tests use a fixed-width device.
#pragma once

#include "desktop/pixel_rect.h"

namespace kw {

struct TextMetricsInfo {
  int height = 0;            // of a character, internal leading included
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
};

class TextDevice {
 public:
  virtual ~TextDevice() = default;
  // Whether the device maps logical units 1:1 onto pixels (MM_TEXT).
  virtual bool IsTextMapping() = 0;
  // A rectangle in the device's logical units as device pixels.
  virtual PixRect LogicalToDevice(const PixRect& r) = 0;
  // SaveDC / RestoreDC.
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  // MM_TEXT with window and viewport origins at 0.
  virtual void UseTextMapping() = 0;
  // Excludes from clipping everything at or below y = bottom.
  virtual void ClipAbove(int bottom) = 0;
  virtual TextMetricsInfo Metrics() = 0;
  // The width of count characters of text with the justification in force.
  virtual int TextWidth(const char* text, int count) = 0;
  // SetTextJustification: extra pixels spread over breakCount blanks; 0, 0 resets.
  virtual void SetJustification(int extra, int breakCount) = 0;
  virtual void DrawText(int x, int y, const char* text, int count) = 0;
};

}  // namespace kw
