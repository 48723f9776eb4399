// Profile (INI) files as the POSIX side keeps WIN.INI and SYSTEM.INI: sections
// and keys matched without regard to case, values trimmed, a pair of enclosing
// quotes removed on reading, every other line kept as it stands on writing.
#pragma once

#include <string>

namespace plat {

// The value of key in section of the text, or def.
std::string IniGet(const std::string& text, const char* section, const char* key, const char* def);
// The text with key set to value (null: removed); a missing section is appended.
std::string IniSet(const std::string& text, const char* section, const char* key, const char* value);

}  // namespace plat
