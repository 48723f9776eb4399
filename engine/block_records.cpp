/*
 * Edits the records packed behind a block's header and, through BlockRef, keeps such a block in
 * the cache meanwhile. The count is not stored: it is worked out from the header's last offset, so
 * each edit reads the counts first, moves bytes, then writes the new counts. BlockRef pins through
 * Fetch and unpins in Release; its data pointer holds good while that pin lasts.
 */
#include "engine/block_records.h"

#include <cstring>

#include "engine/block_cache.h"

namespace bv {

// With records of 100 bytes, a last offset of 200 gives 3 records. An empty block has last offset
// -100, which gives 0.
int BlockCount(const std::uint8_t* block, int recordSize) {
  return (ReadBlockHeader(block).lastOffset + recordSize) / recordSize;
}

void BlockSetCount(std::uint8_t* block, int recordSize, int n) {
  BlockHeader h = ReadBlockHeader(block);
  h.lastOffset = static_cast<std::int16_t>((n - 1) * recordSize);
  WriteBlockHeader(block, h);
}

void BlockInsert(std::uint8_t* block, int recordSize, int i, const std::uint8_t* rec) {
  int n = BlockCount(block, recordSize);
  std::uint8_t* at = BlockRecord(block, recordSize, i);
  // The ranges overlap, hence memmove; with i equal to the count nothing moves.
  std::memmove(at + recordSize, at, static_cast<std::size_t>(n - i) * recordSize);
  std::memcpy(at, rec, recordSize);
  BlockSetCount(block, recordSize, n + 1);
}

void BlockRemove(std::uint8_t* block, int recordSize, int i) {
  int n = BlockCount(block, recordSize);
  std::uint8_t* at = BlockRecord(block, recordSize, i);
  std::memmove(at, at + recordSize, static_cast<std::size_t>(n - i - 1) * recordSize);
  BlockSetCount(block, recordSize, n - 1);
}

void BlockMoveTail(std::uint8_t* from, std::uint8_t* to, int recordSize, int n) {
  int nf = BlockCount(from, recordSize), nt = BlockCount(to, recordSize);
  std::uint8_t* dst = BlockRecord(to, recordSize, 0);
  // Room is opened at the front before the copy, so the moved records keep their order and precede
  // those already there.
  std::memmove(dst + static_cast<std::size_t>(n) * recordSize, dst, static_cast<std::size_t>(nt) * recordSize);
  std::memcpy(dst, BlockRecord(from, recordSize, nf - n), static_cast<std::size_t>(n) * recordSize);
  BlockSetCount(from, recordSize, nf - n);
  BlockSetCount(to, recordSize, nt + n);
}

void BlockMoveHead(std::uint8_t* from, std::uint8_t* to, int recordSize, int n) {
  int nf = BlockCount(from, recordSize), nt = BlockCount(to, recordSize);
  std::memcpy(BlockRecord(to, recordSize, nt), BlockRecord(from, recordSize, 0),
              static_cast<std::size_t>(n) * recordSize);
  std::uint8_t* src = BlockRecord(from, recordSize, 0);
  std::memmove(src, src + static_cast<std::size_t>(n) * recordSize, static_cast<std::size_t>(nf - n) * recordSize);
  BlockSetCount(from, recordSize, nf - n);
  BlockSetCount(to, recordSize, nt + n);
}

// Asking again for the held block adds no pin, so Release always owes just one. A failed call
// leaves nothing held, as the old block is let go first.
int BlockRef::Get(TableHeader* h, int k) {
  if (h == h_ && k == block_ && slot_ >= 0) return 0;
  Release();
  if (k < 1 || k > h->img.blocksInFile()) return CorruptCodeFor(h->img.fileType());
  int slot;
  int rc = Cache().Fetch(h, k, false, &slot);
  if (rc) return rc;
  h_ = h;
  slot_ = slot;
  block_ = k;
  return 0;
}

void BlockRef::Release() {
  if (slot_ >= 0) Cache().Unpin(slot_);
  // Clearing the slot makes a second Release do nothing.
  slot_ = -1;
  block_ = 0;
}

std::uint8_t* BlockRef::data() const { return Cache().Address(slot_); }

void BlockRef::Changed() const { Cache().MarkDirty(slot_); }

}  // namespace bv
