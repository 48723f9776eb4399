// KWFILES.LST, the list of the files the installer copies: names separated by
// line ends (LF, CR or Ctrl-Z), blanks ignored, read one byte at a time.
#pragma once

#include <string>

namespace inst {

// What the next name of the list is.
enum class ListStatus {
  kName,     // *name holds the next name, upper case
  kEnd,      // no more names (the end of the file, or an empty name)
  kError,    // the list could not be read
  kBadName,  // a name that is not a plain file name of the source folder
};

class FileListReader {
 public:
  // Gets the next byte of the list: 1 with *byte set, 0 at its end, -1 on a read error.
  using ReadByteFn = int (*)(void* ctx, unsigned char* byte);
  FileListReader(ReadByteFn read, void* ctx) : read_(read), ctx_(ctx) {}

  ListStatus Next(std::string* name);

 private:
  ReadByteFn read_;
  void* ctx_;
  bool ended_ = false;
};

// A name that opens a file of its folder itself: no folder, drive or "..",
// not only dots, no control character, no DOS device name (CON, AUX, NUL, PRN, COMn, LPTn), and
// short enough to fit a path.
bool IsPlainFileName(const std::string& name);

}  // namespace inst
