/*
 * Keeps a table in one file: a 1024-byte header, then equal-sized slots with a live mark, a
 * version and the record. A TableFile holds a copy of the slots in memory; Lock compares a change
 * counter in the header with the one it last saw and reloads when they differ, and WriteSlot
 * raises it. Reads and writes of slots therefore belong between Lock and Unlock. Byte-range locks
 * far out in the file serve both the file lock and the record locks. The key functions at the end
 * cut key values out of records and order them by segment type.
 */
#include "links/btrieve/le_bytes.h"
#include "links/btrieve/standin/table_file.h"

#include <algorithm>
#include <cstring>

namespace btrsi {
namespace {

constexpr char kMagic[8] = {'K', 'W', 'B', 'T', 'R', 'V', '0', '1'};
constexpr std::size_t kHeaderSize = 1024;
// One live byte and a 4-byte version stand before each record.
constexpr std::size_t kSlotHead = 5;
// The change counter and slot count take bytes 12 to 19. The owner part takes 1 + 8 + 32 = 41
// bytes, from 20 up to 61. Segment entries are 8 bytes each, so (1024 - 336) / 8 = 86 fit before
// the slots begin.
constexpr std::size_t kOffCounter = 12, kOffOwner = 20, kOffAcs = 61, kOffSegments = 336;
// The file lock is the byte at this offset, and record n's lock the byte 16 + n after it. In a
// file smaller than this, the locks do not touch stored data.
constexpr std::uint64_t kLockBase = std::uint64_t(1) << 40;
// With a 5 ms pause, 400 tries give up after about 2 seconds.
constexpr int kLockTries = 400;
constexpr std::uint32_t kLockPauseMs = 5;

using btr::Get16;
using btr::Get32;
using btr::Put16;
using btr::Put32;

plat::Env* E() { return plat::CurrentEnv(); }

// Counter and slot count stay 0 from the memset, which suits a new, empty table. On a table with
// records this would drop its slots, so WriteOwner writes just its own bytes.
void EncodeHeader(const FileHeader& h, std::uint8_t* out) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kMagic, sizeof kMagic);
  Put16(out + 8, h.recordLength);
  Put16(out + 10, std::uint16_t(h.segments.size()));
  out[kOffOwner] = h.ownerMode;
  std::memcpy(out + kOffOwner + 1, h.ownerSalt, kOwnerSaltSize);
  std::memcpy(out + kOffOwner + 1 + kOwnerSaltSize, h.ownerDigest, kOwnerDigestSize);
  out[kOffAcs] = h.hasAltSequence;
  std::memcpy(out + kOffAcs + 1, h.altSequence, btr::kAltSequenceSize);
  for (std::size_t i = 0; i < h.segments.size(); ++i) {
    std::uint8_t* p = out + kOffSegments + 8 * i;
    Put16(p, h.segments[i].offset);
    Put16(p + 2, h.segments[i].length);
    Put16(p + 4, h.segments[i].flags);
    p[6] = h.segments[i].type;
    p[7] = h.segments[i].key;
  }
}

// n starts at 1. With 100-byte records a slot takes 105 bytes: slot 1 is at 1024, slot 3 at 1024 +
// 2 * 105 = 1234.
std::int64_t SlotOffset(const FileHeader& h, std::uint32_t n) {
  return std::int64_t(kHeaderSize) + std::int64_t(n - 1) * std::int64_t(kSlotHead + h.recordLength);
}

std::int16_t WriteAt(plat::FileHandle f, std::int64_t pos, const void* data, std::size_t n) {
  if (E()->FileSeek(f, pos, plat::kSeekSet, nullptr) != 0) return btr::kStatusIoError;
  std::size_t put = 0;
  int rc = E()->FileWrite(f, data, n, &put);
  // A write that reports success but stores fewer bytes also counts as a full disk.
  if (rc == plat::kDosDiskFull || rc == plat::kDosHandleDiskFull || (rc == 0 && put < n)) return btr::kStatusDiskFull;
  return rc == 0 ? btr::kStatusOk : btr::kStatusIoError;
}

std::int16_t ReadAt(plat::FileHandle f, std::int64_t pos, void* data, std::size_t n) {
  std::size_t got = 0;
  // Fewer bytes than asked for is an error, so callers never work on a partly filled buffer.
  if (E()->FileReadAt(f, pos, data, n, &got) != 0 || got != n) return btr::kStatusIoError;
  return btr::kStatusOk;
}

template <class T>
int Cmp(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Weights, when given, replace each byte before comparing, so two letters with the same weight
// count as equal.
int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, const std::uint8_t* weights) {
  for (std::size_t i = 0; i < n; ++i) {
    int x = weights ? weights[a[i]] : a[i], y = weights ? weights[b[i]] : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Packed decimal: digits high nibble first, the last nibble the sign.
int ComparePacked(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  // A last nibble of D or B means negative; any other value is taken as positive. n must be 1 to
  // 256, for this index and for the buffers below.
  auto negative = [n](const std::uint8_t* p) { int s = p[n - 1] & 0x0F; return s == 0x0D || s == 0x0B; };
  bool na = negative(a), nb = negative(b);
  std::uint8_t ma[256], mb[256];
  std::memcpy(ma, a, n); std::memcpy(mb, b, n);
  // The sign is masked off so that the bytes left compare as plain magnitude.
  ma[n - 1] &= 0xF0; mb[n - 1] &= 0xF0;
  int mag = CompareBytes(ma, mb, n, nullptr);
  bool zeroA = std::all_of(ma, ma + n, [](std::uint8_t c) { return c == 0; });
  bool zeroB = std::all_of(mb, mb + n, [](std::uint8_t c) { return c == 0; });
  // Zero has no sign here, so minus zero equals plus zero.
  if (zeroA) na = false;
  if (zeroB) nb = false;
  if (na != nb) return na ? -1 : 1;
  // Of two negatives the larger magnitude is the smaller number: -12 is 01 2D and -15 is 01 5D,
  // the magnitudes give -1, and turned round -12 sorts after -15.
  return na ? -mag : mag;
}

int CompareSegment(const FileHeader& h, const KeySpec& s, const std::uint8_t* a, const std::uint8_t* b) {
  std::size_t n = s.length;
  // The weights begin at byte 9 of the alternate sequence.
  const std::uint8_t* weights = (s.flags & btr::kKeyAltSequence) && h.hasAltSequence ? h.altSequence + 9 : nullptr;
  // A length that does not suit its type leaves the switch and is compared byte by byte at the
  // end. Numbers need their own cases because they are little-endian: 256 is stored as 00 01 and
  // would sort before 1, stored as 01 00.
  switch (s.type) {
    case btr::kTypeInteger:
      if (n == 1 || n == 2 || n == 4 || n == 8) return Cmp(btr::GetSignedLE(a, n), btr::GetSignedLE(b, n));
      break;
    case btr::kTypeUnsigned:
    case btr::kTypeLogical:
      if (n <= 8) return Cmp(btr::GetLE(a, n), btr::GetLE(b, n));
      break;
    case btr::kTypeFloat:
      // Copied out, since a field in a record need not be aligned for a float.
      if (n == 4) { float x, y; std::memcpy(&x, a, 4); std::memcpy(&y, b, 4); return Cmp(x, y); }
      if (n == 8) { double x, y; std::memcpy(&x, a, 8); std::memcpy(&y, b, 8); return Cmp(x, y); }
      break;
    case btr::kTypeDate:  // day, month, 16-bit year
      if (n == 4) {
        // The most significant part comes last in the bytes, so the year is compared first, then
        // month, then day.
        int c = Cmp(Get16(a + 2), Get16(b + 2));
        if (!c) c = Cmp(a[1], b[1]);
        return c ? c : Cmp(a[0], b[0]);
      }
      break;
    case btr::kTypeTime:  // hundredths, second, minute, hour
      if (n == 4) {
        for (int i = 3; i >= 0; --i)
          if (int c = Cmp(a[i], b[i])) return c;
        return 0;
      }
      break;
    case btr::kTypeDecimal:
    case btr::kTypeMoney:
      return ComparePacked(a, b, n);
    case btr::kTypeLstring: {
      // The length byte is capped at n - 1, so a wrong one cannot lead past the segment. Bytes
      // behind the text do not count, and of two texts with the same start the shorter sorts
      // first.
      std::size_t la = std::min<std::size_t>(a[0], n - 1), lb = std::min<std::size_t>(b[0], n - 1);
      int c = CompareBytes(a + 1, b + 1, std::min(la, lb), weights);
      return c ? c : Cmp(la, lb);
    }
    default:
      break;
  }
  return CompareBytes(a, b, n, weights);
}

}  // namespace

// The rules a header must meet both when a table is created and when it is opened.
std::int16_t CheckHeader(const FileHeader& h) {
  if (h.recordLength == 0 || h.recordLength > kMaxRecordLength) return btr::kStatusInvalidRecordLength;
  if (h.segments.size() > kMaxSegments) return btr::kStatusNumberOfKeys;
  int lastKey = -1;
  std::size_t keyLength = 0;
  for (const KeySpec& s : h.segments) {
    // Key numbers may not go down from one segment to the next, which keeps the segments of a key
    // together. The order 0, 0, 2 passes; 0, 2, 0 does not.
    if (s.key > btr::kMaxKeyNumber || s.key < lastKey) return btr::kStatusInvalidKeyNumber;
    // The length limit is for a whole key, so the sum starts again at each new key number.
    if (s.key != lastKey) keyLength = 0;
    lastKey = s.key;
    // In a 100-byte record, a 4-byte segment may start at 96 but not at 97.
    if (s.length == 0 || std::size_t(s.offset) + s.length > h.recordLength) return btr::kStatusInvalidKeyPosition;
    keyLength += s.length;
    if (keyLength > kMaxKeyLength) return btr::kStatusInvalidKeyLength;
    if ((s.flags & btr::kKeyAltSequence) && !h.hasAltSequence) return btr::kStatusInvalidAcs;
  }
  if (h.hasAltSequence && h.altSequence[0] != btr::kAltSequenceMark) return btr::kStatusInvalidAcs;
  return btr::kStatusOk;
}

std::int16_t CreateTableFile(const char* path, const FileHeader& header) {
  if (std::int16_t st = CheckHeader(header)) return st;
  plat::FileHandle f;
  // An existing file is refused, not overwritten.
  int rc = E()->FileOpen(path, plat::kAccessReadWrite, plat::kShareDenyNone, plat::kCreateNew, &f);
  if (rc == plat::kDosFileExists) return btr::kStatusFileExists;
  if (rc == plat::kDosPathNotFound || rc == plat::kDosInvalidDrive) return btr::kStatusInvalidFileName;
  if (rc != 0) return btr::kStatusCreateIoError;
  std::uint8_t buf[kHeaderSize];
  EncodeHeader(header, buf);
  std::int16_t st = WriteAt(f, 0, buf, sizeof buf);
  E()->FileClose(f);
  // A file without a complete header is of no use, so it is removed again, after being closed.
  if (st != 0) {
    E()->FileRemove(path);
    return st == btr::kStatusDiskFull ? st : std::int16_t(btr::kStatusCreateIoError);
  }
  return btr::kStatusOk;
}

TableFile::~TableFile() { Close(); }

std::int16_t TableFile::Open(const char* path, bool readOnly) {
  // Gives up the table held before, so after a failed open this object is closed.
  Close();
  plat::FileHandle f;
  int rc = E()->FileOpen(path, readOnly ? plat::kAccessRead : plat::kAccessReadWrite, plat::kShareDenyNone,
                         plat::kOpenExisting, &f);
  if (rc == plat::kDosFileNotFound || rc == plat::kDosPathNotFound || rc == plat::kDosInvalidDrive)
    return btr::kStatusFileNotFound;
  if (rc == plat::kDosAccessDenied) return btr::kStatusAccessDenied;
  if (rc == plat::kDosNameTooLong) return btr::kStatusInvalidFileName;
  if (rc != 0) return btr::kStatusIoError;
  std::uint8_t buf[kHeaderSize];
  std::size_t got = 0;
  if (E()->FileReadAt(f, 0, buf, sizeof buf, &got) != 0) {
    E()->FileClose(f);
    return btr::kStatusIoError;
  }
  FileHeader h;
  // A header that came in short is not looked into; the count is 0 until the test below refuses
  // the file.
  std::uint16_t count = got == sizeof buf ? Get16(buf + 10) : 0;
  // The count must be checked before the segment loop, which would otherwise read past buf.
  if (got != sizeof buf || std::memcmp(buf, kMagic, sizeof kMagic) != 0 || count > kMaxSegments) {
    E()->FileClose(f);
    return btr::kStatusNotBtrieveFile;
  }
  h.recordLength = Get16(buf + 8);
  h.ownerMode = buf[kOffOwner];
  std::memcpy(h.ownerSalt, buf + kOffOwner + 1, kOwnerSaltSize);
  std::memcpy(h.ownerDigest, buf + kOffOwner + 1 + kOwnerSaltSize, kOwnerDigestSize);
  h.hasAltSequence = buf[kOffAcs] == 1;
  std::memcpy(h.altSequence, buf + kOffAcs + 1, btr::kAltSequenceSize);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = buf + kOffSegments + 8 * i;
    h.segments.push_back({Get16(p), Get16(p + 2), Get16(p + 4), p[6], p[7]});
  }
  // Whatever rule the stored header breaks, the caller just learns that this is not a table file.
  if (CheckHeader(h) != 0 || h.ownerMode > kOwnerWriteOnly || buf[kOffAcs] > 1) {
    E()->FileClose(f);
    return btr::kStatusNotBtrieveFile;
  }
  h_ = f;
  header_ = h;
  // Slots are not read here; the cleared flag makes the first Lock load them.
  loaded_ = false;
  slots_.clear();
  return btr::kStatusOk;
}

void TableFile::Close() {
  if (h_ == plat::kNoFile) return;
  // The record lock needs the open handle, so it goes before the file is closed.
  UnlockRecord();
  E()->FileClose(h_);
  h_ = plat::kNoFile;
}

std::int16_t TableFile::Lock() {
  int rc = 0;
  for (int i = 0; i < kLockTries; ++i) {
    rc = E()->LockRange(h_, kLockBase, 1);
    if (rc != plat::kDosLockViolation) break;
    E()->SleepMillis(kLockPauseMs);
  }
  if (rc == plat::kDosLockViolation) return btr::kStatusFileLocked;
  if (rc != 0) return btr::kStatusIoError;
  std::uint32_t counter, count;
  std::int16_t st = ReadHeader(&counter, &count);
  // An equal counter means no slot was written since the last look, so the copy in memory still
  // holds and the file is not read again.
  if (st == 0 && (!loaded_ || counter != counter_)) {
    st = Reload(count);
    if (st == 0) {
      // Noted only after a successful reload; after a failed one the next Lock tries again.
      counter_ = counter;
      loaded_ = true;
    }
  }
  // A failure must not leave the lock held, as callers unlock only after status 0.
  if (st != 0) Unlock();
  return st;
}

void TableFile::Unlock() { E()->UnlockRange(h_, kLockBase, 1); }

std::int16_t TableFile::ReadHeader(std::uint32_t* counter, std::uint32_t* count) {
  std::uint8_t buf[8];
  if (ReadAt(h_, kOffCounter, buf, sizeof buf) != 0) return btr::kStatusIoError;
  *counter = Get32(buf);
  *count = Get32(buf + 4);
  return btr::kStatusOk;
}

std::int16_t TableFile::Reload(std::uint32_t count) {
  // The file must hold the counted slots: 3 slots of 105 bytes need 1024 + 315 = 1339 bytes. The
  // min turns a file shorter than its header into 0 bytes of room instead of a wrapped, huge
  // number. Bytes beyond the counted slots are ignored.
  std::int64_t size = 0;
  if (E()->FileSize(h_, &size) != 0) return btr::kStatusIoError;
  std::size_t slotSize = kSlotHead + header_.recordLength;
  // A count the file cannot hold is damage, not a reason to allocate.
  if (std::uint64_t(count) * slotSize > std::uint64_t(size) - std::min<std::uint64_t>(size, kHeaderSize))
    return btr::kStatusIoError;
  std::vector<std::uint8_t> raw(std::size_t(count) * slotSize);
  if (count && ReadAt(h_, kHeaderSize, raw.data(), raw.size()) != 0) return btr::kStatusIoError;
  std::vector<Slot> slots(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = raw.data() + std::size_t(i) * slotSize;
    if (p[0] > 1) return btr::kStatusIoError;
    slots[i].live = p[0] == 1;
    slots[i].version = Get32(p + 1);
    slots[i].record.assign(p + kSlotHead, p + slotSize);
  }
  // Swapped in at the end, so a damaged slot or a failed read leaves the former list whole.
  slots_.swap(slots);
  return btr::kStatusOk;
}

std::int16_t TableFile::WriteCounters(std::uint32_t counter, std::uint32_t count) {
  std::uint8_t buf[8];
  Put32(buf, counter);
  Put32(buf + 4, count);
  return WriteAt(h_, kOffCounter, buf, sizeof buf);
}

std::int16_t TableFile::WriteSlot(std::uint32_t n, const Slot& slot) {
  // n may name an existing slot or the one just behind the last; anything further would leave a
  // gap.
  if (n == 0 || n > slots_.size() + 1 || slot.record.size() != header_.recordLength) return btr::kStatusIoError;
  std::vector<std::uint8_t> buf(kSlotHead + header_.recordLength);
  buf[0] = slot.live ? 1 : 0;
  Put32(buf.data() + 1, slot.version);
  std::copy(slot.record.begin(), slot.record.end(), buf.begin() + kSlotHead);
  if (std::int16_t st = WriteAt(h_, SlotOffset(header_, n), buf.data(), buf.size())) {
    // An append that did not fit leaves no part of a slot behind.
    if (n > slots_.size()) E()->FileTruncate(h_, SlotOffset(header_, n));
    return st;
  }
  // The count grows only on an append: with 5 slots, writing slot 6 makes it 6, writing slot 2
  // leaves it at 5.
  std::uint32_t count = std::max<std::uint32_t>(std::uint32_t(slots_.size()), n);
  // The slot goes to the file before the counters. If an append stops in between, the count does
  // not include the new slot and readers ignore it. The raised counter is what makes other
  // openings reload.
  if (std::int16_t st = WriteCounters(counter_ + 1, count)) return st;
  // Memory follows once the file is written. Moving counter_ along keeps the next Lock from
  // reloading because of this write.
  ++counter_;
  if (n > slots_.size()) slots_.push_back(slot); else slots_[n - 1] = slot;
  return btr::kStatusOk;
}

std::int16_t TableFile::WriteOwner(std::uint8_t mode, const char* owner, std::size_t n) {
  // Changes a copy, so header_ keeps the old owner if the write fails. Clearing the owner stores a
  // zeroed salt and digest.
  FileHeader h = header_;
  h.ownerMode = mode;
  std::memset(h.ownerSalt, 0, kOwnerSaltSize);
  std::memset(h.ownerDigest, 0, kOwnerDigestSize);
  if (mode != kOwnerNone) {
    // The salt only has to differ between files and owners.
    std::uint64_t seed = E()->NowMillis() ^ (std::uint64_t(E()->TaskId()) << 32) ^ reinterpret_cast<std::uintptr_t>(this);
    for (std::size_t i = 0; i < kOwnerSaltSize; ++i) h.ownerSalt[i] = std::uint8_t(seed >> (8 * i));
    OwnerDigest(h.ownerSalt, owner, n, h.ownerDigest);
  }
  // Exactly the 41 owner bytes, so the counters before them and the segments after them stay as
  // they are.
  std::uint8_t buf[kOffAcs - kOffOwner];
  buf[0] = h.ownerMode;
  std::memcpy(buf + 1, h.ownerSalt, kOwnerSaltSize);
  std::memcpy(buf + 1 + kOwnerSaltSize, h.ownerDigest, kOwnerDigestSize);
  if (std::int16_t st = WriteAt(h_, kOffOwner, buf, sizeof buf)) return st;
  header_ = h;
  return btr::kStatusOk;
}

// A TableFile holds at most one record lock. The former one is released first, so a failed attempt
// leaves none held.
std::int16_t TableFile::LockRecord(std::uint32_t n, bool wait) {
  if (lockedRecord_ == n) return btr::kStatusOk;
  UnlockRecord();
  int rc = 0;
  for (int i = 0; i < (wait ? kLockTries : 1); ++i) {
    rc = E()->LockRange(h_, kLockBase + 16 + n, 1);
    if (rc != plat::kDosLockViolation) break;
    E()->SleepMillis(kLockPauseMs);
  }
  if (rc == plat::kDosLockViolation) return btr::kStatusRecordLocked;
  if (rc != 0) return btr::kStatusIoError;
  lockedRecord_ = n;
  return btr::kStatusOk;
}

void TableFile::UnlockRecord() {
  // 0 means no lock, which works because slot numbers start at 1.
  if (!lockedRecord_) return;
  E()->UnlockRange(h_, kLockBase + 16 + lockedRecord_, 1);
  lockedRecord_ = 0;
}

// Tests for a foreign lock by taking the lock and giving it back. The own lock is answered from
// memory first, since the unlock at the end must not release it.
std::int16_t TableFile::CheckNotLockedByOther(std::uint32_t n) {
  if (lockedRecord_ == n) return btr::kStatusOk;
  int rc = E()->LockRange(h_, kLockBase + 16 + n, 1);
  if (rc == plat::kDosLockViolation) return btr::kStatusRecordLocked;
  if (rc != 0) return btr::kStatusIoError;
  E()->UnlockRange(h_, kLockBase + 16 + n, 1);
  return btr::kStatusOk;
}

// Keeps the header's order, which is the order of importance in comparing. An empty result means
// the table has no such key, and callers test for that.
std::vector<KeySpec> KeySegments(const FileHeader& h, int key) {
  std::vector<KeySpec> out;
  for (const KeySpec& s : h.segments)
    if (s.key == key) out.push_back(s);
  return out;
}

std::size_t KeyLength(const std::vector<KeySpec>& segs) {
  std::size_t n = 0;
  for (const KeySpec& s : segs) n += s.length;
  return n;
}

// Joins the segments' bytes in key order; out must have room for KeyLength(segs). Segments at
// offset 10, length 2, and offset 0, length 4, give 6 bytes: record bytes 10 and 11, then 0 to 3.
void KeyImage(const std::vector<KeySpec>& segs, const std::uint8_t* record, std::uint8_t* out) {
  for (const KeySpec& s : segs) {
    std::memcpy(out, record + s.offset, s.length);
    out += s.length;
  }
}

// Compares two key images made with the same segments, not two records.
int CompareKeys(const FileHeader& h, const std::vector<KeySpec>& segs, const std::uint8_t* a, const std::uint8_t* b) {
  for (const KeySpec& s : segs) {
    int c = CompareSegment(h, s, a, b);
    // Descending turns round this one segment, so a key can mix directions. The first segment that
    // differs decides.
    if (s.flags & btr::kKeyDescending) c = -c;
    if (c) return c;
    a += s.length;
    b += s.length;
  }
  return 0;
}

}  // namespace btrsi
