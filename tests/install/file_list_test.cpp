// KWFILES.LST: how names are cut from the bytes, and which names are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/file_list.h"

namespace {

using inst::FileListReader;
using inst::ListStatus;

// The list's bytes, with a read error at errorAt (or none).
struct Bytes {
  std::string data;
  std::size_t at = 0;
  std::size_t errorAt = std::string::npos;
};

int ReadByte(void* ctx, unsigned char* byte) {
  auto* b = static_cast<Bytes*>(ctx);
  if (b->at == b->errorAt) return -1;
  if (b->at >= b->data.size()) return 0;
  *byte = static_cast<unsigned char>(b->data[b->at++]);
  return 1;
}

// The names read and how the list ended.
struct Read {
  std::vector<std::string> names;
  ListStatus end;
};

Read ReadAll(const std::string& data, std::size_t errorAt = std::string::npos) {
  Bytes b{data, 0, errorAt};
  FileListReader reader(ReadByte, &b);
  Read r;
  for (;;) {
    std::string name;
    r.end = reader.Next(&name);
    if (r.end != ListStatus::kName) break;
    r.names.push_back(name);
  }
  return r;
}

TEST(FileList, NamesAreCutAtLineEndsWithoutBlanks) {
  const struct {
    const char* data;
    std::vector<std::string> names;
  } cases[] = {
      {"KWMASTER.EXE\r\nREADME.TXT\r\n", {"KWMASTER.EXE", "README.TXT"}},
      {"  kwmaster.exe  \r\n", {"KWMASTER.EXE"}},        // blanks around, upper-cased
      {"\r\n\n\r  \x1A\r\nONE\x1ATWO", {"ONE", "TWO"}},   // line ends before a name are skipped
      {"A B\tC.D\n", {"ABC.D"}},                          // blanks inside are skipped too
      {"LAST.DLL", {"LAST.DLL"}},                          // the end of the file ends the last name
      {"caf\xe9.txt\n", {"CAF\xc9.TXT"}},                  // Windows-1252 upper case
      {"", {}},
      {"   \r\n\t\n", {}},
  };
  for (const auto& c : cases) {
    Read r = ReadAll(c.data);
    EXPECT_EQ(r.names, c.names) << c.data;
    EXPECT_EQ(r.end, ListStatus::kEnd) << c.data;
  }
}

TEST(FileList, AReadErrorEndsTheList) {
  Read r = ReadAll("ONE.TXT\r\nTWO.TXT\r\n", 12);
  EXPECT_EQ(r.names, std::vector<std::string>{"ONE.TXT"});
  EXPECT_EQ(r.end, ListStatus::kError);
}

// A name must open a file of the source folder: one that reaches elsewhere, or
// a device, is refused, whatever follows it.
TEST(FileList, NamesBeyondTheFolderAreRefused) {
  const char* refused[] = {"..\\WIN.INI", "SUB\\FILE.TXT", "/ETC/PASSWD", "C:AUTOEXEC.BAT", "..", ".", "...",
                           "CON", "nul.txt", "Aux", "COM1", "LPT9.DAT", "PRN", "A\x01Z"};
  for (const char* name : refused) {
    Read r = ReadAll(std::string("GOOD.TXT\r\n") + name + "\r\nLATER.TXT\r\n");
    EXPECT_EQ(r.names, std::vector<std::string>{"GOOD.TXT"}) << name;
    EXPECT_EQ(r.end, ListStatus::kBadName) << name;
  }
  for (const char* name : {"CONFIG.SYS", "COM10", "LPT.TXT", ".PROFILE", "A..B", "NULL"})
    EXPECT_TRUE(inst::IsPlainFileName(name)) << name;
}

TEST(FileList, ANameLongerThanAnyPathIsRefused) {
  EXPECT_EQ(ReadAll(std::string(259, 'A')).names.size(), 1u);
  Read r = ReadAll(std::string(100000, 'A'));
  EXPECT_TRUE(r.names.empty());
  EXPECT_EQ(r.end, ListStatus::kBadName);
}

}  // namespace
