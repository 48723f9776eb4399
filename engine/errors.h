// The engine's result codes (BvErrorCode) and their texts. 0 is success; codes
// 1..136 are ordinary errors, 200..250 internal errors (impossible states that
// stop the engine), 9999 the code of a seek between unrelated handles.
#pragma once

#include <cstddef>

namespace bv {

constexpr int kOk = 0;
constexpr int kErrDriveNotReady = 1;
constexpr int kErrDirectoryNotFound = 2;
constexpr int kErrFileBusy = 3;
constexpr int kErrFileLocked = 4;
constexpr int kErrFileNotFound = 5;
constexpr int kErrTableCorrupted = 6;
constexpr int kErrPrimaryCorrupted = 7;
constexpr int kErrPrimaryOutOfDate = 8;
constexpr int kErrRecordLocked = 9;
constexpr int kErrSharingViolation = 10;
constexpr int kErrSharingViolationDir = 11;
constexpr int kErrNoDirectoryAccess = 12;
constexpr int kErrSortMismatch = 13;
constexpr int kErrSingleUserShared = 14;
constexpr int kErrMultipleNetFiles = 15;
constexpr int kErrPasswordRights = 21;
constexpr int kErrWriteProtected = 22;
constexpr int kErrTypeMismatch = 30;
constexpr int kErrOutOfRange = 31;
constexpr int kErrInvalidArgument = 33;
constexpr int kErrNotEnoughMemory = 40;
constexpr int kErrDiskFull = 41;
constexpr int kErrRecordDeleted = 50;
constexpr int kErrNoFileHandles = 70;
constexpr int kErrNoTableHandles = 72;
constexpr int kErrBadDate = 73;
constexpr int kErrBadFieldName = 74;
constexpr int kErrBadFieldHandle = 75;
constexpr int kErrBadTableHandle = 76;
constexpr int kErrNotInitialized = 78;
constexpr int kErrPreviousFatal = 79;
constexpr int kErrStructuresDiffer = 81;
constexpr int kErrAlreadyInitialized = 82;
constexpr int kErrTableOpen = 83;
constexpr int kErrNoTempNames = 86;
constexpr int kErrRecordNotFound = 89;
constexpr int kErrTableIndexed = 94;
constexpr int kErrTableNotIndexed = 95;
constexpr int kErrSecondaryOutOfDate = 96;
constexpr int kErrKeyViolation = 97;
constexpr int kErrNetLogin = 98;
constexpr int kErrBadTableName = 99;
constexpr int kErrEndOfTable = 101;
constexpr int kErrStartOfTable = 102;
constexpr int kErrNoRecordHandles = 103;
constexpr int kErrBadRecordHandle = 104;
constexpr int kErrEmptyTable = 105;
constexpr int kErrBadLockCode = 106;
constexpr int kErrNoNetwork = 107;
constexpr int kErrBadFileName = 108;
constexpr int kErrBadUnlock = 109;
constexpr int kErrBadLockHandle = 110;
constexpr int kErrTooManyLocks = 111;
constexpr int kErrBadSortTable = 112;
constexpr int kErrBadNetType = 113;
constexpr int kErrBadDirectoryName = 114;
constexpr int kErrTooManyPasswords = 115;
constexpr int kErrBadPassword = 116;
constexpr int kErrBufferTooSmall = 117;
constexpr int kErrTableBusy = 118;
constexpr int kErrTableLocked = 119;
constexpr int kErrTableNotFound = 120;
constexpr int kErrSecondaryNotFound = 121;
constexpr int kErrSecondaryCorrupted = 122;
constexpr int kErrSecondaryOpen = 123;
constexpr int kErrDiskWriteProtected = 124;
constexpr int kErrRecordTooBig = 125;
constexpr int kErrHardware = 126;
constexpr int kErrNoStack = 127;
constexpr int kErrTableFull = 128;
constexpr int kErrNoSwapSpace = 129;
constexpr int kErrReplica = 130;
constexpr int kErrTooManyClients = 131;
constexpr int kErrExceedsLimits = 132;
constexpr int kErrNoRemapSlots = 133;
constexpr int kErrNoShare = 134;
constexpr int kErrRealMode = 135;
constexpr int kErrNonMaintainedIndex = 136;
constexpr int kErrSeekUnrelated = 9999;

// Internal errors: each one stops the engine.
constexpr int kErrHeaderTooBig = 200;
constexpr int kErrBlockMissing = 203;
constexpr int kErrNoCursor = 216;
constexpr int kIntDeleteFailed = 217;
constexpr int kIntRenameFailed = 218;
constexpr int kIntThrowWithoutCatch = 232;
constexpr int kIntCatchStack = 234;
constexpr int kIntRecordMissing = 236;
constexpr int kIntHeapBlockNotInUse = 237;
constexpr int kIntLargeBlockOrder = 238;
// Run-time errors that mean the engine's own state is broken (bad handle,
// bad argument to a file call); raised as fatal.
constexpr int kFatalBadHandle = 9;
constexpr int kFatalBadArgument = 22;

inline bool IsInternalError(int code) { return code >= 200 && code <= 250; }

// The text of a code as the engine keeps it (OEM), or null when the code has
// none (internal errors have a made-up text, see ErrorMessage).
const char* ErrorTextOem(int code);

// The message for a code into out (at least kErrorMessageSize bytes), in ANSI:
// the text of the table, "Internal error no :" padded to 25 characters and the
// number for 200..250, else "Undefined errorcode".
constexpr std::size_t kErrorMessageSize = 60;
void ErrorMessage(int code, char* out);

}  // namespace bv
