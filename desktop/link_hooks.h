// The place where the forms call a kind of link that is not built yet:
// without ASCII links none is open, so there is nothing to close. When they
// land, their own function replaces this one.
#pragma once

namespace kw::hooks {

inline void CloseAllAsciiLinks() {}

}  // namespace kw::hooks
