// Slot pools: the dBASE-file library's one data structure. A pool is one
// counted local block, an 8-byte header and equal slots named by 16-bit
// numbers; each slot starts with a forward and a backward link, so that
// allocated slots form doubly linked lists and free ones a chain. The pool
// variable points just past the header and moves when the pool grows: no
// pointer into a pool survives a PoolAlloc on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

using SlotPool = unsigned char*;
using Slot = std::int16_t;
constexpr Slot kNoSlot = -1;

struct SlotLinks {
  Slot next = kNoSlot;
  Slot prev = kNoSlot;
};

// 0, or -1 (error 920) when capacity slots of slotSize bytes do not fit
// 65,504 bytes. Capacity and growth below 1 count as 1.
int PoolCreate(SlotPool* pool, int capacity, int slotSize, int growth);
// Frees the pool's block; the variable becomes null.
void PoolDestroy(SlotPool* pool);
// A new slot linked after `after` (alone for kNoSlot), its payload zeroed;
// kNoSlot (error 920) when the pool cannot grow.
Slot PoolAlloc(SlotPool* pool, Slot after);
// Unlinks slot and frees it: its backward neighbour, else its forward one,
// else kNoSlot. A slot outside the pool is the fatal error 950.
Slot PoolFree(SlotPool* pool, Slot slot);
// Moves an allocated slot: out of its list, and in after `after`.
Slot PoolUnlink(SlotPool pool, Slot slot);
void PoolLink(SlotPool pool, Slot after, Slot slot);

// The header words, just before the slots.
struct PoolHeader {
  std::uint16_t firstFree;  // equal to the capacity when the pool is full
  std::uint16_t capacity;
  std::uint16_t slotSize;
  std::uint16_t growth;
};
constexpr std::size_t kPoolHeaderSize = 8;
constexpr std::size_t kPoolMaxBlock = 65504;

inline PoolHeader& PoolHead(SlotPool pool) { return *reinterpret_cast<PoolHeader*>(pool - kPoolHeaderSize); }
inline int PoolCapacity(SlotPool pool) { return PoolHead(pool).capacity; }
inline int PoolSlotSize(SlotPool pool) { return PoolHead(pool).slotSize; }
inline int PoolFirstFree(SlotPool pool) { return PoolHead(pool).firstFree; }
// True when slot lies inside the pool (allocated or not).
bool PoolHolds(SlotPool pool, Slot slot);

inline SlotLinks& PoolLinks(SlotPool pool, Slot slot) {
  return *reinterpret_cast<SlotLinks*>(pool + static_cast<std::size_t>(slot) * PoolSlotSize(pool));
}
// The slot as the record T it holds (T begins with its SlotLinks).
template <class T>
T& PoolAt(SlotPool pool, Slot slot) {
  return *reinterpret_cast<T*>(pool + static_cast<std::size_t>(slot) * PoolSlotSize(pool));
}

}  // namespace kw
