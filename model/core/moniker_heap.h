// The moniker heap: every record of an application lives in up to four
// segments addressed by 16-bit Moniker handles, so that the segments may move
// between messages. Beside it, the counted local allocator for short-lived and
// link-side records, and the usage counters that make leaks visible.
//
// Lock rule: the heap is locked exactly while one window message is handled
// (MonikerEnter / MonikerLeave). Any call that can allocate a segment, a local
// block or run a dialog unlocks and relocks the heap: a pointer from
// MonikerPtr taken before such a call is stale after it; hold the Moniker and
// call MonikerPtr again. In the relocating debug mode every relock moves every
// segment, so a stale pointer is a use after free under AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// bits 0-1: segment index; bits 2-15: byte offset in the segment (a multiple
// of 4, at least 4). 0 is no block (for a value: the blank value).
using Moniker = std::uint16_t;

constexpr std::size_t kSegmentFirstSize = 8176;
constexpr std::size_t kSegmentGrowth = 8192;
constexpr std::size_t kSegmentMaxSize = 65520;
// The largest block one segment can hold (all of it but its first 4 bytes).
constexpr std::size_t kMonikerMaxBlock = kSegmentMaxSize - 4;

struct MonikerSegment {
  unsigned char* pMem = nullptr;  // the segment's memory, null when absent
  std::uint16_t cbSize = 0;       // 8176 + k * 8192, at most 65520
  std::uint16_t offFreeHead = 0;  // first free block, 0 when none
};

struct MemoryCounters {
  std::int32_t lLocalUsage = 0;    // bytes from LocalAllocCounted not yet returned
  std::int32_t lMonikerUsage = 0;  // bytes (rounded to 4) from MonikerAlloc not yet freed
  std::int32_t lDataMemory = 0;    // bytes of values (unrounded)
  std::int32_t lCodeMemory = 0;    // bytes of compiled code (unrounded)
};

// The usages of an empty application as KANDEL holds it after start-up: the
// built-in words, the @function names, the default font's entry and the
// shared NA value. They follow the
// records of those and what start-up allocates, and change when those do (the
// GUI tests measure them in the running program).
constexpr std::int32_t kLocalUsageBaseline = 476;
constexpr std::int32_t kMonikerUsageBaseline = 2112;

// The heap as it stands (for the reports and for tests): segment i (0-3),
// the counters, and whether the relocating debug mode is on.
const MonikerSegment& MonikerSegmentOf(unsigned i);
const MemoryCounters& MemoryUsage();
bool MonikerIsRelocating();

// Moniker heap. cb is never truncated to 16 bits: a request above
// kMonikerMaxBlock ends the program at once (it can never fit).
Moniker MonikerAlloc(std::size_t cb);
void MonikerFree(Moniker m, std::size_t cb);
Moniker MonikerHeapAlloc(std::size_t cb);
void MonikerHeapFree(Moniker m, std::size_t cb);
void MonikerSegmentReleaseIfEmpty(unsigned segment);
// Blocks of values and of compiled code: moniker blocks counted also in
// lDataMemory or lCodeMemory (by their unrounded size).
Moniker DataBlockAlloc(std::size_t cb);
void DataBlockFree(Moniker m, std::size_t cb);
Moniker CodeBlockAlloc(std::size_t cb);
void CodeBlockFree(Moniker m, std::size_t cb);

// Whether the heap can still give a block of first bytes and then one of
// second bytes (second at most first), total bytes in all. A segment's last
// free block counts with the growth the segment has left; a segment not yet
// made counts as one largest block. Always true while unlocked (nothing to
// judge by).
bool MonikerHeapCanHold(std::size_t first, std::size_t total, std::size_t second = 0);
// The bytes from block m to the end of its segment (m inside a segment).
std::size_t MonikerRoomFrom(Moniker m);

namespace detail {
// The segments' addresses while locked, null otherwise; only MonikerPtr
// reads them, so that it stays inline.
extern unsigned char* g_segmentBase[4];
}
// The address of block m: valid only while the heap is locked and until the
// next call that can unlock it. No check of m.
inline void* MonikerPtr(Moniker m) { return detail::g_segmentBase[m & 3] + (m & 0xFFFC); }

bool MonikerEnter();
void MonikerLeave(bool locked);
void MonikerLockAll();
void MonikerUnlockAll();
bool MonikerIsLocked();

// Counted local allocation: zero-filled blocks; failure ends the program
// (message 3100). The moniker heap must be locked on entry and is relocked.
void* LocalAllocCounted(std::size_t cb);
// As LocalAllocCounted, counting the block's real size (LocalBlockSize).
void* LocalAllocCountedExact(std::size_t cb);
void LocalFreeCounted(void* p, std::size_t cb);
// The real size of a local block: its request rounded up to 4.
std::size_t LocalBlockSize(const void* p);
char* LocalStrDup(const char* s);
void LocalStrFree(char* s);

// Uncounted local blocks (built-in words, @function names): zero-filled, null
// when memory is short; they leave the moniker heap's lock alone.
void* LocalAllocRaw(std::size_t cb);
void LocalFreeRaw(void* p);

// Moniker strings: a NUL-terminated text in a block of strlen + 1 bytes.
Moniker LocalStrToMoniker(const char* s);
char* MonikerStrToLocal(Moniker m);
Moniker MonikerStrDup(Moniker m);
void MonikerStrFree(Moniker m);

void FarMemCopy(std::size_t count, void* dst, const void* src);
void FarMemSet(void* dst, unsigned char value, std::size_t count);

// Reports through the debug output.
void HeapUsageReport();
void MemoryLeakReport();
std::int32_t MonikerUsageAboveBase();

// Where segment and local memory comes from: zero-filled allocation and its
// release. Tests install one that fails on purpose; null restores the default.
struct MemorySource {
  void* (*allocZeroed)(std::size_t cb);  // null when memory is short
  void (*release)(void* p);
};
void SetMemorySourceForTest(const MemorySource* source);

// Turns the relocating debug mode on or off (on by default in sanitizer builds).
void MonikerSetRelocating(bool on);
// Gives every segment back and clears the counters: a fresh heap, unlocked.
// Tests only; a running program never frees the heap wholesale.
void MonikerHeapResetForTest();

}  // namespace kw
