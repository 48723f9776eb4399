// The one lexical scanner of the program. It serves three languages: formulas
// (conditions and conclusions), comma-separated name lists (the column and
// field lists of links) and the records of ASCII link files. It is a
// table-driven longest-match automaton over character classes; each call
// returns the code of the next token and leaves the token's text readable.
//
// There is exactly one scanner: a scan runs to its end before the next one
// starts, and ScanBegin discards whatever the previous scan left.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

// Token codes. 1 to 15 double as operator opcodes of compiled formulas.
enum TokenCode : int {
  TOKEN_END = 0,
  TOKEN_PERCENT = 2,
  TOKEN_POWER = 3,
  TOKEN_MULTIPLY = 4,
  TOKEN_DIVIDE = 5,
  TOKEN_PLUS = 6,
  TOKEN_MINUS = 7,
  TOKEN_CONCAT = 8,
  TOKEN_EQUAL = 9,
  TOKEN_LESS = 10,
  TOKEN_GREATER = 11,
  TOKEN_LESS_EQUAL = 12,
  TOKEN_GREATER_EQUAL = 13,
  TOKEN_NOT_EQUAL = 14,
  TOKEN_RIGHT_PAREN = 21,
  TOKEN_LINE_END = 22,
  TOKEN_FUNCTION = 23,   // @name
  TOKEN_NAME = 24,       // field name
  TOKEN_REFERENCE = 25,  // never produced
  TOKEN_NUMBER = 26,
  TOKEN_TEXT = 27,       // double-quoted text, quotes kept
  TOKEN_LOGICAL = 28,    // never produced
  TOKEN_ERROR = 29,      // never produced
  TOKEN_DATA = 30,       // never produced (a constant of compiled code)
  TOKEN_COMMA = 31,      // the list separator
  TOKEN_LEFT_PAREN = 32,
  TOKEN_SPECIAL = 33,    // truth word
  TOKEN_QNAME = 34,      // single-quoted name, quotes kept
  TOKEN_NOTCOMMA = 35,   // a list item
  TOKEN_UNKNOWN = 36,    // any other character
  TOKEN_OTHERWISE = 37,  // never produced
  // A token longer than the input buffer holds: the caller reports it (an ASCII
  // file gives message 2113, a formula "Token too long"); the scan ends there.
  TOKEN_TOO_LONG = 38,
};

// The start conditions ScanBegin chooses from its mode argument.
enum ScanMode : int {
  kScanDefault = 0,   // formulas (the start-up value)
  kScanFormula = 1,
  kScanNameList = 2,
  kScanAsciiFile = 3,
};

// The most characters one token may have: the input buffer holds one more.
constexpr int kScanMaxToken = 4096;
// The most characters a reader is asked for at once.
constexpr int kScanReadPiece = 512;

// Places up to max characters into buffer; returns how many (0 = end of input).
using ScanReader = int (*)(void* context, char* buffer, int max);

// Starts a new scan: mode 2 = name list, 3 = ASCII file, any other value = the
// formula condition that the current decimal separator and list separator
// select. Reading begins at the first ScanToken.
void ScanBegin(ScanReader reader, void* context, int mode);
// ScanBegin over a zero-terminated text (which must outlive the scan).
void ScanFromString(const char* text, int mode);
// The next token's code; 0 at the end of the input.
int ScanToken();
// The current token's characters, zero-terminated (quotes and '@' included),
// and their number. Valid until the next ScanToken or ScanBegin.
const char* ScanTokenText();
int ScanTokenLength();
// The separators of the formula condition in force: the list separator
// (',' or ';') and the decimal separator ('.' or ',').
char ScanListSeparator();
char ScanDecimalSeparator();

// The separators a formula scanned now would use: the list separator and the
// decimal separator that the [intl] settings in force select.
char ScanFormulaListSeparator();
char ScanFormulaDecimalSeparator();

// 1 when word equals, ignoring case, one of the built-in words Yes, No, TRUE or
// FALSE.
int IsTruthWord(const char* word);

// A comma-separated list as a MonikerChain of {next, item} nodes holding
// moniker strings, 0 for a null or empty text. Items lose their outer
// blanks; an item in single quotes that is the whole item is unquoted; a
// comma first or after another comma gives an empty item, a trailing comma
// none. A line end separates items as a comma does.
Moniker ParseNameList(const char* text);
// The same list as a chain of fields: each item names a field, created when
// new. An item longer than a field name may be (kFieldNameMax) refuses the
// whole list: the result is 0, *refused (when given) is set, no field is made.
Moniker ParseFieldList(const char* text, bool* refused = nullptr);
// Frees a chain from ParseNameList (nodes and texts) or ParseFieldList (nodes).
void NameListFree(Moniker chain);
void FieldListFree(Moniker chain);

}  // namespace kw
