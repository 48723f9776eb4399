// The header and block layout: the images of new files byte by byte, the
// checks of the header reader on damaged headers, and the field-list checks of
// table creation.
#include "engine/table_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/field_codec.h"
#include "engine/table_create.h"

using namespace bv;

namespace {

// Sends names and types through the same check table creation uses, so the images built from the
// result rest on accepted lists. EXPECT is used because the function returns a value; a refused
// list fails the test but does not stop it.
FieldList List(std::vector<const char*> names, std::vector<const char*> types) {
  FieldList list;
  EXPECT_EQ(CheckFieldList(static_cast<int>(names.size()), names.data(), types.data(), &list), 0);
  return list;
}

// A whole file: the header image padded to its size, then `blocks` zeroed blocks.
std::vector<std::uint8_t> FileOf(const HeaderImage& img, int blocks) {
  std::vector<std::uint8_t> f(img.bytes());
  // The header size is larger than the image, so this only adds zeros: padding up to the first
  // block, then the blocks themselves.
  f.resize(img.headerSize() + static_cast<std::size_t>(blocks) * img.blockBytes(), 0);
  return f;
}

TEST(HeaderImage, OneAlphaFieldTableByteByByte) {
  HeaderImage img;
  BuildDataImage(&img, kFileUnkeyed, List({"A"}, {"A1"}), 0, 0, 0);
  // 300 % 255 = 45 is stored twice, in bytes 45 and 46. Nothing has been flushed yet, so the two
  // are still equal.
  SeedChangeCount(&img, nullptr, 300, 0);
  // The name A and its terminator take bytes 177 and 178, the last of the image.
  ASSERT_EQ(img.size(), 179u);
  std::vector<std::uint8_t> want(179, 0);
  const std::pair<int, int> set[] = {{0, 1},    {2, 0x00}, {3, 0x08}, {4, 2},    {5, 1},  {33, 1},
                                     {45, 45},  {46, 45},  {57, 4},   {81, 179}, {88, 1}, {89, 1},
                                     {177, 'A'}};
  for (auto [off, v] : set) want[off] = static_cast<std::uint8_t>(v);
  EXPECT_EQ(img.bytes(), want);
  EXPECT_EQ(img.headerSize(), 2048);
}

TEST(HeaderImage, SizesOfNewFiles) {
  EXPECT_EQ(DataImageSize({"A"}), 179);
  EXPECT_EQ(HeaderSizeFor(179), 2048);
  EXPECT_EQ(HeaderSizeFor(2047), 2048);
  // The image has to be smaller than the header: 2047 bytes still fit one of 2048, while an image
  // of exactly 2048 already takes 4096.
  EXPECT_EQ(HeaderSizeFor(2048), 4096);
  EXPECT_EQ(IndexImageSize(2), 175);
  // 100 fields whose names make the image exactly 2048 bytes.
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    std::string name = "F" + std::to_string(i);
    // 77 names of 12 characters and 23 of 11 take 1277 bytes with their terminators. The rest is 6
    // bytes for each of the 100 fields and a fixed 171, and 1277 + 600 + 171 = 2048. The x padding
    // keeps the names distinct.
    name.resize(i < 77 ? 12 : 11, 'x');
    names.push_back(name);
  }
  std::vector<const char*> n, t;
  // The pointers stay valid because names has stopped growing; a later push_back could move its
  // strings.
  for (auto& s : names) n.push_back(s.c_str()), t.push_back("S");
  FieldList list = List(n, t);
  HeaderImage img;
  BuildDataImage(&img, kFileUnkeyed, list, 0, 0, 0);
  EXPECT_EQ(img.size(), 2048u);
  EXPECT_EQ(img.headerSize(), 4096);
}

TEST(HeaderImage, BlockSizeFollowsRecordSizeAndFactor) {
  struct Case { int recordSize, type, factor, kb; };
  // With factor 0 the block is the smallest that holds three records after its 6-byte header:
  // three of 339 take 1017 of 1018 bytes, while 340 needs 2 KB. Past 1350 holding one is enough,
  // so 1351 drops back to 2 KB. A larger factor raises the size, but factor 1 does not keep
  // 700-byte index entries from getting the 3 KB that three of them need.
  const Case cases[] = {{1, kFileUnkeyed, 0, 1},      {339, kFileUnkeyed, 0, 1}, {340, kFileUnkeyed, 0, 2},
                        {1350, kFileUnkeyed, 0, 4},   {1351, kFileUnkeyed, 0, 2}, {4000, kFileUnkeyed, 0, 4},
                        {1350, kFileKeyed, 0, 4},     {100, kFileUnkeyed, 2, 2}, {100, kFileUnkeyed, 4, 4},
                        {700, kFilePrimaryIndex, 1, 3}};
  for (const Case& c : cases) EXPECT_EQ(BlockKBFor(c.recordSize, c.type, c.factor), c.kb) << c.recordSize;
}

TEST(HeaderImage, IndexImageOfAKeyedHeader) {
  HeaderImage data;
  BuildDataImage(&data, kFileKeyed, List({"Id", "Name"}, {"S", "A20"}), 1, 0, 439);
  HeaderImage index;
  BuildIndexImage(&index, data, 0, 439);
  SeedChangeCount(&data, &index, 0x1234, 439);
  EXPECT_EQ(index.size(), 173u);
  EXPECT_EQ(index.fileType(), kFilePrimaryIndex);
  // An entry is the key, here a 2-byte S field, followed by 6 more bytes.
  EXPECT_EQ(index.recordSize(), 2 + 6);
  EXPECT_EQ(index.fieldCount(), 1);
  EXPECT_EQ(index.fieldType(1), kTypeShort);
  EXPECT_EQ(index.u16(hdr::kRootBlock), 1);
  // Only the low byte of the sort order is stored: 439 - 256 = 183.
  EXPECT_EQ(index.u8(hdr::kSortId), 183);
  EXPECT_EQ(data.u8(hdr::kSortId), 183);
  EXPECT_EQ(data.u8(hdr::kChangeCount), 0x1234 % 255);
  // The change count is 4660 % 255 = 70 and the stamp (70 + 439) % 255 = 254. It is computed from
  // the full sort order; the stored byte 183 would give 253.
  EXPECT_EQ(index.u8(hdr::kIndexStamp), (0x1234 % 255 + 439) % 255);
  HeaderImage xdata;
  BuildDataImage(&xdata, kFileMaintainedData, List({"Sec Key", "Id"}, {"A8", "S"}), 2, 0, 0);
  // The index image is built over the earlier one, which must leave nothing behind. Maintained
  // data yields a secondary tree, with entries of 8 + 2 key bytes plus 6.
  BuildIndexImage(&index, xdata, 0, 0);
  EXPECT_EQ(index.fileType(), kFileSecondaryTree);
  EXPECT_EQ(index.recordSize(), 10 + 6);
}

TEST(HeaderImage, ChangeCountSeedStaysBelow255) {
  // Values around the modulus: 254 stays as it is, 255 and 65535 (257 * 255) become 0, and 511
  // becomes 1.
  for (unsigned r : {0u, 254u, 255u, 511u, 65535u}) {
    HeaderImage img;
    BuildDataImage(&img, kFileUnkeyed, List({"A"}, {"A1"}), 0, 0, 0);
    SeedChangeCount(&img, nullptr, r, 0);
    EXPECT_LT(img.u8(hdr::kChangeCount), 255) << r;
    EXPECT_EQ(img.u8(hdr::kChangeCount), img.u8(hdr::kSecValidCount));
  }
}

TEST(HeaderReader, ParsesWhatWasBuiltAndClearsRunTimeBytes) {
  HeaderImage img;
  BuildDataImage(&img, kFileUnkeyed, List({"Name", "Born", "Size"}, {"A10", "D", "N"}), 0, 0, 0);
  // Counts that agree with each other, as the reader demands: three blocks in the file, two in use
  // from block 1 to block 3, and block 2 on the free list.
  img.set16(hdr::kBlocksInFile, 3);
  img.set16(hdr::kBlocksInUse, 2);
  img.set16(hdr::kFirstBlock, 1);
  img.set16(hdr::kLastBlock, 3);
  img.set16(hdr::kFreeHead, 2);
  img.set16(hdr::kHighestWritten, 3);
  img.set32(hdr::kRecordCount, 7);
  std::vector<std::uint8_t> file = FileOf(img, 3);
  // What a careless writer leaves in the run-time bytes and areas.
  for (int off : {18, 19, 20, 22, 29, 42, 48, 55, 62, 63, 64, 72}) file[off] = 0xEE;
  // The areas start behind the three two-byte types and end where the field names begin.
  int areas = hdr::kTypes + 2 * 3;
  std::memset(&file[areas], 'P', 4 * 4 + hdr::kNameArea);
  HeaderImage read;
  ASSERT_EQ(read.Parse(file.data(), file.size(), static_cast<std::int64_t>(file.size())), 0);
  // Equal to the image before the junk was put in, so Parse has cleared those bytes and both areas
  // while keeping the stored counts.
  EXPECT_EQ(read.bytes(), img.bytes());
  EXPECT_EQ(read.fieldName(1), "Name");
  EXPECT_EQ(read.fieldName(3), "Size");
  // The widths are 10, 4 and 8: the third field starts at 10 + 4, and a record has 22 bytes.
  EXPECT_EQ(read.fieldOffset(3), 14);
  EXPECT_EQ(read.recordsPerBlock(), (1024 - 6) / 22);
  // Blocks are numbered from 1, so block 2 lies one block behind the header.
  EXPECT_EQ(read.blockOffset(2), 2048 + 1024);
}

TEST(HeaderReader, OldVersionsTakeTheWholeHeaderAsImage) {
  HeaderImage img;
  BuildDataImage(&img, kFileUnkeyed, List({"A"}, {"S"}), 0, 0, 0);
  std::vector<std::uint8_t> file = FileOf(img, 0);
  file[hdr::kVersion] = 3;
  // With version 3 the image size in the file is not relied on. The reader takes the header size,
  // 2048, and stores it in the image it returns.
  PutU16(&file[hdr::kImageSize], 0);
  HeaderImage read;
  ASSERT_EQ(read.Parse(file.data(), file.size(), 2048), 0);
  EXPECT_EQ(read.size(), 2048u);
  EXPECT_EQ(read.u16(hdr::kImageSize), 2048);
  // The file is said to be 2048 bytes long, but only 512 are handed over. The image must fit the
  // bytes really given.
  EXPECT_EQ(read.Parse(file.data(), 512, 2048), kErrTableCorrupted) << "image longer than the bytes given";
}

TEST(HeaderReader, DamagedHeadersAreRefused) {
  HeaderImage base;
  // A sound header with two full-chain blocks as the starting point. Each case below damages a
  // fresh copy in one respect, so a refusal can be traced to a single check.
  BuildDataImage(&base, kFileUnkeyed, List({"Id", "Name"}, {"S", "A10"}), 0, 0, 0);
  base.set16(hdr::kBlocksInFile, 2);
  base.set16(hdr::kBlocksInUse, 2);
  base.set16(hdr::kFirstBlock, 1);
  base.set16(hdr::kLastBlock, 2);
  base.set16(hdr::kHighestWritten, 2);
  base.set32(hdr::kRecordCount, 3);
  // The two names with their terminators take 3 + 5 = 8 bytes at the end of the image, which makes
  // names + 7 the last terminator.
  const int names = static_cast<int>(base.size()) - 8;  // "Id\0Name\0"
  using Edit = std::function<void(std::vector<std::uint8_t>&)>;
  // Captured by value, since the returned edit is run after the parameters of this lambda are
  // gone.
  auto u16 = [](int off, int v) -> Edit { return [=](std::vector<std::uint8_t>& f) { PutU16(&f[off], v); }; };
  auto u8 = [](int off, int v) -> Edit { return [=](std::vector<std::uint8_t>& f) { f[off] = v; }; };
  // A fileSize of -1 leaves the file's length out of the checks, as the intact case shows; the
  // last cases give real lengths.
  struct Case { const char* what; Edit edit; std::int64_t fileSize; int rc; };
  // Some limits behind the cases: the widths 2 + 10 make records of 12 bytes, so 13 is wrong. A
  // block holds 1018 / 12 = 84 of them and two hold 168, so 200 records are too many. A length of
  // 3072 has room for only one of the two blocks.
  const Case cases[] = {
      {"intact", [](auto&) {}, -1, 0},
      {"write failure byte", u8(hdr::kWriteFailure, 41), -1, kErrTableCorrupted},
      {"replica", u8(hdr::kReplica, 1), -1, kErrReplica},
      {"header size 0", u16(hdr::kHeaderSize, 0), -1, kErrTableCorrupted},
      {"header size 1000", u16(hdr::kHeaderSize, 1000), -1, kErrTableCorrupted},
      {"image below fixed part", u16(hdr::kImageSize, 40), -1, kErrTableCorrupted},
      {"image above header", u16(hdr::kImageSize, 4000), -1, kErrTableCorrupted},
      {"no fields", u16(hdr::kFieldCount, 0), -1, kErrTableCorrupted},
      {"256 fields", u16(hdr::kFieldCount, 256), -1, kErrTableCorrupted},
      {"fields past the image", u16(hdr::kFieldCount, 200), -1, kErrTableCorrupted},
      {"record size 0", u16(hdr::kRecordSize, 0), -1, kErrTableCorrupted},
      {"record size not the widths", u16(hdr::kRecordSize, 13), -1, kErrTableCorrupted},
      {"short of width 3", u16(hdr::kTypes, 0x0303), -1, kErrTableCorrupted},
      {"alpha of width 0", u16(hdr::kTypes + 2, 0x0001), -1, kErrTableCorrupted},
      {"block size 0", u8(hdr::kBlockKB, 0), -1, kErrTableCorrupted},
      {"block size 5", u8(hdr::kBlockKB, 5), -1, kErrTableCorrupted},
      {"file type 6", u8(hdr::kFileType, 6), -1, kErrTableCorrupted},
      {"keyed without key fields", u8(hdr::kFileType, kFileKeyed), -1, kErrTableCorrupted},
      {"more key fields than fields", u16(hdr::kKeyFields, 3), -1, kErrTableCorrupted},
      {"unterminated name", u8(names + 7, 'x'), -1, kErrTableCorrupted},
      {"first block past the file", u16(hdr::kFirstBlock, 3), -1, kErrTableCorrupted},
      {"last block past the file", u16(hdr::kLastBlock, 9), -1, kErrTableCorrupted},
      {"free head past the file", u16(hdr::kFreeHead, 3), -1, kErrTableCorrupted},
      {"free head with every block in use", u16(hdr::kFreeHead, 1), -1, kErrTableCorrupted},
      {"more blocks in use than in the file", u16(hdr::kBlocksInUse, 3), -1, kErrTableCorrupted},
      {"blocks in use without a chain", u16(hdr::kFirstBlock, 0), -1, kErrTableCorrupted},
      {"more records than the blocks hold", u16(hdr::kRecordCount, 200), -1, kErrTableCorrupted},
      {"counted blocks past the end", [](auto&) {}, 2048 + 1024, kErrTableCorrupted},
      {"file shorter than its header", [](auto&) {}, 1000, kErrTableCorrupted},
      {"file holding both blocks", [](auto&) {}, 2048 + 2048, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = FileOf(base, 2);
    c.edit(file);
    HeaderImage read;
    EXPECT_EQ(read.Parse(file.data(), file.size(), c.fileSize), c.rc) << c.what;
  }
  std::vector<std::uint8_t> file = FileOf(base, 2);
  HeaderImage read;
  EXPECT_EQ(read.Parse(file.data(), 87, -1), kErrTableCorrupted) << "fewer than 88 bytes";
}

TEST(HeaderReader, KeysLongerThanATreeEntryHoldsAreRefused) {
  // Five alpha fields of 255 and one of the rest: keys of 1350 and 1351 bytes,
  // and for data files a field after the key.
  struct Case { int type; int last; int rc; };
  const Case cases[] = {
      {kFileKeyed, 75, 0},          {kFileKeyed, 76, kErrTableCorrupted},
      {kFileSecondaryData, 75, 0},  {kFileSecondaryData, 76, kErrTableCorrupted},
      {kFileMaintainedData, 75, 0}, {kFileMaintainedData, 76, kErrTableCorrupted},
      {kFilePrimaryIndex, 75, 0},   {kFilePrimaryIndex, 76, kErrTableCorrupted},
      {kFileSecondaryTree, 75, 0},  {kFileSecondaryTree, 76, kErrTableCorrupted},
      {kFileUnkeyed, 76, 0},
  };
  for (const Case& c : cases) {
    // Five fields of 255 bytes make 1275, so a last field of 75 reaches exactly 1350 and one of 76
    // goes one byte over.
    std::vector<std::uint16_t> key(5, MakeType(kClassAlpha, 255));
    key.push_back(MakeType(kClassAlpha, c.last));
    HeaderImage img;
    if (IsIndexFile(c.type)) {
      img.InitIndex(c.type, key);
    } else {
      std::vector<std::uint16_t> types = key;
      // The field after the key makes the record 1352 bytes long in a case that must pass, so the
      // limit is shown to apply to the key and not to the record.
      types.push_back(kTypeShort);
      // Six key fields, or none for the unkeyed type, which is why that type accepts the width 76.
      img.InitData(c.type, {"A", "B", "C", "D", "E", "F", "G"}, types, c.type == kFileUnkeyed ? 0 : 6);
    }
    // Entries of 1350 + 6 bytes need a large block. At 4 KB three of them fit, so the rule on
    // entries per block cannot be what refuses a case.
    img.set8(hdr::kBlockKB, 4);
    std::vector<std::uint8_t> file = FileOf(img, 0);
    HeaderImage read;
    EXPECT_EQ(read.Parse(file.data(), file.size(), static_cast<std::int64_t>(file.size())), c.rc)
        << "type " << c.type << ", key " << 1275 + c.last;
  }
}

TEST(HeaderReader, TreeBlocksHoldAtLeastTwoEntries) {
  // Keys of 510 bytes: entries of 516, one to a block of 1 KB, three to one of 2 KB.
  for (int type : {kFilePrimaryIndex, kFileSecondaryTree})
    for (int kb : {1, 2}) {
      HeaderImage img;
      img.InitIndex(type, {MakeType(kClassAlpha, 255), MakeType(kClassAlpha, 255)});
      // Set directly, because the rule that chooses block sizes would not give entries this long a
      // 1 KB block.
      img.set8(hdr::kBlockKB, kb);
      std::vector<std::uint8_t> file = FileOf(img, 0);
      HeaderImage read;
      EXPECT_EQ(read.Parse(file.data(), file.size(), static_cast<std::int64_t>(file.size())),
                kb == 1 ? kErrTableCorrupted : 0)
          << "type " << type << ", " << kb << " KB blocks";
    }
}

TEST(HeaderReader, DamageCodesByFileType) {
  // Written as plain numbers, so a changed constant is noticed. The data file of a secondary index
  // shares the code of its tree, not that of ordinary tables.
  EXPECT_EQ(CorruptCodeFor(kFileUnkeyed), 6);
  EXPECT_EQ(CorruptCodeFor(kFileKeyed), 6);
  EXPECT_EQ(CorruptCodeFor(kFilePrimaryIndex), 7);
  EXPECT_EQ(CorruptCodeFor(kFileSecondaryTree), 122);
  EXPECT_EQ(CorruptCodeFor(kFileMaintainedData), 122);
}

TEST(BlockLayout, HeaderBytesAndChecks) {
  std::uint8_t b[6];
  BlockHeader h;
  h.next = 0x0102;
  h.prev = 3;
  // The offset of the last record, counted from the first one. One record size below 0 therefore
  // means an empty block, and the field has to be signed.
  h.lastOffset = -10;
  WriteBlockHeader(b, h);
  // Low byte first: 0x0102 is stored as 02 01, and -10, which is 0xFFF6 in 16 bits, as F6 FF.
  const std::uint8_t want[6] = {0x02, 0x01, 0x03, 0x00, 0xF6, 0xFF};
  EXPECT_EQ(std::memcmp(b, want, 6), 0);
  BlockHeader r = ReadBlockHeader(b);
  EXPECT_EQ(r.next, 0x0102);
  EXPECT_EQ(r.prev, 3);
  EXPECT_EQ(r.lastOffset, -10);
  // 10-byte records in a 1-KB block: offsets -10, 0, 10 .. 1010.
  EXPECT_TRUE(BlockHeaderSane({0, 0, -10}, 5, 10, 1010));
  EXPECT_TRUE(BlockHeaderSane({5, 4, 1010}, 5, 10, 1010));
  // Each refused header breaks one rule. Links may not pass block 5, the last offset may neither
  // exceed the bound given nor lie more than one record below 0, and it must be a multiple of the
  // record size.
  EXPECT_FALSE(BlockHeaderSane({6, 0, 0}, 5, 10, 1010));
  EXPECT_FALSE(BlockHeaderSane({0, 6, 0}, 5, 10, 1010));
  EXPECT_FALSE(BlockHeaderSane({0, 0, 1020}, 5, 10, 1010));
  EXPECT_FALSE(BlockHeaderSane({0, 0, -20}, 5, 10, 1010));
  EXPECT_FALSE(BlockHeaderSane({0, 0, 15}, 5, 10, 1010));
}

TEST(FieldListCheck, TypeTexts) {
  struct Case { const char* text; int rc; std::uint16_t type; bool key; };
  // The high byte of a type is the width and the low byte its class, so A10 is 0x0A01. Only A
  // takes a width, from 1 to 255, and a single star at the very end marks a key field. The
  // eleven-digit width must not overflow into an accepted number.
  const Case cases[] = {{"a10", 0, 0x0A01, false}, {"A10", 0, 0x0A01, false}, {"A255", 0, 0xFF01, false},
                        {"A1", 0, 0x0101, false},  {"n", 0, 0x0806, false},   {"N*", 0, 0x0806, true},
                        {"$", 0, 0x0805, false},   {"d", 0, 0x0402, false},   {"s", 0, 0x0203, false},
                        {"A10*", 0, 0x0A01, true}, {"A0", 33, 0, false},      {"A", 33, 0, false},
                        {"A256", 33, 0, false},    {"A99999999999", 33, 0, false}, {"X", 33, 0, false},
                        {"", 33, 0, false},        {"A10x", 33, 0, false},    {"N**", 33, 0, false},
                        {"S ", 33, 0, false},      {"*", 33, 0, false}};
  for (const Case& c : cases) {
    std::uint16_t type = 0;
    bool key = false;
    EXPECT_EQ(ParseTypeText(c.text, &type, &key), c.rc) << c.text;
    // The outputs are compared only on success; what they hold after a refusal is left open.
    if (c.rc == 0) {
      EXPECT_EQ(type, c.type) << c.text;
      EXPECT_EQ(key, c.key) << c.text;
    }
  }
  std::uint16_t type;
  bool key;
  EXPECT_EQ(ParseTypeText(nullptr, &type, &key), 33);
}

TEST(FieldListCheck, NamesCountsAndSizes) {
  FieldList list;
  auto check = [&](std::vector<const char*> names, std::vector<const char*> types) {
    return CheckFieldList(static_cast<int>(names.size()), names.data(), types.data(), &list);
  };
  EXPECT_EQ(check({"Name", "NAME"}, {"A1", "A1"}), 33) << "names differing only in case";
  // The duplicates are not neighbours, so each name has to be compared with the earlier ones and
  // not just with the one before it.
  EXPECT_EQ(check({"Name", "Other", "name"}, {"A1", "A1", "S"}), 33);
  EXPECT_EQ(check({"", "B"}, {"A1", "A1"}), 33);
  EXPECT_EQ(check({"   ", "B"}, {"A1", "A1"}), 33);
  EXPECT_EQ(check({"abcdefghijklmnopqrstuvwxyz"}, {"A1"}), 33) << "26 characters";
  EXPECT_EQ(check({"abcdefghijklmnopqrstuvwxy"}, {"A1"}), 0) << "25 characters";
  EXPECT_EQ(check({"A", nullptr}, {"A1", "A1"}), 33);
  EXPECT_EQ(check({"A"}, {"Q"}), 33);
  // The blank after \xE9 also ends the hex escape, which would otherwise take in following hex
  // digits.
  ASSERT_EQ(check({"Caf\xE9  ", "x y"}, {"A4", "S"}), 0);
  EXPECT_EQ(list.names[0], "Caf\x82") << "OEM without trailing blanks";
  EXPECT_EQ(list.names[1], "x y");
  EXPECT_EQ(list.recordSize, 6);
  // The count is checked before the arrays are touched, so null arrays do no harm here.
  EXPECT_EQ(CheckFieldList(0, nullptr, nullptr, &list), 31);
  const char* one = "F";
  const char* a1 = "A1";
  EXPECT_EQ(CheckFieldList(-1, &one, &a1, &list), 31);

  std::vector<std::string> many;
  // The names must differ, or the list of 255 would be refused as holding duplicates.
  for (int i = 0; i < 256; ++i) many.push_back("F" + std::to_string(i));
  std::vector<const char*> n, t;
  for (auto& s : many) n.push_back(s.c_str()), t.push_back("A1");
  EXPECT_EQ(CheckFieldList(255, n.data(), t.data(), &list), 0);
  EXPECT_EQ(list.recordSize, 255);
  EXPECT_EQ(CheckFieldList(256, n.data(), t.data(), &list), 31);

  // 4000 bytes: fifteen A255 fields and one A175.
  std::vector<const char*> wide(16, "A255");
  wide[15] = "A175";
  EXPECT_EQ(CheckFieldList(16, n.data(), wide.data(), &list), 0);
  EXPECT_EQ(list.recordSize, 4000);
  // One byte more, 4001 in total, gets a code of its own instead of the one for a bad field or a
  // bad count.
  wide[15] = "A176";
  EXPECT_EQ(CheckFieldList(16, n.data(), wide.data(), &list), 125);
}

}  // namespace
