/*
 * Holds two engine-wide arrays, one of table slots and one of record buffers, sized once by
 * SlotsCreate and searched from the front for a free entry. A slot is in use while its header is
 * set, a buffer while its used flag is. Record buffers remember the table handle they were opened
 * with, so those of a slot can be closed together.
 */
#include "engine/table_handle.h"

#include <new>

#include "engine/block_cache.h"

namespace bv {

namespace {

std::vector<TableSlot> g_slots;
struct RecordEntry {
  std::vector<std::uint8_t> bytes;
  bool used = false;
  int table = 0;
};
std::vector<RecordEntry> g_records;

}  // namespace

void SlotsCreate(int maxTables, int recBufs) {
  // Assigning discards old entries but does not free the headers and cursors they point to.
  // Pointers from Slot and RecordBuffer die here too.
  g_slots.assign(maxTables > 0 ? maxTables : 0, TableSlot());
  g_records.assign(recBufs > 0 ? recBufs : 0, RecordEntry());
}

void SlotsDestroy() {
  g_slots.clear();
  g_records.clear();
}

int SlotCount() { return static_cast<int>(g_slots.size()); }

TableSlot* Slot(int index) {
  return index >= 0 && index < SlotCount() ? &g_slots[index] : nullptr;
}

// Null would match a free slot, so h must not be null; ReleaseHeader tests that first.
bool SlotsUse(const TableHeader* h) {
  for (const TableSlot& s : g_slots)
    if (s.header == h) return true;
  return false;
}

// Finding a slot does not reserve it: until its header is set, the next call returns the same
// index.
int FreeSlotIndex() {
  for (int i = 0; i < SlotCount(); ++i)
    if (!g_slots[i].header) return i;
  return -1;
}

// Fields count from 1: field 10 is bit 1 of byte 1. Fields outside the bits read as not set.
bool IndexBitSet(const TableSlot& s, int field) {
  std::size_t byte = static_cast<std::size_t>(field - 1) / 8;
  return field >= 1 && byte < s.indexBits.size() && (s.indexBits[byte] >> ((field - 1) % 8) & 1);
}

void SetIndexBit(TableSlot& s, int field, bool on) {
  std::size_t byte = static_cast<std::size_t>(field - 1) / 8;
  // The bits are not grown here, so indexBits must be sized beforehand or the call does nothing.
  if (field < 1 || byte >= s.indexBits.size()) return;
  std::uint8_t bit = static_cast<std::uint8_t>(1u << ((field - 1) % 8));
  if (on) s.indexBits[byte] |= bit;
  else s.indexBits[byte] &= static_cast<std::uint8_t>(~bit);
}

int RecordBufferCount() { return static_cast<int>(g_records.size()); }

std::uint8_t* RecordBuffer(int record) {
  if (record < 1 || record > RecordBufferCount() || !g_records[record - 1].used) return nullptr;
  return g_records[record - 1].bytes.data();
}

int RecordBufferTable(int record) {
  return RecordBuffer(record) ? g_records[record - 1].table : 0;
}

int RecordBufferOpen(int table, int size, int* code) {
  for (int i = 0; i < RecordBufferCount(); ++i) {
    RecordEntry& e = g_records[i];
    if (e.used) continue;
    try {
      e.bytes.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
      *code = kErrNotEnoughMemory;
      return 0;
    }
    // Marked only after the allocation succeeded, so a failure leaves the entry free.
    e.used = true;
    e.table = table;
    *code = 0;
    return i + 1;
  }
  *code = 103;
  return 0;
}

void RecordBufferClose(int record) {
  if (!RecordBuffer(record)) return;
  RecordEntry& e = g_records[record - 1];
  e.used = false;
  e.table = 0;
  // Swapping with an empty vector gives the memory back, where clear would keep it.
  std::vector<std::uint8_t>().swap(e.bytes);
}

void RecordBuffersCloseForSlot(int slotIndex) {
  // The low byte of a table handle is the slot index plus 1: slot 2 matches both 3 and 0x0503.
  for (int r = 1; r <= RecordBufferCount(); ++r)
    if (RecordBuffer(r) && (RecordBufferTable(r) & 0xFF) == slotIndex + 1) RecordBufferClose(r);
}

}  // namespace bv
