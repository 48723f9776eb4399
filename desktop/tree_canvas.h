// What the tree painter needs of a device context: the tree window's
// mapping with a movable window origin, the pens and brushes of the nodes,
// rectangles, polygons, rounded rectangles, and text (through the text
// painter, which draws at the device's own pixel size). The GDI side wraps a
// window's or a printer's DC; tests record the calls.
#pragma once

#include "desktop/text_device.h"
#include "desktop/tree_layout.h"

namespace kw {

enum class TreePen {
  kNode,       // the pen of the node being drawn: the active pen or black
  kBlack,
  kNone,
  kSelection,  // dotted, in the active-caption colour
};

enum class TreeBrush { kGrey, kMenu, kWindow, kCaption, kNone };

struct TreePoint {
  int x, y;
};

class TreeCanvas : public TextDevice {
 public:
  // Before the walk: the tree font, a transparent background, window-text
  // colour; the mapping (its origin included) in force; the active pen made
  // width logical units wide.
  virtual void BeginTreePaint(const TreeMapping& mapping, int activePenWidth) = 0;
  // Moves the window origin (logical units).
  virtual void SetOrigin(int x, int y) = 0;
  // What TreePen::kNode stands for from now on.
  virtual void SetNodePen(bool active) = 0;
  virtual void SelectPen(TreePen pen) = 0;
  virtual void SelectBrush(TreeBrush brush) = 0;
  // Filled with the brush, outlined with the pen (the right and bottom edges
  // excluded, as GDI draws them).
  virtual void Rect(int left, int top, int right, int bottom) = 0;
  virtual void Polygon(const TreePoint* points, int count) = 0;
  virtual void Polyline(const TreePoint* points, int count) = 0;
  virtual void RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) = 0;
  // The width and height of text in device pixels, as the text painter draws it.
  virtual void TextExtentPixels(const char* text, int count, int* width, int* height) = 0;
};

}  // namespace kw
