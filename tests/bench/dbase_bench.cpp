// The dBASE-file library against shapelib and libxbase64 on the same file in
// one run: every record of a data file read in record order (its four
// fields, numbers as numbers), and random keys sought through an index with
// the record read. The library runs as the dBase links run it (no read
// locks, the deleted-record filter on). shapelib reads with DBFRead*,
// libxbase64 with GetFirstRecord/GetNextRecord and GetField. (libxbase64's
// 64-bit build cannot read an index: see tests/links/dbase/xbase_peer_test.cpp;
// its seeks are left out.) At the end the ratios (library time / peer time)
// are printed. KW_BENCH_SMOKE=1 runs a tiny file once.
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <xbase64/xbase64.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbf_file.h"
#include "links/dbase/ndx_index.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "tests/bench/bench_report.h"
#include "tests/test_util.h"

using namespace kw;

namespace {

bool Smoke() { return std::getenv("KW_BENCH_SMOKE") != nullptr; }
int Records() { return Smoke() ? 1000 : 100000; }

std::string g_host;  // the folder, as the peers name it
std::string g_dos;   // and as the library does
std::vector<std::string> g_keys;

std::string Key(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%07u", static_cast<unsigned>((static_cast<unsigned long long>(i) * 2654435761u) % 9999991u));
  return b;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
  std::exit(1);
}

// BENCH.DBF and BYNAME.NDX, made by the library.
void Make() {
  char tmpl[] = "/tmp/kw-dbase-bench-XXXXXX";
  Check(mkdtemp(tmpl) != nullptr, "folder");
  g_host = tmpl;
  g_dos = kwtest::DosPath(g_host);
  Check(StringsInit(), "strings");
  MonikerLockAll();
  Check(DbfInit(1, 1, 12, 1000, 0) == 0, "init");
  DbfSetReadLockMode(2);
  DbfFieldDesc fields[4] = {};
  const char* names[] = {"ID", "NAME", "AMOUNT", "DAY"};
  const char types[] = {'N', 'C', 'N', 'D'};
  const int widths[] = {8, 10, 10, 8}, decimals[] = {0, 0, 2, 0};
  for (int i = 0; i < 4; ++i) {
    std::strcpy(fields[i].name, names[i]);
    fields[i].type = types[i];
    fields[i].width = static_cast<std::uint16_t>(widths[i]);
    fields[i].decimals = static_cast<std::uint16_t>(decimals[i]);
  }
  Check(DbfCreate((g_dos + "\\BENCH").c_str(), 4, fields, true) != kNoSlot, "create");
  Check(CreateNdxIndex((g_dos + "\\BYNAME").c_str(), "NAME") != kNoSlot, "index");
  DbfFieldRefT id = DbfFieldRef("ID"), name = DbfFieldRef("NAME"), amount = DbfFieldRef("AMOUNT"),
               day = DbfFieldRef("DAY");
  for (int i = 0; i < Records(); ++i) {
    g_keys.push_back(Key(i));
    DbfBlank();
    DbfPutDouble(id, i);
    DbfPutText(name, g_keys.back().c_str());
    DbfPutDouble(amount, i * 1.25);
    DbfPutDouble(day, 2440588 + i % 20000);
    Check(DbfAppend() == 0, "append");
    DbfUnlock(0);
  }
  Check(DbfClose() == 0, "close");
}

// The library started anew with recordMemory bytes of record buffering, the
// file and its index open as a link opens them.
void Reopen(int recordMemory) {
  DbfEnd();
  Check(DbfInit(1, 1, 12, 1000, recordMemory) == 0, "init");
  DbfSetReadLockMode(2);
  Check(DbfOpen((g_dos + "\\BENCH").c_str()) != kNoSlot, "open");
  Check(NdxOpen((g_dos + "\\BYNAME").c_str()) != kNoSlot, "open index");
  DbfAddFilter(DeletedRecordFilter);
  NdxSelect(kNoSlot);
}

double g_sink = 0;

void LibraryRead(benchmark::State& state, int recordMemory) {
  Reopen(recordMemory);
  DbfFieldRefT id = DbfFieldRef("ID"), name = DbfFieldRef("NAME"), amount = DbfFieldRef("AMOUNT"),
               day = DbfFieldRef("DAY");
  for (auto _ : state) {
    long n = 0;
    char text[32];
    for (int rc = DbfTop(); rc == 0; rc = DbfSkip(1), ++n) {
      int len = DbfGetText(id, text, sizeof text);
      g_sink += DbfTextToDouble(text, len);
      DbfGetText(name, text, sizeof text);
      g_sink += text[1];
      len = DbfGetText(amount, text, sizeof text);
      g_sink += DbfTextToDouble(text, len);
      DbfGetText(day, text, sizeof text);
      g_sink += text[7];
    }
    Check(n == Records(), "library read");
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

void ShapelibRead(benchmark::State& state) {
  DBFHandle h = DBFOpen((g_host + "/BENCH.DBF").c_str(), "rb");
  Check(h != nullptr, "shapelib open");
  for (auto _ : state) {
    int n = DBFGetRecordCount(h);
    for (int i = 0; i < n; ++i) {
      g_sink += DBFReadIntegerAttribute(h, i, 0);
      g_sink += DBFReadStringAttribute(h, i, 1)[1];
      g_sink += DBFReadDoubleAttribute(h, i, 2);
      g_sink += DBFReadStringAttribute(h, i, 3)[7];
    }
    Check(n == Records(), "shapelib read");
  }
  DBFClose(h);
  state.SetItemsProcessed(state.iterations() * Records());
}

void XbaseRead(benchmark::State& state) {
  xbXBase x;
  xbDbf d(&x);
  Check(d.OpenDatabase((g_host + "/BENCH.DBF").c_str()) == XB_NO_ERROR, "xbase open");
  for (auto _ : state) {
    long n = 0;
    char text[32];
    for (xbShort rc = d.GetFirstRecord(); rc == XB_NO_ERROR; rc = d.GetNextRecord(), ++n) {
      d.GetField(static_cast<xbShort>(0), text);
      g_sink += std::atof(text);
      d.GetField(static_cast<xbShort>(1), text);
      g_sink += text[1];
      d.GetField(static_cast<xbShort>(2), text);
      g_sink += std::atof(text);
      d.GetField(static_cast<xbShort>(3), text);
      g_sink += text[7];
    }
    Check(n == Records(), "xbase read");
  }
  d.CloseDatabase();
  state.SetItemsProcessed(state.iterations() * Records());
}

void LibrarySeek(benchmark::State& state) {
  Reopen(0);
  std::vector<int> order(g_keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  DbfFieldRefT name = DbfFieldRef("NAME");
  Slot ix = DbfCurrent()->firstIndex;
  NdxSelect(ix);
  for (auto _ : state) {
    long found = 0;
    char text[32];
    for (int i : order) {
      found += NdxSeekText(g_keys[i].c_str()) <= 1;
      DbfGetText(name, text, sizeof text);
      g_sink += text[2];
    }
    Check(found == Records(), "library seek");
  }
  NdxSelect(kNoSlot);
  state.SetItemsProcessed(state.iterations() * Records());
}

class RatioReporter : public kwbench::MedianReporter {
 public:
  RatioReporter() : MedianReporter(true) {}
  void Finalize() override {
    MedianReporter::Finalize();
    std::printf("\n%d records; library time / peer time (medians):\n", Records());
    for (const char* run : {"LibraryRead", "LibraryReadBuffered"}) {
      std::printf("%-20s against shapelib   %8.2f\n", run, Ratio(run, "ShapelibRead"));
      std::printf("%-20s against libxbase64 %8.2f\n", run, Ratio(run, "XbaseRead"));
    }
    std::printf("%-28s %8.2f us a key (no peer)\n", "seek", Time("LibrarySeek") * 1000.0 / Records());
  }
};

}  // namespace

int main(int argc, char** argv) {
  Make();
  auto reg = [](const char* name, auto fn) {
    auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (Smoke()) b->Iterations(1);
  };
  reg("LibraryRead", [](benchmark::State& s) { LibraryRead(s, 0); });
  reg("LibraryReadBuffered", [](benchmark::State& s) { LibraryRead(s, 32768); });
  reg("ShapelibRead", ShapelibRead);
  reg("XbaseRead", XbaseRead);
  reg("LibrarySeek", LibrarySeek);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  DbfEnd();
  for (const char* f : {"/BENCH.DBF", "/BYNAME.NDX"}) unlink((g_host + f).c_str());
  rmdir(g_host.c_str());
  return g_sink == -1 ? 1 : 0;
}
