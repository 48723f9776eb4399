/*
 * Turns a result code into readable text. ErrorTextOem finds the code in a constant table, and
 * ErrorMessage builds on it: a found text is converted to ANSI, and a code without one gets a
 * made-up message. Nothing here keeps state, and ErrorMessage leaves a terminated string for
 * whatever int it is given.
 */
#include "engine/errors.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"

namespace bv {
namespace {

// Each row carries its own code because the numbering has gaps (15 is followed by 21), so a row's
// index is not its code.
struct CodeText {
  int code;
  const char* text;
};

// The texts exactly as shipped (95 ends with a blank); 10 and 11 share one.
constexpr CodeText kTexts[] = {
    {0, "No error"},
    {1, "Drive not ready"},
    {2, "Directory not found"},
    {3, "File is busy"},
    {4, "File is locked"},
    {5, "Could not find file"},
    {6, "Table is corrupted"},
    {7, "Primary index is corrupted"},
    {8, "Primary index is out of date"},
    {9, "Record is locked"},
    {10, "Sharing violation"},
    {11, "Sharing violation"},
    {12, "No access to directory"},
    {13, "Sort for index different from table"},
    {14, "Single user but directory is shared"},
    {15, "Multiple BRELVAN.NET files found"},
    {21, "Insufficient password rights"},
    {22, "Table is write protected"},
    {30, "Data type mismatch"},
    {31, "Argument is out of range"},
    {33, "Invalid argument"},
    {40, "Not enough memory to complete operation"},
    {41, "Not enough disk space to complete operation"},
    {50, "Another user deleted record"},
    {70, "No more file handles available"},
    {72, "No more table handles available"},
    {73, "Invalid date given"},
    {74, "Invalid field name"},
    {75, "Invalid field handle"},
    {76, "Invalid table handle"},
    {78, "Engine not initialized"},
    {79, "Previous fatal error; cannot proceed"},
    {81, "Table structures are different"},
    {82, "Engine already initialized"},
    {83, "Unable to perform operation on open table"},
    {86, "No more temporary names available"},
    {89, "Record was not found"},
    {94, "Table IS indexed"},
    {95, "Table is NOT indexed "},
    {96, "Secondary index is out of date"},
    {97, "Key violation"},
    {98, "Could not login on network"},
    {99, "Table name is invalid"},
    {101, "End of table"},
    {102, "Start of table"},
    {103, "No more record handles available"},
    {104, "Invalid record handle"},
    {105, "Operation on empty table"},
    {106, "Invalid lock code"},
    {107, "Engine not initialized with BVNetInit"},
    {108, "Invalid file name"},
    {109, "Invalid unlock"},
    {110, "Invalid lock handle"},
    {111, "Too many locks on table"},
    {112, "Invalid sort order table"},
    {113, "Invalid net type"},
    {114, "Invalid directory name"},
    {115, "Too many passwords specified"},
    {116, "Invalid password"},
    {117, "Buffer is too small for result"},
    {118, "Table is busy"},
    {119, "Table is locked"},
    {120, "Table was not found"},
    {121, "Secondary index was not found"},
    {122, "Secondary index is corrupted"},
    {123, "Secondary index already open"},
    {124, "Disk is write protected"},
    {125, "Record too big for index"},
    {126, "General hardware error"},
    {127, "Not enough stack space to complete operation"},
    {128, "Table is full"},
    {129, "Not enough swap buffer space to complete operation"},
    {130, "Table is SQL replica"},
    {131, "Too many clients for the Engine DLL"},
    {132, "Exceeds limits specified in WIN.INI"},
    {133, "No more slots for file handle remapping"},
    {134, "Can't share BRELVAN.NET -- is SHARE.EXE loaded?"},
    {135, "Don't run Engine in Windows real mode"},
    {136, "Can't modify table open on non-maintained secondary index"},
};

// Must equal the highest code in the table: a row added above it would stay unreachable, since
// ErrorTextOem gives up before its scan.
constexpr int kLastTextCode = 136;

}  // namespace

// The result points to a string literal, so the caller must neither change nor free it. Code 0 has
// a text too, so null means no text rather than success.
const char* ErrorTextOem(int code) {
  if (code < 0 || code > kLastTextCode) return nullptr;
  for (const CodeText& t : kTexts)
    if (t.code == code) return t.text;
  // A gap inside the range, such as 16, passes the first test and ends here after a full scan.
  return nullptr;
}

// The sources are tried in order: the table, then the internal range, then the fallback. As the
// table stops at 136, no internal code can be hidden by a row.
void ErrorMessage(int code, char* out) {
  if (const char* text = ErrorTextOem(code)) {
    std::size_t n = std::strlen(text);
    // Keeps one byte for the terminator, so at most 59 characters are converted; the zero is then
    // stored by hand because the conversion works on a counted length.
    if (n >= kErrorMessageSize) n = kErrorMessageSize - 1;
    plat::OemToAnsiBuff(text, out, n);
    out[n] = 0;
    return;
  }
  if (IsInternalError(code)) {
    // The label has 19 characters and gets 6 blanks, so 203 gives a message of 28 characters with
    // its number at offset 25.
    std::snprintf(out, kErrorMessageSize, "%-25s%d", "Internal error no :", code);
    return;
  }
  // Codes such as 16, 137, 9999 and negative ones end here.
  std::snprintf(out, kErrorMessageSize, "%s", "Undefined errorcode");
}

}  // namespace bv
