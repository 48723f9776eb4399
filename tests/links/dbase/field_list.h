// Field descriptions for the dBASE-file library's tests from a short text.
#pragma once

#include <string>
#include <vector>

#include "links/dbase/dbf_state.h"

namespace dbtest {

// "NAME C 10, AGE N 3 0, HIRED D, OK L, NOTE M": name, type, width, decimals.
std::vector<kw::DbfFieldDesc> Fields(const std::string& layout);

}  // namespace dbtest
