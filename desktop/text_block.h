// The one text painter of forms, labels, the splash and the tool windows:
// breaks a text into lines at blanks and line breaks (a word wider than the
// rectangle between characters), aligns each line, stops at the rectangle's
// bottom, and returns the height used. Measures without drawing on request.
#pragma once

#include "desktop/pixel_rect.h"
#include "desktop/text_device.h"

namespace kw {

// The alignment bits of a form object.
enum TextAlignment : unsigned { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustified = 3 };

// Lays out text (zero-terminated) in rect (logical units of dev) and draws it
// when draw is set; the height used in device pixels. With justifySingleLine
// a Justified text of one line is spread to both edges too (text objects);
// without it only wrapped lines are.
int DrawTextBlock(TextDevice& dev, const char* text, const PixRect& rect, unsigned alignment,
                  bool justifySingleLine, bool draw);

}  // namespace kw
