// Goal seeking: from a goal field, walk its decision tree backwards along the
// active path and find the next field the user has to give a value, deepest
// first. A field met again while it is being evaluated (a cycle) is asked
// directly and marked FF_CONCLUDED.
#pragma once

#include "model/core/moniker_heap.h"

namespace kw {

// The field to ask next for the tree below node, or 0 when nothing can be asked.
Moniker TreeNextQuestion(Moniker node);
// One goal-seeking step from field: the field to ask next (possibly itself).
Moniker FieldEvaluate(Moniker field);

}  // namespace kw
