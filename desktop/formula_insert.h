// What the Field... and Function... buttons of the condition and conclusion
// editors put into the edit: a field name quoted as the formula language
// wants it, or an @function's name with its parentheses and, on request, the
// names of its arguments, the first of them to be selected.
#pragma once

#include <string>

namespace kw {

struct FunctionInsert {
  std::string text;
  // The selection after the insertion, relative to its start.
  int selectFrom = 0, selectTo = 0;
};

// The internal error raised when the name table does not know the name as
// an @function (line), or knows it without a row (line + 2): the two
// editors report under modules of their own.
struct InsertErrorSite {
  int module, line;
};

// name is the picker's answer ("@DATE").
FunctionInsert FunctionInsertText(const char* name, bool pasteArguments, InsertErrorSite site);
std::string FieldInsertText(const char* name);

}  // namespace kw
