// The engine-wide cache of 1-KB buffers through which every block of every
// table is read and written. A block of n KB takes a run of n consecutive
// buffers; runs held by cursors are pinned. Changed blocks go back to their
// file when their buffers are needed or their table is flushed, always in
// ascending block order so that a file grows without holes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/errors.h"

namespace bv {

struct TableHeader;

constexpr int kMaxSwapBuffers = 256;
constexpr int kBufferBytes = 1024;

enum CacheFlags : std::uint8_t { kRunDirty = 1, kRunNew = 2 };

struct CacheSlot {
  std::uint8_t runLength = 1;  // buffers of the run starting here (0 inside a run)
  TableHeader* owner = nullptr;
  std::uint8_t pins = 0;
  std::uint8_t flags = 0;
  std::uint16_t block = 0;
};

class SwapCache {
 public:
  SwapCache() { Destroy(); }
  ~SwapCache() { Destroy(); }
  // count buffers (at most 256), in segments of 32. 0 or 40.
  int Create(int count);
  void Destroy();
  int count() const { return static_cast<int>(slots_.size()); }
  int hand() const { return hand_; }
  const CacheSlot& slot(int i) const { return slots_[i]; }

  // The run holding block k of owner, or -1.
  int Find(const TableHeader* owner, int block) const;
  // Block k of owner, pinned once more: a hit, or a new run read from the
  // file (fresh: not read, flagged new and dirty). 0 with *slot, 129, the
  // read's code, or the damage code of a block whose header does not fit its file.
  int Fetch(TableHeader* owner, int block, bool fresh, int* slot);
  void Pin(int slot) { ++slots_[slot].pins; }
  void Unpin(int slot) {
    if (slots_[slot].pins) --slots_[slot].pins;
  }
  // Marks the run changed, and its owner's file as holding unwritten blocks.
  void MarkDirty(int slot);
  std::uint8_t* Address(int slot) { return buffers_[slot / 32] + (slot % 32) * kBufferBytes; }

  // Writes the run back when it is dirty: 0, the failure code (recorded in
  // the owner's header, which is never written whole again), or 203.
  int WriteBack(int slot);
  // Every dirty run of owner, walking once around from the hand.
  int WriteBackOwner(TableHeader* owner);
  // Forgets every run of owner without writing.
  void DropOwner(TableHeader* owner);

  // The code a failed block write records: the call's fatal code when there
  // is one, else 41. The engine's frame installs its own; the default is 41.
  static int (*writeFailureCode)();
  // Runs after a block was read from its file into a pinned run: the engine
  // checks there whether another user changed the table (and then unwinds to
  // start the operation again, the header's runs dropped). None by default.
  static void (*blockRead)(TableHeader* owner);

 private:
  int TakeRun(int buffers);
  void ClearRun(int s);
  int WriteRun(int s, bool force);
  void IndexAdd(int s);
  void IndexRemove(int s);

  std::vector<CacheSlot> slots_;
  std::vector<std::uint8_t*> buffers_;
  int hand_ = 0;
  // The first slot of every run that holds a block, by a hash of owner and
  // block (open addressing, linear probing; -1 free): a miss is known
  // without a look at every slot. Twice the most slots, so probes stay short.
  static constexpr int kIndexSize = 2 * kMaxSwapBuffers;
  std::int16_t index_[kIndexSize];
};

// The engine's one cache.
inline SwapCache& Cache() {
  static SwapCache cache;
  return cache;
}

}  // namespace bv
