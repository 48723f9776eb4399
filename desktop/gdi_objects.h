// The pens and brushes the main window makes and every window shares.
#pragma once

namespace kw {

// At WM_CREATE: the black pens of widths 2, 3 and 4 and the colour objects.
void CreateShellGdiObjects();
// At WM_SYSCOLORCHANGE: the brushes and pens made from system colours.
void RemakeColourObjects();
// At WM_DESTROY and on a fatal exit: every object above (each at most once).
void DeleteShellGdiObjects();

}  // namespace kw
