// The application file: one .KWD file holds a whole application (forms,
// fields, trees, help texts, value lists, values, fonts and links). The
// reader rebuilds the application from an open file and checks everything it
// reads before it uses it: a damaged file gives one of the messages 2450-2454
// and leaves an empty untitled application; records that this writer never
// makes but the format allows are read. The writer saves the application in
// the same format, so that whatever was read can be saved, and refuses what
// could not be read back with a message that names it.
//
// While a file is read or written the decimal separator is '.', so numbers
// in the file always use a point.
#pragma once

#include <cstddef>

#include "platform/env.h"

namespace kw {

// The current document: its name (upper case, without folder, empty when
// untitled; also the DDE topic) and folder, and whether it changed since it
// was read or saved.
constexpr std::size_t kAppPathMax = 260;
extern char szAppFile[kAppPathMax];
extern char szAppFolder[kAppPathMax];
extern bool fAppModified;

// Reads the application from file (open for reading at its start; the
// caller closes it; szAppFile names it in messages). True when the whole
// file was read; false after a damaged file: the message has been shown and
// the application reset (AppFileReset).
bool AppFileRead(plat::FileHandle file);
// After a failed read: ends the document's DDE conversations, makes the
// application untitled and unmodified, and clears it.
void AppFileReset();

// Writes the whole application into file (open for writing); true when all
// of it was written. Otherwise a message has been shown: 2475 when the file
// could not be written, 2476-2479 for what the file cannot hold.
bool AppFileWrite(plat::FileHandle file);
// Saves into path without ever destroying the previous file: the
// application is written into a new file beside it, which replaces path only
// when the whole write succeeded. False (with the failure shown) otherwise;
// path is then as it was.
bool AppFileSave(const char* path);

// The part of clearing an application that the model owns: every field,
// form and their names. The desktop's clearing calls it among its steps.
void ApplicationFreeRecords();

}  // namespace kw
