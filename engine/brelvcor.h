// The exported functions of BRELVCOR.DLL, as the main program calls them (by
// ordinal, see brelvcor.def). Every function returns a BvErrorCode (0 =
// success) except BVERRMSG, BVSETHWHANDLER and WEP; texts are ANSI.
#pragma once

#include <cstdint>

extern "C" {

// Windows' name for the exit procedure of a 16-bit DLL. Its result is not an error code and does
// not belong in BVERRMSG.
std::int16_t WEP(std::int16_t exitType);
std::int16_t BVEXIT();
// The sort order goes in here as a number, but BVGETDEFAULTS hands it back through a char pointer.
std::int16_t BVSETDEFAULTS(std::int16_t swapSize, std::int16_t maxTables, std::int16_t recBufs,
                           std::int16_t maxLocks, std::int16_t maxFiles, std::int16_t sortOrder);
// No size goes with sortOrder, so the caller must bring room enough for the text.
std::int16_t BVGETDEFAULTS(std::int16_t* swapSize, std::int16_t* maxTables, std::int16_t* recBufs,
                           std::int16_t* maxLocks, std::int16_t* maxFiles, char* sortOrder);
std::int16_t BVSETHWHANDLER(std::int16_t handler);
// Takes a code that the other calls return. The text is const: callers read it and do not change
// it.
const char* BVERRMSG(std::int16_t code);
std::int16_t BVERRCODE();
std::int16_t BVWININIT(const char* clientName, std::int16_t shareMode);

// Tables, record buffers and fields. An update callback gets the handle, the
// operation, 0 and the changed record's number.
typedef std::int16_t (*BvUpdateCallback)(std::int16_t table, std::int16_t operation, std::int32_t zero,
                                         std::int32_t recordNumber);
// The handle comes back through table, while the return value carries just the error code. Calls
// that take a table number expect this handle; those that take tableName work without one.
std::int16_t BVTBLOPEN(const char* tableName, std::int16_t* table, std::int16_t indexField,
                       std::int16_t saveEveryChange);
std::int16_t BVTBLCLOSE(std::int16_t table);
// The two arrays run in parallel: entry i of both describes one field, and nFields is the only
// length given. For 3 fields, both need 3 pointers.
std::int16_t BVTBLCREATE(const char* tableName, std::int16_t nFields, const char* const* fieldNames,
                         const char* const* fieldTypes);
std::int16_t BVSAVE();
// The buffer is opened for a table but then goes by its own handle: the put and get calls below
// name a record and a field, not a table.
std::int16_t BVRECBUFOPEN(std::int16_t table, std::int16_t* record);
std::int16_t BVRECBUFCLOSE(std::int16_t record);
std::int16_t BVRECBUFEMPTY(std::int16_t record);
std::int16_t BVRECBUFCOPY(std::int16_t fromRecord, std::int16_t toRecord);
// Table and record handles are both 16-bit integers, so the compiler does not notice when they are
// swapped.
std::int16_t BVRECGET(std::int16_t table, std::int16_t record);
// C linkage allows no overloads, hence one function per value type. A wider argument is narrowed
// to fit: 70000 passed here arrives as 4464, so such values need BVPUTLONG.
std::int16_t BVPUTSHORT(std::int16_t record, std::int16_t field, std::int16_t value);
std::int16_t BVPUTDOUB(std::int16_t record, std::int16_t field, double value);
std::int16_t BVPUTLONG(std::int16_t record, std::int16_t field, std::int32_t value);
std::int16_t BVPUTALPHA(std::int16_t record, std::int16_t field, const char* text);
// The date is a plain 32-bit number, the same type as in BVPUTLONG; BVDATEENCODE makes one from
// month, day and year.
std::int16_t BVPUTDATE(std::int16_t record, std::int16_t field, std::int32_t date);
// Blank has its own setter, and BVFLDBLANK its own query, apart from the typed values.
std::int16_t BVPUTBLANK(std::int16_t record, std::int16_t field);
std::int16_t BVGETSHORT(std::int16_t record, std::int16_t field, std::int16_t* value);
std::int16_t BVGETDOUB(std::int16_t record, std::int16_t field, double* value);
std::int16_t BVGETLONG(std::int16_t record, std::int16_t field, std::int32_t* value);
// The size comes before the buffer, as in the other calls that return text, and being 16-bit it
// can state at most 32767.
std::int16_t BVGETALPHA(std::int16_t record, std::int16_t field, std::int16_t bufSize, char* buffer);
std::int16_t BVGETDATE(std::int16_t record, std::int16_t field, std::int32_t* date);
std::int16_t BVFLDBLANK(std::int16_t record, std::int16_t field, std::int16_t* isBlank);
std::int16_t BVDATEDECODE(std::int32_t date, std::int16_t* month, std::int16_t* day, std::int16_t* year);
// Month comes first: 3, 4, 1995 means 4 March. All three share one type, so a wrong order
// compiles.
std::int16_t BVDATEENCODE(std::int16_t month, std::int16_t day, std::int16_t year, std::int32_t* date);
std::int16_t BVTBLEXIST(const char* tableName, std::int16_t* exists);
std::int16_t BVTBLNAME(std::int16_t table, std::int16_t bufSize, char* buffer);
// Record numbers and record counts are 32-bit, field counts 16-bit. The variable passed must have
// the full width, as the call writes through the pointer.
std::int16_t BVRECNUM(std::int16_t table, std::int32_t* recordNumber);
std::int16_t BVTBLNRECS(std::int16_t table, std::int32_t* count);
std::int16_t BVRECNFLDS(std::int16_t table, std::int16_t* count);
std::int16_t BVKEYNFLDS(std::int16_t table, std::int16_t* count);
// Turns a name into the field number that the put and get calls take; BVFLDNAME goes the other
// way.
std::int16_t BVFLDHANDLE(std::int16_t table, const char* fieldName, std::int16_t* field);
std::int16_t BVFLDTYPE(std::int16_t table, std::int16_t field, std::int16_t bufSize, char* buffer);
std::int16_t BVFLDNAME(std::int16_t table, std::int16_t field, std::int16_t bufSize, char* buffer);
std::int16_t BVTBLMAXSIZE(std::int16_t maxSize);
std::int16_t BVSETSESID(std::int16_t table, std::int16_t sessionId);
std::int16_t BVGETSESID(std::int16_t table, std::int16_t* sessionId);
// The callback gets no context pointer, so it must find its own data from the table handle. The
// function has to stay loaded for as long as it is installed.
std::int16_t BVSETUPDCALLBACK(std::int16_t table, BvUpdateCallback callback, std::int16_t mode);
std::int16_t BVRECSEEK(std::int16_t fromTable, std::int16_t toTable);
std::int16_t SIMUPD(std::int16_t table);
void BLANKDOUBLE(double* value);
std::int16_t ISBLANKDOUBLE(double value);

// Moving through tables, searching them, writing records, keys and indexes.
std::int16_t BVRECAPPEND(std::int16_t table, std::int16_t record);
std::int16_t BVRECINSERT(std::int16_t table, std::int16_t record);
// Names no record number, and neither does BVRECDELETE: the record meant is the one where the
// table stands.
std::int16_t BVRECUPDATE(std::int16_t table, std::int16_t record);
std::int16_t BVRECGOTO(std::int16_t table, std::int32_t recordNumber);
std::int16_t BVRECFIRST(std::int16_t table);
std::int16_t BVRECLAST(std::int16_t table);
std::int16_t BVRECNEXT(std::int16_t table);
std::int16_t BVRECPREV(std::int16_t table);
std::int16_t BVRECDELETE(std::int16_t table);
// Takes the table by name, not by handle; fields points to nFields field numbers.
std::int16_t BVKEYADD(const char* tableName, std::int16_t nFields, const std::int16_t* fields, std::int16_t mode);
std::int16_t BVKEYDROP(const char* tableName, std::int16_t field);
std::int16_t BVSRCHKEY(std::int16_t table, std::int16_t record, std::int16_t nFields, std::int16_t mode);
// Same parameter types as BVSRCHKEY, but the third is one field's number here and a count of
// fields there.
std::int16_t BVSRCHFLD(std::int16_t table, std::int16_t record, std::int16_t field, std::int16_t mode);

// Whole tables: appended, copied, renamed, deleted, emptied.
std::int16_t BVTBLEMPTY(const char* tableName);
std::int16_t BVTBLDELETE(const char* tableName);
// The source comes first, as in BVTBLRENAME and BVTBLADD; both are plain strings, so a swapped
// pair compiles.
std::int16_t BVTBLCOPY(const char* fromName, const char* toName);
std::int16_t BVTBLRENAME(const char* fromName, const char* toName);
std::int16_t BVTBLADD(const char* srcName, const char* dstName);

// Passwords and encrypted tables.
std::int16_t BVTBLPROTECTED(const char* tableName, std::int16_t* isProtected);
// Names no table, unlike BVTBLENCRYPT, which ties a password to one.
std::int16_t BVPSWADD(const char* password);
std::int16_t BVPSWDEL(const char* password);
std::int16_t BVTBLENCRYPT(const char* tableName, const char* password);
std::int16_t BVTBLDECRYPT(const char* tableName);

}  // extern "C"
