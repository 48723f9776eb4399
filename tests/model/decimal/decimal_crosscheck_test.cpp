// Random operands checked against reference results worked out independently
// (Python's decimal module and integer models of the rounding steps, bc -l for
// powers, exp and ln): 100,000 cases per operation, read from the generated
// files of tests/data/decimal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_internal.h"
#include "model/decimal/decimal_text.h"
#include "model/intl/intl.h"
#include "tests/model/decimal/decimal_reference.h"
#include "tests/test_util.h"

using namespace kw;
using kwtest::Canon;
using kwtest::Rng;
using kwtest::u128;

namespace {

// Regenerates random operands from a seed, runs one decimal operation on each and compares the
// result, as text, with a line of a reference file. The files hold a header with the seed and then
// results only, so operands must be drawn in exactly the order the file was made with; one draw
// too many puts all later cases out of step. Error codes arrive through Record, gather in g_codes
// and are emptied by Codes. The fixture installs that handler and puts back the Intl settings that
// the text tests change.
std::vector<int> g_codes;
void Record(int code, int) { g_codes.push_back(code); }

struct RefFile {
  std::string bytes;
  std::vector<std::string> lines;
  std::uint64_t seed = 0;
};

RefFile LoadRef(const char* name) {
  std::string path = kwtest::DosPath(std::string(KW_DECIMAL_REF_DIR) + "/" + name + ".ref");
  RefFile f;
  f.bytes = kwtest::ReadFileBytes(path);
  std::size_t pos = 0;
  while (pos < f.bytes.size()) {
    std::size_t nl = f.bytes.find('\n', pos);
    // A last line without a newline still counts, and the search then ends at the end of the file.
    if (nl == std::string::npos) nl = f.bytes.size();
    f.lines.emplace_back(f.bytes, pos, nl - pos);
    pos = nl + 1;
  }
  if (!f.lines.empty()) {
    const std::string& h = f.lines.front();
    // The seed follows the word in the header, six characters on from the match. The header is
    // then removed, so that index i is the number of the case.
    std::size_t s = h.find(" seed ");
    if (s != std::string::npos) f.seed = std::stoull(h.substr(s + 6));
    f.lines.erase(f.lines.begin());
  }
  return f;
}

// Returns the codes reported so far, joined by commas, and clears them. It has to be called once
// after each operation, or its codes would be charged to the next one.
std::string Codes() {
  std::string s;
  for (std::size_t i = 0; i < g_codes.size(); ++i) s += (i ? "," : "") + std::to_string(g_codes[i]);
  g_codes.clear();
  return s;
}

// A null result is written as "null" whatever d holds. Because d is a reference it is read only
// after the call that fills it, even when both stand in the same argument list.
std::string Outcome(const Decimal* r, const Decimal& d) { return (r ? Canon(d) : std::string("null")) + "|" + Codes(); }

class CrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    DecSetErrorHandler(Record);
    g_codes.clear();
    // The settings are global to the program, so the copy is taken before any test can change
    // them.
    saved_ = Intl();
  }
  void TearDown() override {
    DecSetErrorHandler(nullptr);
    Intl() = saved_;
  }
  // Runs count cases; each returns what it computed for the line.
  template <typename F>
  void Run(const char* name, F&& oneCase) {
    // One generator runs through the whole file, so each case depends on all draws before it.
    RefFile f = LoadRef(name);
    ASSERT_GE(f.lines.size(), 100000u) << name;
    Rng rng(f.seed);
    int failures = 0;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
      std::string detail;
      // The expected line is passed along as well, because a case may need to parse it instead of
      // building the same text.
      std::string got = oneCase(rng, f.lines[i], &detail);
      if (got != f.lines[i]) {
        // Only the first ten failures are printed in full. One wrong step can upset every later
        // case, and the check after the loop still gives the total.
        if (++failures <= 10)
          ADD_FAILURE() << name << " case " << i << " (" << detail << "): got " << got << ", want "
                        << f.lines[i];
      }
    }
    EXPECT_EQ(failures, 0) << name;
  }
  IntlSettings saved_;
};

TEST_F(CrossCheck, Add) {
  Run("add", [](Rng& rng, const std::string&, std::string* why) {
    // Declarations are evaluated from left to right, so a is always drawn before b, as the
    // reference file requires. The other two-operand tests depend on the same order.
    Decimal a = kwtest::GenOperand(rng), b = kwtest::GenOperand(rng), r;
    *why = Canon(a) + " + " + Canon(b);
    return Outcome(DecAdd(&r, &a, &b), r);
  });
}

TEST_F(CrossCheck, Subtract) {
  Run("subtract", [](Rng& rng, const std::string&, std::string* why) {
    Decimal a = kwtest::GenOperand(rng), b = kwtest::GenOperand(rng), r;
    *why = Canon(a) + " - " + Canon(b);
    return Outcome(DecSubtract(&r, &a, &b), r);
  });
}

TEST_F(CrossCheck, Multiply) {
  Run("multiply", [](Rng& rng, const std::string&, std::string* why) {
    Decimal a = kwtest::GenOperand(rng), b = kwtest::GenOperand(rng), r;
    *why = Canon(a) + " * " + Canon(b);
    return Outcome(DecMultiply(&r, &a, &b), r);
  });
}

TEST_F(CrossCheck, Divide) {
  Run("divide", [](Rng& rng, const std::string&, std::string* why) {
    Decimal a = kwtest::GenOperand(rng), b = kwtest::GenOperand(rng), r;
    *why = Canon(a) + " / " + Canon(b);
    return Outcome(DecDivide(&r, &a, &b), r);
  });
}

TEST_F(CrossCheck, Modulo) {
  Run("modulo", [](Rng& rng, const std::string&, std::string* why) {
    Decimal a = kwtest::GenOperand(rng), b = kwtest::GenOperand(rng), r;
    *why = Canon(a) + " mod " + Canon(b);
    return Outcome(DecModulo(&r, &a, &b), r);
  });
}

TEST_F(CrossCheck, CompareAndPredicates) {
  Run("compare", [](Rng& rng, const std::string&, std::string* why) {
    Decimal a = kwtest::GenOperand(rng), b = kwtest::GenOperand(rng);
    *why = Canon(a) + " <=> " + Canon(b);
    int c = DecCompare(&a, &b);
    // Every predicate must agree with the comparison.
    bool ok = DecEqual(&a, &b) == (c == 0) && DecNotEqual(&a, &b) == (c != 0) && DecLess(&a, &b) == (c < 0) &&
              DecLessOrEqual(&a, &b) == (c <= 0) && DecGreater(&a, &b) == (c > 0) &&
              DecGreaterOrEqual(&a, &b) == (c >= 0) && DecCompare(&b, &a) == -c;
    // On a disagreement the added words make the text differ from the reference line, so Run
    // reports it like any wrong result.
    return std::to_string(c) + (ok ? "" : " predicates disagree") + "|" + Codes();
  });
}

TEST_F(CrossCheck, Round) {
  Run("round", [](Rng& rng, const std::string&, std::string* why) {
    Decimal x = kwtest::GenOperand(rng), r;
    // Gives -2 to 20 places, so rounding to the left of the decimal point and beyond the 18 places
    // of a Decimal are both covered.
    int places = static_cast<int>(rng.Below(23)) - 2;
    *why = Canon(x) + " round " + std::to_string(places);
    return Outcome(DecRound(&r, &x, places), r);
  });
}

TEST_F(CrossCheck, TruncateFractionStripDigitExponent) {
  Run("parts", [](Rng& rng, const std::string&, std::string* why) {
    Decimal x = kwtest::GenOperand(rng), t, f, s;
    *why = Canon(x);
    DecTruncate(&t, &x);
    DecFraction(&f, &x);
    DecStripZeros(&s, &x);
    std::string out = Canon(t) + " " + Canon(f) + " " + Canon(s) + " " + std::to_string(DecDigitExponent(&x));
    // These functions should report nothing. If one does, its codes are added to the text and the
    // case fails.
    return g_codes.empty() ? out : out + " reported " + Codes();
  });
}

TEST_F(CrossCheck, ToShortAndLong) {
  Run("integer", [](Rng& rng, const std::string&, std::string* why) {
    Decimal x = kwtest::GenOperand(rng);
    *why = Canon(x);
    // The codes are collected after each conversion separately, since a number can be too large
    // for a short and still fit a long.
    std::string s = std::to_string(DecToShort(&x));
    s += "|" + Codes();
    std::string l = std::to_string(DecToLong(&x));
    l += "|" + Codes();
    return s + " " + l;
  });
}

// Python's float.hex form: [-]0x<h>.<hhh>p<exp>.
double ParseHexDouble(const std::string& t) {
  // The digits are gathered as one whole number and the point is made good in the exponent. For
  // "0x1.8p1" that is 0x18 = 24 with one fraction digit, so 24 * 2^(1 - 4) = 3.
  std::size_t i = 0;
  bool neg = t[0] == '-';
  if (neg) ++i;
  i += 2;  // "0x"
  long double mant = 0;
  int fracDigits = 0;
  bool frac = false;
  for (; i < t.size() && t[i] != 'p'; ++i) {
    if (t[i] == '.') {
      frac = true;
      continue;
    }
    int v = t[i] <= '9' ? t[i] - '0' : t[i] - 'a' + 10;
    mant = mant * 16 + v;
    if (frac) ++fracDigits;
  }
  int e = std::stoi(t.substr(i + 1));
  double v = static_cast<double>(std::ldexp(mant, e - 4 * fracDigits));
  return neg ? -v : v;
}

TEST_F(CrossCheck, ToDouble) {
  Run("double", [](Rng& rng, const std::string& want, std::string* why) {
    Decimal x = kwtest::GenOperand(rng);
    *why = Canon(x);
    // The values are compared as doubles, and the reference line itself is returned on a match,
    // since std::to_string shows too few digits to prove equality.
    double got = *DecToDouble(&x);
    // The nearest double: the same bits as the reference.
    return got == ParseHexDouble(want) && g_codes.empty() ? want : std::to_string(got) + " " + Codes();
  });
}

TEST_F(CrossCheck, ToTextInBothSettings) {
  Run("tostring", [this](Rng& rng, const std::string&, std::string* why) {
    Decimal x = kwtest::GenOperand(rng);
    int places = static_cast<int>(rng.Below(23)) - 2;
    *why = Canon(x) + " places " + std::to_string(places);
    char buf[kDecTextSize];
    std::string out;
    // Each pair is a decimal point and a thousands separator.
    const char* settings[2][2] = {{".", ","}, {",", "."}};
    for (auto& s : settings) {
      Intl().szDecimal[0] = s[0][0];
      DecToString(buf, &x);
      out += (out.empty() ? "" : " ") + std::string(buf);
    }
    // Throws away the codes from DecToString, so that the first DecToFixed below answers only for
    // its own.
    Codes();
    for (auto& s : settings) {
      Intl().szDecimal[0] = s[0][0];
      Intl().sThousand[0] = s[1][0];
      DecToFixed(buf, &x, places);
      out += " " + std::string(buf) + "|" + Codes();
      DecToGroupedFixed(buf, &x, places);
      out += " " + std::string(buf) + "|" + Codes();
    }
    // The next case starts from the original settings again.
    Intl() = saved_;
    return out;
  });
}

TEST_F(CrossCheck, FromTextInBothSettings) {
  Run("fromstring", [this](Rng& rng, const std::string&, std::string* why) {
    std::string text = kwtest::GenText(rng);
    *why = "'" + text + "'";
    Decimal r;
    Intl().szDecimal[0] = '.';
    Intl().sThousand[0] = ',';
    // Both readings use the same text, so a character that is the decimal point in one is the
    // thousands separator in the other.
    std::string us = Outcome(DecFromString(&r, text.c_str()), r);
    Intl().szDecimal[0] = ',';
    Intl().sThousand[0] = '.';
    std::string eu = Outcome(DecFromString(&r, text.c_str()), r);
    Intl() = saved_;
    return us + " " + eu;
  });
}

// v (a decimal text, possibly negative) times 10^s, rounded half up; false
// when it does not fit.
bool Scaled(const std::string& v, int s, u128* out, bool* neg) {
  // For "1.255" and s = 2 the loop gathers 125, stops at the last 5 and rounds up to 126. The sign
  // is kept apart, so negative values round away from zero at the half.
  std::size_t i = 0;
  *neg = v[0] == '-';
  if (*neg) ++i;
  u128 m = 0;
  // Stays -1 until the point is seen and then counts the fraction digits taken, so digits before
  // the point never end the loop.
  int frac = -1;
  int next = -1;
  for (; i < v.size(); ++i) {
    if (v[i] == '.') {
      frac = 0;
      continue;
    }
    if (frac >= s) {
      next = v[i] - '0';
      break;
    }
    // Leaves room for the multiplication and the largest digit, since u128 would wrap silently.
    if (m > (~static_cast<u128>(0) - 9) / 10) return false;
    m = m * 10 + static_cast<unsigned>(v[i] - '0');
    if (frac >= 0) ++frac;
  }
  // Fills up missing places with zeros: "2" with s = 3 becomes 2000.
  for (int k = frac < 0 ? 0 : frac; k < s; ++k) {
    if (m > ~static_cast<u128>(0) / 10) return false;
    m *= 10;
  }
  if (next >= 5) ++m;
  *out = m;
  return true;
}

// |ours - v| in units of ours' last place is at most tol (v from the text).
bool Within(const dec::Num& n, const std::string& v, u128 tol) {
  u128 want;
  bool neg;
  if (!Scaled(v, n.scale, &want, &neg)) return false;
  // The sign of a zero does not matter, so signs are compared only when both values are nonzero.
  if (want != 0 && n.m != 0 && neg != n.neg) return false;
  // The values are unsigned, so the smaller is always taken from the larger.
  u128 diff = n.m > want ? n.m - want : want - n.m;
  return diff <= tol;
}

// Powers against bc: within one unit of the last place. Through exp and ln
// (23 places) the error of ln x grows with |y|; the reference leaves out
// |y| > 1000 there, and values too close to a limit to call.
TEST_F(CrossCheck, PowerWithinOneUnit) {
  RefFile f = LoadRef("power");
  ASSERT_GE(f.lines.size(), 110000u);
  Rng rng(f.seed);
  int failures = 0, checked = 0;
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    Decimal x, y, r;
    kwtest::GenPower(rng, &x, &y);
    const std::string& want = f.lines[i];
    // The operands have already been drawn at this point, so a skipped case keeps the generator in
    // step.
    if (want == "skip") continue;
    ++checked;
    Decimal* got = DecPower(&r, &x, &y);
    std::string codes = Codes();
    bool ok;
    // A leading '~' marks an ordinary value, where the last place may be off by one. Such a result
    // must come without any code.
    if (want[0] == '~') {
      dec::Num n = dec::Load(&r);
      ok = got && codes.empty() && n.m < dec::kTwo63 && n.scale <= 18 && Within(n, want.substr(1), 1);
      // No needless loss of places: where one more place would fit, the
      // value has no further digit.
      if (ok && n.scale < 18 && n.m < dec::kTwo63 / 10) {
        // The result is written with one more place and must then match the reference exactly. A
        // 0.33 that had room for 0.333 fails here, while 0.25 for a true 0.25 passes.
        dec::Num more = {n.m * 10, n.scale + 1, n.neg};
        ok = Within(more, want.substr(1), 0);
      }
    } else if (want == "0/18|-305") {
      // Underflow still returns a result, a zero, together with its code.
      ok = got && dec::Load(&r).m == 0 && codes == "-305";
    } else {
      // The remaining lines stand for refused cases: no result, and exactly the expected codes.
      ok = !got && ("null|" + codes) == want;
    }
    if (!ok && ++failures <= 10)
      ADD_FAILURE() << "power case " << i << ": " << Canon(x) << " ^ " << Canon(y) << " got "
                    << (got ? Canon(r) : "null") << " |" << codes << ", want " << want;
  }
  EXPECT_EQ(failures, 0);
  // Skipped lines do not count, so a file made up mostly of skips cannot pass.
  EXPECT_GE(checked, 100000) << "too many cases left out";
}

TEST_F(CrossCheck, InnerExpAndLn) {
  RefFile f = LoadRef("inner");
  ASSERT_GE(f.lines.size(), 5000u);
  Rng rng(f.seed);
  int failures = 0;
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    bool neg = rng.Below(2) == 1;
    // Six places make the argument of exp lie between -43 and 43.
    dec::Num r = {rng.Below(43000000), 6, neg};
    u128 b = rng.Big();
    // Adding 1 keeps x above zero, where ln has a value. The random power of ten spreads the
    // lengths from 1 to 24 digits.
    u128 m = 1 + b % kwtest::Pow10(1 + static_cast<int>(rng.Below(24)));
    dec::Num x = {m, static_cast<int>(rng.Below(24)), false};
    const std::string& line = f.lines[i];
    std::size_t sp = line.find(' ');
    std::string e = line.substr(0, sp), l = line.substr(sp + 1);
    dec::Num er, lr;
    // The tolerances below are in units of each result's last place. For ln with 23 places, 10^(23
    // - 21) = 100 units make 1e-21.
    int erc = dec::Exp(r, &er), lrc = dec::Ln(x, &lr);
    // exp: 1e-21 relative, or two units of the 23rd place for tiny values.
    u128 etol = er.m / kwtest::Pow10(21) + 2;
    bool eok = (erc == 0 || erc == DecErrUnderflow) && Within(er, e, etol);
    // ln: 1e-21 (its values up to 55 keep 22 or 23 places within 80 bits).
    bool lok = lrc == 0 && lr.scale >= 22 && Within(lr, l, kwtest::Pow10(lr.scale - 21));
    if ((!eok || !lok) && ++failures <= 10)
      ADD_FAILURE() << "case " << i << ": exp " << (eok ? "ok" : "off") << " ln " << (lok ? "ok" : "off") << " "
                    << e << " / " << l;
  }
  EXPECT_EQ(failures, 0);
}

// Not from a file: every number the package can hold reads back from its own
// text as the same number, in both settings and in the file form.
TEST_F(CrossCheck, EveryValueSurvivesItsText) {
  Rng rng(777);
  int failures = 0;
  for (int i = 0; i < 300000; ++i) {
    Decimal x = kwtest::GenDecimal(rng, true);
    // Brings the scale into 0 to 18, the places a Decimal can hold.
    x.scale = static_cast<std::uint16_t>(x.scale % 19);
    // The cases take turns: point as decimal sign, comma as decimal sign, and the file form on top
    // of the point setting.
    int mode = i % 3;
    Intl().szDecimal[0] = mode == 1 ? ',' : '.';
    Intl().sThousand[0] = mode == 1 ? '.' : ',';
    // The object must cover both the writing and the reading, but only in every third case, so it
    // is created on demand and deleted right after the round trip.
    ScopedFileDecimalPoint* file = mode == 2 ? new ScopedFileDecimalPoint : nullptr;
    char buf[kDecTextSize];
    Decimal back;
    bool ok = DecToString(buf, &x) && DecFromString(&back, buf) && Canon(back) == Canon(x) && g_codes.empty();
    delete file;
    if (!ok && ++failures <= 10) ADD_FAILURE() << Canon(x) << " -> '" << buf << "' -> " << Canon(back) << " " << Codes();
    // Codes left by a failed case would make the next one fail too.
    g_codes.clear();
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
