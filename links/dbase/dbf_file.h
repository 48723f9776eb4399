// dBASE III data files (.DBF): open, create and close, one current record per
// file in a record buffer, reads, writes and appends, moves in record order
// or in the selected index's order past the records that filters reject,
// record counts, field access, and the byte-range locks through which several
// programs share a file. Failures are reported once (dbf_services.h) and the
// call returns a negative code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "links/dbase/dbf_state.h"

namespace kw {

// How long bytes read ahead serve unlocked reads.
constexpr std::uint64_t kDbfFreshMillis = 100;

// Record locks lie beyond any real file, so that they never block data.
constexpr std::uint32_t kDbfLockBase = 1000000000u;

// A field reference: data file number << 16 | field number from 0.
using DbfFieldRefT = std::int32_t;
inline DbfFieldRefT MakeFieldRef(Slot file, int field) { return static_cast<std::int32_t>(file) << 16 | field; }

// Makes the pools (data files, indexes, index blocks), the expression work
// buffer of exprBytes; 0, or -1 when out of memory. With recordMemory 0
// every record is read and written directly; else each data file reads up
// to that many bytes ahead when it reads without a lock, and serves reads
// from them for kDbfFreshMillis (what another program wrote since shows from
// then on; locked reads and this program's writes never see old bytes).
int DbfInit(int files, int indexes, int blocks, int exprBytes, int recordMemory);
// -1 locks the whole file on every read, 1 the record, 0 or 2 nothing; other
// values are ignored. Returns the previous mode.
int DbfSetReadLockMode(int mode);
// Closes every data file and frees the library; 0, or -1 when a close failed.
int DbfEnd();
bool DbfInitialised();

// The data file's number (it becomes current), or -1. A file already open
// (the same full path) gives its number.
Slot DbfOpen(const char* name);
Slot DbfFindOpen(const char* name);
// Makes number current when it is open; returns the previous current number.
Slot DbfSelect(Slot number);
DbfDataFile* DbfCurrent();
Slot DbfCurrentNumber();
// Closes the current file; the most recently opened one left becomes current.
int DbfClose();

// Creates (replacing) the file from the names, types, widths and decimals of
// fields (offsets are not read) and opens it; with refuseOpen a file of that
// name open in the library is error 100, else it is closed first.
Slot DbfCreate(const char* name, int fieldCount, const DbfFieldDesc* fields, bool refuseOpen);

// 0 read, 1 (record <= 0: the buffer is blank), -1.
int DbfGo(std::int32_t record);
int DbfReadRecord(std::int32_t record);
// The current record (0 without a current file or when it is <= 0).
std::int32_t DbfRecordNumber();
std::int32_t DbfRecordCount();
void DbfBlank();
// Where record n starts in the current file, or -1 (error 150).
std::int64_t DbfPosition(std::int32_t record);
// Writes the record buffer as record n of the current file: 0, or -1 (error 160).
int DbfWriteRecord(std::int32_t record);
// 0, -1, or -3 (a unique index refused the key); the append lock stays held.
int DbfAppend();

// 0, 3 (no record), negative.
int DbfTop();
int DbfBottom();
// 0, 1 (stopped at the beginning), 3 (passed the end), negative.
int DbfSkip(std::int32_t count);
// One step in record order (the selected index is not used): 0, 1, 3, negative.
int DbfStepRecordOrder(int step);

int DbfAddFilter(DbfFilterFn filter);
// 1 when the current record is marked deleted.
int DeletedRecordFilter();
// 1 when the filters of the current file pass over its current record, 0
// when they accept it, negative on an error.
int DbfFiltersReject();

// record > 0, 0 (the append lock) or -1 (the whole file): 0, -1, -2.
int DbfLock(std::int32_t what, bool wait);
int DbfUnlock(std::int32_t what);

// Fields of the current file (references name any open file).
int DbfFieldCount();
// 1-based; the reference, or -1.
DbfFieldRefT DbfFieldByNumber(int number);
// The reference, or -1 (error 270).
DbfFieldRefT DbfFieldRef(const char* name);
const DbfFieldDesc* DbfFieldInfo(DbfFieldRefT ref);
char DbfFieldType(DbfFieldRefT ref);
int DbfFieldWidth(DbfFieldRefT ref);
int DbfFieldDecimals(DbfFieldRefT ref);
// The field's bytes (at most 256, and at most size - 1) ending in a zero; the length, or -1.
int DbfGetText(DbfFieldRefT ref, char* out, std::size_t size);
// The text cut to the width and blank-padded; 0 or -1.
int DbfPutText(DbfFieldRefT ref, const char* text);
// A date field takes the date of a day number (1e100: blanks); any other the
// number right-aligned with its decimals, '*' over the width when it does not fit.
int DbfPutDouble(DbfFieldRefT ref, double value);
int DbfPutLogical(DbfFieldRefT ref, char value);
// The field's bytes in its file's record buffer, or null.
unsigned char* DbfFieldBytes(DbfFieldRefT ref);

// Tests only: drop every state as before the first DbfInit, without closing anything.
void DbfResetForTest();

}  // namespace kw
