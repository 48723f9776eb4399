#include "links/dbase/dbt_memo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "links/dbase/dbf_convert.h"

namespace kw {

namespace {

constexpr unsigned char kEnd = 0x1A;
// A memo ends in two 0x1A bytes, as dBASE III writes them and as readers that
// look for the pair expect; readers here stop at the first.
constexpr std::size_t kEndBytes = 2;
// Blocks whose offsets fit the positive 32-bit range of the memo file's locks.
constexpr std::uint32_t kMaxBlock = 0x7FFFFFFFu / kDbtBlockSize - 1;
constexpr std::uint32_t kWholeFile = 0x7FFFFFFFu;

// The block number a memo field holds: 0 for blanks or 0, -1 for anything but
// digits between blanks, or a number past the largest block.
long FieldBlock(const unsigned char* p, int width) {
  int i = 0;
  while (i < width && p[i] == ' ') ++i;
  long v = 0;
  int digits = 0;
  for (; i < width && p[i] >= '0' && p[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (p[i] - '0');
    if (v > static_cast<long>(kMaxBlock)) return -1;
  }
  while (i < width && (p[i] == ' ' || p[i] == 0)) ++i;
  if (i < width) return -1;
  return v;
}

struct MemoField {
  DbfDataFile* file;
  unsigned char* bytes;
  int width;
};

bool FindField(DbfFieldRefT ref, MemoField* out) {
  DbfDataFile* f = OpenFileEntry(static_cast<Slot>(ref >> 16));
  int field = ref & 0xFFFF;
  if (!f || ref < 0 || field >= f->fieldCount) {
    DbfReportError(kDbfErrField);
    return false;
  }
  out->file = f;
  out->bytes = f->record + f->fields[field].offset;
  out->width = f->fields[field].width;
  return true;
}

bool OpenMemo(DbfDataFile* f) {
  if (f->memo != plat::kNoFile) return true;
  plat::FileHandle h = DbfOpenFile(DbtFileName(f->name).c_str(), kDbfOpenExisting);
  if (h == plat::kNoFile) return false;
  f->memo = h;
  f->memoBlockSize = kDbtBlockSize;
  return true;
}

}  // namespace

std::string DbtFileName(const char* dataFileName) {
  std::string s = dataFileName;
  std::size_t cut = s.find_last_of("\\/:");
  std::size_t dot = s.rfind('.');
  if (dot != std::string::npos && (cut == std::string::npos || dot > cut)) s.resize(dot);
  return s + ".DBT";
}

long DbtRead(DbfFieldRefT ref, char* buffer, std::size_t size) {
  MemoField m;
  if (!FindField(ref, &m)) return -1;
  long block = FieldBlock(m.bytes, m.width);
  if (block < 0) {
    DbfReportError(kDbfErrRead);
    return -1;
  }
  if (block == 0 || size == 0) return 0;
  // The copy below moves the field's file entry no more: keep what it needs.
  DbfDataFile* f = m.file;
  if (!OpenMemo(f)) return -1;
  plat::FileHandle h = f->memo;
  std::int64_t pos = static_cast<std::int64_t>(block) * kDbtBlockSize;
  std::size_t want = std::max<std::size_t>(size, 8);
  std::uint32_t lockLength = static_cast<std::uint32_t>(std::min<std::size_t>(want, kWholeFile - pos));
  if (DbfLockRange(h, static_cast<std::uint32_t>(pos), lockLength, true) != 0) return -1;
  std::vector<unsigned char> scratch;
  unsigned char* dst = reinterpret_cast<unsigned char*>(buffer);
  if (size < 8) {
    scratch.resize(8);
    dst = scratch.data();
  }
  long got = DbfReadAt(h, pos, dst, want);
  auto fail = [&](int code) {
    DbfUnlockRange(h, static_cast<std::uint32_t>(pos), lockLength);
    DbfReportError(code);
    return -1L;
  };
  if (got < 0) return fail(kDbfErrRead);
  std::size_t have = static_cast<std::size_t>(got);
  std::size_t room = size - 1;
  std::size_t len = 0;
  if (have < 8 || dst[0] != 0xFF || dst[1] != 0xFF) {
    std::size_t limit = std::min(have, room);
    while (len < limit && dst[len] != kEnd) ++len;
    if (dst != reinterpret_cast<unsigned char*>(buffer)) std::memcpy(buffer, dst, len);
  } else {
    std::uint32_t total = Get32(dst + 4);
    std::uint32_t offset = Get16(dst + 2);
    if (total > 32767) return fail(kDbfErrMemoLength);
    if (offset < 8 || offset > total) return fail(kDbfErrRead);
    std::size_t text = total - offset;
    std::size_t wanted = std::min(text, room);
    std::size_t inRead = have > offset ? have - offset : 0;
    len = std::min(inRead, wanted);
    std::memmove(buffer, dst + offset, len);
    if (len < wanted && have == want) {
      long more = DbfReadAt(h, pos + static_cast<std::int64_t>(have), buffer + len, wanted - len);
      if (more < 0) return fail(kDbfErrRead);
      len += static_cast<std::size_t>(more);
    }
  }
  DbfUnlockRange(h, static_cast<std::uint32_t>(pos), lockLength);
  buffer[len] = 0;
  return static_cast<long>(len);
}

long DbtWrite(DbfFieldRefT ref, const char* text, std::size_t n) {
  MemoField m;
  if (!FindField(ref, &m)) return -1;
  if (n == 0) {
    // An empty memo takes no block: the field says "no memo".
    std::memset(m.bytes, ' ', m.width);
    return 0;
  }
  DbfDataFile* f = m.file;
  if (!OpenMemo(f)) return -1;
  plat::FileHandle h = f->memo;
  if (DbfLockRange(h, 0, kWholeFile, true) != 0) return -1;
  auto fail = [&](int code) {
    DbfUnlockRange(h, 0, kWholeFile);
    DbfReportError(code);
    return -1L;
  };
  unsigned char head[8];
  if (DbfReadAt(h, 0, head, 4) != 4) return fail(kDbfErrRead);
  std::int64_t size = DbfFileSize(h);
  if (size < 0) return fail(kDbfErrRead);
  // The next free block, never below the file's own end: a memo never lands on
  // blocks that hold another one, nor on the header.
  std::uint64_t nextFree = std::max<std::uint64_t>(
      {Get32(head), 1, static_cast<std::uint64_t>((size + kDbtBlockSize - 1) / kDbtBlockSize)});
  long old = FieldBlock(m.bytes, m.width);
  std::uint64_t need = (n + kEndBytes + kDbtBlockSize - 1) / kDbtBlockSize;  // the text and its end
  std::uint64_t block = 0;
  if (old > 0 && static_cast<std::uint64_t>(old) < nextFree) {
    if (need == 1) {
      block = static_cast<std::uint64_t>(old);
    } else {
      // The old memo's room: its blocks up to the one holding its end.
      std::uint64_t room = 0;
      unsigned char buf[kDbtBlockSize];
      for (std::uint64_t b = static_cast<std::uint64_t>(old); b < nextFree && room < need; ++b) {
        long got = DbfReadAt(h, static_cast<std::int64_t>(b * kDbtBlockSize), buf, sizeof buf);
        if (got < 0) return fail(kDbfErrRead);
        if (room == 0 && got >= 8 && buf[0] == 0xFF && buf[1] == 0xFF) {
          // A memo with a block header says its own length.
          std::uint32_t total = Get32(buf + 4);
          room = total <= 32767 ? (total + kDbtBlockSize - 1) / kDbtBlockSize : 1;
          break;
        }
        ++room;
        if (got < static_cast<long>(sizeof buf) || std::memchr(buf, kEnd, static_cast<std::size_t>(got))) break;
      }
      if (room >= need) block = static_cast<std::uint64_t>(old);
    }
  }
  if (!block) {
    if (nextFree + need > kMaxBlock) return fail(kDbfErrWrite);
    block = nextFree;
    Put32(head, static_cast<std::uint32_t>(nextFree + need));
    head[4] = kEnd;
    if (DbfWriteAt(h, 0, head, 5) != 5) return fail(kDbfErrWrite);
  }
  std::vector<unsigned char> out(n + kEndBytes, kEnd);
  std::memcpy(out.data(), text, n);
  if (DbfWriteAt(h, static_cast<std::int64_t>(block * kDbtBlockSize), out.data(), out.size()) !=
      static_cast<long>(out.size()))
    return fail(kDbfErrWrite);
  DbfLongToText(static_cast<long>(block), reinterpret_cast<char*>(m.bytes), m.width);
  DbfUnlockRange(h, 0, kWholeFile);
  return static_cast<long>(n);
}

int DbtCreate(const char* dataFileName) {
  plat::FileHandle h = DbfOpenFile(DbtFileName(dataFileName).c_str(), kDbfOpenCreate);
  if (h == plat::kNoFile) return -1;
  unsigned char head[24] = {};
  Put32(head, 1);
  std::string base = DbfFileNamePart(dataFileName, false, false);
  std::memcpy(head + 8, base.data(), std::min<std::size_t>(base.size(), 8));
  Put16(head + 18, 0x0102);
  Put16(head + 20, kDbtBlockSize);
  long put = DbfWriteAt(h, 0, head, sizeof head);
  DbfCloseFile(h);
  if (put != static_cast<long>(sizeof head)) {
    DbfReportError(kDbfErrWrite);
    return -1;
  }
  return 0;
}

void DbtClose(DbfDataFile& file) {
  DbfCloseFile(file.memo);
  file.memo = plat::kNoFile;
}

}  // namespace kw
