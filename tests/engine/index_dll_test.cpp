// The navigation, search, write and key exports of BRELVCOR.DLL, loaded by
// full path from this program's folder and called by ordinal as the main
// program calls them.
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
using HandleRec = I16 (*)(I16, I16);
using BufOpen = I16 (*)(I16, I16*);
using PutAlpha = I16 (*)(I16, I16, const char*);
using GetAlpha = I16 (*)(I16, I16, I16, char*);
using GoTo = I16 (*)(I16, std::int32_t);
using KeyAdd = I16 (*)(const char*, I16, const I16*, I16);
using KeyDrop = I16 (*)(const char*, I16);
using Search = I16 (*)(I16, I16, I16, I16);

class IndexDll : public bvdll::DllTest {};


TEST_F(IndexDll, ExportsSitAtTheirOrdinals) {
  const bvdll::Export exports[] = {
      {16, "BVRECAPPEND"}, {17, "BVRECINSERT"}, {18, "BVRECUPDATE"}, {36, "BVRECGOTO"}, {37, "BVRECFIRST"},
      {38, "BVRECLAST"},   {39, "BVRECNEXT"},   {40, "BVRECPREV"},   {41, "BVRECDELETE"}, {42, "BVKEYADD"},
      {43, "BVKEYDROP"},   {46, "BVSRCHKEY"},   {47, "BVSRCHFLD"}};
  ExpectAtOrdinals(exports);
}

TEST_F(IndexDll, AKeyedTableThroughOrdinals) {
  // Shared tables: the task opens the table through two handles.
  ASSERT_EQ(Fn<WinInit>(84)("Dll test", 2), 0);
  // The path has no extension; the engine adds its own, which is why the cleanup at the end names
  // .DB and .BV itself.
  std::string table = kwtest::TestFolder() + "IDXTEST";
  const char* names[] = {"Key", "Town"};
  const char* types[] = {"A6", "A10"};
  ASSERT_EQ(Fn<Create>(10)(table.c_str(), 2, names, types), 0);
  // A null field list with a last argument of 0 gives the table its own key on the first field.
  // The next call names field 2 and passes 2, for an index that later writes keep current.
  ASSERT_EQ(Fn<KeyAdd>(42)(table.c_str(), 1, nullptr, 0), 0);
  const I16 town[] = {2};
  ASSERT_EQ(Fn<KeyAdd>(42)(table.c_str(), 1, town, 2), 0);
  I16 t = 0, r = 0;
  ASSERT_EQ(Fn<Open>(8)(table.c_str(), &t, 0, 0), 0);
  ASSERT_EQ(Fn<BufOpen>(19)(t, &r), 0);
  const char* rows[][2] = {{"k3", "Oslo"}, {"k1", "Bergen"}, {"k2", "Oslo"}};
  for (auto& row : rows) {
    ASSERT_EQ(Fn<PutAlpha>(27)(r, 1, row[0]), 0);
    ASSERT_EQ(Fn<PutAlpha>(27)(r, 2, row[1]), 0);
    ASSERT_EQ(Fn<HandleRec>(16)(t, r), 0);
  }
  // The buffer still holds the last row, k2, so appending it again meets an existing key and is
  // refused with 97.
  EXPECT_EQ(Fn<HandleRec>(16)(t, r), 97);
  char text[16];
  // Loads the record at the handle into the shared buffer r and returns its first field. Each call
  // overwrites both fields of r, and the update and the insert below build on what it left there.
  auto key = [&](I16 h) {
    EXPECT_EQ(Fn<HandleRec>(23)(h, r), 0);
    EXPECT_EQ(Fn<GetAlpha>(33)(r, 1, sizeof text, text), 0);
    return std::string(text);
  };
  ASSERT_EQ(Fn<Handle>(37)(t), 0);
  EXPECT_EQ(key(t), "k1");
  ASSERT_EQ(Fn<Handle>(39)(t), 0);
  EXPECT_EQ(key(t), "k2");
  ASSERT_EQ(Fn<Handle>(38)(t), 0);
  EXPECT_EQ(key(t), "k3");
  // k3 is the last of three records, so the step forward gives 101; the step back after it works
  // again.
  EXPECT_EQ(Fn<Handle>(39)(t), 101);
  ASSERT_EQ(Fn<Handle>(40)(t), 0);
  ASSERT_EQ(Fn<GoTo>(36)(t, 1), 0);
  EXPECT_EQ(Fn<GoTo>(36)(t, 4), 31);
  ASSERT_EQ(Fn<PutAlpha>(27)(r, 1, "k2"), 0);
  ASSERT_EQ(Fn<Search>(46)(t, r, 1, 0), 0);
  EXPECT_EQ(key(t), "k2");
  ASSERT_EQ(Fn<PutAlpha>(27)(r, 2, "Oslo"), 0);
  // Both k2 and k3 have Oslo; the search stops at the one with the lower key.
  ASSERT_EQ(Fn<Search>(47)(t, r, 2, 0), 0);
  EXPECT_EQ(key(t), "k2") << "through the maintained index on the town";
  ASSERT_EQ(Fn<PutAlpha>(27)(r, 2, "Tromso"), 0);
  // key() has just reloaded r with k2, so with field 2 changed this writes k2, Tromso over the
  // current record.
  ASSERT_EQ(Fn<HandleRec>(18)(t, r), 0);
  I16 x = 0;
  ASSERT_EQ(Fn<Open>(8)(table.c_str(), &x, 2, 0), 0);
  // By town the order is now Bergen (k1), Oslo (k3), Tromso (k2), so the update made through t has
  // reached the index that x reads.
  ASSERT_EQ(Fn<Handle>(37)(x), 0);
  EXPECT_EQ(key(x), "k1");
  ASSERT_EQ(Fn<Handle>(38)(x), 0);
  EXPECT_EQ(key(x), "k2") << "Tromso is last in the town's order";
  // r holds k2 from the last key(x), so this insert is a duplicate key as well.
  ASSERT_EQ(Fn<HandleRec>(17)(t, r), 97);
  ASSERT_EQ(Fn<Handle>(41)(t), 0);
  EXPECT_EQ(Fn<Handle>(9)(x), 0);
  EXPECT_EQ(Fn<Handle>(9)(t), 0);
  // Both handles are closed by now. The index on field 2 goes first, then 0 takes the table's own
  // key.
  EXPECT_EQ(Fn<KeyDrop>(43)(table.c_str(), 2), 0);
  EXPECT_EQ(Fn<KeyDrop>(43)(table.c_str(), 0), 0);
  EXPECT_EQ(Fn<Exit>(4)(), 0);
  EXPECT_EQ(std::remove((table + ".DB").c_str()), 0) << "the table file was written";
  EXPECT_NE(std::remove((table + ".BV").c_str()), 0) << "the key is gone with its file";
}

}  // namespace
