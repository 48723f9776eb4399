/*
 * Works on rings reached through their last node: value lists in the local heap, built on the
 * header's templates, and lists of moniker blocks, which take the same steps through Link and
 * SetLink. A ring has no 0 link, so a walk ends by comparing with the list variable, and a change
 * must leave that variable on the last node.
 */
#include "model/values/circular_list.h"

#include <cstring>

#include "model/values/value.h"

namespace kw {

namespace {

constexpr int kModule = detail::kListModule;

Moniker Link(Moniker node) {
  Moniker link;
  std::memcpy(&link, MonikerPtr(node), sizeof link);
  return link;
}

void SetLink(Moniker node, Moniker link) { std::memcpy(MonikerPtr(node), &link, sizeof link); }

}  // namespace

void LocalListFree(LocalValueNode** list, bool freeValues) {
  if (!list) InternalError(kModule, 412);
  while (LocalValueNode* node = LocalListPopFirst(list)) {
    if (freeValues) ValueFree(node->mkValue);
    LocalFreeCounted(node, sizeof(LocalValueNode));
  }
}

bool LocalListContainsValue(LocalValueNode* const* list, Moniker value) {
  if (!list) return false;
  for (LocalValueNode* n = LocalListFirst(list); n; n = LocalListNext(list, n))
    if (ValueTextsEqual(n->mkValue, value)) return true;
  return false;
}

void LocalListMergeUnique(LocalValueNode** dest, LocalValueNode** src, bool freeValues) {
  if (!dest || !src) return;
  while (LocalValueNode* node = LocalListPopFirst(src)) {
    // dest grows as nodes arrive, so repeats within src are dropped too: dest A and src B, b, A
    // end as A, B. The two must be different lists, or the one being emptied would refill.
    if (LocalListContainsValue(dest, node->mkValue)) {
      if (freeValues) ValueFree(node->mkValue);
      LocalFreeCounted(node, sizeof(LocalValueNode));
    } else {
      LocalListAppend(dest, node);
    }
  }
}

Moniker MonikerListAppend(Moniker* list, Moniker node) {
  if (!list || !node) InternalError(kModule, 538);
  if (!*list) {
    SetLink(node, node);
  } else {
    // The new node takes over the link to the first node before the old last node is pointed at
    // it; the other order would lose the first node.
    SetLink(node, Link(*list));
    SetLink(*list, node);
  }
  *list = node;
  return node;
}

// As an append that leaves the list variable on the old last node.
Moniker MonikerListPushFront(Moniker* list, Moniker node) {
  if (!list || !node) InternalError(kModule, 736);
  Moniker last = *list;
  MonikerListAppend(list, node);
  // The append put the node between last and first, so going back to the old last node makes it
  // the first.
  if (last) *list = last;
  return node;
}

Moniker MonikerListPopFirst(Moniker* list) {
  if (!list) InternalError(kModule, 666);
  Moniker last = *list;
  if (!last) return 0;
  Moniker first = Link(last);
  if (first == last)
    *list = 0;
  else
    SetLink(last, Link(first));
  SetLink(first, 0);
  return first;
}

Moniker MonikerListFirst(const Moniker* list) {
  if (!list) InternalError(kModule, 506);
  return *list ? Link(*list) : 0;
}

Moniker MonikerListNext(const Moniker* list, Moniker node) {
  if (!list || !node) InternalError(kModule, 571);
  if (!*list || node == *list) return 0;
  return Link(node);
}

Moniker MonikerListRemove(Moniker* list, Moniker node) {
  if (!list || !node) InternalError(kModule, 608);
  if (!*list) InternalError(kModule, 618);
  // Starting at the last node gives even the first one a known predecessor to relink.
  Moniker prev = *list;
  do {
    Moniker cur = Link(prev);
    if (cur == node) {
      if (cur == prev) {
        *list = 0;
      } else {
        SetLink(prev, Link(cur));
        if (cur == *list) *list = prev;
      }
      SetLink(node, 0);
      return node;
    }
    prev = cur;
  } while (prev != *list);
  return 0;
}

Moniker MonikerListPredecessor(Moniker start, Moniker prevOfStart, Moniker node) {
  if (!start || !node) InternalError(kModule, 706);
  for (Moniker from = start;;) {
    if (start == node) return prevOfStart;
    prevOfStart = start;
    start = Link(start);
    // A 0 link also ends the walk, so a linear chain can be searched too.
    if (!start || start == from) return 0;
  }
}

std::size_t MonikerListCountAfter(const Moniker* list, Moniker node) {
  if (!list || !*list || !node) return 0;
  std::size_t count = 0;
  for (Moniker cur = node; cur != *list; ++count) {
    cur = Link(cur);
    // A node outside the list meets a 0 link or comes round to itself, and both give 0. In the
    // ring A, B, C, node A gives 2.
    if (!cur || cur == node) return 0;
  }
  return count;
}

}  // namespace kw
