/*
 * Keeps a linked list of open data files in pool slots, one of them current, with each file's
 * record buffer, locks and position. DbfInit must run first and DbfEnd closes whatever is still
 * open. A move goes through the selected index or the record order, then through ReadRecord, which
 * takes any lock the read mode asks for, and ends in ReadAt, which fills the buffer. The field
 * functions touch only that buffer; DbfWriteRecord and DbfAppend carry it to disk. Entries are
 * looked up again after calls that leave the function, instead of trusting an older pointer.
 */
#include "links/dbase/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbt_memo.h"
#include "links/dbase/ndx_index.h"
#include "platform/charset.h"

namespace kw {

DbfLibrary g_dbf;

namespace {

constexpr int kDbfHeadSize = 32;
// Counts the deletion mark in front of the fields as well as the fields themselves.
constexpr int kMaxRecordLength = 32767;
// One below the largest 32-bit value, so that the position after the last record, count + 1, still
// fits.
constexpr std::int32_t kMaxRecords = 0x7FFFFFFE;
// Starting at kDbfLockBase, this range covers the append lock's byte and the record lock bytes
// behind it, so a whole-file lock excludes both.
constexpr std::uint32_t kWholeFileLength = 1000000000u;

DbfDataFile* Current() { return OpenFileEntry(g_dbf.current); }

// New files are linked in after this one, so the list stays in opening order; kNoSlot when nothing
// is open.
Slot LastFile() {
  Slot last = kNoSlot;
  for (Slot s = g_dbf.firstFile; s != kNoSlot; s = FileAt(s).links.next) last = s;
  return last;
}

Slot FindByPath(const std::string& full) {
  for (Slot s = g_dbf.firstFile; s != kNoSlot; s = FileAt(s).links.next)
    if (DbfSamePath(FileAt(s).name, full.c_str())) return s;
  return kNoSlot;
}

// The extension goes on before the path is made canonical, so that different spellings of one file
// compare equal in FindByPath.
bool FullName(const char* name, std::string* full) {
  std::string withExt;
  return DbfDefaultExtension(&withExt, name, ".DBF") && DbfCanonicalPath(full, withExt);
}

// Leaves g_dbf.current and the file handle to the caller. The second record buffer needs no free
// of its own, because it lies in the same block as the first.
void FreeEntry(Slot s) {
  DbfDataFile& f = FileAt(s);
  DbfFree(f.record);
  DbfFree(f.fields);
  DbfFree(f.ahead);
  f.inUse = false;
  // The successor must be read before PoolFree gives the slot back.
  if (g_dbf.firstFile == s) g_dbf.firstFile = f.links.next;
  PoolFree(&g_dbf.files, s);
}

// The deletion mark is blanked too, so a blank record counts as not deleted.
void BlankRecord(DbfDataFile& f) { std::memset(f.record, ' ', f.recordLength); }

// Whether record n may come from the bytes read ahead: only reads that hold
// no lock of this program, while the bytes are fresh.
bool MayReadAhead(const DbfDataFile& f, std::int32_t n) {
  // A file lock of -1 means none, 0 the append lock and 1 the whole file. Read modes -1 and 1 lock
  // before reading, so only 0 and 2 may use older bytes.
  return f.ahead && n != f.lockedRecord && f.fileLock == -1 &&
         (g_dbf.readLockMode == 0 || g_dbf.readLockMode == 2);
}

// Record n lies whole in fresh bytes read ahead.
bool InAhead(const DbfDataFile& f, std::int64_t pos) {
  // With 4096 bytes from position 100 and records of 100 bytes, a record at 4096 ends at 4196 and
  // is inside; one at 4097 is not.
  return f.aheadBytes > 0 && pos >= f.aheadPos && pos + f.recordLength <= f.aheadPos + f.aheadBytes &&
         plat::CurrentEnv()->NowMillis() - f.aheadTime <= kDbfFreshMillis;
}

void DropAhead(DbfDataFile& f) { f.aheadBytes = 0; }

// Reads record n into the buffer: 0, or -1 (error 140 when report is set).
int ReadAt(DbfDataFile& f, std::int32_t n, bool report) {
  // The position is worked out for the current file, so f must be that file.
  std::int64_t pos = DbfPosition(n);
  if (pos < 0) return -1;
  if (MayReadAhead(f, n)) {
    if (!InAhead(f, pos)) {
      long got = DbfReadAt(f.handle, pos, f.ahead, static_cast<std::size_t>(g_dbf.recordMemory));
      // Near the end of the file fewer bytes than asked for are normal, so the count is kept and
      // tested below; a failed read counts as no bytes.
      f.aheadBytes = got < 0 ? 0 : static_cast<std::int32_t>(got);
      f.aheadPos = pos;
      f.aheadTime = plat::CurrentEnv()->NowMillis();
    }
    // Also tested after a refill: a record beyond the end of the file gives a short read and falls
    // through to the error.
    if (f.aheadBytes >= f.recordLength && InAhead(f, pos)) {
      std::memcpy(f.record, f.ahead + (pos - f.aheadPos), f.recordLength);
      return 0;
    }
    DropAhead(f);
    if (report) DbfReportError(kDbfErrRead);
    return -1;
  }
  if (DbfReadAt(f.handle, pos, f.record, f.recordLength) != f.recordLength) {
    if (report) DbfReportError(kDbfErrRead);
    return -1;
  }
  return 0;
}

// Reads the header of the file just opened into the entry: 0, or the error to report.
int ReadHeader(DbfDataFile& f) {
  unsigned char head[kDbfHeadSize];
  if (DbfReadAt(f.handle, 0, head, sizeof head) != kDbfHeadSize) return kDbfErrNotDatabase;
  f.version = head[0];
  f.headerLength = Get16(head + 8);
  int storedLength = Get16(head + 10);
  // The fixed part must be followed by at least the terminator byte.
  if (f.headerLength < kDbfHeadSize + 1) return kDbfErrNotDatabase;
  std::vector<unsigned char> header(f.headerLength);
  if (DbfReadAt(f.handle, 0, header.data(), header.size()) != f.headerLength) return kDbfErrNotDatabase;
  int count = 0;
  // Stops at the terminator or when no whole descriptor fits. A header of 97 bytes without an
  // early terminator has descriptors at 32 and 64; one at 96 would end at 128, so the count is 2.
  for (int off = kDbfHeadSize; off + 32 <= f.headerLength && header[off] != 0x0D; off += 32) ++count;
  if (count == 0) return kDbfErrNotDatabase;
  auto* fields = static_cast<DbfFieldDesc*>(DbfAllocZeroed(sizeof(DbfFieldDesc) * count));
  // Byte 0 of a record is the deletion mark, so the first field starts at 1.
  std::int64_t offset = 1;
  int rc = 0;
  for (int i = 0; i < count && !rc; ++i) {
    const unsigned char* d = header.data() + kDbfHeadSize + 32 * i;
    DbfFieldDesc& fd = fields[i];
    const void* end = std::memchr(d, 0, 11);
    if (!end || end == d) {
      rc = kDbfErrNotDatabase;  // a name that is empty or runs on into the type
      break;
    }
    std::memcpy(fd.name, d, static_cast<const unsigned char*>(end) - d);
    fd.type = static_cast<char>(d[11]);
    // Text fields have no decimals and use both bytes for the width, which allows widths such as
    // 300 that one byte cannot hold.
    if (fd.type == 'C') {
      fd.width = Get16(d + 16);
    } else {
      fd.width = d[16];
      fd.decimals = d[17];
    }
    if (fd.width == 0) rc = kDbfErrNotDatabase;
    fd.offset = static_cast<std::uint16_t>(std::min<std::int64_t>(offset, 0xFFFF));
    offset += fd.width;
    if (offset > kMaxRecordLength) rc = kDbfErrRecordLength;
  }
  // The widths and the deletion mark must add up exactly: fields of 10 and 5 need a stored length
  // of 16. Otherwise every field offset would be in doubt.
  if (!rc && offset != storedLength) rc = kDbfErrNotDatabase;
  if (rc) {
    DbfFree(fields);
    return rc;
  }
  // The entry takes over the array only on success; until then it is freed here.
  f.fields = fields;
  f.fieldCount = static_cast<std::int16_t>(count);
  f.recordLength = static_cast<std::int32_t>(offset);
  return 0;
}

void PutDate(unsigned char* p) {
  plat::CivilTime t = plat::CurrentEnv()->LocalTime();
  // The year is stored as one byte counted from 1900, so 2024 becomes 124 and years after 2155
  // stay at 255.
  p[0] = static_cast<unsigned char>(std::clamp(t.year - 1900, 0, 255));
  p[1] = static_cast<unsigned char>(t.month);
  p[2] = static_cast<unsigned char>(t.day);
}

// The field of a reference, or null after error 270.
const DbfFieldDesc* FieldOf(DbfFieldRefT ref, DbfDataFile** file) {
  // The upper 16 bits hold the file's slot and the lower 16 the field index from 0, so 0x00020003
  // is the fourth field of slot 2. A reference names a slot, not a path, and has meaning only
  // while that file stays open. The -1 of a failed lookup is refused before the shift.
  DbfDataFile* f = ref < 0 ? nullptr : OpenFileEntry(static_cast<Slot>(ref >> 16));
  int field = ref & 0xFFFF;
  if (!f || field >= f->fieldCount) {
    DbfReportError(kDbfErrField);
    return nullptr;
  }
  if (file) *file = f;
  return &f->fields[field];
}

}  // namespace

DbfDataFile* OpenFileEntry(Slot f) {
  if (!g_dbf.initialised || !PoolHolds(g_dbf.files, f)) return nullptr;
  DbfDataFile& e = FileAt(f);
  return e.inUse ? &e : nullptr;
}

DbfDataFile* CurrentFileOrError() {
  DbfDataFile* f = Current();
  if (!f) DbfReportError(kDbfErrNoDatabase);
  return f;
}

bool DbfInitialised() { return g_dbf.initialised; }

// A second call succeeds without applying its sizes. The pool of filters is not made here but by
// the first DbfAddFilter.
int DbfInit(int files, int indexes, int blocks, int exprBytes, int recordMemory) {
  if (g_dbf.initialised) return 0;
  // With 0 no file gets a read-ahead buffer and each record is read directly.
  g_dbf.recordMemory = std::clamp(recordMemory, 0, 1 << 20);
  if (PoolCreate(&g_dbf.files, files, sizeof(DbfDataFile), 5) != 0) return -1;
  if (PoolCreate(&g_dbf.indexes, indexes, sizeof(NdxIndexFile), 5) != 0 ||
      PoolCreate(&g_dbf.blocks, blocks, sizeof(NdxBlock), 5) != 0) {
    PoolDestroy(&g_dbf.files);
    PoolDestroy(&g_dbf.indexes);
    return -1;
  }
  g_dbf.workSize = static_cast<std::size_t>(std::max(exprBytes, 256));
  g_dbf.work = static_cast<unsigned char*>(DbfAllocZeroed(g_dbf.workSize));
  g_dbf.firstFile = g_dbf.current = g_dbf.rover = kNoSlot;
  g_dbf.initialised = true;
  return 0;
}

// Mode -1 locks the whole file before a read and 1 the record read; 0 and 2 take no lock. A value
// outside the range changes nothing and so merely asks for the mode.
int DbfSetReadLockMode(int mode) {
  int old = g_dbf.readLockMode;
  if (mode >= -1 && mode <= 2) g_dbf.readLockMode = mode;
  return old;
}

// Closes from the last opened file back to the first. DbfClose gives up the entry even when it
// fails, so the loop ends, and one failure is remembered in the result.
int DbfEnd() {
  if (!g_dbf.initialised) return 0;
  int rc = 0;
  while (g_dbf.firstFile != kNoSlot) {
    g_dbf.current = LastFile();
    if (DbfClose() != 0) rc = -1;
  }
  PoolDestroy(&g_dbf.files);
  PoolDestroy(&g_dbf.indexes);
  PoolDestroy(&g_dbf.blocks);
  PoolDestroy(&g_dbf.filters);
  DbfFree(g_dbf.work);
  g_dbf.work = nullptr;
  g_dbf.initialised = false;
  g_dbf.current = g_dbf.firstFile = g_dbf.rover = kNoSlot;
  return rc;
}

// Only looks the file up; the current file stays as it is.
Slot DbfFindOpen(const char* name) {
  std::string full;
  if (!g_dbf.initialised || !FullName(name, &full)) return kNoSlot;
  return FindByPath(full);
}

Slot DbfOpen(const char* name) {
  std::string full;
  if (!g_dbf.initialised || !FullName(name, &full)) {
    DbfReportError(kDbfErrOpen);
    return kNoSlot;
  }
  Slot found = FindByPath(full);
  // A file that is already open is returned without becoming current, whereas a newly opened one
  // does; callers that need it current must use DbfSelect.
  if (found != kNoSlot) return found;
  Slot last = LastFile();
  Slot s = PoolAlloc(&g_dbf.files, last);
  if (s == kNoSlot) return kNoSlot;
  if (g_dbf.firstFile == kNoSlot) g_dbf.firstFile = s;
  DbfDataFile& f = FileAt(s);
  f.inUse = true;
  std::memcpy(f.name, full.c_str(), full.size() + 1);
  f.memo = plat::kNoFile;
  f.firstIndex = f.selectedIndex = f.filters = kNoSlot;
  f.handle = DbfOpenFile(f.name, kDbfOpenExisting, &f.readOnly);
  if (f.handle == plat::kNoFile) {
    FreeEntry(s);
    return kNoSlot;
  }
  int rc = ReadHeader(f);
  if (rc) {
    DbfCloseFile(f.handle);
    FreeEntry(s);
    DbfReportError(rc);
    return kNoSlot;
  }
  // One block holds both record buffers and a final zero byte: for records of 100 bytes, record2
  // starts at 100 and the zero is at 200.
  auto* buffers = static_cast<unsigned char*>(DbfAlloc(2 * static_cast<std::size_t>(f.recordLength) + 1));
  std::memset(buffers, ' ', 2 * static_cast<std::size_t>(f.recordLength));
  buffers[2 * f.recordLength] = 0;
  f.record = buffers;
  f.record2 = buffers + f.recordLength;
  // Reading ahead pays only when the buffer holds at least two records.
  if (g_dbf.recordMemory >= 2 * f.recordLength)
    FileAt(s).ahead = static_cast<unsigned char*>(DbfAlloc(static_cast<std::size_t>(g_dbf.recordMemory)));
  f.fileLock = -1;
  f.memoBlockSize = kDbtBlockSize;
  // No record has been read yet: the buffer is blank and the end flag is set, which DbfSkip takes
  // to mean that there is no record to return to.
  f.current = 1;
  f.atEnd = 1;
  f.cachedCount = -1;
  g_dbf.current = s;
  return s;
}

// Returns the previous selection so that the caller can restore it; a slot that is not open leaves
// the selection alone.
Slot DbfSelect(Slot number) {
  Slot old = g_dbf.current;
  if (OpenFileEntry(number)) g_dbf.current = number;
  return old;
}

DbfDataFile* DbfCurrent() { return Current(); }
Slot DbfCurrentNumber() { return Current() ? g_dbf.current : kNoSlot; }

// Works through filters, indexes, memo, header, locks and entry in that order, going on after
// failures so that the file is given up in any case.
int DbfClose() {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  Slot s = g_dbf.current;
  int rc = 0;
  while (f->filters != kNoSlot) f->filters = PoolFree(&g_dbf.filters, f->filters);
  if (NdxCloseAll(s) != 0) rc = -1;
  f = &FileAt(s);
  DbtClose(*f);
  // The header's date and count change only when records were written, and
  // only under the append lock, so that another program's appends are counted.
  if (f->changed && !f->readOnly && DbfLock(0, true) != 0) {
    rc = -1;
  } else if (f->changed && !f->readOnly) {
    // Counted under the lock from the file's size, not from what this program wrote itself.
    std::int32_t count = DbfRecordCount();
    unsigned char stamp[7];
    PutDate(stamp);
    // The seven bytes go to offset 1: three of date, then four of record count. The version byte
    // before them is not touched.
    Put32(stamp + 3, static_cast<std::uint32_t>(std::max(count, 0)));
    if (count < 0) {
      rc = -1;
    } else if (DbfWriteAt(f->handle, 1, stamp, sizeof stamp) != static_cast<long>(sizeof stamp)) {
      DbfReportError(kDbfErrWrite);
      rc = -1;
    }
  }
  // Must come before FreeEntry, since DbfUnlock finds its file through g_dbf.current.
  if (DbfUnlock(-1) != 0) rc = -1;
  // Saved because the entry is gone when the handle is closed.
  plat::FileHandle h = f->handle;
  FreeEntry(s);
  g_dbf.current = LastFile();
  DbfCloseFile(h);
  return rc;
}

Slot DbfCreate(const char* name, int fieldCount, const DbfFieldDesc* fields, bool refuseOpen) {
  std::string full;
  // The header length is the tighter limit: 1022 fields give 32738 and pass, 1023 give 32770 and
  // are refused.
  if (!g_dbf.initialised || fieldCount < 1 || fieldCount >= 2047 || 32 * fieldCount + 34 >= 32767 ||
      !FullName(name, &full)) {
    DbfReportError(kDbfErrCreate);
    return kNoSlot;
  }
  Slot open = FindByPath(full);
  if (open != kNoSlot) {
    if (refuseOpen) {
      DbfReportError(kDbfErrCreate);
      return kNoSlot;
    }
    // The caller's selection survives closing the old file, unless that file was itself the
    // selected one.
    Slot keep = g_dbf.current;
    g_dbf.current = open;
    DbfClose();
    if (keep != open) DbfSelect(keep);
  }
  // The fixed part, one descriptor per field and the terminator: 97 bytes for two fields. The
  // block has one byte more for the end-of-file mark.
  std::size_t headerLength = 32 * static_cast<std::size_t>(fieldCount) + 33;
  std::vector<unsigned char> block(headerLength + 1, 0);
  std::int64_t recordLength = 1;
  bool memo = false;
  for (int i = 0; i < fieldCount; ++i) {
    const DbfFieldDesc& in = fields[i];
    unsigned char* d = block.data() + 32 + 32 * i;
    // At most 10 bytes of the name are taken, so the zeroed block always leaves a zero in the
    // eleventh, which ReadHeader insists on.
    std::size_t n = strnlen(in.name, 10);
    std::memcpy(d, in.name, n);
    char type = static_cast<char>(plat::CharUpper(static_cast<unsigned char>(in.type)));
    // strchr also finds the string's own final zero, so an empty type needs its own test. Unknown
    // types become text.
    if (!std::strchr("DLNMF", type) || !type) type = 'C';
    int width = std::max<int>(in.width, 1);
    int decimals = in.decimals;
    switch (type) {
      case 'L': width = 1; decimals = 0; break;
      case 'D': width = 8; decimals = 0; break;
      case 'M': width = 10; decimals = 0; memo = true; break;
      case 'N':
      case 'F':
        width = std::min(width, 19);
        // The decimals must leave room for the point and one digit before it: width 5 with 4
        // decimals becomes 3, as in 9.999.
        decimals = width <= 2 ? 0 : std::clamp(decimals, 0, width - 2);
        break;
      default: decimals = 0; break;
    }
    d[11] = static_cast<unsigned char>(type);
    if (type == 'C') {
      Put16(d + 16, static_cast<std::uint32_t>(width));
    } else {
      d[16] = static_cast<unsigned char>(width);
      d[17] = static_cast<unsigned char>(decimals);
    }
    recordLength += width;
  }
  // Tested before the file is created, so a record that is too long leaves the contents of an
  // existing file alone.
  if (recordLength > kMaxRecordLength) {
    DbfReportError(kDbfErrRecordLength);
    return kNoSlot;
  }
  block[0] = memo ? 0x83 : 0x03;
  PutDate(block.data() + 1);
  Put16(block.data() + 8, static_cast<std::uint32_t>(headerLength));
  Put16(block.data() + 10, static_cast<std::uint32_t>(recordLength));
  block[headerLength - 1] = 0x0D;
  // The end-of-file mark is shorter than any record, so DbfRecordCount finds no records in the new
  // file.
  block[headerLength] = 0x1A;
  plat::FileHandle h = DbfOpenFile(full.c_str(), kDbfOpenCreate);
  if (h == plat::kNoFile) return kNoSlot;
  long put = DbfWriteAt(h, 0, block.data(), block.size());
  DbfCloseFile(h);
  if (put != static_cast<long>(block.size())) {
    DbfReportError(kDbfErrWrite);
    return kNoSlot;
  }
  if (memo && DbtCreate(full.c_str()) != 0) return kNoSlot;
  // The new file is opened like any other, so its entry is built from the header just written.
  return DbfOpen(full.c_str());
}

std::int64_t DbfPosition(std::int32_t record) {
  DbfDataFile* f = Current();
  if (!f || record < 1) {
    DbfReportError(kDbfErrSeek);
    return -1;
  }
  // Calculated in 64 bits, as large files pass the 32-bit range. With a header of 97 and records
  // of 16 bytes, record 3 starts at 97 + 2 * 16 = 129.
  return f->headerLength + static_cast<std::int64_t>(record - 1) * f->recordLength;
}

namespace {

int ReadRecord(std::int32_t n, bool report) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  // Indexes are flushed before reading a record this program has not locked, unless it holds the
  // whole file.
  if (n != f->lockedRecord && f->fileLock != 1) NdxFlush(kNoSlot);
  // The lock comes before the read, so that the bytes are those the lock protects; if it is
  // refused, the position does not change.
  if (g_dbf.readLockMode == -1 || g_dbf.readLockMode == 1) {
    if (DbfLock(g_dbf.readLockMode == -1 ? -1 : n, g_dbf.waitForLocks) != 0) return -1;
  }
  f = Current();
  // Set before the read and kept when the read fails; a caller that wants the old position back
  // must restore it.
  f->current = n;
  return ReadAt(*f, n, report);
}

}  // namespace

int DbfReadRecord(std::int32_t n) { return ReadRecord(n, true); }

int DbfGo(std::int32_t record) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  // Not an error: the buffer is blanked and 1 returned, while position and flags stay.
  if (record <= 0) {
    BlankRecord(*f);
    return 1;
  }
  f->atBegin = f->atEnd = 0;
  return DbfReadRecord(record);
}

std::int32_t DbfRecordNumber() {
  DbfDataFile* f = Current();
  return f && f->current > 0 ? f->current : 0;
}

// Takes the count from the file's size, so appends by other programs show before the header is
// updated. An incomplete record at the end is dropped: size 146, header 97 and length 16 give 49 /
// 16 = 3.
std::int32_t DbfRecordCount() {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  if (f->cachedCount >= 0) return f->cachedCount;
  std::int64_t size = DbfFileSize(f->handle);
  if (size < 0) {
    DbfReportError(kDbfErrSeek);
    return -1;
  }
  std::int64_t count = size > f->headerLength ? (size - f->headerLength) / f->recordLength : 0;
  std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(count, kMaxRecords));
  // The count is kept only under the append or whole-file lock; without one, another program could
  // append at any time.
  if (f->fileLock >= 0) f->cachedCount = n;
  f->seenCount = n;
  return n;
}

void DbfBlank() {
  if (DbfDataFile* f = Current()) BlankRecord(*f);
}

// Takes no lock and does not move the current record. The changed flag it sets makes DbfClose
// bring the header up to date.
int DbfWriteRecord(std::int32_t record) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  std::int64_t pos = DbfPosition(record);
  if (pos < 0) return -1;
  // The bytes read ahead may hold the old contents of this record.
  DropAhead(*f);
  if (DbfWriteAt(f->handle, pos, f->record, f->recordLength) != f->recordLength) {
    DbfReportError(kDbfErrWrite);
    return -1;
  }
  f->changed = true;
  f->seenCount = std::max(f->seenCount, record);
  return 0;
}

int DbfAppend() {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  Slot s = g_dbf.current;
  f->atBegin = f->atEnd = 0;
  // The append lock comes before the count, so that no other program using it can take the same
  // record number.
  int rc = DbfLock(0, true);
  if (rc) return rc;
  std::int32_t count = DbfRecordCount();
  if (count < 0) return -1;
  if (count >= kMaxRecords) {
    DbfReportError(kDbfErrWrite);
    return -1;
  }
  std::int32_t r = count + 1;
  f = &FileAt(s);
  std::int32_t before = f->current;
  f->current = r;
  rc = DbfLock(r, true);
  if (rc) {
    FileAt(s).current = before;
    return rc;
  }
  // Every index takes the key, in the one lock order; any failure takes the
  // keys added so far out again, so that no index names a record never written.
  Slot order[64];
  int n = std::min(NdxLockOrder(s, order, 64), 64);
  std::vector<NdxKey> keys(n);
  int added = 0;
  rc = 0;
  for (; added < n; ++added) {
    Slot ix = order[added];
    if (NdxLock(ix, true) != 0 || !NdxKeyOfRecord(ix, &keys[added])) {
      rc = -1;
      break;
    }
    // Here 0 means the key went in, 1 that a unique index refused it and 2 that the index is out
    // of date. The loop stops with added counting only the keys that went in, which are the ones
    // to take out again.
    int add = NdxAddKey(ix, keys[added], r);
    if (add == 0) continue;
    if (add == 2) DbfReportError(kDbfErrIndexOutOfDate);
    rc = add == 1 ? -3 : -1;
    break;
  }
  // The record is written after the keys, so a refused key leaves the data file untouched.
  if (!rc && DbfWriteRecord(r) != 0) rc = -1;
  if (rc) {
    for (int i = added - 1; i >= 0; --i)
      if (NdxLock(order[i], true) != 0 || NdxRemoveKey(order[i], keys[i], r) != 0) rc = -1;
    // Reported only after the keys are out again; if that failed, the result is already -1.
    if (rc == -3) DbfReportError(kDbfErrNotUnique);
  }
  if (NdxFlush(kNoSlot) != 0 && !rc) rc = -1;
  f = &FileAt(s);
  if (rc) {
    f->current = before;
  } else {
    f->cachedCount = r;
  }
  // Gives up the record lock only. The append lock stays until DbfUnlock is called with 0 or -1,
  // and this is what keeps the cached count valid for further appends.
  DbfUnlock(r);
  return rc;
}

// Returns 0 on a record, 1 when stopped at the first record, 3 at the end or in an empty file, and
// -1 on failure.
int DbfStepRecordOrder(int step) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  // A record the file was seen to hold is read without counting again; only
  // when it is not there (the file was packed meanwhile) is it counted.
  std::int64_t next = static_cast<std::int64_t>(f->current) + step;
  if (next >= 1 && next <= f->seenCount) {
    std::int32_t before = f->current;
    f->atBegin = f->atEnd = 0;
    // Read without reporting, because a miss here only means that the records must be counted.
    if (ReadRecord(static_cast<std::int32_t>(next), false) == 0) return 0;
    f = Current();
    f->current = before;
    f->seenCount = 0;
  }
  std::int32_t count = DbfRecordCount();
  if (count < 0) return -1;
  f = Current();
  if (count == 0) {
    f->current = 1;
    f->atBegin = f->atEnd = 1;
    BlankRecord(*f);
    return step < 0 ? 1 : 3;
  }
  f->atBegin = f->atEnd = 0;
  std::int64_t target = static_cast<std::int64_t>(f->current) + step;
  if (target < 1) {
    f->atBegin = 1;
    return DbfReadRecord(1) == 0 ? 1 : -1;
  }
  if (target > count) {
    // The end is a position of its own: in a file of 10 records it is 11 with a blank buffer, and
    // a step of -1 from there reads record 10.
    f->current = count + 1;
    f->atEnd = 1;
    BlankRecord(*f);
    return 3;
  }
  return DbfReadRecord(static_cast<std::int32_t>(target));
}

namespace {

int Step(int dir) {
  DbfDataFile* f = Current();
  if (f->selectedIndex != kNoSlot) return NdxMove(f->selectedIndex, dir);
  return DbfStepRecordOrder(dir);
}

// Back on the record accepted last; 1, or 3 when there was none.
int BackTo(std::int32_t record) {
  if (record <= 0) return 3;
  return DbfReadRecord(record) == 0 ? 1 : -1;
}

}  // namespace

// Filters run in the order they were added, on the record in the buffer; the first that does not
// return 0 decides, and a negative result is an error.
int DbfFiltersReject() {
  DbfDataFile* f = Current();
  if (!f) return 0;
  for (Slot s = f->filters; s != kNoSlot; s = PoolLinks(g_dbf.filters, s).next) {
    int r = PoolAt<DbfFilter>(g_dbf.filters, s).fn();
    if (r != 0) return r < 0 ? -1 : 1;
    f = Current();
  }
  return 0;
}

// Only accepted records count as steps: from record 2 with 3 rejected, a skip of 1 ends on 4.
// Running into the end returns 3 and stays there, while running into the beginning goes back to
// the last accepted record.
int DbfSkip(std::int32_t count) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  int dir = count < 0 ? -1 : 1;
  std::int64_t steps = count < 0 ? -static_cast<std::int64_t>(count) : count;
  // At the end there is no record to return to, so BackTo answers 3.
  std::int32_t last = f->atEnd ? 0 : f->current;
  for (std::int64_t i = 0; i < steps; ++i) {
    int rc = Step(dir);
    if (rc < 0 || rc == 3) return rc;
    int reject = DbfFiltersReject();
    if (reject < 0) return -1;
    if (rc == 1) return reject ? BackTo(last) : 1;
    while (reject) {
      rc = Step(dir);
      if (rc < 0 || rc == 3) return rc;
      if (rc == 1) return BackTo(last);
      reject = DbfFiltersReject();
      if (reject < 0) return -1;
    }
    last = Current()->current;
  }
  return 0;
}

int DbfTop() {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  int rc;
  if (f->selectedIndex != kNoSlot) {
    rc = NdxFirst(f->selectedIndex);
  } else {
    std::int32_t count = DbfRecordCount();
    if (count < 0) return -1;
    f = Current();
    if (count == 0) {
      BlankRecord(*f);
      f->current = 1;
      f->atBegin = f->atEnd = 1;
      return 3;
    }
    f->atBegin = f->atEnd = 0;
    rc = DbfReadRecord(1);
  }
  if (rc) return rc;
  int reject = DbfFiltersReject();
  if (reject < 0) return -1;
  return reject ? DbfSkip(1) : 0;
}

int DbfBottom() {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  int rc;
  if (f->selectedIndex != kNoSlot) {
    rc = NdxLast(f->selectedIndex);
  } else {
    std::int32_t count = DbfRecordCount();
    if (count < 0) return -1;
    f = Current();
    if (count == 0) {
      BlankRecord(*f);
      f->current = 1;
      f->atBegin = f->atEnd = 1;
      return 3;
    }
    f->atBegin = f->atEnd = 0;
    rc = DbfReadRecord(count);
  }
  if (rc) return rc;
  int reject = DbfFiltersReject();
  if (reject < 0) return -1;
  if (!reject) return 0;
  rc = DbfSkip(-1);
  // Going back found no accepted record and returned to the last one, which is itself rejected.
  // With three rejected records this is record 3, and the skip forward then reaches the end and
  // returns 3.
  return rc == 1 ? DbfSkip(1) : rc;
}

int DbfAddFilter(DbfFilterFn filter) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  Slot file = g_dbf.current;
  // The pool is made when the first filter is added.
  if (!g_dbf.filters && PoolCreate(&g_dbf.filters, 5, sizeof(DbfFilter), 5) != 0) return -1;
  Slot last = kNoSlot;
  // Appending at the end of the chain preserves the calling order.
  for (Slot s = f->filters; s != kNoSlot; s = PoolLinks(g_dbf.filters, s).next) last = s;
  Slot s = PoolAlloc(&g_dbf.filters, last);
  if (s == kNoSlot) return -1;
  PoolAt<DbfFilter>(g_dbf.filters, s).fn = filter;
  if (FileAt(file).filters == kNoSlot) FileAt(file).filters = s;
  return 0;
}

int DeletedRecordFilter() {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  // The first byte of a record is its deletion mark; 1 rejects the record.
  return f->record[0] == '*' ? 1 : 0;
}

// A positive number locks that record, 0 the right to append and a negative one the whole file.
// The whole-file lock includes the others, so nothing more is requested while it is held.
int DbfLock(std::int32_t what, bool wait) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  if (f->fileLock == 1) return 0;
  if (what > 0) {
    if (what == f->lockedRecord) return 0;
    // A file has at most one record lock: the old one goes before the new one is requested, so a
    // refusal leaves none.
    if (f->lockedRecord > 0) {
      DbfUnlockRange(f->handle, kDbfLockBase + static_cast<std::uint32_t>(f->lockedRecord), 1);
      f->lockedRecord = 0;
    }
    int rc = DbfLockRange(f->handle, kDbfLockBase + static_cast<std::uint32_t>(what), 1, wait);
    if (rc == 0) Current()->lockedRecord = what;
    // Whatever was read before the lock may be out of date, so the next read must go to the file.
    DropAhead(*Current());
    return rc;
  }
  if (what == 0) {
    if (f->fileLock == 0) return 0;
    int rc = DbfLockRange(f->handle, kDbfLockBase, 1, wait);
    if (rc == 0) Current()->fileLock = 0;
    DropAhead(*Current());
    return rc;
  }
  // The new range overlaps the bytes this program may already hold, so those locks go first; if
  // the whole file is then refused, none of them is left.
  DbfUnlock(-1);
  f = Current();
  int rc = DbfLockRange(f->handle, kDbfLockBase, kWholeFileLength, wait);
  if (rc == 0) f->fileLock = 1;
  DropAhead(*f);
  return rc;
}

// Takes -1 for everything, 0 for the append lock and any positive number for the record lock held,
// whichever record that is. A whole-file lock yields only to -1.
int DbfUnlock(std::int32_t what) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  int rc = 0;
  if (what == -1 && f->fileLock == 1) {
    if (DbfUnlockRange(f->handle, kDbfLockBase, kWholeFileLength) != 0) rc = -1;
    f->fileLock = -1;
    f->lockedRecord = 0;
    f->cachedCount = -1;
  } else {
    if ((what == -1 || what == 0) && f->fileLock == 0) {
      if (DbfUnlockRange(f->handle, kDbfLockBase, 1) != 0) rc = -1;
      // Others may append from now on, so the count must be taken from the file again.
      f->cachedCount = -1;
      f->fileLock = -1;
    }
    if ((what == -1 || what > 0) && f->lockedRecord > 0) {
      if (DbfUnlockRange(f->handle, kDbfLockBase + static_cast<std::uint32_t>(f->lockedRecord), 1) != 0) rc = -1;
      f->lockedRecord = 0;
    }
  }
  if (what == -1 && NdxFlush(kNoSlot) != 0) rc = -1;
  return rc;
}

int DbfFieldCount() {
  DbfDataFile* f = Current();
  return f ? f->fieldCount : 0;
}

DbfFieldRefT DbfFieldByNumber(int number) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  if (number < 1 || number > f->fieldCount) {
    DbfReportError(kDbfErrField);
    return -1;
  }
  // Callers count fields from 1, references from 0.
  return MakeFieldRef(g_dbf.current, number - 1);
}

DbfFieldRefT DbfFieldRef(const char* name) {
  DbfDataFile* f = CurrentFileOrError();
  if (!f) return -1;
  char upper[11] = {};
  int n = 0;
  // A name ends at a zero, a space or 10 characters, so names padded with blanks are found;
  // letters are raised to upper case before the comparison.
  for (; n < 10 && name[n] && name[n] != ' '; ++n) upper[n] = static_cast<char>(plat::CharUpper(name[n]));
  if (n > 0) {
    for (int i = 0; i < f->fieldCount; ++i)
      if (std::strcmp(f->fields[i].name, upper) == 0) return MakeFieldRef(g_dbf.current, i);
  }
  DbfReportError(kDbfErrField);
  return -1;
}

const DbfFieldDesc* DbfFieldInfo(DbfFieldRefT ref) { return FieldOf(ref, nullptr); }

char DbfFieldType(DbfFieldRefT ref) {
  const DbfFieldDesc* d = FieldOf(ref, nullptr);
  return d ? d->type : 0;
}

int DbfFieldWidth(DbfFieldRefT ref) {
  const DbfFieldDesc* d = FieldOf(ref, nullptr);
  return d ? d->width : -1;
}

int DbfFieldDecimals(DbfFieldRefT ref) {
  const DbfFieldDesc* d = FieldOf(ref, nullptr);
  return d ? d->decimals : -1;
}

// Points into the record buffer, so the next read replaces the contents. The next field follows
// directly, with no zero byte between them.
unsigned char* DbfFieldBytes(DbfFieldRefT ref) {
  DbfDataFile* f;
  const DbfFieldDesc* d = FieldOf(ref, &f);
  return d ? f->record + d->offset : nullptr;
}

int DbfGetText(DbfFieldRefT ref, char* out, std::size_t size) {
  DbfDataFile* f;
  const DbfFieldDesc* d = FieldOf(ref, &f);
  if (!d || size == 0) return -1;
  // Longer fields are cut without an error: width 300 into 100 bytes gives 99 and the zero.
  // Padding blanks are copied too.
  std::size_t n = std::min<std::size_t>({d->width, 256, size - 1});
  std::memcpy(out, f->record + d->offset, n);
  out[n] = 0;
  return static_cast<int>(n);
}

// Changes only the buffer; DbfWriteRecord or DbfAppend stores it. Longer text is cut and shorter
// text padded with blanks, so nothing of the old value remains.
int DbfPutText(DbfFieldRefT ref, const char* text) {
  DbfDataFile* f;
  const DbfFieldDesc* d = FieldOf(ref, &f);
  if (!d) return -1;
  std::size_t n = strnlen(text, d->width);
  unsigned char* p = f->record + d->offset;
  std::memcpy(p, text, n);
  std::memset(p + n, ' ', d->width - n);
  return 0;
}

int DbfPutLogical(DbfFieldRefT ref, char value) {
  DbfDataFile* f;
  const DbfFieldDesc* d = FieldOf(ref, &f);
  if (!d) return -1;
  unsigned char* p = f->record + d->offset;
  std::memset(p, ' ', d->width);
  p[0] = static_cast<unsigned char>(value);
  return 0;
}

int DbfPutDouble(DbfFieldRefT ref, double value) {
  DbfDataFile* f;
  const DbfFieldDesc* d = FieldOf(ref, &f);
  if (!d) return -1;
  char* p = reinterpret_cast<char*>(f->record + d->offset);
  if (d->type == 'D') {
    char date[8];
    // Converted into a separate array first, so that an illegal date leaves the field as it was.
    if (!DbfJulianToDate(value, date)) {
      DbfReportError(kDbfErrIllegalDate);
      return -1;
    }
    std::memset(p, ' ', d->width);
    std::memcpy(p, date, std::min<int>(8, d->width));
    return 0;
  }
  DbfDoubleToText(value, d->width, d->decimals, p);
  return 0;
}

void DbfResetForTest() {
  // Replaces the state outright instead of going through DbfEnd, so a file still open gets no
  // header update.
  g_dbf = DbfLibrary{};
  DbfServicesResetForTest();
}

}  // namespace kw
