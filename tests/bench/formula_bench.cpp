// Evaluations per second of typical conclusions (arithmetic over five fields,
// @IF with comparisons, @SUM of 14 fields, a concatenation with @MID and
// @UPPER) and compiles per second of a 4096-character formula, beside Lua 5.4
// embedded in the same process running the same expressions on globals:
// each Lua expression is compiled once into a function that is called per
// evaluation, as our compiled code is run per evaluation. Lua's @IF is a Lua
// function of three arguments (both branches computed, as ours are), its sum
// is the 13 additions, its @MID and @UPPER are string.sub and string.upper.
// Before the runs, each case's result is compared between the two (numbers
// to 12 digits: ours are exact decimals, Lua's doubles).
//
// Two floors run beside them: the same arithmetic done directly with the
// decimal package and std::string, and the scan of the long formula alone.
// At the end the ratios (medians of the repetitions) and the moniker heap's
// high-water mark over the whole run are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "model/decimal/decimal.h"
#include "model/decimal/decimal_text.h"
#include "model/formula/bytecode.h"
#include "model/formula/compiler.h"
#include "model/formula/evaluator.h"
#include "model/formula/scanner.h"
#include "model/values/value.h"
#include "tests/bench/bench_report.h"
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
  for (unsigned i = 0; i < 4; ++i) segments += kw::MonikerSegmentOf(i).cbSize;
  g_segmentHigh = std::max(g_segmentHigh, segments);
}

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail);
  std::abort();
}

Decimal Dec(const char* text) {
  Decimal d;
  kw::DecFromString(&d, text);
  return d;
}

// The fields, the same in both: numbers and texts.
struct Global {
  const char* name;
  const char* value;
  bool text;
};
const Global kGlobals[] = {
    {"Price", "129.95", false}, {"Qty", "12", false},          {"Rate", "7.5", false},
    {"Discount", "15.50", false}, {"Name", "Widget", true},    {"Code", "XK-2231-B", true},
    {"City", "springfield", true},
};

void SetUpFields() {
  static bool done = false;
  if (done) return;
  done = true;
  kwtest::FormulaEngineStart();
  auto set = [](const char* field, const char* text, bool isText) {
    Decimal d = Dec(text);
    FakeFields::SetValue(FakeFields::Field(field), isText ? kw::ValueFromString(text) : kw::ValueFromDecimal(&d));
  };
  for (const Global& g : kGlobals) set(g.name, g.value, g.text);
  for (int i = 1; i <= 14; ++i)
    set(("A" + std::to_string(i)).c_str(), (std::to_string(i) + ".25").c_str(), false);
}

// ---- Lua ---------------------------------------------------------------------

// The @functions the Lua texts call, written in Lua.
const char kLuaPrelude[] =
    "function IF(c, a, b) if c then return a else return b end end\n"
    "function SUM(...) local s = 0 for _, x in ipairs({...}) do s = s + x end return s end\n"
    "function LENGTH(s) return #s end\n"
    "function MID(s, start, n) return string.sub(s, start + 1, start + n) end\n";

lua_State* Lua() {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    if (luaL_dostring(s, kLuaPrelude) != LUA_OK) Fail("Lua prelude", lua_tostring(s, -1));
    for (const Global& g : kGlobals) {
      if (g.text)
        lua_pushstring(s, g.value);
      else
        lua_pushnumber(s, std::strtod(g.value, nullptr));
      lua_setglobal(s, g.name);
    }
    for (int i = 1; i <= 14; ++i) {
      lua_pushnumber(s, i + 0.25);
      lua_setglobal(s, ("A" + std::to_string(i)).c_str());
    }
    return s;
  }();
  return L;
}

// "return text" compiled into a function kept in the registry.
int LuaCompile(const std::string& text) {
  lua_State* L = Lua();
  std::string chunk = "return " + text;
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "formula") != LUA_OK) Fail("Lua compile", lua_tostring(L, -1));
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Calls the function; its result is left on the stack.
void LuaRun(int ref) {
  lua_State* L = Lua();
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (lua_pcall(L, 0, 1, 0) != LUA_OK) Fail("Lua run", lua_tostring(L, -1));
}

// ---- the cases -----------------------------------------------------------------

struct Case {
  const char* name;
  const char* formula;
  const char* lua;
};
const Case kCases[] = {
    {"Arithmetic", "+Price*Qty*(1+Rate%)-Discount", "Price*Qty*(1+Rate/100)-Discount"},
    {"If", "@IF(Price*Qty>1000,Price*Qty*0.9,@IF(Qty>=10,Price*Qty*0.95,Price*Qty))",
     "IF(Price*Qty>1000,Price*Qty*0.9,IF(Qty>=10,Price*Qty*0.95,Price*Qty))"},
    {"Sum14", "@SUM(A1,A2,A3,A4,A5,A6,A7,A8,A9,A10,A11,A12,A13,A14)",
     "A1+A2+A3+A4+A5+A6+A7+A8+A9+A10+A11+A12+A13+A14"},
    {"TextMid", "+Name&\" \"&@MID(Code,3,4)&\"-\"&@UPPER(City)",
     "Name..\" \"..string.sub(Code,4,7)..\"-\"..string.upper(City)"},
};

// A numeric formula of about 4096 characters: arithmetic over fields,
// comparisons and calls, the same piece repeated in both languages (% binds
// tighter than / in ours).
const char kPiece[] = "+Price*(Qty-2)/4%-@SUM(A1,A2,3.5)+@IF(Qty>=10,Rate,Discount)*@LENGTH(@MID(Name,1,2))";
const char kLuaPiece[] = "+Price*(Qty-2)/(4/100)-SUM(A1,A2,3.5)+IF(Qty>=10,Rate,Discount)*LENGTH(MID(Name,1,2))";

// The formula of 4096 characters, or its Lua twin.
std::string LongFormula(bool lua = false) {
  std::string s = "1";
  const std::size_t piece = std::strlen(kPiece);
  for (std::size_t n = 1; n + piece <= 4096; n += piece) s += lua ? kLuaPiece : kPiece;
  std::size_t n = 1 + (4095 / piece) * piece;
  for (; n + 2 <= 4096; n += 2) s += "+1";
  if (n < 4096) s += "0";
  return s;
}

// The value of our result as text, numbers with every place.
std::string OurResult(Moniker v) {
  if (!v) return "(blank)";
  if (kw::ValueTagOf(v) == kw::kTagText) return kw::ValueTextOf(v);
  Decimal d;
  if (!kw::ValueGetDecimal(v, &d)) return "(not a number)";
  char buf[kw::kDecTextSize];
  kw::DecToString(buf, &d);
  return buf;
}

// Aborts unless ours (code) and Lua's (ref) give the same result.
void CompareResults(const char* name, Moniker code, int ref) {
  Moniker v = kw::EvaluateConclusion(code);
  std::string ours = OurResult(v);
  kw::ValueFree(v);
  LuaRun(ref);
  lua_State* L = Lua();
  bool same;
  std::string theirs;
  if (lua_type(L, -1) == LUA_TNUMBER) {
    double x = lua_tonumber(L, -1), y = std::strtod(ours.c_str(), nullptr);
    theirs = std::to_string(x);
    same = std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), 1.0);
  } else {
    theirs = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(none)";
    same = theirs == ours;
  }
  lua_settop(L, 0);
  if (!same) Fail(name, (ours + " against Lua's " + theirs).c_str());
}

Moniker Compile(const char* text) {
  std::uint16_t error = 0;
  Moniker code = kw::CompileFormula(text, &error);
  if (!code) Fail("does not compile", text);
  return code;
}

// Runs one compiled conclusion per iteration.
void Evaluate(benchmark::State& state, const Case& c) {
  SetUpFields();
  Moniker code = Compile(c.formula);
  for (auto _ : state) {
    Moniker v = kw::EvaluateConclusion(code);
    NoteHeap();
    benchmark::DoNotOptimize(v);
    kw::ValueFree(v);
  }
  kw::BytecodeFree(code);
  state.SetItemsProcessed(state.iterations());
}

void LuaEvaluate(benchmark::State& state, const Case& c) {
  int ref = LuaCompile(c.lua);
  lua_State* L = Lua();
  for (auto _ : state) {
    LuaRun(ref);
    if (lua_type(L, -1) == LUA_TNUMBER)
      benchmark::DoNotOptimize(lua_tonumber(L, -1));
    else
      benchmark::DoNotOptimize(lua_tostring(L, -1));
    lua_settop(L, 0);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  state.SetItemsProcessed(state.iterations());
}

// ---- the floors: the same arithmetic done directly -----------------------------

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

void DirectSum14(benchmark::State& state) {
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

void DirectTextMid(benchmark::State& state) {
  std::string name = "Widget", code = "XK-2231-B", city = "springfield";
  for (auto _ : state) {
    std::string upper = city;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string r = name + " " + code.substr(3, 4) + "-" + upper;
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

// ---- the compile ---------------------------------------------------------------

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

void LuaCompile4096(benchmark::State& state) {
  lua_State* L = Lua();
  std::string chunk = "return " + LongFormula(true);
  for (auto _ : state) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "formula") != LUA_OK) {
      state.SkipWithError("does not compile");
      return;
    }
    lua_settop(L, 0);
  }
  state.SetItemsProcessed(state.iterations());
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

// Every case gives the same result in both before anything is timed.
void CompareAll() {
  SetUpFields();
  for (const Case& c : kCases) {
    Moniker code = Compile(c.formula);
    int ref = LuaCompile(c.lua);
    CompareResults(c.name, code, ref);
    kw::BytecodeFree(code);
    luaL_unref(Lua(), LUA_REGISTRYINDEX, ref);
  }
  std::string text = LongFormula();
  Moniker code = Compile(text.c_str());
  int ref = LuaCompile(LongFormula(true));
  CompareResults("Long formula", code, ref);
  kw::BytecodeFree(code);
  luaL_unref(Lua(), LUA_REGISTRYINDEX, ref);
}

class RatioReporter : public kwbench::MedianReporter {
 public:
  void Finalize() override {
    MedianReporter::Finalize();
    std::printf("\n%-16s %12s %12s %8s %8s   (medians; ours exact decimal, Lua doubles)\n", "benchmark",
                "ours/s", "Lua/s", "/Lua", "/floor");
    for (const Case& c : kCases) Print(std::string("Eval") + c.name, std::string("Direct") + c.name);
    Print("Compile4096", "Scan4096");
    std::printf("\nmoniker heap high-water: %ld bytes in use, %zu bytes of segments\n",
                static_cast<long>(g_usageHigh), g_segmentHigh);
  }

 private:
  void Print(const std::string& ours, const std::string& floor) {
    std::string lua = "Lua" + ours;
    double t = Time(ours), l = Time(lua);
    if (t <= 0 || l <= 0) return;
    std::printf("%-16s %12.0f %12.0f %8.2f %8.2f\n", ours.c_str(), 1e9 / t, 1e9 / l, t / l, Ratio(ours, floor));
  }
};

}  // namespace

int main(int argc, char** argv) {
  CompareAll();
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("Eval") + c.name).c_str(), Evaluate, c);
    benchmark::RegisterBenchmark((std::string("LuaEval") + c.name).c_str(), LuaEvaluate, c);
  }
  benchmark::RegisterBenchmark("DirectArithmetic", DirectArithmetic);
  benchmark::RegisterBenchmark("DirectIf", DirectIf);
  benchmark::RegisterBenchmark("DirectSum14", DirectSum14);
  benchmark::RegisterBenchmark("DirectTextMid", DirectTextMid);
  benchmark::RegisterBenchmark("Compile4096", Compile4096);
  benchmark::RegisterBenchmark("LuaCompile4096", LuaCompile4096);
  benchmark::RegisterBenchmark("Scan4096", Scan4096);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
