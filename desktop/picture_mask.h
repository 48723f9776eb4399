// The picture of a Picture placement: a picture string compiled into a mask
// of positions, each a slot of a character class or a fixed literal, and the
// edits a picture editor makes on it. Every edit either keeps every
// character in a slot of its class or changes nothing. Portable and free of
// windows, so the rules are tested on their own.
//
// The picture-string language: # a digit, ? a letter, & a letter stored in
// upper case, @ any character, ! any character stored in upper case; ";"
// makes the next character a literal (a ";" at the end ends the string);
// * [ ] { } and "," take no position; anything else is a literal.
#pragma once

#include <string>

namespace kw {

struct PictureMask {
  // Per position: the character (0 for an empty slot), the slot's class
  // character or the literal, and whether it is a literal.
  std::string text;
  std::string templ;
  std::string literal;  // 1 literal, 0 slot
  int nCursor = 0;
  int nLength = 0;
  bool bOverwrite = false;
};

// The mask of picture, every slot empty, the caret on the first slot.
PictureMask CompilePicture(const char* picture);
// Puts text into the mask when it has exactly one fitting character for
// each position; otherwise the mask keeps only its literals. The caret goes
// to the first slot.
void LoadPictureText(PictureMask& m, const std::string& text);
// The picture as an empty Picture field shows it: "_" for each slot.
std::string PictureTemplateText(const char* picture);

// Whether c may stand at position p: the literal itself, or a character of
// the slot's class. Control characters fit nowhere.
bool PictureFits(const PictureMask& m, int p, unsigned char c);
// The first slot after p (nLength when none); the last slot before p (the
// first slot when none); the first slot (nLength in a mask of literals).
int NextSlot(const PictureMask& m, int p);
int PrevSlot(const PictureMask& m, int p);
int FirstSlot(const PictureMask& m);
// p itself when it is a slot, else the next slot.
int SlotAtOrAfter(const PictureMask& m, int p);
// Whether some slot lies before p.
bool HasSlotBefore(const PictureMask& m, int p);
// The first empty slot (nLength when none): the caret never passes it.
int FirstEmptySlot(const PictureMask& m);
bool PictureIsEmpty(const PictureMask& m);
bool PictureIsComplete(const PictureMask& m);

// The edits; each returns false and changes nothing when refused.
// Deletes the character of slot p, moving every later one slot back.
bool PictureDeleteAt(PictureMask& m, int p);
// Deletes the slots of [s, e) (both moved to slots), moving the rest back.
bool PictureDeleteRange(PictureMask& m, int s, int e);
// Inserts c at slot p, moving the characters from p on one slot on.
bool PictureInsertAt(PictureMask& m, int p, unsigned char c);
// Puts c (fitting) into slot p.
void PicturePut(PictureMask& m, int p, unsigned char c);
// Empties every slot from position visible on.
void PictureCutToVisible(PictureMask& m, int visible);

// The first count positions as the editor shows them ("_" for an empty slot).
std::string PictureShownText(const PictureMask& m, int count);
// The whole text when complete, else an empty text.
std::string PictureValueText(const PictureMask& m);

}  // namespace kw
