// The picture editor: an edit control over a Picture placement's value area
// that never edits its own text. Every key and character acts on the
// placement's picture mask and the whole text is shown again after it, "_"
// in each empty slot, so the value always has the picture's shape. A value is
// stored only when every slot is filled or none is, and always as a text.
// The control's window procedure passes its keys, characters and clipboard
// messages here; Cut, Clear and Paste cannot change the text past the mask.
#pragma once

#include <string>

#include "desktop/picture_mask.h"
#include "desktop/pixel_rect.h"
#include "desktop/window_layer.h"
#include "model/core/moniker_heap.h"

namespace kw {

// Opens the editor on parent over value (placement rectangle rect) for the
// editor's field with picture; false when no control could be made.
bool OpenPictureEditor(WinHandle parent, const PixRect& rect, const PixRect& value, unsigned alignment,
                       const char* picture);

// A key (WM_KEYDOWN, after the form-scrolling keys): the key the editor ends
// with (Tab or Enter, a complete or empty value), else 0.
unsigned PictureEditorKey(unsigned key, bool shift, bool ctrl);
// A character (WM_CHAR).
void PictureEditorChar(unsigned char c);
// Cut and Clear: the selected slots are deleted through the mask (refused:
// a beep); the caller copies the selection first for Cut.
void PictureEditorDeleteSelection();

// The editor closes with key (0: anything but Tab and Enter): a partly
// filled value goes back to the start text; then the value is stored by the
// editor's rules and the mask freed.
void ClosePictureEditor(unsigned key);

// The field's value changed while the editor is open: its start text
// (the editor's) is shown again.
void ReloadPictureEditor();

// The open editor's mask (tests and the control's painting).
const PictureMask* OpenPictureMask();
// The number of positions the control shows.
int PictureVisible();

}  // namespace kw
