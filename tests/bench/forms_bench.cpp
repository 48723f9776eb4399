// The editing cycle on a large generated application (50 forms, 1,000
// fields, decision trees of 2,000 nodes in all: as large as the moniker
// heap's four segments hold with room to edit): Tab to the next editor,
// Enter with a goal-seeking step, and a full repaint of a form of 300
// objects; over the recording window layer and canvas of the desktop tests.
// Each runs beside a reference in the same process: the same step on the
// same form in an application of that form alone (Tab, Enter), and the
// repaint of a form of 30 objects. A cycle that stays linear in its own work
// (no walk of every field for a keystroke) shows a ratio near 1 for Tab and
// Enter whatever the application's size, and near 10 for the repaint.
// KW_BENCH_SMOKE=1 makes both applications tiny (a smoke run in CI).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/form_paint.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/shell_state.h"
#include "model/formula/compiler.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/formula/functions.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "tests/bench/bench_report.h"
#include "tests/desktop/fake_windows.h"

namespace {

using namespace kw;

bool Smoke() {
  const char* s = std::getenv("KW_BENCH_SMOKE");
  return s && *s && *s != '0';
}

Moniker Code(const char* text, bool condition) {
  std::uint16_t error = 0;
  Moniker code = condition ? CompileCondition(text, &error) : CompileFormula(text, &error);
  if (!code) std::abort();
  return code;
}

Moniker FieldNamed(const std::string& name) {
  return static_cast<Moniker>(NameEntryPtr(NameFind(name.c_str(), NameKindField))->wValue);
}

// One application. Its first form, "Edit", is the same in every
// application: ten inputs X0 to X9 and twenty texts and boxes. Further forms
// hold the other inputs; the second of them also texts, boxes and lines up
// to `objects` objects. Goal trees: each a chain of ten branch nodes asking
// ten inputs in turn ("=1" concludes, Otherwise goes one level deeper, the
// last level concludes Otherwise too); the first asks X0 to X9.
struct AppShape {
  int forms, fields, nodes, objects;
};

constexpr int kLevels = 10;
constexpr int kEditInputs = 10;

struct Generated {
  Moniker edit = 0;     // the form of the Tab and Enter steps
  Moniker crowded = 0;  // the form of `objects` objects
};

void AddDecorations(Moniker form, int from, int to) {
  for (int i = from; i < to; ++i) {
    switch (i % 3) {
      case 0:
        FormAddText(form, "A label of some length, wrapped", 60 + i % 20, 1 + i % 55, 25, 2);
        break;
      case 1:
        FormAddBox(form, 1 + i % 80, 1 + i % 50, 6, 3, static_cast<unsigned>(i % 14));
        break;
      default:
        FormAddLine(form, 1 + i % 80, 1 + i % 50, 10 + i % 80, 3 + i % 50);
        break;
    }
  }
}

Generated Generate(const AppShape& shape) {
  Generated g;
  std::vector<Moniker> forms;
  for (int f = 0; f < shape.forms; ++f) {
    Moniker form = FormCreate(f ? ("Form " + std::to_string(f)).c_str() : "Edit");
    FormSetSize(form, 90, 60);
    forms.push_back(form);
  }
  g.edit = forms[0];
  for (int i = 0; i < kEditInputs; ++i)
    FormAddField(g.edit, FieldCreate(("X" + std::to_string(i)).c_str()), 2, 2 + i, 28, 1);
  AddDecorations(g.edit, 0, 20);
  const int others = std::max(1, shape.forms - 1);
  const int perForm = (shape.fields - kEditInputs + others - 1) / others;
  for (int i = kEditInputs; i < shape.fields; ++i) {
    const int at = (i - kEditInputs) % perForm;
    Moniker form = forms[std::min<std::size_t>(forms.size() - 1, 1 + (i - kEditInputs) / perForm)];
    FormAddField(form, FieldCreate(("X" + std::to_string(i)).c_str()), 2 + (at % 3) * 29, 2 + at / 3, 28, 1);
  }
  const int trees = std::max(1, shape.nodes / (2 * kLevels + 1));
  int input = 0;
  for (int t = 0; t < trees; ++t) {
    Moniker goal = FieldCreate(("Goal " + std::to_string(t)).c_str());
    std::vector<Moniker> branches;
    for (int level = 0; level < kLevels; ++level) {
      Moniker branch = TreeNodeCreate(kTreeBranch, level ? Code("Otherwise", true) : 0, 0,
                                      FieldNamed("X" + std::to_string(input++ % shape.fields)));
      Moniker yes = TreeNodeCreate(kTreeConclusion, Code("=1", true), Code("1", false), goal);
      TreeNodePtr(branch)->mkFirstChild = yes;
      if (!branches.empty()) TreeNodePtr(TreeNodePtr(branches.back())->mkFirstChild)->mkNextSibling = branch;
      branches.push_back(branch);
    }
    TreeNodePtr(TreeNodePtr(branches.back())->mkFirstChild)->mkNextSibling =
        TreeNodeCreate(kTreeConclusion, Code("Otherwise", true), Code("2", false), goal);
    for (Moniker b : branches) TreeNodeRegisterConditions(b);
    FieldSetTree(goal, branches.front());
  }
  g.crowded = forms.size() > 1 ? forms[1] : g.edit;
  int objects = 0;
  const Moniker ring = FormPtr(g.crowded)->mkObjects;
  for (Moniker o = MonikerListFirst(&ring); o; o = MonikerListNext(&ring, o)) ++objects;
  AddDecorations(g.crowded, objects, std::max(objects, shape.objects));
  return g;
}

kwtest::FakeWindowLayer* g_layer = nullptr;

void Start() {
  MonikerLockAll();
  if (!StringsInit()) std::abort();
  NameTableInit();
  FunctionsConnect();
  FieldConnectFormula();
  gShell.bMainActive = true;
  g_layer = new kwtest::FakeWindowLayer;
  g_layer->log = false;
  g_layer->dropClosed = true;
  g_layer->mainWidth = 1024;
  g_layer->mainHeight = 768;
  SetWindowLayer(g_layer);
  InstallFormDesktop();
  MakeDefaultFont();
  ScratchpadCreated();
}

// The application in force: the large one, or the small one of the references.
enum class App { kNone, kSmall, kLarge };
App g_app = App::kNone;
Generated g_forms;
std::int32_t g_heapInUse = 0;  // by the application last made

void Use(App app) {
  if (g_app == app) return;
  NewApplication();
  const bool smoke = Smoke();
  const AppShape shape = app == App::kSmall ? AppShape{1, 10, 21, 30}
                         : smoke            ? AppShape{5, 200, 500, 300}
                                            : AppShape{50, 1000, 2000, 300};
  g_forms = Generate(shape);
  g_heapInUse = MemoryUsage().lMonikerUsage;
  ShowOpenedApplication();
  g_app = app;
}

void TypeIntoEditor(const char* text) {
  if (WinHandle c = g_layer->Control()) g_layer->Of(c).text = text;
}

// Tab through the first form's editors; nothing typed, nothing stored.
void TabOn(benchmark::State& state, App app) {
  Use(app);
  GoToField("X0");
  for (auto _ : state) EndFieldEdit(kEndTab, false);
  state.SetItemsProcessed(state.iterations());
}
void TabLarge(benchmark::State& state) { TabOn(state, App::kLarge); }
void TabSmall(benchmark::State& state) { TabOn(state, App::kSmall); }

// An answer and Enter on a goal tree's first input, alternately concluding
// the goal and sending the question one level deeper.
void EnterOn(benchmark::State& state, App app) {
  Use(app);
  int i = 0;
  for (auto _ : state) {
    GoToField("X0");
    TypeIntoEditor(++i % 2 ? "1" : "7");
    EndFieldEdit(kEndEnter, false);
  }
  state.SetItemsProcessed(state.iterations());
}
void EnterLarge(benchmark::State& state) { EnterOn(state, App::kLarge); }
void EnterSmall(benchmark::State& state) { EnterOn(state, App::kSmall); }

void RepaintOf(benchmark::State& state, App app) {
  Use(app);
  for (auto _ : state) {
    kwtest::FakeCanvas canvas;
    PaintForm(canvas, g_forms.crowded);
    benchmark::DoNotOptimize(canvas.ops.size());
  }
  state.SetItemsProcessed(state.iterations());
}
void Repaint300(benchmark::State& state) { RepaintOf(state, App::kLarge); }
void Repaint30(benchmark::State& state) { RepaintOf(state, App::kSmall); }

const char* kPairs[][2] = {{"Tab", "TabSmall"}, {"Enter", "EnterSmall"}, {"Repaint300", "Repaint30"}};

class RatioReporter : public kwbench::MedianReporter {
 public:
  void Finalize() override {
    MedianReporter::Finalize();
    std::printf("\n%-12s %14s %14s %10s   (medians)\n", "benchmark", "per second", "reference/s", "ratio");
    for (auto& p : kPairs) {
      const double t = Time(p[0]), r = Time(p[1]);
      if (t <= 0 || r <= 0) continue;
      std::printf("%-12s %14.0f %14.0f %10.2f\n", p[0], 1e9 / t, 1e9 / r, t / r);
    }
    std::printf("\n%u forms, %u fields, %u tree nodes: %ld bytes of the moniker heap\n", FormCount(), FieldCount(),
                TreeNodeCountAll(), static_cast<long>(g_heapInUse));
  }
};

}  // namespace

int main(int argc, char** argv) {
  Start();
  // The references first, on the small application; then the large one.
  benchmark::RegisterBenchmark("TabSmall", TabSmall);
  benchmark::RegisterBenchmark("EnterSmall", EnterSmall);
  benchmark::RegisterBenchmark("Repaint30", Repaint30);
  benchmark::RegisterBenchmark("Tab", TabLarge);
  benchmark::RegisterBenchmark("Enter", EnterLarge);
  benchmark::RegisterBenchmark("Repaint300", Repaint300);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
