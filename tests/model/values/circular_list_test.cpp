// Circular lists in both heaps: the ring shape, removal and predecessors,
// counts, the value-list helpers, and the guards against impossible calls.
#include <gtest/gtest.h>

#include <vector>

#include "model/values/circular_list.h"
#include "model/values/value.h"
#include "tests/model/model_fixture.h"

using namespace kw;

namespace {

class CircularListTest : public kwtest::LockedModelTest {};

// The same scenarios run on both variants through this adapter.
struct LocalRing {
  struct Node {
    Node* pNext;
    int id;
  };
  using Handle = Node*;
  Node* list = nullptr;
  // Made at full size and never grown, because the ring keeps pointers into it. Make therefore
  // takes an index from 0 to 7, and reusing an index overwrites the node made with it before.
  std::vector<Node> nodes = std::vector<Node>(8);
  Handle Make(int i) {
    nodes[i] = {reinterpret_cast<Node*>(0x1), i};  // a stale link, overwritten by Append
    return &nodes[i];
  }
  Handle Append(Handle n) {
    LocalListAppend(&list, n);
    return n;
  }
  Handle Pop() { return LocalListPopFirst(&list); }
  Handle First() { return LocalListFirst(&list); }
  Handle Next(Handle n) { return LocalListNext(&list, n); }
  Handle Remove(Handle n) { return LocalListRemove(&list, n); }
  // The search starts at the node after n, so it goes round the ring until it meets the node that
  // links to n. In a one-node ring that is n itself.
  Handle Pred(Handle n) { return LocalListPredecessor(n->pNext, n, n); }
  std::size_t CountAfter(Handle n) { return LocalListCountAfter(&list, n); }
  Handle Link(Handle n) { return n->pNext; }
  Handle Last() { return list; }
};

struct MonikerRing {
  using Handle = Moniker;
  Moniker list = 0;
  std::vector<Moniker> made;
  // Taking a node out only unlinks it, so every node made is freed here, in the ring or not. The
  // ring is a local of the test body, so this runs before TearDown resets the heap.
  ~MonikerRing() {
    for (Moniker m : made) MonikerFree(m, sizeof(MonikerItemNode));
  }
  // The new node has a stale link, as in LocalRing, so a test fails if Append does not write it.
  Handle Make(int i) {
    Moniker m = MonikerAlloc(sizeof(MonikerItemNode));
    *static_cast<MonikerItemNode*>(MonikerPtr(m)) = {0xFFFC, static_cast<Moniker>(i)};
    made.push_back(m);
    return m;
  }
  Handle Append(Handle n) { return MonikerListAppend(&list, n); }
  Handle Pop() { return MonikerListPopFirst(&list); }
  Handle First() { return MonikerListFirst(&list); }
  Handle Next(Handle n) { return MonikerListNext(&list, n); }
  Handle Remove(Handle n) { return MonikerListRemove(&list, n); }
  Handle Pred(Handle n) { return MonikerListPredecessor(Link(n), n, n); }
  std::size_t CountAfter(Handle n) { return MonikerListCountAfter(&list, n); }
  Handle Link(Handle n) { return static_cast<MonikerItemNode*>(MonikerPtr(n))->mkNext; }
  Handle Last() { return list; }
};

template <class Ring>
class RingTest : public CircularListTest {};
using Rings = ::testing::Types<LocalRing, MonikerRing>;
TYPED_TEST_SUITE(RingTest, Rings);

// Handle{} stands for "no node" in both variants: a null pointer or moniker 0.
TYPED_TEST(RingTest, AppendPopAndTheOneNodeRing) {
  TypeParam r;
  auto a = r.Make(0);
  EXPECT_EQ(r.First(), typename TypeParam::Handle{});
  EXPECT_EQ(r.Pop(), typename TypeParam::Handle{}) << "empty list";
  r.Append(a);
  EXPECT_EQ(r.Link(a), a) << "a one-node list links to itself";
  EXPECT_EQ(r.Last(), a);
  // The node links to itself, yet there is no next one: the walk ends when it reaches the node in
  // the list variable, not at an empty link.
  EXPECT_EQ(r.Next(a), typename TypeParam::Handle{});
  EXPECT_EQ(r.Pop(), a);
  EXPECT_EQ(r.Last(), typename TypeParam::Handle{});
  EXPECT_EQ(r.Link(a), typename TypeParam::Handle{}) << "a node taken out has the link 0";
}

TYPED_TEST(RingTest, IterationFollowsAppendOrderAndEndsAtTheLast) {
  TypeParam r;
  std::vector<typename TypeParam::Handle> nodes;
  for (int i = 0; i < 4; ++i) nodes.push_back(r.Append(r.Make(i)));
  std::vector<typename TypeParam::Handle> seen;
  for (auto n = r.First(); n; n = r.Next(n)) seen.push_back(n);
  EXPECT_EQ(seen, nodes);
  // The list variable holds node 3. CountAfter counts from a node up to that last one, so node 0
  // has 3 behind it and node 3 has none, and the predecessor of node 0 is found by wrapping round
  // to node 3.
  EXPECT_EQ(r.Link(nodes[3]), nodes[0]) << "the last links to the first";
  EXPECT_EQ(r.CountAfter(nodes[0]), 3u);
  EXPECT_EQ(r.CountAfter(nodes[2]), 1u);
  EXPECT_EQ(r.CountAfter(nodes[3]), 0u);
  EXPECT_EQ(r.CountAfter(typename TypeParam::Handle{}), 0u);
  EXPECT_EQ(r.Pred(nodes[0]), nodes[3]);
  EXPECT_EQ(r.Pred(nodes[2]), nodes[1]);
  // Popping moves neither the last node nor the variable; only the last node's link changes, from
  // node 0 to node 1.
  EXPECT_EQ(r.Pop(), nodes[0]);
  EXPECT_EQ(r.First(), nodes[1]);
  EXPECT_EQ(r.Last(), nodes[3]);
}

TYPED_TEST(RingTest, RemoveMovesTheListVariableOnlyWhenTheLastGoes) {
  TypeParam r;
  auto a = r.Append(r.Make(0)), b = r.Append(r.Make(1)), c = r.Append(r.Make(2));
  // Never appended, so its link is still the stale one. Remove has to search from the list's side,
  // since following this link would lead nowhere valid.
  auto stranger = r.Make(3);
  EXPECT_EQ(r.Remove(stranger), typename TypeParam::Handle{}) << "not in the list: 0, no error";
  // The ring a, b, c loses its last node: b takes over the variable and must link to a. Removing a
  // afterwards leaves the variable alone, and b then links to itself.
  EXPECT_EQ(r.Remove(c), c);
  EXPECT_EQ(r.Last(), b) << "removing the last moves the variable to the second";
  EXPECT_EQ(r.Link(c), typename TypeParam::Handle{});
  EXPECT_EQ(r.Link(b), a);
  EXPECT_EQ(r.Remove(a), a);
  EXPECT_EQ(r.Last(), b);
  EXPECT_EQ(r.Link(b), b);
  EXPECT_EQ(r.Remove(b), b);
  EXPECT_EQ(r.Last(), typename TypeParam::Handle{}) << "removing the only node empties the list";
}

// Pushing to the front puts the node behind the last one and leaves the variable, except in an
// empty list, where the node is first and last at once. After a, b appended and c pushed, the
// order is c, a, b and the variable still holds b.
TEST_F(CircularListTest, PushFrontAddsAFirstNode) {
  MonikerRing r;
  Moniker a = r.Make(0), b = r.Make(1), c = r.Make(2);
  EXPECT_EQ(MonikerListPushFront(&r.list, a), a);
  EXPECT_EQ(r.list, a) << "the variable changes only for an empty list";
  EXPECT_EQ(r.Link(a), a);
  MonikerListAppend(&r.list, b);
  MonikerListPushFront(&r.list, c);
  EXPECT_EQ(r.list, b);
  EXPECT_EQ(r.First(), c);
  EXPECT_EQ(r.Next(c), a);
  EXPECT_EQ(r.Next(a), b);
}

// A ring has no empty link to stop at, so a search for a node of another ring must notice that it
// is back at its start. It then gives null or 0, and the count gives 0.
TEST_F(CircularListTest, APredecessorSearchOutsideTheRingEnds) {
  LocalRing r;
  auto a = r.Append(r.Make(0));
  r.Append(r.Make(1));
  LocalRing other;
  auto x = other.Append(other.Make(0));
  EXPECT_EQ(LocalListPredecessor(a, a, x), nullptr) << "a whole turn without the node";
  EXPECT_EQ(LocalListCountAfter(&r.list, x), 0u);
  MonikerRing mr;
  Moniker m = mr.Append(mr.Make(0));
  MonikerRing mo;
  Moniker y = mo.Append(mo.Make(1));
  EXPECT_EQ(MonikerListPredecessor(m, m, y), 0);
  EXPECT_EQ(MonikerListCountAfter(&mr.list, y), 0u);
}

TEST_F(CircularListTest, TheListVariableMayLiveInTheMonikerHeap) {
  Moniker holder = MonikerAlloc(sizeof(MonikerItemNode));
  // The address stays valid while a and b are allocated because the fixture has locked the heap.
  // The record is no list node here; only its mkItem field is used, to hold the list's last node.
  auto* rec = static_cast<MonikerItemNode*>(MonikerPtr(holder));
  rec->mkItem = 0;  // the list variable
  MonikerRing r;
  Moniker a = r.Make(0), b = r.Make(1);
  MonikerListAppend(&rec->mkItem, a);
  MonikerListAppend(&rec->mkItem, b);
  EXPECT_EQ(MonikerListFirst(&rec->mkItem), a);
  EXPECT_EQ(MonikerListRemove(&rec->mkItem, b), b);
  EXPECT_EQ(rec->mkItem, a);
  MonikerFree(holder, sizeof(MonikerItemNode));
}

// A value list node in the counted local heap.
LocalValueNode* ValueNode(Moniker v) {
  auto* n = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
  // The node does not settle who owns v: the flag given later to LocalListMergeUnique or
  // LocalListFree decides whether the value is freed with it.
  n->mkValue = v;
  return n;
}

std::vector<std::string> Texts(LocalValueNode* const* list) {
  std::vector<std::string> out;
  for (LocalValueNode* n = LocalListFirst(list); n; n = LocalListNext(list, n)) out.push_back(kwtest::TextOf(n->mkValue));
  return out;
}

// "abc" equals "ABC" apart from case, so it is dropped and the text already in dest stays; "x" is
// new and goes to the end. The source list is empty afterwards, whatever was kept.
TEST_F(CircularListTest, MergeUniqueKeepsTheFirstOfEqualTexts) {
  LocalValueNode* dest = nullptr;
  LocalValueNode* src = nullptr;
  LocalListAppend(&dest, ValueNode(kwtest::MakeText("ABC")));
  LocalListAppend(&src, ValueNode(kwtest::MakeText("abc")));
  LocalListAppend(&src, ValueNode(kwtest::MakeText("x")));
  std::int32_t local = MemoryUsage().lLocalUsage, data = MemoryUsage().lDataMemory;
  LocalListMergeUnique(&dest, &src, true);
  EXPECT_EQ(src, nullptr);
  EXPECT_EQ(Texts(&dest), (std::vector<std::string>{"ABC", "x"}));
  // Only the duplicate's node is freed. The node of "x" is moved over, not copied, so local memory
  // falls by exactly one node.
  EXPECT_EQ(MemoryUsage().lLocalUsage, local - static_cast<std::int32_t>(sizeof(LocalValueNode)));
  EXPECT_EQ(MemoryUsage().lDataMemory, data - 7) << "abc freed with its node";

  // Without freeValues only the node goes: the value stays its owner's.
  Moniker kept = kwtest::MakeText("X");
  LocalListAppend(&src, ValueNode(kept));
  // "X" equals the "x" already there, so its node is freed, but with false the value has to
  // survive for its owner to free.
  LocalListMergeUnique(&dest, &src, false);
  EXPECT_EQ(Texts(&dest), (std::vector<std::string>{"ABC", "x"}));
  EXPECT_EQ(kwtest::TextOf(kept), "X");
  ValueFree(kept);

  LocalListFree(&dest, true);
  EXPECT_EQ(dest, nullptr);
  EXPECT_EQ(MemoryUsage().lLocalUsage, 0);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
  // Nodes and values are both gone, so each of the memory counters returns to 0.
  EXPECT_EQ(MemoryUsage().lMonikerUsage, 0);
}

// The list shows the texts Yes and say "hi" and one blank. "YES" and say "HI" are found because
// case is ignored, while say hi lacks the quotes. The blank is found only because a blank was
// appended; the empty list does not contain it.
TEST_F(CircularListTest, ContainsValueComparesGeneralTexts) {
  LocalValueNode* list = nullptr;
  EXPECT_FALSE(LocalListContainsValue(&list, 0));
  Moniker yes = kwtest::MakeWord(0x21), lit = kwtest::MakeText("\"say \"\"hi\"\"\"", 0x10);
  LocalListAppend(&list, ValueNode(yes));
  LocalListAppend(&list, ValueNode(lit));
  LocalListAppend(&list, ValueNode(0));
  struct Case {
    Moniker probe;
    bool found;
  } cases[] = {
      {kwtest::MakeText("YES"), true},     {kwtest::MakeText("say \"HI\""), true},
      {kwtest::MakeText("say hi"), false}, {kwtest::MakeText("No"), false},
      {kwtest::MakeWord(0x34), false},     {0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalListContainsValue(&list, c.probe), c.found) << (c.probe ? kwtest::TextOf(c.probe) : "(blank)");
    // The probes belong to this loop, found or not; the values in the list are freed with the list
    // at the end.
    ValueFree(c.probe);
  }
  LocalListFree(&list, true);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
}

using CircularListDeathTest = CircularListTest;

// Each call ends a child process, and its own code in the message tells which check stopped it.
// The casts give the templates a node type that a bare nullptr lacks.
TEST_F(CircularListDeathTest, ImpossibleCallsAreInternalErrors) {
  LocalRing::Node n{};
  LocalRing::Node* none = nullptr;
  EXPECT_EXIT(LocalListAppend(&none, static_cast<LocalRing::Node*>(nullptr)), ::testing::ExitedWithCode(1),
              "36-108-V-1\\.0");
  EXPECT_EXIT(LocalListAppend(static_cast<LocalRing::Node**>(nullptr), &n), ::testing::ExitedWithCode(1),
              "36-108-V-1\\.0");
  EXPECT_EXIT(LocalListPopFirst(static_cast<LocalRing::Node**>(nullptr)), ::testing::ExitedWithCode(1),
              "36-152-V-1\\.0");
  // Removing from an empty list is an error, while a node missing from a list that has others just
  // gives 0.
  EXPECT_EXIT(LocalListRemove(&none, &n), ::testing::ExitedWithCode(1), "36-320-V-1\\.0");
  EXPECT_EXIT(LocalListPredecessor(none, &n, &n), ::testing::ExitedWithCode(1), "36-358-V-1\\.0");
  EXPECT_EXIT(LocalListFree(nullptr, false), ::testing::ExitedWithCode(1), "36-412-V-1\\.0");
  Moniker empty = 0;
  EXPECT_EXIT(MonikerListAppend(&empty, 0), ::testing::ExitedWithCode(1), "36-538-V-1\\.0");
  // Moniker 4 is merely a non-zero value: the missing or empty list has to be what stops the call,
  // not a missing node.
  EXPECT_EXIT(MonikerListPushFront(nullptr, 4), ::testing::ExitedWithCode(1), "36-736-V-1\\.0");
  EXPECT_EXIT(MonikerListRemove(&empty, 4), ::testing::ExitedWithCode(1), "36-618-V-1\\.0");
  EXPECT_EXIT(MonikerListPredecessor(0, 0, 4), ::testing::ExitedWithCode(1), "36-706-V-1\\.0");
}

}  // namespace
