// The tree window's portable core: where nodes stand (a table of tree
// shapes, 300 deep and 300 wide among them), scrolling and the selection,
// the painter's rules, and the Tree tool's surgery with an invariant check
// of the fields' node lists after every command and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/form_windows.h"
#include "desktop/formula_insert.h"
#include "desktop/forms_run.h"
#include "desktop/shell_state.h"
#include "desktop/tree_canvas.h"
#include "desktop/tree_layout.h"
#include "desktop/tree_paint.h"
#include "desktop/tree_tool.h"
#include "desktop/tree_view.h"
#include "model/app/app_file.h"
#include "model/formula/compiler.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/app/form_desktop.h"
#include "model/formula/function_table.h"
#include "model/intl/intl.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/formula/unparser.h"
#include "model/values/value.h"
#include "tests/desktop/desktop_fixture.h"

namespace kwtest {
namespace {

using namespace kw;

// ---------------------------------------------------------------- layout

// A tree from the depths of its nodes in pre-order (branch nodes asking no
// field: the layout looks at the shape only). Returns the nodes in order.
std::vector<Moniker> BuildShape(const std::vector<int>& depths) {
  std::vector<Moniker> nodes, lastAt(depths.size() + 1, 0);
  for (std::size_t i = 0; i < depths.size(); ++i) {
    const int d = depths[i];
    const Moniker n = TreeNodeCreate(kTreeBranch, 0, 0, 0);
    if (d > 0) {
      const Moniker parent = lastAt[d - 1];
      // The last child of the parent so far gets the new node as sibling.
      Moniker c = TreeNodePtr(parent)->mkFirstChild;
      if (!c) {
        TreeNodePtr(parent)->mkFirstChild = n;
      } else {
        while (TreeNodePtr(c)->mkNextSibling) c = TreeNodePtr(c)->mkNextSibling;
        TreeNodePtr(c)->mkNextSibling = n;
      }
    }
    lastAt[d] = n;
    nodes.push_back(n);
  }
  return nodes;
}

struct Cell {
  int column, row;
  bool operator==(const Cell&) const = default;
};

std::vector<int> Repeat(int n, int first, int step) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(first + i * step);
  return v;
}

class TreeLayoutTest : public LockedModelTest {};

TEST_F(TreeLayoutTest, CellsOfTreeShapes) {
  struct Case {
    const char* name;
    std::vector<int> depths;
    int limit;
    // column and row of each node shown under the limit, -1 row: not shown
    std::vector<Cell> cells;
    int maxColumn, maxRow;
  };
  std::vector<Case> cases = {
      {"root alone", {0}, kTreeNoLimit, {{0, 0}}, 0, 0},
      {"chain", {0, 1, 2}, kTreeNoLimit, {{0, 0}, {1, 0}, {2, 0}}, 2, 0},
      {"three children", {0, 1, 1, 1}, kTreeNoLimit, {{0, 0}, {1, 0}, {1, 1}, {1, 2}}, 1, 2},
      // A next sibling comes below the whole subtree of its elder sibling.
      {"nested", {0, 1, 2, 2, 1}, kTreeNoLimit, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 2}}, 2, 2},
      // Beyond the limit a subtree folds into the row of its first node.
      {"folded", {0, 1, 2, 2, 1}, 2, {{0, 0}, {1, 0}, {2, -1}, {2, -1}, {1, 1}}, 2, 1},
      {"folded at root level", {0, 1, 1, 1}, 1, {{0, 0}, {1, -1}, {1, -1}, {1, -1}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Moniker> nodes = BuildShape(c.depths);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TreeCell at = TreeLayoutLocate(nodes[0], c.limit, nodes[i]);
      if (c.cells[i].row < 0) {
        EXPECT_EQ(0, at.node) << "node " << i << " is beyond the limit";
        continue;
      }
      EXPECT_EQ(c.cells[i], (Cell{at.column, at.row})) << "node " << i;
      EXPECT_EQ(nodes[i], TreeLayoutFind(nodes[0], c.limit, c.cells[i].column, c.cells[i].row).node);
    }
    const TreeExtent e = TreeLayoutExtent(nodes[0], c.limit);
    EXPECT_EQ(c.maxColumn, e.maxColumn);
    EXPECT_EQ(c.maxRow, e.maxRow);
    FreeTree(nodes[0], false);
  }
}

TEST_F(TreeLayoutTest, DeepWideAndCombTrees) {
  {
    // 300 deep: one row; only the levels under the limit are found.
    const std::vector<Moniker> chain = BuildShape(Repeat(300, 0, 1));
    EXPECT_EQ(299, TreeLayoutExtent(chain[0], kTreeNoLimit).maxColumn);
    EXPECT_EQ(0, TreeLayoutExtent(chain[0], kTreeNoLimit).maxRow);
    EXPECT_EQ(chain[299], TreeLayoutFind(chain[0], kTreeNoLimit, 299, 0).node);
    EXPECT_EQ(0, TreeLayoutFind(chain[0], 3, 3, 0).node);
    EXPECT_EQ(chain[2], TreeLayoutFind(chain[0], 3, 2, 0).node);
    FreeTree(chain[0], false);
  }
  {
    // 300 wide: a row per child.
    std::vector<int> depths{0};
    for (int i = 0; i < 300; ++i) depths.push_back(1);
    const std::vector<Moniker> wide = BuildShape(depths);
    EXPECT_EQ(299, TreeLayoutExtent(wide[0], kTreeNoLimit).maxRow);
    EXPECT_EQ(wide[300], TreeLayoutFind(wide[0], kTreeNoLimit, 1, 299).node);
    const TreeCell down = TreeLayoutNearestInColumn(wide[0], kTreeNoLimit, 1, 10, +1);
    const TreeCell up = TreeLayoutNearestInColumn(wide[0], kTreeNoLimit, 1, 10, -1);
    EXPECT_EQ(wide[12], down.node);
    EXPECT_EQ(wide[10], up.node);
    EXPECT_EQ(0, TreeLayoutNearestInColumn(wide[0], kTreeNoLimit, 1, 0, -1).node);
    FreeTree(wide[0], false);
  }
  {
    // A comb: a 300-deep chain whose every node but the root has a leaf as
    // next sibling. The sibling at depth d comes on row 300 - d; under a
    // limit of 3 only those of depths 1 and 2 take rows.
    std::vector<int> depths;
    for (int d = 0; d < 300; ++d) depths.push_back(d);
    for (int d = 299; d >= 1; --d) depths.push_back(d);
    const std::vector<Moniker> comb = BuildShape(depths);
    const Moniker root = comb[0];
    const Moniker sibling1 = comb.back(), sibling2 = comb[comb.size() - 2], sibling299 = comb[300];
    EXPECT_EQ(299, TreeLayoutLocate(root, kTreeNoLimit, sibling1).row);
    EXPECT_EQ(1, TreeLayoutLocate(root, kTreeNoLimit, sibling299).row);
    EXPECT_EQ(2, TreeLayoutLocate(root, 3, sibling1).row);
    EXPECT_EQ(1, TreeLayoutLocate(root, 3, sibling2).row);
    EXPECT_EQ(2, TreeLayoutExtent(root, 3).maxRow);
    EXPECT_EQ(299, TreeLayoutExtent(root, 3).maxColumn);
    // Ordinals are the rows without a limit.
    EXPECT_EQ(299, TreeLayoutOrdinalOfRow(root, 3, 2));
    EXPECT_EQ(2, TreeLayoutRowOfOrdinal(root, 3, 299));
    EXPECT_EQ(-1, TreeLayoutRowOfOrdinal(root, 3, 5000));
    FreeTree(root, false);
  }
}

TEST_F(TreeLayoutTest, MappingIsIsotropicAndKeepsACell) {
  // 3 levels across an 600 x 400 client: logical 3000 x 990 maps onto
  // 600 x 198 (the narrower axis rules).
  const TreeMapping m = TreeMapping::For(3, 600, 400);
  EXPECT_EQ(600, m.viewX);
  EXPECT_EQ(198, m.viewY);
  EXPECT_EQ(1000, m.ToLogicalX(200));
  EXPECT_EQ(200, m.ToDeviceX(1000));
  EXPECT_EQ(500, m.ToLogicalY(100));
  // A wide, low window: the height rules.
  const TreeMapping wide = TreeMapping::For(2, 2000, 66);
  EXPECT_EQ(66, wide.viewY);
  EXPECT_EQ(200, wide.viewX);
  // No client area at all maps as one pixel.
  const TreeMapping none = TreeMapping::For(24, 0, 0);
  EXPECT_GE(none.viewX, 1);
  EXPECT_GE(none.viewY, 1);
}

// ---------------------------------------------------------------- the view

// Records what the painter draws, with the window origin in force; texts
// are 8 pixels a character and 16 high at one pixel per logical unit * scale.
class FakeTreeCanvas : public FixedText<TreeCanvas> {
 public:
  std::vector<std::string> ops;
  int originX = 0, originY = 0;
  TreeMapping mapping;
  bool nodeActive = false;
  TreePen pen = TreePen::kBlack;

  void BeginTreePaint(const TreeMapping& m, int width) override {
    mapping = m;
    ops.push_back("begin pen " + std::to_string(width));
  }
  void SetOrigin(int x, int y) override {
    originX = x;
    originY = y;
  }
  void SetNodePen(bool active) override { nodeActive = active; }
  void SelectPen(TreePen p) override { pen = p; }
  void SelectBrush(TreeBrush) override {}
  void Rect(int l, int t, int r, int b) override { Op("rect", l, t, r, b); }
  void Polygon(const TreePoint* p, int n) override { Op("polygon", p[0].x, p[0].y, n, 0); }
  void Polyline(const TreePoint* p, int n) override { Op("line", p[0].x, p[0].y, p[n - 1].x, p[n - 1].y); }
  void RoundRect(int l, int t, int r, int b, int, int) override { Op("round", l, t, r, b); }
  void TextExtentPixels(const char* text, int count, int* w, int* h) override {
    *w = TextWidth(text, count);
    *h = height;
  }
  bool IsTextMapping() override { return false; }
  PixRect LogicalToDevice(const PixRect& r) override {
    TreeMapping m = mapping;
    m.originX = originX;
    m.originY = originY;
    return {m.ToDeviceX(r.left), m.ToDeviceY(r.top), m.ToDeviceX(r.right), m.ToDeviceY(r.bottom)};
  }
  // The cell (column, row) of the last op, from the origin.
  std::string CellOf() const {
    const TreeView& v = gTreeView;
    return std::to_string(v.nFirstColumn - originX / kTreeCellWidth) + "," +
           std::to_string(v.nFirstRow - originY / kTreeCellHeight);
  }
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& o : ops)
      if (o.rfind(prefix, 0) == 0) out.push_back(o);
    return out;
  }

 private:
  void Op(const char* what, int a, int b, int c, int d) {
    std::string s = std::string(what) + " " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                    "," + std::to_string(d) + " @" + CellOf();
    if (pen == TreePen::kNode && nodeActive) s += " active";
    if (pen == TreePen::kSelection) s += " selection";
    ops.push_back(s);
  }
};

// The dialogs of the tool, answered from a script: each answer is the text
// typed ("!" cancels; a leading "^" ticks Insert Above).
class ScriptedHost : public TreeHost {
 public:
  explicit ScriptedHost(FakeWindowLayer* layer) : layer_(layer) {}
  std::deque<std::string> answers;
  std::vector<std::string> asked;  // "condition <field>", "conclusion <field>", "pick <mode>", "value"
  std::vector<std::string> shownTexts;

  WinHandle CreateTreeWindow(const PixRect& place, const char* title) override {
    FakeWindow w;
    w.kind = "tree";
    w.place = place;
    w.title = title;
    return layer_->AddWindow(w);
  }
  void ShowTreeWindow(WinHandle w) override {
    layer_->Of(w).visible = true;
    layer_->focus = w;
  }
  bool AskCondition(std::string* text, bool* above, const char* fieldName) override {
    asked.push_back(std::string("condition ") + fieldName + (above ? "" : " (no above)"));
    return Answer(text, above);
  }
  bool AskConclusion(std::string* text, const char* fieldName) override {
    asked.push_back(std::string("conclusion ") + fieldName);
    return Answer(text, nullptr);
  }
  bool PickFieldName(std::string* name, int mode) override {
    asked.push_back("pick " + std::to_string(mode));
    if (!Answer(name, nullptr)) return false;
    // "<Add New Field>" as the picker does it: the typed name becomes a field.
    if (mode == 1 && !NameFind(name->c_str(), NameKindField)) FieldCreate(name->c_str());
    return true;
  }
  bool AskValue(const char*, std::string* text) override {
    asked.push_back("value");
    return Answer(text, nullptr);
  }

 private:
  bool Answer(std::string* text, bool* above) {
    shownTexts.push_back(*text);
    if (answers.empty()) {
      ADD_FAILURE() << "a dialog nobody answers";
      return false;
    }
    std::string a = answers.front();
    answers.pop_front();
    if (a == "!") return false;
    if (!a.empty() && a[0] == '^') {
      a.erase(0, 1);
      if (above) *above = true;
    }
    *text = a;
    return true;
  }
  FakeWindowLayer* layer_;
};

class TreeViewTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    SetTreeHost(&host);
    gTreeView = TreeView();
    TreeUndoReset();
  }
  void TearDown() override {
    if (gTreeView.hTreeWnd) {
      CloseTree();
      DestroyTreeWindow();
    }
    FreeTreeClipboard();
    EXPECT_TRUE(host.answers.empty()) << "answers left: " << host.answers.front();
    DesktopTest::TearDown();
  }
  Moniker Code(const char* text, bool condition) {
    std::uint16_t error = 0;
    Moniker code = condition ? CompileCondition(text, &error) : CompileFormula(text, &error);
    EXPECT_EQ(0, error) << text;
    return code;
  }
  Moniker Conclusion(const char* condition, const char* formula, Moniker goal) {
    return TreeNodeCreate(kTreeConclusion, condition ? Code(condition, true) : 0, Code(formula, false), goal);
  }
  Moniker Branch(const char* condition, Moniker asked, std::vector<Moniker> children) {
    const Moniker b = TreeNodeCreate(kTreeBranch, condition ? Code(condition, true) : 0, 0, asked);
    Moniker last = 0;
    for (Moniker c : children) {
      if (last)
        TreeNodePtr(last)->mkNextSibling = c;
      else
        TreeNodePtr(b)->mkFirstChild = c;
      last = c;
    }
    return b;
  }
  void Give(Moniker goal, Moniker root) {
    FieldSetTree(goal, root);
    RegisterTreeConditions(root);
  }
  // The text of a node's condition or conclusion.
  std::string Text(Moniker code) {
    char buffer[kUnparseBufferSize];
    Unparse(code, buffer, sizeof buffer, kUnparseEditor);
    return buffer;
  }
  std::string CurrentText() {
    const Moniker n = gTreeView.mkCurrent;
    if (!n) return "none";
    const TreeNode* p = TreeNodePtr(n);
    switch (TreeNodeKindOf(n)) {
      case kTreeBranch:
        return "asks " + std::string(static_cast<const char*>(MonikerPtr(FieldGetName(p->mkField))));
      case kTreeConclusion:
        return "= " + Text(p->mkConclusion);
      default:
        return "placeholder";
    }
  }
  void SizeWindow(int width, int height) {
    FakeWindow& w = layer.Of(gTreeView.hTreeWnd);
    w.place.right = w.place.left + width;
    w.place.bottom = w.place.top + height;
  }
  std::vector<std::string> Paint() {
    FakeTreeCanvas canvas;
    PaintTree(canvas, ApplyTreeMapping());
    return canvas.ops;
  }

  ScriptedHost host{&layer};
};

TEST_F(TreeViewTest, ShowTreeOpensTheWindowOnTheCurrentField) {
  const Moniker goal = Field("Goal"), a = Field("A");
  Give(goal, Branch(nullptr, a, {Conclusion("1", "10", goal), Conclusion("Otherwise", "20", goal)}));
  mkCurrentField = goal;
  ShowTreeView();
  ASSERT_NE(nullptr, gTreeView.hTreeWnd);
  const FakeWindow& w = layer.Of(gTreeView.hTreeWnd);
  EXPECT_EQ("Tree for Goal", w.title);
  EXPECT_TRUE(w.visible);
  // A quarter of the main window's margins on each side (800 x 600).
  EXPECT_EQ((PixRect{100, 75, 700, 525}), w.place);
  EXPECT_EQ(1, gShell.nTreeWndMode);
  EXPECT_EQ("asks A", CurrentText());
  EXPECT_EQ(1, gTreeView.nMaxColumn);
  EXPECT_EQ(1, gTreeView.nMaxRow);
  EXPECT_EQ(1, w.vRange);
  const WinHandle window = gTreeView.hTreeWnd;
  CloseTree();
  DestroyTreeWindow();
  EXPECT_EQ(0, gShell.nTreeWndMode);
  EXPECT_TRUE(layer.Of(window).destroyed);
  EXPECT_EQ(nullptr, gTreeView.hTreeWnd);
}

TEST_F(TreeViewTest, KeysMoveTheSelectionAndScrollItIntoView) {
  const Moniker goal = Field("Goal"), a = Field("A"), b = Field("B");
  std::vector<Moniker> children;
  for (int i = 0; i < 30; ++i)
    children.push_back(Conclusion((std::to_string(i)).c_str(), std::to_string(100 + i).c_str(), goal));
  const Moniker inner = Branch("99", b, {Conclusion("1", "7", goal)});
  children.push_back(inner);
  Give(goal, Branch(nullptr, a, children));
  mkCurrentField = goal;
  ShowTreeView();
  SizeWindow(600, 400);  // 3 levels: cells of 200 x 100 pixels
  ApplyTreeMapping();
  EXPECT_EQ(3, gTreeView.nColumns);
  // The width rules: 5 logical units a pixel, so 400 pixels show 4 rows.
  EXPECT_EQ(4, gTreeView.nRows);
  TreeKeyDown(kVkRight, false);
  EXPECT_EQ("= 100", CurrentText());
  EXPECT_EQ(1, gTreeView.nCurColumn);
  TreeKeyDown(kVkDown, false);
  EXPECT_EQ("= 101", CurrentText());
  EXPECT_EQ(0, gTreeView.nFirstRow);
  for (int i = 0; i < 29; ++i) TreeKeyDown(kVkDown, false);
  EXPECT_EQ("asks B", CurrentText());
  EXPECT_EQ(30, gTreeView.nCurRow);
  EXPECT_EQ(27, gTreeView.nFirstRow) << "the selection is scrolled into view";
  TreeKeyDown(kVkDown, false);  // nothing further down
  EXPECT_EQ("asks B", CurrentText());
  TreeKeyDown(kVkLeft, false);
  EXPECT_EQ("asks A", CurrentText());
  EXPECT_EQ(0, gTreeView.nFirstRow);
  TreeKeyDown(kVkUp, false);
  EXPECT_EQ("asks A", CurrentText());
  TreeKeyDown(0x24, false);  // Home
  EXPECT_EQ(0, gTreeView.nCurColumn);
}

TEST_F(TreeViewTest, ClicksSelectCellsAndMissesKeepTheSelection) {
  const Moniker goal = Field("Goal"), a = Field("A");
  Give(goal, Branch(nullptr, a, {Conclusion("1", "10", goal), Conclusion("2", "20", goal)}));
  mkCurrentField = goal;
  ShowTreeView();
  SizeWindow(600, 600);  // 200 pixels a level: 5 logical units a pixel
  ApplyTreeMapping();
  // The cell of (1, 1) begins 300 units left of the node: x 1000..2000 - 300.
  TreeButtonDown(200 - 60 + 100, 100 + 50);
  EXPECT_EQ("= 20", CurrentText());
  EXPECT_EQ(500, gTreeView.nClickX);
  EXPECT_EQ(250, gTreeView.nClickY);
  TreeButtonDown(500, 500);  // an empty cell
  EXPECT_EQ("= 20", CurrentText());
}

TEST_F(TreeViewTest, ScrollingRightUnfoldsRowsAndKeepsTheTopNode) {
  const Moniker goal = Field("Goal"), a = Field("A"), b = Field("B"), c = Field("C");
  // Root - B (three children at depth 2), then a second child of the root.
  const Moniker deep = Branch("1", b,
                              {Branch("1", c, {Conclusion("1", "1", goal)}), Conclusion("2", "2", goal),
                               Conclusion("3", "3", goal)});
  const Moniker later = Conclusion("2", "9", goal);
  Give(goal, Branch(nullptr, a, {deep, later}));
  mkCurrentField = goal;
  ShowTreeView();
  gTreeView.nScale = 2;  // depth 2 is beyond the limit: B's subtree folds
  SizeWindow(400, 2000);
  ApplyTreeMapping();
  ComputeTreeExtent();
  EXPECT_EQ(1, TreeLayoutLocate(gTreeView.mkRoot, gTreeView.Limit(), later).row);
  TreeShowNode(later);
  EXPECT_EQ(1, gTreeView.nCurRow);
  TreeScrollBar(false, kScrollLineDown, 0);
  EXPECT_EQ(1, gTreeView.nFirstColumn);
  // Unfolded: the later child is now on row 3 and still current.
  EXPECT_EQ(later, gTreeView.mkCurrent);
  EXPECT_EQ(3, gTreeView.nCurRow);
  EXPECT_EQ(3, gTreeView.nMaxRow);
  EXPECT_EQ(3, layer.Of(gTreeView.hTreeWnd).vRange);
  EXPECT_EQ(1, layer.Of(gTreeView.hTreeWnd).hPos);
}

TEST_F(TreeViewTest, DoubleClickAndSelectSwitchTrees) {
  const Moniker goal = Field("Goal"), a = Field("A"), b = Field("B");
  Give(a, Branch(nullptr, b, {Conclusion("1", "5", a)}));
  Give(goal, Branch(nullptr, a, {Conclusion("1", "10", goal)}));
  mkCurrentField = goal;
  ShowTreeView();
  const WinHandle window = gTreeView.hTreeWnd;
  // A double-click on the shape of a branch whose field has a tree follows it.
  SizeWindow(600, 600);
  TreeButtonDown(100, 60);  // cell (0, 0), x' = 800, y = 300
  EXPECT_EQ("asks A", CurrentText());
  TreeDoubleClick();
  EXPECT_EQ(window, gTreeView.hTreeWnd) << "the window stays";
  EXPECT_EQ("Tree for A", layer.Of(window).title);
  EXPECT_EQ("asks B", CurrentText());
  // On the label part nothing happens in view mode.
  TreeButtonDown(10, 60);
  TreeDoubleClick();
  EXPECT_EQ("Tree for A", layer.Of(window).title);
  // Select... proposes the asked field and switches to the chosen one's tree.
  host.answers = {"Goal"};
  TreeSelect();
  EXPECT_EQ((std::vector<std::string>{"B"}), host.shownTexts);
  EXPECT_EQ("Tree for Goal", layer.Of(window).title);
  // A field without a tree has nothing to show in view mode.
  const int beeps = env.beeps();
  host.answers = {"B"};
  TreeSelect();
  EXPECT_EQ(beeps + 1, env.beeps());
  EXPECT_EQ("Tree for Goal", layer.Of(window).title);
}

TEST_F(TreeViewTest, ZoomStepsAndBeepsAtTheEnds) {
  const Moniker goal = Field("Goal");
  Give(goal, Conclusion(nullptr, "1", goal));
  mkCurrentField = goal;
  ShowTreeView();
  std::vector<int> seen;
  while (TreeCanReduce()) {
    TreeReduce();
    seen.push_back(gTreeView.nScale);
  }
  EXPECT_EQ((std::vector<int>{4, 6, 8, 12, 16, 24}), seen);
  const int beeps = env.beeps();
  TreeReduce();
  EXPECT_EQ(beeps + 1, env.beeps());
  EXPECT_EQ(24, gTreeView.nScale);
  while (TreeCanExpand()) TreeExpand();
  EXPECT_EQ(2, gTreeView.nScale);
  TreeExpand();
  EXPECT_EQ(beeps + 2, env.beeps());
  // A tiny window keeps at least one row and one column.
  for (int scale : {2, 3, 24})
    for (PixRect size : {PixRect{0, 0, 0, 0}, PixRect{0, 0, 1, 1}, PixRect{0, 0, 600, 1}, PixRect{0, 0, 1, 600}}) {
      gTreeView.nScale = scale;
      SizeWindow(size.right, size.bottom);
      ApplyTreeMapping();
      EXPECT_GE(gTreeView.nRows, 1);
      EXPECT_GE(gTreeView.nColumns, 1);
    }
}

TEST_F(TreeViewTest, PainterDrawsActivePathLabelsAndNoLongConnectors) {
  const Moniker goal = Field("Goal"), a = Field("A");
  std::vector<Moniker> children;
  for (int i = 0; i < 70; ++i) children.push_back(Conclusion(std::to_string(i).c_str(), "1", goal));
  Give(goal, Branch(nullptr, a, children));
  FieldEnterValue(a, MakeText("0", 0x11));
  mkCurrentField = goal;
  ShowTreeView();
  TreeEvaluate(gTreeView.mkRoot);
  SizeWindow(600, 30000);  // every row visible
  ApplyTreeMapping();
  const std::vector<std::string> ops = Paint();
  // The selection frame is the root's; the first child is on the active path.
  EXPECT_EQ(1u, std::count_if(ops.begin(), ops.end(),
                              [](const std::string& s) { return s.find("selection") != std::string::npos; }));
  bool activeChild = false;
  for (const std::string& s : ops) activeChild |= s.find("@1,0 active") != std::string::npos;
  EXPECT_TRUE(activeChild);
  // Connectors: a line from the parent's row for each child up to 64 rows below.
  int connectors = 0;
  for (const std::string& s : ops)
    if (s.rfind("line -350,", 0) == 0) ++connectors;
  EXPECT_EQ(65, connectors);
  // Labels are drawn at 3 levels a window.
  EXPECT_EQ(140u, std::count_if(ops.begin(), ops.end(), [](const std::string& s) { return s.rfind("round", 0) == 0; }));
  // At 24 levels on a small window the label height passes 110: none.
  gTreeView.nScale = 24;
  SizeWindow(300, 300);
  const std::vector<std::string> small = Paint();
  EXPECT_EQ(0, std::count_if(small.begin(), small.end(), [](const std::string& s) { return s.rfind("round", 0) == 0; }));
  EXPECT_GT(gTreeView.nLabelHeight, 110);
}

TEST_F(TreeViewTest, PrintingDrawsWholeCellsInBlackWithoutSelection) {
  const Moniker goal = Field("Goal"), a = Field("A");
  Give(goal, Branch(nullptr, a, {Conclusion("1", "10", goal), Conclusion("2", "20", goal)}));
  mkCurrentField = goal;
  ShowTreeView();
  TreeEvaluate(gTreeView.mkRoot);
  gTreeView.nColumns = 1;
  gTreeView.nRows = 5;
  FakeTreeCanvas canvas;
  canvas.mapping = TreeMapping::For(3, 600, 600);
  PaintTreeNodes(canvas, canvas.mapping, gTreeView.mkRoot, 0, -1, -1, true);
  for (const std::string& s : canvas.ops) {
    EXPECT_EQ(std::string::npos, s.find("selection")) << s;
    EXPECT_EQ(std::string::npos, s.find("active")) << s;
    // Column 1 is not whole on the page: only the connectors into it, drawn left of it.
    if (s.rfind("line -350", 0) != 0) {
      EXPECT_EQ(std::string::npos, s.find("@1,")) << s;
    }
  }
  EXPECT_FALSE(canvas.ops.empty());
}

TEST_F(TreeViewTest, FindGoesThroughThisTreeThenTheOthersThenTheClipboard) {
  const Moniker goal = Field("Goal"), other = Field("Other"), a = Field("A"), x = Field("X");
  Give(goal, Branch(nullptr, a, {Conclusion("1", "+X+1", goal), Conclusion("2", "+X*2", goal)}));
  Give(other, Branch(nullptr, x, {Conclusion("1", "5", other)}));
  mkCurrentField = goal;
  ShowTreeView();
  host.answers = {"X", "X", "X"};
  TreeFind();
  EXPECT_EQ("= +X+1", CurrentText());
  TreeFind();
  EXPECT_EQ("= +X*2", CurrentText());
  TreeFind();  // on to the other field's tree
  EXPECT_EQ("Tree for Other", layer.Of(gTreeView.hTreeWnd).title);
  EXPECT_EQ("asks X", CurrentText());
  // Nothing refers to A but Goal's tree... and Find on a field nobody uses beeps.
  const Moniker lonely = Field("Lonely");
  (void)lonely;
  const int beeps = env.beeps();
  host.answers = {"Lonely"};
  TreeFind();
  EXPECT_EQ(beeps + 1, env.beeps());
}

// ---------------------------------------------------------------- the tool

// The fields' node lists against the trees: every branch node of a tree is
// once in its field's asking list, every conclusion once in the list of each
// field it names; the lists hold nothing else; every field a node or a
// clipboard names is alive. Conditions are checked when no tree is edited.
void CheckInvariants(bool conditionsRegistered) {
  std::set<Moniker> live;
  std::vector<Moniker> fields;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f)) fields.push_back(f);
  auto walk = [&](Moniker root, auto&& visit) {
    std::vector<Moniker> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
      const Moniker n = stack.back();
      stack.pop_back();
      visit(n);
      if (TreeNodePtr(n)->mkNextSibling) stack.push_back(TreeNodePtr(n)->mkNextSibling);
      if (TreeNodePtr(n)->mkFirstChild) stack.push_back(TreeNodePtr(n)->mkFirstChild);
    }
  };
  auto refs = [](Moniker code) {
    std::set<Moniker> out;
    Moniker block = code;
    std::uint16_t offset = 0;
    while (Moniker f = BytecodeNextFieldRef(&block, &offset, true)) out.insert(f);
    return out;
  };
  // What each asking list must hold.
  std::map<Moniker, std::multiset<Moniker>> expectedAsk, expectedDependents;
  for (Moniker f : fields) {
    walk(FieldPtr(f)->mkTree, [&](Moniker n) {
      EXPECT_TRUE(live.insert(n).second) << "a node in two trees";
      const TreeNode* p = TreeNodePtr(n);
      const unsigned kind = TreeNodeKindOf(n);
      if (kind == kTreeBranch) {
        EXPECT_TRUE(FieldIsValid(p->mkField)) << "a branch asks a deleted field";
        expectedAsk[p->mkField].insert(n);
        std::set<Moniker> used;
        for (Moniker c = p->mkFirstChild; c; c = TreeNodePtr(c)->mkNextSibling)
          for (Moniker r : refs(TreeNodePtr(c)->mkCondition)) used.insert(r);
        for (Moniker r : used) expectedDependents[r].insert(n);
      } else {
        EXPECT_EQ(f, p->mkField) << "a conclusion of another goal";
        EXPECT_EQ(0, p->mkFirstChild) << "only branch nodes have children";
        if (kind == kTreePlaceholder) {
          const Moniker parent = FieldPtr(f)->mkTree == n ? 0 : TreeNodeFindParent(FieldPtr(f)->mkTree, 0, n);
          if (parent) {
            EXPECT_EQ(n, TreeNodePtr(parent)->mkFirstChild) << "a placeholder with siblings";
            EXPECT_EQ(0, p->mkNextSibling) << "a placeholder with siblings";
          }
        }
      }
      if (kind == kTreeConclusion)
        for (Moniker r : refs(p->mkConclusion)) {
          EXPECT_TRUE(FieldIsValid(r)) << "a conclusion names a deleted field";
          expectedAsk[r].insert(n);
        }
      for (Moniker r : refs(p->mkCondition)) EXPECT_TRUE(FieldIsValid(r)) << "a condition names a deleted field";
    });
    const Moniker root = FieldPtr(f)->mkTree;
    if (root) {
      EXPECT_EQ(0, TreeNodePtr(root)->mkNextSibling) << "a root with a sibling";
    }
  }
  for (Moniker f : fields) {
    std::multiset<Moniker> ask, dependents;
    Moniker head = FieldPtr(f)->mkAskNodes;
    for (Moniker n = MonikerListFirst(&head); n; n = MonikerListNext(&head, n))
      ask.insert(static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem);
    EXPECT_EQ(expectedAsk[f], ask) << "asking list of " << static_cast<const char*>(MonikerPtr(FieldGetName(f)));
    if (!conditionsRegistered) continue;
    head = FieldPtr(f)->mkDependents;
    for (Moniker n = MonikerListFirst(&head); n; n = MonikerListNext(&head, n))
      dependents.insert(static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem);
    EXPECT_EQ(expectedDependents[f], dependents)
        << "dependents of " << static_cast<const char*>(MonikerPtr(FieldGetName(f)));
  }
  // The clipboards: in no tree, and their fields alive.
  for (Moniker clip : {gTreeClipboard.mkClip, gTreeClipboard.mkCleared})
    walk(clip, [&](Moniker n) {
      EXPECT_FALSE(live.count(n)) << "a clipboard node in a tree";
      if (TreeNodeKindOf(n) == kTreeBranch) {
        EXPECT_TRUE(FieldIsValid(TreeNodePtr(n)->mkField));
      }
    });
}

class TreeToolTest : public TreeViewTest {
 protected:
  // Goal's tree: asks A; A = 1: Goal = B + B; A = 2: asks C (C > 0: 1,
  // Otherwise: 2); Otherwise: Goal = A * 2.
  void SetUp() override {
    TreeViewTest::SetUp();
    goal = Field("Goal");
    a = Field("A");
    b = Field("B");
    c = Field("C");
    Give(goal, Branch(nullptr, a,
                      {Conclusion("1", "+B+B", goal),
                       Branch("2", c, {Conclusion(">0", "1", goal), Conclusion("Otherwise", "2", goal)}),
                       Conclusion("Otherwise", "+A*2", goal)}));
    OpenTreeTool(goal);
    SizeWindow(800, 800);
  }
  // Moves the selection by keys: R right, L left, U up, D down, H home.
  void Go(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      static const std::map<char, unsigned> map = {{'R', kVkRight}, {'L', kVkLeft}, {'U', kVkUp},
                                                   {'D', kVkDown},  {'H', 0x24}};
      TreeKeyDown(map.at(*k), false);
    }
  }
  Moniker goal = 0, a = 0, b = 0, c = 0;
};

TEST_F(TreeToolTest, CommandSequencesKeepTheNodeListsRight) {
  struct Step {
    const char* keys;    // selection moves first
    const char* command;
    std::vector<std::string> answers;
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Sequence> sequences = {
      {"cut a conclusion, undo, paste twice",
       {{"HR", "cut", {}}, {"", "undo", {}}, {"HRD", "paste", {"3"}}, {"", "paste", {"^4"}}, {"", "undo", {}}}},
      {"cut the root, paste it back onto the placeholder",
       {{"H", "cut", {}}, {"", "paste", {}}, {"", "undo", {}}, {"", "paste", {}}}},
      {"clear a branch, undo, clear again, clear another",
       {{"HRD", "clear", {}}, {"", "undo", {}}, {"HRD", "clear", {}}, {"H", "clear", {}}, {"", "undo", {}}}},
      {"copy a branch and paste it into itself",
       {{"HRD", "copy", {}}, {"R", "paste", {"5"}}, {"", "undo", {}}, {"", "paste", {"^6"}}}},
      {"cut an only child and undo",
       {{"HRDR", "clear", {}}, {"", "clear", {}}, {"", "undo", {}}, {"", "undo", {}}}},
      {"new branch on a new field, then conclusions on its placeholder",
       {{"HR", "branch", {"7", "New"}}, {"", "newconclusion", {"", "+New*3"}}, {"", "newconclusion", {"Otherwise", "0"}}}},
      {"change a conclusion's fields and undo",
       {{"HR", "conclusion", {"+C+A"}}, {"", "undo", {}}, {"", "conclusion", {"B"}}}},
      {"change a branch's field to a new one, undo, change to an old one",
       {{"HRD", "field", {"Fresh"}}, {"", "undo", {}}, {"", "field", {"A"}}, {"", "undo", {}}}},
      {"cut the node that asks C, then cut another: C goes with the clipboard",
       {{"HRD", "cut", {}}, {"H", "copy", {}}, {"HR", "cut", {}}}},
      {"rename a field and undo", {{"HR", "noop", {}}, {"H", "name", {"Alpha"}}, {"", "undo", {}}}},
      {"edit a condition and undo", {{"HRD", "condition", {"2.5"}}, {"", "undo", {}}}},
  };
  const std::map<std::string, void (*)()> commands = {
      {"cut", TreeCmdCut},           {"copy", TreeCmdCopy},
      {"paste", TreeCmdPaste},       {"clear", TreeCmdClear},
      {"undo", TreeCmdUndo},         {"condition", TreeCmdEditCondition},
      {"conclusion", TreeCmdEditConclusion}, {"branch", TreeCmdNewBranch},
      {"newconclusion", TreeCmdNewConclusion}, {"field", TreeCmdField},
      {"name", TreeCmdName},         {"noop", [] {}},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    // Each sequence starts from the fixture's tree.
    TearDown();
    SetUp();
    for (const Step& step : s.steps) {
      SCOPED_TRACE(step.command);
      Go(step.keys);
      host.answers.assign(step.answers.begin(), step.answers.end());
      commands.at(step.command)();
      EXPECT_TRUE(host.answers.empty());
      CheckInvariants(false);
      ASSERT_FALSE(HasFailure());
    }
    CloseTree();
    DestroyTreeWindow();
    CheckInvariants(true);
    FreeTreeClipboard();
    CheckInvariants(true);
    ASSERT_FALSE(HasFailure());
  }
}

TEST_F(TreeToolTest, CutLeavesTheRightNodeCurrentAndUndoPutsItBack) {
  // A later child: its elder sibling becomes current.
  Go("HRDD");
  EXPECT_EQ("= +A*2", CurrentText());
  TreeCmdCut();
  EXPECT_EQ("asks C", CurrentText());
  TreeCmdUndo();
  EXPECT_EQ("= +A*2", CurrentText());
  EXPECT_EQ("Otherwise", Text(TreeNodePtr(gTreeView.mkCurrent)->mkCondition));
  // A first child with siblings: the next one becomes the first child and current.
  Go("HR");
  TreeCmdCut();
  EXPECT_EQ("asks C", CurrentText());
  EXPECT_EQ(gTreeView.mkCurrent, TreeNodePtr(gTreeView.mkRoot)->mkFirstChild);
  TreeCmdUndo();
  EXPECT_EQ("= +B+B", CurrentText());
  EXPECT_EQ(gTreeView.mkCurrent, TreeNodePtr(gTreeView.mkRoot)->mkFirstChild);
  // The clipboard can still be pasted, after a new condition.
  Go("DD");
  host.answers = {"9"};
  TreeCmdPaste();
  EXPECT_EQ("= +B+B", CurrentText());
  EXPECT_EQ("9", Text(TreeNodePtr(gTreeView.mkCurrent)->mkCondition));
  EXPECT_EQ((std::vector<std::string>{"condition A"}), host.asked);
  // An only child leaves a placeholder.
  Go("HRDR");
  TreeCmdClear();
  TreeCmdClear();
  EXPECT_EQ("placeholder", CurrentText());
  // The root leaves a placeholder root.
  Go("H");
  TreeCmdCut();
  EXPECT_EQ("placeholder", CurrentText());
  EXPECT_EQ(gTreeView.mkRoot, FieldPtr(goal)->mkTree);
  EXPECT_FALSE(TreeCanCut());
  TreeCmdUndo();
  EXPECT_EQ("asks A", CurrentText());
  CheckInvariants(false);
}

TEST_F(TreeToolTest, PasteAsksAConditionAndCancelPastesNothing) {
  Go("HR");
  TreeCmdCopy();
  EXPECT_TRUE(TreeCanUndo());
  const int beeps = env.beeps();
  TreeCmdUndo();  // undo of a copy does nothing
  EXPECT_EQ(beeps, env.beeps());
  EXPECT_FALSE(TreeCanUndo());
  TreeCmdUndo();
  EXPECT_EQ(beeps + 1, env.beeps());
  const unsigned before = TreeNodeCount(gTreeView.mkRoot);
  host.answers = {"!"};
  TreeCmdPaste();
  EXPECT_EQ(before, TreeNodeCount(gTreeView.mkRoot));
  // Above: before the current node; else after it.
  host.answers = {"^5"};
  TreeCmdPaste();
  EXPECT_EQ(gTreeView.mkCurrent, TreeNodePtr(gTreeView.mkRoot)->mkFirstChild);
  EXPECT_EQ("5", Text(TreeNodePtr(gTreeView.mkCurrent)->mkCondition));
  // The root can only be replaced when it is a placeholder.
  Go("H");
  EXPECT_FALSE(TreeCanPaste());
  EXPECT_FALSE(TreeCanInsert());
}

TEST_F(TreeToolTest, PasteIntoAnotherTreeTakesItsGoal) {
  Go("HRD");
  TreeCmdCopy();
  CloseTree();
  const Moniker other = Field("Other");
  OpenTreeTool(other);
  EXPECT_EQ("placeholder", CurrentText());
  TreeCmdPaste();  // onto the placeholder root: no condition asked
  EXPECT_EQ("asks C", CurrentText());
  EXPECT_EQ(0, TreeNodePtr(gTreeView.mkRoot)->mkCondition);
  EXPECT_EQ(other, TreeGoalField(gTreeView.mkRoot));
  CheckInvariants(false);
}

TEST_F(TreeToolTest, CompileErrorsAreShownAndTheEditorReopens) {
  Go("HR");
  host.answers = {"+B+", "+B*(", "+B*3"};
  TreeCmdEditConclusion();
  EXPECT_EQ("= +B*3", CurrentText());
  ASSERT_EQ(2u, env.boxes().size());
  EXPECT_EQ(2654u, env.boxes()[0].id);  // Error in formula
  // The text typed comes back into the editor.
  EXPECT_EQ((std::vector<std::string>{"+B+B", "+B+", "+B*("}), host.shownTexts);
  EXPECT_EQ((std::vector<std::string>{"conclusion Goal", "conclusion Goal", "conclusion Goal"}), host.asked);
  // Editing an existing condition offers no Insert Above.
  host.asked.clear();
  host.answers = {"!"};
  TreeCmdEditCondition();
  EXPECT_EQ((std::vector<std::string>{"condition A (no above)"}), host.asked);
}

TEST_F(TreeToolTest, FieldChangeDeletesTheUnusedFieldAndUndoMakesItAgain) {
  Go("HRD");  // asks C; C is used nowhere else
  host.answers = {"D"};
  TreeCmdField();
  EXPECT_EQ("asks D", CurrentText());
  EXPECT_EQ(0, NameFind("C", NameKindField)) << "C is no longer used";
  TreeCmdUndo();
  EXPECT_EQ("asks C", CurrentText());
  EXPECT_NE(0, NameFind("C", NameKindField));
  EXPECT_EQ(0, NameFind("D", NameKindField)) << "D went when the undo left it unused";
  // A cancelled choice leaves the undo state as it was.
  Go("HR");
  host.answers = {"!"};
  EXPECT_FALSE(TreeCanEditField());
  Go("HRD");
  host.answers = {"E"};
  TreeCmdField();
  host.answers = {"!"};
  TreeCmdField();
  EXPECT_TRUE(TreeCanUndo());
  // The old name was taken meanwhile: the undo refuses.
  FieldCreate("C");
  env.ClearBoxes();
  TreeCmdUndo();
  ASSERT_EQ(1u, env.boxes().size());
  EXPECT_EQ(1512u, env.boxes()[0].id);
  EXPECT_EQ("asks E", CurrentText());
  CheckInvariants(false);
}

TEST_F(TreeToolTest, AFieldNamedOnlyByAConditionOfTheEditedTreeStays) {
  // Condition of a branch child naming X: out of the dependents lists while
  // the tool edits, but never deleted for it.
  const Moniker x = Field("X");
  Go("HRD");
  host.answers = {"X"};
  TreeCmdField();  // the branch now asks X; C goes
  Go("R");
  host.answers = {"^=X", "+1"};
  TreeCmdNewConclusion();
  (void)x;
  Go("HRD");
  host.answers = {"B"};
  TreeCmdField();  // X is asked no more, but a condition below names it
  EXPECT_NE(0, NameFind("X", NameKindField));
  CloseTree();
  CheckInvariants(true);
  OpenTreeTool(goal);
}

TEST_F(TreeToolTest, RenameRefusesATakenName) {
  Go("H");
  host.answers = {"B"};
  TreeCmdName();
  ASSERT_EQ(1u, env.boxes().size());
  EXPECT_EQ(1512u, env.boxes()[0].id);
  EXPECT_EQ("asks A", CurrentText());
  EXPECT_FALSE(TreeCanUndo());
  host.answers = {"Alpha"};
  TreeCmdName();
  EXPECT_EQ("asks Alpha", CurrentText());
  EXPECT_EQ(0, NameFind("A", NameKindField));
  // The undo refuses when the old name was taken meanwhile.
  const Moniker taken = FieldCreate("A");
  env.ClearBoxes();
  TreeCmdUndo();
  ASSERT_EQ(1u, env.boxes().size());
  EXPECT_EQ("asks Alpha", CurrentText());
  FieldDelete(taken);
  TreeCmdUndo();
  EXPECT_EQ("asks A", CurrentText());
}

TEST_F(TreeToolTest, BranchLeavesItsPlaceholderSelectedOneColumnRight) {
  Go("HR");
  host.answers = {"^4", "Fresh"};
  TreeCmdNewBranch();
  EXPECT_EQ("placeholder", CurrentText());
  EXPECT_EQ(2, gTreeView.nCurColumn);
  EXPECT_EQ(0, gTreeView.nCurRow);
  EXPECT_EQ((std::vector<std::string>{"condition A", "pick 1"}), host.asked);
  // Cancelling the field frees the condition typed.
  host.answers = {"5", "!"};
  Go("HRD");
  TreeCmdNewBranch();
  CheckInvariants(false);
}

TEST_F(TreeToolTest, ClosingAPlaceholderTreeLeavesTheFieldWithout) {
  CloseTree();
  const Moniker lone = Field("Lone");
  FieldSetFlags(lone, FF_OVERRIDE, 0);
  OpenTreeTool(lone);
  EXPECT_NE(0, FieldPtr(lone)->mkTree);
  CloseTree();
  EXPECT_EQ(0, FieldPtr(lone)->mkTree);
  EXPECT_FALSE(FieldHasFlag(lone, FF_OVERRIDE));
  OpenTreeTool(goal);
}

TEST_F(TreeToolTest, ATreeCutToAPlaceholderLeavesItsFieldBlank) {
  FieldEnterValue(a, MakeText("1", 0x11));
  FieldEnterValue(b, MakeText("4", 0x11));
  CloseTree();
  EXPECT_EQ("8", ValueText(goal));
  OpenTreeTool(goal);
  Go("H");
  TreeCmdCut();
  CloseTree();
  EXPECT_EQ(0, FieldPtr(goal)->mkTree);
  EXPECT_EQ("", ValueText(goal)) << "the value the tree gave goes with it";
  OpenTreeTool(goal);
}

TEST_F(TreeToolTest, ClosingReevaluatesTheEditedTree) {
  FieldEnterValue(a, MakeText("1", 0x11));
  FieldEnterValue(b, MakeText("4", 0x11));
  Go("HR");
  host.answers = {"+B*10"};
  TreeCmdEditConclusion();
  CloseTree();
  EXPECT_EQ("40", ValueText(goal));
  OpenTreeTool(goal);
}

TEST_F(TreeToolTest, FindShowsTheClipboardMessageForACutReference) {
  Go("HRD");
  TreeCmdCut();  // the only node asking C
  host.answers = {"C"};
  TreeFind();
  ASSERT_EQ(1u, env.boxes().size());
  EXPECT_EQ(2650u, env.boxes()[0].id);
}

TEST_F(TreeToolTest, ClearingTheApplicationEmptiesTheClipboard) {
  Go("HRD");
  TreeCmdCut();
  CloseTree();
  DestroyTreeWindow();
  NewApplication();
  EXPECT_EQ(0, gTreeClipboard.mkClip);
  EXPECT_FALSE(TreeCanUndo());
  goal = Field("Goal");
  OpenTreeTool(goal);
  EXPECT_FALSE(TreeCanPaste());
}

TEST_F(TreeToolTest, LinkFormulaDoublesQuotes) {
  const Moniker linked = Field("Linked");
  SetFieldLinkFormula(linked, "@UPPER", "He said \"hi\"");
  ASSERT_NE(0, FieldPtr(linked)->mkTree);
  EXPECT_EQ("@UPPER(\"He said \"\"hi\"\"\")", Text(TreeNodePtr(FieldPtr(linked)->mkTree)->mkConclusion));
}

}  // namespace
}  // namespace kwtest

namespace kwtest {
namespace {

using namespace kw;

class FormulaInsertTest : public DesktopTest {};

TEST_F(FormulaInsertTest, FunctionNamesArgumentsAndTheFirstArgumentSelected) {
  struct Case {
    const char* name;
    bool arguments;
    char separator;
    const char* text;
    int from, to;
  };
  const Case cases[] = {
      {"@DATE", true, ',', "@DATE(Yr,Mo,Day)", 6, 8},
      {"@DATE", true, ';', "@DATE(Yr;Mo;Day)", 6, 8},
      {"@DATE", false, ',', "@DATE()", 6, 6},
      {"@INT", true, ',', "@INT(X)", 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.arguments ? " with arguments" : "") + " " + c.separator);
    Intl().sList[0] = c.separator;
    const FunctionInsert f = FunctionInsertText(c.name, c.arguments, {7, 184});
    EXPECT_EQ(c.text, f.text);
    EXPECT_EQ(c.from, f.selectFrom);
    EXPECT_EQ(c.to, f.selectTo);
  }
  Intl().sList[0] = ',';
  // A function without arguments: the caret after its name.
  for (int row = kFunctionFirstRow; row <= kFunctionLastRow; ++row) {
    if (FunctionTable[row].idHelp != 3607 || !FunctionTable[row].pszName) continue;
    const FunctionInsert f = FunctionInsertText(FunctionTable[row].pszName, true, {7, 184});
    EXPECT_EQ(FunctionTable[row].pszName, f.text);
    EXPECT_EQ(static_cast<int>(f.text.size()), f.selectFrom);
    EXPECT_EQ(f.selectFrom, f.selectTo);
    break;
  }
  EXPECT_DEATH(FunctionInsertText("@NOSUCH", false, {38, 168}), "38-168-");
}

TEST_F(FormulaInsertTest, FieldNamesAreQuotedWhenNotPlain) {
  EXPECT_EQ("Price", FieldInsertText("Price"));
  EXPECT_EQ("Unit price", FieldInsertText("Unit price"));
  EXPECT_EQ("'1st'", FieldInsertText("1st"));
  EXPECT_EQ("'Tom''s'", FieldInsertText("Tom's"));
  EXPECT_EQ("'Yes'", FieldInsertText("Yes"));
}

}  // namespace
}  // namespace kwtest
