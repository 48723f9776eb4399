// The tree window on a tree of 5,000 nodes (each node's parent is node i/3,
// so eight levels; every node but the root has a condition): its layout (the
// extent walk that runs at every open, edit, zoom and scroll), a full repaint
// with every node in view, and one edit of the Tree tool (Cut of a leaf and
// its Undo, each with its re-layout). Each runs beside a reference in the
// same process: the same step on a tree of 500 nodes of the same shape. Work
// linear in the tree shows ratios near 10.
// KW_BENCH_SMOKE=1 makes the trees tiny (a smoke run in CI).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "desktop/shell_state.h"
#include "desktop/tree_canvas.h"
#include "desktop/tree_layout.h"
#include "desktop/tree_paint.h"
#include "desktop/tree_tool.h"
#include "desktop/tree_view.h"
#include "model/formula/compiler.h"
#include "model/app/field.h"
#include "model/formula/functions.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "tests/desktop/fake_windows.h"

namespace {

using namespace kw;

bool Smoke() {
  const char* s = std::getenv("KW_BENCH_SMOKE");
  return s && *s && *s != '0';
}

// Counts what would be drawn.
class CountingCanvas : public kwtest::FixedText<TreeCanvas> {
 public:
  long shapes = 0;
  void BeginTreePaint(const TreeMapping&, int) override {}
  void SetOrigin(int, int) override {}
  void SetNodePen(bool) override {}
  void SelectPen(TreePen) override {}
  void SelectBrush(TreeBrush) override {}
  void Rect(int, int, int, int) override { ++shapes; }
  void Polygon(const TreePoint*, int) override { ++shapes; }
  void Polyline(const TreePoint*, int) override { ++shapes; }
  void RoundRect(int, int, int, int, int, int) override { ++shapes; }
  void TextExtentPixels(const char* text, int count, int* w, int* h) override {
    *w = TextWidth(text, count);
    *h = height;
  }
};

struct Tree {
  Moniker goal = 0, root = 0;
};

Tree Make(const char* goalName, int nodes) {
  Tree t;
  t.goal = FieldCreate(goalName);
  std::vector<Moniker> all;
  std::uint16_t error = 0;
  for (int i = 0; i < nodes; ++i) {
    const Moniker condition = i ? CompileCondition("1", &error) : 0;
    const Moniker n = TreeNodeCreate(kTreeBranch, condition, 0, 0);
    if (i) {
      const Moniker parent = all[(i - 1) / 3];
      Moniker c = TreeNodePtr(parent)->mkFirstChild;
      if (!c) {
        TreeNodePtr(parent)->mkFirstChild = n;
      } else {
        while (TreeNodePtr(c)->mkNextSibling) c = TreeNodePtr(c)->mkNextSibling;
        TreeNodePtr(c)->mkNextSibling = n;
      }
    }
    all.push_back(n);
  }
  t.root = all[0];
  FieldSetTree(t.goal, t.root);
  return t;
}

std::map<std::string, Tree> g_trees;

// The last node in pre-order: the last child of the last child, down to a leaf.
Moniker LastNode(Moniker root) {
  Moniker n = root;
  for (;;) {
    Moniker c = TreeNodePtr(n)->mkFirstChild;
    if (!c) return n;
    while (TreeNodePtr(c)->mkNextSibling) c = TreeNodePtr(c)->mkNextSibling;
    n = c;
  }
}

void View(const Tree& t) {
  TreeView& v = gTreeView;
  v.wMode = kTreeToolMode;
  v.mkField = t.goal;
  v.mkRoot = t.root;
  v.mkCurrent = t.root;
  v.nScale = 24;
  v.nFirstColumn = v.nFirstRow = 0;
  v.nColumns = 24;
  v.nRows = 1 << 20;  // every row in view
}

void Layout(benchmark::State& state, const char* tree) {
  View(g_trees[tree]);
  for (auto _ : state) ComputeTreeExtent();
  state.SetItemsProcessed(state.iterations());
}

void Repaint(benchmark::State& state, const char* tree) {
  View(g_trees[tree]);
  long shapes = 0;
  for (auto _ : state) {
    CountingCanvas canvas;
    const TreeMapping m = TreeMapping::For(24, 1024, 768);
    gTreeView.nLabelHeight = 100;
    PaintTreeNodes(canvas, m, gTreeView.mkRoot, 0, -1, -1, false);
    shapes = canvas.shapes;
  }
  state.counters["shapes"] = static_cast<double>(shapes);
  state.SetItemsProcessed(state.iterations());
}

void Edit(benchmark::State& state, const char* tree) {
  const Tree& t = g_trees[tree];
  View(t);
  // Undo puts a copy back: the last node is found anew at each run.
  gTreeView.mkCurrent = LastNode(t.root);
  for (auto _ : state) {
    TreeCmdCut();
    TreeCmdUndo();
  }
  state.SetItemsProcessed(state.iterations());
}

const char* kPairs[][2] = {{"Layout", "LayoutRef"}, {"Repaint", "RepaintRef"}, {"Edit", "EditRef"}};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %14s %14s %10s\n", "benchmark", "per second", "reference/s", "ratio");
    for (auto& p : kPairs) {
      const double t = times_[p[0]], r = times_[p[1]];
      if (t <= 0 || r <= 0) continue;
      std::printf("%-10s %14.0f %14.0f %10.2f\n", p[0], 1e9 / t, 1e9 / r, t / r);
    }
    std::printf("\ntrees of %u and %u nodes\n", TreeNodeCount(g_trees["large"].root), TreeNodeCount(g_trees["small"].root));
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  MonikerLockAll();
  if (!StringsInit()) std::abort();
  NameTableInit();
  FunctionsConnect();
  FieldConnectFormula();
  kwtest::FakeWindowLayer layer;
  layer.log = false;
  SetWindowLayer(&layer);
  const bool smoke = Smoke();
  g_trees["large"] = Make("Large", smoke ? 50 : 5000);
  g_trees["small"] = Make("Small", smoke ? 5 : 500);
  benchmark::RegisterBenchmark("LayoutRef", [](benchmark::State& s) { Layout(s, "small"); });
  benchmark::RegisterBenchmark("RepaintRef", [](benchmark::State& s) { Repaint(s, "small"); });
  benchmark::RegisterBenchmark("EditRef", [](benchmark::State& s) { Edit(s, "small"); });
  benchmark::RegisterBenchmark("Layout", [](benchmark::State& s) { Layout(s, "large"); });
  benchmark::RegisterBenchmark("Repaint", [](benchmark::State& s) { Repaint(s, "large"); });
  benchmark::RegisterBenchmark("Edit", [](benchmark::State& s) { Edit(s, "large"); });
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
