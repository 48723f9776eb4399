// Profile files as the POSIX side reads and writes them.
#include <gtest/gtest.h>

#include "platform/ini_file.h"

using namespace plat;

namespace {

// Besides plain values the text has a comment line, a quoted value and a value that ends in a
// backslash, so the tests can tell whether each of them is read and kept.
const char* kText =
    "; comment\r\n"
    "[intl]\r\n"
    "sDecimal = ,\r\n"
    "sList=\";\"\r\n"
    "\r\n"
    "[Kandelwick]\r\n"
    "HomeDir=c:\\kandel\\\r\n";

TEST(IniFile, ReadsWithoutRegardToCase) {
  EXPECT_EQ(IniGet(kText, "INTL", "sdecimal", "."), ",");
  // The quotes are dropped from the value, and the semicolon inside them does not start a comment.
  EXPECT_EQ(IniGet(kText, "intl", "sList", ","), ";");
  EXPECT_EQ(IniGet(kText, "kandelwick", "HOMEDIR", ""), "c:\\kandel\\");
  EXPECT_EQ(IniGet(kText, "intl", "HomeDir", "none"), "none") << "keys belong to their section";
  EXPECT_EQ(IniGet("", "a", "b", "d"), "d");
}

TEST(IniFile, WritesKeepEverythingElse) {
  std::string t = IniSet(kText, "intl", "sDecimal", ".");
  EXPECT_EQ(IniGet(t, "intl", "sDecimal", "?"), ".");
  EXPECT_EQ(IniGet(t, "Kandelwick", "HomeDir", ""), "c:\\kandel\\");
  EXPECT_NE(t.find("; comment"), std::string::npos);
  t = IniSet(t, "intl", "iTime", "1");  // new key in a section that is not the last
  EXPECT_EQ(IniGet(t, "intl", "iTime", ""), "1");
  EXPECT_EQ(IniGet(t, "Kandelwick", "iTime", "none"), "none");
  t = IniSet(t, "Brelvan Engine", "MaxTables", "20");
  EXPECT_EQ(IniGet(t, "brelvan engine", "maxtables", ""), "20");
  // A null value removes the key, so the next read falls back to the default it is given.
  t = IniSet(t, "intl", "sList", nullptr);
  EXPECT_EQ(IniGet(t, "intl", "sList", "gone"), "gone");
}

}  // namespace
