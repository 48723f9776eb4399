/*
 * Serves table blocks from one shared pool of buffers and sends changed ones back to their files.
 * Fetch asks Find for the block; on a miss TakeRun frees a run at the hand, writing dirty contents
 * out first, and the block is read, deciphered and checked. The slots, the hash index and the hand
 * change together: a run enters the index when it gets an owner and leaves it before its slot is
 * wiped. WriteRun is the one way out to a file.
 */
#include "engine/block_cache.h"

#include <cstring>
#include <new>

#include "engine/hooks.h"
#include "engine/table_header.h"

namespace bv {

namespace {
int DefaultWriteFailureCode() { return kErrDiskFull; }
}  // namespace

int (*SwapCache::writeFailureCode)() = DefaultWriteFailureCode;
void (*SwapCache::blockRead)(TableHeader*) = nullptr;

// The segments hold 32 buffers because Address finds a buffer by slot / 32 and slot % 32. A count
// of 70 gives segments of 32, 32 and 6. When memory runs out, Destroy leaves a cache of count 0.
int SwapCache::Create(int count) {
  Destroy();
  if (count > kMaxSwapBuffers) count = kMaxSwapBuffers;
  if (count < 0) count = 0;
  for (int left = count; left > 0; left -= 32) {
    int n = left < 32 ? left : 32;
    std::uint8_t* seg = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(n) * kBufferBytes]();
    if (!seg) {
      Destroy();
      return kErrNotEnoughMemory;
    }
    buffers_.push_back(seg);
  }
  slots_.assign(count, CacheSlot());
  hand_ = 0;
  return 0;
}

void SwapCache::Destroy() {
  for (std::uint8_t* seg : buffers_) delete[] seg;
  buffers_.clear();
  slots_.clear();
  hand_ = 0;
  // Bytes of 0xFF make each 16-bit entry -1, the mark of a free place.
  std::memset(index_, 0xFF, sizeof index_);
}

namespace {
// Mixes address and block number into a starting place. Owner address 8000 and block 2 give 1000 *
// 31 + 2 = 31002; xor with 31002 >> 9 = 60 gives 31014, and modulo 512 that is place 294.
int HomeOf(const TableHeader* owner, int block, int size) {
  std::uintptr_t h = reinterpret_cast<std::uintptr_t>(owner) / 8 * 31 + static_cast<std::uintptr_t>(block);
  return static_cast<int>((h ^ (h >> 9)) % static_cast<std::uintptr_t>(size));
}
}  // namespace

// Only the first slot of a run with an owner is in the index, and no two runs
// hold the same block (Fetch makes one only after a miss), so a probe finds
// what a walk over every slot would.
int SwapCache::Find(const TableHeader* owner, int block) const {
  // The probe ends because at most 256 runs share 512 places, so a free one exists.
  for (int h = HomeOf(owner, block, kIndexSize);; h = (h + 1) % kIndexSize) {
    int s = index_[h];
    if (s < 0) return -1;
    if (slots_[s].block == block && slots_[s].owner == owner) return s;
  }
}

void SwapCache::IndexAdd(int s) {
  int h = HomeOf(slots_[s].owner, slots_[s].block, kIndexSize);
  while (index_[h] >= 0) h = (h + 1) % kIndexSize;
  index_[h] = static_cast<std::int16_t>(s);
}

// Closes the gap instead of just freeing the place, which would cut later entries off from their
// probes. With homes 5, 5, 6 at places 5, 6, 7, removing the first moves the others to 5 and 6 and
// frees 7.
void SwapCache::IndexRemove(int s) {
  int h = HomeOf(slots_[s].owner, slots_[s].block, kIndexSize);
  while (index_[h] != s) {
    if (index_[h] < 0) return;
    h = (h + 1) % kIndexSize;
  }
  // Entries after the hole that could not sit at their home move back into
  // it, so that every probe still reaches its entry before a free place.
  for (int next = (h + 1) % kIndexSize;; next = (next + 1) % kIndexSize) {
    int t = index_[next];
    if (t < 0) break;
    int home = HomeOf(slots_[t].owner, slots_[t].block, kIndexSize);
    // t stays when its home lies cyclically in (h, next].
    bool stays = h <= next ? (home > h && home <= next) : (home > h || home <= next);
    if (stays) continue;
    index_[h] = index_[next];
    h = next;
  }
  index_[h] = -1;
}

void SwapCache::ClearRun(int s) {
  int len = slots_[s].runLength ? slots_[s].runLength : 1;
  // The index entry goes first, since IndexRemove hashes the owner and block that the next step
  // wipes.
  if (slots_[s].owner && slots_[s].runLength) IndexRemove(s);
  for (int i = s; i < s + len; ++i) slots_[i] = CacheSlot();
}

// Returns the first slot of an unpinned run of b buffers with no owner yet, or -1 after one full
// turn. The hand stays on the start of a run, because ClearRun turns leftover buffers into runs of
// one.
int SwapCache::TakeRun(int b) {
  int n = count();
  if (b < 1 || b > n) return -1;
  int s = hand_;
  for (int walked = 0; walked < n;) {
    CacheSlot& run = slots_[s];
    // Blocks made in the cache go to the file as the hand passes them.
    if (run.owner && (run.flags & kRunNew) && (run.flags & kRunDirty)) WriteRun(s, false);
    // A run stays inside a group of four slots, so it never crosses a segment and its bytes are
    // contiguous. For b = 3, slot 5 fits (1 + 3 = 4) but slot 6 does not (2 + 3 = 5).
    bool usable = s + b <= n && (b == 1 || s % 4 + b <= 4);
    for (int i = s; usable && i < s + b; i += slots_[i].runLength ? slots_[i].runLength : 1)
      if (slots_[i].pins) usable = false;
    if (usable) {
      for (int i = s; i < s + b;) {
        int len = slots_[i].runLength ? slots_[i].runLength : 1;
        if (slots_[i].owner && (slots_[i].flags & kRunDirty)) WriteRun(i, false);
        ClearRun(i);
        i += len;
      }
      for (int i = s + 1; i < s + b; ++i) slots_[i].runLength = 0;
      slots_[s].runLength = static_cast<std::uint8_t>(b);
      hand_ = s + b == n ? 0 : s + b;
      return s;
    }
    int step = run.runLength ? run.runLength : 1;
    walked += step;
    s += step;
    if (s >= n) s = 0;
  }
  return -1;
}

// The caller owes one Unpin for a successful call. On a hit with fresh set, the run is flagged but
// its bytes stay as they are.
int SwapCache::Fetch(TableHeader* owner, int block, bool fresh, int* slot) {
  int s = Find(owner, block);
  if (s >= 0) {
    ++slots_[s].pins;
    if (fresh) {
      slots_[s].flags |= kRunNew;
      MarkDirty(s);
    }
    *slot = s;
    return 0;
  }
  s = TakeRun(owner->img.blockKB());
  if (s < 0) return kErrNoSwapSpace;
  CacheSlot& run = slots_[s];
  run.owner = owner;
  run.block = static_cast<std::uint16_t>(block);
  run.pins = 1;
  // Owner and block must be set by now, because the index place is computed from them.
  IndexAdd(s);
  std::uint8_t* buf = Address(s);
  int bytes = owner->img.blockBytes();
  if (fresh) {
    std::memset(buf, 0, bytes);
    run.flags = kRunNew;
    MarkDirty(s);
  } else {
    int rc = owner->io->readAt(owner, owner->img.blockOffset(block), buf, bytes);
    // An encrypted file's blocks are plain only in the cache.
    if (rc == 0) HookCipherBlock(0, owner, static_cast<std::uint16_t>(block), buf);
    if (rc == 0 && !BlockHeaderSane(ReadBlockHeader(buf), owner->img.blocksInFile(), owner->img.recordSize(),
                                    owner->img.lastSlotOffset()))
      rc = owner->damage;
    if (rc) {
      // Takes back the pin and the index entry too, so a failed read leaves nothing for Find to
      // return.
      ClearRun(s);
      return rc;
    }
  }
  *slot = s;
  if (!fresh && blockRead) blockRead(owner);
  return 0;
}

void SwapCache::MarkDirty(int slot) {
  slots_[slot].flags |= kRunDirty;
  if (slots_[slot].owner) slots_[slot].owner->dirty = true;
}

int SwapCache::WriteBack(int slot) { return WriteRun(slot, false); }

// Writes run s after the lower blocks its file still lacks. With highestWritten 2 and block 5 to
// write, blocks 3 and 4 go first, each raising the mark by one. Once the header holds a failure
// code, that code is returned and nothing more is written.
int SwapCache::WriteRun(int s, bool force) {
  CacheSlot& run = slots_[s];
  TableHeader* owner = run.owner;
  if (!owner || (!force && !(run.flags & kRunDirty))) return 0;
  HeaderImage& img = owner->img;
  if (img.u8(hdr::kWriteFailure)) return img.u8(hdr::kWriteFailure);
  int k = run.block;
  // Every block below k that the file lacks goes first.
  while (img.highestWritten() < k - 1) {
    int j = img.highestWritten() + 1;
    int sj = Find(owner, j);
    bool onDisk = j <= owner->blocksOnDisk;
    if (sj >= 0 && ((slots_[sj].flags & kRunDirty) || !onDisk)) {
      // Forced, because a run can have lost its dirty flag while its block is still not on disk.
      int rc = WriteRun(sj, true);
      if (rc) return rc;
    } else if (onDisk) {
      img.set16(hdr::kHighestWritten, j);
    } else {
      return kErrBlockMissing;
    }
  }
  std::uint8_t* data = Address(s);
  // The buffer is enciphered in place for the write and turned back before the result is looked
  // at, so cached data is plain again even after a failure.
  HookCipherBlock(1, owner, static_cast<std::uint16_t>(k), data);
  int rc = owner->io->writeAt(owner, img.blockOffset(k), data, img.blockBytes());
  HookCipherBlock(0, owner, static_cast<std::uint16_t>(k), data);
  if (rc) {
    int code = writeFailureCode();
    img.set8(hdr::kWriteFailure, code);
    // The mark reaches the disk by itself, so the next open knows.
    std::uint8_t mark = static_cast<std::uint8_t>(code);
    owner->io->writeAt(owner, hdr::kWriteFailure, &mark, 1);
    return code;
  }
  run.flags = 0;
  if (k > img.highestWritten()) img.set16(hdr::kHighestWritten, k);
  return 0;
}

// Goes on after a failure and returns the first code. Runs already written as lower blocks of
// another have no dirty flag left and are passed over.
int SwapCache::WriteBackOwner(TableHeader* owner) {
  int n = count();
  int first = 0;
  for (int walked = 0, s = hand_; walked < n;) {
    int step = slots_[s].runLength ? slots_[s].runLength : 1;
    if (slots_[s].owner == owner && (slots_[s].flags & kRunDirty)) {
      int rc = WriteRun(s, false);
      if (rc && !first) first = rc;
    }
    walked += step;
    s += step;
    if (s >= n) s = 0;
  }
  return first;
}

void SwapCache::DropOwner(TableHeader* owner) {
  for (int s = 0; s < count();) {
    // Read before ClearRun, which resets the length to 1.
    int step = slots_[s].runLength ? slots_[s].runLength : 1;
    if (slots_[s].owner == owner) ClearRun(s);
    s += step;
  }
}

}  // namespace bv
