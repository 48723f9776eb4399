// The layout shared by a table's data file and its index files: a header,
// padded to a multiple of 2048 bytes, then fixed-size blocks chained into a
// list, each starting with a 6-byte block header. Everything is little-endian
// and read and written byte by byte. HeaderImage holds the header image as
// the file has it, with the bytes that only mean something while a table is
// open (file number, links, flags, rights, pointer and path areas) kept at
// zero, so a written header never carries memory contents or paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/errors.h"

namespace bv {

// File types (header byte 4).
enum FileType : std::uint8_t {
  kFileKeyed = 0,
  kFilePrimaryIndex = 1,
  kFileUnkeyed = 2,
  kFileSecondaryData = 3,
  kFileSecondaryTree = 4,
  kFileMaintainedData = 5,
};
inline bool IsIndexFile(int type) { return type == kFilePrimaryIndex || type == kFileSecondaryTree; }
inline bool IsKeyedFile(int type) { return type == kFileKeyed || type == kFileSecondaryData || type == kFileMaintainedData; }

// Header offsets.
namespace hdr {
constexpr int kRecordSize = 0;      // 16
constexpr int kHeaderSize = 2;      // 16, multiple of 2048
constexpr int kFileType = 4;        // 8
constexpr int kBlockKB = 5;         // 8
constexpr int kRecordCount = 6;     // 32
constexpr int kBlocksInUse = 10;    // 16
constexpr int kBlocksInFile = 12;   // 16
constexpr int kFirstBlock = 14;     // 16
constexpr int kLastBlock = 16;      // 16
constexpr int kIndexedField = 21;   // 8, X files
constexpr int kRootBlock = 30;      // 16, index files
constexpr int kLevels = 32;         // 8, index files
constexpr int kFieldCount = 33;     // 16
constexpr int kKeyFields = 35;      // 16
constexpr int kCipherCode = 37;     // 32
constexpr int kSortId = 41;         // 8, low byte of the sort order's id
constexpr int kIndexStamp = 44;     // 8
constexpr int kChangeCount = 45;    // 8, 0..254
constexpr int kSecValidCount = 46;  // 8
constexpr int kMaintStamp = 47;     // 8
constexpr int kWriteProtect = 56;   // 8
constexpr int kVersion = 57;        // 8
constexpr int kHighestWritten = 58; // 16
constexpr int kWriteFailure = 60;   // 8
constexpr int kCipherEntries = 61;  // 8
constexpr int kUpdateCounter = 73;  // 32
constexpr int kFreeHead = 77;       // 16
constexpr int kNoSecondary = 79;    // 8
constexpr int kReplica = 80;        // 8
constexpr int kImageSize = 81;      // 16, version 4 and later
constexpr int kIndexedAtCounter = 83;  // 32, X files: the table's update counter when last in step
constexpr int kTypes = 88;          // 2 x fields
constexpr int kFixedPart = 88;
constexpr int kNameArea = 79;       // bytes of the table-name area
}  // namespace hdr

constexpr int kHeaderUnit = 2048;
constexpr int kBlockHeaderSize = 6;
constexpr int kNewFileVersion = 4;
constexpr int kMaxFields = 255;
// The longest key a B-tree entry holds (that of the longest keyed record).
constexpr int kMaxKeyLength = 1350;

// The "damaged" code for a file of this type.
int CorruptCodeFor(int fileType);

// Little-endian words; inline, as every header and block field goes through them.
inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Sizes of new files.
int DataImageSize(const std::vector<std::string>& names);
int IndexImageSize(int keyFields);
// The image rounded down to a multiple of 2048, plus 2048.
int HeaderSizeFor(int imageSize);
// Block size in KB for a new file of this type and record size, at least minKB.
int BlockKBFor(int recordSize, int fileType, int minKB);

class HeaderImage {
 public:
  // The image size a header needs, from its first bytes (at least 88), or -1
  // when they cannot be those of a header.
  static int ImageSizeOf(const std::uint8_t* data, std::size_t n);
  // Takes the image from the file's first n bytes (n at least the image size)
  // and checks everything the engine uses: 0, 6 (or the index codes), 130.
  // fileSize is the file's length, for the block numbers.
  int Parse(const std::uint8_t* data, std::size_t n, std::int64_t fileSize);
  // Checks the block counts against each other and the file's length (which
  // holds every block the header counts; -1 when unknown): 0 or the damage code.
  int CheckBlocks(std::int64_t fileSize) const;

  // A fresh image for a new file: all counts zero, version 4.
  void InitData(int fileType, const std::vector<std::string>& oemNames, const std::vector<std::uint16_t>& types,
                int keyFields);
  void InitIndex(int fileType, const std::vector<std::uint16_t>& keyTypes);

  const std::vector<std::uint8_t>& bytes() const { return img_; }
  std::size_t size() const { return img_.size(); }

  int u8(int off) const { return img_[off]; }
  int u16(int off) const { return GetU16(&img_[off]); }
  std::uint32_t u32(int off) const { return GetU32(&img_[off]); }
  void set8(int off, int v) { img_[off] = static_cast<std::uint8_t>(v); }
  void set16(int off, int v) { PutU16(&img_[off], static_cast<std::uint16_t>(v)); }
  void set32(int off, std::uint32_t v) { PutU32(&img_[off], v); }

  int recordSize() const { return u16(hdr::kRecordSize); }
  int headerSize() const { return u16(hdr::kHeaderSize); }
  int fileType() const { return u8(hdr::kFileType); }
  int blockKB() const { return u8(hdr::kBlockKB); }
  int blockBytes() const { return blockKB() * 1024; }
  std::uint32_t recordCount() const { return u32(hdr::kRecordCount); }
  int blocksInUse() const { return u16(hdr::kBlocksInUse); }
  int blocksInFile() const { return u16(hdr::kBlocksInFile); }
  int firstBlock() const { return u16(hdr::kFirstBlock); }
  int lastBlock() const { return u16(hdr::kLastBlock); }
  int fieldCount() const { return u16(hdr::kFieldCount); }
  int keyFields() const { return u16(hdr::kKeyFields); }
  int version() const { return u8(hdr::kVersion); }
  int highestWritten() const { return u16(hdr::kHighestWritten); }
  int freeHead() const { return u16(hdr::kFreeHead); }
  int recordsPerBlock() const { return (blockBytes() - kBlockHeaderSize) / recordSize(); }
  // Offset of the last record a full block holds, from the first record.
  int lastSlotOffset() const { return (recordsPerBlock() - 1) * recordSize(); }

  std::uint16_t fieldType(int i) const { return u16(hdr::kTypes + 2 * (i - 1)); }  // 1-based
  int fieldOffset(int i) const;                                                    // 1-based
  int keyLength() const;
  // The OEM name of field i (1-based), empty for index files.
  std::string fieldName(int i) const;
  // The name of field i in the image ("" for index files or a field out of range).
  const char* fieldNamePtr(int i) const {
    if (i < 1 || i > static_cast<int>(nameOffsets_.size())) return "";
    return reinterpret_cast<const char*>(&img_[nameOffsets_[i - 1]]);
  }
  bool hasNames() const { return !IndexLayout(); }

  // The cipher's own area of an encrypted data or X file: it follows the
  // field names and runs to the end of the image; its entries (byte 61) of
  // fields + 24 bytes each, rounded up to 256 bytes, are what is enciphered.
  int cipherAreaOffset() const { return namesEnd_; }
  int cipherEntryBytes() const { return fieldCount() + 24; }
  int cipherAreaBytes() const;
  // Appends bytes to the image (the cipher area of a new encrypted file): the
  // image and header sizes grow with it.
  void AppendToImage(const std::uint8_t* data, std::size_t n);

  // Block k's offset in the file.
  std::int64_t blockOffset(int k) const {
    return static_cast<std::int64_t>(k - 1) * blockBytes() + headerSize();
  }

 private:
  bool IndexLayout() const { return IsIndexFile(fileType()); }
  int PointerAreaSize() const { return IndexLayout() ? 4 : 4 * (fieldCount() + 1); }
  void ZeroRunTimeBytes();

  std::vector<std::uint8_t> img_;
  std::vector<int> nameOffsets_;
  int namesEnd_ = 0;
};

// The 6 bytes that begin every block.
struct BlockHeader {
  std::uint16_t next = 0;   // 0 = last; in a free block the next free block
  std::uint16_t prev = 0;   // 0 = first
  std::int16_t lastOffset = 0;  // (records - 1) x record size; -record size when empty
};
inline BlockHeader ReadBlockHeader(const std::uint8_t* block) {
  BlockHeader h;
  h.next = GetU16(block);
  h.prev = GetU16(block + 2);
  h.lastOffset = static_cast<std::int16_t>(GetU16(block + 4));
  return h;
}
inline void WriteBlockHeader(std::uint8_t* block, const BlockHeader& h) {
  PutU16(block, h.next);
  PutU16(block + 2, h.prev);
  PutU16(block + 4, static_cast<std::uint16_t>(h.lastOffset));
}
// True when the block header fits a file with these parameters.
bool BlockHeaderSane(const BlockHeader& h, int blocksInFile, int recordSize, int lastSlotOffset);

}  // namespace bv
