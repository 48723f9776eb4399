/*
 * Checks a keyed table's data file and index by one depth-first walk from the root, then compares
 * what the walk gathered with the headers. The walk records the blocks of each level in the order
 * the tree reaches them, and those lists are what the sibling chains, the end blocks and the free
 * lists are tested against, so the walk has to succeed first. The first fault stops the run and
 * its text is the result. A separate function reads the records by the data chain alone, without
 * the tree.
 */
#include "tests/engine/tree_check.h"

#include <cstring>
#include <set>
#include <sstream>

#include "engine/block_records.h"
#include "engine/primary_index.h"

namespace bvtest {

using namespace bv;

namespace {

// An object is good for one run: haveLast, records and fault start from their initial values and
// are not reset by Run.
struct Checker {
  TableHeader* dh;
  TableHeader* ih;
  int kl;
  int ver;
  std::vector<std::vector<int>> levelBlocks;  // in key order, per level (0 = data)
  std::vector<std::uint8_t> lastKey;
  bool haveLast = false;
  std::uint64_t records = 0;
  std::ostringstream fault;
  int root = 0;

  // Keeps only the first text and returns false, so a caller can report a fault and leave in one
  // statement.
  bool Fail(const std::string& s) {
    if (fault.str().empty()) fault << s;
    return false;
  }

  // Half of a block's capacity, rounded up: 5 records per block give 4 / 2 + 1 = 3, and 6 give 5 /
  // 2 + 1 = 3.
  static int Threshold(const TableHeader* h) { return (h->img.recordsPerBlock() - 1) / 2 + 1; }

  // Walks the subtree of block b at level l; *first gets its smallest key, *count its records.
  bool Walk(int b, int l, std::vector<std::uint8_t>* first, std::uint64_t* count) {
    TableHeader* h = l == 0 ? dh : ih;
    BlockRef r;
    if (r.Get(h, b)) return Fail("block " + std::to_string(b) + " of level " + std::to_string(l) + " unreadable");
    levelBlocks[l].push_back(b);
    int n = r.count();
    if (n < 1) return Fail("empty block " + std::to_string(b) + " at level " + std::to_string(l));
    bool isRoot = l == static_cast<int>(levelBlocks.size()) - 1;
    // The root may hold fewer, and so may a data block that is the only one in use, since it has
    // no sibling to share records with.
    if (!isRoot && n < Threshold(h) && !(l == 0 && dh->img.blocksInUse() == 1))
      return Fail("under-full block " + std::to_string(b) + " at level " + std::to_string(l) + ": " +
                  std::to_string(n));
    first->assign(r.rec(0), r.rec(0) + kl);
    if (l == 0) {
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* k = r.rec(i);
        // lastKey outlives the call, so the first key of a leaf is also compared with the last key
        // of the leaf before it. An equal key fails too.
        if (haveLast && std::memcmp(lastKey.data(), k, kl) >= 0)
          return Fail("keys out of order in data block " + std::to_string(b));
        lastKey.assign(k, k + kl);
        haveLast = true;
      }
      *count = static_cast<std::uint64_t>(n);
      records += n;
      return true;
    }
    std::uint64_t total = 0;
    // Keys, child numbers and counts are copied out because the block is released before the
    // recursion and its records are not read afterwards.
    std::vector<std::vector<std::uint8_t>> entries;
    std::vector<std::pair<int, std::uint32_t>> kids;
    for (int i = 0; i < n; ++i) {
      entries.emplace_back(r.rec(i), r.rec(i) + kl);
      kids.emplace_back(EntryChild(r.rec(i), kl), EntryCount(r.rec(i), kl, ver));
    }
    r.Release();
    for (int i = 0; i < n; ++i) {
      if (i > 0 && std::memcmp(entries[i - 1].data(), entries[i].data(), kl) >= 0)
        return Fail("entries out of order in block " + std::to_string(b));
      std::vector<std::uint8_t> kf;
      std::uint64_t kc = 0;
      if (!Walk(kids[i].first, l - 1, &kf, &kc)) return false;
      if (kf != entries[i]) return Fail("entry " + std::to_string(i) + " of block " + std::to_string(b) +
                                        " does not hold its child's smallest key");
      if (kc != kids[i].second)
        return Fail("entry " + std::to_string(i) + " of block " + std::to_string(b) + " counts " +
                    std::to_string(kids[i].second) + ", child holds " + std::to_string(kc));
      total += kc;
    }
    *count = total;
    return true;
  }

  // The walk's order dictates the links: for blocks 4, 7, 2, block 7 must have prev 4 and next 2,
  // while 4 has prev 0 and 2 has next 0.
  bool CheckChain(TableHeader* h, const std::vector<int>& blocks, int l) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      BlockRef r;
      if (r.Get(h, blocks[i])) return Fail("chain block unreadable");
      BlockHeader bh = ReadBlockHeader(r.data());
      int prev = i ? blocks[i - 1] : 0;
      int next = i + 1 < blocks.size() ? blocks[i + 1] : 0;
      if (bh.prev != prev || bh.next != next)
        return Fail("level " + std::to_string(l) + " chain broken at block " + std::to_string(blocks[i]));
    }
    return true;
  }

  bool CheckFreeList(TableHeader* h, const std::set<int>& used) {
    int expect = h->img.blocksInFile() - h->img.blocksInUse();
    int n = 0;
    std::set<int> seen;
    for (int k = h->img.freeHead(); k; ++n) {
      // Either test ends a circular list: a repeated block fails the insert, and a list longer
      // than expected fails the count.
      if (n > expect || !seen.insert(k).second) return Fail("free list too long or circular");
      if (used.count(k)) return Fail("block " + std::to_string(k) + " both free and in use");
      BlockRef r;
      if (r.Get(h, k)) return Fail("free block unreadable");
      k = ReadBlockHeader(r.data()).next;
    }
    if (n != expect) return Fail("free list holds " + std::to_string(n) + ", header says " + std::to_string(expect));
    return true;
  }

  bool Run() {
    ih = dh->index;
    if (!ih) return Fail("no index header");
    kl = dh->img.keyLength();
    ver = ih->img.version();
    int levels = ih->img.u8(hdr::kLevels);
    root = ih->img.u16(hdr::kRootBlock);
    // With no levels there is nothing to walk, yet each file still keeps one block in use, and
    // both must hold no records.
    if (levels == 0) {
      if (dh->img.recordCount() != 0) return Fail("empty tree over records");
      if (dh->img.blocksInUse() != 1 || ih->img.blocksInUse() != 1)
        return Fail("empty tree keeps more than one block");
      BlockRef r;
      if (r.Get(ih, root) || r.count() != 0) return Fail("empty tree's root is not an empty block");
      BlockRef d;
      if (d.Get(dh, dh->img.firstBlock()) || d.count() != 0) return Fail("empty tree's data block holds records");
      return CheckFreeList(dh, {dh->img.firstBlock()}) && CheckFreeList(ih, {root});
    }
    levelBlocks.assign(levels + 1, {});
    std::vector<std::uint8_t> first;
    std::uint64_t count = 0;
    if (!Walk(root, levels, &first, &count)) return false;
    // count is summed up through the index entries, records is counted in the leaves; both must
    // match the header.
    if (count != dh->img.recordCount() || records != count)
      return Fail("tree counts " + std::to_string(count) + ", header " + std::to_string(dh->img.recordCount()));
    if (levelBlocks[levels].size() != 1) return Fail("more than one root");
    std::set<int> dataUsed, indexUsed;
    for (int l = 0; l <= levels; ++l) {
      TableHeader* h = l == 0 ? dh : ih;
      if (!CheckChain(h, levelBlocks[l], l)) return false;
      // indexUsed spans all index levels, so a block shared by two levels is caught as well.
      for (int b : levelBlocks[l])
        if (!(l == 0 ? dataUsed : indexUsed).insert(b).second) return Fail("block reached twice");
    }
    const std::vector<int>& leaves = levelBlocks[0];
    if (leaves.front() != dh->img.firstBlock() || leaves.back() != dh->img.lastBlock())
      return Fail("data chain ends are not the tree's first and last leaves");
    // Every tree block is distinct by now, so equal numbers leave no used block outside the tree.
    // With 10 blocks in the file and 7 in use, the free list must then hold exactly 3.
    if (static_cast<int>(dataUsed.size()) != dh->img.blocksInUse())
      return Fail("data file has blocks in use outside the tree");
    if (static_cast<int>(indexUsed.size()) != ih->img.blocksInUse())
      return Fail("index file has blocks in use outside the tree");
    if (ih->img.firstBlock() != root || ih->img.lastBlock() != root) return Fail("index chain ends are not the root");
    return CheckFreeList(dh, dataUsed) && CheckFreeList(ih, indexUsed);
  }
};

}  // namespace

std::string CheckTree(TableHeader* data) {
  Checker c;
  c.dh = data;
  // The result of Run can be dropped because every false return has gone through Fail and left a
  // text.
  c.Run();
  return c.fault.str();
}

std::vector<std::vector<std::uint8_t>> ChainRecords(TableHeader* data) {
  std::vector<std::vector<std::uint8_t>> out;
  int rs = data->img.recordSize();
  int guard = data->img.blocksInUse();
  // The guard ends a circular chain: with 3 blocks in use at most 4 are read. An unreadable block
  // also ends the loop, and the records gathered so far are returned.
  for (int k = data->img.firstBlock(); k && guard-- >= 0;) {
    BlockRef r;
    if (r.Get(data, k)) break;
    for (int i = 0; i < r.count(); ++i) out.emplace_back(r.rec(i), r.rec(i) + rs);
    k = ReadBlockHeader(r.data()).next;
  }
  return out;
}

}  // namespace bvtest
