// Recognition of typed dates and times: the text is cut into tokens (numbers,
// month words, separators, the AM and PM words) and matched against the date
// templates (two built from the [intl] pictures, three fixed), the four time
// templates and the database form "y-m-d-h.i.s.ze".
#pragma once

#include "model/values/date_picture.h"
#include "model/values/date_serial.h"

namespace kw {

// What a parse depends on besides the text.
struct DateParseSettings {
  const char* amWord;        // [intl] morning word
  const char* pmWord;        // [intl] afternoon word
  const char* suffix24;      // the 24-hour suffix
  const char* timeSeparator; // [intl] sTime (its first character counts)
  const DatePictureToken* shortPicture;
  const DatePictureToken* longPicture;
  const char* shortTemplate;  // the picture-derived templates, null when absent
  const char* longTemplate;
  int currentYear;  // for dates typed without a year
};

// 1 and the date and time when text is a date, a time or both; else 0.
int ParseDateTime(DateTime* out, const char* text, const DateParseSettings& settings);
// The same under the settings in force and the year of the local clock.
int ParseDateTime(DateTime* out, const char* text);

}  // namespace kw
