// The one way the program opens a file: styles as the Windows OpenFile call
// takes them, one retry after running out of file handles, and the failure
// in words when asked.
#pragma once

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace kw {

// What an open leaves behind: the error code of a failure and the full path
// of the file, as the OpenFile call's record holds them.
struct OpenFileStruct {
  std::uint8_t cBytes = sizeof(OpenFileStruct);
  std::uint8_t fFixedDisk = 0;
  std::uint16_t nErrCode = 0;
  char szPathName[128] = {};
};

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
plat::FileHandle OpenFileChecked(const char* name, OpenFileStruct* ofs, unsigned style, bool report);
// The full path of name as OpenFile records it: drive, root, folders of the
// current folder where the name has none, "." and ".." resolved.
std::string FullPathName(const char* name);
// Messages 3800-3805 by ofs->nErrCode.
void ReportOpenFileError(const OpenFileStruct* ofs, const char* name);

// The program's one file-handle limit: 20 at start, raised by 4 (up to 255,
// the most a task may ask for) each time an open runs out of handles.
int HandleLimit();
int RaiseHandleLimit();

}  // namespace kw
