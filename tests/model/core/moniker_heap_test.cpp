// The moniker heap: handle layout, first fit from the tail, merging, growth
// and segment order, release of empty segments, the lock rule, the counters,
// the fatal paths, and stale pointers in the relocating mode.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/formula/bytecode.h"
#include "model/core/debug_output.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/value.h"
#include "tests/model/model_fixture.h"

using namespace kw;
using kwtest::FailingMemory;

namespace {

// Drives the moniker heap through its public calls and checks handles, the segment table, the free
// lists and the usage counters after each step. A handle carries the segment number in its low two
// bits and the byte offset in the others, and MonikerPtr turns it into an address. Each test
// begins with the heap locked, which allocation needs. Capacity and FreeBytes let a test balance
// what segments hold against what the counters claim. Paths that end the program run inside
// EXPECT_EXIT or EXPECT_DEATH, so the heap of the test itself stays as it was.
class MonikerHeapTest : public kwtest::LockedModelTest {};

const MonikerSegment& Seg(unsigned i) { return MonikerSegmentOf(i); }

TEST_F(MonikerHeapTest, FirstAllocationCutsTheTailOfSegmentZero) {
  Moniker m = MonikerAlloc(10);
  EXPECT_EQ(m & 3, 0);
  EXPECT_EQ(Seg(0).cbSize, 8176);
  // The 10 bytes are rounded up to 12, so the block starts at 8176 - 12 = 8164. In segment 0 the
  // low bits are zero, so the handle equals the offset.
  EXPECT_EQ(m & 0xFFFC, 8176 - 12) << "a block is cut from the end of the one free block";
  // The first four bytes of a segment never belong to a block: 8176 - 4 = 8172 can be handed out,
  // and 8160 remain after this block.
  EXPECT_EQ(kwtest::CheckFreeList(0), 8172u - 12);
  EXPECT_EQ(Seg(0).offFreeHead, 4) << "the free block keeps its place";
  Moniker n = MonikerAlloc(4);
  // Allocation moves downwards: 8164 - 4 = 8160, which is 8176 - 16.
  EXPECT_EQ(n, (8176 - 16)) << "the next one comes just below";
  EXPECT_TRUE(Seg(1).pMem == nullptr);
  MonikerFree(n, 4);
  MonikerFree(m, 10);
}

// Bytes that blocks and free space can share in all existing segments. The four reserved bytes at
// the start of each one are left out, so that capacity minus free bytes is exactly what the blocks
// take.
std::size_t Capacity() {
  std::size_t n = 0;
  for (unsigned i = 0; i < 4; ++i)
    if (Seg(i).pMem) n += Seg(i).cbSize - 4;
  return n;
}

// Segments without memory are asked too and have to count as zero. CheckFreeList also checks the
// list it adds up, so each call here is a consistency check as well.
std::size_t FreeBytes() {
  std::size_t n = 0;
  for (unsigned i = 0; i < 4; ++i) n += kwtest::CheckFreeList(i);
  return n;
}

TEST_F(MonikerHeapTest, SizesRoundToFourAndFreeRestoresTheUsage) {
  struct Case {
    std::size_t cb, taken;
  } cases[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {13, 16}, {8172, 8172}};
  // Without this block each MonikerFree below would empty segment 0 and release it, and the free
  // bytes before and after a case could not be compared.
  MonikerAlloc(4);  // keeps segment 0 alive between cases
  for (const Case& c : cases) {
    std::int32_t before = MemoryUsage().lMonikerUsage;
    std::size_t capacity = Capacity(), free = FreeBytes();
    Moniker m = MonikerAlloc(c.cb);
    EXPECT_EQ(MemoryUsage().lMonikerUsage - before, static_cast<std::int32_t>(c.taken)) << c.cb;
    // Growth during the call adds free bytes, so it is added to the old amount first. For 8172 the
    // segment has only 8168 free and grows by 8192: 8168 + 8192 - 8188 = 8172.
    EXPECT_EQ(free + (Capacity() - capacity) - FreeBytes(), c.taken) << c.cb;
    MonikerFree(m, c.cb);
    EXPECT_EQ(MemoryUsage().lMonikerUsage, before) << c.cb;
  }
}

TEST_F(MonikerHeapTest, NeighboursMergeInEitherOrderAndAnEmptySegmentIsReleased) {
  // The two orders take different merge paths. With low first, it joins the big free block below
  // and high then extends that block; with high first, high stands alone until low closes the gap
  // between it and the big block.
  for (bool lowFirst : {true, false}) {
    Moniker keep = MonikerAlloc(4);  // highest block: stays
    Moniker high = MonikerAlloc(20);
    Moniker low = MonikerAlloc(36);
    // Handles in one segment differ by their byte distance, so this proves that low ends exactly
    // where high begins. Without it the merge below would not be tested.
    ASSERT_EQ(low + 36, high);
    MonikerFree(lowFirst ? low : high, lowFirst ? 36 : 20);
    MonikerFree(lowFirst ? high : low, lowFirst ? 20 : 36);
    EXPECT_EQ(kwtest::CheckFreeList(0), 8172u - 4);
    // Handle 0 addresses the start of segment 0, and the merged free block begins right after the
    // four reserved bytes. Its first word, low byte first, is the offset of the next free block,
    // with 0 ending the list.
    const unsigned char* head = static_cast<const unsigned char*>(MonikerPtr(0)) + 4;
    EXPECT_EQ(head[0] | head[1] << 8, 0) << "one free block";
    // This was the last block in use, so the whole segment becomes free and its memory is given
    // back without the heap being unlocked.
    MonikerFree(keep, 4);
    EXPECT_TRUE(Seg(0).pMem == nullptr) << "an empty segment goes back";
    EXPECT_TRUE(MonikerIsLocked()) << "the heap stays locked";
  }
  Moniker again = MonikerAlloc(8);
  EXPECT_EQ(again, 8176 - 8) << "the next allocation makes segment 0 afresh";
  MonikerFree(again, 8);
}

TEST_F(MonikerHeapTest, AFreedMiddleBlockMergesWithBothNeighbours) {
  // Blocks are cut downwards, so a lies highest and d lowest, at 8168, 8160, 8152 and 8144.
  Moniker a = MonikerAlloc(8), b = MonikerAlloc(8), c = MonikerAlloc(8), d = MonikerAlloc(8);
  // Both neighbours of b are in use at this point, so it becomes a free block of its own, apart
  // from the big one.
  MonikerFree(b, 8);
  MonikerFree(d, 8);  // d touches the big free block below it
  // Only a and c are still held, 8 bytes each. The free bytes are in two pieces, b and the big
  // block enlarged by d.
  EXPECT_EQ(kwtest::CheckFreeList(0), 8172u - 16);
  MonikerFree(c, 8);  // between b and the big block: all three become one
  const unsigned char* base = static_cast<const unsigned char*>(MonikerPtr(0));
  EXPECT_EQ(base[4] | base[5] << 8, 0) << "one free block";
  // The second word of a free block is its size in units of four bytes: (8172 - 8) / 4 = 2041.
  EXPECT_EQ((base[6] | base[7] << 8) * 4, 8172 - 8);
  MonikerFree(a, 8);
  EXPECT_TRUE(Seg(0).pMem == nullptr);
}

TEST_F(MonikerHeapTest, SegmentZeroGrowsToItsLimitBeforeSegmentOneIsMade) {
  std::vector<Moniker> blocks;
  std::vector<unsigned> sizes;
  // Each block leaves a remainder of under 200 bytes, too small for the next 8000, so every round
  // after the first forces one growth step of 8192. Eight blocks reach 8176 + 7 * 8192 = 65520.
  for (int i = 0; i < 8; ++i) {
    blocks.push_back(MonikerAlloc(8000));
    sizes.push_back(Seg(0).cbSize);
    EXPECT_EQ(blocks.back() & 3, 0) << i;
  }
  EXPECT_EQ(sizes, (std::vector<unsigned>{8176, 16368, 24560, 32752, 40944, 49136, 57328, 65520}));
  EXPECT_TRUE(Seg(1).pMem == nullptr);
  // Segment 0 still has free bytes, but only in the small remainders between blocks, and it cannot
  // grow any more.
  blocks.push_back(MonikerAlloc(8000));
  EXPECT_EQ(blocks.back() & 3, 1) << "segment 0 is full: segment 1 takes it";
  EXPECT_EQ(Seg(1).cbSize, 8176);
  // A large block now fits only by growing segment 1.
  Moniker big = MonikerAlloc(30000);
  EXPECT_EQ(big & 3, 1);
  // Segment 1 has 172 bytes left beside its first block. Three growth steps add 24576, too few for
  // 30000, so it takes four: 8176 + 4 * 8192 = 40944.
  EXPECT_EQ(Seg(1).cbSize, 40944);
  for (unsigned i = 0; i < 2; ++i) kwtest::CheckFreeList(i);
  MonikerFree(big, 30000);
  // The blocks go in the order they were made, across both segments. Each segment has to be
  // released once its own last block is gone, whatever the other still holds.
  for (Moniker m : blocks) MonikerFree(m, 8000);
  EXPECT_TRUE(Seg(0).pMem == nullptr && Seg(1).pMem == nullptr);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, 0);
}

TEST_F(MonikerHeapTest, TheLargestBlockFillsASegment) {
  // The limit is the largest segment less its four reserved bytes, 65520 - 4 = 65516, so the
  // segment must reach its full size for one request.
  Moniker m = MonikerAlloc(kMonikerMaxBlock);
  EXPECT_EQ(m, 4) << "all of segment 0 but its first four bytes";
  EXPECT_EQ(Seg(0).cbSize, kSegmentMaxSize);
  // Offset 0 lies in the reserved bytes and can never be a free block, so it serves as the mark
  // for an empty free list.
  EXPECT_EQ(Seg(0).offFreeHead, 0);
  // Even the smallest block finds nothing in segment 0 now, so segment 1 is made for it.
  Moniker n = MonikerAlloc(4);
  EXPECT_EQ(n & 3, 1);
  MonikerFree(m, kMonikerMaxBlock);
  EXPECT_TRUE(Seg(0).pMem == nullptr);
  MonikerFree(n, 4);
}

TEST_F(MonikerHeapTest, EnterInsideALockedHeapLeavesItLocked) {
  // The fixture hands the heap over locked, so it is opened first to let the outer MonikerEnter be
  // the one that takes the lock.
  MonikerUnlockAll();
  bool outer = MonikerEnter();
  EXPECT_TRUE(outer);
  // MonikerEnter returns true only to the caller that really locked the heap. The result must be
  // handed to the matching MonikerLeave, which unlocks on true and does nothing on false.
  bool inner = MonikerEnter();
  EXPECT_FALSE(inner);
  MonikerLeave(inner);
  EXPECT_TRUE(MonikerIsLocked()) << "a nested message leaves the lock to the outer one";
  MonikerLeave(outer);
  EXPECT_FALSE(MonikerIsLocked());
}

TEST_F(MonikerHeapTest, NullArgumentsDoNothing) {
  // Both usage counters are noted first, because the test asks only that they do not move. The
  // data and code counters are compared with zero itself.
  std::int32_t moniker = MemoryUsage().lMonikerUsage, local = MemoryUsage().lLocalUsage;
  EXPECT_EQ(MonikerStrDup(0), 0);
  EXPECT_EQ(LocalStrDup(nullptr), nullptr);
  EXPECT_EQ(LocalStrToMoniker(nullptr), 0);
  EXPECT_EQ(MonikerStrToLocal(0), nullptr);
  EXPECT_EQ(ValueCopy(0), 0);
  EXPECT_EQ(BytecodeCopy(0, true), 0);
  MonikerStrFree(0);
  ValueFree(0);
  // The size counts for nothing when the handle is 0: the usage must not drop by 12.
  MonikerFree(0, 12);
  LocalStrFree(nullptr);
  BytecodeFree(0);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, moniker);
  EXPECT_EQ(MemoryUsage().lLocalUsage, local);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
  EXPECT_EQ(MemoryUsage().lCodeMemory, 0);
}

TEST_F(MonikerHeapTest, StringsCrossBothHeapsAndCountBothWays) {
  Moniker m = LocalStrToMoniker("Unit Price");
  EXPECT_STREQ(static_cast<const char*>(MonikerPtr(m)), "Unit Price");
  // The text has 10 characters and a closing zero, 11 bytes, which the moniker heap counts as 12
  // after rounding to four.
  EXPECT_EQ(MemoryUsage().lMonikerUsage, 12);
  Moniker d = MonikerStrDup(m);
  EXPECT_NE(d, m);
  EXPECT_STREQ(static_cast<const char*>(MonikerPtr(d)), "Unit Price");
  char* local = MonikerStrToLocal(d);
  EXPECT_STREQ(local, "Unit Price");
  // The local heap counts the size asked for without rounding, so the same text costs 11 here.
  EXPECT_EQ(MemoryUsage().lLocalUsage, 11);
  char* dup = LocalStrDup(local);
  EXPECT_STREQ(dup, "Unit Price");
  EXPECT_EQ(MemoryUsage().lLocalUsage, 22);
  // Each string goes back through the free routine of its own heap, since the two heaps keep
  // separate counters and one takes pointers while the other takes handles.
  LocalStrFree(dup);
  LocalStrFree(local);
  MonikerStrFree(d);
  MonikerStrFree(m);
  EXPECT_EQ(MemoryUsage().lLocalUsage, 0);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, 0);
}

TEST_F(MonikerHeapTest, LocalBlocksAreZeroedAndCounted) {
  auto* p = static_cast<unsigned char*>(LocalAllocCounted(37));
  for (int i = 0; i < 37; ++i) ASSERT_EQ(p[i], 0);
  // LocalAllocCounted adds the requested 37, not the size of the block that was really set aside.
  EXPECT_EQ(MemoryUsage().lLocalUsage, 37);
  // The exact form counts the real block size instead, here 40 for the same request. The two forms
  // therefore need different sizes when their blocks are freed.
  void* q = LocalAllocCountedExact(37);
  EXPECT_EQ(LocalBlockSize(q), 40u);
  EXPECT_EQ(MemoryUsage().lLocalUsage, 37 + 40);
  // The caller has to pass the amount that was counted, or the counter drifts: the block size for
  // q, the requested size for p.
  LocalFreeCounted(q, LocalBlockSize(q));
  LocalFreeCounted(p, 37);
  EXPECT_EQ(MemoryUsage().lLocalUsage, 0);
  EXPECT_TRUE(MonikerIsLocked()) << "relocked after each allocation";
}

TEST_F(MonikerHeapTest, FarMemCopyRunsForwardByteByByte) {
  char buf[8] = "abcdef";
  // The arguments are count, target, source. Each byte copied is the source of the next one, so
  // 'a' runs through positions 1 to 4, while a copy that allowed for overlap would leave "aabcdf".
  FarMemCopy(4, buf + 1, buf);  // no overlap handling: the first byte spreads
  EXPECT_STREQ(buf, "aaaaaf");
  FarMemSet(buf, 'z', 3);
  EXPECT_STREQ(buf, "zzzaaf");
}

TEST_F(MonikerHeapTest, ValuesAreCopiedAndFreedByTheirSize) {
  Moniker v = kwtest::MakeText("hello");
  // The data counter takes the exact size of the value, 9 bytes, three more than the text with its
  // closing zero. The heap counter next to it takes the rounded 12.
  EXPECT_EQ(MemoryUsage().lDataMemory, 9);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, 12);
  // The copy is a block of its own and counts again, so each of the two handles needs its own
  // ValueFree.
  Moniker c = ValueCopy(v);
  EXPECT_EQ(kwtest::TextOf(c), "hello");
  EXPECT_EQ(MemoryUsage().lDataMemory, 18);
  ValueFree(v);
  ValueFree(c);
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, 0);
}

// A block: link word, then code bytes (the final 0 or 22 included).
Moniker MakeBlock(const std::vector<unsigned char>& code) {
  // The block comes straight from MonikerAlloc, so the code counter does not know of it. Only
  // blocks made by BytecodeCopy raise lCodeMemory in the test below.
  Moniker b = MonikerAlloc(2 + code.size());
  auto* p = static_cast<unsigned char*>(MonikerPtr(b));
  // A link of 0 marks the last block of a chain. BytecodeSetNextBlock overwrites it when another
  // block is hung on.
  p[0] = p[1] = 0;
  std::memcpy(p + 2, code.data(), code.size());
  return b;
}

// Returns the code bytes without the link word. Copies lie at other handles, so their links differ
// from the originals even when the code is the same.
std::vector<unsigned char> Code(Moniker block) {
  std::size_t n = BytecodeBlockSize(block);
  auto* p = static_cast<const unsigned char*>(MonikerPtr(block));
  return std::vector<unsigned char>(p + 2, p + n);
}

// A handle inside the code is stored low byte first, so Lo goes in before Hi.
unsigned char Lo(Moniker m) { return static_cast<unsigned char>(m); }
unsigned char Hi(Moniker m) { return static_cast<unsigned char>(m >> 8); }

TEST_F(MonikerHeapTest, BytecodeCopyRebuildsTheChainAndOwnsItsConstants) {
  // Opcode 30 is followed by the handle of a constant, and it is the one operand here that a copy
  // may have to duplicate. The other opcodes carry plain numbers that must pass unchanged.
  Moniker c1 = kwtest::MakeText("\"a\"", 0x10), c2 = kwtest::MakeWord(0x21);
  // Statement 1: 30 c1, 24 field, 23 name count, 8, 22. Statement 2: 30 c2, 0.
  Moniker b1 = MakeBlock({30, Lo(c1), Hi(c1), 24, 0x34, 0x12, 23, 0x78, 0x56, 2, 8, 22});
  Moniker b2 = MakeBlock({30, Lo(c2), Hi(c2), 0});
  BytecodeSetNextBlock(b1, b2);
  std::int32_t data = MemoryUsage().lDataMemory;

  Moniker shared = BytecodeCopy(b1, false);
  // The link word is part of each block: 2 + 12 code bytes for the first and 2 + 4 for the second.
  EXPECT_EQ(MemoryUsage().lCodeMemory, 14 + 6);
  EXPECT_EQ(MemoryUsage().lDataMemory, data) << "constants shared, not copied";
  EXPECT_EQ(Code(shared), Code(b1));
  // Code() leaves out the link, so the chain is followed separately. The copy must lead to a
  // second new block and end there.
  Moniker second = BytecodeNextBlock(shared);
  EXPECT_EQ(Code(second), Code(b2));
  EXPECT_EQ(BytecodeNextBlock(second), 0);

  Moniker owned = BytecodeCopy(b1, true);
  // The originals keep their constants and the owning copy adds an equal set, so the data counter
  // doubles.
  EXPECT_EQ(MemoryUsage().lDataMemory, 2 * data);
  std::vector<unsigned char> code = Code(owned);
  // The code starts with opcode 30, so the handle of the copied constant is in bytes 1 and 2, low
  // byte first.
  Moniker copy1 = static_cast<Moniker>(code[1] | code[2] << 8);
  EXPECT_NE(copy1, c1);
  EXPECT_EQ(kwtest::TextOf(copy1), "\"a\"");
  EXPECT_EQ(std::vector<unsigned char>(code.begin() + 3, code.end()),
            std::vector<unsigned char>({24, 0x34, 0x12, 23, 0x78, 0x56, 2, 8, 22}))
      << "operands of other opcodes copied as they are";

  // Frees both blocks of the chain and the two constants copied for it. The code counter falls
  // from 40 to the 20 of the shared copy.
  BytecodeFree(owned);
  EXPECT_EQ(MemoryUsage().lDataMemory, data);
  EXPECT_EQ(MemoryUsage().lCodeMemory, 20);
  // The shared copy must not free the originals' constants: its blocks go alone.
  MonikerFree(second, 6);
  // MonikerFree needs the full block sizes, 14 and 6 with the link word, and looks at nothing
  // inside the blocks, so c1 and c2 live on for the originals.
  MonikerFree(shared, 14);
  BytecodeFree(b1);  // the originals, their constants with them
  EXPECT_EQ(MemoryUsage().lDataMemory, 0);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, 0);
}

TEST_F(MonikerHeapTest, ReportsGoToTheDebugOutput) {
  // The reports are written only to the debug output, and this profile entry switches that on for
  // the test.
  env.SetProfile("WIN.INI", "Kandelwick", "EnableAuxPrintf", "yes");
  // Both heaps are filled to exactly their baseline amounts, 476 and 2112, the state that
  // MemoryLeakReport answers with OK.
  void* local = LocalAllocCounted(kLocalUsageBaseline);
  Moniker m = MonikerAlloc(kMonikerUsageBaseline);
  HeapUsageReport();
  MemoryLeakReport();
  EXPECT_EQ(MonikerUsageAboveBase(), 0);
  // The value takes 4 bytes of the moniker heap, giving 2116, but counts as just 1 byte of data
  // memory. That is why the two report lines show different amounts.
  Moniker v = kwtest::MakeWord(0x34);
  MemoryLeakReport();
  EXPECT_EQ(MonikerUsageAboveBase(), 4);
  // The counter falls by the size passed in, here deliberately only 2, to 474. This shows that the
  // report speaks up below the baseline as well as above it.
  LocalFreeCounted(local, 2);
  MemoryLeakReport();
  EXPECT_EQ(env.debugLines(), (std::vector<std::string>{
                                  "Local heap usage = 476; Moniker heap usage 2112;\r\n",
                                  "OK\r\n",
                                  "You got 2116, the (moniker) magic number is 2112\r\n",
                                  "    Outstanding data memory = 1\r\n",
                                  "You got 474, the (local) magic number is 476\r\n",
                                  "You got 2116, the (moniker) magic number is 2112\r\n",
                                  "    Outstanding data memory = 1\r\n",
                              }));
  ValueFree(v);
  MonikerFree(m, kMonikerUsageBaseline);
}

TEST_F(MonikerHeapTest, AFailedGrowthAsksAndRetries) {
  // Relocation is off, so that no relock moves a segment while allocations are being made to fail.
  MonikerSetRelocating(false);
  Moniker a = MonikerAlloc(8000);
  // Two requests of at least 8176 + 8192 = 16368 bytes are made to fail. Each failure shows one
  // box and uses up one queued answer, and the third attempt goes through.
  FailingMemory::Install(2, kSegmentFirstSize + kSegmentGrowth);
  env.QueueAnswer(plat::kIdRetry);
  env.QueueAnswer(plat::kIdRetry);
  Moniker b = MonikerAlloc(8000);
  EXPECT_EQ(b & 3, 0);
  EXPECT_EQ(Seg(0).cbSize, 16368);
  ASSERT_EQ(env.boxes().size(), 2u);
  for (const plat::BoxRecord& box : env.boxes()) {
    EXPECT_EQ(box.id, 3101u);
    EXPECT_EQ(box.style, plat::kBoxRetryCancel | plat::kBoxIconHand);
    EXPECT_EQ(box.caption, "Kandelwick");
    // A search with rfind limited to position 0 succeeds only when the text starts with these
    // words.
    EXPECT_EQ(box.text.rfind("Out of memory.  If you can make more memory available", 0), 0u);
  }
  // The lock must be back in place after the failed attempts, or the frees below would meet an
  // open heap.
  EXPECT_TRUE(MonikerIsLocked());
  MonikerFree(b, 8000);
  MonikerFree(a, 8000);
}

TEST_F(MonikerHeapTest, AFailedSegmentCreationAsksAndRetries) {
  MonikerSetRelocating(false);
  // The limit is the size of a new segment, so it is the creation of segment 0 that fails once,
  // not a growth.
  FailingMemory::Install(1, kSegmentFirstSize);
  env.QueueAnswer(plat::kIdRetry);
  Moniker m = MonikerAlloc(16);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].id, 3101u);
  // After the retry the block lies where it would have without any failure, at offset 8160.
  EXPECT_EQ(m, 8176 - 16);
  MonikerFree(m, 16);
}

using MonikerHeapDeathTest = MonikerHeapTest;

TEST_F(MonikerHeapDeathTest, CancelAfterAFailedGrowthEndsTheProgramSilently) {
  MonikerSetRelocating(false);
  // Segment 0 is made outside the EXPECT_EXIT block, so the failing request inside it is a growth
  // and not a creation.
  MonikerAlloc(8000);
  EXPECT_EXIT(
      {
        FailingMemory::Install(1, kSegmentFirstSize + kSegmentGrowth);
        env.QueueAnswer(plat::kIdCancel);
        MonikerAlloc(8000);
      },
      ::testing::ExitedWithCode(1), "box 3101 style 0x15: Out of memory");
}

TEST_F(MonikerHeapDeathTest, ARequestNoSegmentCanHoldIsRefusedAtOnce) {
  // The largest block is 65516 bytes, so 65517 is the first size refused. A small block is
  // allocated beforehand so that segment 0 already exists.
  MonikerSetRelocating(false);
  Moniker small = MonikerAlloc(4);
  (void)small;
  // Sizes are not cut to 16 bits (65540 is not 4), and nothing grows first:
  // the box follows the request directly, with no segment allocation between.
  for (std::size_t cb : {std::size_t{65517}, std::size_t{65540}, std::size_t{1} << 20}) {
    // With echo on, any segment allocation would print between the marker and the box, and the
    // expression allows nothing there. The install count of 0 makes no request fail, so the
    // refusal comes from the size alone.
    EXPECT_EXIT(
        {
          FailingMemory::Install(0);
          FailingMemory::echo = true;
          std::fprintf(stderr, "[request]");
          MonikerAlloc(cb);
        },
        ::testing::ExitedWithCode(1), "\\[request\\]box 3102 style 0x1010: Cannot continue this application")
        << cb;
  }
}

TEST_F(MonikerHeapDeathTest, AllFourSegmentsFullEndsTheProgram) {
  // One block of the largest size fills a segment completely, and the two segment bits of a handle
  // can name only four segments.
  for (int i = 0; i < 4; ++i) MonikerAlloc(kMonikerMaxBlock);
  EXPECT_EQ(Seg(3).cbSize, kSegmentMaxSize);
  EXPECT_EXIT(MonikerAlloc(4), ::testing::ExitedWithCode(1),
              "box 3102 style 0x1010: Cannot continue this application, it is too large\\.");
}

TEST_F(MonikerHeapDeathTest, MisuseOfTheLockIsAnInternalError) {
  // The heap is already locked when the test starts, so a second lock is the error.
  EXPECT_EXIT(MonikerLockAll(), ::testing::ExitedWithCode(1), "box 1519 .*42-736-V-1\\.0");
  EXPECT_EXIT(MonikerAlloc(0), ::testing::ExitedWithCode(1), "box 1519 .*42-522-V-1\\.0");
  // This unlock is legal and happens in the test itself, so the three checks after it all run on
  // an open heap.
  MonikerUnlockAll();
  EXPECT_EXIT(MonikerUnlockAll(), ::testing::ExitedWithCode(1), "box 1519 .*42-759-V-1\\.0");
  // LocalAllocCounted unlocks the heap around its own allocation, so on an open heap it fails in
  // the same check as MonikerUnlockAll.
  EXPECT_EXIT(LocalAllocCounted(8), ::testing::ExitedWithCode(1), "box 1519 .*42-759-V-1\\.0");
  EXPECT_EXIT(MonikerAlloc(8), ::testing::ExitedWithCode(1), "box 1519 .*42-");
}

TEST_F(MonikerHeapDeathTest, AFreeThatWouldCorruptTheFreeListIsAnInternalError) {
  Moniker a = MonikerAlloc(16);
  Moniker b = MonikerAlloc(16);
  // Once a is free, b lies between two free blocks: a above it and the big one below. The wrong
  // size and the double free are both judged against this list.
  MonikerFree(a, 16);
  EXPECT_EXIT(MonikerFree(a, 16), ::testing::ExitedWithCode(1), "box 1519 .*42-") << "double free";
  // A size of 32 would reach from b over the 16 bytes of a, which are already free.
  EXPECT_EXIT(MonikerFree(b, 32), ::testing::ExitedWithCode(1), "box 1519 .*42-") << "wrong size";
  // Setting bit 1 turns the segment number from 0 into 2, and no such segment has been made.
  EXPECT_EXIT(MonikerFree(static_cast<Moniker>(b | 2), 16), ::testing::ExitedWithCode(1), "box 1519 .*42-")
      << "absent segment";
  // A size whose units wrap to nothing would slip a block of no units into the list.
  EXPECT_EXIT(MonikerFree(b, SIZE_MAX - 1), ::testing::ExitedWithCode(1), "box 1519 .*42-") << "absurd size";
}

TEST_F(MonikerHeapDeathTest, OutOfLocalMemoryShows3100AndEnds) {
  // The limit 0 lets the failure hit a request of any size. There is no retry box on this path, so
  // no answer is queued.
  EXPECT_EXIT(
      {
        FailingMemory::Install(1, 0);
        LocalAllocCounted(10);
      },
      ::testing::ExitedWithCode(1), "box 3100 style 0x30: Exceeded internal memory limit\\.  Cannot continue\\.");
  // A size the block's header carries past the top of memory is refused, not
  // wrapped into a small block handed out as a huge one.
  for (std::size_t cb : {SIZE_MAX, SIZE_MAX - 8}) {
    EXPECT_EXIT(LocalAllocCounted(cb), ::testing::ExitedWithCode(1), "box 3100 style 0x30: Exceeded internal")
        << cb;
  }
}

// In the relocating mode every relock moves every segment: contents follow,
// a pointer from before the relock points at memory the heap no longer owns.
TEST_F(MonikerHeapTest, RelockMovesEverySegmentInTheRelocatingMode) {
  MonikerSetRelocating(true);
  Moniker m = LocalStrToMoniker("still here");
  const void* before = MonikerPtr(m);
  // The block itself is not needed, only the unlock and relock that come with allocating it.
  void* p = LocalAllocCounted(4);
  EXPECT_NE(MonikerPtr(m), before) << "LocalAllocCounted unlocks and relocks the heap";
  EXPECT_STREQ(static_cast<const char*>(MonikerPtr(m)), "still here");
  LocalFreeCounted(p, 4);
  MonikerStrFree(m);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(MonikerHeapDeathTest, AStalePointerFailsUnderAddressSanitizer) {
  MonikerSetRelocating(true);
  Moniker m = LocalStrToMoniker("stale");
  // The relock has moved the segment and freed its old memory, so the old address is reported as
  // use after free. The volatile pointer keeps the compiler from dropping a read whose result is
  // unused.
  EXPECT_DEATH(
      {
        volatile const char* stale = static_cast<const char*>(MonikerPtr(m));
        LocalFreeCounted(LocalAllocCounted(4), 4);
        (void)stale[0];
      },
      "AddressSanitizer: heap-use-after-free");
  // Here the heap is only unlocked. The segment has not been freed but is poisoned while the heap
  // is open, hence the different report.
  EXPECT_DEATH(
      {
        volatile const char* stale = static_cast<const char*>(MonikerPtr(m));
        MonikerUnlockAll();
        (void)stale[0];
      },
      "AddressSanitizer: use-after-poison");
}
#endif

// Random allocations and frees against a model of what each block holds: the
// contents survive every relock, the free lists keep their invariants, and the
// counters return to zero.
TEST_F(MonikerHeapTest, RandomTrafficKeepsContentsAndInvariants) {
  // Both modes run the same traffic pattern, each with a fixed seed, so a failure can be repeated
  // step by step.
  for (bool relocating : {false, true}) {
    MonikerSetRelocating(relocating);
    std::mt19937 rng(relocating ? 7 : 11);
    // The stored text gives the size as well as the contents, and MonikerFree needs the size
    // because a handle does not carry it.
    std::map<Moniker, std::string> live;
    for (int step = 0; step < 3000; ++step) {
      // Slightly more allocations than frees let the heap fill slowly, by about 4 blocks in 100
      // steps, while the free lists keep breaking up and merging.
      bool alloc = live.empty() || rng() % 100 < 52;
      if (alloc) {
        // Most blocks have at most 60 bytes. About one in twenty may reach 3000, which leaves
        // holes of very different sizes and makes segments grow.
        std::size_t cb = 1 + rng() % (rng() % 20 == 0 ? 3000 : 60);
        std::string bytes(cb, '\0');
        for (char& c : bytes) c = static_cast<char>('a' + rng() % 26);
        Moniker m = MonikerAlloc(cb);
        ASSERT_EQ(live.count(m), 0u) << "handed out twice";
        std::memcpy(MonikerPtr(m), bytes.data(), cb);
        live[m] = bytes;
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        MonikerFree(it->first, it->second.size());
        live.erase(it);
      }
      // Forces a relock now and then, which in the relocating mode moves all segments while blocks
      // are live. The handles in the map must stay good across it.
      if (step % 97 == 0) {
        MonikerUnlockAll();
        MonikerLockAll();
      }
      if (step % 250 == 0) {
        for (const auto& [m, bytes] : live)
          ASSERT_EQ(std::memcmp(MonikerPtr(m), bytes.data(), bytes.size()), 0) << step;
        for (unsigned i = 0; i < 4; ++i) kwtest::CheckFreeList(i);
      }
    }
    std::int64_t used = 0;
    // The counter holds rounded sizes, so each text is rounded the same way: 13 bytes become (13 +
    // 3) / 4 * 4 = 16.
    for (const auto& [m, bytes] : live) used += (bytes.size() + 3) / 4 * 4;
    EXPECT_EQ(MemoryUsage().lMonikerUsage, used);
    std::size_t capacity = 0, free = 0;
    for (unsigned i = 0; i < 4; ++i) {
      if (Seg(i).pMem) capacity += Seg(i).cbSize - 4;
      free += kwtest::CheckFreeList(i);
    }
    EXPECT_EQ(capacity - free, static_cast<std::size_t>(used)) << "every byte is free or in a block";
    // Frees in handle order rather than allocation order. At the end all blocks must have merged,
    // since a segment is released only when it is entirely free.
    for (const auto& [m, bytes] : live) MonikerFree(m, bytes.size());
    EXPECT_EQ(MemoryUsage().lMonikerUsage, 0);
    for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(Seg(i).pMem == nullptr) << i;
  }
}

}  // namespace
