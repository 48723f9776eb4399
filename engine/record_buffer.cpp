/*
 * Turns record and table handles into raw buffers and moves record bytes between buffers, between
 * table structures and from a table's cursor into a buffer. The handle checks load Current(), and
 * the code after them takes the header, field layout and cursors from there, so a check has to
 * come first and a second one replaces what the first loaded. Copying between two tables first
 * compares their structures and then converts field by field. Reading the current record runs as a
 * callback under RunTableOperation, with a second callback that finds the position again.
 */
#include "engine/record_buffer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/navigate.h"
#include "engine/secondary_index.h"
#include "engine/table_handle.h"
#include "engine/table_open.h"

namespace bv {

std::uint8_t* RecordCheck(int record) {
  std::uint8_t* buf = RecordBuffer(record);
  if (!buf) return SetError(kErrBadRecordHandle), nullptr;
  // This check also loads Current() with the buffer's table, which FieldCheck and the copy
  // functions rely on.
  if (!TableHandleCheck(RecordBufferTable(record))) return nullptr;
  return buf;
}

std::uint8_t* FieldCheck(int record, int field, std::uint16_t* type) {
  std::uint8_t* buf = RecordCheck(record);
  if (!buf) return nullptr;
  const HeaderImage& img = Current().header->img;
  // Field numbers start at 1; *type is written only once the number has passed.
  if (field < 1 || field > img.fieldCount()) return SetError(kErrBadFieldHandle), nullptr;
  *type = img.fieldType(field);
  return buf + img.fieldOffset(field);
}

void RecordBufferOpenFor(int table, std::int16_t* record) {
  // Cleared first, so that a caller sees handle 0 after a refused table or a failed open.
  if (record) *record = 0;
  if (!record) ThrowError(kErrInvalidArgument);
  if (!TableHandleCheck(table)) return;
  int code = 0;
  int r = RecordBufferOpen(table & 0xFFFF, Current().header->img.recordSize(), &code);
  if (code) {
    SetError(code);
    return;
  }
  *record = static_cast<std::int16_t>(r);
}

void RecordBufferCloseHandle(int record) {
  if (RecordCheck(record)) RecordBufferClose(record);
}

void RecordBufferEmpty(int record) {
  if (std::uint8_t* buf = RecordCheck(record)) std::memset(buf, 0, Current().header->img.recordSize());
}

int StructuresCompatible(const HeaderImage& a, const HeaderImage& b) {
  if (a.fieldCount() != b.fieldCount()) return -1;
  int result = 0;
  for (int i = 1; i <= a.fieldCount(); ++i) {
    std::uint16_t ta = a.fieldType(i), tb = b.fieldType(i);
    if (ta == tb) continue;
    // Types differ, so the answer is at best 1; the tests below can still end the loop with -1.
    result = 1;
    int ca = TypeClass(ta), cb = TypeClass(tb);
    if (ca == 8 || cb == 8) {
      if (TypeWidth(ta) != TypeWidth(tb)) return -1;
      continue;
    }
    if (TypeGroup(ta) != TypeGroup(tb)) return -1;
    bool numbers = ca >= kClassShort && ca <= kClassNumber && cb >= kClassShort && cb <= kClassNumber;
    // Equal types were passed over above, so a group 2 field that is not a plain number has no
    // partner left here.
    if (TypeGroup(ta) == 2 && !numbers) return -1;
    if (TypeGroup(ta) != 1 && TypeGroup(ta) != 2) return -1;
  }
  return result;
}

namespace {

// The stored number of a numeric field as a double.
double NumberOf(std::uint16_t type, const std::uint8_t* p) {
  // ConvertRecord comes here only with classes from kClassShort to kClassNumber, so what is
  // neither short nor long is read as a double. A 32-bit long fits a double exactly.
  switch (TypeClass(type)) {
    case kClassShort: return DecodeShort(p);
    case kClassLong: return DecodeLong(p);
    default: return DecodeDouble(p);
  }
}

// An integer field takes a number only when it is integral and inside its
// range (the lowest value of each is its blank).
bool FitsInteger(double d, double limit) { return !std::isnan(d) && std::trunc(d) == d && d >= -limit && d <= limit; }

}  // namespace

// Reads field i of both structures, so StructuresCompatible must not have returned -1 for them.
int ConvertRecord(const HeaderImage& from, const std::uint8_t* src, const HeaderImage& to, std::uint8_t* dst) {
  for (int i = 1; i <= to.fieldCount(); ++i) {
    std::uint16_t ts = from.fieldType(i), td = to.fieldType(i);
    const std::uint8_t* s = src + from.fieldOffset(i);
    std::uint8_t* d = dst + to.fieldOffset(i);
    int ws = TypeWidth(ts), wd = TypeWidth(td);
    // Zeroing first leaves a blank source field as zero bytes and pads a short text: 6 bytes
    // copied into a field of 10 leave 4 zeros at the end.
    std::memset(d, 0, wd);
    if (IsBlankBytes(s, ws)) continue;
    int cs = TypeClass(ts), cd = TypeClass(td);
    bool numbers = cs >= kClassShort && cs <= kClassNumber && cd >= kClassShort && cd <= kClassNumber;
    if (!numbers || ts == td) {
      // Texts are cut to the target's width, as a text put into a field is.
      std::memcpy(d, s, ws < wd ? ws : wd);
      continue;
    }
    double v = NumberOf(ts, s);
    if (cd == kClassShort) {
      // For a short target 32767 passes, while 32768, -32768 and 2.5 are refused; fields before
      // this one are already written to dst.
      if (!FitsInteger(v, 32767)) return kErrOutOfRange;
      EncodeShort(static_cast<std::int16_t>(v), d);
    } else if (cd == kClassLong) {
      if (!FitsInteger(v, 2147483647.0)) return kErrOutOfRange;
      EncodeLong(static_cast<std::int32_t>(v), d);
    } else {
      EncodeDouble(v, d);
    }
  }
  return 0;
}

void RecordBufferCopy(int from, int to) {
  std::uint8_t* src = RecordCheck(from);
  if (!src) return;
  // Kept now, because the check of the target buffer reloads Current().
  TableHeader* hs = Current().header;
  std::uint8_t* dst = RecordCheck(to);
  if (!dst) return;
  TableHeader* hd = Current().header;
  if (hs == hd) {
    // Both handles may name the same buffer, so the ranges can overlap.
    std::memmove(dst, src, hs->img.recordSize());
    return;
  }
  int compat = StructuresCompatible(hs->img, hd->img);
  if (compat < 0) {
    SetError(kErrStructuresDiffer);
    return;
  }
  // A value that does not fit leaves the target buffer as it was.
  std::vector<std::uint8_t> converted(static_cast<std::size_t>(hd->img.recordSize()));
  int rc = ConvertRecord(hs->img, src, hd->img, converted.data());
  if (rc) {
    SetError(rc);
    return;
  }
  std::memcpy(dst, converted.data(), converted.size());
}

namespace {

struct GetArgs {
  TableCursor* cursor;
  TableCursor* index;  // the handle's index cursor, which the data cursor follows
  std::uint8_t* buffer;
};

int CopyCurrent(void* arg) {
  GetArgs* a = static_cast<GetArgs*>(arg);
  const std::uint8_t* rec = nullptr;
  // With an index cursor the data cursor is first brought to the index entry's record, and only
  // then read.
  int rc = a->index ? SecondaryFollow(a->index, a->cursor) : 0;
  if (rc == 0) rc = CursorCurrent(a->cursor, &rec);
  if (rc) {
    if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
    ThrowError(rc);
  }
  // RecordGet has already turned away an empty table, so having no record here is reported as an
  // internal error.
  if (!rec) ThrowInternalError(kIntRecordMissing);
  std::memcpy(a->buffer, rec, a->cursor->recordSize);
  return 0;
}

bool Refind(void* arg) {
  GetArgs* a = static_cast<GetArgs*>(arg);
  // Only the leading cursor is found again; CopyCurrent brings the data cursor after it.
  return RefindMarked(a->index ? a->index : a->cursor);
}

}  // namespace

void RecordGet(int table, int record) {
  if (!TableHandleCheck(table) || !CurrentOrderFits()) return;
  // A copy, since checking the buffer's own table handle below overwrites Current(); it is put
  // back before the read.
  CurrentTable cur = Current();
  std::uint8_t* buf = RecordBuffer(record);
  // A buffer opened with this very handle passes the check the handle just passed.
  bool same = buf && RecordBufferTable(record) == (table & 0xFFFF);
  // The buffer may belong to another handle, but only one on the same header, so that its size
  // matches the record copied into it.
  if (!buf || (!same && (!TableHandleCheck(RecordBufferTable(record)) || Current().header != cur.header))) {
    SetError(kErrBadRecordHandle);
    return;
  }
  Current() = cur;
  if (cur.header->img.recordCount() == 0) {
    SetError(kErrEmptyTable);
    return;
  }
  GetArgs args{cur.cursor, cur.indexCursor, buf};
  RunTableOperation(TableOperation{CopyCurrent, &args, Refind});
}

}  // namespace bv
