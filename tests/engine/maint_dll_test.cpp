// The whole-table and password exports of BRELVCOR.DLL, loaded by full path
// from this program's folder and called by ordinal as the main program and
// the engine links call them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "brelvcor_dll.h"
#include "tests/test_util.h"

namespace {

using I16 = std::int16_t;
using WinInit = I16 (*)(const char*, I16);
using Exit = I16 (*)();
using Create = I16 (*)(const char*, I16, const char* const*, const char* const*);
using Open = I16 (*)(const char*, I16*, I16, I16);
using Handle = I16 (*)(I16);
using Count = I16 (*)(I16, std::int32_t*);
using HandleRec = I16 (*)(I16, I16);
using BufOpen = I16 (*)(I16, I16*);
using PutAlpha = I16 (*)(I16, I16, const char*);
using Name = I16 (*)(const char*);
using TwoNames = I16 (*)(const char*, const char*);
using Protected = I16 (*)(const char*, I16*);
using Password = I16 (*)(const char*);

class MaintDll : public bvdll::DllTest {};

TEST_F(MaintDll, ExportsSitAtTheirOrdinals) {
  // Each pair ties an ordinal to the export name expected there. Callers link by number alone, so
  // renumbering an export would break them even if its name stayed.
  const bvdll::Export exports[] = {{11, "BVTBLEMPTY"},     {12, "BVTBLDELETE"}, {13, "BVTBLCOPY"},
                                   {14, "BVTBLRENAME"},    {15, "BVTBLADD"},    {48, "BVTBLPROTECTED"},
                                   {49, "BVPSWADD"},       {50, "BVPSWDEL"},    {51, "BVTBLENCRYPT"},
                                   {52, "BVTBLDECRYPT"}};
  ExpectAtOrdinals(exports);
}

TEST_F(MaintDll, WholeTablesAndPasswordsThroughOrdinals) {
  // Session start comes before every other call, and the exit through ordinal 4 comes after the
  // last table call. ASSERT guards the steps that later ones depend on.
  ASSERT_EQ(Fn<WinInit>(84)("Dll test", 2), 0);
  std::string dir = kwtest::TestFolder();
  std::string s = dir + "MSRC", t = dir + "MDST", u = dir + "MCOPY";
  const char* names[] = {"Key"};
  const char* types[] = {"A6"};
  ASSERT_EQ(Fn<Create>(10)(s.c_str(), 1, names, types), 0);
  ASSERT_EQ(Fn<Create>(10)(t.c_str(), 1, names, types), 0);
  I16 h = 0, r = 0;
  ASSERT_EQ(Fn<Open>(8)(s.c_str(), &h, 0, 0), 0);
  ASSERT_EQ(Fn<BufOpen>(19)(h, &r), 0);
  // The keys go in out of order, reusing one record buffer r; each pass overwrites field 1 and
  // adds one record, so MSRC ends with two.
  for (const char* k : {"k2", "k1"}) {
    ASSERT_EQ(Fn<PutAlpha>(27)(r, 1, k), 0);
    ASSERT_EQ(Fn<HandleRec>(16)(h, r), 0);
  }
  ASSERT_EQ(Fn<Handle>(9)(h), 0);
  EXPECT_EQ(Fn<TwoNames>(15)(s.c_str(), t.c_str()), 0);
  // Adding a table to itself is refused with 99, so MSRC still holds two records.
  EXPECT_EQ(Fn<TwoNames>(15)(s.c_str(), s.c_str()), 99);
  EXPECT_EQ(Fn<TwoNames>(13)(t.c_str(), u.c_str()), 0);
  // A sixteen-character password is rejected with 116.
  EXPECT_EQ(Fn<Password>(49)("0123456789abcdef"), 116);
  EXPECT_EQ(Fn<TwoNames>(51)(u.c_str(), "key"), 0);
  I16 isProtected = 0;
  EXPECT_EQ(Fn<Protected>(48)(u.c_str(), &isProtected), 0);
  EXPECT_EQ(isProtected, 1);
  // Encrypting did not register the password for this session: the open fails with 21 until
  // ordinal 49 supplies "key".
  EXPECT_EQ(Fn<Open>(8)(u.c_str(), &h, 0, 0), 21);
  ASSERT_EQ(Fn<Password>(49)("key"), 0);
  ASSERT_EQ(Fn<Open>(8)(u.c_str(), &h, 0, 0), 0);
  std::int32_t count = 0;
  EXPECT_EQ(Fn<Count>(56)(h, &count), 0);
  // Two records went from MSRC to the empty MDST, then to MCOPY, and both survive encryption.
  EXPECT_EQ(count, 2);
  ASSERT_EQ(Fn<Handle>(9)(h), 0);
  // Decryption runs while "key" is still registered; the password is withdrawn afterwards.
  EXPECT_EQ(Fn<Name>(52)(u.c_str()), 0);
  EXPECT_EQ(Fn<Password>(50)("key"), 0);
  EXPECT_EQ(Fn<Protected>(48)(u.c_str(), &isProtected), 0);
  EXPECT_EQ(isProtected, 0);
  std::string moved = dir + "MMOVED";
  EXPECT_EQ(Fn<TwoNames>(14)(u.c_str(), moved.c_str()), 0);
  // Emptying removes the records but keeps the table, so it still opens and counts 0.
  EXPECT_EQ(Fn<Name>(11)(moved.c_str()), 0);
  ASSERT_EQ(Fn<Open>(8)(moved.c_str(), &h, 0, 0), 0);
  EXPECT_EQ(Fn<Count>(56)(h, &count), 0);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(Fn<Handle>(9)(h), 0);
  // MCOPY is absent from this list because the rename turned it into MMOVED.
  for (const std::string& name : {s, t, moved}) EXPECT_EQ(Fn<Name>(12)(name.c_str()), 0) << name;
  EXPECT_EQ(Fn<Exit>(4)(), 0);
  // std::remove gives nonzero when it cannot delete, which here shows the file was already gone.
  EXPECT_NE(std::remove((moved + ".DB").c_str()), 0) << "deleted with its family";
}

}  // namespace
