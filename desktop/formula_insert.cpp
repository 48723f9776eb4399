/*
 * Builds the text a formula editor pastes and the range of it to select. FunctionInsertText finds
 * the name's row in FunctionTable through the name table; the row's help id decides whether
 * parentheses follow and which argument text fills them. Nothing is kept between calls.
 */
#include "desktop/formula_insert.h"

#include <cstring>

#include "model/formula/function_table.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "resources/string_table.h"

namespace kw {
namespace {

// The argument help of the functions that take no arguments.
constexpr unsigned kNoArgumentsHelp = 3607, kNoArgumentsHelpObsolete = 3618;
constexpr int kHelpMax = 140;

}  // namespace

FunctionInsert FunctionInsertText(const char* name, bool pasteArguments, InsertErrorSite site) {
  const Moniker entry = NameFind(name, NameKindFunction);
  if (!entry) InternalError(site.module, site.line);
  const unsigned row = NameEntryPtr(entry)->wExtra;
  if (row == 0 || row >= kFunctionRows) InternalError(site.module, site.line + 2);
  const unsigned help = FunctionTable[row].idHelp;
  FunctionInsert out;
  out.text = name;
  const int nameLength = static_cast<int>(out.text.size());
  if (help == kNoArgumentsHelp || help == kNoArgumentsHelpObsolete) {
    out.selectFrom = out.selectTo = nameLength;
    return out;
  }
  out.text += '(';
  // An empty list separator setting falls back to a comma; commas and semicolons in the help text
  // both become this separator.
  const char separator = Intl().sList[0] ? Intl().sList[0] : ',';
  if (pasteArguments) {
    char text[kHelpMax + 1] = "";
    StringLoad(help, text, sizeof text);
    for (char* p = text; *p; ++p)
      if (*p == ',' || *p == ';') *p = separator;
    out.text += text;
  } else {
    out.text += ')';
  }
  // For "@DATE(" followed by "year,month)" the selection runs from 6 to 10, just "year". With
  // "@DATE()" it is empty at 6, between the parentheses.
  out.selectFrom = nameLength + 1;
  out.selectTo = out.selectFrom;
  while (out.selectTo < static_cast<int>(out.text.size()) && out.text[out.selectTo] != ')' &&
         out.text[out.selectTo] != separator)
    ++out.selectTo;
  return out;
}

std::string FieldInsertText(const char* name) { return QuoteName(name); }

}  // namespace kw
