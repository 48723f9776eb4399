// Date pictures: the [intl] sShortDate and sLongDate texts ("M/d/yy",
// "dddd, MMMM d, yyyy") compiled into token lists, the dates written by them,
// and the two typed-date templates derived from them. The compiled pictures
// of the settings in force and the templates are module state here, rebuilt
// by DatePicturesCompile whenever the settings are read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

enum DatePictureCode : std::uint16_t {
  kPicM = 1,
  kPicMM = 2,
  kPicMMM = 3,
  kPicMMMM = 4,
  kPicd = 5,
  kPicdd = 6,
  kPicddd = 7,
  kPicdddd = 8,
  kPicyy = 9,
  kPicyyyy = 10,
  kPicLiteral = 11,
};

// One element of a compiled picture, a counted local block. A literal token
// holds a copy of its characters (NUL-terminated) in the same block, so a
// list outlives the text it came from.
struct DatePictureToken {
  DatePictureToken* pNext;
  std::uint16_t nCode;  // DatePictureCode
  const char* pszLiteral;
  std::uint16_t cchLiteral;
};

// The token list of picture (null or empty: an empty list, null). Like every
// counted local allocation this needs the moniker heap locked.
DatePictureToken* DatePictureCompile(const char* picture);
void DatePictureFree(DatePictureToken* list);
// The n-th literal token (n from 1), counted after a leading ddd or dddd token
// and a literal directly after it; a shared "-" literal when there is none.
const DatePictureToken* DatePictureLiteral(const DatePictureToken* list, int n);

// Writes the date by the picture into out (at most cbOut - 1 characters and a
// NUL; cbOut 0 writes nothing); returns the length written. yy gives four
// digits when fourDigitYear is set.
std::size_t DateFormatPicture(const DatePictureToken* list, char* out, std::size_t cbOut, int day,
                              int month, int year, bool fourDigitYear);

// The pictures in force (null when none is compiled).
const DatePictureToken* DateShortPicture();
const DatePictureToken* DateLongPicture();
// Frees the pictures in force, compiles the two texts (copies are kept) and
// rebuilds the templates.
void DatePicturesCompile(const char* shortDate, const char* longDate);
// Frees the pictures in force (the templates stay until the next rebuild).
void DatePicturesFree();

// Rebuilds the two picture-derived typed-date templates from the pictures in
// force; a picture that yields nothing leaves its template absent.
void DateInputTemplatesBuild();
// The templates (null when absent): 0 from the short picture, 1 from the long.
const char* DateInputTemplate(int which);

}  // namespace kw
