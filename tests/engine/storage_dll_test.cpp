// The table, record-buffer and field exports of BRELVCOR.DLL, loaded by full
// path from this program's folder and called by ordinal as the main program
// calls them.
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
using Close = I16 (*)(I16);
using BufOpen = I16 (*)(I16, I16*);
using PutAlpha = I16 (*)(I16, I16, const char*);
using GetAlpha = I16 (*)(I16, I16, I16, char*);
using PutDate = I16 (*)(I16, I16, std::int32_t);
using GetDate = I16 (*)(I16, I16, std::int32_t*);
using DateEncode = I16 (*)(I16, I16, I16, std::int32_t*);
using DateDecode = I16 (*)(std::int32_t, I16*, I16*, I16*);
using FldType = I16 (*)(I16, I16, I16, char*);
using IsBlank = I16 (*)(double);
using Blank = void (*)(double*);

// Adds nothing to its base; it gives these tests a suite name of their own.
class StorageDll : public bvdll::DllTest {};


TEST_F(StorageDll, ExportsSitAtTheirOrdinals) {
  // Callers bind by number, so an export that moves to another ordinal breaks them even though its
  // name still resolves. The numbers have gaps, so each is written out.
  const bvdll::Export exports[] = {
      {8, "BVTBLOPEN"},     {9, "BVTBLCLOSE"},    {10, "BVTBLCREATE"},   {19, "BVRECBUFOPEN"},
      {20, "BVRECBUFCLOSE"}, {21, "BVRECBUFEMPTY"}, {22, "BVRECBUFCOPY"}, {23, "BVRECGET"},
      {24, "BVPUTSHORT"},   {25, "BVPUTDOUB"},    {26, "BVPUTLONG"},     {27, "BVPUTALPHA"},
      {28, "BVPUTDATE"},    {29, "BVPUTBLANK"},   {30, "BVGETSHORT"},    {31, "BVGETDOUB"},
      {32, "BVGETLONG"},    {33, "BVGETALPHA"},   {34, "BVGETDATE"},     {35, "BVFLDBLANK"},
      {44, "BVDATEDECODE"}, {45, "BVDATEENCODE"}, {53, "BVTBLEXIST"},    {54, "BVTBLNAME"},
      {55, "BVRECNUM"},     {56, "BVTBLNRECS"},   {57, "BVRECNFLDS"},    {58, "BVKEYNFLDS"},
      {59, "BVFLDHANDLE"},  {60, "BVFLDTYPE"},    {61, "BVFLDNAME"},     {62, "BVTBLMAXSIZE"},
      {63, "BVSAVE"},       {77, "BVSETSESID"},   {78, "BVGETSESID"},    {79, "BVSETUPDCALLBACK"},
      {81, "BVRECSEEK"},    {83, "SIMUPD"},       {85, "BLANKDOUBLE"},   {86, "ISBLANKDOUBLE"}};
  ExpectAtOrdinals(exports);
}

TEST_F(StorageDll, CreateOpenAndFieldsThroughOrdinals) {
  // Fn casts the export at an ordinal to the given signature, and nothing checks that the two
  // match: a wrong alias or number would call with the wrong arguments. Ordinals 84 and 4, start
  // and exit, are used here though the list above leaves them out.
  ASSERT_EQ(Fn<WinInit>(84)("Dll test", 0), 0);
  std::string table = kwtest::TestFolder() + "DLLTEST";
  const char* names[] = {"Name", "Day"};
  const char* types[] = {"A10", "D"};
  ASSERT_EQ(Fn<Create>(10)(table.c_str(), 2, names, types), 0);
  I16 t = 0, r = 0;
  ASSERT_EQ(Fn<Open>(8)(table.c_str(), &t, 0, 0), 0);
  ASSERT_EQ(Fn<BufOpen>(19)(t, &r), 0);
  // A byte above 0x7F must come back unchanged, so no conversion of the text may take place on the
  // way.
  EXPECT_EQ(Fn<PutAlpha>(27)(r, 1, "Caf\xE9"), 0);
  char text[16];
  EXPECT_EQ(Fn<GetAlpha>(33)(r, 1, sizeof text, text), 0);
  EXPECT_STREQ(text, "Caf\xE9");
  std::int32_t day = 0, got = 0;
  EXPECT_EQ(Fn<DateEncode>(45)(12, 30, 2000, &day), 0);
  EXPECT_EQ(Fn<PutDate>(28)(r, 2, day), 0);
  // The date is read back into a second variable, so the decoded parts prove the whole way through
  // the record and not just the encoder.
  EXPECT_EQ(Fn<GetDate>(34)(r, 2, &got), 0);
  I16 m = 0, d = 0, y = 0;
  EXPECT_EQ(Fn<DateDecode>(44)(got, &m, &d, &y), 0);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 30);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(Fn<FldType>(60)(t, 1, sizeof text, text), 0);
  EXPECT_STREQ(text, "A10");
  // Starts as 0.0, which the last check shows is not blank, so the export must really have written
  // the blank value.
  double blank = 0;
  Fn<Blank>(85)(&blank);
  EXPECT_EQ(Fn<IsBlank>(86)(blank), 1);
  EXPECT_EQ(Fn<IsBlank>(86)(0.0), 0);
  EXPECT_EQ(Fn<Close>(9)(t), 0);
  EXPECT_EQ(Fn<Exit>(4)(), 0);
  // Removal comes after close and exit because Windows can refuse to delete a file that is still
  // open. It also fails when the file does not exist, which makes it the proof that the table
  // reached the disk.
  EXPECT_EQ(std::remove((table + ".DB").c_str()), 0) << "the table file was written";
}

}  // namespace
