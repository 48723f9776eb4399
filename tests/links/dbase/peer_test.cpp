// The peer checks with Python's dbfread and dbf (Debian's python3-dbfread and
// python3-dbf): files this library writes, every field type, memos and
// deleted records included, read the same in both; files dbf writes read the
// same here. One table of cases (tests/data/dbase/peer_cases.txt) both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbt_memo.h"
#include "platform/charset.h"
#include "tests/links/dbase/dbase_fixture.h"

using namespace kw;

namespace {

// The case file after parsing: fields comes from layout, and a record has exactly as many values
// as there are fields.
struct Cases {
  std::string layout;
  std::vector<kw::DbfFieldDesc> fields;
  std::vector<std::pair<bool, std::vector<std::string>>> records;  // deleted, values (ANSI)
};

// Writes out repeats, so that long memos stay short in the case file: "ab<x*3>c" becomes "abxxxc".
// The character after the repeated one only separates it from the count and is not looked at. The
// result is not scanned again.
std::string Expand(std::string text) {
  std::string out;
  for (std::size_t a; (a = text.find('<')) != std::string::npos;) {
    std::size_t b = text.find('>', a);
    out += text.substr(0, a) + std::string(std::stoul(text.substr(a + 3, b - a - 3)), text[a + 1]);
    text = text.substr(b + 1);
  }
  return out + text;
}

// Skips empty lines and those that begin with #, takes the first other line as the layout and the
// rest as records with tabs between the cells. The first cell is "*" for a deleted record.
Cases ReadCases() {
  Cases c;
  std::ifstream in(std::string(KW_TEST_DATA) + "/dbase/peer_cases.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (c.layout.empty()) {
      c.layout = line;
      c.fields = dbtest::Fields(line);
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, '\t');) cells.push_back(cell);
    // getline yields no cell after a final tab, so a line whose last values are empty comes out
    // short. The missing cells are added as empty ones.
    cells.resize(c.fields.size() + 1);
    c.records.push_back({cells[0] == "*", std::vector<std::string>(cells.begin() + 1, cells.end())});
  }
  return c;
}

// One byte becomes one byte, so the result has the length of the input.
std::string Oem(const std::string& ansi) {
  std::string out(ansi.size(), '\0');
  plat::AnsiToOemBuff(ansi.data(), &out[0], ansi.size());
  return out;
}

std::string RightTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Number(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// The canonical line of a case record (OEM, as the peers print it).
std::string Expected(const Cases& c, const std::pair<bool, std::vector<std::string>>& r) {
  std::string line = r.first ? "*" : " ";
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    const std::string& v = r.second[i];
    line += '|';
    // Character fields are padded with blanks in the file, so trailing blanks are dropped on both
    // sides of a comparison; memos keep theirs. Numbers are printed with the decimals of their
    // field, so that "0.5" and "0.500" are the same value.
    switch (c.fields[i].type) {
      case 'C': line += RightTrim(Oem(v)); break;
      case 'M': line += Oem(Expand(v)); break;
      case 'N':
      case 'F': line += Number(std::strtod(v.c_str(), nullptr), c.fields[i].decimals); break;
      default: line += v; break;
    }
  }
  return line;
}

std::string HostPath(const std::string& dos) {
#ifdef _WIN32
  return dos;
#else
  // Takes off the drive and turns the slashes: "C:\T\OURS.DBF" becomes "/T/OURS.DBF".
  std::string p = dos.substr(dos.size() > 1 && dos[1] == ':' ? 2 : 0);
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  return p;
#endif
}

// Runs the peer script and returns the lines it prints. The arguments go to the shell unquoted, so
// the paths in them must have no blanks. If the script fails, the test is marked as failed but
// still gets the lines printed so far.
std::vector<std::string> Python(const std::string& args) {
  std::string cmd = std::string(KW_PEER_PYTHON) + " " + KW_PEER_SCRIPT + " " + args;
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  std::string all;
  char buf[4096];
  // The output is read to its end before pclose, since a script that still had much to print could
  // not finish with nobody reading.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << cmd;
  std::stringstream s(all);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Dump builds its lines in the same form as Expected and the peer script, so all three can be
// compared as plain text.
class PeerTest : public dbtest::DbaseTest {
 protected:
  // The records of a data file as this library reads them, in file order.
  std::vector<std::string> Dump(const std::string& path) {
    std::vector<std::string> lines;
    Slot s = DbfOpen(path.c_str());
    EXPECT_NE(s, kNoSlot) << path;
    if (s == kNoSlot) return lines;
    std::int32_t count = DbfRecordCount();
    // Records are fetched by number with no index open, so deleted ones are read too.
    for (std::int32_t r = 1; r <= count; ++r) {
      EXPECT_EQ(DbfGo(r), 0);
      std::string line = DbfCurrent()->record[0] == '*' ? "*" : " ";
      for (int i = 1; i <= DbfFieldCount(); ++i) {
        DbfFieldRefT ref = DbfFieldByNumber(i);
        char text[300];
        DbfGetText(ref, text, sizeof text);
        std::string t = text;
        line += '|';
        switch (DbfFieldType(ref)) {
          case 'C': line += RightTrim(t); break;
          case 'N':
          // A blank number stays empty here instead of turning into 0.
          case 'F': line += RightTrim(t).empty() ? "" : Number(DbfTextToDouble(text, t.size()), DbfFieldDecimals(ref)); break;
          case 'D': line += RightTrim(t); break;
          // Y counts as T and N as F; whatever else stands in the field shows as a question mark.
          case 'L': line += t[0] == 'T' || t[0] == 'Y' ? "T" : t[0] == 'F' || t[0] == 'N' ? "F" : "?"; break;
          case 'M': {
            // Room for a memo of up to 8192 bytes. A negative result fails the test and adds
            // nothing to the line.
            std::string memo(8192, '\0');
            long n = DbtRead(ref, &memo[0], memo.size());
            EXPECT_GE(n, 0);
            line += memo.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0);
            break;
          }
          default: line += "<type " + std::string(1, DbfFieldType(ref)) + ">"; break;
        }
      }
      lines.push_back(line);
    }
    DbfClose();
    return lines;
  }
};

TEST_F(PeerTest, FilesWrittenHereReadTheSameInBothPeers) {
  Cases c = ReadCases();
  ASSERT_EQ(c.fields.size(), 7u);
  Create("OURS", c.layout);
  // dbfread lists the live records first and the deleted ones after them, dbf lists them in file
  // order, so the same lines are kept in two orders.
  std::vector<std::string> inOrder, liveFirst, deleted;
  for (const auto& r : c.records) {
    DbfBlank();
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      DbfFieldRefT ref = DbfFieldByNumber(static_cast<int>(i) + 1);
      const std::string& v = r.second[i];
      switch (c.fields[i].type) {
        case 'C': ASSERT_EQ(DbfPutText(ref, Oem(v).c_str()), 0); break;
        case 'N':
        case 'F': ASSERT_EQ(DbfPutDouble(ref, std::strtod(v.c_str(), nullptr)), 0); break;
        case 'L': ASSERT_EQ(DbfPutLogical(ref, v[0]), 0); break;
        case 'M': {
          std::string memo = Oem(Expand(v));
          // The memo is stored before the append, so that the record goes out with its reference
          // to the memo already in the field.
          ASSERT_GE(DbtWrite(ref, memo.data(), memo.size()), 0);
          break;
        }
        default: ASSERT_EQ(DbfPutText(ref, v.c_str()), 0); break;
      }
    }
    // DbfBlank has cleared the buffer, so the mark is set last, and the record enters the file as
    // deleted at once.
    DbfCurrent()->record[0] = r.first ? '*' : ' ';
    ASSERT_EQ(DbfAppend(), 0);
    DbfUnlock(0);
    inOrder.push_back(Expected(c, r));
    (r.first ? deleted : liveFirst).push_back(inOrder.back());
  }
  // The file is closed before the peers run, so that they read it complete.
  ASSERT_EQ(DbfClose(), 0);
  liveFirst.insert(liveFirst.end(), deleted.begin(), deleted.end());
  std::string file = HostPath(Path("OURS.DBF"));
  EXPECT_EQ(Python("read-dbfread " + file), liveFirst);
  EXPECT_EQ(Python("read-dbf " + file), inOrder);
  EXPECT_EQ(Dump(Path("OURS.DBF")), inOrder) << "and here";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PeerTest, FilesThePeerWritesReadTheSameHere) {
  Cases c = ReadCases();
  std::vector<std::string> inOrder;
  for (const auto& r : c.records) inOrder.push_back(Expected(c, r));
  std::string file = HostPath(Path("THEIRS.DBF"));
  // Its output is not used; Python itself checks that the script ended well.
  Python("write " + file + " " + std::string(KW_TEST_DATA) + "/dbase/peer_cases.txt");
  EXPECT_EQ(Dump(Path("THEIRS.DBF")), inOrder);
  // Appending to their file keeps it theirs to read.
  ASSERT_NE(DbfOpen(Path("THEIRS.DBF").c_str()), kNoSlot);
  Append({"Zed", "5", "5.55", "0.5", "20260101", "T", "added here"});
  ASSERT_EQ(DbfClose(), 0);
  std::vector<std::string> now = Python("read-dbf " + file);
  ASSERT_EQ(now.size(), inOrder.size() + 1);
  // The decimals come from the field: 0.5 was put in, and 0.500 is read back. dbf keeps file
  // order, so the added record is the last line.
  EXPECT_EQ(now.back(), " |Zed|5|5.55|0.500|20260101|T|added here");
  std::vector<std::string> read = Python("read-dbfread " + file);
  // In dbfread's list the new live record stands before the deleted ones, so it is counted and not
  // looked for at the end.
  EXPECT_EQ(std::count(read.begin(), read.end(), " |Zed|5|5.55|0.500|20260101|T|added here"), 1);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
