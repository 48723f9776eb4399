// The stand-in record manager's table file, a format of our own: a 1024-byte
// header (record length, key segments, owner digest, collating sequence, a
// change counter and the slot count), then fixed slots of {live byte, 32-bit
// version, record}. A slot is never reused, so a record's position (its slot
// number from 1) names it for as long as the file lives.
//
// Processes share a file through byte-range locks: every operation holds the
// file lock while it reads or writes, and a record lock is a lock on the
// record's own byte, held by the handle that read it with a lock bias.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "links/btrieve/btrieve_abi.h"
#include "links/btrieve/standin/owner_hash.h"
#include "platform/env.h"

namespace btrsi {

constexpr std::uint16_t kMaxRecordLength = 16384;
constexpr std::size_t kMaxSegments = 64;
constexpr std::size_t kMaxKeyLength = 255;

// One key segment as the file keeps it.
struct KeySpec {
  std::uint16_t offset = 0;  // in the record, from 0
  std::uint16_t length = 0;
  std::uint16_t flags = 0;   // btr::KeyFlag
  std::uint8_t type = 0;     // btr::FieldType: how the segment compares
  std::uint8_t key = 0;      // key number 0..23
};

enum OwnerMode : std::uint8_t {
  kOwnerNone = 0,
  kOwnerEveryAccess = 1,  // no access without the owner name
  kOwnerWriteOnly = 2,    // reading allowed without it, writing not
};

struct FileHeader {
  std::uint16_t recordLength = 0;
  std::vector<KeySpec> segments;  // grouped by ascending key number, in segment order
  std::uint8_t ownerMode = kOwnerNone;
  std::uint8_t ownerSalt[kOwnerSaltSize] = {};
  std::uint8_t ownerDigest[kOwnerDigestSize] = {};
  bool hasAltSequence = false;
  std::uint8_t altSequence[btr::kAltSequenceSize] = {};
};

// Checks a header's keys and record length; a status (0 when sound).
std::int16_t CheckHeader(const FileHeader& h);
// Makes a new table file at path (ANSI): 59 when it exists, 25 when it cannot
// be written, or the header's own status.
std::int16_t CreateTableFile(const char* path, const FileHeader& header);

struct Slot {
  bool live = false;
  std::uint32_t version = 0;
  std::vector<std::uint8_t> record;
};

// An open table file with its cache of the slots, brought up to date under the
// file lock whenever another handle has changed the file.
class TableFile {
 public:
  ~TableFile();
  // 12 absent, 30 not a table file, 2 unreadable, 46 when a read-only file is
  // opened for writing.
  std::int16_t Open(const char* path, bool readOnly);
  void Close();
  const FileHeader& header() const { return header_; }

  // Takes the file lock (waiting a while for another handle: 85 when it stays
  // taken) and reloads the slots when the file changed; then 0, and Unlock
  // releases it. On failure nothing is held.
  std::int16_t Lock();
  void Unlock();
  const std::vector<Slot>& slots() const { return slots_; }

  // Under the file lock: writes slot n (from 1; n = count + 1 appends) and the
  // header's counters. 18 when the disk is full, 2 on another failure.
  std::int16_t WriteSlot(std::uint32_t n, const Slot& slot);
  // Under the file lock: the new owner (mode kOwnerNone clears it).
  std::int16_t WriteOwner(std::uint8_t mode, const char* owner, std::size_t n);

  // Record locks of this handle: at most one. 84 when another handle holds it.
  std::int16_t LockRecord(std::uint32_t n, bool wait);
  void UnlockRecord();
  std::uint32_t lockedRecord() const { return lockedRecord_; }
  // 84 when another handle holds record n's lock.
  std::int16_t CheckNotLockedByOther(std::uint32_t n);

 private:
  std::int16_t ReadHeader(std::uint32_t* counter, std::uint32_t* count);
  std::int16_t Reload(std::uint32_t count);
  std::int16_t WriteCounters(std::uint32_t counter, std::uint32_t count);

  plat::FileHandle h_ = plat::kNoFile;
  FileHeader header_;
  std::vector<Slot> slots_;
  std::uint32_t counter_ = 0;
  bool loaded_ = false;
  std::uint32_t lockedRecord_ = 0;
};

// Key images: the bytes of a key's segments, in segment order, and their
// order by each segment's type, flags and collating sequence.
std::vector<KeySpec> KeySegments(const FileHeader& h, int key);
std::size_t KeyLength(const std::vector<KeySpec>& segs);
void KeyImage(const std::vector<KeySpec>& segs, const std::uint8_t* record, std::uint8_t* out);
int CompareKeys(const FileHeader& h, const std::vector<KeySpec>& segs, const std::uint8_t* a, const std::uint8_t* b);

}  // namespace btrsi
