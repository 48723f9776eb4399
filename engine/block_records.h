// Records inside one block held in the cache: how many there are, inserting
// one with the later records moving up, removing one with the later records
// moving down, and moving runs of records between two blocks. The block
// header's last offset follows every change; the caller marks the blocks
// changed and keeps the file's record count. BlockRef holds one block pinned
// for the length of an operation without moving a cursor.
#pragma once

#include <cstdint>

#include "engine/table_header.h"

namespace bv {

int BlockCount(const std::uint8_t* block, int recordSize);
void BlockSetCount(std::uint8_t* block, int recordSize, int n);
inline std::uint8_t* BlockRecord(std::uint8_t* block, int recordSize, int i) {
  return block + kBlockHeaderSize + i * recordSize;
}
// Opens a gap at place i (0..count) and copies rec into it; the block must have room.
void BlockInsert(std::uint8_t* block, int recordSize, int i, const std::uint8_t* rec);
void BlockRemove(std::uint8_t* block, int recordSize, int i);
// The last n records of from go to the front of to.
void BlockMoveTail(std::uint8_t* from, std::uint8_t* to, int recordSize, int n);
// The first n records of from go to the end of to.
void BlockMoveHead(std::uint8_t* from, std::uint8_t* to, int recordSize, int n);

class BlockRef {
 public:
  BlockRef() = default;
  ~BlockRef() { Release(); }
  BlockRef(const BlockRef&) = delete;
  BlockRef& operator=(const BlockRef&) = delete;

  // Block k of h, pinned: 0, the file's damage code for a block outside it, or the cache's code.
  int Get(TableHeader* h, int k);
  void Release();
  bool held() const { return slot_ >= 0; }
  int block() const { return block_; }
  int slot() const { return slot_; }
  std::uint8_t* data() const;
  int recordSize() const { return h_->img.recordSize(); }
  int count() const { return BlockCount(data(), recordSize()); }
  std::uint8_t* rec(int i) const { return BlockRecord(data(), recordSize(), i); }
  void Changed() const;

 private:
  TableHeader* h_ = nullptr;
  int slot_ = -1;
  int block_ = 0;
};

}  // namespace bv
