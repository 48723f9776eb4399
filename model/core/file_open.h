// The one way the program opens a file: styles as the Windows OpenFile call
// takes them, one retry after running out of file handles, and the failure
// in words when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace kw {

// What an open leaves behind: the error code of a failure and the full path
// of the file, as the OpenFile call's record holds them. Its 128 bytes hold
// what fits of a path; the whole full path (up to the platform's 259
// characters) stands beside them.
struct OpenFileStruct {
  std::uint8_t cBytes = sizeof(OpenFileStruct);
  std::uint8_t fFixedDisk = 0;
  std::uint16_t nErrCode = 0;
  char szPathName[128] = {};
  std::string fullPath;
};

// Paths the program forms or accepts: at most MAX_PATH characters.
constexpr std::size_t kFilePathMax = 259;

// Styles: an access, a share mode and at most one of Create or Exist.
enum OpenFileStyle : unsigned {
  kOfRead = 0x0000,
  kOfWrite = 0x0001,
  kOfReadWrite = 0x0002,
  kOfShareCompat = 0x0000,
  kOfShareExclusive = 0x0010,
  kOfShareDenyWrite = 0x0020,
  kOfShareDenyRead = 0x0030,
  kOfShareDenyNone = 0x0040,
  kOfCreate = 0x1000,  // creates the file, or truncates it
  kOfExist = 0x4000,   // opens and closes: a test that the file is there
};

// A handle (with Exist: the closed handle, only to compare with kNoFile), or
// plat::kNoFile with ofs->nErrCode set; with report, the failure is shown.
// A name that has no full path fails without being tried: 3 when it is
// relative to another drive's folder (only the current drive's is known) or
// the current folder cannot be queried, 206 when the full path would be
// longer than kFilePathMax.
plat::FileHandle OpenFileChecked(const char* name, OpenFileStruct* ofs, unsigned style, bool report);
// The full path of name as OpenFile records it: drive, root, folders of the
// current folder where the name has none, "." and ".." resolved; "" for a
// name that has none (as OpenFileChecked refuses it).
std::string FullPathName(const char* name);
// Messages 3800-3805 by ofs->nErrCode; 3803 names the full path, or the
// name itself when it has none.
void ReportOpenFileError(const OpenFileStruct* ofs, const char* name);

// The program's one file-handle limit: 20 at start, raised by 4 (up to 255,
// the most a task may ask for) each time an open runs out of handles.
int HandleLimit();
int RaiseHandleLimit();

}  // namespace kw
