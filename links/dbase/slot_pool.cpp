/*
 * Keeps equal-sized records in one movable block and uses the two links at the start of each slot
 * both for the callers' lists and for the chain of free slots. PoolCreate threads every slot onto
 * the free chain. PoolAlloc takes the head of that chain and, when it is empty, first copies the
 * pool into a larger block. PoolFree puts a slot back at the head, so the slot freed last is
 * handed out first.
 */
#include "links/dbase/slot_pool.h"

#include <cstring>

#include "links/dbase/dbf_services.h"

namespace kw {

namespace {

// Chains slots from..to-1 as free, the last pointing at `to`.
void ChainFree(SlotPool pool, int from, int to) {
  // From 0 to 3 the forward links become 1, 2, 3. The final 3 equals the capacity, which PoolAlloc
  // reads as the end of the chain.
  for (int i = from; i < to; ++i) {
    SlotLinks& l = PoolLinks(pool, static_cast<Slot>(i));
    l.next = static_cast<Slot>(i + 1);
    l.prev = kNoSlot;
  }
}

bool Fits(long capacity, long slotSize) {
  return kPoolHeaderSize + static_cast<unsigned long>(capacity) * static_cast<unsigned long>(slotSize) <=
         kPoolMaxBlock;
}

}  // namespace

int PoolCreate(SlotPool* pool, int capacity, int slotSize, int growth) {
  if (capacity < 1) capacity = 1;
  if (growth < 1) growth = 1;
  if (slotSize < static_cast<int>(sizeof(SlotLinks))) slotSize = sizeof(SlotLinks);
  if (!Fits(capacity, slotSize) || growth > 0x7FFF) {
    DbfReportError(kDbfErrMemory);
    return -1;
  }
  auto* block = static_cast<unsigned char*>(DbfAllocZeroed(kPoolHeaderSize + capacity * slotSize));
  SlotPool p = block + kPoolHeaderSize;
  PoolHead(p) = {0, static_cast<std::uint16_t>(capacity), static_cast<std::uint16_t>(slotSize),
                 static_cast<std::uint16_t>(growth)};
  ChainFree(p, 0, capacity);
  *pool = p;
  return 0;
}

void PoolDestroy(SlotPool* pool) {
  if (!*pool) return;
  DbfFree(*pool - kPoolHeaderSize);
  *pool = nullptr;
}

bool PoolHolds(SlotPool pool, Slot slot) { return slot >= 0 && slot < PoolCapacity(pool); }

Slot PoolAlloc(SlotPool* pool, Slot after) {
  SlotPool p = *pool;
  PoolHeader head = PoolHead(p);
  if (head.firstFree >= head.capacity) {
    int capacity = head.capacity + head.growth;
    if (capacity > 0x7FFF || !Fits(capacity, head.slotSize)) {
      DbfReportError(kDbfErrMemory);
      return kNoSlot;
    }
    auto* block = static_cast<unsigned char*>(DbfAllocZeroed(kPoolHeaderSize + capacity * head.slotSize));
    std::memcpy(block, p - kPoolHeaderSize, kPoolHeaderSize + static_cast<std::size_t>(head.capacity) * head.slotSize);
    DbfFree(p - kPoolHeaderSize);
    p = block + kPoolHeaderSize;
    // Only the added slots need chaining: a full pool's firstFree equals its old capacity, which
    // is now the number of the first new slot. Growing from 10 to 15 leaves firstFree at 10.
    ChainFree(p, head.capacity, capacity);
    PoolHead(p).capacity = static_cast<std::uint16_t>(capacity);
    *pool = p;
  }
  Slot s = static_cast<Slot>(PoolHead(p).firstFree);
  PoolHead(p).firstFree = static_cast<std::uint16_t>(PoolLinks(p, s).next);
  std::memset(p + static_cast<std::size_t>(s) * PoolSlotSize(p), 0, PoolSlotSize(p));
  // Zeroed links would name slot 0 as a neighbour, so both are set to kNoSlot.
  PoolLinks(p, s) = SlotLinks{};
  if (after != kNoSlot) PoolLink(p, after, s);
  return s;
}

Slot PoolUnlink(SlotPool pool, Slot slot) {
  SlotLinks& l = PoolLinks(pool, slot);
  if (l.prev != kNoSlot) PoolLinks(pool, l.prev).next = l.next;
  if (l.next != kNoSlot) PoolLinks(pool, l.next).prev = l.prev;
  Slot neighbour = l.prev != kNoSlot ? l.prev : l.next;
  l = SlotLinks{};
  return neighbour;
}

void PoolLink(SlotPool pool, Slot after, Slot slot) {
  SlotLinks& l = PoolLinks(pool, slot);
  if (after == kNoSlot) {
    l = SlotLinks{};
    return;
  }
  SlotLinks& a = PoolLinks(pool, after);
  l.prev = after;
  // The old successor must be read before a.next is overwritten below.
  l.next = a.next;
  if (a.next != kNoSlot) PoolLinks(pool, a.next).prev = slot;
  a.next = slot;
}

Slot PoolFree(SlotPool* pool, Slot slot) {
  SlotPool p = *pool;
  if (!PoolHolds(p, slot)) DbfReportError(kDbfErrFatal);
  Slot neighbour = PoolUnlink(p, slot);
  PoolLinks(p, slot).next = static_cast<Slot>(PoolHead(p).firstFree);
  PoolHead(p).firstFree = static_cast<std::uint16_t>(slot);
  return neighbour;
}

}  // namespace kw
