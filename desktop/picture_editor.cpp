#include "desktop/picture_editor.h"

#include <algorithm>

#include "desktop/field_editor.h"
#include "desktop/form_windows.h"
#include "desktop/shell_state.h"
#include "desktop/text_block.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "platform/env.h"

namespace kw {
namespace {

constexpr int kModule = 62;
constexpr unsigned kMsgIncomplete = 3050;
constexpr unsigned kVkEnd = 0x23, kVkHome = 0x24, kVkInsert = 0x2D, kVkDelete = 0x2E;

struct PictureEditor {
  bool open = false;
  PictureMask m;
  WinHandle control = nullptr;
  int visible = 0;
  // Whether the mask changed since the start text was loaded: a value
  // that was never edited is never replaced by what the mask made of it.
  bool edited = false;
  int selStart = 0, selEnd = 0;
};
PictureEditor g;

void Beep() { plat::CurrentEnv()->Beep(0); }

void Load() {
  LoadPictureText(g.m, gEditor.startText);
  g.edited = false;
}

// The whole text again, and the caret. Only an edited value is cut to what
// the control shows, so a full value in a narrow placement stays full.
void Show() {
  if (g.edited) PictureCutToVisible(g.m, g.visible);
  Windows().SetControlText(g.control, PictureShownText(g.m, std::min(g.m.nLength, g.visible)).c_str());
  const int caret = std::min(g.m.nCursor, g.visible);
  Windows().SetEditSelection(g.control, caret, caret);
}

// The caret as the control has it, kept to the slots that may take a
// character: never past the first empty slot.
void SyncCaret() {
  int s = 0, e = 0;
  Windows().EditSelection(g.control, &s, &e);
  if (s > e) std::swap(s, e);
  const int filled = FirstEmptySlot(g.m);
  g.m.nCursor = std::min(SlotAtOrAfter(g.m, std::min(s, g.m.nLength)), filled);
  g.selStart = std::max(0, std::min(s, filled));
  g.selEnd = std::max(0, std::min(e, filled));
}

bool HasSelection() { return g.selStart != g.selEnd; }

void Changed() { g.edited = true; }

void DeleteRangeOrBeep() {
  if (PictureDeleteRange(g.m, g.selStart, g.selEnd)) {
    g.m.nCursor = SlotAtOrAfter(g.m, g.selStart);
    Changed();
  } else {
    Beep();
  }
}

void TypeCharacter(unsigned char c) {
  PictureMask& m = g.m;
  if (HasSelection()) {
    const int s = SlotAtOrAfter(m, g.selStart), e = g.selEnd;
    const int f = NextSlot(m, s);
    if (s < e && s < m.nLength && PictureFits(m, s, c)) {
      PictureMask trial = m;
      if (e < f || PictureDeleteRange(trial, f, e)) {
        m = trial;
        PicturePut(m, s, c);
        m.nCursor = f;
        Changed();
        return;
      }
    }
    Beep();
    return;
  }
  if (m.bOverwrite) {
    if (m.nCursor < m.nLength && PictureFits(m, m.nCursor, c)) {
      PicturePut(m, m.nCursor, c);
      m.nCursor = NextSlot(m, m.nCursor);
      Changed();
    } else {
      Beep();
    }
    return;
  }
  if (!PictureInsertAt(m, m.nCursor, c)) {
    Beep();
    return;
  }
  m.nCursor = NextSlot(m, m.nCursor);
  Changed();
}

// Stores the value by the editor's rules as it closes with key.
void Store(unsigned key) {
  const EditorState& e = gEditor;
  const Moniker field = e.mkEditorField;
  // A start value the picture could not hold shows empty; unless the user
  // typed into it, it stays what it is.
  if (!g.edited && !e.startText.empty() && PictureIsEmpty(g.m)) return;
  const std::string v = PictureValueText(g.m);
  const Moniker old = FieldGetValue(field);
  const bool wanted = key == kEndEnter || !PictureIsEmpty(g.m) || old;
  const bool differs = !old || v != e.startText || FieldHasFlag(field, FF_CONCLUDED);
  if (!wanted || !differs) return;
  // Always a text: a picture of digits stays the characters typed.
  StoreEditorEntry(ValueFromString(v.c_str()), v);
}

}  // namespace

bool OpenPictureEditor(WinHandle parent, const PixRect& rect, const PixRect& value, unsigned alignment,
                       const char* picture) {
  if (g.open) InternalError(kModule, 40);
  const ShellState& s = gShell;
  const int r = alignment == kAlignRight ? s.cxCell / 4 : 0;
  g.visible = s.cxCell > 0 ? (value.right - value.left - r - 1) / s.cxCell : 0;
  EditorState& e = gEditor;
  e.cxTopLine = rect.right - value.left - 1;
  e.cyValueOffset = value.top - rect.top;
  g.control = Windows().CreatePictureControl(parent, {value.left, value.top, value.right - 1, value.bottom - 1});
  if (!g.control) return false;
  const Moniker v = FieldGetValue(e.mkEditorField);
  e.startText = v ? ValueDisplayText(v, false, FormatGeneral, 0) : std::string();
  e.shownText = e.startText;
  g.m = CompilePicture(picture);
  g.m.bOverwrite = false;
  g.open = true;
  Load();
  e.hEditorCtl = g.control;
  Show();
  Windows().ShowControl(g.control);
  return true;
}

unsigned PictureEditorKey(unsigned key, bool shift, bool ctrl) {
  if (!g.open) return 0;
  PictureMask& m = g.m;
  SyncCaret();
  switch (key) {
    case kVkReturn:
      if (ctrl) return 0;
      [[fallthrough]];
    case kVkTab:
      if (PictureIsEmpty(m) || PictureIsComplete(m)) return key;
      ShowMessage(kMsgIncomplete);
      break;
    case kVkEnd:
      m.nCursor = FirstEmptySlot(m);
      break;
    case kVkHome:
      m.nCursor = FirstSlot(m);
      break;
    case kVkLeft:
      if (!shift) m.nCursor = PrevSlot(m, m.nCursor);
      break;
    case kVkRight:
      if (shift || m.nCursor >= m.nLength) break;
      if (m.text[m.nCursor]) {
        m.nCursor = NextSlot(m, m.nCursor);
      } else if (PictureFits(m, m.nCursor, ' ')) {
        PicturePut(m, m.nCursor, ' ');
        m.nCursor = NextSlot(m, m.nCursor);
        Changed();
      }
      break;
    case kVkInsert:
      m.bOverwrite = !m.bOverwrite;
      break;
    case kVkDelete:
      if (HasSelection()) {
        DeleteRangeOrBeep();
      } else if (PictureDeleteAt(m, m.nCursor)) {
        Changed();
      } else {
        Beep();
      }
      break;
    default:
      break;
  }
  Show();
  return 0;
}

void PictureEditorChar(unsigned char c) {
  if (!g.open) return;
  PictureMask& m = g.m;
  SyncCaret();
  if (c == '\b') {
    if (HasSelection()) {
      DeleteRangeOrBeep();
    } else if (HasSlotBefore(m, m.nCursor)) {
      const int p = PrevSlot(m, m.nCursor);
      if (PictureDeleteAt(m, p)) {
        m.nCursor = p;
        Changed();
      } else {
        Beep();
      }
    }
  } else if (c == '\t' || c == '\n' || c == '\r') {
    return;
  } else if (c == 0x1B) {
    Load();
  } else if (c < 0x20 || c == 0x7F) {
    // Control characters (the control's own shortcuts among them) fit nowhere.
    Beep();
    return;
  } else {
    TypeCharacter(c);
  }
  Show();
}

void PictureEditorDeleteSelection() {
  if (!g.open) return;
  SyncCaret();
  if (!HasSelection()) return;
  DeleteRangeOrBeep();
  Show();
}

void ClosePictureEditor(unsigned key) {
  if (!g.open) return;
  // Leaving a partly filled value any other way than by Tab or Enter
  // gives nothing partial.
  if (key == 0 && !PictureIsEmpty(g.m) && !PictureIsComplete(g.m)) Load();
  Store(key);
  g = PictureEditor();
}

void ReloadPictureEditor() {
  if (!g.open) return;
  Load();
  Show();
}

const PictureMask* OpenPictureMask() { return g.open ? &g.m : nullptr; }
int PictureVisible() { return g.visible; }

}  // namespace kw
