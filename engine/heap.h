// The engine heap. Tables, record buffers, lock tables and scratch memory must
// outlive the client task that was calling when they were made, so the engine
// takes its memory in arenas of its own and sub-allocates them: blocks lie back
// to back from an arena's base, each with a 6-byte head (16-bit size with the
// in-use bit, then the offset of the block below it), and the free blocks of an
// arena form a circular doubly linked list. Allocation works in the last arena
// only and cuts blocks from the end of a free block; freeing the topmost block
// trims the arena instead of listing it, and an arena whose last block goes is
// released. A short stack of large zero-filled blocks serves the block cache.
//
// Blocks start 16 bytes apart, so the caller's data (behind the 6-byte head) is
// aligned for any type. A mode that takes every block from the system allocator
// instead (the default of sanitizer builds) lets AddressSanitizer see each block.
#pragma once

#include <cstddef>
#include <vector>

namespace bv {

constexpr std::size_t kHeapMaxRequest = 65466;  // a block plus the spare bytes of an arena fit 16 bits
constexpr int kHeapMaxArenas = 16;
constexpr std::size_t kHeapArenaMinBytes = 16384;
constexpr std::size_t kHeapBlockHead = 6;
constexpr std::size_t kHeapSplitSlack = 48;  // a free block is split only when this much would be left
constexpr int kLargeMaxBlocks = 10;

// A block of at least size bytes, or null (size 0, a request above
// kHeapMaxRequest, 16 arenas in use, or the system out of memory).
void* HeapAlloc(std::size_t size);
// count x size zero bytes; null when the product does not fit 16 bits.
void* HeapCalloc(std::size_t count, std::size_t size);
// Frees a block. Null and pointers outside every arena are ignored (0). A
// pointer that is not the start of a block in use gives kIntHeapBlockNotInUse
// and changes nothing.
int HeapFree(void* p);
// Releases every arena (engine stop).
void HeapFreeAll();

// A zero-filled block of count x size bytes on the large-block stack; null when
// the product does not fit 16 bits or kLargeMaxBlocks exist.
void* LargeAlloc(std::size_t count, std::size_t size);
// Releases the top large block, which p must be (large blocks are freed in the
// reverse order of allocation); another pointer gives kIntLargeBlockOrder and
// changes nothing. Null is ignored.
int LargeFreeTop(void* p);
int LargeBlockCount();

// Chooses where blocks come from: the arenas (false) or the system allocator,
// one allocation per block (true). Only while the heap is empty.
void HeapUseSystemMemory(bool on);
bool HeapUsesSystemMemory();

// Inspection, for tests and checks.
int HeapArenaCount();
struct HeapArenaView {
  std::size_t size = 0;               // bytes of the arena
  std::size_t top = 0;                // offset of the top block
  std::vector<std::size_t> freeSizes; // free list from the head along the previous-free links
  std::size_t usedBlocks = 0;
};
bool HeapInspectArena(int arena, HeapArenaView* out);
// The whole length of the block holding p (head included), 0 when p is no
// block in use. Arena mode only.
std::size_t HeapBlockSize(const void* p);
// Walks every arena: back links, sizes, the free list and the merge rule
// (no two free neighbours). True when consistent.
bool HeapValidate();

}  // namespace bv
