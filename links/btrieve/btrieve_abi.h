// What KANDEL and the two Btrieve libraries (WBTRCALL.DLL, the record manager
// with its one call, and WBTRVDEF.DLL, the data dictionaries) exchange: the
// operation codes and statuses, the table description records, the calls and
// their ordinals. Both sides include this; nothing here is stored in a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace btr {

// Operation codes of the record manager's call. A lock bias added to a
// read (single record, wait or no-wait) locks the record it reads.
enum Op : std::uint16_t {
  kOpOpen = 0,
  kOpClose = 1,
  kOpInsert = 2,
  kOpUpdate = 3,
  kOpDelete = 4,
  kOpGetEqual = 5,
  kOpGetNext = 6,
  kOpGetPrevious = 7,
  kOpGetGreaterOrEqual = 9,
  kOpGetFirst = 12,
  kOpGetLast = 13,
  kOpGetPosition = 22,
  kOpGetDirect = 23,
  kOpStepNext = 24,
  kOpUnlock = 27,
  kOpReset = 28,
  kOpSetOwner = 29,
  kOpClearOwner = 30,
  kOpStepFirst = 33,
  kOpStepLast = 34,
  kOpStepPrevious = 35,
};
constexpr std::uint16_t kLockSingleWait = 100;
constexpr std::uint16_t kLockSingleNoWait = 200;

enum Status : std::int16_t {
  kStatusOk = 0,
  kStatusInvalidOperation = 1,
  kStatusIoError = 2,
  kStatusFileNotOpen = 3,
  kStatusKeyNotFound = 4,
  kStatusDuplicateKey = 5,
  kStatusInvalidKeyNumber = 6,
  kStatusDifferentKeyNumber = 7,
  kStatusInvalidPositioning = 8,
  kStatusEndOfFile = 9,
  kStatusModifiableKey = 10,
  kStatusInvalidFileName = 11,
  kStatusFileNotFound = 12,
  kStatusDiskFull = 18,
  kStatusKeyBufferTooShort = 21,
  kStatusDataBufferLength = 22,
  kStatusCreateIoError = 25,
  kStatusNumberOfKeys = 26,
  kStatusInvalidKeyPosition = 27,
  kStatusInvalidRecordLength = 28,
  kStatusInvalidKeyLength = 29,
  kStatusNotBtrieveFile = 30,
  kStatusIncorrectDescriptor = 62,
  kStatusIncorrectFieldOffset = 65,
  kStatusInvalidRecordAddress = 43,
  kStatusAccessDenied = 46,
  kStatusInvalidAcs = 48,
  kStatusOwnerAlreadySet = 50,
  kStatusInvalidOwner = 51,
  kStatusFileExists = 59,
  kStatusConflict = 80,
  kStatusLostPosition = 82,
  kStatusRecordLocked = 84,
  kStatusFileLocked = 85,
  kStatusFileTableFull = 86,
};

// Btrieve data type codes of a field.
enum FieldType : std::uint16_t {
  kTypeString = 0,
  kTypeInteger = 1,
  kTypeFloat = 2,
  kTypeDate = 3,
  kTypeTime = 4,
  kTypeDecimal = 5,
  kTypeMoney = 6,
  kTypeLogical = 7,
  kTypeNumeric = 8,
  kTypeBfloat = 9,
  kTypeLstring = 10,
  kTypeZstring = 11,
  kTypeUnsigned = 15,
};

// Key flags of a segment.
enum KeyFlag : std::uint16_t {
  kKeyDuplicates = 0x0001,
  kKeyModifiable = 0x0002,
  kKeyBinary = 0x0004,
  kKeyNull = 0x0008,
  kKeySegmented = 0x0010,
  kKeyAltSequence = 0x0020,
  kKeyDescending = 0x0040,
  kKeyExtendedType = 0x0100,
};

constexpr int kMaxKeyNumber = 23;
constexpr std::size_t kPositionBlockSize = 128;
constexpr std::size_t kFileNameSize = 65;
constexpr std::size_t kTableNameSize = 21;
constexpr std::size_t kFieldNameSize = 21;
// The alternate collating sequence: 0xAC, an 8-character name, 256 weights.
constexpr std::size_t kAltSequenceSize = 265;
constexpr std::uint8_t kAltSequenceMark = 0xAC;

// A block of global memory handed from a library to its caller, who frees it
// with GlobalBlockFree (the library's GlobalAlloc and the caller's GlobalFree
// under Windows). Fixed blocks: the handle is the address.
using GlobalHandle = void*;
GlobalHandle GlobalBlockAlloc(std::size_t size);  // zero-filled; null when memory is short
void GlobalBlockFree(GlobalHandle h);

// One field of a table, an element of the array behind TableProperties::hFields.
struct [[gnu::packed]] FieldDef {
  char szName[kFieldNameSize];  // OEM, NUL-terminated, may carry trailing blanks
  std::uint16_t wType;          // FieldType
  std::uint16_t wOffset;        // in the record, from 0
  std::uint16_t wSize;
  std::uint16_t wDecimals;
};
static_assert(sizeof(FieldDef) == 29);

// One key segment, an element of the array behind TableProperties::hKeySegments.
struct [[gnu::packed]] KeySegment {
  std::uint16_t wField;    // index into the field array
  std::uint16_t wKey;      // key number
  std::uint16_t wSegment;  // segment number within the key, from 0
  std::uint16_t wFlags;    // KeyFlag
};
static_assert(sizeof(KeySegment) == 8);

// A table as the dictionary describes it. The three handles belong to the
// caller once the library has filled the record.
struct TableProperties {
  char szTable[kTableNameSize];  // upper case, OEM
  char szFile[kFileNameSize];    // the table's file, OEM; empty when a table is created
  std::uint16_t wCreateLength;   // the record length of a table to create
  std::uint16_t wReserved;
  std::uint32_t dwRecordLength;  // 0: the table cannot be used
  std::uint16_t cKeySegments;
  GlobalHandle hKeySegments;     // KeySegment[cKeySegments]
  std::uint16_t cFields;
  GlobalHandle hFields;          // FieldDef[cFields]
  GlobalHandle hAltSequence;     // kAltSequenceSize bytes, or null
};

// The calls, as both libraries export them (by ordinal).
using BtrCallFn = std::int16_t (*)(std::uint16_t op, void* posBlock, void* data, std::uint16_t* dataLength,
                                   void* key, std::uint8_t keyLength, std::int8_t keyNumber);
// Ends the calling program's use of the record manager: 0 when it held
// nothing, else nonzero (the caller then resets).
using BtrReleaseFn = std::int16_t (*)();
using OpenDictionaryFn = std::int16_t (*)(const char* folder, std::uint16_t* handle);
using CloseDictionaryFn = std::int16_t (*)(std::uint16_t handle);
using GetTablePropertiesFn = std::int16_t (*)(std::uint16_t handle, TableProperties* props);
using CreateDictionaryFn = std::int16_t (*)(const char* folder, std::uint16_t* handle, std::uint16_t reserved);
using CreateTableFn = std::int16_t (*)(std::uint16_t handle, TableProperties* props);

enum Ordinal : unsigned {
  kOrdBtrCall = 1,
  kOrdRelease = 4,
  kOrdOpenDictionary = 2,
  kOrdCloseDictionary = 3,
  kOrdGetTableProperties = 4,
  kOrdCreateDictionary = 5,
  kOrdCreateTable = 6,
};

}  // namespace btr
