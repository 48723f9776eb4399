/*
 * Lays out, paints and drives the check boxes of a placement and stores the user's choice in the
 * field. A ring is built from the field's values; keys, letters and clicks then change only the
 * two flags of its items, checked and focused, and StoreCheckItems turns the flags into a value
 * when the editor ends. SyncCheckItems goes the other way and sets the flags from the field's
 * value. The editor state in gEditor tells which ring is being edited, so the editor functions
 * look it up through EditorCheckRing on each call.
 */
#include "desktop/check_items.h"

#include <algorithm>

#include "desktop/field_editor.h"
#include "desktop/form_geometry.h"
#include "desktop/form_paint.h"
#include "desktop/form_windows.h"
#include "desktop/placement_look.h"
#include "desktop/text_block.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/core/messages.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "platform/charset.h"

namespace kw {
namespace {

constexpr int kModule = 61;

std::string GeneralText(Moniker v) { return v ? ValueDisplayText(v, false, FormatGeneral, 0) : std::string(); }

// Several callers take a remainder by the item count or fall back to item 0, so a ring needs at
// least one item; null and empty are reported alike.
void CheckRingNotEmpty(const CheckRing* ring, int line) {
  if (!ring || ring->items.empty()) InternalError(kModule, line);
}

void SetFlag(CheckItem& item, std::uint16_t flag, bool on) {
  item.wFlags = static_cast<std::uint16_t>(on ? item.wFlags | flag : item.wFlags & ~flag);
}

void Repaint(WinHandle window, const CheckItem& item) {
  if (window) Windows().Invalidate(window, &item.rc, true);
}

// Checks the item at (True/False with toggle: toggles it), unchecking every
// other item, and repaints what changed.
void Choose(WinHandle window, CheckRing* ring, int at, unsigned format, bool toggle) {
  for (int i = 0; i < static_cast<int>(ring->items.size()); ++i) {
    CheckItem& item = ring->items[i];
    const bool was = item.wFlags & kItemChecked;
    bool now = false;
    // A chosen Check Boxes item is always checked, so choosing it twice does not clear it. A
    // True/False box flips with toggle and keeps its state without it.
    if (i == at) now = format != FormatTrueFalse || (toggle ? !was : was);
    SetFlag(item, kItemChecked, now);
    if (was != now || i == at) Repaint(window, item);
  }
  if (window) Windows().Update(window);
}

void MoveFocus(WinHandle window, CheckRing* ring, int from, int to) {
  // Cleared before it is set, so that a ring of one item, where from equals to, keeps its focus
  // mark.
  SetFlag(ring->items[from], kItemFocused, false);
  SetFlag(ring->items[to], kItemFocused, true);
  Repaint(window, ring->items[from]);
  Repaint(window, ring->items[to]);
}

// The box's size on the device: h high and b wide, a square on the device.
void BoxSize(Canvas& canvas, int* b, int* h) {
  // The width makes up for pixels that are not square: with a text height of 16, ASPECTX 96 and
  // ASPECTY 48, the box is 48 * 16 / 96 = 8 wide and 16 high.
  const TextMetricsInfo tm = canvas.Metrics();
  int ax = 1, ay = 1;
  canvas.Aspect(&ax, &ay);
  *h = tm.height;
  *b = ax > 0 ? ay * tm.height / ax : tm.height;
}

}  // namespace

CheckRing* CreateCheckItems(Canvas& canvas, Moniker field, bool displayName, const FontEntry* font,
                            const PixRect& rect, unsigned alignment, unsigned lineStyle) {
  PlacementLook look;
  look.format = FormatCheckBoxes;
  look.alignment = alignment;
  look.lineStyle = lineStyle;
  look.displayName = displayName;
  look.font = font;
  PixRect value = FieldValueRect(canvas, field, {rect.left + 1, rect.top, rect.right, rect.bottom}, look, false);
  bool fromLink = false;
  // fromLink has to reach FieldReleaseValueList together with the list.
  LocalValueNode* list = FieldGetValueList(field, &fromLink);
  if (!list) return nullptr;
  std::vector<Moniker> values;
  for (LocalValueNode* n = LocalListFirst(&list); n; n = LocalListNext(&list, n)) values.push_back(n->mkValue);

  canvas.SelectFont(font);
  const TextMetricsInfo tm = canvas.Metrics();
  // The layout unit cw lies halfway between the average and the widest character: 6 and 14 give
  // 10.
  const int cw = (tm.aveCharWidth + tm.maxCharWidth) / 2, ch = tm.height + tm.externalLeading;
  std::vector<std::string> texts;
  int widest = 0;
  for (Moniker v : values) {
    texts.push_back(GeneralText(v));
    widest = std::max(widest, canvas.TextWidth(texts.back().c_str(), static_cast<int>(texts.back().size())));
  }
  canvas.SelectCellFont();
  const bool right = alignment == kAlignRight;
  if (right) value.right -= cw / 2;
  // Three units beside the widest text leave room for the box and the gaps. With cw 10, widest 30
  // and ch 16, a cell is 60 wide and 20 high.
  const int colWidth = 3 * cw + widest, rowHeight = ch + ch / 4;
  const int n = static_cast<int>(values.size());
  // With those cells, a value area 200 wide and 70 high holds (200 - 5) / 60 = 3 columns and (70 -
  // 4) / 20 = 3 rows, enough for 7 values.
  int columns = colWidth > 0 ? (value.right - cw / 2 - value.left) / colWidth : 0;
  const int rows = rowHeight > 0 ? (value.bottom - value.top - ch / 4) / rowHeight : 0;
  CheckRing* ring = nullptr;
  if (columns >= 1 && rows >= 1 && static_cast<long>(columns) * rows >= n) {
    // One column is preferred whenever the rows alone can hold all values.
    if (rows >= n) columns = 1;
    int left = value.left + cw / 2;
    const int top = value.top + ch / 4;
    // Only the columns in use count, so a short list still ends at the right edge.
    if (right) left = value.right - std::min(n, columns) * colWidth;
    ring = new CheckRing;
    const Moniker current = FieldGetValue(field);
    for (int i = 0; i < n; ++i) {
      CheckItem item;
      item.text = texts[i];
      // The item needs its own copy because the list is released below; FreeCheckItems frees it.
      item.value = ValueCopy(values[i]);
      // Items fill row by row: with 3 columns, item 4 lands in column 1 of row 1, both counted
      // from 0.
      const int x = left + (i % columns) * colWidth, y = top + (i / columns) * rowHeight;
      item.rc = {x, y, x + colWidth, y + rowHeight};
      if (ValueTextsEqual(current, values[i])) item.wFlags = kItemChecked;
      ring->items.push_back(item);
    }
  }
  // Reached with or without a ring, so a list that does not fit is released too.
  FieldReleaseValueList(field, list, fromLink);
  return ring;
}

CheckRing* CreateTrueFalseItem(Canvas& canvas, Moniker field, bool displayName, const FontEntry* font,
                               const PixRect& rect) {
  canvas.SelectFont(font);
  const TextMetricsInfo tm = canvas.Metrics();
  canvas.SelectCellFont();
  const int h = tm.height + tm.externalLeading;
  CheckItem item;
  if (displayName) item.text = static_cast<const char*>(MonikerPtr(FieldGetName(field)));
  item.rc = {rect.left + tm.aveCharWidth / 2 + 1, rect.top + h / 4, rect.right - 1, rect.bottom - 1};
  const Moniker v = FieldGetValue(field);
  if (v && ValueIsYes(v)) item.wFlags = kItemChecked;
  auto* ring = new CheckRing;
  ring->items.push_back(item);
  return ring;
}

void FreeCheckItems(CheckRing* ring) {
  if (!ring) InternalError(kModule, 130);
  // A CheckItem does not free its value by itself, so this must come before the delete.
  for (CheckItem& item : ring->items) ValueFree(item.value);
  delete ring;
}

int SyncCheckItems(CheckRing* ring, Moniker value, unsigned format) {
  CheckRingNotEmpty(ring, 140);
  int checked = -1;
  for (int i = 0; i < static_cast<int>(ring->items.size()); ++i) {
    CheckItem& item = ring->items[i];
    const bool on = format == FormatTrueFalse ? value && ValueIsYes(value)
                                              : ValueTextEquals(value, item.text.c_str()) != 0;
    // Assigning the whole word drops the focus mark as well; callers that want a focus set it
    // afterwards on the returned index.
    item.wFlags = on ? kItemChecked : 0;
    // If several items match, all are checked but the first one is returned. A result of 0 can
    // also mean that none matched.
    if (on && checked < 0) checked = i;
  }
  return checked < 0 ? 0 : checked;
}

int FocusedCheckItem(const CheckRing* ring) {
  CheckRingNotEmpty(ring, 150);
  for (int i = 0; i < static_cast<int>(ring->items.size()); ++i)
    if (ring->items[i].wFlags & kItemFocused) return i;
  return 0;
}

unsigned LongestCheckItemText(const CheckRing* ring) {
  CheckRingNotEmpty(ring, 160);
  std::size_t longest = 0;
  for (const CheckItem& item : ring->items) longest = std::max(longest, item.text.size());
  return static_cast<unsigned>(longest);
}

void PaintCheckItem(Canvas& canvas, const CheckItem& item, const FontEntry* font, bool printing, bool layout) {
  canvas.SetTransparent(true);
  canvas.SelectFont(font);
  int b = 0, h = 0;
  BoxSize(canvas, &b, &h);
  const int l = item.rc.left, t = item.rc.top;
  canvas.SetPen(PenKind::kBlack);
  // Frame includes its right and bottom pixels, hence the - 1.
  canvas.Frame({l, t, l + b - 1, t + h - 1});
  if ((item.wFlags & kItemChecked) && !layout) {
    const int x = l + (b - h) / 2;
    // Line leaves out its end point, so both strokes aim one pixel past the box. With h 16 the
    // first ends on the pixel 15 right of and below its start. The X is h wide and centred when
    // the box is wider or narrower.
    canvas.Line(x, t, x + h, t + h);
    canvas.Line(x, t + h - 1, x + h, t - 1);
  }
  const int textLeft = l + canvas.Metrics().aveCharWidth / 2 + b;
  const int used =
      DrawTextBlock(canvas, item.text.c_str(), {textLeft, t, item.rc.right, item.rc.bottom}, kAlignLeft, false, true);
  if ((item.wFlags & kItemFocused) && !printing && !layout) {
    const int width = canvas.TextWidth(item.text.c_str(), static_cast<int>(item.text.size()));
    // The focus frame follows the text but is cut at the item's right edge, so it stays out of the
    // next column.
    canvas.FocusFrame({textLeft - 1, t, std::min(item.rc.right, textLeft + width + 2), t + used + 1});
  }
  // The cell font and black pen are put back for whatever is painted next.
  canvas.SelectCellFont();
  canvas.SetPen(PenKind::kBlack);
}

unsigned CheckItemKey(WinHandle window, CheckRing* ring, unsigned key, bool shift, Moniker field, unsigned format) {
  CheckRingNotEmpty(ring, 200);
  const int n = static_cast<int>(ring->items.size());
  const int f = FocusedCheckItem(ring);
  switch (key) {
    case kVkReturn:
      // Enter picks the focused Check Boxes item, but must not flip a True/False box that Space
      // has already set.
      Choose(window, ring, f, format, false);
      EndFieldEdit(key, false);
      return 0;
    case kVkTab:
      EndFieldEdit(key, shift);
      return 0;
    case kVkEscape: {
      for (CheckItem& item : ring->items) {
        item.wFlags = 0;
        Repaint(window, item);
      }
      // Runs after the flags were cleared and brings back the stored check; the focus then goes to
      // that item, or to the first if none matches.
      const int at = SyncCheckItems(ring, FieldGetValue(field), format);
      SetFlag(ring->items[at], kItemFocused, true);
      return 0;
    }
    case kVkSpace:
      Choose(window, ring, f, format, true);
      return 0;
    case kVkLeft:
    case kVkUp:
      // Adding n - 1 steps back without going negative: from item 0 of 4 it gives 3, the last.
      MoveFocus(window, ring, f, (f + n - 1) % n);
      return 0;
    case kVkRight:
    case kVkDown:
      MoveFocus(window, ring, f, (f + 1) % n);
      return 0;
    default:
      return key;
  }
}

bool CheckItemClick(WinHandle window, CheckRing* ring, int x, int y, Moniker field, unsigned format,
                    const FontEntry* font, Moniker placement) {
  CheckRingNotEmpty(ring, 260);
  int b = 0, h = 0;
  {
    // The inner block closes this measuring canvas before any editor is ended or opened.
    std::unique_ptr<Canvas> measure = Windows().OpenCanvas(nullptr);
    measure->SelectFont(font);
    BoxSize(*measure, &b, &h);
  }
  const int n = static_cast<int>(ring->items.size());
  const int f = FocusedCheckItem(ring);
  int hit = -1;
  // The search starts at the focused item and wraps round. Only the box itself counts as a hit,
  // not the text beside it.
  for (int k = 0; k < n && hit < 0; ++k) {
    const CheckItem& item = ring->items[(f + k) % n];
    if (PixRect{item.rc.left, item.rc.top, item.rc.left + b, item.rc.top + h}.Contains(x, y)) hit = (f + k) % n;
  }
  if (hit < 0) return false;
  EditorState& e = gEditor;
  // A box of another field or placement than the editor's: that editor ends
  // first, and the check-item editor of this placement takes its place.
  const bool other = !e.bEditorOpen || e.hEditorCtl || e.hEditorButton || field != e.mkEditorField ||
                     placement != e.mkEditorObject;
  if (other) {
    // The old editor has to end while gEditor still describes it; the assignments below replace
    // that description.
    EndFieldEditor(0);
    e.bEditorOpen = true;
    e.kind = EditorKind::kCheck;
    e.mkEditorField = field;
    e.mkEditorObject = placement;
  }
  // The flag must be changed before EndFieldEdit ends the editor as for Enter.
  Choose(window, ring, hit, format, true);
  EndFieldEdit(kVkReturn, false);
  return true;
}

CheckRing* EditorCheckRing(unsigned* format) {
  const EditorState& e = gEditor;
  // Still the editor's while it closes and stores.
  if (e.kind != EditorKind::kCheck) return nullptr;
  // Without a placement the ring is the Scratchpad's, which holds Check Boxes only.
  if (!e.mkEditorObject) {
    *format = FormatCheckBoxes;
    return RingOf(e.pScratchChecks);
  }
  *format = ObjectFormat(e.mkEditorObject);
  // mkExtra is read as a ring for these two formats alone; for another format the word must not be
  // taken for a pointer.
  if (*format != FormatCheckBoxes && *format != FormatTrueFalse) return nullptr;
  return RingOf(ObjectPtr(e.mkEditorObject)->mkExtra);
}

void CheckEditorFocus(WinHandle window, bool gained) {
  unsigned format = 0;
  CheckRing* ring = EditorCheckRing(&format);
  if (!ring || ring->items.empty()) return;
  // The flags are rebuilt from the stored value, so a check not yet stored disappears. When the
  // focus is lost, no item keeps a focus mark.
  const int at = SyncCheckItems(ring, FieldGetValue(gEditor.mkEditorField), format);
  if (gained) SetFlag(ring->items[at], kItemFocused, true);
  for (const CheckItem& item : ring->items) Repaint(window, item);
}

unsigned CheckEditorKey(WinHandle window, unsigned key, bool shift) {
  unsigned format = 0;
  CheckRing* ring = EditorCheckRing(&format);
  // With noOverride set, the key goes back unhandled and the boxes cannot be changed from the
  // keyboard.
  if (!ring || gEditor.look.noOverride) return key;
  return CheckItemKey(window, ring, key, shift, gEditor.mkEditorField, format);
}

void CheckEditorLetter(WinHandle window, unsigned char c) {
  unsigned format = 0;
  // Codes below 32 are control characters such as Tab and Enter, which CheckItemKey handles as
  // keys.
  if (CheckRing* ring = EditorCheckRing(&format); ring && c >= 32) CheckItemLetter(window, ring, c);
}

void CheckItemLetter(WinHandle window, CheckRing* ring, unsigned char c) {
  CheckRingNotEmpty(ring, 300);
  // Space checks a box through CheckItemKey, so its character must not move the focus as well.
  if (c == ' ') return;
  const int n = static_cast<int>(ring->items.size());
  const int f = FocusedCheckItem(ring);
  // Starting one past the focus lets a repeated letter step through its matches: in Red, Blue,
  // Rose with Red focused, r goes to Rose and the next r back to Red.
  for (int k = 1; k < n; ++k) {
    const int i = (f + k) % n;
    const std::string& text = ring->items[i].text;
    if (!text.empty() && plat::CharUpper(static_cast<unsigned char>(text[0])) == plat::CharUpper(c)) {
      MoveFocus(window, ring, f, i);
      return;
    }
  }
}

void StoreCheckItems(CheckRing* ring, unsigned key, Moniker field, unsigned format) {
  CheckRingNotEmpty(ring, 320);
  const int n = static_cast<int>(ring->items.size());
  const int f = FocusedCheckItem(ring);
  int chosen = f;
  // The focused item is looked at last: with 3 items and focus on 1 the order is 2, 0, 1. A
  // checked item elsewhere therefore wins, and the focused one stands in when none is checked.
  for (int k = 1; k <= n; ++k) {
    if (ring->items[(f + k) % n].wFlags & kItemChecked) {
      chosen = (f + k) % n;
      break;
    }
  }
  const CheckItem& item = ring->items[chosen];
  const bool checked = item.wFlags & kItemChecked;
  // Leaving an unchecked box by anything but Enter must not give a value to a field that had none.
  if (key != kEndEnter && !checked && !FieldGetValue(field)) return;
  std::string text;
  Moniker v = 0;
  if (format == FormatTrueFalse) {
    text = checked ? pszYes : pszNo;
    v = ValueFromText(text.c_str());
  } else if (checked) {
    // The value the box stands for: a text choice stays a text.
    text = item.text;
    v = ValueCopy(item.value);
  } else {
    // Check Boxes with nothing checked store an empty text.
    v = ValueFromString("");
  }
  // Passing over a box that shows the field's own value changes nothing (a
  // value a cycle concluded becomes the user's own, as typed).
  const Moniker old = FieldGetValue(field);
  if (old && ValuesEqual(old, v) && !FieldHasFlag(field, FF_CONCLUDED)) {
    // The new value was made for this call and is not passed on here, so it is freed.
    ValueFree(v);
    return;
  }
  StoreEditorEntry(v, text);
}

}  // namespace kw
