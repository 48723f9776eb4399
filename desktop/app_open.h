// Opening an application named on the command line, and the document's name
// and folder.
#pragma once

#include <string>

namespace kw {

// The file to open for a command line: a quoted name whole, else its first
// word (up to a blank or a comma).
std::string CommandLineFileName(const char* commandLine);
// Reads the application named by the command line (".KWD" appended when the
// name alone is not found; an unquoted path with blanks is tried whole when
// its first word is not found). False after a beep when no such file
// exists, or when the file could not be read (the reader has said why).
bool OpenAppByName(const char* commandLine);
// szAppFolder: the path up to its last "\" (or ":"), szAppFile the rest, both upper case.
void SplitPathName(const char* path);
// Makes folder the current folder (and its drive the current drive); 0 on success.
int ChangeDirectory(const char* folder);

}  // namespace kw
