// The string table as the program sees it through StringLoad: natively the
// generated C++ table, under Wine the real STRINGTABLE resource. The source
// file is parsed here by a reader of its own, so a fault of the generator (or
// of the resource compiler's handling of escapes) shows as a mismatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resources/string_table.h"
#include "tests/test_util.h"

namespace {

// Gives -1 for a character that is no hex digit, which lets Unescape reject it. Letters count in
// both cases: 'a' and 'A' both give 10.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape form of the table files: \n \t \r \\ \" and \xHH.
bool Unescape(const std::string& in, std::string* out, std::string* error) {
  // Text is appended while it is decoded, so after a false return *out holds the part before the
  // bad escape. ReadTable drops such a line.
  out->clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (i + 1 >= in.size()) {
      *error = "a backslash at the end";
      return false;
    }
    char e = in[++i];
    switch (e) {
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case 'r': out->push_back('\r'); break;
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'x': {
        // The bounds are tested first, so a text that ends inside the escape gives -1 and is
        // rejected. Exactly two digits are taken: \x414 means 'A' followed by '4', whereas a C++
        // literal would take all three digits as one number.
        int hi = i + 1 < in.size() ? HexDigit(in[i + 1]) : -1;
        int lo = i + 2 < in.size() ? HexDigit(in[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x without two hex digits";
          return false;
        }
        // \xA9, for example, gives 10 * 16 + 9 = 169, stored as one byte.
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  return true;
}

// What a line demands of its id: exactly the given text, some text of any wording (a "+" mark), or
// no text at all (a "-" mark).
enum class Kind { kText, kOwnText, kNoText };

struct Line {
  unsigned id;
  Kind kind;
  std::string text;  // the bytes, escapes resolved
  int lineNo;
};

// Reads a table file: "<id>\t<text>" lines, "#" comments, blank lines, and
// (when allowed) "+<id>" and "-<id>" marks.
std::vector<Line> ReadTable(const char* unixPath, bool marksAllowed) {
  // An empty file fails the test here, but the function still returns. Callers also assert that
  // the result is not empty, since a loop over no lines would check nothing and pass.
  std::string bytes = kwtest::ReadFileBytes(kwtest::DosPath(unixPath));
  EXPECT_FALSE(bytes.empty()) << unixPath;
  std::vector<Line> lines;
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? bytes.size() : nl + 1;
    // Counted before blank lines and comments are skipped, so that messages name the line as an
    // editor shows it.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Line l{0, Kind::kText, "", lineNo};
    std::size_t start = 0;
    if (marksAllowed && (line[0] == '+' || line[0] == '-')) {
      l.kind = line[0] == '+' ? Kind::kOwnText : Kind::kNoText;
      start = 1;
    }
    // For "+1519" start is 1 and digits stops at 5, the length of the line, as a marked line must.
    // A faulty line is reported and skipped, so one run shows all of them.
    std::size_t digits = start;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == start) {
      ADD_FAILURE() << unixPath << ":" << lineNo << ": no id";
      continue;
    }
    l.id = static_cast<unsigned>(std::stoul(line.substr(start, digits - start)));
    if (l.kind == Kind::kText) {
      if (digits >= line.size() || line[digits] != '\t') {
        ADD_FAILURE() << unixPath << ":" << lineNo << ": no tab after the id";
        continue;
      }
      std::string error;
      if (!Unescape(line.substr(digits + 1), &l.text, &error)) {
        ADD_FAILURE() << unixPath << ":" << lineNo << ": " << error;
        continue;
      }
    } else if (digits != line.size()) {
      ADD_FAILURE() << unixPath << ":" << lineNo << ": text after a mark";
      continue;
    }
    lines.push_back(l);
  }
  return lines;
}

// Parsed on the first call and then shared by the tests, which may keep references into it because
// it is never changed.
const std::vector<Line>& Source() {
  static const std::vector<Line> lines = ReadTable(KW_STRINGS_SOURCE, false);
  return lines;
}

// Returns the bytes up to the first zero and puts StringLoad's own result in *count. The tests
// compare both, so a wrong count shows even when the text is right.
std::string Loaded(unsigned id, int* count) {
  char buf[4200];
  std::memset(buf, 0x5A, sizeof buf);
  *count = kw::StringLoad(id, buf, sizeof buf);
  return std::string(buf, std::strlen(buf));
}

TEST(SourceTable, EveryEntryLoadsBackByteForByte) {
  ASSERT_FALSE(Source().empty());
  for (const Line& l : Source()) {
    // Keeps each text well within the 4200 bytes of Loaded, so a difference there is never caused
    // by cutting.
    ASSERT_LT(l.text.size(), 4096u) << "id " << l.id;
    int n = 0;
    std::string got = Loaded(l.id, &n);
    EXPECT_EQ(n, static_cast<int>(l.text.size())) << "id " << l.id;
    EXPECT_EQ(got, l.text) << "id " << l.id << " (source line " << l.lineNo << ")";
  }
}

TEST(SourceTable, LoadCutsAtBufferSizeLessOne) {
  const unsigned char kFill = 0x5A;
  for (const Line& l : Source()) {
    const int len = static_cast<int>(l.text.size());
    // The sizes around each edge: room for the terminator alone, for one character, for all but
    // the last character, and for the whole text. With len 10 the sizes are 1, 2, 6, 10 and 11,
    // and the expected counts 0, 1, 5, 9 and 10.
    std::set<int> sizes = {1, 2, len, len + 1};
    if (len > 2) sizes.insert(len / 2 + 1);
    for (int cb : sizes) {
      // An empty text puts len = 0 in the set; NoBufferNoCopy covers sizes below 1.
      if (cb < 1) continue;
      // The 16 bytes beyond cb are a guard zone: StringLoad is told only of cb bytes, so a changed
      // byte there is an overrun.
      std::vector<unsigned char> buf(cb + 16, kFill);
      int n = kw::StringLoad(l.id, reinterpret_cast<char*>(buf.data()), cb);
      int want = std::min(len, cb - 1);
      ASSERT_EQ(n, want) << "id " << l.id << " cb " << cb;
      EXPECT_EQ(std::memcmp(buf.data(), l.text.data(), want), 0) << "id " << l.id << " cb " << cb;
      EXPECT_EQ(buf[want], 0) << "id " << l.id << " cb " << cb;
      for (std::size_t i = cb; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], kFill) << "id " << l.id << " cb " << cb << ": byte " << i << " written";
    }
  }
}

// With a size of zero or less not even the terminator may be written, which the untouched fill
// byte shows. A null buffer with a positive size also has to give 0.
TEST(SourceTable, NoBufferNoCopy) {
  ASSERT_FALSE(Source().empty());
  unsigned id = Source().front().id;
  char buf[8];
  std::memset(buf, 0x5A, sizeof buf);
  EXPECT_EQ(kw::StringLoad(id, buf, 0), 0);
  EXPECT_EQ(buf[0], 0x5A);
  EXPECT_EQ(kw::StringLoad(id, buf, -3), 0);
  EXPECT_EQ(buf[0], 0x5A);
  EXPECT_EQ(kw::StringLoad(id, nullptr, 8), 0);
}

// Every id from 0 to 65535 that the source does not hold loads nothing, so
// no string reaches the program that the source does not give.
TEST(SourceTable, NoOtherIdHasText) {
  std::set<unsigned> ids;
  for (const Line& l : Source()) ids.insert(l.id);
  ASSERT_FALSE(ids.empty());
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    if (ids.count(id)) continue;
    char buf[16];
    std::memset(buf, 0x5A, sizeof buf);
    ASSERT_EQ(kw::StringLoad(id, buf, sizeof buf), 0) << "id " << id;
    // Unlike the calls with no room, a missing id must still leave an empty string in the buffer.
    ASSERT_EQ(buf[0], 0) << "id " << id;
  }
}

TEST(SourceTable, GeneratedTableMatchesSource) {
  const std::vector<Line>& src = Source();
  // Must stop the test on a mismatch, because the loop indexes both tables with the same i.
  // Entries are compared by position, so the generated table has to keep the order of the source
  // too.
  ASSERT_EQ(kw::kStringTableSize, src.size());
  for (std::size_t i = 0; i < src.size(); ++i) {
    EXPECT_EQ(kw::kStringTable[i].id, src[i].id) << "entry " << i;
    EXPECT_EQ(std::string(kw::kStringTable[i].text), src[i].text) << "id " << src[i].id;
  }
}

// Escapes that both generated forms must turn into the same bytes.
TEST(SourceTable, EscapesBecomeTheirBytes) {
  int n = 0;
  EXPECT_EQ(Loaded(1519, &n), "Internal error encountered. Please report the following error code:\n\t%d-%d-%s");
  EXPECT_EQ(Loaded(1550, &n), "&Move\tCtrl+F7");
  EXPECT_EQ(Loaded(520, &n), "%s\nExpecting \",\" or \")\" while Evaluating Expression");
  EXPECT_EQ(Loaded(1561, &n), " ");
  EXPECT_EQ(n, 1);
  std::string notice = Loaded(2994, &n);
  EXPECT_NE(notice.find('\xA9'), std::string::npos) << notice;
}

TEST(DesignedTexts, EveryNamedIdHasItsText) {
  std::vector<Line> expected = ReadTable(KW_EXPECTED_STRINGS, true);
  ASSERT_FALSE(expected.empty());
  // Points into expected, which must not grow or be copied away while the map is in use. An id may
  // be listed twice if both lines demand the same; otherwise no table could satisfy them.
  std::map<unsigned, const Line*> byId;
  for (const Line& l : expected) {
    auto [it, added] = byId.emplace(l.id, &l);
    if (!added) {
      EXPECT_TRUE(it->second->kind == l.kind && it->second->text == l.text)
          << "id " << l.id << " is given twice with different texts (lines " << it->second->lineNo << " and "
          << l.lineNo << ")";
    }
  }
  for (const Line& l : expected) {
    int n = 0;
    std::string got = Loaded(l.id, &n);
    switch (l.kind) {
      case Kind::kText:
        EXPECT_EQ(got, l.text) << "id " << l.id << " (expected line " << l.lineNo << ")";
        break;
      case Kind::kOwnText:
        EXPECT_GT(n, 0) << "id " << l.id << " needs a text";
        break;
      case Kind::kNoText:
        EXPECT_EQ(n, 0) << "id " << l.id << " must have no text, has \"" << got << "\"";
        break;
    }
  }
}

}  // namespace
