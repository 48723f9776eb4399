// The services under the dBASE-file library: its memory (the program's
// counted local heap), its error reports (string-table texts under the title
// "Database Error:"), file opening with the handle-limit retry, byte-range
// locks with the wait loop, positioned reads and writes, and file names. The
// rest of the library reaches the platform and the program only through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace kw {

// The library's error codes: string-table ids whose texts start with the title 90.
enum DbfError : int {
  kDbfErrTitle = 90,
  kDbfErrCreate = 100,
  kDbfErrOpen = 120,
  kDbfErrRead = 140,
  kDbfErrSeek = 150,
  kDbfErrWrite = 160,
  kDbfErrNotDatabase = 200,
  kDbfErrNoDatabase = 240,
  kDbfErrRecordLength = 260,
  kDbfErrField = 270,
  kDbfErrCloseIndex = 310,
  kDbfErrNotIndex = 320,
  kDbfErrIndexOutOfDate = 330,
  kDbfErrIndexDamaged = 335,
  kDbfErrNotUnique = 340,
  kDbfErrLogicalKey = 350,
  kDbfErrKeyChanged = 360,
  kDbfErrKeyLength = 370,
  kDbfErrNoIndex = 380,
  kDbfErrLock = 400,
  kDbfErrUnlock = 450,
  kDbfErrExprDatabase = 500,
  kDbfErrIllegalDate = 515,
  kDbfErrExprComma = 520,
  kDbfErrExprIncomplete = 530,
  kDbfErrExprOverflow = 540,
  kDbfErrExprType = 550,
  kDbfErrExprBracket = 560,
  kDbfErrExprFunction = 570,
  kDbfErrExprOperator = 575,
  kDbfErrExprValue = 580,
  kDbfErrExprString = 590,
  kDbfErrExprParams = 595,
  kDbfErrMemoLength = 640,
  kDbfErrMemory = 920,
  kDbfErrFatal = 950,
};
// The wait message of the locks: OK tries again, Cancel gives up.
constexpr unsigned kDbfLockWaitMessage = 3200;

// The longest path the library forms or accepts (MAX_PATH less the NUL).
constexpr std::size_t kDbfPathMax = 259;

// Shows text code under the title and remembers the code; returns 0. Code 950
// ends the program (an impossible state inside the library).
int DbfReportError(int code);
// The code last reported (0 before any).
int DbfLastError();

// Counted local memory; a failed allocation ends the program (message 3100).
void* DbfAlloc(std::size_t bytes);
void* DbfAllocZeroed(std::size_t bytes);
void DbfFree(void* block);

enum DbfOpenMode { kDbfOpenExisting = 0, kDbfOpenCreate = 1 };
// Mode 0 opens an existing file for reading and writing, or for reading only
// when the file refuses writing (*readOnly tells which); mode 1 creates or
// truncates. Sharing allowed. The handle, or kNoFile after error 120 (mode 0)
// or 100 (mode 1).
plat::FileHandle DbfOpenFile(const char* name, DbfOpenMode mode, bool* readOnly = nullptr);
void DbfCloseFile(plat::FileHandle h);

// Locks length bytes at offset: 0 (also when the file system has no locks,
// which is reported once), -1 (error 400), or -2 when another program holds
// the range and wait is not set or the user gave up waiting (box 3200, Cancel).
int DbfLockRange(plat::FileHandle h, std::uint32_t offset, std::uint32_t length, bool wait);
// 0, or -1 (error 450); a file system without locks unlocks at once.
int DbfUnlockRange(plat::FileHandle h, std::uint32_t offset, std::uint32_t length);

// Positioned transfers, each its own seek, so that nothing lands where the
// file pointer happened to be: the bytes moved, or -1 when the call failed.
long DbfReadAt(plat::FileHandle h, std::int64_t pos, void* buf, std::size_t n);
long DbfWriteAt(plat::FileHandle h, std::int64_t pos, const void* buf, std::size_t n);
// The file's size, or -1.
std::int64_t DbfFileSize(plat::FileHandle h);
// Shortens (or extends) the file; 0 or -1.
int DbfTruncate(plat::FileHandle h, std::int64_t size);

// name with trailing blanks dropped and ext (".DBF" or "DBF") appended when
// its last component has none; false when the result would be longer than
// kDbfPathMax.
bool DbfDefaultExtension(std::string* out, const char* name, const char* ext);
// name without its folder (the part after the last '/', ':' or '\', at most
// 8 characters) and/or without its extension; trailing blanks dropped.
std::string DbfFileNamePart(const char* name, bool keepFolder, bool keepExtension);
// The full canonical path of name (drive, folders, "." and ".." resolved),
// the key by which open files are known; false when it is longer than
// kDbfPathMax.
bool DbfCanonicalPath(std::string* out, const std::string& name);
// Canonical paths name one file when they are equal but for ASCII case.
bool DbfSamePath(const char* a, const char* b);

// Tests only: forget the "no locking" report and the last error.
void DbfServicesResetForTest();

}  // namespace kw
