// Button fields: a push button that holds Yes while it is pressed, and runs
// the field's decision tree (its conclusion acts for its effects) each time
// it goes down; released, the tree is reset and the field holds No again.
// The button's window procedure passes its state changes and keys here.
#pragma once

#include "desktop/pixel_rect.h"
#include "desktop/window_layer.h"
#include "model/core/moniker_heap.h"

namespace kw {

// The placement's button on parent, inside its pixel rectangle rect.
WinHandle CreateButtonControl(WinHandle parent, Moniker field, const PixRect& rect);

// The button of field was highlighted (pressed) or un-highlighted. A release
// that arrives while the press is still running (its conclusion shows a
// message box) is held until the press has ended.
void ButtonStateChanged(Moniker field, bool highlighted);
// Whether a button is down.
bool ButtonIsDown();

// Tab or Enter on the button: the key the editor ends with; 0 for other keys.
unsigned ButtonKey(unsigned key);

}  // namespace kw
