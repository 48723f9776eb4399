/*
 * Defines the one shared array that ties an @function's row number to its signature, argument help
 * and, later, its name and implementation. The signature and help columns are fixed here, while
 * name and implementation start null and are filled in at run time, which is why the array is not
 * const. The initializer uses constants only, so the rows are ready before any start-up code fills
 * the other two columns. Until that is done, a row can describe a call but has no name to match
 * and nothing to run.
 */
#include "model/formula/function_table.h"

namespace kw {

// A row's position is its identity: row 1 takes name id 3700 and row 69 takes 3768, and stored
// code may call rows that no longer compile, so inserting, removing or reordering rows would shift
// names and calls. Rows with a null signature therefore stay as placeholders and share help id
// 3618. Elsewhere the help id is 3599 + row, as 3615 for row 16, except that rows 52, 54 and 55,
// which take no arguments, reuse 3607 from row 8. "NAA." reads as a number result from two
// arguments of any class, the second repeatable. Only row 70 has kind 0.
FunctionRow FunctionTable[kFunctionRows] = {
    {nullptr, kFunctionNameKind, nullptr, nullptr, 0},  // 0: calls that name no row
    {nullptr, kFunctionNameKind, "NA", nullptr, 3600},  // 1 @INT
    {nullptr, kFunctionNameKind, "NAAA", nullptr, 3601},  // 2 @DATE
    {nullptr, kFunctionNameKind, "NA", nullptr, 3602},  // 3 @DATEVALUE
    {nullptr, kFunctionNameKind, "NA", nullptr, 3603},  // 4 @DAY
    {nullptr, kFunctionNameKind, "NA", nullptr, 3604},  // 5 @HOUR
    {nullptr, kFunctionNameKind, "NA", nullptr, 3605},  // 6 @MINUTE
    {nullptr, kFunctionNameKind, "NA", nullptr, 3606},  // 7 @MONTH
    {nullptr, kFunctionNameKind, "N", nullptr, 3607},  // 8 @NOW
    {nullptr, kFunctionNameKind, "NA", nullptr, 3608},  // 9 @SECOND
    {nullptr, kFunctionNameKind, "NAAA", nullptr, 3609},  // 10 @TIME
    {nullptr, kFunctionNameKind, "NA", nullptr, 3610},  // 11 @TIMEVALUE
    {nullptr, kFunctionNameKind, "NA", nullptr, 3611},  // 12 @WEEKDAY
    {nullptr, kFunctionNameKind, "NA", nullptr, 3612},  // 13 @YEAR
    {nullptr, kFunctionNameKind, "NAA", nullptr, 3613},  // 14 @ROUND
    {nullptr, kFunctionNameKind, "NA", nullptr, 3614},  // 15 @TYPE
    {nullptr, kFunctionNameKind, "NAA.", nullptr, 3615},  // 16 @SUM
    {nullptr, kFunctionNameKind, "NAA.", nullptr, 3616},  // 17 @MAX
    {nullptr, kFunctionNameKind, "NAA.", nullptr, 3617},  // 18 @MIN
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 19 @OLDDDEOPEN
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 20 @DDECLOSE
    {nullptr, kFunctionNameKind, "TAAAAAAA", nullptr, 3620},  // 21 @DBOPEN
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 22 @DBCLOSE
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 23 @DBTOP
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 24 @DBBOTTOM
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 25 @DBSKIP
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 26 @DBUPDATE
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 27 @DBCLEAR
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 28 @DBDELETE
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 29 @DBPACK
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 30 @ASCIIREAD
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 31 @OLDASCIIOPEN
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 32 @ASCIICLOSE
    {nullptr, kFunctionNameKind, nullptr, nullptr, 3618},  // 33 @ASCIIWRITE
    {nullptr, kFunctionNameKind, "TN", nullptr, 3633},  // 34 @CHAR
    {nullptr, kFunctionNameKind, "NT", nullptr, 3634},  // 35 @CODE
    {nullptr, kFunctionNameKind, "LTT", nullptr, 3635},  // 36 @EXACT
    {nullptr, kFunctionNameKind, "NTTN", nullptr, 3636},  // 37 @FIND
    {nullptr, kFunctionNameKind, "TTN", nullptr, 3637},  // 38 @LEFT
    {nullptr, kFunctionNameKind, "NT", nullptr, 3638},  // 39 @LENGTH
    {nullptr, kFunctionNameKind, "TTNN", nullptr, 3639},  // 40 @MID
    {nullptr, kFunctionNameKind, "TTNNT", nullptr, 3640},  // 41 @REPLACE
    {nullptr, kFunctionNameKind, "TTN", nullptr, 3641},  // 42 @REPEAT
    {nullptr, kFunctionNameKind, "TTN", nullptr, 3642},  // 43 @RIGHT
    {nullptr, kFunctionNameKind, "NN", nullptr, 3643},  // 44 @ABS
    {nullptr, kFunctionNameKind, "NNN", nullptr, 3644},  // 45 @MOD
    {nullptr, kFunctionNameKind, "LL.", nullptr, 3645},  // 46 @AND
    {nullptr, kFunctionNameKind, "ALAA", nullptr, 3646},  // 47 @IF
    {nullptr, kFunctionNameKind, "LL", nullptr, 3647},  // 48 @NOT
    {nullptr, kFunctionNameKind, "LL.", nullptr, 3648},  // 49 @OR
    {nullptr, kFunctionNameKind, "TT", nullptr, 3649},  // 50 @UPPER
    {nullptr, kFunctionNameKind, "TT", nullptr, 3650},  // 51 @LOWER
    {nullptr, kFunctionNameKind, "E", nullptr, 3607},  // 52 @BLANK
    {nullptr, kFunctionNameKind, "TT", nullptr, 3652},  // 53 @MESSAGE
    {nullptr, kFunctionNameKind, "E", nullptr, 3607},  // 54 @ERR
    {nullptr, kFunctionNameKind, "E", nullptr, 3607},  // 55 @NA
    {nullptr, kFunctionNameKind, "TAAAAAAA", nullptr, 3655},  // 56 @BVOPEN
    {nullptr, kFunctionNameKind, "TA", nullptr, 3656},  // 57 @CLOSE
    {nullptr, kFunctionNameKind, "TA", nullptr, 3657},  // 58 @TOP
    {nullptr, kFunctionNameKind, "TA", nullptr, 3658},  // 59 @BOTTOM
    {nullptr, kFunctionNameKind, "TA", nullptr, 3659},  // 60 @PREVIOUS
    {nullptr, kFunctionNameKind, "TA", nullptr, 3660},  // 61 @NEXT
    {nullptr, kFunctionNameKind, "TA", nullptr, 3661},  // 62 @CLEAR
    {nullptr, kFunctionNameKind, "TA", nullptr, 3662},  // 63 @DELETE
    {nullptr, kFunctionNameKind, "TA", nullptr, 3663},  // 64 @UPDATE
    {nullptr, kFunctionNameKind, "TA", nullptr, 3664},  // 65 @INSERT
    {nullptr, kFunctionNameKind, "TA", nullptr, 3665},  // 66 @STORE
    {nullptr, kFunctionNameKind, "TAAAA", nullptr, 3666},  // 67 @ASCIIOPEN
    {nullptr, kFunctionNameKind, "TAAAAA", nullptr, 3667},  // 68 @DDEOPEN
    {nullptr, kFunctionNameKind, "TAAAAAAAA", nullptr, 3668},  // 69 @BTRVOPEN
    {nullptr, 0, nullptr, nullptr, 0},  // 70: the end
};

}  // namespace kw
