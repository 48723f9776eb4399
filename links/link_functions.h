// The link @functions: the openers of each link kind and the record
// operations, which find the link by name and call the operation of its
// kind. Each takes its arguments as texts and gives Yes or No; failures
// are shown by the link kinds themselves, and a name that names no link
// by message 2350.
#pragma once

namespace kw {

// Puts the link @functions into the FunctionTable.
void LinkFunctionsConnect();

}  // namespace kw
