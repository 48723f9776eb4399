// Every Win64 test program starts processes (the death tests' children, the
// programs the GUI tests drive). Under Wine and a heavily loaded machine a
// new process now and then dies while Wine sets it up, and CreateProcess
// fails with ERROR_INTERNAL_ERROR although nothing is wrong with the test. A
// death test then aborts while its error output is captured, so the program
// fails without a word. The test programs link with
// --wrap=__imp_CreateProcessA, which routes every CreateProcessA call
// (GoogleTest's included) through here: that one failure is tried again.
#include <windows.h>

extern "C" {

extern decltype(&CreateProcessA) __real___imp_CreateProcessA;

namespace {

BOOL WINAPI CreateProcessRetrying(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                  LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                                  LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                                  LPPROCESS_INFORMATION processInformation) {
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    if (__real___imp_CreateProcessA(application, commandLine, processAttributes, threadAttributes, inheritHandles,
                                    flags, environment, currentDirectory, startupInfo, processInformation))
      return TRUE;
    DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts) return FALSE;
    Sleep(50 * attempt);
  }
}

}  // namespace

decltype(&CreateProcessA) __wrap___imp_CreateProcessA = CreateProcessRetrying;

}  // extern "C"
