// The cross-check with libxbase64 (Debian's libxbase64-dev): the records of
// a file written here read the same there. (Its 64-bit build reads the 4-byte
// words of index headers and of the record count into 8-byte longs, so it
// neither reads nor writes an index, nor appends a record, on this platform.)
#include <gtest/gtest.h>

#include <xbase64/xbase64.h>

#include <random>

#include "tests/links/dbase/dbase_fixture.h"

using namespace kw;

namespace {

struct Row {
  std::string name;
  long qty;
  std::string day;
};

std::vector<Row> Rows(int n) {
  std::mt19937 rng(11);
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) {
    std::string name;
    for (int k = 0; k < 6; ++k) name += static_cast<char>('A' + rng() % 26);
    name += std::to_string(i % 10);
    char day[9];
    std::snprintf(day, sizeof day, "%04d%02d%02d", 1950 + static_cast<int>(rng() % 70), 1 + static_cast<int>(rng() % 12),
                  1 + static_cast<int>(rng() % 28));
    rows.push_back({name, static_cast<long>(rng() % 100000) - 50000, day});
  }
  return rows;
}

std::string HostPath(const std::string& dos) {
  std::string p = dos.substr(2);
  for (char& ch : p)
    if (ch == '\\') ch = '/';
  return p;
}

class XbasePeerTest : public dbtest::DbaseTest {};

TEST_F(XbasePeerTest, RecordsWrittenHereReadTheSameThere) {
  std::vector<Row> rows = Rows(400);
  Create("PEOPLE", "NAME C 10, QTY N 8 0, DAY D");
  for (const Row& r : rows) Append({r.name, std::to_string(r.qty), r.day});
  ASSERT_EQ(DbfClose(), 0);
  xbXBase x;
  xbDbf d(&x);
  ASSERT_EQ(d.OpenDatabase(HostPath(Path("PEOPLE.DBF")).c_str()), XB_NO_ERROR);
  std::size_t n = 0;
  for (xbShort rc = d.GetFirstRecord(); rc == XB_NO_ERROR; rc = d.GetNextRecord(), ++n) {
    ASSERT_LT(n, rows.size());
    char name[16], qty[16], day[16];
    d.GetField("NAME", name);
    d.GetField("QTY", qty);
    d.GetField("DAY", day);
    EXPECT_EQ(d.GetCurRecNo(), static_cast<xbLong>(n + 1));
    EXPECT_EQ(std::string(name), rows[n].name + std::string(10 - rows[n].name.size(), ' '));
    EXPECT_EQ(std::stol(qty), rows[n].qty);
    EXPECT_EQ(std::string(day), rows[n].day);
  }
  EXPECT_EQ(n, rows.size());
  d.CloseDatabase();
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
