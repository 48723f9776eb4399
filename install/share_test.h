// The SHARE test: the table engine shares tables through byte-range locks,
// so the installer tries one on an installed file and tells the user when
// the system refuses it.
#pragma once

#include <string>

namespace inst {

// Locks one byte of path (when it opens) and shows message 310 over owner
// when the lock is refused.
void ShareTest(const std::string& path, void* owner);

}  // namespace inst
