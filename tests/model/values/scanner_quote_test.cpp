// Taking the quotes off formula texts and quoted names.
#include <gtest/gtest.h>

#include <string>

#include "model/values/scanner_quote.h"

namespace kw {
namespace {

TEST(Unquote, DropsTheOuterQuotesAndUndoublesInnerOnes) {
  struct Case { const char* in; char quote; const char* out; } cases[] = {
      {"\"abc\"", '"', "abc"},
      {"\"say \"\"hi\"\"\"", '"', "say \"hi\""},
      {"'it''s'", '\'', "it's"},
      {"'a\"\"b'", '\'', "a\"\"b"},  // only the given quote is undoubled
      {"\"\"", '"', ""},
      {"\"\"\"\"", '"', "\""},
      {"\"\"\"\"\"\"", '"', "\"\""},
      {"\"", '"', ""},
      {"", '"', ""},
      {"xy", '"', ""},
      {"xabcx", '"', "abc"},  // the first and last characters go, whatever they are
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    Unquote(s.data(), c.quote);
    EXPECT_STREQ(s.c_str(), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kw
