// The table engine against SQLite on the same data in one run: keyed inserts
// in ascending and in random order, exact seeks of random keys (with the
// payload read), and a full scan in key order (key and payload of every
// record read on both sides), for tables of 10^4, 10^5 and 5 * 10^5 records
// of a 10-character key and a 90-byte payload. The engine's table has 4-KB
// blocks and a 256-KB cache, saves no change on its own and is saved once at
// the end; SQLite has a WITHOUT ROWID table with a text primary key, 4-KB
// pages, synchronous=OFF, journal_mode=OFF and one transaction (the reads run
// in one read transaction). Every SQLite case runs twice: with SQLite's
// default cache (about 2 MB) and with the engine's 256 KB. Each case has a
// table of its own, so --benchmark_enable_random_interleaving may run them in
// any order. At the end the ratios (engine time / SQLite time, medians of the
// repetitions) under both cache settings and the file bytes per record are
// printed. KW_BENCH_SMOKE=1 runs tiny tables once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/brelvcor.h"
#include "platform/test_env.h"
#include "tests/bench/bench_report.h"

namespace {

bool Smoke() { return std::getenv("KW_BENCH_SMOKE") != nullptr; }

std::vector<int> Sizes() {
  if (Smoke()) return {300};
  return {10000, 100000, 500000};
}

constexpr int kKey = 10;
constexpr int kPayload = 90;

// The same records for both: key number i is "K" and nine digits of a
// scrambled i; the payload is letters that follow from the key.
struct Data {
  std::vector<std::string> keys;     // ascending
  std::vector<int> randomOrder;      // a permutation of 0..n-1
  std::vector<std::string> payloads;
};

const Data& DataFor(int n) {
  static std::map<int, Data> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  Data d;
  for (int i = 0; i < n; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, "K%09u", static_cast<unsigned>((static_cast<std::uint64_t>(i) * 2654435761u) % 1000000007u));
    d.keys.push_back(b);
  }
  std::sort(d.keys.begin(), d.keys.end());
  d.keys.erase(std::unique(d.keys.begin(), d.keys.end()), d.keys.end());
  d.randomOrder.resize(d.keys.size());
  std::iota(d.randomOrder.begin(), d.randomOrder.end(), 0);
  std::mt19937 rng(42);
  std::shuffle(d.randomOrder.begin(), d.randomOrder.end(), rng);
  for (const std::string& k : d.keys) {
    std::string p(kPayload, 'a');
    for (int j = 0; j < kPayload; ++j) p[j] = static_cast<char>('a' + (k[1 + j % 9] + j) % 26);
    d.payloads.push_back(p);
  }
  return cache.emplace(n, std::move(d)).first->second;
}

// A folder of this run's own, so that runs side by side do not meet.
const std::string kDir = "/tmp/kwidxbench" + std::to_string(getpid()) + "/";
const std::string kEngineDir = "Z:\\tmp\\kwidxbench" + std::to_string(getpid()) + "\\";

// A table for each case: A and R for the inserts in ascending and in random
// order, K for the table the reads use.
std::string EngineName(char use, int n) { return use + std::to_string(n); }
std::string EnginePath(char use, int n) { return kEngineDir + EngineName(use, n); }
std::string EngineFile(char use, int n, const char* ext) { return kDir + EngineName(use, n) + ext; }

// SQLite's cache for a case: 0 keeps its default; else the size in KB.
constexpr int kEngineCacheKb = 256;
std::string SqlitePath(char use, int n, int cacheKb) {
  return kDir + use + std::to_string(n) + "c" + std::to_string(cacheKb) + ".sqlite";
}

long FileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// --- the engine ---

struct Engine {
  plat::ScopedTestEnv env;
  Engine() {
    env->UseMemoryProfile();
    // The task id once: natively each query is a system call, where Windows
    // reads it from the thread's own block.
    env->SetTaskId(static_cast<std::uint32_t>(getpid()));
    env->SetProfile("WIN.INI", "Brelvan Engine", "SwapSize", std::to_string(kEngineCacheKb).c_str());
    env->SetProfile("WIN.INI", "Brelvan Engine", "MaxTables", "16");
    mkdir(kDir.c_str(), 0755);
    BVWININIT("Bench", 0);
    BVTBLMAXSIZE(256);  // 4-KB blocks
  }
  ~Engine() { BVEXIT(); }
};

Engine& TheEngine() {
  static Engine e;
  return e;
}

void Check(int rc, const char* what) {
  if (rc) {
    std::fprintf(stderr, "%s: %d\n", what, rc);
    std::abort();
  }
}

// A new empty keyed table: (table, record buffer).
std::pair<std::int16_t, std::int16_t> EngineNew(char use, int n) {
  TheEngine();
  std::string path = EnginePath(use, n);
  const char* names[] = {"Key", "Payload"};
  const char* types[] = {"A10", "A90"};
  Check(BVTBLCREATE(path.c_str(), 2, names, types), "create");
  Check(BVKEYADD(path.c_str(), 1, nullptr, 0), "key");
  std::int16_t t = 0, r = 0;
  Check(BVTBLOPEN(path.c_str(), &t, 0, 0), "open");
  Check(BVRECBUFOPEN(t, &r), "buffer");
  return {t, r};
}

void EngineFill(std::int16_t t, std::int16_t r, const Data& d, bool random) {
  for (std::size_t i = 0; i < d.keys.size(); ++i) {
    std::size_t k = random ? static_cast<std::size_t>(d.randomOrder[i]) : i;
    BVPUTALPHA(r, 1, d.keys[k].c_str());
    BVPUTALPHA(r, 2, d.payloads[k].c_str());
    Check(BVRECAPPEND(t, r), "append");
  }
  Check(BVSAVE(), "save");
}

std::map<int, long> g_engineBytes, g_sqliteBytes;

void EngineInsert(benchmark::State& state, bool random) {
  int n = static_cast<int>(state.range(0));
  const Data& d = DataFor(n);
  char use = random ? 'R' : 'A';
  for (auto _ : state) {
    state.PauseTiming();
    auto [t, r] = EngineNew(use, n);
    state.ResumeTiming();
    EngineFill(t, r, d, random);
    state.PauseTiming();
    BVTBLCLOSE(t);
    g_engineBytes[n] = FileBytes(EngineFile(use, n, ".DB")) + FileBytes(EngineFile(use, n, ".BV"));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.keys.size()));
}

// A table of n records, built once and kept open.
std::pair<std::int16_t, std::int16_t> EngineReady(int n) {
  static std::map<int, std::pair<std::int16_t, std::int16_t>> open;
  auto it = open.find(n);
  if (it != open.end()) return it->second;
  auto tr = EngineNew('K', n);
  EngineFill(tr.first, tr.second, DataFor(n), true);
  return open[n] = tr;
}

void EngineSeek(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const Data& d = DataFor(n);
  auto [t, r] = EngineReady(n);
  std::int16_t got = 0;
  Check(BVRECBUFOPEN(t, &got), "buffer");
  std::size_t i = 0;
  char text[kPayload + 1];
  for (auto _ : state) {
    BVPUTALPHA(r, 1, d.keys[static_cast<std::size_t>(d.randomOrder[i])].c_str());
    Check(BVSRCHKEY(t, r, 1, 0), "seek");
    Check(BVRECGET(t, got), "get");
    BVGETALPHA(got, 2, sizeof text, text);
    benchmark::DoNotOptimize(text[0]);
    i = (i + 1) % d.keys.size();
  }
  BVRECBUFCLOSE(got);
  state.SetItemsProcessed(state.iterations());
}

void EngineScan(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto [t, r] = EngineReady(n);
  char key[kKey + 1], payload[kPayload + 1];
  for (auto _ : state) {
    std::int64_t rows = 0;
    for (int rc = BVRECFIRST(t); rc == 0; rc = BVRECNEXT(t)) {
      Check(BVRECGET(t, r), "get");
      BVGETALPHA(r, 1, sizeof key, key);
      BVGETALPHA(r, 2, sizeof payload, payload);
      benchmark::DoNotOptimize(key[0]);
      benchmark::DoNotOptimize(payload[0]);
      ++rows;
    }
    if (rows != static_cast<std::int64_t>(DataFor(n).keys.size())) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(DataFor(n).keys.size()));
}

// --- SQLite ---

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
    std::abort();
  }
}

sqlite3* SqliteNew(char use, int n, int cacheKb) {
  mkdir(kDir.c_str(), 0755);
  std::string path = SqlitePath(use, n, cacheKb);
  unlink(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  Exec(db, "PRAGMA page_size=4096");
  if (cacheKb) Exec(db, ("PRAGMA cache_size=-" + std::to_string(cacheKb)).c_str());
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db, "PRAGMA journal_mode=OFF");
  Exec(db, "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID");
  return db;
}

void SqliteFill(sqlite3* db, const Data& d, bool random) {
  Exec(db, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &ins, nullptr);
  for (std::size_t i = 0; i < d.keys.size(); ++i) {
    std::size_t k = random ? static_cast<std::size_t>(d.randomOrder[i]) : i;
    sqlite3_bind_text(ins, 1, d.keys[k].data(), kKey, SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, d.payloads[k].data(), kPayload, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(db, "COMMIT");
}

void SqliteInsert(benchmark::State& state, bool random, int cacheKb) {
  int n = static_cast<int>(state.range(0));
  const Data& d = DataFor(n);
  char use = random ? 'R' : 'A';
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = SqliteNew(use, n, cacheKb);
    state.ResumeTiming();
    SqliteFill(db, d, random);
    state.PauseTiming();
    sqlite3_close(db);
    g_sqliteBytes[n] = FileBytes(SqlitePath(use, n, cacheKb));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.keys.size()));
}

// A table of n records, built once and kept open, with a read transaction
// open over the seeks and the scans (SQLite runs everything in one transaction).
std::map<std::pair<int, int>, sqlite3*> g_sqliteOpen;

sqlite3* SqliteReady(int n, int cacheKb) {
  auto it = g_sqliteOpen.find({n, cacheKb});
  if (it != g_sqliteOpen.end()) return it->second;
  sqlite3* db = SqliteNew('K', n, cacheKb);
  SqliteFill(db, DataFor(n), true);
  Exec(db, "BEGIN");
  return g_sqliteOpen[{n, cacheKb}] = db;
}

void SqliteSeek(benchmark::State& state, int cacheKb) {
  int n = static_cast<int>(state.range(0));
  const Data& d = DataFor(n);
  sqlite3* db = SqliteReady(n, cacheKb);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &q, nullptr);
  std::size_t i = 0;
  char text[kPayload + 1];
  for (auto _ : state) {
    const std::string& k = d.keys[static_cast<std::size_t>(d.randomOrder[i])];
    sqlite3_bind_text(q, 1, k.data(), kKey, SQLITE_STATIC);
    if (sqlite3_step(q) != SQLITE_ROW) std::abort();
    std::memcpy(text, sqlite3_column_text(q, 0), kPayload);
    benchmark::DoNotOptimize(text[0]);
    sqlite3_reset(q);
    i = (i + 1) % d.keys.size();
  }
  sqlite3_finalize(q);
  state.SetItemsProcessed(state.iterations());
}

void SqliteScan(benchmark::State& state, int cacheKb) {
  int n = static_cast<int>(state.range(0));
  sqlite3* db = SqliteReady(n, cacheKb);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &q, nullptr);
  // Both fields, as the engine's scan reads them.
  char key[kKey + 1], payload[kPayload + 1];
  for (auto _ : state) {
    std::int64_t rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      std::memcpy(key, sqlite3_column_text(q, 0), kKey);
      std::memcpy(payload, sqlite3_column_text(q, 1), kPayload);
      benchmark::DoNotOptimize(key[0]);
      benchmark::DoNotOptimize(payload[0]);
      ++rows;
    }
    sqlite3_reset(q);
    if (rows != static_cast<std::int64_t>(DataFor(n).keys.size())) std::abort();
  }
  sqlite3_finalize(q);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(DataFor(n).keys.size()));
}

const char* const kOps[] = {"InsertAscending", "InsertRandom", "Seek", "Scan"};
// SQLite's two cache settings: the name's suffix and the size (0: its default).
const std::pair<const char*, int> kCaches[] = {{"", 0}, {"256K", kEngineCacheKb}};

class RatioReporter : public kwbench::MedianReporter {
 public:
  RatioReporter() : MedianReporter(true) {}
  void Finalize() override {
    MedianReporter::Finalize();
    std::printf("\n%-22s %14s %14s\n", "engine / SQLite", "SQLite cache", "256-KB cache");
    std::printf("%-22s %14s %14s\n", "(medians)", "(its default)", "(the engine's)");
    for (int n : Sizes())
      for (const char* op : kOps) {
        std::string suffix = "/" + std::to_string(n);
        double r[2];
        for (int c = 0; c < 2; ++c)
          r[c] = Ratio("Engine" + std::string(op) + suffix, "Sqlite" + std::string(op) + kCaches[c].first + suffix);
        if (r[0] > 0 && r[1] > 0) std::printf("%-22s %14.2f %14.2f\n", (op + suffix).c_str(), r[0], r[1]);
      }
    std::printf("\n%-10s %16s %16s\n", "records", "engine B/record", "SQLite B/record");
    for (int n : Sizes()) {
      double records = static_cast<double>(DataFor(n).keys.size());
      if (g_engineBytes[n] && g_sqliteBytes[n])
        std::printf("%-10d %16.1f %16.1f\n", n, g_engineBytes[n] / records, g_sqliteBytes[n] / records);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (int n : Sizes()) {
    auto reg = [&](const std::string& name, auto fn) {
      auto* b = benchmark::RegisterBenchmark(name.c_str(), fn)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
      if (Smoke()) b->Iterations(1);
      return b;
    };
    reg("EngineInsertAscending", [](benchmark::State& s) { EngineInsert(s, false); });
    reg("EngineInsertRandom", [](benchmark::State& s) { EngineInsert(s, true); });
    auto* seek = reg("EngineSeek", EngineSeek);
    if (!Smoke()) seek->Unit(benchmark::kMicrosecond);
    reg("EngineScan", EngineScan);
    for (auto [suffix, kb] : kCaches) {
      int cacheKb = kb;
      std::string c = suffix;
      reg("SqliteInsertAscending" + c, [cacheKb](benchmark::State& s) { SqliteInsert(s, false, cacheKb); });
      reg("SqliteInsertRandom" + c, [cacheKb](benchmark::State& s) { SqliteInsert(s, true, cacheKb); });
      auto* b = reg("SqliteSeek" + c, [cacheKb](benchmark::State& s) { SqliteSeek(s, cacheKb); });
      if (!Smoke()) b->Unit(benchmark::kMicrosecond);
      reg("SqliteScan" + c, [cacheKb](benchmark::State& s) { SqliteScan(s, cacheKb); });
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (auto& [key, db] : g_sqliteOpen) {
    Exec(db, "COMMIT");
    sqlite3_close(db);
  }
  BVEXIT();
  for (int n : Sizes())
    for (char use : {'A', 'R', 'K'}) {
      for (auto [suffix, kb] : kCaches) unlink(SqlitePath(use, n, kb).c_str());
      unlink(EngineFile(use, n, ".DB").c_str());
      unlink(EngineFile(use, n, ".BV").c_str());
    }
  rmdir(kDir.c_str());
  return 0;
}
