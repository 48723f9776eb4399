// Helpers shared by the test programs: a fresh scratch folder per test.
#pragma once

#include <string>

namespace kwtest {

// A new empty folder for the running test, in DOS form with a trailing "\".
// Under $KW_TEST_TMP when set, else the system's temporary folder.
std::string ScratchDir();

// Whole-file helpers through the platform layer (fail the test on error).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace kwtest
