// The invariant checker of a keyed file and its B-tree, for the tests: keys in
// strict order inside and across blocks, every entry's key the smallest of its
// subtree and its count the records below it, every level one chain in key
// order, the data chain exactly the leaves of the tree, every record
// reachable, no block under-full but the root's only child, and the free
// lists of both files disjoint from the tree and as long as the header says.
// Keys compare as bytes (the tests run in byte order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/table_header.h"

namespace bvtest {

// "" when everything holds, else the first fault found.
std::string CheckTree(bv::TableHeader* data);

// Every record of the data chain in chain order.
std::vector<std::vector<std::uint8_t>> ChainRecords(bv::TableHeader* data);

}  // namespace bvtest
