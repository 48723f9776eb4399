// The application's collections are singly linked rings: the list variable
// holds the LAST node (0 or null when empty), every node begins with its link,
// and the last node links to the first. A node taken out gets the link 0.
// Two variants: nodes in the local heap linked by pointers (LocalList, any
// record whose first member is `T* pNext`), and nodes in the moniker heap
// linked by monikers (MonikerList, the link being the block's first word).
// Iterate with First, then Next until 0; take the next node before removing.
#pragma once

#include <cstddef>

#include "model/core/messages.h"
#include "model/core/moniker_heap.h"

namespace kw {

namespace detail {
constexpr int kListModule = 36;
}

// A local node of a value list: {link, value}.
struct LocalValueNode {
  LocalValueNode* pNext;
  Moniker mkValue;
};

// A moniker node of an item list or of a MonikerChain (a linear, 0-ended
// chain of the same nodes): {link, item}.
struct MonikerItemNode {
  Moniker mkNext;
  Moniker mkItem;
};

template <class T>
void LocalListAppend(T** list, T* node) {
  if (!list || !node) InternalError(detail::kListModule, 108);
  if (!*list) {
    node->pNext = node;
  } else {
    node->pNext = (*list)->pNext;
    (*list)->pNext = node;
  }
  *list = node;
}

template <class T>
T* LocalListPopFirst(T** list) {
  if (!list) InternalError(detail::kListModule, 152);
  T* last = *list;
  if (!last) return nullptr;
  T* first = last->pNext;
  if (first == last)
    *list = nullptr;
  else
    last->pNext = first->pNext;
  first->pNext = nullptr;
  return first;
}

template <class T>
T* LocalListFirst(T* const* list) {
  if (!list) InternalError(detail::kListModule, 237);
  return *list ? (*list)->pNext : nullptr;
}

template <class T>
T* LocalListNext(T* const* list, T* node) {
  if (!list || !node) InternalError(detail::kListModule, 271);
  if (!*list || node == *list) return nullptr;
  return node->pNext;
}

// Unlinks node and returns it; null when node is not in the (non-empty) list.
template <class T>
T* LocalListRemove(T** list, T* node) {
  if (!list || !node) InternalError(detail::kListModule, 310);
  if (!*list) InternalError(detail::kListModule, 320);
  T* prev = *list;
  do {
    T* cur = prev->pNext;
    if (cur == node) {
      if (cur == prev) {
        *list = nullptr;
      } else {
        prev->pNext = cur->pNext;
        if (cur == *list) *list = prev;
      }
      node->pNext = nullptr;
      return node;
    }
    prev = cur;
  } while (prev != *list);
  return nullptr;
}

// Walks from start, whose predecessor is prevOfStart, to node and returns the
// node before it; as (node->pNext, node, node) the predecessor of node in its
// ring. Null when a whole turn passes without meeting node.
template <class T>
T* LocalListPredecessor(T* start, T* prevOfStart, T* node) {
  if (!start || !node) InternalError(detail::kListModule, 358);
  for (T* from = start;;) {
    if (start == node) return prevOfStart;
    prevOfStart = start;
    start = start->pNext;
    if (!start || start == from) return nullptr;
  }
}

// The nodes after node up to the end of the list (0 for the last, for a null
// node and for a node not in the list).
template <class T>
std::size_t LocalListCountAfter(T* const* list, T* node) {
  if (!list || !*list || !node) return 0;
  std::size_t count = 0;
  for (T* cur = node; cur != *list; ++count) {
    cur = cur->pNext;
    if (!cur || cur == node) return 0;
  }
  return count;
}

// Pops and frees every node of a value list, with freeValues their values too.
void LocalListFree(LocalValueNode** list, bool freeValues);
// Whether some value of the list has the General text of value (case ignored).
bool LocalListContainsValue(LocalValueNode* const* list, Moniker value);
// Moves every node of src to the end of dest, except those whose value dest
// already holds (ValueTextsEqual): those are freed, their values too with
// freeValues. src ends empty.
void LocalListMergeUnique(LocalValueNode** dest, LocalValueNode** src, bool freeValues);

// The moniker variant: the same operations on blocks whose first word is the
// link. The list variable may itself live in the moniker heap.
Moniker MonikerListAppend(Moniker* list, Moniker node);
Moniker MonikerListPushFront(Moniker* list, Moniker node);
Moniker MonikerListPopFirst(Moniker* list);
Moniker MonikerListFirst(const Moniker* list);
Moniker MonikerListNext(const Moniker* list, Moniker node);
Moniker MonikerListRemove(Moniker* list, Moniker node);
Moniker MonikerListPredecessor(Moniker start, Moniker prevOfStart, Moniker node);
std::size_t MonikerListCountAfter(const Moniker* list, Moniker node);

}  // namespace kw
