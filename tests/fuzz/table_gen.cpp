// The generator of table files (see table_input.h). It writes through the
// engine's own header image and entry layout, so that the frame is always
// well-formed, and takes every choice from the input in a fixed order:
//   file type, block size, field count, each field's type (and width), key
//   fields, names, version, flags, change count and sort id, data blocks and
//   their fill, the first bytes of each record, free blocks, the index's
//   block size and each level's fill, then up to three byte pokes.
// Past the input's end every byte reads as 0, which picks the largest value
// where a size is chosen: a short input makes the widest records and the
// longest keys.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/field_codec.h"
#include "engine/primary_index.h"
#include "engine/table_layout.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/table_input.h"

namespace fuzzin {

namespace {

using Bytes = Choices;

constexpr int kTypes[] = {bv::kFileKeyed, bv::kFileKeyed,         bv::kFileKeyed,          bv::kFileKeyed,
                          bv::kFileUnkeyed, bv::kFileUnkeyed, bv::kFileSecondaryData, bv::kFileMaintainedData};

std::uint16_t FieldType(Bytes& in) {
  switch (in.u8() % 10) {
    case 0: case 1: case 2: case 3: return bv::MakeType(bv::kClassAlpha, in.Range(255));
    case 4: return bv::kTypeDate;
    case 5: return bv::kTypeShort;
    case 6: return bv::MakeType(bv::kClassLong, 4);
    case 7: return bv::kTypeCurrency;
    case 8: return bv::kTypeNumber;
    default: return bv::MakeType(bv::kClassLogical, in.Range(255));
  }
}

using Record = std::vector<std::uint8_t>;

// The file: its header padded to its size, then blocks 1..count.
struct File {
  bv::HeaderImage img;
  std::vector<std::vector<std::uint8_t>> blocks;  // contents after the block header
  std::vector<bv::BlockHeader> links;

  int Add(const std::vector<Record>& recs, std::size_t from, std::size_t n) {
    std::vector<std::uint8_t> body;
    for (std::size_t i = from; i < from + n; ++i) body.insert(body.end(), recs[i].begin(), recs[i].end());
    body.resize(static_cast<std::size_t>(img.blockBytes() - bv::kBlockHeaderSize), 0);
    blocks.push_back(body);
    bv::BlockHeader bh;
    bh.lastOffset = static_cast<std::int16_t>((static_cast<int>(n) - 1) * img.recordSize());
    links.push_back(bh);
    return static_cast<int>(blocks.size());
  }
  // Blocks from..to (1-based) as one chain.
  void Chain(int from, int to) {
    for (int k = from; k <= to; ++k) {
      links[k - 1].prev = static_cast<std::uint16_t>(k > from ? k - 1 : 0);
      links[k - 1].next = static_cast<std::uint16_t>(k < to ? k + 1 : 0);
    }
  }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out(img.bytes());
    out.resize(static_cast<std::size_t>(img.headerSize()), 0);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      std::uint8_t bh[bv::kBlockHeaderSize];
      bv::WriteBlockHeader(bh, links[k]);
      out.insert(out.end(), bh, bh + bv::kBlockHeaderSize);
      out.insert(out.end(), blocks[k].begin(), blocks[k].end());
    }
    return out;
  }
};

void SetCounts(bv::HeaderImage& img, int inUse, int inFile, int first, int last, int freeHead) {
  img.set16(bv::hdr::kBlocksInUse, inUse);
  img.set16(bv::hdr::kBlocksInFile, inFile);
  img.set16(bv::hdr::kFirstBlock, first);
  img.set16(bv::hdr::kLastBlock, last);
  img.set16(bv::hdr::kFreeHead, freeHead);
  img.set16(bv::hdr::kHighestWritten, inFile);
}

int Version(Bytes& in) {
  int v = in.u8() % 8;
  return v < 5 ? bv::kNewFileVersion : v - 4;
}

// The B-tree over the data file's blocks: each level's entries name the
// smallest key, the block and the records below; the root stands alone.
void BuildTree(File& x, const File& data, const std::vector<std::size_t>& firstOf,
               const std::vector<std::size_t>& countOf, const std::vector<Record>& recs, Bytes& in) {
  int kl = data.img.keyLength();
  int ver = x.img.version();
  int per = x.img.recordsPerBlock();
  std::vector<Record> level;
  for (std::size_t b = 0; b < firstOf.size(); ++b) {
    Record e(recs[firstOf[b]].begin(), recs[firstOf[b]].begin() + kl);
    e.resize(static_cast<std::size_t>(x.img.recordSize()), 0);
    bv::SetEntryChild(e.data(), kl, static_cast<int>(b + 1));
    bv::SetEntryCount(e.data(), kl, ver, static_cast<std::uint32_t>(countOf[b]));
    level.push_back(e);
  }
  int levels = 0;
  int root = 0;
  while (true) {
    ++levels;
    if (static_cast<int>(level.size()) <= per || per < 2 || levels == bv::kMaxTreeLevels) {
      root = x.Add(level, 0, std::min(level.size(), static_cast<std::size_t>(per)));
      break;
    }
    int fill = std::max(2, in.Range(per));
    std::vector<Record> up;
    int first = static_cast<int>(x.blocks.size()) + 1;
    for (std::size_t i = 0; i < level.size(); i += static_cast<std::size_t>(fill)) {
      std::size_t n = std::min(level.size() - i, static_cast<std::size_t>(fill));
      int k = x.Add(level, i, n);
      Record e(level[i].begin(), level[i].begin() + kl);
      e.resize(level[i].size(), 0);
      std::uint32_t below = 0;
      for (std::size_t j = i; j < i + n; ++j) below += bv::EntryCount(level[j].data(), kl, ver);
      bv::SetEntryChild(e.data(), kl, k);
      bv::SetEntryCount(e.data(), kl, ver, below);
      up.push_back(e);
    }
    x.Chain(first, static_cast<int>(x.blocks.size()));
    level.swap(up);
  }
  int n = static_cast<int>(x.blocks.size());
  SetCounts(x.img, n, n, root, root, 0);
  x.img.set16(bv::hdr::kRootBlock, root);
  x.img.set8(bv::hdr::kLevels, levels);
}


// The files in the raw layout, while the data file's length fits its two bytes.
void Dump(const std::vector<std::uint8_t>& db, const std::vector<std::uint8_t>& bv, const std::uint8_t* data,
          std::size_t size) {
  if (!DumpFolder() || db.size() > 0xFFFF) return;
  std::string raw{static_cast<char>(db.size() & 0xFF), static_cast<char>(db.size() >> 8)};
  raw.append(db.begin(), db.end());
  raw.append(bv.begin(), bv.end());
  DumpGenerated(raw, data, size);
}

}  // namespace

void Poke(std::vector<std::uint8_t>& file, Choices& in) {
  if (file.empty()) return;
  std::size_t at = in.u8() & 1 ? static_cast<std::size_t>(in.u8() % 96)
                               : static_cast<std::size_t>(in.u16() | (in.u8() << 16));
  file[at % file.size()] = static_cast<std::uint8_t>(in.u8());
}

TableSeed LoadTables(bvtest::MemFs& fs, const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  int type = kTypes[in.u8() % 8];
  int kb = in.Range(4);
  int room = kb * 1024 - bv::kBlockHeaderSize;
  int want = in.Range(bv::kMaxFields);
  std::vector<std::uint16_t> types;
  int width = 0;
  while (static_cast<int>(types.size()) < want) {
    std::uint16_t t = FieldType(in);
    if (width + bv::TypeWidth(t) > room) {
      // The widest record the block holds: the last field takes what is left.
      if (bv::TypeClass(t) == bv::kClassAlpha && room - width >= 1)
        types.push_back(bv::MakeType(bv::kClassAlpha, room - width));
      break;
    }
    types.push_back(t);
    width += bv::TypeWidth(t);
  }
  if (types.empty()) types.push_back(bv::MakeType(bv::kClassAlpha, std::min(room, 255)));
  int fields = static_cast<int>(types.size());
  int keyFields = bv::IsKeyedFile(type) ? in.Range(fields) : 0;
  std::vector<std::string> names;
  for (int i = 0; i < fields; ++i) {
    std::string name(static_cast<std::size_t>(in.u8() % 26), ' ');
    for (char& c : name) c = static_cast<char>(in.u8() | 0x20);
    names.push_back(name.empty() ? "F" + std::to_string(i + 1) : name);
  }

  File db;
  db.img.InitData(type, names, types, keyFields);
  db.img.set8(bv::hdr::kBlockKB, kb);
  int version = Version(in);
  db.img.set8(bv::hdr::kVersion, version);
  int flags = in.u8();
  int changes = in.u8() % 255;
  db.img.set8(bv::hdr::kChangeCount, changes);
  db.img.set8(bv::hdr::kSecValidCount, changes);
  if (flags & 2) db.img.set32(bv::hdr::kCipherCode, static_cast<std::uint32_t>(in.u16() | 1));
  if (flags & 4) db.img.set8(bv::hdr::kWriteProtect, 1);
  if (flags & 16) db.img.set8(bv::hdr::kNoSecondary, 1);
  if (flags & 32) db.img.set8(bv::hdr::kSortId, in.u8());

  // Records: the input names each block's fill and each record's first bytes.
  int rs = db.img.recordSize();
  int per = db.img.recordsPerBlock();
  int planned = in.u8() % 4 == 0 ? 0 : in.Range(48);
  // Full blocks of tiny records stay few, so that a run stays quick.
  planned = std::min(planned, std::max(1, 8192 / per));
  std::vector<std::size_t> fills;
  std::vector<Record> recs;
  for (int b = 0; b < planned; ++b) {
    fills.push_back(static_cast<std::size_t>(in.Range(per)));
    for (std::size_t r = 0; r < fills.back(); ++r) {
      Record rec(static_cast<std::size_t>(rs));
      std::size_t i = recs.size();
      for (int j = 0; j < rs; ++j) rec[j] = static_cast<std::uint8_t>(0x20 + (i * 7 + j) % 90);
      for (int j = 0; j < std::min(rs, 3); ++j) rec[j] = static_cast<std::uint8_t>(1 + ((i >> (8 * (2 - j))) & 0x7F));
      for (int j = 0, n = std::min(rs, in.u8() % 9); j < n; ++j) rec[j] = static_cast<std::uint8_t>(in.u8());
      recs.push_back(rec);
    }
  }
  bool keyed = bv::IsKeyedFile(type);
  if (keyed && !(flags & 1)) {
    bv::KeyShape ks(db.img);
    int kl = ks.length();
    std::stable_sort(recs.begin(), recs.end(),
                     [&](const Record& a, const Record& b) { return ks.Compare(a.data(), b.data(), kl) < 0; });
    recs.erase(std::unique(recs.begin(), recs.end(),
                           [&](const Record& a, const Record& b) { return ks.Compare(a.data(), b.data(), kl) == 0; }),
               recs.end());
  }
  std::vector<std::size_t> firstOf, countOf;
  for (std::size_t at = 0, b = 0; at < recs.size(); ++b) {
    std::size_t n = std::min(recs.size() - at, b < fills.size() ? fills[b] : static_cast<std::size_t>(per));
    firstOf.push_back(at);
    countOf.push_back(n);
    db.Add(recs, at, n);
    at += n;
  }
  // An empty keyed table keeps one empty block, as the engine makes it.
  if (recs.empty() && (keyed || planned)) db.Add(recs, 0, 0);
  int inUse = static_cast<int>(db.blocks.size());
  db.Chain(1, inUse);
  int freeBlocks = in.u8() % 4;
  for (int f = 0; f < freeBlocks; ++f) db.Add(recs, 0, 0);
  for (int k = inUse + 1; k <= inUse + freeBlocks; ++k) {
    db.links[k - 1].prev = 0;
    db.links[k - 1].next = static_cast<std::uint16_t>(k < inUse + freeBlocks ? k + 1 : 0);
  }
  SetCounts(db.img, inUse, inUse + freeBlocks, inUse ? 1 : 0, inUse, freeBlocks ? inUse + 1 : 0);
  db.img.set32(bv::hdr::kRecordCount, static_cast<std::uint32_t>(recs.size()));

  std::vector<std::uint8_t> dbBytes, bvBytes;
  if (keyed) {
    File x;
    std::vector<std::uint16_t> keyTypes(types.begin(), types.begin() + keyFields);
    x.img.InitIndex(type == bv::kFileKeyed ? bv::kFilePrimaryIndex : bv::kFileSecondaryTree, keyTypes);
    int xkb = in.Range(4);
    while (xkb < 4 && xkb * 1024 - bv::kBlockHeaderSize < 2 * x.img.recordSize()) ++xkb;
    x.img.set8(bv::hdr::kBlockKB, xkb);
    x.img.set8(bv::hdr::kVersion, flags & 128 ? 1 + in.u8() % 4 : version);
    x.img.set8(bv::hdr::kSortId, db.img.u8(bv::hdr::kSortId));
    x.img.set8(bv::hdr::kIndexStamp, (changes + (flags & 8 ? 1 : 0)) % 255);
    if (recs.empty()) {
      x.Add(recs, 0, 0);
      SetCounts(x.img, 1, 1, 1, 1, 0);
    } else if (x.img.recordsPerBlock() >= 1) {
      BuildTree(x, db, firstOf, countOf, recs, in);
    }
    bvBytes = x.Bytes();
  }
  dbBytes = db.Bytes();
  for (int p = in.u8() % 4; p > 0; --p) Poke(in.u8() & 1 && keyed ? bvBytes : dbBytes, in);
  Dump(dbBytes, bvBytes, data, size);
  fs.Bytes("C:\\F.DB") = dbBytes;
  if (keyed) fs.Bytes("C:\\F.BV") = bvBytes;
  return {in.data(), in.size()};
}

}  // namespace fuzzin
