/*
 * Computes sizes for a table's header image, builds fresh images and checks images read from disk,
 * for data and index files alike. Parse copies the bytes, tests each count before anything is
 * computed from it, finds the field names, runs CheckBlocks and finally zeroes the run-time bytes.
 * InitData and InitIndex write the layout that Parse reads, so the size formulas, both Init
 * methods and Parse must change together. The accessors index the image directly, so a successful
 * Parse or an Init has to come first.
 */
#include "engine/table_layout.h"

#include <cstring>

#include "engine/field_codec.h"

namespace bv {

int CorruptCodeFor(int fileType) {
  switch (fileType) {
    case kFilePrimaryIndex: return kErrPrimaryCorrupted;
    case kFileSecondaryData: case kFileSecondaryTree: case kFileMaintainedData: return kErrSecondaryCorrupted;
    default: return kErrTableCorrupted;
  }
}

// The constants are the 88-byte fixed part, one spare 4-byte pointer and the 79-byte name area,
// 171 in all. Each field adds a 2-byte type, a 4-byte pointer and its zero-terminated name. Fields
// "ID" and "Name" give 171 + 12 + 3 + 5 = 191.
int DataImageSize(const std::vector<std::string>& names) {
  int s = 79 + 6 * static_cast<int>(names.size()) + 92;
  for (const std::string& n : names) s += static_cast<int>(n.size()) + 1;
  return s;
}

int IndexImageSize(int keyFields) { return 2 * keyFields + 171; }

// The result is strictly larger than the image: 2047 bytes give 2048, but exactly 2048 give 4096.
int HeaderSizeFor(int imageSize) { return imageSize / kHeaderUnit * kHeaderUnit + kHeaderUnit; }

// The smallest whole number of KB that holds m records and the 6-byte block header. Three records
// of 339 bytes need 1023 bytes and get 1 KB; three of 340 need 1026 and get 2 KB.
int BlockKBFor(int recordSize, int fileType, int minKB) {
  int m = (fileType == kFileUnkeyed && recordSize > 1350) ? 1 : 3;
  int kb = 1 + (m * recordSize + 5) / 1024;
  return kb < minKB ? minKB : kb;
}

namespace {

// Widths the decoders rely on.
bool WidthFits(std::uint16_t type) {
  int w = TypeWidth(type);
  switch (TypeClass(type)) {
    case kClassAlpha: return w >= 1;
    case kClassDate: case kClassLong: return w == 4;
    case kClassShort: return w == 2;
    case kClassCurrency: case kClassNumber: return w == 8;
    // Other classes have no width rule here; Parse still holds the sum of all widths to the record
    // size.
    default: return true;
  }
}

// Run-time-only ranges of the fixed part: file number and dirty flag, the
// header links, the flag byte, the array addresses, rights and the rest.
constexpr struct { int off, len; } kRunTime[] = {{18, 3}, {22, 8}, {42, 1}, {48, 8}, {62, 2}, {64, 9}};

}  // namespace

int HeaderImage::ImageSizeOf(const std::uint8_t* data, std::size_t n) {
  if (n < static_cast<std::size_t>(hdr::kFixedPart)) return -1;
  // Before version 4 there is no image size word, so the whole header counts as the image.
  return data[hdr::kVersion] >= 4 ? GetU16(data + hdr::kImageSize) : GetU16(data + hdr::kHeaderSize);
}

// A refusal leaves the image empty, so the accessors must not be used after one. A negative
// fileSize skips the checks against the file's length.
int HeaderImage::Parse(const std::uint8_t* data, std::size_t n, std::int64_t fileSize) {
  img_.clear();
  nameOffsets_.clear();
  if (n < static_cast<std::size_t>(hdr::kFixedPart)) return kErrTableCorrupted;
  if (data[hdr::kWriteFailure]) return kErrTableCorrupted;
  if (data[hdr::kReplica]) return kErrReplica;
  int version = data[hdr::kVersion];
  int headerSize = GetU16(data + hdr::kHeaderSize);
  int image = ImageSizeOf(data, n);
  if (headerSize < kHeaderUnit || headerSize % kHeaderUnit) return kErrTableCorrupted;
  if (image < hdr::kFixedPart || image > headerSize || static_cast<std::size_t>(image) > n)
    return kErrTableCorrupted;
  if (fileSize >= 0 && fileSize < headerSize) return kErrTableCorrupted;
  img_.assign(data, data + image);
  if (version < 4) set16(hdr::kImageSize, image);

  int type = fileType();
  int fields = fieldCount();
  // Limiting the record size to one block's room keeps recordsPerBlock at 1 or more and its
  // divisor above zero.
  bool bad = type > kFileMaintainedData || blockKB() < 1 || blockKB() > 4 || fields < 1 || fields > kMaxFields ||
             recordSize() < 1 || recordSize() > blockBytes() - kBlockHeaderSize;
  if (!bad && !IndexLayout()) {
    int keys = keyFields();
    bad = keys > fields || (IsKeyedFile(type) && keys < 1);
  }
  // Once this offset is known to lie in the image, the type words and the areas zeroed later do
  // too. Three fields in a data file give 88 + 6 + 16 + 79 = 189.
  int namesAt = hdr::kTypes + 2 * fields + (bad ? 0 : PointerAreaSize()) + hdr::kNameArea;
  if (bad || namesAt > image) {
    img_.clear();
    return kErrTableCorrupted;
  }
  int width = 0;
  for (int i = 1; i <= fields; ++i) {
    if (!WidthFits(fieldType(i))) bad = true;
    width += TypeWidth(fieldType(i));
  }
  // Index records carry 6 bytes beyond their key fields, the same 6 that InitIndex adds.
  if (width != recordSize() - (IndexLayout() ? 6 : 0)) bad = true;
  // Keys are handled in entries of a fixed size: a longer key, from a foreign
  // or crafted file, would not fit them.
  if (!bad && (IsKeyedFile(type) || IndexLayout()) && keyLength() > kMaxKeyLength) bad = true;
  // A B-tree block that cannot hold two entries cannot take a new root's two.
  if (!bad && IndexLayout() && recordsPerBlock() < 2) bad = true;
  namesEnd_ = image;
  if (!bad && !IndexLayout()) {
    int at = namesAt;
    for (int i = 0; i < fields && !bad; ++i) {
      nameOffsets_.push_back(at);
      while (at < image && img_[at]) ++at;
      if (at >= image) bad = true;  // unterminated
      ++at;
    }
    namesEnd_ = at;
    // The entry count of a cipher area comes from the file: its entries must
    // lie inside the image.
    if (!bad && u32(hdr::kCipherCode) && namesEnd_ + cipherAreaBytes() > image) bad = true;
  }
  if (bad || CheckBlocks(fileSize)) {
    img_.clear();
    nameOffsets_.clear();
    return kErrTableCorrupted;
  }
  ZeroRunTimeBytes();
  return 0;
}

// Divides by the record size, so that must be nonzero. The file must reach the end of its last
// counted block: a 2048-byte header and three 4 KB blocks need 14336 bytes, and a longer file
// passes.
int HeaderImage::CheckBlocks(std::int64_t fileSize) const {
  int inFile = blocksInFile();
  int inUse = blocksInUse();
  // First and last block are zero exactly when no block is in use, and a free list needs a block
  // that is not in use.
  bool bad = inUse > inFile || firstBlock() > inFile || lastBlock() > inFile || freeHead() > inFile ||
             highestWritten() > inFile || (firstBlock() == 0) != (inUse == 0) ||
             (lastBlock() == 0) != (inUse == 0) || (freeHead() != 0 && inUse >= inFile) ||
             static_cast<std::uint64_t>(recordCount()) >
                 static_cast<std::uint64_t>(inUse) * static_cast<std::uint64_t>(recordsPerBlock());
  // An empty tree (no levels) names its future root, block 1, before the file has blocks.
  int root = u16(hdr::kRootBlock);
  if (IndexLayout() && (u8(hdr::kLevels) ? root < 1 || root > inFile : root > (inFile > 1 ? inFile : 1)))
    bad = true;
  // Blocks reach the disk before the header that counts them.
  if (fileSize >= 0 && fileSize < blockOffset(inFile + 1)) bad = true;
  return bad ? CorruptCodeFor(fileType()) : 0;
}

void HeaderImage::ZeroRunTimeBytes() {
  for (const auto& r : kRunTime) std::memset(&img_[r.off], 0, r.len);
  int at = hdr::kTypes + 2 * fieldCount();
  std::memset(&img_[at], 0, PointerAreaSize() + hdr::kNameArea);
}

// Names and types must match in number, since the image is sized from the names. The block size
// stays zero, and the caller must set it before using recordsPerBlock or blockOffset.
void HeaderImage::InitData(int fileType, const std::vector<std::string>& oemNames,
                           const std::vector<std::uint16_t>& types, int keyFields) {
  int image = DataImageSize(oemNames);
  img_.assign(image, 0);
  nameOffsets_.clear();
  set8(hdr::kFileType, fileType);
  set16(hdr::kHeaderSize, HeaderSizeFor(image));
  set16(hdr::kImageSize, image);
  set8(hdr::kVersion, kNewFileVersion);
  int n = static_cast<int>(types.size());
  set16(hdr::kFieldCount, n);
  set16(hdr::kKeyFields, keyFields);
  int width = 0;
  for (int i = 0; i < n; ++i) {
    set16(hdr::kTypes + 2 * i, types[i]);
    width += TypeWidth(types[i]);
  }
  set16(hdr::kRecordSize, width);
  int at = hdr::kTypes + 2 * n + 4 * (n + 1) + hdr::kNameArea;
  for (const std::string& name : oemNames) {
    nameOffsets_.push_back(at);
    // The terminator is already there, as the image was filled with zeros.
    std::memcpy(&img_[at], name.data(), name.size());
    at += static_cast<int>(name.size()) + 1;
  }
  namesEnd_ = at;
}

// The key count goes into the field count and the key-field word stays zero, which is why
// keyLength treats index files separately.
void HeaderImage::InitIndex(int fileType, const std::vector<std::uint16_t>& keyTypes) {
  int k = static_cast<int>(keyTypes.size());
  int image = IndexImageSize(k);
  img_.assign(image, 0);
  nameOffsets_.clear();
  set8(hdr::kFileType, fileType);
  set16(hdr::kHeaderSize, HeaderSizeFor(image));
  set16(hdr::kImageSize, image);
  set8(hdr::kVersion, kNewFileVersion);
  set16(hdr::kFieldCount, k);
  int width = 0;
  for (int i = 0; i < k; ++i) {
    set16(hdr::kTypes + 2 * i, keyTypes[i]);
    width += TypeWidth(keyTypes[i]);
  }
  set16(hdr::kRecordSize, width + 6);
  set16(hdr::kRootBlock, 1);
  namesEnd_ = image;
}

int HeaderImage::cipherAreaBytes() const {
  if (IndexLayout() || !u32(hdr::kCipherCode)) return 0;
  int n = u8(hdr::kCipherEntries) * cipherEntryBytes();
  // Rounds up to 256: 10 fields make 34-byte entries, so 3 entries (102 bytes) take 256 and 8
  // entries (272) take 512.
  return (n + 255) / 256 * 256;
}

// The data must not point into this image, and pointers from fieldNamePtr may dangle afterwards. A
// larger header size shifts every blockOffset, so append before blocks are written.
void HeaderImage::AppendToImage(const std::uint8_t* data, std::size_t n) {
  img_.insert(img_.end(), data, data + n);
  set16(hdr::kImageSize, static_cast<int>(img_.size()));
  set16(hdr::kHeaderSize, HeaderSizeFor(static_cast<int>(img_.size())));
}

// Passing one more than the field count gives the total width, which keyLength relies on. With
// widths 4, 10 and 8, field 3 starts at 14.
int HeaderImage::fieldOffset(int i) const {
  int off = 0;
  for (int j = 1; j < i; ++j) off += TypeWidth(fieldType(j));
  return off;
}

int HeaderImage::keyLength() const {
  int n = IndexLayout() ? fieldCount() : keyFields();
  return fieldOffset(n + 1);
}

std::string HeaderImage::fieldName(int i) const { return std::string(fieldNamePtr(i)); }

// With 100-byte records in a 1 KB block, lastOffset may be -100 (empty), 0, 100 and so on up to
// 900; 850 fails the remainder test. Links of 0 pass as chain ends.
bool BlockHeaderSane(const BlockHeader& h, int blocksInFile, int recordSize, int lastSlotOffset) {
  if (h.next > blocksInFile || h.prev > blocksInFile) return false;
  int last = h.lastOffset;
  return last >= -recordSize && last <= lastSlotOffset && (last + recordSize) % recordSize == 0;
}

}  // namespace bv
