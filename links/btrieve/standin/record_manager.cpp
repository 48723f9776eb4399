/*
 * Carries out one database request at a time over a process-wide list of open tables. BtrCall
 * splits the operation code, finds the table through the caller's position block and hands the
 * request to a Call, which as a rule takes the file lock and then works on the table's slots.
 * Between requests an OpenTable remembers the current slot, its version and its key image, so
 * requests relative to the current record need an earlier successful get, step or insert. Key
 * order is found by scanning the slots; no index is kept. Slots are numbered from 1, and 0 stands
 * for none.
 */
#include "links/btrieve/le_bytes.h"
#include "links/btrieve/standin/record_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "links/btrieve/standin/table_file.h"
#include "platform/charset.h"

namespace btrsi {
namespace {

using namespace btr;

constexpr char kBlockMark[4] = {'K', 'W', 'P', 'B'};
// Tested against the open tables of all tasks together, not per task.
constexpr std::size_t kMaxOpenFiles = 250;

// One opening of a table. The same file opened twice gives two entries with separate positions; a
// change made through one shows up in the other as a different slot version.
struct OpenTable {
  std::uint32_t task = 0;
  std::uint32_t serial = 0;
  TableFile file;
  bool readOnly = false;
  bool isOwner = false;       // opened with the right owner name
  std::uint32_t current = 0;  // the current record's slot, 0 none
  std::uint32_t version = 0;  // its version as last read or written
  int keyPath = -1;           // the key the gets follow, -1 after a step
  std::vector<std::uint8_t> keyImage;  // the current record's key along keyPath
};

// Never destroyed: files still open at exit are the system's to close, after
// the platform layer itself is gone.
std::vector<std::unique_ptr<OpenTable>>& tables = *new std::vector<std::unique_ptr<OpenTable>>;
// Moves on with each successful open, so a list entry that is used again gets a new serial.
std::uint32_t nextSerial = 1;


std::uint32_t Task() { return plat::CurrentEnv()->TaskId(); }

// Finds the table a position block stands for, or null. The block holds the mark, at byte 4 the
// list index plus one, and at byte 8 the serial. If entry 1 was closed with serial 5 and filled
// again with serial 6, an old block still names entry 1 but no longer matches. The task test keeps
// a task from using another task's block.
OpenTable* FromBlock(const void* posBlock) {
  if (!posBlock) return nullptr;
  const std::uint8_t* p = static_cast<const std::uint8_t*>(posBlock);
  if (std::memcmp(p, kBlockMark, 4) != 0) return nullptr;
  std::uint32_t id = Get32(p + 4);
  // Id 0 has to be refused before the lookup, since id - 1 would wrap around.
  if (id == 0 || id > tables.size() || !tables[id - 1]) return nullptr;
  OpenTable* t = tables[id - 1].get();
  if (t->serial != Get32(p + 8) || t->task != Task()) return nullptr;
  return t;
}

// Text of at most n bytes up to its first NUL.
std::string Bounded(const void* p, std::size_t n) {
  if (!p) return {};
  const char* s = static_cast<const char*>(p);
  return std::string(s, std::find(s, s + n, '\0'));
}

// Holds the file lock for the length of one operation.
class FileLock {
 public:
  // Taking the lock also brings the table's slots up to date, so look at them only after this.
  // When it fails, TableFile::Lock has already let go, which is why the destructor unlocks only on
  // status 0.
  explicit FileLock(OpenTable* t) : t_(t), status_(t->file.Lock()) {}
  ~FileLock() { if (status_ == 0) t_->file.Unlock(); }
  std::int16_t status() const { return status_; }
 private:
  OpenTable* t_;
  std::int16_t status_;
};

// The arguments of one request. KeyedGet, Step and Write rely on Run holding the file lock;
// without it another process could change the file between their checks and their writes.
struct Call {
  OpenTable* t;
  std::uint16_t base, bias;
  void* data;
  std::uint16_t* dataLength;
  std::uint8_t* key;
  std::uint8_t keyLength;
  int keyNumber;

  const FileHeader& H() const { return t->file.header(); }
  const std::vector<Slot>& S() const { return t->file.slots(); }
  // A missing length pointer counts as no room. As a record is at least 1 byte long, the room
  // tests then refuse before *dataLength is written.
  std::uint16_t DataRoom() const { return dataLength ? *dataLength : 0; }
  std::vector<std::uint8_t> ImageOf(const std::vector<KeySpec>& segs, std::uint32_t n) const {
    std::vector<std::uint8_t> img(KeyLength(segs));
    KeyImage(segs, S()[n - 1].record.data(), img.data());
    return img;
  }

  // Hands record n to the caller and makes it current along path.
  std::int16_t Deliver(std::uint32_t n, int path) {
    // The checks and the record lock come before the first change, so a refusal leaves the
    // caller's buffers and the current position as they were.
    const Slot& slot = S()[n - 1];
    if (DataRoom() < H().recordLength) return kStatusDataBufferLength;
    std::vector<KeySpec> segs = path >= 0 ? KeySegments(H(), path) : std::vector<KeySpec>{};
    std::vector<std::uint8_t> img = ImageOf(segs, n);
    // A keyed get must be able to return the key, so a short buffer is refused. A direct get goes
    // ahead and leaves the key buffer alone.
    if (!segs.empty() && key && keyLength < img.size() && base != kOpGetDirect) return kStatusKeyBufferTooShort;
    if (bias) {
      // Bias 100 gives 100 % 200 = 100 and waits for the record; bias 200 gives 0 and tries once.
      if (std::int16_t st = t->file.LockRecord(n, bias % 200 == 100)) return st;
    }
    std::memcpy(data, slot.record.data(), H().recordLength);
    *dataLength = H().recordLength;
    if (key && keyLength >= img.size() && !img.empty()) std::memcpy(key, img.data(), img.size());
    t->current = n;
    t->version = slot.version;
    // With path -1 the saved image is empty, and next or previous by key are refused until a path
    // is set again.
    t->keyPath = path;
    t->keyImage = std::move(img);
    return kStatusOk;
  }

  // The live record first (or last) along key path by (key, position), among
  // those the filter admits; 0 when none.
  template <class Admit>
  std::uint32_t Extreme(const std::vector<KeySpec>& segs, bool last, Admit admit) const {
    std::uint32_t best = 0;
    std::vector<std::uint8_t> bestImg;
    for (std::uint32_t n = 1; n <= S().size(); ++n) {
      if (!S()[n - 1].live) continue;
      std::vector<std::uint8_t> img = ImageOf(segs, n);
      if (!admit(img, n)) continue;
      int c = best ? CompareKeys(H(), segs, img.data(), bestImg.data()) : 0;
      // Equal keys are ordered by slot number. With key 10 in slots 2 and 5, the first is slot 2
      // and the last is slot 5, so duplicates have a fixed order that next and previous can
      // follow.
      if (!best || (last ? (c > 0 || (c == 0 && n > best)) : (c < 0 || (c == 0 && n < best)))) {
        best = n;
        bestImg = std::move(img);
      }
    }
    return best;
  }

  std::int16_t KeyedGet() {
    if (keyNumber < 0 || keyNumber > kMaxKeyNumber) return kStatusInvalidKeyNumber;
    std::vector<KeySpec> segs = KeySegments(H(), keyNumber);
    if (segs.empty()) return kStatusInvalidKeyNumber;
    std::size_t len = KeyLength(segs);
    if (!key || keyLength < len) return kStatusKeyBufferTooShort;
    // Only the first len bytes of the key buffer count; a longer buffer is accepted.
    std::vector<std::uint8_t> given(key, key + len);
    auto cmp = [&](const std::vector<std::uint8_t>& img) { return CompareKeys(H(), segs, img.data(), given.data()); };
    std::uint32_t n = 0;
    switch (base) {
      case kOpGetEqual:
        // Among duplicates this lands on the lowest slot, from where Get Next reaches the others.
        n = Extreme(segs, false, [&](auto& img, std::uint32_t) { return cmp(img) == 0; });
        if (!n) return kStatusKeyNotFound;
        break;
      case kOpGetGreaterOrEqual:
        n = Extreme(segs, false, [&](auto& img, std::uint32_t) { return cmp(img) >= 0; });
        break;
      case kOpGetFirst:
        n = Extreme(segs, false, [](auto&, std::uint32_t) { return true; });
        break;
      case kOpGetLast:
        n = Extreme(segs, true, [](auto&, std::uint32_t) { return true; });
        break;
      case kOpGetNext:
      case kOpGetPrevious: {
        if (!t->current || t->keyPath < 0) return kStatusInvalidPositioning;
        if (t->keyPath != keyNumber) return kStatusDifferentKeyNumber;
        bool next = base == kOpGetNext;
        // The saved image marks the place, not what the slot holds now, so the walk can go on
        // after the current record was deleted or given another key through another opening.
        const std::vector<std::uint8_t>& cur = t->keyImage;
        std::uint32_t at = t->current;
        // Next admits what lies behind the current (key, slot) pair and takes the smallest. With
        // key 10 in slots 2 and 5 and key 20 in slot 1, it goes from slot 2 to slot 5, then to
        // slot 1.
        n = Extreme(segs, !next, [&](auto& img, std::uint32_t m) {
          int c = CompareKeys(H(), segs, img.data(), cur.data());
          return next ? (c > 0 || (c == 0 && m > at)) : (c < 0 || (c == 0 && m < at));
        });
        break;
      }
    }
    if (!n) return kStatusEndOfFile;
    return Deliver(n, keyNumber);
  }

  // Walks the slots in file order, whatever their keys, and passes over deleted ones.
  std::int16_t Step() {
    std::uint32_t count = std::uint32_t(S().size()), n = 0;
    auto live = [&](std::uint32_t m) { return S()[m - 1].live; };
    switch (base) {
      case kOpStepFirst:
        for (n = 1; n <= count && !live(n); ++n) {}
        break;
      case kOpStepLast:
        for (n = count; n >= 1 && !live(n); --n) {}
        break;
      case kOpStepNext:
        if (!t->current) return kStatusInvalidPositioning;
        for (n = t->current + 1; n <= count && !live(n); ++n) {}
        break;
      case kOpStepPrevious:
        if (!t->current) return kStatusInvalidPositioning;
        // From slot 1 this starts at 0, and the test n >= 1 stops it before live could read below
        // the list. The 0 then becomes end of file, as a run past count does.
        for (n = t->current - 1; n >= 1 && !live(n); --n) {}
        break;
    }
    if (n < 1 || n > count) return kStatusEndOfFile;
    return Deliver(n, -1);
  }

  // The path a write or a direct read establishes: the key number when the
  // file has that key, else none.
  int PathFor() const {
    return keyNumber >= 0 && keyNumber <= kMaxKeyNumber && !KeySegments(H(), keyNumber).empty() ? keyNumber : -1;
  }

  // 5 when a key without duplicates already has record's value elsewhere.
  std::int16_t CheckUnique(const std::uint8_t* record, std::uint32_t self) const {
    for (int k = 0; k <= kMaxKeyNumber; ++k) {
      std::vector<KeySpec> segs = KeySegments(H(), k);
      // The first segment's flag speaks for the whole key.
      if (segs.empty() || (segs[0].flags & kKeyDuplicates)) continue;
      std::vector<std::uint8_t> img(KeyLength(segs));
      KeyImage(segs, record, img.data());
      // self is the slot being updated, which may keep its own value. An insert passes 0, which
      // matches no slot.
      for (std::uint32_t n = 1; n <= S().size(); ++n)
        if (n != self && S()[n - 1].live && CompareKeys(H(), segs, ImageOf(segs, n).data(), img.data()) == 0)
          return kStatusDuplicateKey;
    }
    return kStatusOk;
  }

  std::int16_t Write() {
    if (t->readOnly) return kStatusAccessDenied;
    if (DataRoom() < H().recordLength || !data) return kStatusDataBufferLength;
    const std::uint8_t* record = static_cast<const std::uint8_t*>(data);
    if (base == kOpInsert) {
      if (std::int16_t st = CheckUnique(record, 0)) return st;
      Slot slot{true, 1, std::vector<std::uint8_t>(record, record + H().recordLength)};
      // An insert goes behind the last slot even when earlier ones are deleted, so a position once
      // handed out never comes to mean another record. The sum is 0 when the 32-bit slot number
      // overflows.
      std::uint32_t n = std::uint32_t(S().size()) + 1;
      if (n == 0) return kStatusDiskFull;
      if (std::int16_t st = t->file.WriteSlot(n, slot)) return st;
      int path = PathFor();
      std::vector<KeySpec> segs = path >= 0 ? KeySegments(H(), path) : std::vector<KeySpec>{};
      // The position moves only after the write has succeeded; a failed insert leaves the old one
      // in place.
      t->current = n;
      t->version = 1;
      t->keyPath = path;
      t->keyImage = ImageOf(segs, n);
      if (key && !t->keyImage.empty() && keyLength >= t->keyImage.size())
        std::memcpy(key, t->keyImage.data(), t->keyImage.size());
      return kStatusOk;
    }
    std::uint32_t n = t->current;
    if (!n) return kStatusInvalidPositioning;
    const Slot& old = S()[n - 1];
    // Detects changes since the last read or write here: a record read at version 3 and updated
    // through another opening is at version 4, so this write is refused instead of undoing the
    // other.
    if (!old.live || old.version != t->version) return kStatusConflict;
    if (std::int16_t st = t->file.CheckNotLockedByOther(n)) return st;
    // Works on a copy, because the slot list must not differ from the file if a later check or the
    // write fails.
    Slot slot = old;
    slot.version = old.version + 1;
    if (base == kOpDelete) {
      slot.live = false;
    } else {
      for (int k = 0; k <= kMaxKeyNumber; ++k) {
        std::vector<KeySpec> segs = KeySegments(H(), k);
        if (segs.empty() || (segs[0].flags & kKeyModifiable)) continue;
        std::vector<std::uint8_t> img(KeyLength(segs));
        KeyImage(segs, record, img.data());
        // Compared by the key's own ordering, not as raw bytes, so a new value that sorts as equal
        // is let through.
        if (CompareKeys(H(), segs, img.data(), ImageOf(segs, n).data()) != 0) return kStatusModifiableKey;
      }
      if (std::int16_t st = CheckUnique(record, n)) return st;
      slot.record.assign(record, record + H().recordLength);
    }
    if (std::int16_t st = t->file.WriteSlot(n, slot)) return st;
    t->version = slot.version;
    // After an update, next and previous go on from the new key. After a delete the old image
    // stays, so they go on from where the record was.
    if (slot.live && t->keyPath >= 0) t->keyImage = ImageOf(KeySegments(H(), t->keyPath), n);
    // A successful update or delete ends the record lock held on that slot.
    if (t->file.lockedRecord() == n) t->file.UnlockRecord();
    return kStatusOk;
  }

  std::int16_t Run() {
    // Close and unlock are handled before the FileLock is made. Close destroys the table t points
    // to, and a FileLock still alive would then unlock through a dead pointer. The emptied entry
    // stays in the list, so the other tables keep their ids.
    if (base == kOpClose) {
      t->file.Close();
      for (auto& p : tables)
        if (p.get() == t) p.reset();
      return kStatusOk;
    }
    if (base == kOpUnlock) {
      t->file.UnlockRecord();
      return kStatusOk;
    }
    FileLock lock(t);
    if (lock.status()) return lock.status();
    switch (base) {
      case kOpInsert:
      case kOpUpdate:
      case kOpDelete:
        return Write();
      case kOpGetEqual:
      case kOpGetNext:
      case kOpGetPrevious:
      case kOpGetGreaterOrEqual:
      case kOpGetFirst:
      case kOpGetLast:
        return KeyedGet();
      case kOpStepFirst:
      case kOpStepLast:
      case kOpStepNext:
      case kOpStepPrevious:
        return Step();
      case kOpGetPosition:
        if (!t->current) return kStatusInvalidPositioning;
        if (DataRoom() < 4 || !data) return kStatusDataBufferLength;
        if (bias) {
          if (!S()[t->current - 1].live) return kStatusConflict;
          if (std::int16_t st = t->file.LockRecord(t->current, bias % 200 == 100)) return st;
        }
        // A position is simply the slot number in 4 bytes, which a direct get takes back.
        Put32(static_cast<std::uint8_t*>(data), t->current);
        *dataLength = 4;
        return kStatusOk;
      case kOpGetDirect: {
        if (DataRoom() < 4 || !data) return kStatusDataBufferLength;
        // The same data buffer brings the position in and takes the record out, so the number is
        // read before Deliver overwrites it.
        std::uint32_t n = Get32(static_cast<const std::uint8_t*>(data));
        if (n == 0 || n > S().size()) return kStatusInvalidRecordAddress;
        if (!S()[n - 1].live) return kStatusLostPosition;
        return Deliver(n, PathFor());
      }
      case kOpSetOwner: {
        if (t->readOnly) return kStatusAccessDenied;
        if (H().ownerMode != kOwnerNone) return kStatusOwnerAlreadySet;
        std::string a = Bounded(data, DataRoom()), b = Bounded(key, keyLength);
        // The name must come twice, in the data and the key buffer, and agree, so a mistyped name
        // cannot lock the table. Key number 0 asks for the name on every access, 1 only for
        // writing.
        if (a.empty() || a != b || (keyNumber != 0 && keyNumber != 1)) return kStatusInvalidOwner;
        std::int16_t st = t->file.WriteOwner(keyNumber == 0 ? kOwnerEveryAccess : kOwnerWriteOnly, a.data(), a.size());
        if (st == 0) t->isOwner = true;
        return st;
      }
      case kOpClearOwner:
        // Clearing a table that has no owner succeeds without touching the file.
        if (H().ownerMode == kOwnerNone) return kStatusOk;
        if (!t->isOwner) return kStatusAccessDenied;
        return t->file.WriteOwner(kOwnerNone, nullptr, 0);
    }
    return kStatusInvalidOperation;
  }
};

// Destroying an entry closes its file and frees its record lock through TableFile's destructor.
void CloseTask(std::uint32_t task) {
  for (auto& p : tables)
    if (p && p->task == task) p.reset();
}

std::int16_t Open(void* posBlock, void* data, std::uint16_t* dataLength, void* key, std::uint8_t keyLength,
                  int mode) {
  if (!posBlock) return kStatusInvalidOperation;
  if (mode != 0 && mode != -1 && mode != -2 && mode != -3) return kStatusInvalidOperation;
  std::string name = Bounded(key, keyLength);
  if (name.empty()) return kStatusInvalidFileName;
  plat::OemToAnsiBuff(name.data(), name.data(), name.size());
  std::string owner = Bounded(data, dataLength ? *dataLength : 0);
  std::size_t live = std::count_if(tables.begin(), tables.end(), [](auto& p) { return p != nullptr; });
  if (live >= kMaxOpenFiles) return kStatusFileTableFull;

  auto t = std::make_unique<OpenTable>();
  t->readOnly = mode == -2;
  std::int16_t st = t->file.Open(name.c_str(), t->readOnly);
  // A file that may not be written is opened again for reading, so the open succeeds and later
  // writes are refused.
  if (st == kStatusAccessDenied && !t->readOnly) {
    t->readOnly = true;
    st = t->file.Open(name.c_str(), true);
  }
  if (st) return st;
  const FileHeader& h = t->file.header();
  if (h.ownerMode != kOwnerNone) {
    bool match = false;
    if (!owner.empty()) {
      std::uint8_t digest[kOwnerDigestSize];
      OwnerDigest(h.ownerSalt, owner.data(), owner.size(), digest);
      match = std::memcmp(digest, h.ownerDigest, kOwnerDigestSize) == 0;
    }
    // A wrong name is refused in either owner mode. With no name, a table protected on every
    // access is refused, while one protected for writing only opens read-only.
    if (!match && (h.ownerMode == kOwnerEveryAccess || !owner.empty())) return kStatusInvalidOwner;
    if (!match) t->readOnly = true;
    t->isOwner = match;
  }
  t->task = Task();
  t->serial = nextSerial++;
  // Takes the lowest empty entry, or adds one at the end.
  std::size_t slot = 0;
  while (slot < tables.size() && tables[slot]) ++slot;
  if (slot == tables.size()) tables.emplace_back();
  std::uint8_t* p = static_cast<std::uint8_t*>(posBlock);
  std::memset(p, 0, kPositionBlockSize);
  std::memcpy(p, kBlockMark, 4);
  Put32(p + 4, std::uint32_t(slot + 1));
  Put32(p + 8, t->serial);
  // The list takes the table last; on the earlier returns t is destroyed and its file closed.
  tables[slot] = std::move(t);
  return kStatusOk;
}

}  // namespace

std::int16_t BtrCall(std::uint16_t op, void* posBlock, void* data, std::uint16_t* dataLength, void* key,
                     std::uint8_t keyLength, std::int8_t keyNumber) {
  // Operation 105, for example, splits into base 5 and bias 100.
  std::uint16_t base = op % 100, bias = op - base;
  if (bias > kLockSingleNoWait) return kStatusInvalidOperation;
  // Reset acts on the whole task, so it is served before the position block is looked at.
  if (base == kOpReset) {
    CloseTask(Task());
    return kStatusOk;
  }
  if (base == kOpOpen) return bias ? std::int16_t(kStatusInvalidOperation) : Open(posBlock, data, dataLength, key, keyLength, keyNumber);
  OpenTable* t = FromBlock(posBlock);
  if (!t) return kStatusFileNotOpen;
  Call c{t, base, bias, data, dataLength, static_cast<std::uint8_t*>(key), keyLength, keyNumber};
  return c.Run();
}

// Counts and closes nothing.
std::int16_t Release() {
  std::uint32_t task = Task();
  return std::int16_t(std::count_if(tables.begin(), tables.end(), [task](auto& p) { return p && p->task == task; }));
}

}  // namespace btrsi
