// The Win64 test programs' view of BRELVCOR.DLL: loaded once per program by
// full path from the folder of the program's file, as the main program loads
// it, its exports taken by ordinal. Tables go in the program's own working
// folder (kwtest::TestFolder), never beside the program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace bvdll {

struct Export {
  int ordinal;
  const char* name;
};

class DllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    folder_ = std::string(self, n);
    folder_ = folder_.substr(0, folder_.find_last_of('\\') + 1);
    dll_ = LoadLibraryA((folder_ + "BRELVCOR.DLL").c_str());
  }
  static void TearDownTestSuite() {
    if (dll_) FreeLibrary(dll_);
    dll_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(dll_, nullptr) << "BRELVCOR.DLL did not load"; }
  template <class F>
  static F Fn(int ordinal) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll_, MAKEINTRESOURCEA(ordinal))));
  }
  // Each export is there by its ordinal, and its name finds the same entry.
  template <std::size_t N>
  static void ExpectAtOrdinals(const Export (&exports)[N]) {
    for (const Export& e : exports) {
      FARPROC byOrdinal = GetProcAddress(dll_, MAKEINTRESOURCEA(e.ordinal));
      EXPECT_NE(byOrdinal, nullptr) << e.name;
      EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), reinterpret_cast<void*>(GetProcAddress(dll_, e.name))) << e.name;
    }
  }
  static inline HMODULE dll_ = nullptr;
  static inline std::string folder_;  // of the program's file, with its final backslash
};

}  // namespace bvdll
