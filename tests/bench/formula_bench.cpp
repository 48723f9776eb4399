// Evaluations per second of typical conclusions (arithmetic over field
// references, @IF with comparisons, @SUM of 14 arguments, text concatenation
// with @MID) and compiles per second of a 4096-character formula. Each runs
// beside a reference in the same process: the same work done directly with
// the decimal package and std::string (for evaluations), and the scan of the
// same text alone (for the compile). At the end the ratios are printed, and
// the moniker heap's high-water mark over the whole run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "model/formula/bytecode.h"
#include "model/formula/compiler.h"
#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/formula/evaluator.h"
#include "model/formula/scanner.h"
#include "model/values/value.h"
#include "tests/model/formula/fake_fields.h"
#include "tests/model/formula/formula_engine.h"

namespace {

using kw::Decimal;
using kw::Moniker;
using kwtest::FakeFields;

// The heap's high-water marks: bytes in use and bytes of segments.
std::int32_t g_usageHigh = 0;
std::size_t g_segmentHigh = 0;

void NoteHeap() {
  g_usageHigh = std::max(g_usageHigh, kw::MemoryUsage().lMonikerUsage);
  std::size_t segments = 0;
  for (const kw::MonikerSegment& s : kw::MonikerHeapState().aSegments) segments += s.cbSize;
  g_segmentHigh = std::max(g_segmentHigh, segments);
}

Decimal Dec(const char* text) {
  Decimal d;
  kw::DecFromString(&d, text);
  return d;
}

void SetNumber(const char* field, const char* text) {
  Decimal d = Dec(text);
  FakeFields::SetValue(FakeFields::Field(field), kw::ValueFromDecimal(&d));
}

void SetText(const char* field, const char* text) {
  FakeFields::SetValue(FakeFields::Field(field), kw::ValueFromString(text));
}

void SetUpFields() {
  static bool done = false;
  if (done) return;
  done = true;
  kwtest::FormulaEngineStart();
  SetNumber("Price", "129.95");
  SetNumber("Qty", "12");
  SetNumber("Rate", "7.5");
  SetNumber("Discount", "15.50");
  for (int i = 1; i <= 14; ++i) SetNumber(("A" + std::to_string(i)).c_str(), (std::to_string(i) + ".25").c_str());
  SetText("Name", "Widget");
  SetText("Code", "XK-2231-B");
  SetText("City", "springfield");
}

// Runs one compiled conclusion per iteration.
void Evaluate(benchmark::State& state, const char* text) {
  SetUpFields();
  std::uint16_t error = 0;
  Moniker code = kw::CompileFormula(text, &error);
  if (!code) {
    state.SkipWithError("does not compile");
    return;
  }
  for (auto _ : state) {
    Moniker v = kw::EvaluateConclusion(code);
    NoteHeap();
    benchmark::DoNotOptimize(v);
    kw::ValueFree(v);
  }
  kw::BytecodeFree(code);
  state.SetItemsProcessed(state.iterations());
}

const char kArithmetic[] = "+Price*Qty*(1+Rate%)-Discount";
const char kIf[] = "@IF(Price*Qty>1000,Price*Qty*0.9,@IF(Qty>=10,Price*Qty*0.95,Price*Qty))";
const char kSum[] = "@SUM(A1,A2,A3,A4,A5,A6,A7,A8,A9,A10,A11,A12,A13,A14)";
const char kText[] = "+Name&\" \"&@MID(Code,3,4)&\"-\"&@UPPER(City)";

void EvalArithmetic(benchmark::State& s) { Evaluate(s, kArithmetic); }
void EvalIf(benchmark::State& s) { Evaluate(s, kIf); }
void EvalSum(benchmark::State& s) { Evaluate(s, kSum); }
void EvalText(benchmark::State& s) { Evaluate(s, kText); }

// The references: the same results computed directly.
void DirectArithmetic(benchmark::State& state) {
  Decimal price = Dec("129.95"), qty = Dec("12"), rate = Dec("7.5"), discount = Dec("15.50"), one = Dec("1"),
          hundred = Dec("100"), r, t;
  for (auto _ : state) {
    kw::DecDivide(&t, &rate, &hundred);
    kw::DecAdd(&t, &one, &t);
    kw::DecMultiply(&r, &price, &qty);
    kw::DecMultiply(&r, &r, &t);
    kw::DecSubtract(&r, &r, &discount);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void DirectIf(benchmark::State& state) {
  Decimal price = Dec("129.95"), qty = Dec("12"), limit = Dec("1000"), ten = Dec("10"), f1 = Dec("0.9"),
          f2 = Dec("0.95"), a, b, c, d;
  for (auto _ : state) {
    // Both branches are computed, as the formula does.
    kw::DecMultiply(&a, &price, &qty);
    bool big = kw::DecGreater(&a, &limit) == 1;
    kw::DecMultiply(&b, &price, &qty);
    kw::DecMultiply(&b, &b, &f1);
    kw::DecMultiply(&c, &price, &qty);
    kw::DecMultiply(&c, &c, &f2);
    kw::DecMultiply(&d, &price, &qty);
    bool many = kw::DecGreaterOrEqual(&qty, &ten) == 1;
    benchmark::DoNotOptimize(big ? b : many ? c : d);
  }
  state.SetItemsProcessed(state.iterations());
}

void DirectSum(benchmark::State& state) {
  Decimal a[14];
  for (int i = 0; i < 14; ++i) a[i] = Dec((std::to_string(i + 1) + ".25").c_str());
  for (auto _ : state) {
    Decimal sum;
    kw::DecFromLong(&sum, 0);
    for (const Decimal& x : a) kw::DecAdd(&sum, &sum, &x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}

void DirectText(benchmark::State& state) {
  std::string name = "Widget", code = "XK-2231-B", city = "springfield";
  for (auto _ : state) {
    std::string upper = city;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string r = name + " " + code.substr(3, 4) + "-" + upper;
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

// A formula of 4096 characters: arithmetic over fields, comparisons and calls.
std::string LongFormula() {
  const std::string piece = "+Price*(Qty-2)/4%&@MID(Name,1,2)=@SUM(A1,A2,3.5)";
  std::string s = "1";
  while (s.size() + piece.size() <= 4096) s += piece;
  while (s.size() + 2 <= 4096) s += "+1";
  if (s.size() < 4096) s += "0";
  return s;
}

void Compile4096(benchmark::State& state) {
  SetUpFields();
  std::string text = LongFormula();
  for (auto _ : state) {
    std::uint16_t error = 0;
    Moniker code = kw::CompileFormula(text.c_str(), &error);
    if (!code) {
      state.SkipWithError("does not compile");
      return;
    }
    NoteHeap();
    kw::BytecodeFree(code);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Scan4096(benchmark::State& state) {
  std::string text = LongFormula();
  for (auto _ : state) {
    kw::ScanFromString(text.c_str(), kw::kScanFormula);
    int tokens = 0;
    while (kw::ScanToken() != kw::TOKEN_END) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations());
}

const char* kPairs[][2] = {{"EvalArithmetic", "DirectArithmetic"},
                           {"EvalIf", "DirectIf"},
                           {"EvalSum14", "DirectSum14"},
                           {"EvalTextMid", "DirectTextMid"},
                           {"Compile4096", "Scan4096"}};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %14s %14s %10s\n", "benchmark", "per second", "reference/s", "ratio");
    for (auto& p : kPairs) {
      double t = times_[p[0]], r = times_[p[1]];
      if (t <= 0 || r <= 0) continue;
      std::printf("%-16s %14.0f %14.0f %10.2f\n", p[0], 1e9 / t, 1e9 / r, t / r);
    }
    std::printf("\nmoniker heap high-water: %ld bytes in use, %zu bytes of segments\n",
                static_cast<long>(g_usageHigh), g_segmentHigh);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("EvalArithmetic", EvalArithmetic);
  benchmark::RegisterBenchmark("DirectArithmetic", DirectArithmetic);
  benchmark::RegisterBenchmark("EvalIf", EvalIf);
  benchmark::RegisterBenchmark("DirectIf", DirectIf);
  benchmark::RegisterBenchmark("EvalSum14", EvalSum);
  benchmark::RegisterBenchmark("DirectSum14", DirectSum);
  benchmark::RegisterBenchmark("EvalTextMid", EvalText);
  benchmark::RegisterBenchmark("DirectTextMid", DirectText);
  benchmark::RegisterBenchmark("Compile4096", Compile4096);
  benchmark::RegisterBenchmark("Scan4096", Scan4096);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
