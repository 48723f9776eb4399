#include "engine/record_buffer.h"

#include <cmath>
#include <cstring>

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
  if (!TableHandleCheck(RecordBufferTable(record))) return nullptr;
  return buf;
}

std::uint8_t* FieldCheck(int record, int field, std::uint16_t* type) {
  std::uint8_t* buf = RecordCheck(record);
  if (!buf) return nullptr;
  const HeaderImage& img = Current().header->img;
  if (field < 1 || field > img.fieldCount()) return SetError(kErrBadFieldHandle), nullptr;
  *type = img.fieldType(field);
  return buf + img.fieldOffset(field);
}

void RecordBufferOpenFor(int table, std::int16_t* record) {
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
    result = 1;
    if (TypeClass(ta) == 8 || TypeClass(tb) == 8) continue;
    if (TypeGroup(ta) != TypeGroup(tb)) return -1;
  }
  return result;
}

namespace {

// The stored number of a numeric field as a double (0 for another class).
double NumberOf(std::uint16_t type, const std::uint8_t* p) {
  switch (TypeClass(type)) {
    case kClassShort: return DecodeShort(p);
    case kClassLong: return DecodeLong(p);
    case kClassCurrency: case kClassNumber: return DecodeDouble(p);
    default: return 0;
  }
}

double Saturate(double d, double limit) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  return d > limit ? limit : (d < -limit ? -limit : d);
}

}  // namespace

void ConvertRecord(const HeaderImage& from, const std::uint8_t* src, const HeaderImage& to, std::uint8_t* dst) {
  for (int i = 1; i <= to.fieldCount(); ++i) {
    std::uint16_t ts = from.fieldType(i), td = to.fieldType(i);
    const std::uint8_t* s = src + from.fieldOffset(i);
    std::uint8_t* d = dst + to.fieldOffset(i);
    int ws = TypeWidth(ts), wd = TypeWidth(td);
    std::memset(d, 0, wd);
    if (IsBlankBytes(s, ws)) continue;
    int cls = TypeClass(td);
    bool numericSource = TypeGroup(ts) == 2 && TypeClass(ts) >= kClassShort && TypeClass(ts) <= kClassNumber;
    if (cls == kClassShort && numericSource) {
      EncodeShort(static_cast<std::int16_t>(Saturate(NumberOf(ts, s), 32767)), d);
    } else if (cls == kClassLong && numericSource) {
      EncodeLong(static_cast<std::int32_t>(Saturate(NumberOf(ts, s), 2147483647.0)), d);
    } else if ((cls == kClassCurrency || cls == kClassNumber) && numericSource) {
      EncodeDouble(NumberOf(ts, s), d);
    } else {
      std::memcpy(d, s, ws < wd ? ws : wd);
    }
  }
}

void RecordBufferCopy(int from, int to) {
  std::uint8_t* src = RecordCheck(from);
  if (!src) return;
  TableHeader* hs = Current().header;
  std::uint8_t* dst = RecordCheck(to);
  if (!dst) return;
  TableHeader* hd = Current().header;
  if (hs == hd) {
    std::memmove(dst, src, hs->img.recordSize());
    return;
  }
  int compat = StructuresCompatible(hs->img, hd->img);
  if (compat < 0) {
    SetError(kErrStructuresDiffer);
    return;
  }
  ConvertRecord(hs->img, src, hd->img, dst);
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
  int rc = a->index ? SecondaryFollow(a->index, a->cursor) : 0;
  if (rc == 0) rc = CursorCurrent(a->cursor, &rec);
  if (rc) {
    if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
    ThrowError(rc);
  }
  if (!rec) ThrowInternalError(kIntRecordMissing);
  std::memcpy(a->buffer, rec, a->cursor->recordSize);
  return 0;
}

bool Refind(void* arg) {
  GetArgs* a = static_cast<GetArgs*>(arg);
  return RefindMarked(a->index ? a->index : a->cursor);
}

}  // namespace

void RecordGet(int table, int record) {
  if (!TableHandleCheck(table) || !CurrentOrderFits()) return;
  CurrentTable cur = Current();
  std::uint8_t* buf = RecordBuffer(record);
  // A buffer opened with this very handle passes the check the handle just passed.
  bool same = buf && RecordBufferTable(record) == (table & 0xFFFF);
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
