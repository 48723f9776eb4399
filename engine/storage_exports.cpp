// The exports on tables, record buffers and fields, at global scope with C
// linkage. Each runs its body in the frame its kind needs (engine/frame.h).
#include <cstring>

#include "engine/brelvcor.h"
#include "engine/client.h"
#include "engine/errors.h"
#include "engine/field_codec.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/navigate.h"
#include "engine/record_buffer.h"
#include "engine/table_create.h"
#include "engine/table_file.h"
#include "engine/table_open.h"
#include "platform/charset.h"

namespace {

using bv::SetError;

// The exports return 16 bits, so the engine's int code is narrowed in one place.
std::int16_t Code(int code) { return static_cast<std::int16_t>(code); }

// Reads field of record as a number of kind into *out.
template <class T>
std::int16_t GetNumber(std::int16_t record, std::int16_t field, int kind, T* out) {
  // The body runs in the full frame, where ThrowError may leave it at once; other errors are
  // stored with SetError and followed by a return. The value is read into a local v, so *out keeps
  // its old content on any error.
  return Code(bv::FramedCall([&] {
    if (!out) bv::ThrowError(bv::kErrInvalidArgument);
    std::uint16_t type;
    const std::uint8_t* p = bv::FieldCheck(record, field, &type);
    if (!p) return;
    bv::FieldValue v;
    int rc = bv::FieldReadNumber(type, p, kind, &v);
    if (rc) {
      SetError(rc);
      return;
    }
    // The kind tells which member of v was filled. Long and date values share v.l, and T must be
    // wide enough for the member that the kind selects.
    if (kind == bv::kKindShort) *out = static_cast<T>(v.s);
    else if (kind == bv::kKindDouble) *out = static_cast<T>(v.d);
    else *out = static_cast<T>(v.l);
  }));
}

std::int16_t Put(std::int16_t record, std::int16_t field, const bv::FieldValue& v) {
  return Code(bv::FramedCall([&] {
    std::uint16_t type;
    std::uint8_t* p = bv::FieldCheck(record, field, &type);
    if (!p) return;
    // Tested after the field check, so a bad record or field handle is dealt with before a null
    // text.
    if (v.kind == bv::kKindAlpha && !v.text) bv::ThrowError(bv::kErrInvalidArgument);
    // Nothing changes on error: the value goes through a copy of the field.
    std::uint8_t copy[255];
    std::memcpy(copy, p, bv::TypeWidth(type));
    int rc = bv::FieldWrite(type, copy, v);
    if (rc) {
      SetError(rc);
      return;
    }
    std::memcpy(p, copy, bv::TypeWidth(type));
  }));
}

// The current table of a light-frame export, or null with 76 stored.
const bv::HeaderImage* LightTable(std::int16_t table) {
  // The handle check must run first, since it sets what Current() returns. The pointer leads into
  // the table's open header and is meant for use within the same call.
  return bv::TableHandleCheck(table) ? &bv::Current().header->img : nullptr;
}

// Copies text (length len) into a caller's buffer of bufSize bytes: 117 and
// an empty buffer when it does not fit; never a byte past the buffer. Its
// callers run in the light frame, which has no catch point: errors are stored.
void CopyOut(const char* text, std::size_t len, std::int16_t bufSize, char* buffer) {
  if (!buffer) {
    SetError(bv::kErrInvalidArgument);
    return;
  }
  // With no room even for the closing zero, nothing is written to the buffer.
  if (bufSize < 1) {
    SetError(bv::kErrBufferTooSmall);
    return;
  }
  // The closing zero needs a byte too: a text of 8 characters fits in 9 bytes, not in 8.
  if (len >= static_cast<std::size_t>(bufSize)) {
    buffer[0] = 0;
    SetError(bv::kErrBufferTooSmall);
    return;
  }
  std::memcpy(buffer, text, len);
  buffer[len] = 0;
}

}  // namespace

extern "C" {

std::int16_t BVTBLOPEN(const char* tableName, std::int16_t* table, std::int16_t indexField,
                       std::int16_t saveEveryChange) {
  return Code(bv::FramedCall([&] { bv::TableOpen(tableName, indexField, saveEveryChange, table); }));
}

std::int16_t BVTBLCLOSE(std::int16_t table) {
  return Code(bv::FramedCall([&] { bv::TableClose(table, false); }));
}

std::int16_t BVTBLCREATE(const char* tableName, std::int16_t nFields, const char* const* fieldNames,
                         const char* const* fieldTypes) {
  return Code(bv::FramedCall([&] { bv::TableCreate(tableName, nFields, fieldNames, fieldTypes); }));
}

std::int16_t BVSAVE() {
  return Code(bv::FramedCall([&] {
    // Walks the engine's list of open headers, so no handle is needed and one call covers every
    // table on the list.
    for (bv::TableHeader* h = bv::FirstOpenHeader(); h; h = h->next) bv::FlushOrFatal(h, true);
  }));
}

std::int16_t BVRECBUFOPEN(std::int16_t table, std::int16_t* record) {
  return Code(bv::FramedCall([&] { bv::RecordBufferOpenFor(table, record); }));
}

std::int16_t BVRECBUFCLOSE(std::int16_t record) {
  return Code(bv::FramedCall([&] { bv::RecordBufferCloseHandle(record); }));
}

std::int16_t BVRECBUFEMPTY(std::int16_t record) {
  return Code(bv::FramedCall([&] { bv::RecordBufferEmpty(record); }));
}

std::int16_t BVRECBUFCOPY(std::int16_t fromRecord, std::int16_t toRecord) {
  return Code(bv::FramedCall([&] { bv::RecordBufferCopy(fromRecord, toRecord); }));
}

std::int16_t BVRECGET(std::int16_t table, std::int16_t record) {
  return Code(bv::FramedCall([&] { bv::RecordGet(table, record); }));
}

// The number getters differ only in the kind they pass and the width of value; the two must stay
// matched, as GetNumber casts without a range check.
std::int16_t BVGETSHORT(std::int16_t record, std::int16_t field, std::int16_t* value) {
  return GetNumber(record, field, bv::kKindShort, value);
}
std::int16_t BVGETLONG(std::int16_t record, std::int16_t field, std::int32_t* value) {
  return GetNumber(record, field, bv::kKindLong, value);
}
std::int16_t BVGETDOUB(std::int16_t record, std::int16_t field, double* value) {
  return GetNumber(record, field, bv::kKindDouble, value);
}
// Dates travel as 32-bit numbers like longs; the kind of its own lets the field codec tell them
// apart.
std::int16_t BVGETDATE(std::int16_t record, std::int16_t field, std::int32_t* date) {
  return GetNumber(record, field, bv::kKindDate, date);
}

std::int16_t BVGETALPHA(std::int16_t record, std::int16_t field, std::int16_t bufSize, char* buffer) {
  return Code(bv::FramedCall([&] {
    if (!buffer) bv::ThrowError(bv::kErrInvalidArgument);
    std::uint16_t type;
    const std::uint8_t* p = bv::FieldCheck(record, field, &type);
    if (!p) return;
    // Unlike the number getters this writes straight into the caller's buffer, with bufSize as its
    // limit, so no copy protects the old content here.
    int rc = bv::FieldReadAlpha(type, p, buffer, bufSize);
    if (rc) SetError(rc);
  }));
}

// Each setter fills the kind and the one member that belongs to it, then leaves all checks to Put.
// A kind without its member would make the codec read an unset value.
std::int16_t BVPUTSHORT(std::int16_t record, std::int16_t field, std::int16_t value) {
  bv::FieldValue v;
  v.kind = bv::kKindShort;
  v.s = value;
  return Put(record, field, v);
}
std::int16_t BVPUTLONG(std::int16_t record, std::int16_t field, std::int32_t value) {
  bv::FieldValue v;
  v.kind = bv::kKindLong;
  v.l = value;
  return Put(record, field, v);
}
std::int16_t BVPUTDOUB(std::int16_t record, std::int16_t field, double value) {
  bv::FieldValue v;
  v.kind = bv::kKindDouble;
  v.d = value;
  return Put(record, field, v);
}
std::int16_t BVPUTDATE(std::int16_t record, std::int16_t field, std::int32_t date) {
  bv::FieldValue v;
  v.kind = bv::kKindDate;
  v.l = date;
  return Put(record, field, v);
}
// A null text is passed on as it is; Put refuses it with kErrInvalidArgument.
std::int16_t BVPUTALPHA(std::int16_t record, std::int16_t field, const char* text) {
  bv::FieldValue v;
  v.kind = bv::kKindAlpha;
  v.text = text;
  return Put(record, field, v);
}

// A blank is zero bytes over the whole width of the field, whatever its type, so no codec is
// needed.
std::int16_t BVPUTBLANK(std::int16_t record, std::int16_t field) {
  return Code(bv::FramedCall([&] {
    std::uint16_t type;
    if (std::uint8_t* p = bv::FieldCheck(record, field, &type)) std::memset(p, 0, bv::TypeWidth(type));
  }));
}

std::int16_t BVFLDBLANK(std::int16_t record, std::int16_t field, std::int16_t* isBlank) {
  return Code(bv::FramedCall([&] {
    // *isBlank is written only once the field check has passed.
    if (!isBlank) bv::ThrowError(bv::kErrInvalidArgument);
    std::uint16_t type;
    if (const std::uint8_t* p = bv::FieldCheck(record, field, &type))
      *isBlank = bv::IsBlankBytes(p, bv::TypeWidth(type)) ? 1 : 0;
  }));
}

// Returns the answer itself, 1 or 0, and not an engine code. Like BLANKDOUBLE it needs no frame,
// since it works on its argument alone.
std::int16_t ISBLANKDOUBLE(double value) { return bv::IsBlankDouble(value) ? 1 : 0; }

void BLANKDOUBLE(double* value) {
  if (value) *value = bv::BlankDouble();
}

// The light frame has no catch point, so a null pointer is reported with SetError and a return,
// not with ThrowError. The result goes through d to keep *date unchanged on error.
std::int16_t BVDATEENCODE(std::int16_t month, std::int16_t day, std::int16_t year, std::int32_t* date) {
  return Code(bv::LightCall([&] {
    if (!date) {
      SetError(bv::kErrInvalidArgument);
      return;
    }
    std::int32_t d;
    int rc = bv::DateEncode(month, day, year, &d);
    if (rc) SetError(rc);
    else *date = d;
  }));
}

std::int16_t BVDATEDECODE(std::int32_t date, std::int16_t* month, std::int16_t* day, std::int16_t* year) {
  return Code(bv::LightCall([&] {
    int m, d, y;
    int rc = bv::DateDecode(date, &m, &d, &y);
    if (rc) {
      SetError(rc);
      return;
    }
    // Each pointer may be null, so a caller can ask for the year alone. On a bad date none of them
    // is written.
    if (month) *month = static_cast<std::int16_t>(m);
    if (day) *day = static_cast<std::int16_t>(d);
    if (year) *year = static_cast<std::int16_t>(y);
  }));
}

// Finds out by trying to lock the table in shared mode and letting go again. "No" is a normal
// answer, returned as 0 in *exists with code 0; errors are kept for names that cannot be a
// table's.
std::int16_t BVTBLEXIST(const char* tableName, std::int16_t* exists) {
  return Code(bv::FramedCall([&] {
    if (!exists) bv::ThrowError(bv::kErrInvalidArgument);
    *exists = 0;
    // A null name becomes an empty one and is refused just below, so tableName is known to be
    // non-null when it is passed on later.
    std::string base(tableName ? tableName : "");
    bv::PathStripExtension(&base);
    if (base.empty() || !bv::TableNameValid(base, false)) {
      SetError(bv::kErrBadTableName);
      return;
    }
    // A name without a full path (relative to another drive's folder) names no table.
    std::string full;
    int why = 0;
    if (!bv::FullPath(base, &full, &why)) {
      SetError(why);
      return;
    }
    bv::TableHeader* h;
    if (bv::TableResolveAndLock(tableName, &full, &h, bv::kLockShared, false, false)) {
      *exists = 1;
      // The lock served only as proof, and must be given back with the same mode it was taken in.
      bv::TableUnlockAndRelease(full, h, bv::kLockShared);
    } else {
      // An encrypted table whose password is missing exists all the same.
      *exists = bv::ErrorWord() == bv::kErrTableLocked || bv::ErrorWord() == bv::kErrPasswordRights ? 1 : 0;
      // Clears the code of the failed attempt, so that it does not reach the caller as an error.
      // This has to follow the assignment above, which reads the same error word.
      if (bv::ErrorWord() != bv::kErrBadTableName) SetError(bv::kOk);
    }
  }));
}

std::int16_t BVTBLNAME(std::int16_t table, std::int16_t bufSize, char* buffer) {
  return Code(bv::LightCall([&] {
    if (!LightTable(table)) return;
    const std::string& path = bv::Current().slot->name;
    std::string base = path;
    bv::PathStripExtension(&base);
    // The size is checked against the name with its extension, though the copy goes without it.
    // For 12 characters, 3 of them extension, a buffer of 12 is refused and 13 is needed. A
    // negative size counts as 0, since a plain cast would turn it into a huge one. A null buffer
    // passes on to CopyOut, which reports it.
    if (buffer && path.size() >= static_cast<std::size_t>(bufSize > 0 ? bufSize : 0)) {
      if (bufSize > 0) buffer[0] = 0;
      SetError(bv::kErrBufferTooSmall);
      return;
    }
    CopyOut(base.c_str(), base.size(), bufSize, buffer);
  }));
}

std::int16_t BVRECNUM(std::int16_t table, std::int32_t* recordNumber) {
  return Code(bv::FramedCall([&] {
    if (!recordNumber) bv::ThrowError(bv::kErrInvalidArgument);
    if (!bv::TableHandleCheck(table) || !bv::CurrentOrderFits()) return;
    // A copy, so the cursors at hand do not depend on what Current() gives later.
    bv::CurrentTable cur = bv::Current();
    if (cur.header->img.recordCount() == 0) {
      SetError(bv::kErrEmptyTable);
      return;
    }
    // The runner finds the handle's record again when another handle moved it.
    bv::TableCursor* order = cur.indexCursor ? cur.indexCursor : cur.cursor;
    // The operation itself does nothing; the call is made for the other function, by which the
    // runner puts the cursor back on its marked record.
    bv::RunTableOperation(bv::TableOperation{
        [](void*) { return 0; }, order,
        [](void* c) { return bv::RefindMarked(static_cast<bv::TableCursor*>(c)); }});
    // If the record could not be found again, the cursor's number may be out of date and must not
    // be handed out. For an index handle the number is the one its index cursor holds.
    if (bv::ErrorWord()) return;
    *recordNumber = order->number;
  }));
}

// Answers from the header image of the open table without reading a record, as do the two field
// counts below. A null pointer is reported before the handle is looked at.
std::int16_t BVTBLNRECS(std::int16_t table, std::int32_t* count) {
  return Code(bv::LightCall([&] {
    if (!count) SetError(bv::kErrInvalidArgument);
    else if (const bv::HeaderImage* img = LightTable(table)) *count = static_cast<std::int32_t>(img->recordCount());
  }));
}

std::int16_t BVRECNFLDS(std::int16_t table, std::int16_t* count) {
  return Code(bv::LightCall([&] {
    if (!count) SetError(bv::kErrInvalidArgument);
    else if (const bv::HeaderImage* img = LightTable(table)) *count = static_cast<std::int16_t>(img->fieldCount());
  }));
}

std::int16_t BVKEYNFLDS(std::int16_t table, std::int16_t* count) {
  return Code(bv::LightCall([&] {
    if (!count) SetError(bv::kErrInvalidArgument);
    else if (const bv::HeaderImage* img = LightTable(table)) *count = static_cast<std::int16_t>(img->keyFields());
  }));
}

std::int16_t BVFLDHANDLE(std::int16_t table, const char* fieldName, std::int16_t* field) {
  return Code(bv::LightCall([&] {
    // Handles start at 1, so the 0 set here marks a name that was not found, even when the table
    // handle is bad.
    if (field) *field = 0;
    const bv::HeaderImage* img = LightTable(table);
    if (!img) return;
    // A null name is given length 256 and so fails the same test as one that is too long; strnlen
    // reads no more than 256 bytes.
    std::size_t len = fieldName ? strnlen(fieldName, 256) : 256;
    if (len > 255) {
      SetError(bv::kErrBadFieldName);
      return;
    }
    char oem[256];
    // Field names in the header are OEM text, so the caller's ANSI name is converted before
    // comparing. The conversion is byte for byte, so len still holds and the zero goes right
    // behind it.
    plat::AnsiToOemBuff(fieldName, oem, len);
    oem[len] = 0;
    for (int i = 1; i <= img->fieldCount(); ++i)
      if (bv::StrEqual(img->fieldNamePtr(i), oem)) {
        // With a null field pointer the call still tells by its code whether the name exists.
        if (field) *field = static_cast<std::int16_t>(i);
        return;
      }
    SetError(bv::kErrBadFieldName);
  }));
}

std::int16_t BVFLDTYPE(std::int16_t table, std::int16_t field, std::int16_t bufSize, char* buffer) {
  return Code(bv::LightCall([&] {
    const bv::HeaderImage* img = LightTable(table);
    if (!img) return;
    // Field handles run from 1 to the field count. The header is read by this index, so the test
    // must come first.
    if (field < 1 || field > img->fieldCount()) {
      SetError(bv::kErrBadFieldHandle);
      return;
    }
    char text[8];
    int len = bv::TypeText(img->fieldType(field), text);
    CopyOut(text, static_cast<std::size_t>(len), bufSize, buffer);
  }));
}

std::int16_t BVFLDNAME(std::int16_t table, std::int16_t field, std::int16_t bufSize, char* buffer) {
  return Code(bv::LightCall([&] {
    const bv::HeaderImage* img = LightTable(table);
    if (!img) return;
    if (field < 1 || field > img->fieldCount()) {
      SetError(bv::kErrBadFieldHandle);
      return;
    }
    const char* name = img->fieldNamePtr(field);
    std::size_t len = std::strlen(name);
    CopyOut(name, len, bufSize, buffer);
    // Converted in place, and only when CopyOut stored no error, since otherwise the buffer may be
    // null or too short for len bytes. The closing zero lies behind those bytes and stays.
    if (bv::ErrorWord() == 0) plat::OemToAnsiBuff(buffer, buffer, len);
  }));
}

std::int16_t BVTBLMAXSIZE(std::int16_t maxSize) {
  return Code(bv::FramedCall([&] {
    // The factor is the size divided by 64, so 256 gives 4. Other sizes, 192 among them, give 0
    // and are refused.
    int factor = maxSize == 64 ? 1 : maxSize == 128 ? 2 : maxSize == 256 ? 4 : 0;
    if (!factor) {
      SetError(bv::kErrOutOfRange);
      return;
    }
    // The context is changed first and saved after, so that the saved one has the new factor.
    bv::Context().blockFactor = factor;
    bv::ClientSaveContext();
  }));
}

std::int16_t BVSETSESID(std::int16_t table, std::int16_t sessionId) {
  return Code(bv::LightCall([&] {
    // Kept in the slot of the handle and not in the header, so two handles on one table can have
    // different ids.
    if (LightTable(table)) bv::Current().slot->sesId = sessionId;
  }));
}

std::int16_t BVGETSESID(std::int16_t table, std::int16_t* sessionId) {
  return Code(bv::LightCall([&] {
    // A null sessionId is passed over without an error.
    if (LightTable(table) && sessionId) *sessionId = static_cast<std::int16_t>(bv::Current().slot->sesId);
  }));
}

std::int16_t BVSETUPDCALLBACK(std::int16_t table, bv::BvUpdateCallback callback, std::int16_t mode) {
  return Code(bv::LightCall([&] {
    if (!LightTable(table)) return;
    // A null callback is accepted and takes the old one away; SIMUPD checks for it. Of mode only
    // the low byte is kept.
    bv::Current().slot->callback = callback;
    bv::Current().slot->callbackMode = static_cast<std::uint8_t>(mode & 0xFF);
  }));
}

// Puts the second handle on the first one's record without a search. Both must be plain handles on
// the same open header, since the position is copied as it is.
std::int16_t BVRECSEEK(std::int16_t fromTable, std::int16_t toTable) {
  return Code(bv::LightCall([&] {
    if (!bv::TableHandleCheck(fromTable)) return;
    // Must be copied before the second handle check, which makes the other table the current one.
    bv::CurrentTable from = bv::Current();
    if (!bv::TableHandleCheck(toTable)) return;
    bv::CurrentTable to = bv::Current();
    if (from.indexField || to.indexField || from.header != to.header) {
      SetError(bv::kErrSeekUnrelated);
      return;
    }
    bv::TableCursor* a = from.cursor;
    bv::TableCursor* b = to.cursor;
    // Goes through the data cursor and the chained index cursors of both handles in step, so that
    // the second handle's indexes match its new record too.
    for (; a && b; a = a->indexCursor, b = b->indexCursor) {
      // A cursor that is on no block has nothing to fetch; just its marks are copied.
      if (a->block) {
        int rc = bv::CursorFetch(b, a->block, false);
        if (rc) {
          SetError(rc);
          return;
        }
      }
      // Set after the fetch, because a position means something only together with the block it
      // lies in.
      b->cur = a->cur;
      b->number = a->number;
      // A first handle that must find its record again hands over the key it
      // finds it by, so that the second one finds the same record.
      b->recordImage = a->recordImage;
      b->imageChangeCount = a->imageChangeCount;
      b->invalid = a->invalid;
    }
  }));
}

// Calls the handle's update callback directly and returns the callback's own result, not an engine
// code. It runs in no frame, and any handle it cannot use gives 0.
std::int16_t SIMUPD(std::int16_t table) {
  // The low byte of a handle is its slot counted from 1, so handle 3 means slot 2. A handle with
  // anything in its high byte, such as 0x0203, is turned away below.
  bv::TableSlot* s = bv::Slot((table & 0xFF) - 1);
  if (!s || !s->header || (table >> 8) || !s->callback) return 0;
  return s->callback(table, 3, 0, 0);
}

}  // extern "C"
