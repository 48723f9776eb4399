// The engine's hot helpers against plain references in one run: collation of
// 20-byte name fields under each sort order against memcmp, and the engine
// heap's allocate/free cycle against malloc/free. At the end the ratios are
// printed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/heap.h"
#include "engine/sort_order.h"
#include "tests/bench/bench_report.h"

namespace {

// Fields are filled with 6 to 15 letters, so each ends in at least 5 zero bytes, which are
// compared as well.
constexpr std::size_t kField = 20;

int Count() { return std::getenv("KW_BENCH_SMOKE") ? 16 : 4096; }

// Name-like fields: mostly letters, some accented, zero-padded; neighbours
// share prefixes so that comparisons go past the first byte.
const std::vector<std::uint8_t>& Fields() {
  static std::vector<std::uint8_t> f = [] {
    const char alphabet[] = "aeinorstlmcdAEINORSTLM\x84\x81\x94\x8E\x9A\x99\x82";
    std::vector<std::uint8_t> v(static_cast<std::size_t>(Count()) * kField, 0);
    std::uint32_t s = 99;
    for (int i = 0; i < Count(); ++i) {
      std::uint8_t* p = &v[static_cast<std::size_t>(i) * kField];
      // The length comes from the generator state left by the previous field: the first has 99 >>
      // 8 = 0, hence 6 letters.
      std::size_t len = 6 + (s >> 8) % 10;
      for (std::size_t k = 0; k < len; ++k) {
        s = s * 1103515245u + 12345u;
        // The - 1 leaves out the literal's terminating NUL, so zero bytes occur only as padding.
        p[k] = static_cast<std::uint8_t>(alphabet[(s >> 16) % (sizeof alphabet - 1)]);
      }
      // Each copy passes on bytes that were themselves copied, so all fields start with the first
      // field's three letters and a comparison is decided at the fourth byte or later.
      if (i > 0) std::memcpy(p, p - kField, 3);
    }
    return v;
  }();
  return f;
}

// CollateCompare takes no sort order argument, so the order must be loaded before the loop and is
// reset after it, to keep it out of later benchmarks.
void Collate(benchmark::State& state, char letter) {
  bv::SortState s;
  bv::SortOrderSelect(letter, &s);
  bv::SortStateLoad(s);
  const std::vector<std::uint8_t>& f = Fields();
  std::size_t n = f.size() / kField, i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bv::CollateCompare(&f[i * kField], &f[((i + 1) % n) * kField], kField));
    i = (i + 1) % n;
  }
  bv::SortStateReset();
}

void CollateIntl(benchmark::State& state) { Collate(state, 'i'); }
void CollateNordan(benchmark::State& state) { Collate(state, 'n'); }
void CollateAscii(benchmark::State& state) { Collate(state, 'a'); }

// Walks the same neighbouring pairs as Collate, wrapping from the last field to the first, so that
// the ratio reflects the comparison alone.
void Memcmp(benchmark::State& state) {
  const std::vector<std::uint8_t>& f = Fields();
  std::size_t n = f.size() / kField, i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(&f[i * kField], &f[((i + 1) % n) * kField], kField));
    i = (i + 1) % n;
  }
}

// Sizes of the engine's typical blocks: slots, record buffers, paths.
const std::vector<std::size_t>& Sizes() {
  static std::vector<std::size_t> v = [] {
    std::vector<std::size_t> s;
    std::uint32_t r = 7;
    for (int i = 0; i < 64; ++i) {
      r = r * 1103515245u + 12345u;
      // Gives 16 to 1015 bytes.
      s.push_back(16 + (r >> 16) % 1000);
    }
    return s;
  }();
  return v;
}

template <class Alloc, class Free>
void Cycle(benchmark::State& state, Alloc alloc, Free free) {
  const std::vector<std::size_t>& sizes = Sizes();
  std::vector<void*> live(sizes.size(), nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    std::size_t k = i % live.size();
    // Slots start null, so the first 64 iterations only allocate; from then on each iteration
    // frees one block and allocates another, with 64 live between iterations.
    if (live[k]) free(live[k]);
    // With 64 slots and 64 sizes, a slot gets the same size on every round: slot 10 takes sizes[70
    // % 64], entry 6. As 7 and 64 share no factor, every size is used.
    live[k] = alloc(sizes[(i * 7) % sizes.size()]);
    benchmark::DoNotOptimize(live[k]);
    ++i;
  }
  for (void* p : live)
    if (p) free(p);
}

void EngineHeap(benchmark::State& state) {
  bv::HeapFreeAll();
  bv::HeapUseSystemMemory(false);
  Cycle(state, [](std::size_t n) { return bv::HeapAlloc(n); }, [](void* p) { bv::HeapFree(p); });
  // Cycle has already freed its remaining blocks, so no pointer into the heap is held here.
  bv::HeapFreeAll();
}

void Malloc(benchmark::State& state) {
  Cycle(state, [](std::size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

class RatioReporter : public kwbench::MedianReporter {
 public:
  void Finalize() override {
    MedianReporter::Finalize();
    std::printf("\n%-16s %10s   (medians)\n", "operation", "ratio");
    // These names must match the ones registered in main, since Ratio finds the results by them.
    Print("CollateIntl", "Memcmp");
    Print("CollateNordan", "Memcmp");
    Print("CollateAscii", "Memcmp");
    Print("EngineHeap", "Malloc");
  }

 private:
  void Print(const char* a, const char* b) {
    // A ratio of 0 prints no row.
    if (double r = Ratio(a, b)) std::printf("%-16s %10.2f  (/%s)\n", a, r, b);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("CollateIntl", CollateIntl);
  benchmark::RegisterBenchmark("CollateNordan", CollateNordan);
  benchmark::RegisterBenchmark("CollateAscii", CollateAscii);
  benchmark::RegisterBenchmark("Memcmp", Memcmp);
  benchmark::RegisterBenchmark("EngineHeap", EngineHeap);
  benchmark::RegisterBenchmark("Malloc", Malloc);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
