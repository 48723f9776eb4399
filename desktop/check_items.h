// Check items: the boxes of a Check Boxes placement (one per value of the
// field's value list, in columns) and the one box of a True/False placement.
// A ring lives in its placement's control word while the form is shown (or
// in the Scratchpad while its editor is open); it is laid out, painted,
// driven by keys and clicks and stored here. Each Check Boxes item keeps the
// value it stands for, so a choice is stored as that value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/canvas.h"
#include "desktop/window_layer.h"
#include "model/core/moniker_heap.h"

namespace kw {

struct FontEntry;

enum CheckItemFlag : std::uint16_t { kItemChecked = 0x0800, kItemFocused = 0x1000 };

struct CheckItem {
  std::string text;   // the value's General text; True/False: the field's name or none
  Moniker value = 0;  // the value it stands for (owned); 0 for True/False
  PixRect rc;         // in the parent window's client area
  std::uint16_t wFlags = 0;
};

// The items in ring order: the first is items.front(), the one after the
// last is the first again.
struct CheckRing {
  std::vector<CheckItem> items;
};

inline CheckRing* RingOf(std::uintptr_t word) { return reinterpret_cast<CheckRing*>(word); }
inline std::uintptr_t RingWord(CheckRing* ring) { return reinterpret_cast<std::uintptr_t>(ring); }

// The boxes of field's values laid out in the placement rectangle rect on
// canvas (its font selected there); null when the field has no values or
// they do not fit, so the placement is a Selection List.
CheckRing* CreateCheckItems(Canvas& canvas, Moniker field, bool displayName, const FontEntry* font,
                            const PixRect& rect, unsigned alignment, unsigned lineStyle);
// The one box of a True/False placement.
CheckRing* CreateTrueFalseItem(Canvas& canvas, Moniker field, bool displayName, const FontEntry* font,
                               const PixRect& rect);
// Frees the items with their texts and values; a null ring is an internal error.
void FreeCheckItems(CheckRing* ring);

// Checks the items that stand for value (True/False: Yes; Check Boxes: the
// item whose text is the value's General text, case ignored), clears every
// focus mark; the index of the checked item, else 0.
int SyncCheckItems(CheckRing* ring, Moniker value, unsigned format);
// The index of the focused item, else 0.
int FocusedCheckItem(const CheckRing* ring);
unsigned LongestCheckItemText(const CheckRing* ring);

// One item: its box, the X when checked (not in layout mode), its text, and
// a grey frame round the text when focused (on the screen, not in layout mode).
void PaintCheckItem(Canvas& canvas, const CheckItem& item, const FontEntry* font, bool printing, bool layout);

// The check-item editor on window. Keys: 0 when handled, else the key.
// Tab and Enter end the editor (shift: Shift held); Esc shows the stored
// value again; Space checks (True/False: toggles); the arrows move the focus.
unsigned CheckItemKey(WinHandle window, CheckRing* ring, unsigned key, bool shift, Moniker field, unsigned format);
// A click at (x, y): true when it hit a box, which then stores at once and
// goes on as Enter. placement: the clicked placement (0 in the Scratchpad).
bool CheckItemClick(WinHandle window, CheckRing* ring, int x, int y, Moniker field, unsigned format,
                    const FontEntry* font, Moniker placement);
// A typed character moves the focus to the next item whose text begins with it.
void CheckItemLetter(WinHandle window, CheckRing* ring, unsigned char c);
// The ring of the open check-item editor (the Scratchpad's, or that of the
// placement it belongs to) with its format; null when none is open.
CheckRing* EditorCheckRing(unsigned* format);
// The editor's window got (gained) or lost the focus: its boxes show the
// field's value again, the checked one focused when gained.
void CheckEditorFocus(WinHandle window, bool gained);
// The keys and characters of the window the check-item editor is open on:
// 0 when the key was the editor's, else the key; nothing without such an editor.
unsigned CheckEditorKey(WinHandle window, unsigned key, bool shift);
void CheckEditorLetter(WinHandle window, unsigned char c);
// The editor's store as it ends with key (9 Tab, 13 Enter, 0 anything else).
void StoreCheckItems(CheckRing* ring, unsigned key, Moniker field, unsigned format);

}  // namespace kw
