// Decimal operations on 18-digit operands, side by side in one run with the
// compiler's own decimal arithmetic (_Decimal128) and with plain __int128
// arithmetic on scaled integers, the floor of what the hardware does. At the
// end the ratios Decimal / _Decimal128 and Decimal / __int128 are printed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_internal.h"
#include "model/decimal/decimal_text.h"

namespace {

using kw::Decimal;
using u128 = unsigned __int128;
using i128 = __int128;
typedef float Dec128 __attribute__((mode(TD)));

constexpr int kPlaces = 9;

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
      Dec128 v = static_cast<Dec128>(static_cast<long long>(m)) / scale;
      pool.d128.push_back(neg ? -v : v);
      pool.i128v.push_back(neg ? -static_cast<i128>(m) : static_cast<i128>(m));
      char buf[kw::kDecTextSize];
      kw::DecToString(buf, &d);
      pool.text.push_back(buf);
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

// Digits and point into an integer, then the compiler's decimal scaling.
Dec128 Dec128FromText(const char* t) {
  bool neg = *t == '-';
  if (neg) ++t;
  long long m = 0;
  int places = -1;
  for (; *t; ++t) {
    if (*t == '.') {
      places = 0;
      continue;
    }
    m = m * 10 + (*t - '0');
    if (places >= 0) ++places;
  }
  static const Dec128* const kPow = [] {
    static Dec128 p[10];
    p[0] = 1;
    for (int i = 1; i < 10; ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  Dec128 v = static_cast<Dec128>(m) / kPow[places < 0 ? 0 : places];
  return neg ? -v : v;
}

// The compiler's conversion of the scaled value to an integer, then digits.
void Dec128ToText(Dec128 v, char* out) {
  bool neg = v < 0;
  if (neg) v = -v;
  long long m = static_cast<long long>(v * static_cast<Dec128>(1000000000));
  char tmp[32];
  int n = 0;
  for (int i = 0; i < kPlaces || m; ++i) {
    if (i == kPlaces) tmp[n++] = '.';
    tmp[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  int k = 0;
  if (neg) out[k++] = '-';
  while (n) out[k++] = tmp[--n];
  out[k] = '\0';
}

void Decimal128FromString(benchmark::State& st) {
  const Pool& p = Operands();
  std::size_t i = 0;
  for (auto _ : st) {
    Dec128 r = Dec128FromText(p.text[i & Mask()].c_str());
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

// Keeps each benchmark's time per iteration (the median when repeated) for
// the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Iteration && !medians_.count(name))
        times_[name] = r.GetAdjustedCPUTime();
      else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times_[name] = r.GetAdjustedCPUTime(), medians_[name] = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %14s %14s\n", "operation", "/_Decimal128", "/__int128");
    for (const char* op : kOps) {
      double d = Time(std::string("Decimal") + op), t = Time(std::string("Decimal128") + op),
             i = Time(std::string("Int128") + op);
      if (d > 0 && t > 0 && i > 0) std::printf("%-12s %14.2f %14.2f\n", op, d / t, d / i);
    }
  }

 private:
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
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
