// Decimal operations on 18-digit operands, side by side in one run with the
// compiler's own decimal arithmetic (_Decimal128) and with plain __int128
// arithmetic on scaled integers, the floor of what the hardware does. The
// text conversions of _Decimal128 build and read its bits directly, so that
// both sides do the same work: read and check the characters, or write the
// digits. At the end the ratios Decimal / _Decimal128 and Decimal / __int128
// are printed, medians of the repetitions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_internal.h"
#include "model/decimal/decimal_text.h"
#include "tests/bench/bench_report.h"

namespace {

using kw::Decimal;
using u128 = unsigned __int128;
using i128 = __int128;
typedef float Dec128 __attribute__((mode(TD)));

constexpr int kPlaces = 9;

// The conversions of _Decimal128 read and build the value's bits directly
// (BID, as x86-64 stores it): sign in bit 127, the exponent biased by 6176 in
// bits 113-126, the coefficient in bits 0-112 (every coefficient below 2^113;
// the form with bits 125-126 set holds only larger ones). A text is checked
// character by character as it is read.
constexpr int kBias = 6176;
constexpr u128 kCoefficientMask = (static_cast<u128>(1) << 113) - 1;

// m / 10^places with that exponent.
Dec128 Dec128Of(std::uint64_t m, int places, bool neg) {
  u128 bits = static_cast<u128>(neg) << 127 | static_cast<u128>(kBias - places) << 113 | m;
  Dec128 v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// False for a text that holds anything but a sign, digits and one point, or
// more digits than 64 bits hold.
bool Dec128FromText(const char* t, Dec128* out) {
  bool neg = *t == '-';
  if (neg || *t == '+') ++t;
  std::uint64_t m = 0;
  int places = 0, digits = 0;
  bool point = false;
  for (; *t; ++t) {
    unsigned d = static_cast<unsigned char>(*t) - '0';
    if (d > 9) {
      if (*t != '.' || point) return false;
      point = true;
      continue;
    }
    m = m * 10 + d;
    places += point;
    ++digits;
  }
  if (digits > 19) return false;
  *out = Dec128Of(m, places, neg);
  return true;
}

// Digits of the coefficient with the point before the last -exponent of them.
void Dec128ToText(Dec128 v, char* out) {
  u128 bits;
  std::memcpy(&bits, &v, sizeof bits);
  bool neg = static_cast<bool>(bits >> 127);
  int places = kBias - static_cast<int>((bits >> 113) & 0x3FFF);
  u128 c = bits & kCoefficientMask;
  char tmp[48];
  char* p = tmp + sizeof tmp;
  int n = 0;
  auto put = [&](unsigned d) {
    if (n == places && n) *--p = '.';
    *--p = static_cast<char>('0' + d);
    ++n;
  };
  // Two halves of 19 digits keep the divisions in 64 bits.
  constexpr std::uint64_t kTen19 = 10000000000000000000ull;
  std::uint64_t low = static_cast<std::uint64_t>(c), high = 0;
  if (c >= kTen19) low = static_cast<std::uint64_t>(c % kTen19), high = static_cast<std::uint64_t>(c / kTen19);
  do {
    put(low % 10);
    low /= 10;
  } while (low || (high && n < 19));
  for (; high; high /= 10) put(high % 10);
  while (n <= places) put(0);
  if (neg) *--p = '-';
  std::size_t len = static_cast<std::size_t>(tmp + sizeof tmp - p);
  std::memcpy(out, p, len);
  out[len] = '\0';
}

struct Pool {
  std::vector<Decimal> dec;
  std::vector<Dec128> d128;
  std::vector<i128> i128v;
  std::vector<std::string> text;
};

// 18-digit operands with 9 places, from a fixed sequence.
const Pool& Operands() {
  static Pool p = [] {
    Pool pool;
    int n = std::getenv("KW_BENCH_SMOKE") ? 16 : 1024;
    std::uint64_t s = 12345;
    Dec128 scale = 1;
    for (int i = 0; i < kPlaces; ++i) scale *= 10;
    for (int i = 0; i < n; ++i) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      std::uint64_t m = 100000000000000000ull + (s >> 11) % 900000000000000000ull;
      bool neg = (s >> 7) & 1;
      Decimal d;
      kw::dec::Store(&d, {m, kPlaces, neg});
      pool.dec.push_back(d);
      // The quotient has the same value, with trailing zeros dropped from
      // the coefficient; texts are compared with the exponent of 9 places.
      Dec128 v = static_cast<Dec128>(static_cast<long long>(m)) / scale;
      pool.d128.push_back(Dec128Of(m, kPlaces, neg));
      if (pool.d128.back() != (neg ? -v : v)) std::abort();
      pool.i128v.push_back(neg ? -static_cast<i128>(m) : static_cast<i128>(m));
      char buf[kw::kDecTextSize];
      kw::DecToString(buf, &d);
      pool.text.push_back(buf);
      // The direct conversions of _Decimal128 give the same value and text.
      Dec128 back;
      char text[64];
      Dec128ToText(pool.d128.back(), text);
      if (!Dec128FromText(buf, &back) || back != pool.d128.back() || std::strcmp(text, buf) != 0) {
        std::fprintf(stderr, "_Decimal128 conversions differ on %s: %s\n", buf, text);
        std::abort();
      }
    }
    return pool;
  }();
  return p;
}

std::size_t Mask() { return Operands().dec.size() - 1; }

// ---- Decimal -----------------------------------------------------------------

void DecimalAdd(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  Decimal r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(kw::DecAdd(&r, &p.dec[i & Mask()], &p.dec[(i + 1) & Mask()]));
    ++i;
  }
}

void DecimalMultiply(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  Decimal r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(kw::DecMultiply(&r, &p.dec[i & Mask()], &p.dec[(i + 1) & Mask()]));
    ++i;
  }
}

void DecimalDivide(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  Decimal r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(kw::DecDivide(&r, &p.dec[i & Mask()], &p.dec[(i + 1) & Mask()]));
    ++i;
  }
}

void DecimalCompare(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(kw::DecCompare(&p.dec[i & Mask()], &p.dec[(i + 1) & Mask()]));
    ++i;
  }
}

void DecimalFromString(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  Decimal r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(kw::DecFromString(&r, p.text[i & Mask()].c_str()));
    ++i;
  }
}

void DecimalToString(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  char buf[kw::kDecTextSize];
  for (auto _ : st) {
    benchmark::DoNotOptimize(kw::DecToString(buf, &p.dec[i & Mask()]));
    benchmark::ClobberMemory();
    ++i;
  }
}

// ---- _Decimal128 ---------------------------------------------------------------

void Decimal128Add(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    Dec128 r = p.d128[i & Mask()] + p.d128[(i + 1) & Mask()];
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Decimal128Multiply(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    Dec128 r = p.d128[i & Mask()] * p.d128[(i + 1) & Mask()];
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Decimal128Divide(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    Dec128 r = p.d128[i & Mask()] / p.d128[(i + 1) & Mask()];
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Decimal128Compare(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    bool r = p.d128[i & Mask()] < p.d128[(i + 1) & Mask()];
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Decimal128FromString(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  Dec128 r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(Dec128FromText(p.text[i & Mask()].c_str(), &r));
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Decimal128ToString(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  char buf[64];
  for (auto _ : st) {
    Dec128ToText(p.d128[i & Mask()], buf);
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
    ++i;
  }
}

// ---- __int128 ------------------------------------------------------------------

void Int128Add(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    i128 r = p.i128v[i & Mask()] + p.i128v[(i + 1) & Mask()];
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Int128Multiply(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    i128 r = p.i128v[i & Mask()] * p.i128v[(i + 1) & Mask()] / 1000000000;
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Int128Divide(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  const i128 scale = static_cast<i128>(1000000000000000000ll);
  for (auto _ : st) {
    i128 r = p.i128v[i & Mask()] * scale / p.i128v[(i + 1) & Mask()];
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Int128Compare(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    bool r = p.i128v[i & Mask()] < p.i128v[(i + 1) & Mask()];
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void Int128FromString(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    const char* t = p.text[i & Mask()].c_str();
    bool neg = *t == '-';
    if (neg) ++t;
    i128 m = 0;
    for (; *t; ++t)
      if (*t != '.') m = m * 10 + (*t - '0');
    benchmark::DoNotOptimize(neg ? -m : m);
    ++i;
  }
}

void Int128ToString(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  char buf[64];
  for (auto _ : st) {
    i128 v = p.i128v[i & Mask()];
    bool neg = v < 0;
    std::uint64_t m = static_cast<std::uint64_t>(neg ? -v : v);
    char tmp[32];
    int n = 0;
    for (int k = 0; k < kPlaces || m; ++k) {
      if (k == kPlaces) tmp[n++] = '.';
      tmp[n++] = static_cast<char>('0' + m % 10);
      m /= 10;
    }
    int k = 0;
    if (neg) buf[k++] = '-';
    while (n) buf[k++] = tmp[--n];
    buf[k] = '\0';
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
    ++i;
  }
}

const char* const kOps[] = {"Add", "Multiply", "Divide", "Compare", "FromString", "ToString"};

class RatioReporter : public kwbench::MedianReporter {
 public:
  void Finalize() override {
    MedianReporter::Finalize();
    std::printf("\n%-12s %14s %14s   (medians)\n", "operation", "/_Decimal128", "/__int128");
    for (const char* op : kOps) {
      std::string d = std::string("Decimal") + op;
      double t = Ratio(d, std::string("Decimal128") + op), i = Ratio(d, std::string("Int128") + op);
      if (t > 0 && i > 0) std::printf("%-12s %14.2f %14.2f\n", op, t, i);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Errors are not expected on these operands; muted so no handler runs.
  kw::DecMute(true);
  benchmark::RegisterBenchmark("DecimalAdd", DecimalAdd);
  benchmark::RegisterBenchmark("Decimal128Add", Decimal128Add);
  benchmark::RegisterBenchmark("Int128Add", Int128Add);
  benchmark::RegisterBenchmark("DecimalMultiply", DecimalMultiply);
  benchmark::RegisterBenchmark("Decimal128Multiply", Decimal128Multiply);
  benchmark::RegisterBenchmark("Int128Multiply", Int128Multiply);
  benchmark::RegisterBenchmark("DecimalDivide", DecimalDivide);
  benchmark::RegisterBenchmark("Decimal128Divide", Decimal128Divide);
  benchmark::RegisterBenchmark("Int128Divide", Int128Divide);
  benchmark::RegisterBenchmark("DecimalCompare", DecimalCompare);
  benchmark::RegisterBenchmark("Decimal128Compare", Decimal128Compare);
  benchmark::RegisterBenchmark("Int128Compare", Int128Compare);
  benchmark::RegisterBenchmark("DecimalFromString", DecimalFromString);
  benchmark::RegisterBenchmark("Decimal128FromString", Decimal128FromString);
  benchmark::RegisterBenchmark("Int128FromString", Int128FromString);
  benchmark::RegisterBenchmark("DecimalToString", DecimalToString);
  benchmark::RegisterBenchmark("Decimal128ToString", Decimal128ToString);
  benchmark::RegisterBenchmark("Int128ToString", Int128ToString);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
