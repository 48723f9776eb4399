// The date and time @functions: @NOW, @YEAR to @SECOND, @WEEKDAY,
// @DATEVALUE, @TIMEVALUE, @TIME and @DATE. A date argument is a text (its
// first 100 characters read as a date and/or time under the international
// settings) or a number taken as a day serial; anything that is no valid
// date makes the statement ERR.
#pragma once

namespace kw {

// Puts the date and time implementations into the FunctionTable.
void FunctionsDateConnect();

}  // namespace kw
