/*
 * Manages up to four growable segments of 4-byte units, addressed by 16-bit handles, and a
 * separate local allocator with usage counters. Allocation searches a segment's free list, grows
 * that segment up to its limit, and only then goes on to the next. Each free block begins with the
 * offset of the next one and its own size in units; the list ascends by offset and neighbours are
 * merged. Used blocks carry no header, so whoever frees one must give its size. Segment addresses
 * are published by MonikerLockAll and withdrawn by MonikerUnlockAll, and creating or growing a
 * segment goes through both.
 */
#include "model/core/moniker_heap.h"

#include <cstdlib>
#include <cstring>

#include "model/core/debug_output.h"
#include "model/core/messages.h"
#include "platform/env.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. That test is nested
// because a preprocessor without __has_feature could not parse the call.
#define KW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_ASAN 1
#endif
#endif
#ifdef KW_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace kw {

namespace detail {
unsigned char* g_segmentBase[4] = {};
}

namespace {

constexpr int kModule = 42;
constexpr std::size_t kLocalHeader = 16;  // keeps local blocks aligned for any record

struct MonikerHeap {
  // The index is the low two bits of a Moniker.
  MonikerSegment aSegments[4];
  std::uint16_t cLock = 0;  // 0 or 1: no nesting
  MemoryCounters counters;
  bool relocating = false;  // the debug mode that moves segments at each relock
};
MonikerHeap g_heap;
// The segments' addresses, valid only while locked.
unsigned char* (&lpBase)[4] = detail::g_segmentBase;

// calloc may return null for zero bytes; asking for at least one keeps null as the sign of
// failure.
void* DefaultAlloc(std::size_t cb) { return std::calloc(1, cb ? cb : 1); }
void DefaultRelease(void* p) { std::free(p); }
const MemorySource kDefaultSource = {DefaultAlloc, DefaultRelease};
MemorySource g_source = kDefaultSource;

#ifdef KW_SANITIZE
constexpr bool kRelocatingDefault = true;
#else
constexpr bool kRelocatingDefault = false;
#endif
// Sets the mode during static initialisation; it stands after g_heap so that the heap is
// initialised first.
struct RelocatingDefault {
  RelocatingDefault() { g_heap.relocating = kRelocatingDefault; }
} g_relocatingDefault;

// While unlocked in the relocating mode a segment is poisoned, so that a
// stale pointer fails at once rather than at the next move.
void Poison(const MonikerSegment& s) {
#ifdef KW_ASAN
  if (s.pMem) ASAN_POISON_MEMORY_REGION(s.pMem, s.cbSize);
#else
  (void)s;
#endif
}
void Unpoison(const MonikerSegment& s) {
#ifdef KW_ASAN
  if (s.pMem) ASAN_UNPOISON_MEMORY_REGION(s.pMem, s.cbSize);
#else
  (void)s;
#endif
}

// Built byte by byte, low byte first, so the free-block headers depend on neither alignment nor
// the machine's byte order.
std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// Rounds up to 4-byte units: 10 bytes take 3. The largest block, 65516 bytes, is 16379 units and
// so fits a header's 16-bit size.
std::size_t Units(std::size_t cb) { return (cb + 3) / 4; }

// Segment memory of cb bytes, zero-filled: asks 3101 until it is there or the
// user gives up (then the program ends without a further message).
unsigned char* SegmentMemory(std::size_t cb) {
  for (;;) {
    if (void* p = g_source.allocZeroed(cb)) return static_cast<unsigned char*>(p);
    if (AskMessage(3101, plat::kBoxRetryCancel | plat::kBoxIconHand) != plat::kIdRetry) FatalExit();
  }
}

// Unlocked while memory is sought, because SegmentMemory may run a dialog. The heap is locked
// again before MonikerHeapFree, which demands it and turns everything after the first 4 bytes into
// one free block: 8172 bytes, or 2043 units. Those 4 bytes stay unused so that offset 0 can mean
// no block.
void CreateSegment(unsigned i) {
  MonikerUnlockAll();
  MonikerSegment& s = g_heap.aSegments[i];
  s.pMem = SegmentMemory(kSegmentFirstSize);
  s.cbSize = static_cast<std::uint16_t>(kSegmentFirstSize);
  s.offFreeHead = 0;
  if (g_heap.relocating) Poison(s);
  MonikerLockAll();
  MonikerHeapFree(static_cast<Moniker>(i | 4), kSegmentFirstSize - 4);
}

// Moves the segment to larger memory and frees the added tail. Offsets do not change, so existing
// Monikers stay good while pointers go stale. The first growth takes 8176 to 16368 and frees 8192
// bytes at offset 8176, which merge with a free block ending there.
void GrowSegment(unsigned i) {
  MonikerUnlockAll();
  MonikerSegment& s = g_heap.aSegments[i];
  std::size_t oldSize = s.cbSize, newSize = oldSize + kSegmentGrowth;
  unsigned char* moved = SegmentMemory(newSize);
  // MonikerUnlockAll has poisoned the old memory in relocating mode; it must be readable for the
  // copy.
  Unpoison(s);
  std::memcpy(moved, s.pMem, oldSize);
  g_source.release(s.pMem);
  s.pMem = moved;
  s.cbSize = static_cast<std::uint16_t>(newSize);
  if (g_heap.relocating) Poison(s);
  MonikerLockAll();
  MonikerHeapFree(static_cast<Moniker>(i | oldSize), kSegmentGrowth);
}

// First fit in segment i; 0 when no free block is large enough. The block is
// cut from the tail of the free block, whose header stays in place.
Moniker TakeFromSegment(unsigned i, std::size_t units) {
  MonikerSegment& s = g_heap.aSegments[i];
  unsigned char* base = lpBase[i];
  std::uint16_t prev = 0;
  for (std::uint16_t off = s.offFreeHead; off;) {
    unsigned char* b = base + off;
    std::uint16_t next = Get16(b), have = Get16(b + 2);
    // An exact fit leaves no remainder to carry a header, so the block is unlinked from the list.
    if (have == units) {
      if (prev)
        Put16(base + prev, next);
      else
        s.offFreeHead = next;
      return static_cast<Moniker>(i | off);
    }
    if (have > units) {
      // With 2043 units free at offset 4, a request for 3 leaves 2040 and returns offset 4 + 8160
      // = 8164, the segment's last 12 bytes. The list links stay as they are.
      std::uint16_t rest = static_cast<std::uint16_t>(have - units);
      Put16(b + 2, rest);
      return static_cast<Moniker>(i | (off + rest * 4u));
    }
    prev = off;
    off = next;
  }
  return 0;
}

[[noreturn]] void TooLarge() {
  AskMessage(3102, plat::kBoxOk | plat::kBoxIconHand | plat::kBoxSystemModal);
  FatalExit();
}

}  // namespace

const MonikerSegment& MonikerSegmentOf(unsigned i) { return g_heap.aSegments[i & 3]; }
const MemoryCounters& MemoryUsage() { return g_heap.counters; }
bool MonikerIsRelocating() { return g_heap.relocating; }

// The block is not cleared and may hold old data. Creating or growing a segment relocks the heap,
// so the caller's earlier pointers must be fetched again.
Moniker MonikerHeapAlloc(std::size_t cb) {
  if (cb == 0) InternalError(kModule, 522);
  if (!g_heap.cLock) InternalError(kModule, __LINE__);
  // Larger than any segment can hold: no growth can help.
  if (cb > kMonikerMaxBlock) TooLarge();
  std::size_t units = Units(cb);
  for (unsigned i = 0; i < 4; ++i) {
    if (!g_heap.aSegments[i].pMem) CreateSegment(i);
    // Retries after each growth. In a new segment, 20000 bytes need two: the free block goes from
    // 8172 to 16364 to 24556 bytes.
    for (;;) {
      if (Moniker m = TakeFromSegment(i, units)) return m;
      if (g_heap.aSegments[i].cbSize + kSegmentGrowth > kSegmentMaxSize) break;
      GrowSegment(i);
    }
  }
  TooLarge();
}

// Puts the block back in offset order and merges it with free neighbours. cb must round to the
// same units as the allocated size, as nothing in the block records it. The first 4 bytes are
// overwritten by the free-block header.
void MonikerHeapFree(Moniker m, std::size_t cb) {
  if (cb == 0) return;
  if (!g_heap.cLock) InternalError(kModule, __LINE__);
  unsigned i = m & 3;
  std::uint16_t off = static_cast<std::uint16_t>(m & 0xFFFC);
  MonikerSegment& s = g_heap.aSegments[i];
  // No block is larger than a segment (the size's units must not wrap).
  if (cb > kMonikerMaxBlock) InternalError(kModule, __LINE__);
  std::size_t units = Units(cb);
  // A block outside its segment, or one overlapping a free block (a double
  // free or a wrong size), would corrupt the free list.
  if (!s.pMem || off < 4 || off + units * 4 > s.cbSize) InternalError(kModule, __LINE__);
  unsigned char* base = lpBase[i];
  std::uint16_t pred = 0, succ = s.offFreeHead;
  // Stops with pred the last free block below off and succ the first at or above it; 0 means there
  // is none.
  while (succ && succ < off) {
    pred = succ;
    succ = Get16(base + succ);
  }
  if ((pred && pred + Get16(base + pred + 2) * 4u > off) || (succ && off + units * 4 > succ))
    InternalError(kModule, __LINE__);
  // The block is first linked in as a separate entry; the two merges below then only join
  // neighbours already in the list.
  Put16(base + off, succ);
  Put16(base + off + 2, static_cast<std::uint16_t>(units));
  if (pred)
    Put16(base + pred, off);
  else
    s.offFreeHead = off;
  std::uint16_t cur = off;
  // With free blocks at 4 (2 units) and 20 (1 unit), freeing 8 bytes at 12 first joins 4 to make 4
  // units, then reaches 20 and ends as one block of 5 units.
  if (pred && pred + Get16(base + pred + 2) * 4u == off) {
    Put16(base + pred, succ);
    Put16(base + pred + 2, static_cast<std::uint16_t>(Get16(base + pred + 2) + units));
    cur = pred;
  }
  if (succ && cur + Get16(base + cur + 2) * 4u == succ) {
    Put16(base + cur, Get16(base + succ));
    Put16(base + cur + 2, static_cast<std::uint16_t>(Get16(base + cur + 2) + Get16(base + succ + 2)));
  }
}

void MonikerSegmentReleaseIfEmpty(unsigned i) {
  if (i > 3) return;
  MonikerSegment& s = g_heap.aSegments[i];
  if (!s.pMem || !lpBase[i] || !s.offFreeHead) return;
  const unsigned char* head = lpBase[i] + s.offFreeHead;
  // Empty means a single free block with no successor that covers all but the first 4 bytes. A
  // released segment counts as absent, and the next allocation to reach it starts again at the
  // first size.
  if (Get16(head) != 0 || Get16(head + 2) * 4u != s.cbSize - 4u) return;
  g_source.release(s.pMem);
  s = MonikerSegment{};
  lpBase[i] = nullptr;
}

Moniker MonikerAlloc(std::size_t cb) {
  Moniker m = MonikerHeapAlloc(cb);
  // Counts the rounded size, 12 for a request of 10; MonikerFree must be given a cb that rounds
  // the same way.
  g_heap.counters.lMonikerUsage += static_cast<std::int32_t>(Units(cb) * 4);
  return m;
}

void MonikerFree(Moniker m, std::size_t cb) {
  if (!m) return;
  MonikerHeapFree(m, cb);
  MonikerSegmentReleaseIfEmpty(m & 3);
  g_heap.counters.lMonikerUsage -= static_cast<std::int32_t>(Units(cb) * 4);
}

// True only for the call that took the lock. Passing the result to MonikerLeave keeps a nested
// handler from unlocking the heap under the outer one.
bool MonikerEnter() {
  if (g_heap.cLock) return false;
  MonikerLockAll();
  return true;
}

void MonikerLeave(bool locked) {
  if (locked) MonikerUnlockAll();
}

void MonikerLockAll() {
  if (g_heap.cLock != 0) InternalError(kModule, 736);
  for (unsigned i = 0; i < 4; ++i) {
    MonikerSegment& s = g_heap.aSegments[i];
    if (!s.pMem) continue;
    if (g_heap.relocating) {
      // The new memory is taken while the old is still held, so the address is sure to change and
      // stale pointers show up.
      void* moved = g_source.allocZeroed(s.cbSize);
      if (!moved) InternalError(kModule, 721);
      Unpoison(s);
      std::memcpy(moved, s.pMem, s.cbSize);
      g_source.release(s.pMem);
      s.pMem = static_cast<unsigned char*>(moved);
    }
    lpBase[i] = s.pMem;
  }
  g_heap.cLock = 1;
}

void MonikerUnlockAll() {
  if (g_heap.cLock != 1) InternalError(kModule, 759);
  for (unsigned i = 0; i < 4; ++i) {
    // Nulled in every mode, so a lookup made while unlocked finds no segment address.
    lpBase[i] = nullptr;
    if (g_heap.relocating) Poison(g_heap.aSegments[i]);
  }
  g_heap.cLock = 0;
}

bool MonikerIsLocked() { return g_heap.cLock != 0; }

void* LocalAllocRaw(std::size_t cb) {
  // A size the header would carry past the top of the address space is no size.
  if (cb > SIZE_MAX - kLocalHeader) return nullptr;
  auto* p = static_cast<unsigned char*>(g_source.allocZeroed(cb + kLocalHeader));
  if (!p) return nullptr;
  // The requested size is kept at the start of the 16-byte header, where LocalBlockSize reads it
  // back.
  std::memcpy(p, &cb, sizeof cb);
  return p + kLocalHeader;
}

// p must come from LocalAllocRaw, because the release steps back over the header to the real start
// of the allocation.
void LocalFreeRaw(void* p) {
  if (p) g_source.release(static_cast<unsigned char*>(p) - kLocalHeader);
}

std::size_t LocalBlockSize(const void* p) {
  if (!p) return 0;
  std::size_t cb;
  std::memcpy(&cb, static_cast<const unsigned char*>(p) - kLocalHeader, sizeof cb);
  return Units(cb) * 4;
}

namespace {
// The relock happens on success too, so in relocating mode each call moves the segments and leaves
// Moniker pointers stale.
void* LocalAllocLocked(std::size_t cb) {
  MonikerUnlockAll();
  void* p = LocalAllocRaw(cb);
  MonikerLockAll();
  if (!p) {
    char text[100] = "";
    FormatString(3100, text, sizeof text);
    FatalMessage(text, 3100);
  }
  return p;
}
}  // namespace

void* LocalAllocCounted(std::size_t cb) {
  void* p = LocalAllocLocked(cb);
  g_heap.counters.lLocalUsage += static_cast<std::int32_t>(cb);
  return p;
}

// A request of 10 counts as 12 here and as 10 in LocalAllocCounted. LocalFreeCounted must be given
// the same figure, read with LocalBlockSize before the block is freed.
void* LocalAllocCountedExact(std::size_t cb) {
  void* p = LocalAllocLocked(cb);
  g_heap.counters.lLocalUsage += static_cast<std::int32_t>(LocalBlockSize(p));
  return p;
}

void LocalFreeCounted(void* p, std::size_t cb) {
  if (!p) return;
  LocalFreeRaw(p);
  g_heap.counters.lLocalUsage -= static_cast<std::int32_t>(cb);
}

// s must not point into the moniker heap: the allocation relocks it before the copy is made.
// MonikerStrToLocal serves that case.
char* LocalStrDup(const char* s) {
  if (!s) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(LocalAllocCounted(n));
  std::memcpy(p, s, n);
  return p;
}

// The size is taken from the string as it now stands, so changing its length after allocation
// would upset the usage count.
void LocalStrFree(char* s) {
  if (s) LocalFreeCounted(s, std::strlen(s) + 1);
}

Moniker LocalStrToMoniker(const char* s) {
  if (!s) return 0;
  std::size_t n = std::strlen(s) + 1;
  Moniker m = MonikerAlloc(n);
  std::memcpy(MonikerPtr(m), s, n);
  return m;
}

char* MonikerStrToLocal(Moniker m) {
  if (!m) return nullptr;
  std::size_t n = std::strlen(static_cast<const char*>(MonikerPtr(m))) + 1;
  char* p = static_cast<char*>(LocalAllocCounted(n));
  std::memcpy(p, MonikerPtr(m), n);  // the heap may have moved
  return p;
}

Moniker MonikerStrDup(Moniker m) {
  if (!m) return 0;
  std::size_t n = std::strlen(static_cast<const char*>(MonikerPtr(m))) + 1;
  Moniker copy = MonikerAlloc(n);
  // Both addresses are fetched after the allocation, which may have moved the source.
  std::memcpy(MonikerPtr(copy), MonikerPtr(m), n);
  return copy;
}

void MonikerStrFree(Moniker m) {
  // The length is measured again, so the text must still fill the same number of 4-byte units as
  // when it was allocated.
  if (m) MonikerFree(m, std::strlen(static_cast<const char*>(MonikerPtr(m))) + 1);
}

void FarMemCopy(std::size_t count, void* dst, const void* src) {
  auto* d = static_cast<unsigned char*>(dst);
  auto* s = static_cast<const unsigned char*>(src);
  for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
}

void FarMemSet(void* dst, unsigned char value, std::size_t count) { std::memset(dst, value, count); }

Moniker DataBlockAlloc(std::size_t cb) {
  Moniker m = MonikerAlloc(cb);
  // The block is already in lMonikerUsage at its rounded size; this second counter takes the bare
  // cb, so DataBlockFree needs exactly the same cb.
  g_heap.counters.lDataMemory += static_cast<std::int32_t>(cb);
  return m;
}

void DataBlockFree(Moniker m, std::size_t cb) {
  MonikerFree(m, cb);
  g_heap.counters.lDataMemory -= static_cast<std::int32_t>(cb);
}

Moniker CodeBlockAlloc(std::size_t cb) {
  Moniker m = MonikerAlloc(cb);
  g_heap.counters.lCodeMemory += static_cast<std::int32_t>(cb);
  return m;
}

void CodeBlockFree(Moniker m, std::size_t cb) {
  MonikerFree(m, cb);
  g_heap.counters.lCodeMemory -= static_cast<std::int32_t>(cb);
}

bool MonikerHeapCanHold(std::size_t first, std::size_t total, std::size_t second) {
  std::size_t room = 0;
  bool one = false;  // a block holds both
  unsigned forFirst = 0, forSecond = 0;
  auto block = [&](std::size_t size) {
    // Adjacent space for both requests in one block is enough by itself.
    one = one || size >= first + second;
    forFirst += size >= first;
    forSecond += size >= second;
  };
  for (unsigned i = 0; i < 4; ++i) {
    const MonikerSegment& s = g_heap.aSegments[i];
    if (!s.pMem) {
      room += kMonikerMaxBlock;
      block(kMonikerMaxBlock);
      continue;
    }
    const unsigned char* base = lpBase[i];
    if (!base) return true;
    // Growth extends the block that ends the segment, so the two are judged as one. At size 8176
    // with 1000 bytes free at the end, that is 1000 + 57344 = 58344.
    const std::size_t growth = kSegmentMaxSize - s.cbSize;
    std::size_t tail = 0;
    for (std::uint16_t off = s.offFreeHead; off;) {
      std::uint16_t next = Get16(base + off);
      const std::size_t size = std::size_t{Get16(base + off + 2)} * 4;
      room += size;
      if (off + size == s.cbSize)
        tail = size;
      else
        block(size);
      // Offsets ascend, so a next of 0 or one not above off ends the walk.
      if (next <= off) break;
      off = next;
    }
    room += growth;
    block(tail + growth);
  }
  // A block that holds first also holds second, so separate blocks need two that can take second.
  // For 100 and 40, blocks of 120 and 60 do; 120 alone does not, being under 140.
  const bool fits = one || (forFirst >= 1 && forSecond >= 2);
  return fits && room >= total;
}

std::size_t MonikerRoomFrom(Moniker m) { return g_heap.aSegments[m & 3].cbSize - (m & 0xFFFCu); }

void HeapUsageReport() {
  AuxPrintf("Local heap usage = %ld; Moniker heap usage %ld;", static_cast<long>(g_heap.counters.lLocalUsage),
            static_cast<long>(g_heap.counters.lMonikerUsage));
}

void MemoryLeakReport() {
  const MemoryCounters& c = g_heap.counters;
  // The usages are compared with what an empty application holds after start-up, not with zero.
  if (c.lLocalUsage == kLocalUsageBaseline && c.lMonikerUsage == kMonikerUsageBaseline) {
    AuxPrintf("OK");
  } else {
    if (c.lLocalUsage != kLocalUsageBaseline)
      AuxPrintf("You got %ld, the (local) magic number is %d", static_cast<long>(c.lLocalUsage),
                static_cast<int>(kLocalUsageBaseline));
    if (c.lMonikerUsage != kMonikerUsageBaseline)
      AuxPrintf("You got %ld, the (moniker) magic number is %d", static_cast<long>(c.lMonikerUsage),
                static_cast<int>(kMonikerUsageBaseline));
  }
  if (c.lDataMemory) AuxPrintf("    Outstanding data memory = %ld", static_cast<long>(c.lDataMemory));
  if (c.lCodeMemory) AuxPrintf("    Outstanding code memory = %ld", static_cast<long>(c.lCodeMemory));
}

std::int32_t MonikerUsageAboveBase() { return g_heap.counters.lMonikerUsage - kMonikerUsageBaseline; }

// Blocks are released through whichever source is installed at that time, so a new one must be
// able to release blocks that are still outstanding.
void SetMemorySourceForTest(const MemorySource* source) { g_source = source ? *source : kDefaultSource; }

void MonikerSetRelocating(bool on) {
  // Poison is lifted before the mode changes, so switching off leaves none behind; it returns only
  // if the mode is on and the heap unlocked.
  for (const MonikerSegment& s : g_heap.aSegments) Unpoison(s);
  g_heap.relocating = on;
  if (on && !g_heap.cLock)
    for (const MonikerSegment& s : g_heap.aSegments) Poison(s);
}

// Local blocks are not freed, only their counters cleared, so freeing a counted one afterwards
// takes the usage below zero.
void MonikerHeapResetForTest() {
  for (MonikerSegment& s : g_heap.aSegments) {
    Unpoison(s);
    if (s.pMem) g_source.release(s.pMem);
    s = MonikerSegment{};
  }
  for (auto& p : lpBase) p = nullptr;
  g_heap.cLock = 0;
  g_heap.counters = MemoryCounters{};
}

}  // namespace kw
