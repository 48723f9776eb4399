// The installer's string table holds the texts its messages, keys and files
// are named by, exactly.
#include <gtest/gtest.h>

#include "resources/string_table.h"

namespace {

// The texts are compared exactly, down to the two blanks after the full stop in 309 and 310. The
// %s in 302, 304, 305 and 306 stays unfilled, because the test looks at the stored text before a
// file name or folder is formatted into it.
TEST(InstallStrings, EveryTextAsDesigned) {
  // A row carries its own id because the ids are not contiguous: 7 is followed by 300, and 506 by
  // 508.
  const struct {
    unsigned id;
    const char* text;
  } table[] = {
      {5, "Kandelwick Installation"},
      {6, "KandelwickInstallClass"},
      {7, "About..."},
      {300, "Error allocating local memory. Cannot complete installation"},
      {301, "Error locking local memory. Cannot complete installation"},
      {302, "Error opening installation file %s. Cannot complete installation"},
      {303, "Error reading installation list file. Cannot complete installation"},
      {304, "Error reading installation file %s. Cannot complete installation"},
      {305, "Error writing installation file %s. Cannot complete installation. Make sure you have at least 1.2M "
            "free on your installation drive."},
      {306, "Install has been cancelled. Delete the incomplete system from your installation directory -- %s"},
      {307, "A drive letter is required with the install directory"},
      {308, "No response from the Program Manager. Cannot install Kandelwick Group"},
      {309, "Error allocating or locking memory.  Cannot install Kandelwick Group"},
      {310, "SHARE does not appear to be installed on your computer.  You must add the SHARE command to your "
            "AUTOEXEC.BAT before accessing Brelvan database tables."},
      {400, "Copying file "},
      {500, "Brelvan Engine"},
      {501, "NetNamePath"},
      {502, "NetType"},
      {503, "UserName"},
      {504, "MaxTables"},
      {505, "RecBufs"},
      {506, "MaxLocks"},
      {508, "SwapSize"},
      {509, "MaxFiles"},
      {510, "ShareLocal"},
      {511, "NO"},
      {512, "Kandel"},
      {750, "Extensions"},
      {751, "kwd"},
      {752, "HomeDir"},
      {800, "README.TXT"},
      {801, "KWMASTER.EXE"},
      {802, "KWFILES.LST"},
      {803, "Kandelwick Installation - "},
      {804, "Kandelwick"},
  };
  for (const auto& row : table) {
    // The longest row, 310, has about 150 characters, so 512 bytes hold a whole text and its
    // closing NUL.
    char buf[512];
    kw::StringLoad(row.id, buf, sizeof buf);
    // Compares the characters, not the pointers. The id in the message names the failing row, and
    // the loop goes on to the rows after it.
    EXPECT_STREQ(buf, row.text) << row.id;
  }
}

}  // namespace
