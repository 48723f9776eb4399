// Loads BRELVCOR.DLL by full path from this program's folder, as the main
// program does, and calls its exports by ordinal.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "brelvcor_dll.h"

namespace {

using Short0 = std::int16_t (*)();
using Short1 = std::int16_t (*)(std::int16_t);
using ErrMsg = const char* (*)(std::int16_t);
using WinInit = std::int16_t (*)(const char*, std::int16_t);
using SetDefaults = std::int16_t (*)(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t,
                                     std::int16_t);
using GetDefaults = std::int16_t (*)(std::int16_t*, std::int16_t*, std::int16_t*, std::int16_t*, std::int16_t*,
                                     char*);

// The section the suite writes to; the DLL's engine takes its settings from here, so the name has
// to match the one the engine reads.
const char kSection[] = "Brelvan Engine";
// The same six keys that SetUpTestSuite writes. TearDownTestSuite deletes by this list, so a key
// added there but not here stays behind in the profile.
const char* const kKeys[] = {"MaxTables", "SwapSize", "NetType", "RecBufs", "MaxLocks", "MaxFiles"};

class BrelvcorDll : public bvdll::DllTest {
 protected:
  // Hides the base class's static function, so that one has to be called by hand. It comes last:
  // the settings must be in the profile before the DLL is loaded.
  static void SetUpTestSuite() {
    // The engine reads WIN.INI at its start; every key it reads is set here.
    WriteProfileStringA(kSection, "MaxTables", "16");
    WriteProfileStringA(kSection, "SwapSize", "35");
    WriteProfileStringA(kSection, "NetType", "33");
    WriteProfileStringA(kSection, "RecBufs", "48");
    WriteProfileStringA(kSection, "MaxLocks", "32");
    WriteProfileStringA(kSection, "MaxFiles", "1000");
    DllTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    DllTest::TearDownTestSuite();
    // A null value deletes the key.
    for (const char* key : kKeys) WriteProfileStringA(kSection, key, nullptr);
  }
};


TEST_F(BrelvcorDll, ExportsSitAtTheirOrdinals) {
  for (int ordinal : {1, 4, 5, 6, 7, 75, 82, 84})
    EXPECT_NE(GetProcAddress(dll_, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
  for (int ordinal : {2, 3, 80}) EXPECT_EQ(GetProcAddress(dll_, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll_, "BVWININIT")),
            reinterpret_cast<void*>(GetProcAddress(dll_, MAKEINTRESOURCEA(84))));
}

TEST_F(BrelvcorDll, ErrorTexts) {
  ErrMsg msg = Fn<ErrMsg>(75);
  EXPECT_STREQ(msg(0), "No error");
  EXPECT_STREQ(msg(95), "Table is NOT indexed ");
  EXPECT_STREQ(msg(131), "Too many clients for the Engine DLL");
  EXPECT_STREQ(msg(200), "Internal error no :      200");
  EXPECT_STREQ(msg(9999), "Undefined errorcode");
  EXPECT_EQ(Fn<Short1>(7)(3), 0);  // BVSETHWHANDLER
  EXPECT_EQ(Fn<Short1>(1)(0), 1);  // WEP
}

TEST_F(BrelvcorDll, DefaultsRegistrationAndExit) {
  SetDefaults set = Fn<SetDefaults>(5);
  GetDefaults get = Fn<GetDefaults>(6);
  WinInit init = Fn<WinInit>(84);
  Short0 exitEngine = Fn<Short0>(4), errCode = Fn<Short0>(82);
  EXPECT_EQ(exitEngine(), 78);
  EXPECT_EQ(errCode(), 78);
  ASSERT_EQ(set(0, 0, 0, 0, 0, 'i'), 0);
  std::int16_t swap = 0, tables = 0, bufs = 0, locks = 0, files = 0;
  char sort = 0;
  // SwapSize 35 comes back as 32 and MaxFiles 1000 as 255; the other three numbers come back as
  // written.
  ASSERT_EQ(get(&swap, &tables, &bufs, &locks, &files, &sort), 0);
  EXPECT_EQ(swap, 32);
  EXPECT_EQ(tables, 16);
  EXPECT_EQ(bufs, 48);
  EXPECT_EQ(locks, 32);
  EXPECT_EQ(files, 255);
  EXPECT_EQ(sort, 'i');
  // 17 tables exceed the configured 16, and the refusal covers the whole call: the sort letter
  // stays 'i'.
  EXPECT_EQ(set(0, 17, 0, 0, 0, 'n'), 132);
  EXPECT_EQ(errCode(), 132);
  // Null pointers are allowed for values the caller does not want.
  ASSERT_EQ(get(nullptr, nullptr, nullptr, nullptr, nullptr, &sort), 0);
  EXPECT_EQ(sort, 'i');
  ASSERT_EQ(init("Kandelwick", 1), 0);
  EXPECT_EQ(errCode(), 0);
  // The refused second registration does not undo the first, so the next exit gives 0 and only the
  // one after it 78.
  EXPECT_EQ(init("Kandelwick", 1), 82);
  EXPECT_EQ(errCode(), 82);
  EXPECT_EQ(exitEngine(), 0);
  EXPECT_EQ(exitEngine(), 78);
  // A task that only attached is taken off by its next framed call.
  ASSERT_EQ(set(0, 0, 0, 0, 0, 'a'), 0);
  EXPECT_EQ(exitEngine(), 78);
  // The engine starts again from WIN.INI.
  WriteProfileStringA(kSection, "MaxTables", "9");
  // MaxTables was 16 above, so 9 shows that this call read the profile afresh after the last task
  // had left.
  ASSERT_EQ(get(nullptr, &tables, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(tables, 9);
  ASSERT_EQ(init("Kandelwick", 0), 0);
  // Leaves no client registered when the suite unloads the DLL.
  EXPECT_EQ(exitEngine(), 0);
}

}  // namespace
