// The Program Manager commands that make the product's group: the group, the
// program's item in it, and the group shown.
#pragma once

#include <string>
#include <vector>

namespace inst {

// The execute strings, in the order sent, for the program in target (lower
// case, with its trailing backslash).
std::vector<std::string> GroupCommands(const std::string& target);

}  // namespace inst
