// A rectangle in pixels, as the portable desktop code passes them around:
// left and top inside, right and bottom just outside (as Windows has them).
#pragma once

namespace kw {

struct PixRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool Meets(const PixRect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  PixRect Grown(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  bool operator==(const PixRect&) const = default;
};

}  // namespace kw
