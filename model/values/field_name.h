// Which texts may name a field: the character rules shared by the name checks,
// the formula scanner and the date tokenizer.
#pragma once

namespace kw {

// Codes 192..255 except 215 and 247 count as letters beside A-Z and a-z.
inline bool IsNationalLetter(unsigned char c) { return c >= 192 && c != 215 && c != 247; }
// A letter of a name or a word: A-Z, a-z or a national letter.
inline bool IsNameLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsNationalLetter(c);
}

// 0 when name is a plain field name: a letter first; then letters, digits,
// blanks, "." and "_"; no blank at the end; none of the truth words Yes, No,
// FALSE, TRUE (case ignored). Otherwise 1 (the empty name included).
int FieldNameIsInvalid(const char* name);

}  // namespace kw
