// The scanner's token rules in its five start conditions, its input buffer,
// and the name-list parsers.
#include "model/formula/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/values/circular_list.h"
#include "model/intl/intl.h"
#include "model/values/name_table.h"
#include "tests/model/formula/formula_fixture.h"

namespace kw {
namespace {

using kwtest::Separators;

// The defaulted comparison covers both code and text, so a table row checks how a token was
// spelled as well as its kind.
struct Tok {
  int code;
  std::string text;
  bool operator==(const Tok&) const = default;
};

// Lets a failed comparison print readable tokens, such as 5:abc, in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << t.code << ":" << t.text; }

// Every token up to the end of the input (texts only where the scanner keeps one).
std::vector<Tok> Tokens() {
  std::vector<Tok> out;
  // The bound turns a scanner that never reports the end into a test failure instead of a hang.
  for (int i = 0; i < 100000; ++i) {
    int code = ScanToken();
    if (code == TOKEN_END) return out;
    // The text is stored in the Tok before the next ScanToken call moves the scanner on.
    out.push_back({code, ScanTokenText()});
    // The oversized token stays in the result as its last entry, so callers can examine it. One
    // further call must report the end, which shows that nothing after it is delivered.
    if (code == TOKEN_TOO_LONG) {
      EXPECT_EQ(ScanToken(), TOKEN_END) << "the scan ends after a token that is too long";
      return out;
    }
  }
  ADD_FAILURE() << "the scan does not end";
  return out;
}

// The scanner keeps its input and condition as shared state, so no handle is passed on. The
// characters of text stay valid throughout, because Tokens drains the scan before this returns.
std::vector<Tok> Scan(const std::string& text, int mode) {
  ScanFromString(text.c_str(), mode);
  return Tokens();
}

// The separators are part of the input: the same text can scan differently under a decimal point
// and a decimal comma.
struct Case {
  Separators seps;
  int mode;
  std::string text;
  std::vector<Tok> tokens;
};

class ScannerTest : public kwtest::FormulaTest {};

class ScannerTable : public ScannerTest, public ::testing::WithParamInterface<Case> {};

// The separators are set before the scan starts, because the formula condition depends on them.
TEST_P(ScannerTable, GivesTheTokensOfItsCondition) {
  const Case& c = GetParam();
  UseSeparators(c.seps);
  EXPECT_EQ(Scan(c.text, c.mode), c.tokens) << "text: " << c.text;
}

constexpr Separators P = Separators::kPoint;
constexpr Separators C = Separators::kComma;
constexpr int F = kScanFormula;
constexpr int L = kScanNameList;
constexpr int A = kScanAsciiFile;

// The longest match decides many of these rows. "yes True no FALSE Otherwise" is one name because
// names may hold blanks, while the same words between operators are truth words, except Otherwise,
// which stays a name. A number takes one decimal separator, so "1.2.3" is 1.2 and then .3. A quote
// without its partner becomes an unknown character and scanning resumes right after it; in the
// text "ab""c the scanner falls back to the closed part "ab" and then meets a lone quote.
INSTANTIATE_TEST_SUITE_P(
    Formula, ScannerTable,
    ::testing::Values(
        // Names keep inner blanks and lose trailing ones; a tab ends them.
        Case{P, F, "a  b", {{TOKEN_NAME, "a  b"}}},
        Case{P, F, "a ", {{TOKEN_NAME, "a"}}},
        Case{P, F, "Unit Price*a.b", {{TOKEN_NAME, "Unit Price"}, {TOKEN_MULTIPLY, "*"}, {TOKEN_NAME, "a.b"}}},
        Case{P, F, "Total 2", {{TOKEN_NAME, "Total 2"}}},
        Case{P, F, "a\tb", {{TOKEN_NAME, "a"}, {TOKEN_NAME, "b"}}},
        Case{P, F, "a\rb", {{TOKEN_NAME, "a"}, {TOKEN_NAME, "b"}}},
        Case{P, F, "x_1.y z", {{TOKEN_NAME, "x_1.y z"}}},
        Case{P, F, "\xC9t\xE9 \xD7", {{TOKEN_NAME, "\xC9t\xE9"}, {TOKEN_UNKNOWN, "\xD7"}}},
        Case{P, F, "_a", {{TOKEN_UNKNOWN, "_"}, {TOKEN_NAME, "a"}}},
        // Truth words.
        Case{P, F, "yes True no FALSE Otherwise", {{TOKEN_NAME, "yes True no FALSE Otherwise"}}},
        Case{P, F, "yes+True-no&FALSE=Otherwise",
             {{TOKEN_SPECIAL, "yes"}, {TOKEN_PLUS, "+"}, {TOKEN_SPECIAL, "True"}, {TOKEN_MINUS, "-"},
              {TOKEN_SPECIAL, "no"}, {TOKEN_CONCAT, "&"}, {TOKEN_SPECIAL, "FALSE"}, {TOKEN_EQUAL, "="},
              {TOKEN_NAME, "Otherwise"}}},
        // Operators: two-character comparisons only in their own order.
        Case{P, F, "<= >= <> =< => ><",
             {{TOKEN_LESS_EQUAL, "<="}, {TOKEN_GREATER_EQUAL, ">="}, {TOKEN_NOT_EQUAL, "<>"},
              {TOKEN_EQUAL, "="}, {TOKEN_LESS, "<"}, {TOKEN_EQUAL, "="}, {TOKEN_GREATER, ">"},
              {TOKEN_GREATER, ">"}, {TOKEN_LESS, "<"}}},
        Case{P, F, "%^*/()",
             {{TOKEN_PERCENT, "%"}, {TOKEN_POWER, "^"}, {TOKEN_MULTIPLY, "*"}, {TOKEN_DIVIDE, "/"},
              {TOKEN_LEFT_PAREN, "("}, {TOKEN_RIGHT_PAREN, ")"}}},
        Case{P, F, "a\nb", {{TOKEN_NAME, "a"}, {TOKEN_LINE_END, "\n"}, {TOKEN_NAME, "b"}}},
        // Numbers: no sign, no exponent.
        Case{P, F, "12 12. .5 1.25",
             {{TOKEN_NUMBER, "12"}, {TOKEN_NUMBER, "12."}, {TOKEN_NUMBER, ".5"}, {TOKEN_NUMBER, "1.25"}}},
        Case{P, F, "1e5", {{TOKEN_NUMBER, "1"}, {TOKEN_NAME, "e5"}}},
        Case{P, F, "1.2.3", {{TOKEN_NUMBER, "1.2"}, {TOKEN_NUMBER, ".3"}}},
        Case{P, F, ". ,;", {{TOKEN_UNKNOWN, "."}, {TOKEN_COMMA, ","}, {TOKEN_UNKNOWN, ";"}}},
        // @names take no blanks; '@' alone is the token too.
        Case{P, F, "@SUM(a,1)",
             {{TOKEN_FUNCTION, "@SUM"}, {TOKEN_LEFT_PAREN, "("}, {TOKEN_NAME, "a"}, {TOKEN_COMMA, ","},
              {TOKEN_NUMBER, "1"}, {TOKEN_RIGHT_PAREN, ")"}}},
        Case{P, F, "@a.b_2 c @", {{TOKEN_FUNCTION, "@a.b_2"}, {TOKEN_NAME, "c"}, {TOKEN_FUNCTION, "@"}}},
        // Quoted texts and names keep their quotes and doubled quotes.
        Case{P, F, "\"ab\"\"c\"&'it''s'",
             {{TOKEN_TEXT, "\"ab\"\"c\""}, {TOKEN_CONCAT, "&"}, {TOKEN_QNAME, "'it''s'"}}},
        Case{P, F, "\"\"", {{TOKEN_TEXT, "\"\""}}},
        Case{P, F, "\"abc", {{TOKEN_UNKNOWN, "\""}, {TOKEN_NAME, "abc"}}},
        Case{P, F, "\"ab\"\"c", {{TOKEN_TEXT, "\"ab\""}, {TOKEN_UNKNOWN, "\""}, {TOKEN_NAME, "c"}}},
        Case{P, F, "\"a\nb\"",
             {{TOKEN_UNKNOWN, "\""}, {TOKEN_NAME, "a"}, {TOKEN_LINE_END, "\n"}, {TOKEN_NAME, "b"},
              {TOKEN_UNKNOWN, "\""}}},
        Case{P, F, "'x", {{TOKEN_UNKNOWN, "'"}, {TOKEN_NAME, "x"}}},
        Case{P, F, "#$!", {{TOKEN_UNKNOWN, "#"}, {TOKEN_UNKNOWN, "$"}, {TOKEN_UNKNOWN, "!"}}},
        Case{P, F, "   \t\r ", {}},
        // A decimal comma: ';' separates, '.' is no number character.
        Case{C, F, "1,5;2", {{TOKEN_NUMBER, "1,5"}, {TOKEN_COMMA, ";"}, {TOKEN_NUMBER, "2"}}},
        Case{C, F, "1.5", {{TOKEN_NUMBER, "1"}, {TOKEN_UNKNOWN, "."}, {TOKEN_NUMBER, "5"}}},
        Case{C, F, ",5 , a.b", {{TOKEN_NUMBER, ",5"}, {TOKEN_UNKNOWN, ","}, {TOKEN_NAME, "a.b"}}},
        Case{C, F, "a,b", {{TOKEN_NAME, "a"}, {TOKEN_UNKNOWN, ","}, {TOKEN_NAME, "b"}}}));

// An item counts as quoted only if the quote is its first character and the closing quote is its
// last. In 'a'b the b after the closing quote turns the whole into a plain item, and in " 'y" the
// leading blank does. Plain items keep their blanks here; trimming belongs to the list parsers
// tested further down. The comma splits in both list conditions under either setting, so "5;2"
// stays one item.
INSTANTIATE_TEST_SUITE_P(
    Lists, ScannerTable,
    ::testing::Values(
        // A quote protects an item only when it opens it.
        Case{P, L, "x ,'y, z'", {{TOKEN_NOTCOMMA, "x "}, {TOKEN_COMMA, ","}, {TOKEN_QNAME, "'y, z'"}}},
        Case{P, L, "x , 'y, z'",
             {{TOKEN_NOTCOMMA, "x "}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, " 'y"}, {TOKEN_COMMA, ","},
              {TOKEN_NOTCOMMA, " z'"}}},
        Case{P, L, "'a'b,c", {{TOKEN_NOTCOMMA, "'a'b"}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, "c"}}},
        Case{P, L, "'a''b'", {{TOKEN_QNAME, "'a''b'"}}},
        Case{P, L, "'a, b", {{TOKEN_NOTCOMMA, "'a"}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, " b"}}},
        Case{P, L, "\"a,b\"", {{TOKEN_NOTCOMMA, "\"a"}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, "b\""}}},
        Case{P, L, ",,", {{TOKEN_COMMA, ","}, {TOKEN_COMMA, ","}}},
        Case{P, L, "a\nb", {{TOKEN_NOTCOMMA, "a"}, {TOKEN_LINE_END, "\n"}, {TOKEN_NOTCOMMA, "b"}}},
        // The list condition ignores the [intl] separators.
        Case{C, L, "1,5;2", {{TOKEN_NOTCOMMA, "1"}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, "5;2"}}},
        // ASCII files: double quotes; a carriage return belongs to the item.
        Case{P, A, "\"a,b\",c\r\n1",
             {{TOKEN_TEXT, "\"a,b\""}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, "c\r"},
              {TOKEN_LINE_END, "\n"}, {TOKEN_NOTCOMMA, "1"}}},
        Case{P, A, "\"a\"\"b\",\"a\"x, 'q'",
             {{TOKEN_TEXT, "\"a\"\"b\""}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, "\"a\"x"},
              {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, " 'q'"}}},
        Case{C, A, ";,", {{TOKEN_NOTCOMMA, ";"}, {TOKEN_COMMA, ","}}}));

// The semicolon condition with a decimal point: sList other than ','.
TEST_F(ScannerTest, ASemicolonListWithADecimalPointSwapsOnlyTheSeparators) {
  // Changes the list separator alone. The comma is then neither separator nor decimal sign, so it
  // scans as an unknown character.
  Intl().sList[0] = ';';
  EXPECT_EQ(Scan("1.5;a,b", F),
            (std::vector<Tok>{{TOKEN_NUMBER, "1.5"}, {TOKEN_COMMA, ";"}, {TOKEN_NAME, "a"},
                              {TOKEN_UNKNOWN, ","}, {TOKEN_NAME, "b"}}));
  EXPECT_EQ(ScanListSeparator(), ';');
  EXPECT_EQ(ScanDecimalSeparator(), '.');
}

// A decimal comma always takes ';' as the separator, whatever sList says.
TEST_F(ScannerTest, ADecimalCommaAlwaysSeparatesWithASemicolon) {
  UseSeparators(Separators::kComma);
  // With ',' in both roles "1,5" would be ambiguous. The decimal sign wins: 1,5 is one number and
  // ';' separates.
  Intl().sList[0] = ',';
  EXPECT_EQ(Scan("1,5;2", F), (std::vector<Tok>{{TOKEN_NUMBER, "1,5"}, {TOKEN_COMMA, ";"}, {TOKEN_NUMBER, "2"}}));
}

// The whole word must match, so "Y" and "Yess" fail. Otherwise is refused too, in line with the
// formula table, where it scans as a name. A null pointer is answered with 0.
TEST_F(ScannerTest, TruthWordsAreTheFourBuiltInWordsInAnyCase) {
  for (const char* w : {"Yes", "yes", "NO", "true", "FaLsE"}) EXPECT_EQ(IsTruthWord(w), 1) << w;
  for (const char* w : {"Otherwise", "Yess", "", "Y", "NA", "ERR"}) EXPECT_EQ(IsTruthWord(w), 0) << w;
  EXPECT_EQ(IsTruthWord(nullptr), 0);
}

// A reader that hands out its text a given number of characters at a time
// and records what it was asked.
struct PieceReader {
  // Tests fill text, pos and piece by position, as in {text, 0, 512}, so the order of these fields
  // matters; the counters after them start at 0.
  std::string text;
  std::size_t pos = 0;
  // The most characters handed out in one call. The default of 1 makes the scanner ask again for
  // each character.
  int piece = 1;
  // The largest request seen, used to check that the scanner never asks for more than
  // kScanReadPiece.
  int maxAsked = 0;
  int calls = 0;
  // The context pointer is the reader itself, so a PieceReader must outlive the scan it feeds. A
  // call hands out as many characters as the smallest of the request, the piece size and the text
  // left.
  static int Read(void* ctx, char* buf, int max) {
    auto* r = static_cast<PieceReader*>(ctx);
    ++r->calls;
    if (max > r->maxAsked) r->maxAsked = max;
    int n = 0;
    while (n < max && n < r->piece && r->pos < r->text.size()) buf[n++] = r->text[r->pos++];
    // A return of 0 means that the input has ended.
    return n;
  }
};

TEST_F(ScannerTest, ANulReadsAsABlank) {
  // The explicit length is needed because a string built from the bare literal would stop at its
  // first NUL. In the formula condition the NUL joins "a b" into one name and the trailing one is
  // skipped as a blank.
  PieceReader r{std::string("a\0b,\0", 5), 0, 512};
  ScanBegin(PieceReader::Read, &r, kScanFormula);
  EXPECT_EQ(Tokens(), (std::vector<Tok>{{TOKEN_NAME, "a b"}, {TOKEN_COMMA, ","}}));
  // In the ASCII condition blanks belong to the item, so the NUL survives as the trailing blank of
  // "x ".
  PieceReader l{std::string("x\0,y", 4), 0, 512};
  ScanBegin(PieceReader::Read, &l, kScanAsciiFile);
  EXPECT_EQ(Tokens(), (std::vector<Tok>{{TOKEN_NOTCOMMA, "x "}, {TOKEN_COMMA, ","}, {TOKEN_NOTCOMMA, "y"}}));
}

// The text comes to 25890 characters, far more than the 5000 that overflow as a single token
// further down, so the buffer has to be reused many times during the scan.
TEST_F(ScannerTest, ManyTokensPassThroughTheBufferWhateverThePieceSize) {
  std::string text;
  std::vector<Tok> expected;
  for (int i = 0; i < 3000; ++i) {
    std::string item = "item" + std::to_string(i);
    text += item + ",";
    expected.push_back({TOKEN_NOTCOMMA, item});
    expected.push_back({TOKEN_COMMA, ","});
  }
  // With pieces of 1 every token arrives in fragments. Pieces of 7 keep falling out of step with
  // items of 6 to 9 characters including the comma, so the cuts land at changing places inside
  // tokens.
  for (int piece : {1, 7, 512}) {
    PieceReader r{text, 0, piece};
    ScanBegin(PieceReader::Read, &r, kScanAsciiFile);
    EXPECT_EQ(Tokens(), expected) << "piece " << piece;
    EXPECT_LE(r.maxAsked, kScanReadPiece);
  }
}

TEST_F(ScannerTest, ATokenOfTheLongestLengthStillFits) {
  // The 101 characters in front make the longest item begin away from the start of the input, so
  // it fits only if the room taken by earlier tokens is given back.
  std::string item(kScanMaxToken, 'q');
  PieceReader r{std::string(100, 'a') + "," + item + ",z", 0, 3};
  ScanBegin(PieceReader::Read, &r, kScanAsciiFile);
  std::vector<Tok> got = Tokens();
  // The five tokens are the a's, a comma, the long item, a comma and z, which is why indexes 2 and
  // 4 are checked.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2], (Tok{TOKEN_NOTCOMMA, item}));
  EXPECT_EQ(got[4], (Tok{TOKEN_NOTCOMMA, "z"}));
}

TEST_F(ScannerTest, ATokenThatFillsTheBufferIsReportedAndEndsTheScan) {
  // A list item, a name and an unclosed text: each runs past the buffer.
  struct { int mode; std::string text; } cases[] = {
      {kScanAsciiFile, "a," + std::string(kScanMaxToken + 1, 'x') + ",b"},
      {kScanFormula, "1+" + std::string(5000, 'n')},
      {kScanFormula, "\"" + std::string(5000, 't') + "\""},
  };
  // The first case is a single character over the limit. In the last one the closing quote lies
  // too far away to be reached before the token is full.
  for (auto& c : cases) {
    PieceReader r{c.text, 0, 512};
    ScanBegin(PieceReader::Read, &r, c.mode);
    std::vector<Tok> got = Tokens();
    ASSERT_FALSE(got.empty());
    // The short tokens ahead of it, such as "a" and the comma, are still delivered; only the last
    // is the oversized one.
    EXPECT_EQ(got.back().code, TOKEN_TOO_LONG) << c.text.substr(0, 10);
    // The reported text is cut to the limit rather than left empty.
    EXPECT_EQ(got.back().text.size(), static_cast<std::size_t>(kScanMaxToken));
  }
}

TEST_F(ScannerTest, BlanksBetweenTokensNeverFillTheBuffer) {
  // The tab ends the name at once, so the other tabs are skipped without being stored, and blanks
  // after an operator are skipped likewise. Spaces after a name are different: another word could
  // follow, as in "a  b", so the scanner has to hold all of them until it knows.
  std::string text = "a" + std::string(9000, '\t') + "+" + std::string(20000, ' ') + "b";
  EXPECT_EQ(Scan(text, F), (std::vector<Tok>{{TOKEN_NAME, "a"}, {TOKEN_PLUS, "+"}, {TOKEN_NAME, "b"}}));
  // Blanks after a name may still belong to it: they count as part of it.
  EXPECT_EQ(Scan("a" + std::string(5000, ' ') + "+", F).front().code, TOKEN_TOO_LONG);
}

// An ASCII link reads one character at a time and reckons its file position
// from what the scanner took: one character beyond each token.
TEST_F(ScannerTest, AfterEachTokenTheScannerHasReadOneCharacterBeyondIt) {
  // Pieces of one character make pos an exact count of what the scanner has taken. After "ab" it
  // stands at 3, because the comma had to be seen before the item could end.
  PieceReader r{"ab,c\nd", 0, 1};
  ScanBegin(PieceReader::Read, &r, kScanAsciiFile);
  EXPECT_EQ(ScanToken(), TOKEN_NOTCOMMA);
  EXPECT_EQ(r.pos, 3u);
  // Even a comma, complete in itself, is followed by one character of reading ahead, so the
  // position advances from 3 to 4.
  EXPECT_EQ(ScanToken(), TOKEN_COMMA);
  EXPECT_EQ(r.pos, 4u);
  EXPECT_EQ(ScanToken(), TOKEN_NOTCOMMA);
  EXPECT_EQ(r.pos, 5u);
  EXPECT_EQ(ScanToken(), TOKEN_LINE_END);
  EXPECT_EQ(r.pos, 6u);
  EXPECT_EQ(ScanToken(), TOKEN_NOTCOMMA);
  EXPECT_EQ(ScanToken(), TOKEN_END);
  // Asking again after the end is allowed and gives the same answer.
  EXPECT_EQ(ScanToken(), TOKEN_END);
}

TEST_F(ScannerTest, ANewScanDropsWhatThePreviousOneLeft) {
  // This scan is abandoned before its end is reported, so the next one has to replace both the
  // remaining input and the name-list condition.
  ScanFromString("first second", kScanNameList);
  EXPECT_EQ(ScanToken(), TOKEN_NOTCOMMA);
  EXPECT_EQ(Scan("x+1", F), (std::vector<Tok>{{TOKEN_NAME, "x"}, {TOKEN_PLUS, "+"}, {TOKEN_NUMBER, "1"}}));
  // A null text scans as empty input.
  ScanFromString(nullptr, F);
  EXPECT_EQ(ScanToken(), TOKEN_END);
}

// ---------------------------------------------------------------------------
// Name lists.

std::vector<std::string> Items(Moniker chain) {
  // Follows the handles through mkNext until 0. Each node's mkItem is a handle to a string, copied
  // here so that the result stays usable after the chain has been freed.
  std::vector<std::string> out;
  for (Moniker n = chain; n; n = static_cast<MonikerItemNode*>(MonikerPtr(n))->mkNext) {
    Moniker item = static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem;
    out.push_back(static_cast<const char*>(MonikerPtr(item)));
  }
  return out;
}

// The same walk for a field list, where mkItem refers to a field and not to a string, so its name
// has to be looked up.
std::vector<std::string> FieldItems(Moniker chain) {
  std::vector<std::string> out;
  for (Moniker n = chain; n; n = static_cast<MonikerItemNode*>(MonikerPtr(n))->mkNext) {
    out.push_back(kwtest::FakeFields::Name(static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem));
  }
  return out;
}

struct ListCase {
  const char* text;
  std::vector<std::string> items;
};

class NameListTable : public ScannerTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(NameListTable, GivesItsItems) {
  // The usage is taken before parsing and must be the same after NameListFree, which proves that
  // nodes and item strings are all released, even for lists that yield no items.
  std::int32_t usage = MemoryUsage().lMonikerUsage;
  Moniker chain = ParseNameList(GetParam().text);
  EXPECT_EQ(Items(chain), GetParam().items);
  NameListFree(chain);
  EXPECT_EQ(MemoryUsage().lMonikerUsage, usage);
}

// Blanks around plain items are trimmed, quotes are removed and doubled quotes halved, and a line
// end separates like a comma. A comma closes the item before it, so ",a" starts with an empty
// item, but nothing is added after a final comma: "a," has one item and ",," has two. Blanks alone
// make one empty item, whereas an empty text makes none. In "x , 'y, z'" the blank before the
// quote takes its protection away, so the comma inside splits the item.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameListTable,
    ::testing::Values(ListCase{"a, b", {"a", "b"}},
                      ListCase{" x ,'y, z'", {"x", "y, z"}},
                      ListCase{"x , 'y, z'", {"x", "'y", "z'"}},
                      ListCase{"'it''s'", {"it's"}},
                      ListCase{",a", {"", "a"}},
                      ListCase{"a,", {"a"}},
                      ListCase{",,", {"", ""}},
                      ListCase{"a,,b", {"a", "", "b"}},
                      ListCase{"  ", {""}},
                      ListCase{"Name\nCity", {"Name", "City"}},
                      ListCase{"", {}}));

// Null and empty texts both give 0, which callers can treat as an empty chain.
TEST_F(ScannerTest, NoTextGivesNoList) {
  EXPECT_EQ(ParseNameList(nullptr), 0);
  EXPECT_EQ(ParseNameList(""), 0);
  EXPECT_EQ(ParseFieldList(nullptr), 0);
  EXPECT_EQ(ParseFieldList(""), 0);
}

// The lookup ignores case, so "price" returns the existing Price with its spelling unchanged,
// while Qty is created. The empty place between two commas keeps its position in the list and
// reads as "".
TEST_F(ScannerTest, AFieldListFindsOrCreatesItsFields) {
  Moniker price = kwtest::FakeFields::Field("Price");
  Moniker chain = ParseFieldList("price, Qty ,,'Unit Price'");
  EXPECT_EQ(FieldItems(chain), (std::vector<std::string>{"Price", "Qty", "", "Unit Price"}));
  EXPECT_EQ(static_cast<MonikerItemNode*>(MonikerPtr(chain))->mkItem, price);
  EXPECT_NE(NameFind("Qty", NameKindField), 0);
  FieldListFree(chain);
}

TEST_F(ScannerTest, AFieldListRefusesAnItemLongerThanAFieldName) {
  // 254 characters is the longest name accepted, and 255 the first length refused.
  std::string ok(254, 'n');
  std::string tooLong(255, 'm');
  // The flag starts with the opposite of the expected answer, here and in the second half, so the
  // test sees the parser both clear it and set it.
  bool refused = true;
  Moniker chain = ParseFieldList(("a," + ok).c_str(), &refused);
  EXPECT_FALSE(refused);
  EXPECT_EQ(FieldItems(chain), (std::vector<std::string>{"a", ok}));
  FieldListFree(chain);
  // Counted after the accepted list has made its fields. The item "b" comes before the one that is
  // too long, so an unchanged count shows that the parser creates nothing until the whole list has
  // passed.
  std::size_t fields = kwtest::FakeFields::all.size();
  refused = false;
  EXPECT_EQ(ParseFieldList(("b," + tooLong).c_str(), &refused), 0);
  EXPECT_TRUE(refused);
  EXPECT_EQ(NameFind(tooLong.c_str(), NameKindField), 0);
  EXPECT_EQ(kwtest::FakeFields::all.size(), fields) << "no field is made from a refused list";
}

}  // namespace
}  // namespace kw
