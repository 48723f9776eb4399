#include "model/formula/functions_date.h"

#include <cstring>
#include <string>

#include "model/values/date_parse.h"
#include "model/values/date_serial.h"
#include "model/values/date_time.h"
#include "model/decimal/decimal.h"
#include "model/formula/evaluator.h"
#include "model/formula/function_table.h"
#include "model/formula/functions.h"
#include "model/values/scanner_quote.h"
#include "model/values/value.h"

namespace kw {

namespace {

constexpr std::size_t kDateText = 100;

// The characters of a text value, a formula literal without its quotes, at
// most kDateText of them.
std::string DateTextOf(Moniker v) {
  std::string s = ValueTextPtr(v);
  if (ValueTagOf(v) == kTagLiteral) {
    s.push_back('\0');
    Unquote(s.data(), '"');
    s.resize(std::strlen(s.c_str()));
  }
  if (s.size() > kDateText) s.resize(kDateText);
  return s;
}

[[noreturn]] void ThrowErrorValue(Moniker v) {
  EvalThrow(ValueTagOf(v) == kTagNA ? kUnwindNA : kUnwindERR);
}

// A date argument: a text read as a date and/or time, or a day serial.
DateTime PopDate() {
  Moniker v = EvalPop();
  DateTime dt{};
  switch (ValueTagOf(v) & 0x70) {
    case kClassError:
      ThrowErrorValue(v);
    case kClassNumber: {
      Decimal d;
      if (!ValueGetDecimal(v, &d) || !SerialToDateTime(&dt, &d)) EvalThrow(kUnwindERR);
      return dt;
    }
    case kClassText:
      if (!ParseDateTime(&dt, DateTextOf(v).c_str())) EvalThrow(kUnwindERR);
      return dt;
    default:
      EvalThrow(kUnwindERR);
  }
}

// A text argument read as a date and/or time; NA and ERR keep their code.
DateTime PopDateText() {
  Moniker v = EvalPop();
  std::uint8_t cls = ValueTagOf(v) & 0x70;
  if (cls == kClassError) ThrowErrorValue(v);
  DateTime dt{};
  if (cls != kClassText || !ParseDateTime(&dt, DateTextOf(v).c_str())) EvalThrow(kUnwindERR);
  return dt;
}

void PushSerial(const DateTime& dt) {
  Decimal d;
  DateTimeToSerial(&d, dt);
  EvalPushNumber(&d);
}

void FnNow(int, int) {
  Decimal d;
  if (!DateTimeNow(&d)) EvalThrow(kUnwindERR);
  EvalPushNumber(&d);
}

void FnYear(int, int) { FunctionPushLong(PopDate().year); }
void FnMonth(int, int) { FunctionPushLong(PopDate().month); }
void FnDay(int, int) { FunctionPushLong(PopDate().day); }
void FnHour(int, int) { FunctionPushLong(PopDate().hour); }
void FnMinute(int, int) { FunctionPushLong(PopDate().minute); }
void FnSecond(int, int) { FunctionPushLong(PopDate().second); }

void FnWeekday(int, int) {
  // Day number 0, 30 December 1899, is a Saturday: 1 Sunday .. 7 Saturday.
  long day = DateToSerial(PopDate());
  FunctionPushLong((day + 36546) % 7 + 1);
}

void FnDateValue(int, int) {
  DateTime dt = PopDateText();
  dt.hour = dt.minute = dt.second = 0;
  FunctionPushLong(DateToSerial(dt));
}

void FnTimeValue(int, int) {
  DateTime dt = PopDateText();
  dt.year = 1899;
  dt.month = 12;
  dt.day = 30;
  PushSerial(dt);
}

void FnTime(int, int) {
  int s = FunctionPopInteger();
  int m = FunctionPopInteger();
  int h = FunctionPopInteger();
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) EvalThrow(kUnwindERR);
  DateTime dt{1899, 12, 30, static_cast<std::int16_t>(h), static_cast<std::int16_t>(m),
              static_cast<std::int16_t>(s)};
  PushSerial(dt);
}

void FnDate(int, int) {
  long d = FunctionPopInteger();
  long m = FunctionPopInteger();
  long y = FunctionPopInteger();
  if (y < 200) y += 1900;
  // Months outside 1..12 roll into the year.
  y += m / 12;
  m %= 12;
  if (m <= 0) {
    m += 12;
    y -= 1;
  }
  if (y < 1800 || y > 2099) EvalThrow(kUnwindERR);
  DateTime first{static_cast<std::int16_t>(y), static_cast<std::int16_t>(m), 1, 0, 0, 0};
  // The day is added without a range check: day 0 is the month before's last.
  long serial = DateToSerial(first) + d - 1;
  if (serial < kFirstDaySerial || serial > kLastDaySerial) EvalThrow(kUnwindERR);
  FunctionPushLong(serial);
}

constexpr FunctionConnection kConnections[] = {
    {kFnDate, FnDate},     {kFnDateValue, FnDateValue}, {kFnDay, FnDay},
    {kFnHour, FnHour},     {kFnMinute, FnMinute},       {kFnMonth, FnMonth},
    {kFnNow, FnNow},       {kFnSecond, FnSecond},       {kFnTime, FnTime},
    {kFnTimeValue, FnTimeValue}, {kFnWeekday, FnWeekday}, {kFnYear, FnYear},
};

}  // namespace

void FunctionsDateConnect() {
  for (const FunctionConnection& c : kConnections) FunctionTable[c.row].pfnImpl = c.impl;
}

}  // namespace kw
