// Day serials with their time of day (a Decimal: the day number plus the
// time as a fraction of a day), and the local clock.
#pragma once

#include "model/values/date_serial.h"

namespace kw {

struct Decimal;

// The serial of dt: its day number plus the time as a fraction of a day.
// Decimal reports are muted meanwhile.
void DateTimeToSerial(Decimal* out, const DateTime& dt);
// The broken-down form of serial; 1 when it is a valid date and time, else 0.
int SerialToDateTime(DateTime* out, const Decimal* serial);
// The local date and time of the clock, whole seconds; 0 when the clock is
// outside the range of dates.
int DateTimeNow(Decimal* out);
// The current year of the local clock.
int DateCurrentYear();

}  // namespace kw
