// The WIN.INI settings the installer leaves for KANDEL and the table engine:
// the engine's [Brelvan Engine] keys where they are missing, the document
// association [Extensions] kwd and the home folder [Kandelwick] HomeDir.
#pragma once

#include <string>
#include <vector>

namespace inst {

// target: the installed folder, lower case, with its trailing backslash.
// Returns the sections changed, in the order written, for the notice to
// other programs.
std::vector<std::string> WriteSettings(const std::string& target);

// The [Extensions] kwd value for target: the program, then "^.kwd".
std::string AssociationValue(const std::string& target);

}  // namespace inst
