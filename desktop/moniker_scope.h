// Brackets one message of a window, dialog or hook procedure: the moniker
// heap is locked while it is handled (unless an outer message holds it).
#pragma once

#include "model/core/moniker_heap.h"

namespace kw {

class MonikerScope {
 public:
  MonikerScope() : locked_(MonikerEnter()) {}
  ~MonikerScope() { MonikerLeave(locked_); }
  MonikerScope(const MonikerScope&) = delete;
  MonikerScope& operator=(const MonikerScope&) = delete;

 private:
  bool locked_;
};

}  // namespace kw
