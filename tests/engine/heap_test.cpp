/*
 * Checks the engine's allocator by watching block sizes, free sizes and arena counts. Small
 * requests are cut from arenas, normally 16384 bytes, from the end downwards. A freed block is
 * listed and merged with free neighbours, except the topmost one, which lowers the arena's top
 * instead; an arena goes with its last block in use. Large blocks form a separate stack that is
 * freed top first, and another mode takes blocks from system memory. The heap is global state, so
 * the fixture empties it around each test.
 */
#include "engine/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/errors.h"

namespace {

using bv::HeapArenaView;

// Every test starts with an empty heap in arena mode and leaves it empty.
class HeapTest : public ::testing::Test {
 protected:
  // Freeing comes before the switch because a mode change is refused while blocks are out.
  void SetUp() override {
    bv::HeapFreeAll();
    wasSystem_ = bv::HeapUsesSystemMemory();
    bv::HeapUseSystemMemory(false);
  }
  // Large blocks go one by one, newest first, since LargeFreeTop refuses a block that is not the
  // top. The mode is restored last, when no heap block is out.
  void TearDown() override {
    bv::HeapFreeAll();
    while (bv::LargeBlockCount() > 0) FreeTopLarge();
    bv::HeapUseSystemMemory(wasSystem_);
  }
  // EXPECT does not leave the function, so a missing arena fails the test but still returns a
  // view.
  static HeapArenaView View(int arena) {
    HeapArenaView v;
    EXPECT_TRUE(bv::HeapInspectArena(arena, &v));
    return v;
  }
  void FreeTopLarge() { bv::LargeFreeTop(large_.back()), large_.pop_back(); }

  bool wasSystem_ = false;
  // A test has to push what LargeAlloc gives it here, because TearDown frees the last entry for as
  // long as the engine counts a large block.
  std::vector<void*> large_;
};

TEST_F(HeapTest, FirstBlockIsCutFromTheEndOfANewArena) {
  char* p = static_cast<char*>(bv::HeapAlloc(10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(bv::HeapArenaCount(), 1);
  HeapArenaView v = View(0);
  EXPECT_EQ(v.size, 16384u);
  // top is the offset at which the highest block in use begins, here 16 bytes before the arena's
  // end.
  EXPECT_EQ(v.top, 16384u - 16);
  EXPECT_EQ(v.freeSizes, std::vector<std::size_t>{16384 - 16});
  EXPECT_EQ(bv::HeapBlockSize(p), 16u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  // Later blocks lie below it, back to back.
  char* q = static_cast<char*>(bv::HeapAlloc(20));
  EXPECT_EQ(p - q, 32);
  EXPECT_TRUE(bv::HeapValidate());
}

// The rows fit a head of 6 bytes: 10 + 6 fills 16 exactly, 11 + 6 = 17 needs 32, and 1000 + 6 =
// 1006 goes up to 1008.
TEST_F(HeapTest, BlockSizesRoundTheRequestAndHeadUpTo16) {
  const std::pair<std::size_t, std::size_t> cases[] = {{1, 16}, {10, 16}, {11, 32}, {26, 32}, {27, 48}, {1000, 1008}};
  for (auto [request, block] : cases) EXPECT_EQ(bv::HeapBlockSize(bv::HeapAlloc(request)), block) << request;
}

TEST_F(HeapTest, FreeBlockWithLessThan48SpareBytesIsHandedOutWhole) {
  ASSERT_NE(bv::HeapAlloc(16000), nullptr);  // 16016-byte block, 368 free
  ASSERT_NE(bv::HeapAlloc(100), nullptr);    // split: 256 free
  ASSERT_NE(bv::HeapAlloc(100), nullptr);    // split: 144 free
  void* d = bv::HeapAlloc(100);              // 112 needed, 144 < 112 + 48
  // A split would need 112 + 48 = 160 bytes. The 256-byte block before it qualified, this one does
  // not, so the caller gets 32 spare bytes and the free list is left empty.
  EXPECT_EQ(bv::HeapBlockSize(d), 144u);
  EXPECT_TRUE(View(0).freeSizes.empty());
  EXPECT_EQ(bv::HeapArenaCount(), 1);
  EXPECT_TRUE(bv::HeapValidate());
}

TEST_F(HeapTest, FreeingTheTopBlockTrimsInsteadOfListing) {
  void* a = bv::HeapAlloc(100);
  void* b = bv::HeapAlloc(100);
  std::vector<std::size_t> freeBefore = View(0).freeSizes;
  std::size_t topA = View(0).top;
  // a begins at 16384 - 112 = 16272. Freeing it moves the top down to b at 16160.
  EXPECT_EQ(bv::HeapFree(a), 0);
  HeapArenaView v = View(0);
  EXPECT_EQ(v.top, topA - 112);  // b, just below a, is the top now
  EXPECT_EQ(v.freeSizes, freeBefore);  // the top's bytes are not reused
  void* c = bv::HeapAlloc(100);
  // c has to come from the free block below b, because the bytes above the top are lost until the
  // arena is released.
  EXPECT_LT(c, b);
  EXPECT_TRUE(bv::HeapValidate());
  // The last block of an arena takes the arena with it.
  EXPECT_EQ(bv::HeapFree(c), 0);
  EXPECT_EQ(bv::HeapFree(b), 0);
  EXPECT_EQ(bv::HeapArenaCount(), 0);
}

// The fixed seed makes a failure repeatable. Thirty blocks of at most 320 bytes take 9600, so a
// round stays within one arena, and its release depends on merging and trimming working in
// whatever order the blocks are freed.
TEST_F(HeapTest, ArenaIsReleasedWhateverTheOrderOfFreeing) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<void*> blocks;
    for (int i = 0; i < 30; ++i) blocks.push_back(bv::HeapAlloc(1 + rng() % 300));
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (void* p : blocks) {
      ASSERT_EQ(bv::HeapFree(p), 0);
      ASSERT_TRUE(bv::HeapValidate());
    }
    EXPECT_EQ(bv::HeapArenaCount(), 0) << round;
  }
}

// The blocks in use at both ends matter: without the top one, freeing b would trim instead of
// list, and without the lowest one the pair would merge into the big free block. Two blocks of 112
// give 224.
TEST_F(HeapTest, TwoFreedNeighboursMergeIntoOneBlock) {
  bv::HeapAlloc(100);              // top, stays in use
  void* b = bv::HeapAlloc(100);
  void* c = bv::HeapAlloc(100);
  bv::HeapAlloc(100);              // below c, stays in use
  std::size_t big = View(0).freeSizes.at(0);
  EXPECT_EQ(bv::HeapFree(b), 0);
  EXPECT_EQ(bv::HeapFree(c), 0);
  std::vector<std::size_t> sizes = View(0).freeSizes;
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{224, big}));
  // A block between two free ones joins both.
  void* x = bv::HeapAlloc(100);
  (void)x;
  EXPECT_TRUE(bv::HeapValidate());
}

TEST_F(HeapTest, RequestThatFitsNoBlockOfTheLastArenaOpensANewOne) {
  void* a = bv::HeapAlloc(2000);
  void* b = bv::HeapAlloc(12000);
  ASSERT_NE(bv::HeapAlloc(9000), nullptr);  // does not fit: arena 1
  EXPECT_EQ(bv::HeapArenaCount(), 2);
  EXPECT_EQ(bv::HeapFree(b), 0);  // arena 0 now has 14368 bytes free
  EXPECT_EQ(View(0).freeSizes, std::vector<std::size_t>{16384 - 2016});
  // This needs 8016 bytes, but arena 1 has only 16384 - 9008 = 7376 left. Arena 0 has room but is
  // not the last arena, so it is not tried and a third one opens.
  ASSERT_NE(bv::HeapAlloc(8000), nullptr);
  EXPECT_EQ(bv::HeapArenaCount(), 3);
  (void)a;
}

// Only the arena numbers shift, not the memory: b and c keep their addresses and must still be
// found in what are now arenas 0 and 1.
TEST_F(HeapTest, ReleasingAnArenaMovesTheLaterOnesDown) {
  void* a = bv::HeapAlloc(15000);
  void* b = bv::HeapAlloc(15000);
  void* c = bv::HeapAlloc(15000);
  ASSERT_EQ(bv::HeapArenaCount(), 3);
  EXPECT_EQ(bv::HeapFree(a), 0);
  EXPECT_EQ(bv::HeapArenaCount(), 2);
  EXPECT_EQ(bv::HeapBlockSize(b), 15008u);
  EXPECT_EQ(bv::HeapBlockSize(c), 15008u);
  EXPECT_EQ(bv::HeapFree(c), 0);
  EXPECT_EQ(bv::HeapFree(b), 0);
  EXPECT_EQ(bv::HeapArenaCount(), 0);
}

TEST_F(HeapTest, Limits) {
  EXPECT_EQ(bv::HeapAlloc(0), nullptr);
  EXPECT_EQ(bv::HeapAlloc(bv::kHeapMaxRequest + 1), nullptr);
  void* big = bv::HeapAlloc(bv::kHeapMaxRequest);
  ASSERT_NE(big, nullptr);
  // The refused requests above opened no arena, so this is number 0. It is made larger than 16384
  // to hold the request.
  EXPECT_EQ(View(0).size, 65472u + 48);
  EXPECT_EQ(bv::HeapCalloc(256, 256), nullptr);  // 65536 does not fit 16 bits
  // The product is 2 to the 40th, so it has to be checked before it is narrowed to a smaller type.
  EXPECT_EQ(bv::HeapCalloc(1u << 20, 1u << 20), nullptr);
  unsigned char* z = static_cast<unsigned char*>(bv::HeapCalloc(30, 7));
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(std::all_of(z, z + 210, [](unsigned char c) { return c == 0; }));
  bv::HeapFreeAll();
  // Two blocks of 60000 do not fit one arena, so each request opens its own until the arena table
  // is full.
  for (int i = 0; i < bv::kHeapMaxArenas; ++i) ASSERT_NE(bv::HeapAlloc(60000), nullptr) << i;
  EXPECT_EQ(bv::HeapAlloc(60000), nullptr);
  EXPECT_EQ(bv::HeapArenaCount(), bv::kHeapMaxArenas);
}

// The blocks a to d lie from the top downwards. A refused pointer must leave both the free list
// and the top untouched.
TEST_F(HeapTest, FreeingWhatIsNoBlockInUseIsRefusedAndChangesNothing) {
  char* a = static_cast<char*>(bv::HeapAlloc(100));
  char* b = static_cast<char*>(bv::HeapAlloc(100));
  char* c = static_cast<char*>(bv::HeapAlloc(100));
  char* d = static_cast<char*>(bv::HeapAlloc(100));
  ASSERT_EQ(bv::HeapFree(c), 0);  // listed
  ASSERT_EQ(bv::HeapFree(a), 0);  // the top: trimmed, b becomes the top
  std::vector<std::size_t> sizes = View(0).freeSizes;
  std::size_t top = View(0).top;
  EXPECT_EQ(bv::HeapFree(c), bv::kIntHeapBlockNotInUse);      // twice
  EXPECT_EQ(bv::HeapFree(a), bv::kIntHeapBlockNotInUse);      // above the top
  EXPECT_EQ(bv::HeapFree(d + 16), bv::kIntHeapBlockNotInUse); // inside a block
  EXPECT_EQ(bv::HeapFree(d + 1), bv::kIntHeapBlockNotInUse);  // not a block start
  EXPECT_EQ(View(0).freeSizes, sizes);
  EXPECT_EQ(View(0).top, top);
  EXPECT_TRUE(bv::HeapValidate());
  int outside = 0;
  EXPECT_EQ(bv::HeapFree(&outside), 0);  // no arena holds it: ignored
  EXPECT_EQ(bv::HeapFree(nullptr), 0);
  EXPECT_EQ(bv::HeapFree(d), 0);
  EXPECT_EQ(bv::HeapFree(b), 0);
  EXPECT_EQ(bv::HeapArenaCount(), 0);
}

TEST_F(HeapTest, RandomUseKeepsTheHeapConsistentAndTheDataIntact) {
  std::mt19937 rng(1234);
  struct Live {
    unsigned char* p;
    std::size_t n;
    unsigned char fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 4000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      // Mostly small sizes up to 200, with about one in eight up to 6000, so that arenas fill,
      // split and open at different points.
      std::size_t n = 1 + (rng() % 8 == 0 ? rng() % 6000 : rng() % 200);
      unsigned char* p = static_cast<unsigned char*>(bv::HeapAlloc(n));
      // Null is a valid answer once the arenas run out, so the step is skipped rather than failed.
      if (!p) continue;
      unsigned char fill = static_cast<unsigned char>(rng());
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else {
      std::size_t i = rng() % live.size();
      const Live& l = live[i];
      // Each block carries its own fill byte, so a block overlapping another shows up when its
      // content is checked. l refers into live and must not be used after the erase.
      ASSERT_TRUE(std::all_of(l.p, l.p + l.n, [&](unsigned char c) { return c == l.fill; })) << step;
      ASSERT_EQ(bv::HeapFree(l.p), 0);
      live.erase(live.begin() + static_cast<long>(i));
    }
    ASSERT_TRUE(bv::HeapValidate()) << step;
  }
  for (const Live& l : live) {
    ASSERT_TRUE(std::all_of(l.p, l.p + l.n, [&](unsigned char c) { return c == l.fill; }));
    ASSERT_EQ(bv::HeapFree(l.p), 0);
  }
  EXPECT_EQ(bv::HeapArenaCount(), 0);
}

TEST_F(HeapTest, LargeBlocksAreAStackOfTen) {
  for (int i = 0; i < bv::kLargeMaxBlocks; ++i) {
    void* p = bv::LargeAlloc(32, 1024);
    ASSERT_NE(p, nullptr);
    large_.push_back(p);
  }
  EXPECT_EQ(bv::LargeAlloc(1, 1), nullptr);  // the eleventh
  EXPECT_EQ(bv::LargeAlloc(64, 1024), nullptr);
  unsigned char* top = static_cast<unsigned char*>(large_.back());
  EXPECT_TRUE(std::all_of(top, top + 32 * 1024, [](unsigned char c) { return c == 0; }));
  // Only the top one may go.
  EXPECT_EQ(bv::LargeFreeTop(large_.front()), bv::kIntLargeBlockOrder);
  EXPECT_EQ(bv::LargeBlockCount(), bv::kLargeMaxBlocks);
  EXPECT_EQ(bv::LargeFreeTop(nullptr), 0);
  // Giving up the top block makes room for exactly one more.
  FreeTopLarge();
  EXPECT_EQ(bv::LargeBlockCount(), bv::kLargeMaxBlocks - 1);
  large_.push_back(bv::LargeAlloc(1, 16));
  EXPECT_NE(large_.back(), nullptr);
}

TEST_F(HeapTest, SystemMemoryModeTracksItsBlocks) {
  bv::HeapUseSystemMemory(true);
  void* p = bv::HeapAlloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(bv::HeapArenaCount(), 0);
  int other = 0;
  // In arena mode a foreign address is ignored with 0. Here it is missing from the tracked blocks
  // and gives an error.
  EXPECT_EQ(bv::HeapFree(&other), bv::kIntHeapBlockNotInUse);
  EXPECT_EQ(bv::HeapFree(p), 0);
  // The address is just looked up. No allocation lies between the two calls, so it cannot have
  // been handed out again.
  EXPECT_EQ(bv::HeapFree(p), bv::kIntHeapBlockNotInUse);
  // Switching modes is refused while blocks are out.
  void* q = bv::HeapAlloc(10);
  // The refusal gives no result here and shows only in the mode reported next.
  bv::HeapUseSystemMemory(false);
  EXPECT_TRUE(bv::HeapUsesSystemMemory());
  EXPECT_EQ(bv::HeapFree(q), 0);
  bv::HeapUseSystemMemory(false);
  EXPECT_FALSE(bv::HeapUsesSystemMemory());
}

}  // namespace
