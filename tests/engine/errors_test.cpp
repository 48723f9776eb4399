/*
 * Checks the error texts by two ways in: BVERRMSG, which answers a code without a text with a
 * stock phrase, and bv::ErrorTextOem, which gives null for such a code. Codes 200 to 250 are
 * tested apart, as their text is built around the number.
 */
#include "engine/errors.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/brelvcor.h"

namespace {

TEST(ErrorTexts, TableOfTexts) {
  const std::pair<int, const char*> cases[] = {
      {0, "No error"},
      {1, "Drive not ready"},
      {6, "Table is corrupted"},
      {10, "Sharing violation"},
      {11, "Sharing violation"},
      {13, "Sort for index different from table"},
      {15, "Multiple BRELVAN.NET files found"},
      {41, "Not enough disk space to complete operation"},
      {79, "Previous fatal error; cannot proceed"},
      {95, "Table is NOT indexed "},
      {107, "Engine not initialized with BVNetInit"},
      {129, "Not enough swap buffer space to complete operation"},
      {134, "Can't share BRELVAN.NET -- is SHARE.EXE loaded?"},
      {136, "Can't modify table open on non-maintained secondary index"},
  };
  for (auto [code, text] : cases) EXPECT_STREQ(BVERRMSG(static_cast<std::int16_t>(code)), text) << code;
}

TEST(ErrorTexts, CodesWithoutTextAreUndefined) {
  // Includes gaps between known codes and the edges of the ranges: 137 follows the last text, 199
  // and 251 enclose the internal errors.
  const int codes[] = {-1, 16, 20, 23, 32, 77, 80, 137, 199, 251, 9999, 32767};
  for (int code : codes) EXPECT_STREQ(BVERRMSG(static_cast<std::int16_t>(code)), "Undefined errorcode") << code;
  int withText = 0;
  // Each non-null text adds one, so adding or removing a text changes the 79.
  for (int code = 0; code <= 136; ++code) withText += bv::ErrorTextOem(code) != nullptr;
  EXPECT_EQ(withText, 79);
}

TEST(ErrorTexts, InternalErrorsShowTheirNumberFromThe26thCharacter) {
  EXPECT_STREQ(BVERRMSG(200), "Internal error no :      200");
  EXPECT_STREQ(BVERRMSG(250), "Internal error no :      250");
  std::string t = BVERRMSG(234);
  EXPECT_EQ(t.substr(25), "234");
}

TEST(ErrorTexts, EveryTextFitsItsSlot) {
  for (int code = 0; code <= 136; ++code) {
    const char* t = bv::ErrorTextOem(code);
    if (t) {
      // Strictly less, to leave room for the closing zero.
      EXPECT_LT(std::string(t).size(), bv::kErrorMessageSize) << code;
    }
  }
}

}  // namespace
