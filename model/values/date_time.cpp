/*
 * Joins day serials to the time of day: DateTimeToSerial adds the seconds divided by 86400 to the
 * day number, and SerialToDateTime splits the two again. DateTimeNow and DateCurrentYear read the
 * local clock, and the first turns it into a serial.
 */
#include "model/values/date_time.h"

#include "model/decimal/decimal.h"
#include "model/core/messages.h"
#include "platform/env.h"

namespace kw {
namespace {

constexpr int kModule = 9;
constexpr std::int32_t kSecondsPerDay = 86400;

}  // namespace

void DateTimeToSerial(Decimal* out, const DateTime& dt) {
  std::int32_t seconds = dt.hour * 3600 + dt.minute * 60 + dt.second;
  if (seconds < 0 || seconds >= kSecondsPerDay) InternalError(kModule, 552);
  ScopedDecMute muted;
  Decimal day, time;
  DecFromLong(&day, DateToSerial(dt));
  DecFromLong(&time, seconds);
  DecDivideLong(&time, &time, kSecondsPerDay);
  DecAdd(out, &day, &time);
}

int SerialToDateTime(DateTime* out, const Decimal* serial) {
  ScopedDecMute muted;
  Decimal whole, fraction, seconds, first, last;
  if (!DecTruncate(&whole, serial) || !DecSubtract(&fraction, serial, &whole)) return 0;
  DecFromLong(&first, kFirstDaySerial);
  DecFromLong(&last, kLastDaySerial);
  // Tested before DecToLong, so only a day number in range is converted.
  if (DecGreaterOrEqual(&whole, &first) != 1 || DecLessOrEqual(&whole, &last) != 1) return 0;
  // Many times of day have no finite decimal fraction; rounding brings back the whole second.
  if (!DecMultiplyLong(&seconds, &fraction, kSecondsPerDay) || !DecRound(&seconds, &seconds, 0)) return 0;
  std::int32_t s = DecToLong(&seconds);
  DateTime dt{};
  if (!SerialToDate(&dt, DecToLong(&whole))) return 0;
  dt.hour = static_cast<std::int16_t>(s / 3600);
  dt.minute = static_cast<std::int16_t>(s % 3600 / 60);
  dt.second = static_cast<std::int16_t>(s % 60);
  // A fraction that rounds up to 86400 seconds gives hour 24 and is refused here, before out is
  // written.
  if (!DateTimeIsValid(dt)) return 0;
  *out = dt;
  return 1;
}

int DateTimeNow(Decimal* out) {
  plat::CivilTime t = plat::CurrentEnv()->LocalTime();
  DateTime dt{static_cast<std::int16_t>(t.year), static_cast<std::int16_t>(t.month),
              static_cast<std::int16_t>(t.day),  static_cast<std::int16_t>(t.hour),
              static_cast<std::int16_t>(t.minute), static_cast<std::int16_t>(t.second)};
  // The year is also tested as the clock gives it, because the narrowing above could wrap a far
  // year into the valid range.
  if (t.year < 1800 || t.year > 2099 || !DateTimeIsValid(dt)) return 0;
  DateTimeToSerial(out, dt);
  return 1;
}

int DateCurrentYear() { return plat::CurrentEnv()->LocalTime().year; }

}  // namespace kw
