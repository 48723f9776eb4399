/*
 * Turns a picture string into a mask of fixed literals and typed slots, and edits text within it.
 * CompilePicture builds three parallel strings of nLength characters: the template, the literal
 * flags and the current text, where '\0' marks an empty slot. Editing moves characters from slot
 * to slot and leaves literals alone; PictureFits decides what a position accepts, and insertions
 * and deletions go through MoveInto, which changes everything or nothing. Slots are expected to be
 * filled from the left without gaps.
 */
#include "desktop/picture_mask.h"

#include <cstring>
#include <vector>

#include "model/values/field_name.h"
#include "platform/charset.h"

namespace kw {
namespace {

bool IsSlotChar(char c) { return std::strchr("#?&@!", c) != nullptr; }
bool IsDropped(char c) { return std::strchr("*[]{},", c) != nullptr; }
bool IsSlot(const PictureMask& m, int p) { return p >= 0 && p < m.nLength && !m.literal[p]; }

// The character a slot keeps for c: upper case in the & and ! slots.
char Stored(const PictureMask& m, int p, unsigned char c) {
  const char cls = m.templ[p];
  return static_cast<char>(cls == '&' || cls == '!' ? plat::CharUpper(c) : c);
}

std::vector<int> Slots(const PictureMask& m) {
  std::vector<int> slots;
  for (int p = 0; p < m.nLength; ++p)
    if (!m.literal[p]) slots.push_back(p);
  return slots;
}

// Whether every character of from fits the slot it would move to, and then
// moves them: slots[k] takes from[k].
bool MoveInto(PictureMask& m, const std::vector<int>& slots, const std::vector<char>& from) {
  // Every move is checked before the first is made, so a refusal leaves the mask as it was. With
  // picture #@ holding 1x, deleting the 1 is refused, since x does not fit the # slot.
  for (std::size_t k = 0; k < slots.size(); ++k)
    if (from[k] && !PictureFits(m, slots[k], static_cast<unsigned char>(from[k]))) return false;
  for (std::size_t k = 0; k < slots.size(); ++k)
    m.text[slots[k]] = from[k] ? Stored(m, slots[k], static_cast<unsigned char>(from[k])) : '\0';
  return true;
}

}  // namespace

PictureMask CompilePicture(const char* picture) {
  PictureMask m;
  for (const char* s = picture ? picture : ""; *s; ++s) {
    char c = *s;
    bool literal = true;
    if (c == ';') {
      // The character after ';' becomes a literal even if it is a slot character; a ';' at the
      // very end is dropped.
      if (!*++s) break;
      c = *s;
    } else if (IsDropped(c)) {
      continue;
    } else if (IsSlotChar(c)) {
      literal = false;
    }
    m.templ += c;
    m.literal += static_cast<char>(literal);
    m.text += literal ? c : '\0';
  }
  m.nLength = static_cast<int>(m.templ.size());
  m.nCursor = FirstSlot(m);
  return m;
}

void LoadPictureText(PictureMask& m, const std::string& text) {
  for (int p = 0; p < m.nLength; ++p) m.text[p] = m.literal[p] ? m.templ[p] : '\0';
  m.nCursor = FirstSlot(m);
  // The text must cover literals too: ###-## takes 123-45, but 12345 has five characters instead
  // of six and leaves the mask empty.
  if (static_cast<int>(text.size()) != m.nLength) return;
  for (int p = 0; p < m.nLength; ++p)
    if (!PictureFits(m, p, static_cast<unsigned char>(text[p]))) return;
  for (int p = 0; p < m.nLength; ++p)
    if (!m.literal[p]) m.text[p] = Stored(m, p, static_cast<unsigned char>(text[p]));
}

std::string PictureTemplateText(const char* picture) {
  const PictureMask m = CompilePicture(picture);
  std::string shown;
  for (int p = 0; p < m.nLength; ++p) shown += m.literal[p] ? m.templ[p] : '_';
  return shown;
}

bool PictureFits(const PictureMask& m, int p, unsigned char c) {
  if (p < 0 || p >= m.nLength || c < 0x20 || c == 0x7F) return false;
  if (m.literal[p]) return c == static_cast<unsigned char>(m.templ[p]);
  switch (m.templ[p]) {
    case '#':
      return c >= '0' && c <= '9';
    case '?':
    case '&':
      return IsNameLetter(c);
    default:  // @ and !
      return true;
  }
}

int NextSlot(const PictureMask& m, int p) {
  for (int q = p + 1; q < m.nLength; ++q)
    if (!m.literal[q]) return q;
  return m.nLength;
}

int PrevSlot(const PictureMask& m, int p) {
  for (int q = (p > m.nLength ? m.nLength : p) - 1; q >= 0; --q)
    if (!m.literal[q]) return q;
  // With no slot before p the first slot is returned, so callers that must tell the difference ask
  // HasSlotBefore first.
  return FirstSlot(m);
}

int FirstSlot(const PictureMask& m) { return SlotAtOrAfter(m, 0); }

int SlotAtOrAfter(const PictureMask& m, int p) {
  if (p < 0) p = 0;
  return IsSlot(m, p) ? p : NextSlot(m, p);
}

bool HasSlotBefore(const PictureMask& m, int p) {
  for (int q = 0; q < p && q < m.nLength; ++q)
    if (!m.literal[q]) return true;
  return false;
}

int FirstEmptySlot(const PictureMask& m) {
  for (int p = 0; p < m.nLength; ++p)
    if (!m.literal[p] && !m.text[p]) return p;
  return m.nLength;
}

bool PictureIsEmpty(const PictureMask& m) {
  const int first = FirstSlot(m);
  // Looking at the first slot is enough while filled slots have no gaps. A picture without slots
  // counts as both empty and complete.
  return first >= m.nLength || !m.text[first];
}

bool PictureIsComplete(const PictureMask& m) { return FirstEmptySlot(m) == m.nLength; }

bool PictureDeleteAt(PictureMask& m, int p) {
  if (!IsSlot(m, p)) return true;
  return PictureDeleteRange(m, p, NextSlot(m, p));
}

bool PictureDeleteRange(PictureMask& m, int s, int e) {
  s = SlotAtOrAfter(m, s);
  e = SlotAtOrAfter(m, e);
  if (s >= e) return true;
  const std::vector<int> slots = Slots(m);
  std::vector<int> to;
  std::vector<char> from;
  std::size_t k = 0;
  while (k < slots.size() && slots[k] < s) ++k;
  std::size_t j = k;
  while (j < slots.size() && slots[j] < e) ++j;
  // Slots from s on take the characters that stood from e on, and the tail empties: 123-45 without
  // position 1 becomes 134-5_.
  for (std::size_t i = k; i < slots.size(); ++i) {
    to.push_back(slots[i]);
    const std::size_t src = j + (i - k);
    from.push_back(src < slots.size() ? m.text[slots[src]] : '\0');
  }
  return MoveInto(m, to, from);
}

bool PictureInsertAt(PictureMask& m, int p, unsigned char c) {
  if (!IsSlot(m, p) || !PictureFits(m, p, c)) return false;
  // IsSlot passed above, so there is at least one slot and back() is valid.
  const std::vector<int> slots = Slots(m);
  if (m.text[slots.back()]) return false;  // full: the last character would fall off
  std::vector<int> to;
  std::vector<char> from;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] < p) continue;
    to.push_back(slots[i]);
    // Each later slot takes its left neighbour's character: 12_-__ with 9 inserted at position 1
    // becomes 192-__.
    from.push_back(slots[i] == p ? static_cast<char>(c) : m.text[slots[i - 1]]);
  }
  return MoveInto(m, to, from);
}

void PicturePut(PictureMask& m, int p, unsigned char c) {
  // The slot's class is not checked here; callers test PictureFits first.
  if (IsSlot(m, p)) m.text[p] = Stored(m, p, c);
}

void PictureCutToVisible(PictureMask& m, int visible) {
  for (int p = visible < 0 ? 0 : visible; p < m.nLength; ++p)
    if (!m.literal[p]) m.text[p] = '\0';
}

std::string PictureShownText(const PictureMask& m, int count) {
  std::string shown;
  for (int p = 0; p < m.nLength && p < count; ++p) shown += m.text[p] ? m.text[p] : '_';
  return shown;
}

std::string PictureValueText(const PictureMask& m) {
  return PictureIsComplete(m) ? std::string(m.text.data(), static_cast<std::size_t>(m.nLength)) : std::string();
}

}  // namespace kw
