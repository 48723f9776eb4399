/*
 * Hands out small memory blocks from a row of malloc'd arenas, each a chain of blocks with a
 * circular list through the free ones. A request is tried in the last arena, else a new one is
 * opened; a free finds the arena holding the pointer, merges free neighbours and releases the
 * arena once nothing in it is used. A switch sends these requests to malloc instead, with a set
 * remembering the live pointers. Large blocks sit on a separate stack and are freed in reverse
 * order.
 */
#include "engine/heap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "engine/errors.h"

namespace bv {
namespace {

// Stands for no block: an empty free list, the predecessor of block 0, or a failed LiveBlock
// lookup.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Block sizes are multiples of 16, so the low bit of the stored size can carry this flag.
constexpr std::uint16_t kInUse = 1;

// One arena. Blocks are named by their offset from base; base is placed 10
// bytes past a 16-byte boundary so that every block's data (offset + 6) is
// 16-byte aligned.
struct Arena {
  // What malloc returned, kept for free because base is shifted away from it.
  unsigned char* system = nullptr;
  unsigned char* base = nullptr;
  std::uint32_t size = 0;
  // Offset of the highest block in the chain. Between calls it is in use, and the bytes above it
  // are not handed out again.
  std::uint32_t top = 0;
  std::uint32_t freeHead = kNone;
};

struct HeapState {
  Arena arenas[kHeapMaxArenas];
  int last = -1;  // number of the last arena, -1 = none
  void* large[kLargeMaxBlocks] = {};
  int largeTop = -1;
  bool system =
#ifdef KW_SANITIZE
      true;
#else
      false;
#endif
  std::unordered_set<void*> systemBlocks;
};

HeapState& H() {
  static HeapState h;
  return h;
}

// Block fields, read and written byte-wise (heads are not aligned).
std::uint16_t Get16(const Arena& a, std::uint32_t at) {
  std::uint16_t v;
  std::memcpy(&v, a.base + at, 2);
  return v;
}
void Put16(Arena& a, std::uint32_t at, std::uint16_t v) { std::memcpy(a.base + at, &v, 2); }
std::uint32_t Get32(const Arena& a, std::uint32_t at) {
  std::uint32_t v;
  std::memcpy(&v, a.base + at, 4);
  return v;
}
void Put32(Arena& a, std::uint32_t at, std::uint32_t v) { std::memcpy(a.base + at, &v, 4); }

std::uint32_t SizeOf(const Arena& a, std::uint32_t b) { return Get16(a, b) & ~kInUse; }
bool InUse(const Arena& a, std::uint32_t b) { return Get16(a, b) & kInUse; }
// Size and flag share 16 bits, so a block's size must stay below 65536.
void SetHead(Arena& a, std::uint32_t b, std::uint32_t size, bool used) {
  Put16(a, b, static_cast<std::uint16_t>(size | (used ? kInUse : 0)));
}
// Offset of the block just below in memory, which lets HeapFree merge downwards without walking
// the chain.
std::uint32_t PrevOf(const Arena& a, std::uint32_t b) { return Get32(a, b + 2); }
void SetPrev(Arena& a, std::uint32_t b, std::uint32_t prev) { Put32(a, b + 2, prev); }
// Free-list links live in the data of a free block: next free, then previous free.
std::uint32_t NextFree(const Arena& a, std::uint32_t b) { return Get32(a, b + 6); }
// The two links end at byte 14 of a block, so even the smallest one, 16 bytes, can hold them once
// free.
std::uint32_t PrevFree(const Arena& a, std::uint32_t b) { return Get32(a, b + 10); }
void SetNextFree(Arena& a, std::uint32_t b, std::uint32_t v) { Put32(a, b + 6, v); }
void SetPrevFree(Arena& a, std::uint32_t b, std::uint32_t v) { Put32(a, b + 10, v); }

// Appends b at the tail of the circular list (just before the head).
void ListAdd(Arena& a, std::uint32_t b) {
  if (a.freeHead == kNone) {
    a.freeHead = b;
    SetNextFree(a, b, b);
    SetPrevFree(a, b, b);
    return;
  }
  std::uint32_t head = a.freeHead, tail = PrevFree(a, head);
  SetNextFree(a, tail, b);
  SetPrevFree(a, b, tail);
  SetNextFree(a, b, head);
  SetPrevFree(a, head, b);
}

// Removing a block makes its predecessor on the list the new head.
void ListRemove(Arena& a, std::uint32_t b) {
  std::uint32_t next = NextFree(a, b), prev = PrevFree(a, b);
  if (next == b) {
    a.freeHead = kNone;
    return;
  }
  SetNextFree(a, prev, next);
  SetPrevFree(a, next, prev);
  a.freeHead = prev;
}

// Adds the 6-byte head and rounds up to 16: a request of 10 gives 16, one of 11 gives 32.
std::uint32_t BlockSizeFor(std::size_t request) {
  return static_cast<std::uint32_t>((request + kHeapBlockHead + 15) & ~std::size_t{15});
}

// Later arenas move down one place, so arena numbers and Arena references held across this call go
// stale. Pointers to their blocks stay valid, as just the records move.
void ReleaseArena(int n) {
  HeapState& h = H();
  std::free(h.arenas[n].system);
  for (int i = n; i < h.last; ++i) h.arenas[i] = h.arenas[i + 1];
  h.arenas[h.last] = Arena{};
  --h.last;
}

bool NewArena(std::uint32_t blockSize) {
  HeapState& h = H();
  if (h.last + 1 >= kHeapMaxArenas) return false;
  // The slack guarantees that the first TakeFrom splits the arena instead of using it up whole.
  std::uint32_t size = blockSize + kHeapSplitSlack;
  if (size < kHeapArenaMinBytes) size = kHeapArenaMinBytes;
  unsigned char* mem = static_cast<unsigned char*>(std::malloc(size + 16));
  if (!mem) return false;
  Arena a;
  a.system = mem;
  std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(mem);
  // With addr % 16 at 8 the shift is 18 % 16 = 2, giving 10. It is at most 15, which the 16 extra
  // bytes cover.
  a.base = mem + (26 - addr % 16) % 16;
  a.size = size;
  a.top = 0;
  SetHead(a, 0, size, false);
  SetPrev(a, 0, kNone);
  ListAdd(a, 0);
  h.arenas[++h.last] = a;
  return true;
}

// Takes blockSize bytes from the free list of a; 0 offset + 1 on failure.
bool TakeFrom(Arena& a, std::uint32_t bs, std::uint32_t* out) {
  if (a.freeHead == kNone) return false;
  std::uint32_t b = a.freeHead;
  // Follows the previous links from the head, takes the first block large enough and stops after
  // one round.
  do {
    std::uint32_t s = SizeOf(a, b);
    if (s >= bs + kHeapSplitSlack) {
      // The new block is cut from the high end, so the free remainder keeps its offset and its
      // place on the list. Splitting 4096 bytes at 0 for 32 leaves 4064 free at 0 and puts the new
      // block at 4064.
      std::uint32_t n = b + s - bs;
      SetHead(a, b, s - bs, false);
      SetHead(a, n, bs, true);
      SetPrev(a, n, b);
      if (a.top == b)
        a.top = n;
      else
        SetPrev(a, n + bs, n);
      *out = n;
      return true;
    }
    // Too little would remain for a split, so the caller gets the whole block.
    if (s >= bs) {
      ListRemove(a, b);
      SetHead(a, b, s, true);
      *out = b;
      return true;
    }
    b = PrevFree(a, b);
  } while (b != a.freeHead);
  return false;
}

// The arena holding p, searching from the last arena down; -1 when none.
int ArenaOf(const void* p) {
  HeapState& h = H();
  const unsigned char* c = static_cast<const unsigned char*>(p);
  for (int i = h.last; i >= 0; --i) {
    const Arena& a = h.arenas[i];
    if (c >= a.base && c < a.base + a.size) return i;
  }
  return -1;
}

// The offset of the block in use whose data starts at p, or kNone.
std::uint32_t LiveBlock(const Arena& a, const void* p) {
  // A freed block fails here on its flag or, once trimmed, by lying above top. The neighbours'
  // links must agree as well.
  std::size_t at = static_cast<const unsigned char*>(p) - a.base;
  if (at < kHeapBlockHead || (at - kHeapBlockHead) % 16 != 0) return kNone;
  std::uint32_t b = static_cast<std::uint32_t>(at - kHeapBlockHead);
  if (b > a.top || !InUse(a, b)) return kNone;
  std::uint32_t s = SizeOf(a, b);
  if (s < 16 || s % 16 != 0 || b + s > a.size) return kNone;
  if (b != a.top && PrevOf(a, b + s) != b) return kNone;
  if (b != 0) {
    std::uint32_t prev = PrevOf(a, b);
    // prev is compared before its head is read, since a damaged link could point outside the
    // arena.
    if (prev >= b || prev + SizeOf(a, prev) != b) return kNone;
  }
  return b;
}

}  // namespace

void* HeapAlloc(std::size_t size) {
  if (size == 0 || size > kHeapMaxRequest) return nullptr;
  HeapState& h = H();
  if (h.system) {
    void* p = std::malloc(size);
    if (p) h.systemBlocks.insert(p);
    return p;
  }
  std::uint32_t bs = BlockSizeFor(size);
  std::uint32_t b;
  // Earlier arenas are not searched, even with room; they serve again once the arenas after them
  // have gone.
  if (h.last < 0 || !TakeFrom(h.arenas[h.last], bs, &b)) {
    if (!NewArena(bs) || !TakeFrom(h.arenas[h.last], bs, &b)) return nullptr;
  }
  return h.arenas[h.last].base + b + kHeapBlockHead;
}

void* HeapCalloc(std::size_t count, std::size_t size) {
  // Dividing avoids an overflow in count * size: with size 1000 a count of 65 passes and 66 is
  // refused.
  if (size != 0 && count > 0xFFFFu / size) return nullptr;
  std::size_t n = count * size;
  void* p = HeapAlloc(n);
  if (p) std::memset(p, 0, n);
  return p;
}

int HeapFree(void* p) {
  if (!p) return kOk;
  HeapState& h = H();
  if (h.system) {
    auto it = h.systemBlocks.find(p);
    if (it == h.systemBlocks.end()) return kIntHeapBlockNotInUse;
    h.systemBlocks.erase(it);
    std::free(p);
    return kOk;
  }
  int n = ArenaOf(p);
  // A pointer outside the arenas is ignored, whereas system mode reports an unknown pointer.
  if (n < 0) return kOk;
  Arena& a = h.arenas[n];
  std::uint32_t b = LiveBlock(a, p);
  if (b == kNone) return kIntHeapBlockNotInUse;
  std::uint32_t s = SizeOf(a, b);
  if (b == a.top) {
    // The top block is trimmed: its bytes stay unused until the arena goes.
    if (b == 0) {
      ReleaseArena(n);
      return kOk;
    }
    // Free neighbours are kept merged, so at most one free block lies between b and the next one
    // in use. It must leave the list, as it ends up above top.
    std::uint32_t prev = PrevOf(a, b);
    SetHead(a, b, s, false);
    if (InUse(a, prev)) {
      a.top = prev;
      return kOk;
    }
    ListRemove(a, prev);
    if (prev == 0) {
      // After this, a names a slot that was refilled or cleared, hence the immediate return.
      ReleaseArena(n);
      return kOk;
    }
    a.top = PrevOf(a, prev);
    return kOk;
  }
  SetHead(a, b, s, false);
  std::uint32_t block = b;
  if (b != 0 && !InUse(a, PrevOf(a, b))) {
    block = PrevOf(a, b);
    s += SizeOf(a, block);
    SetHead(a, block, s, false);
    // The head at b still holds b's own size, which locates the block above that must now point
    // back to the merged one.
    SetPrev(a, b + SizeOf(a, b), block);
  } else {
    ListAdd(a, b);
  }
  std::uint32_t next = block + s;
  if (!InUse(a, next)) {
    // The merged block is already listed, so removing next cannot empty the list.
    ListRemove(a, next);
    std::uint32_t ns = SizeOf(a, next);
    SetHead(a, block, s + ns, false);
    if (a.top == next)
      a.top = block;
    else
      SetPrev(a, next + ns, block);
  }
  return kOk;
}

// Covers arenas and system blocks; large blocks stay on their own stack.
void HeapFreeAll() {
  HeapState& h = H();
  while (h.last >= 0) ReleaseArena(h.last);
  for (void* p : h.systemBlocks) std::free(p);
  h.systemBlocks.clear();
}

void* LargeAlloc(std::size_t count, std::size_t size) {
  HeapState& h = H();
  if (size == 0 || count == 0 || count > 0xFFFFu / size) return nullptr;
  if (h.largeTop + 1 >= kLargeMaxBlocks) return nullptr;
  void* p = std::calloc(count, size);
  if (!p) return nullptr;
  h.large[++h.largeTop] = p;
  return p;
}

int LargeFreeTop(void* p) {
  if (!p) return kOk;
  HeapState& h = H();
  // Just the newest block may go, so callers free in reverse order of allocation.
  if (h.largeTop < 0 || h.large[h.largeTop] != p) return kIntLargeBlockOrder;
  std::free(p);
  h.large[h.largeTop--] = nullptr;
  return kOk;
}

int LargeBlockCount() { return H().largeTop + 1; }

void HeapUseSystemMemory(bool on) {
  HeapState& h = H();
  // Ignored while blocks are live, because HeapFree in the other mode would not recognise them.
  if (h.last < 0 && h.systemBlocks.empty()) h.system = on;
}

bool HeapUsesSystemMemory() { return H().system; }

int HeapArenaCount() { return H().last + 1; }

bool HeapInspectArena(int n, HeapArenaView* out) {
  HeapState& h = H();
  if (n < 0 || n > h.last) return false;
  const Arena& a = h.arenas[n];
  out->size = a.size;
  out->top = a.top;
  out->freeSizes.clear();
  out->usedBlocks = 0;
  if (a.freeHead != kNone) {
    std::uint32_t b = a.freeHead;
    do {
      out->freeSizes.push_back(SizeOf(a, b));
      // Sizes come out in the order TakeFrom tries them. The bound of size / 16 ends the walk if
      // the list is damaged.
      b = PrevFree(a, b);
    } while (b != a.freeHead && out->freeSizes.size() <= a.size / 16);
  }
  for (std::uint32_t b = 0;; b += SizeOf(a, b)) {
    if (InUse(a, b)) ++out->usedBlocks;
    if (b == a.top) break;
  }
  return true;
}

// Counts head and rounding, so a request of 20 normally reports 32. System mode gives 0.
std::size_t HeapBlockSize(const void* p) {
  if (!p || H().system) return 0;
  int n = ArenaOf(p);
  if (n < 0) return 0;
  const Arena& a = H().arenas[n];
  std::uint32_t b = LiveBlock(a, p);
  return b == kNone ? 0 : SizeOf(a, b);
}

bool HeapValidate() {
  HeapState& h = H();
  for (int n = 0; n <= h.last; ++n) {
    const Arena& a = h.arenas[n];
    std::size_t freeCount = 0;
    bool prevFree = false;
    std::uint32_t prev = kNone;
    for (std::uint32_t b = 0;;) {
      std::uint32_t s = SizeOf(a, b);
      if (s < 16 || s % 16 || b + s > a.size) return false;
      if (b != 0 && PrevOf(a, b) != prev) return false;
      bool isFree = !InUse(a, b);
      // Two free blocks in a row mean that a merge was missed.
      if (isFree && prevFree) return false;
      if (isFree) ++freeCount;
      prevFree = isFree;
      prev = b;
      if (b == a.top) break;
      b += s;
      if (b > a.top) return false;
    }
    if (!InUse(a, a.top)) return false;
    std::size_t listed = 0;
    if (a.freeHead != kNone) {
      std::uint32_t b = a.freeHead;
      do {
        // Each listed block must be free and linked both ways. Counting against freeCount also
        // stops a ring that never returns to its head.
        if (InUse(a, b) || NextFree(a, PrevFree(a, b)) != b) return false;
        b = PrevFree(a, b);
        if (++listed > freeCount) return false;
      } while (b != a.freeHead);
    }
    if (listed != freeCount) return false;
  }
  return true;
}

}  // namespace bv
