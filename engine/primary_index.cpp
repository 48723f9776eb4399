#include "engine/primary_index.h"

#include <cstring>

#include "engine/block_cache.h"
#include "engine/block_records.h"
#include "engine/field_codec.h"
#include "engine/sort_order.h"

namespace bv {

namespace {

constexpr int kMaxEntry = kMaxKeyLength + 6;

int Damage(const TableHeader* h) { return CorruptCodeFor(h->img.fileType()); }

// A 16-bit word stored as a short: XOR 0x8000, high byte first.
inline std::uint16_t GetShortWord(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(((p[0] << 8) | p[1]) ^ 0x8000);
}
inline void PutShortWord(std::uint8_t* p, std::uint32_t v) {
  std::uint16_t u = static_cast<std::uint16_t>((v & 0xFFFF) ^ 0x8000);
  p[0] = static_cast<std::uint8_t>(u >> 8);
  p[1] = static_cast<std::uint8_t>(u);
}

int Levels(const TableHeader* ih) { return ih->img.u8(hdr::kLevels); }
int Root(const TableHeader* ih) { return ih->img.u16(hdr::kRootBlock); }
int PerBlock(const TableHeader* h) { return h->img.recordsPerBlock(); }

// The chain ends of a B-tree file name its root: each level is a chain of its
// own, so the file's one pair of ends can only point into the tree.
void NameRootAsEnds(TableHeader* ih) {
  int root = Root(ih);
  if (ih->img.firstBlock() != root || ih->img.lastBlock() != root) {
    ih->img.set16(hdr::kFirstBlock, root);
    ih->img.set16(hdr::kLastBlock, root);
    ih->changed = true;
  }
}

// Blocks a file can still hand out: its free list and the numbers below 65536.
int BlocksAvailable(const TableHeader* h) {
  return (h->img.blocksInFile() - h->img.blocksInUse()) + (65535 - h->img.blocksInFile());
}

std::uint32_t SumCounts(const std::uint8_t* block, int recordSize, int keyLength, int version, int from, int to) {
  std::uint32_t sum = 0;
  for (int i = from; i < to; ++i) sum += EntryCount(BlockRecord(const_cast<std::uint8_t*>(block), recordSize, i),
                                                    keyLength, version);
  return sum;
}

// The cursor lets go of its block, so that the next block it is given stands
// alone, outside every chain.
void LetGo(TableCursor* c) {
  if (c->block) Cache().Unpin(c->slot);
  c->block = 0;
  c->slot = -1;
}

// Frees a block that is in no chain (a root that gave way to its only child).
int FreeLoneBlock(TableHeader* h, int k) {
  BlockRef b;
  int rc = b.Get(h, k);
  if (rc) return rc;
  BlockHeader bh = ReadBlockHeader(b.data());
  bh.next = static_cast<std::uint16_t>(h->img.freeHead());
  bh.prev = 0;
  WriteBlockHeader(b.data(), bh);
  b.Changed();
  h->img.set16(hdr::kFreeHead, k);
  h->img.set16(hdr::kBlocksInUse, h->img.blocksInUse() - 1);
  h->changed = true;
  return 0;
}

struct Step {
  int block = 0;
  int idx = 0;
  int count = 0;         // entries in the block
  bool newSmallest = false;  // the key is below every key of the block
};

// The descent shared by find, insert and delete: path[l] for l = levels..1,
// the data block, and the records passed over before it.
struct Descent {
  Step path[kMaxTreeLevels + 1];
  int levels = 0;
  int dataBlock = 0;
  std::int32_t before = 0;
  bool below = false;  // the key is below every key of the tree
};

int Descend(TableCursor* dc, const KeyShape& ks, const std::uint8_t* key, int len, Descent* d) {
  TableHeader* ih = dc->header->index;
  TableCursor* ic = dc->indexCursor;
  int kl = ks.length();
  int irs = ih->img.recordSize();
  int ver = ih->img.version();
  d->levels = Levels(ih);
  if (d->levels > kMaxTreeLevels) return Damage(ih);
  std::int64_t before = 0;
  d->before = 0;
  d->below = false;
  int blk = Root(ih);
  // The records below the block: the file's count for the root, then the
  // count of the entry taken in the block above.
  std::uint32_t below = dc->header->img.recordCount();
  for (int l = d->levels; l >= 1; --l) {
    int rc = CursorFetch(ic, blk, false);
    if (rc) return rc;
    const std::uint8_t* b = ic->blockData();
    int n = BlockCount(b, irs);
    if (n < 1) return Damage(ih);
    bool eq;
    int i = BlockSearch(b, irs, ks, key, len, &eq);
    Step& s = d->path[l];
    s.block = blk;
    s.count = n;
    s.newSmallest = i < 0;
    if (i < 0) {
      if (l == d->levels) d->below = true;
      i = 0;
    }
    s.idx = i;
    // The records passed over, counted from whichever end of the block is nearer.
    // (Files of version 1 keep only the low 16 bits: counted from the left.)
    std::uint32_t passed = i <= n / 2 || ver < 2 ? SumCounts(b, irs, kl, ver, 0, i)
                                                 : below - SumCounts(b, irs, kl, ver, i, n);
    before += passed;
    const std::uint8_t* e = BlockRecord(const_cast<std::uint8_t*>(b), irs, i);
    below = EntryCount(e, kl, ver);
    blk = EntryChild(e, kl);
  }
  // Counts that pass over more records than the file holds do not hold together.
  if (before > static_cast<std::int64_t>(dc->header->img.recordCount()) || before > INT32_MAX - 65536)
    return Damage(ih);
  d->before = static_cast<std::int32_t>(before);
  d->dataBlock = blk;
  return 0;
}

// Inserts rec at place pos of the full block the cursor holds: a new block
// after it takes the upper part. *entry gets the new block's entry for the
// level above; *inNew and *at tell where rec went.
int SplitInsert(TableCursor* c, int pos, const std::uint8_t* rec, bool isIndex, int keyLength, int version,
                std::uint8_t* entry, bool* inNew, int* at) {
  int rs = c->recordSize;
  int so = c->slot;
  int oldBlock = c->block;
  std::uint8_t* ob = Cache().Address(so);
  int n = BlockCount(ob, rs);
  Cache().Pin(so);
  int rc = CursorNewBlockAfter(c);
  if (rc) {
    Cache().Unpin(so);
    return rc;
  }
  std::uint8_t* nb = c->blockData();
  // A free list that hands out a block in use (a damaged file) gives the same block back.
  if (c->block == oldBlock || BlockCount(ob, rs) != n || BlockCount(nb, rs) != 0) {
    Cache().Unpin(so);
    return Damage(c->header);
  }
  int keep = n - (n - 1) / 2;
  if (pos >= keep) {
    BlockMoveTail(ob, nb, rs, n - keep);
    BlockInsert(nb, rs, pos - keep, rec);
    *inNew = true;
    *at = pos - keep;
  } else {
    BlockMoveTail(ob, nb, rs, n - keep + 1);
    BlockInsert(ob, rs, pos, rec);
    *inNew = false;
    *at = pos;
  }
  Cache().MarkDirty(so);
  Cache().MarkDirty(c->slot);
  std::memcpy(entry, BlockRecord(nb, rs, 0), keyLength);
  SetEntryChild(entry, keyLength, c->block);
  int nn = BlockCount(nb, rs);
  SetEntryCount(entry, keyLength, version,
                isIndex ? SumCounts(nb, rs, keyLength, version, 0, nn) : static_cast<std::uint32_t>(nn));
  Cache().Unpin(so);
  return 0;
}

int InsertIntoEmpty(TableCursor* dc, const std::uint8_t* rec, TreeChange* change) {
  TableHeader* dh = dc->header;
  TableHeader* ih = dh->index;
  TableCursor* ic = dc->indexCursor;
  int kl = dc->keyLength;
  // The data block still in the chain takes the record, whatever its number.
  int rc = CursorFetch(dc, dh->img.firstBlock(), false);
  if (rc) return rc;
  if (BlockCount(dc->blockData(), dc->recordSize) != 0 || dh->img.recordCount() != 0) return Damage(ih);
  rc = CursorFetch(ic, Root(ih), false);
  if (rc) return rc;
  if (BlockCount(ic->blockData(), ic->recordSize) != 0) return Damage(ih);
  std::uint8_t entry[kMaxEntry];
  std::memcpy(entry, rec, kl);
  SetEntryChild(entry, kl, dc->block);
  SetEntryCount(entry, kl, ih->img.version(), 1);
  BlockInsert(ic->blockData(), ic->recordSize, 0, entry);
  CursorMarkChanged(ic);
  BlockInsert(dc->blockData(), dc->recordSize, 0, rec);
  CursorMarkChanged(dc);
  ih->img.set8(hdr::kLevels, 1);
  ih->changed = true;
  NameRootAsEnds(ih);
  dh->img.set32(hdr::kRecordCount, 1);
  dh->changed = true;
  dc->cur = 0;
  dc->number = 1;
  if (change) change->Add(dc->block);
  return 0;
}

}  // namespace

KeyShape::KeyShape(const HeaderImage& data)
    : KeyShape(data, 1, IsIndexFile(data.fileType()) ? data.fieldCount() : data.keyFields()) {}

KeyShape::KeyShape(const HeaderImage& data, int first, int count) {
  fields_ = count;
  length_ = 0;
  for (int i = 0; i < count; ++i) {
    types_[i] = data.fieldType(first + i);
    length_ += TypeWidth(types_[i]);
  }
}

int KeyShape::Compare(const std::uint8_t* a, const std::uint8_t* b, int len) const {
  return KeyCompare(types_, fields_, a, b, static_cast<std::size_t>(len));
}

int EntryChild(const std::uint8_t* entry, int keyLength) { return GetShortWord(entry + keyLength); }

void SetEntryChild(std::uint8_t* entry, int keyLength, int child) {
  PutShortWord(entry + keyLength, static_cast<std::uint32_t>(child));
}

std::uint32_t EntryCount(const std::uint8_t* entry, int keyLength, int version) {
  std::uint32_t low = GetShortWord(entry + keyLength + 2);
  if (version < 2) return low;
  return low | (static_cast<std::uint32_t>(GetShortWord(entry + keyLength + 4)) << 16);
}

void SetEntryCount(std::uint8_t* entry, int keyLength, int version, std::uint32_t count) {
  PutShortWord(entry + keyLength + 2, count);
  if (version >= 2) PutShortWord(entry + keyLength + 4, count >> 16);
}

int BlockSearch(const std::uint8_t* block, int recordSize, const KeyShape& keys, const std::uint8_t* key, int len,
                bool* equal) {
  *equal = false;
  int n = BlockCount(block, recordSize);
  if (n <= 0) return -1;
  auto rec = [&](int i) { return block + kBlockHeaderSize + i * recordSize; };
  int c = keys.Compare(rec(0), key, len);
  if (c > 0) return -1;
  if (c == 0) {
    *equal = true;
    return 0;
  }
  if (keys.Compare(rec(n - 1), key, len) < 0) return n - 1;
  int lo = 0, hi = n - 1;  // rec(lo) < key <= rec(hi)
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    if (keys.Compare(rec(mid), key, len) < 0) lo = mid;
    else hi = mid;
  }
  if (keys.Compare(rec(hi), key, len) == 0) {
    *equal = true;
    return hi;
  }
  return lo;
}

namespace {

// A key shorter than the file's keys stands for the smallest key it begins:
// it is padded with zero bytes.
const std::uint8_t* FullKey(const KeyShape& ks, const std::uint8_t* key, int len, std::uint8_t* buf) {
  if (len >= ks.length()) return key;
  std::memcpy(buf, key, len);
  std::memset(buf + len, 0, ks.length() - len);
  return buf;
}

}  // namespace

int TreeLevels(const TableCursor* dc) { return dc->header->index ? Levels(dc->header->index) : 0; }

int IndexFind(TableCursor* dc, const std::uint8_t* key, int len, bool* found, bool* equal) {
  *found = *equal = false;
  if (!dc->header->index || !dc->indexCursor) return kErrNoCursor;
  if (TreeLevels(dc) == 0) return 0;
  KeyShape ks(dc->header->img);
  std::uint8_t buf[kMaxEntry];
  key = FullKey(ks, key, len, buf);
  Descent d;
  int rc = Descend(dc, ks, key, ks.length(), &d);
  if (rc || d.below) return rc;
  rc = CursorFetch(dc, d.dataBlock, false);
  if (rc) return rc;
  int j = BlockSearch(dc->blockData(), dc->recordSize, ks, key, ks.length(), equal);
  if (j < 0) return 0;
  dc->cur = j * dc->recordSize;
  dc->number = d.before + 1 + j;
  *found = true;
  return 0;
}

int IndexFindBlock(TableCursor* dc, const std::uint8_t* key, int len) {
  if (!dc->header->index || !dc->indexCursor) return kErrNoCursor;
  if (TreeLevels(dc) == 0) return CursorToEnd(dc);
  KeyShape ks(dc->header->img);
  std::uint8_t buf[kMaxEntry];
  key = FullKey(ks, key, len, buf);
  Descent d;
  int rc = Descend(dc, ks, key, ks.length(), &d);
  if (rc) return rc;
  rc = CursorFetch(dc, d.dataBlock, false);
  if (rc) return rc;
  dc->number = d.before + 1;
  return 0;
}

int IndexGoTo(TableCursor* dc, std::int32_t n) {
  TableHeader* ih = dc->header->index;
  TableCursor* ic = dc->indexCursor;
  if (!ih || !ic) return kErrNoCursor;
  std::uint32_t count = dc->header->img.recordCount();
  if (n < 1 || static_cast<std::uint32_t>(n) > count + 1) return kErrOutOfRange;
  if (static_cast<std::uint32_t>(n) == count + 1) return CursorToEnd(dc);
  int levels = Levels(ih);
  if (levels < 1 || levels > kMaxTreeLevels) return Damage(ih);
  int kl = dc->keyLength, irs = ih->img.recordSize(), ver = ih->img.version();
  std::uint32_t left = static_cast<std::uint32_t>(n);
  int blk = Root(ih);
  for (int l = levels; l >= 1; --l) {
    int rc = CursorFetch(ic, blk, false);
    if (rc) return rc;
    std::uint8_t* b = ic->blockData();
    int entries = BlockCount(b, irs);
    int i = 0;
    for (; i < entries; ++i) {
      std::uint32_t c = EntryCount(BlockRecord(b, irs, i), kl, ver);
      if (left <= c) break;
      left -= c;
    }
    if (i == entries) return Damage(ih);
    blk = EntryChild(BlockRecord(b, irs, i), kl);
  }
  int rc = CursorFetch(dc, blk, false);
  if (rc) return rc;
  if (left < 1 || static_cast<int>(left) > BlockCount(dc->blockData(), dc->recordSize)) return Damage(ih);
  dc->cur = static_cast<int>(left - 1) * dc->recordSize;
  dc->number = n;
  return 0;
}

int IndexInsert(TableCursor* dc, const std::uint8_t* rec, const ReplaceHook* hook, bool* replaced,
                TreeChange* change) {
  *replaced = false;
  TableHeader* dh = dc->header;
  TableHeader* ih = dh->index;
  TableCursor* ic = dc->indexCursor;
  if (!ih || !ic) return kErrNoCursor;
  if (Levels(ih) == 0) return InsertIntoEmpty(dc, rec, change);
  KeyShape ks(dh->img);
  int kl = ks.length();
  int irs = ih->img.recordSize(), ver = ih->img.version(), drs = dc->recordSize;
  Descent d;
  int rc = Descend(dc, ks, rec, kl, &d);
  if (rc) return rc;
  rc = CursorFetch(dc, d.dataBlock, false);
  if (rc) return rc;
  bool eq;
  int n = BlockCount(dc->blockData(), drs);
  int j = BlockSearch(dc->blockData(), drs, ks, rec, kl, &eq);
  if (eq) {
    if (hook && hook->before) {
      rc = hook->before(hook->ctx, BlockRecord(dc->blockData(), drs, j), rec);
      if (rc) return rc;
      // The upkeep may have moved the cursor's block in the cache; it still holds it.
    }
    std::memcpy(BlockRecord(dc->blockData(), drs, j), rec, drs);
    CursorMarkChanged(dc);
    dc->cur = j * drs;
    dc->number = d.before + 1 + j;
    *replaced = true;
    return 0;
  }
  int pos = j + 1;
  // Everything a split can need is counted first, so that a full file
  // refuses the record before anything has changed.
  if (n >= PerBlock(dh)) {
    int indexBlocks = 0;
    int l = 1;
    while (l <= d.levels && d.path[l].count >= PerBlock(ih)) ++indexBlocks, ++l;
    if (l > d.levels) ++indexBlocks;  // a new root
    if (BlocksAvailable(dh) < 1 || BlocksAvailable(ih) < indexBlocks) return kErrTableFull;
  }
  std::uint8_t entry[kMaxEntry];
  bool split = false;
  int recBlock = dc->block, recAt = pos;
  if (n < PerBlock(dh)) {
    BlockInsert(dc->blockData(), drs, pos, rec);
    CursorMarkChanged(dc);
  } else {
    int oldBlock = dc->block;
    bool inNew;
    rc = SplitInsert(dc, pos, rec, false, kl, ver, entry, &inNew, &recAt);
    if (rc) return rc;
    recBlock = inNew ? dc->block : oldBlock;
    split = true;
    if (change) {
      change->Add(oldBlock);
      change->Add(dc->block);
    }
  }
  if (change) change->Add(recBlock);
  dh->img.set32(hdr::kRecordCount, dh->img.recordCount() + 1);
  dh->changed = true;
  for (int l = 1; l <= d.levels; ++l) {
    const Step& s = d.path[l];
    rc = CursorFetch(ic, s.block, false);
    if (rc) return rc;
    std::uint8_t* b = ic->blockData();
    // The block is as the descent found it, unless a damaged free list handed it out meanwhile.
    if (BlockCount(b, irs) != s.count || s.idx >= s.count) return Damage(ih);
    std::uint8_t* e = BlockRecord(b, irs, s.idx);
    if (s.newSmallest) std::memcpy(e, rec, kl);
    std::uint32_t c = EntryCount(e, kl, ver) + 1;
    if (split) {
      c -= EntryCount(entry, kl, ver);
      SetEntryCount(e, kl, ver, c);
      if (BlockCount(b, irs) < PerBlock(ih)) {
        BlockInsert(b, irs, s.idx + 1, entry);
        split = false;
      } else {
        std::uint8_t up[kMaxEntry];
        bool inNew;
        int at;
        rc = SplitInsert(ic, s.idx + 1, entry, true, kl, ver, up, &inNew, &at);
        if (rc) return rc;
        std::memcpy(entry, up, irs);
      }
    } else {
      SetEntryCount(e, kl, ver, c);
    }
    CursorMarkChanged(ic);
  }
  if (split) {
    // The root split: a new root above the old one and its new sibling.
    int oldRoot = Root(ih);
    std::uint8_t first[kMaxEntry];
    {
      BlockRef r;
      rc = r.Get(ih, oldRoot);
      if (rc) return rc;
      std::memcpy(first, r.rec(0), kl);
      SetEntryChild(first, kl, oldRoot);
      SetEntryCount(first, kl, ver, SumCounts(r.data(), irs, kl, ver, 0, r.count()));
    }
    LetGo(ic);
    rc = CursorNewBlockAfter(ic);
    if (rc) return rc;
    if (ic->block == oldRoot || BlockCount(ic->blockData(), irs) != 0) return Damage(ih);
    BlockInsert(ic->blockData(), irs, 0, first);
    BlockInsert(ic->blockData(), irs, 1, entry);
    CursorMarkChanged(ic);
    ih->img.set16(hdr::kRootBlock, ic->block);
    ih->img.set8(hdr::kLevels, Levels(ih) + 1);
    ih->changed = true;
  }
  NameRootAsEnds(ih);
  rc = CursorFetch(dc, recBlock, false);
  if (rc) return rc;
  dc->cur = recAt * drs;
  dc->number = d.before + pos + 1;
  return 0;
}

int IndexDelete(TableCursor* dc, const std::uint8_t* key, bool* found, TreeChange* change) {
  *found = false;
  TableHeader* dh = dc->header;
  TableHeader* ih = dh->index;
  TableCursor* ic = dc->indexCursor;
  if (!ih || !ic) return kErrNoCursor;
  if (Levels(ih) == 0) return 0;
  KeyShape ks(dh->img);
  int kl = ks.length();
  int irs = ih->img.recordSize(), ver = ih->img.version();
  Descent d;
  int rc = Descend(dc, ks, key, kl, &d);
  if (rc || d.below) return rc;
  BlockRef child, parent, sib;
  rc = child.Get(dh, d.dataBlock);
  if (rc) return rc;
  bool eq;
  int j = BlockSearch(child.data(), dc->recordSize, ks, key, kl, &eq);
  if (!eq) return 0;
  *found = true;
  std::int32_t number = d.before + 1 + j;
  // The cursors let go of their blocks: the balancing below holds at most
  // three. Until dc stands somewhere again it must be found again.
  LetGo(dc);
  LetGo(ic);
  dc->invalid = true;
  BlockRemove(child.data(), dc->recordSize, j);
  child.Changed();
  if (change) change->Add(child.block());
  dh->img.set32(hdr::kRecordCount, dh->img.recordCount() - 1);
  dh->changed = true;

  for (int l = 0; l < d.levels; ++l) {
    TableHeader* ch = l == 0 ? dh : ih;
    TableCursor* cc = l == 0 ? dc : ic;
    int crs = ch->img.recordSize();
    int per = PerBlock(ch);
    const Step& ps = d.path[l + 1];
    rc = parent.Get(ih, ps.block);
    if (rc) return rc;
    int e = ps.idx;
    // A block that turns up at two levels (a damaged tree) may have lost the entry.
    if (e >= parent.count()) return Damage(ih);
    std::uint8_t* pe = parent.rec(e);
    SetEntryCount(pe, kl, ver, EntryCount(pe, kl, ver) - 1);
    if (child.count() > 0) std::memcpy(pe, child.rec(0), kl);
    parent.Changed();
    BlockHeader bh = ReadBlockHeader(child.data());
    bool underfull = bh.lastOffset < ((per - 1) / 2) * crs;
    if (underfull && (bh.prev || bh.next) && parent.count() >= 2) {
      int s = e > 0 ? e - 1 : e + 1;
      if (s >= parent.count()) return Damage(ih);
      rc = sib.Get(ch, EntryChild(parent.rec(s), kl));
      if (rc) return rc;
      BlockRef& L = s < e ? sib : child;
      BlockRef& R = s < e ? child : sib;
      int le = s < e ? s : e, re = le + 1;
      int nl = L.count(), nr = R.count();
      bool isIndex = l > 0;
      if (change && !isIndex) {
        change->Add(L.block());
        change->Add(R.block());
      }
      // Siblings under one parent are neighbours in their level's chain.
      if (ReadBlockHeader(L.data()).next != R.block() || ReadBlockHeader(R.data()).prev != L.block())
        return Damage(ch);
      if (nl + nr <= per) {
        // Everything of the right block moves into the left one; the right goes.
        BlockMoveHead(R.data(), L.data(), crs, nr);
        L.Changed();
        R.Changed();
        std::uint8_t* lent = parent.rec(le);
        SetEntryCount(lent, kl, ver, EntryCount(lent, kl, ver) + EntryCount(parent.rec(re), kl, ver));
        if (nl == 0 && nr > 0) std::memcpy(lent, L.rec(0), kl);
        int rb = R.block();
        R.Release();
        rc = CursorFetch(cc, rb, false);
        if (rc) return rc;
        rc = CursorFreeBlock(cc);
        if (rc) return rc;
        LetGo(cc);
        BlockRemove(parent.data(), irs, re);
      } else {
        // Half the difference moves from the fuller block to the emptier one.
        int move = (nl > nr ? nl - nr : nr - nl) / 2;
        std::uint32_t moved;
        if (nl > nr) {
          moved = isIndex ? SumCounts(L.data(), crs, kl, ver, nl - move, nl) : static_cast<std::uint32_t>(move);
          BlockMoveTail(L.data(), R.data(), crs, move);
        } else {
          moved = isIndex ? SumCounts(R.data(), crs, kl, ver, 0, move) : static_cast<std::uint32_t>(move);
          BlockMoveHead(R.data(), L.data(), crs, move);
        }
        L.Changed();
        R.Changed();
        std::uint8_t* lent = parent.rec(le);
        std::uint8_t* rent = parent.rec(re);
        std::uint32_t lc = EntryCount(lent, kl, ver), rcnt = EntryCount(rent, kl, ver);
        if (nl > nr) lc -= moved, rcnt += moved;
        else lc += moved, rcnt -= moved;
        SetEntryCount(lent, kl, ver, lc);
        SetEntryCount(rent, kl, ver, rcnt);
        std::memcpy(lent, L.rec(0), kl);
        std::memcpy(rent, R.rec(0), kl);
      }
      parent.Changed();
      sib.Release();
    }
    // One level up: the parent becomes the child.
    rc = child.Get(ih, ps.block);
    if (rc) return rc;
  }
  child.Release();
  parent.Release();

  // A root with a single entry above other levels gives way to its child.
  while (Levels(ih) > 1) {
    BlockRef r;
    rc = r.Get(ih, Root(ih));
    if (rc) return rc;
    if (r.count() != 1) break;
    int only = EntryChild(r.rec(0), kl);
    int old = r.block();
    r.Release();
    rc = FreeLoneBlock(ih, old);
    if (rc) return rc;
    ih->img.set16(hdr::kRootBlock, only);
    ih->img.set8(hdr::kLevels, Levels(ih) - 1);
    ih->changed = true;
  }
  if (dh->img.recordCount() == 0) {
    BlockRef r;
    rc = r.Get(ih, Root(ih));
    if (rc) return rc;
    BlockSetCount(r.data(), irs, 0);
    r.Changed();
    ih->img.set8(hdr::kLevels, 0);
    ih->changed = true;
  }
  NameRootAsEnds(ih);
  rc = static_cast<std::uint32_t>(number) > dh->img.recordCount() ? CursorToEnd(dc) : IndexGoTo(dc, number);
  if (rc == 0) dc->invalid = false;
  return rc;
}

}  // namespace bv
