// A designer builds a decision tree with the Tree tool of the running
// program, through its menus' commands and its dialogs, seen from outside:
// the windows' titles, the dialogs' prompts and texts, the screen. The tree
// is saved, the application opened again and the tree evaluated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/command_ids.h"
#include "desktop/font_table.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "tests/desktop/gui_driver.h"
#include "tests/test_util.h"

namespace {

using kwgui::Program;

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
  auto* found = reinterpret_cast<std::vector<HWND>*>(lp);
  found->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Children(HWND parent, const char* cls) {
  std::vector<HWND> all, out;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
  for (HWND h : all)
    if (kwgui::ClassOf(h) == cls && IsWindowVisible(h)) out.push_back(h);
  return out;
}

std::string WindowText(HWND w) {
  char text[512] = {};
  SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

class TreeGuiTest : public ::testing::Test {
 protected:
  // An application with a form showing Goal and Price, neither with a tree.
  std::string WriteStart() {
    const std::string folder = kwtest::ScratchDir();
    kw::MonikerLockAll();
    EXPECT_TRUE(kw::StringsInit());
    kw::NameTableInit();
    kw::FieldConnectFormula();
    kw::InstallFontTable();
    kw::MakeDefaultFont();
    kw::Moniker form = kw::FormCreate("Main");
    kw::FormSetSize(form, 40, 6);
    kw::FormAddField(form, kw::FieldCreate("Goal"), 2, 1, 30, 1);
    kw::FormAddField(form, kw::FieldCreate("Price"), 2, 3, 30, 1);
    std::snprintf(kw::szAppFile, sizeof kw::szAppFile, "TREE.KWD");
    EXPECT_TRUE(kw::AppFileSave((folder + "TREE.KWD").c_str()));
    kw::ApplicationFreeRecords();
    kw::FreeAllFonts();
    kw::SetFormFontOps(nullptr);
    kw::StringsResetForTest();
    kw::MonikerUnlockAll();
    return folder;
  }
  // The program's dialog whose first text begins with prompt, once it shows.
  HWND WaitDialog(Program& p, const std::string& prompt) {
    HWND found = nullptr;
    kwgui::WaitFor(
        [&] {
          HWND box = p.WaitMessageBox(50);
          if (box && Program::ReadMessageBox(box).text.rfind(prompt, 0) == 0) found = box;
          return found != nullptr;
        },
        10000);
    if (!found) {
      HWND box = p.WaitMessageBox(50);
      ADD_FAILURE() << "no dialog " << prompt << "; showing: " << (box ? Program::ReadMessageBox(box).text : "none");
      Shot("tree-no-dialog.bmp");
    }
    return found;
  }
  // Types text into the dialog's edit and presses OK.
  void Answer(HWND dialog, const std::string& text) {
    std::vector<HWND> edits = Children(dialog, "Edit");
    ASSERT_EQ(1u, edits.size());
    SendMessageA(edits[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ASSERT_TRUE(Program::PressButton(dialog, "OK"));
    kwgui::WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 5000);
  }
  std::string EditOf(HWND dialog) {
    std::vector<HWND> edits = Children(dialog, "Edit");
    return edits.empty() ? "" : WindowText(edits[0]);
  }
  // Picks item text in the field picker (read across the process in UTF-16).
  void Pick(HWND picker, const std::wstring& item) {
    std::vector<HWND> lists = Children(picker, "ListBox");
    ASSERT_EQ(1u, lists.size());
    const LRESULT count = SendMessageW(lists[0], LB_GETCOUNT, 0, 0);
    LRESULT at = -1;
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t text[128] = L"";
      SendMessageW(lists[0], LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      if (item == text) at = i;
    }
    ASSERT_GE(at, 0);
    SendMessageW(lists[0], LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    ASSERT_TRUE(Program::PressButton(picker, "OK"));
  }
  void Shot(const char* name) {
    kwgui::Pump(400);
    // KW_SCREENSHOTS names a folder that keeps them for a person to look at.
    const char* keep = std::getenv("KW_SCREENSHOTS");
    const std::string path = (keep ? kwgui::WinPath(keep) + "\\" : kwtest::ScratchDir()) + name;
    kwgui::CaptureScreen().SaveBmp(path);
    std::printf("screenshot %s\n", path.c_str());
  }
  void Command(HWND main, unsigned id) { PostMessageA(main, WM_COMMAND, id, 0); }
  // Closes the program, answering No when it asks about unsaved changes.
  void Close(Program& p, HWND main) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    if (HWND box = p.WaitMessageBox(1500)) {
      EXPECT_EQ(Program::ReadMessageBox(box).text.rfind("Save changes to: ", 0), 0u);
      Program::PressButton(box, "&No");
    }
    DWORD code = 99;
    ASSERT_TRUE(p.WaitExit(10000, &code));
    EXPECT_EQ(code, 0u);
  }
};

TEST_F(TreeGuiTest, BuildsATreeThroughTheToolSavesItAndEvaluatesIt) {
  const std::string folder = WriteStart();
  {
    Program p;
    ASSERT_TRUE(p.Start(KANDEL_PROBE_EXE, "TREE", folder, SW_SHOW));
    HWND main = p.WaitWindow("KandelwickClass", "Kandelwick - TREE.KWD");
    ASSERT_TRUE(main);
    ASSERT_TRUE(kwgui::WaitFor([&] { return !Children(main, "KandelwickFormClass").empty(); }, 10000));
    ASSERT_TRUE(kwgui::BringToFront(main));

    // Tools > Tree on the current field: a new tree of one placeholder.
    Command(main, CMD_TOOL_TREE);
    HWND tree = nullptr;
    ASSERT_TRUE(kwgui::WaitFor([&] { return (tree = Program::FindChild(main, "KandelwickTreeClass")) != nullptr; }, 10000));
    ASSERT_TRUE(kwgui::WaitFor([&] { return IsWindowVisible(tree) != FALSE; }, 5000));
    EXPECT_EQ("Tree for Goal", kwgui::TextOf(tree));
    EXPECT_EQ(std::string::npos, p.Probe("menu").find("&File")) << "the Tree tool's menu bar";

    // Objects > Branch... on the placeholder root: no condition; the field picked.
    Command(main, CMD_TREE_NEW_BRANCH);
    HWND picker = WaitDialog(p, "&Field Name");
    ASSERT_TRUE(picker);
    Pick(picker, L"Price");
    EXPECT_EQ("mode=1 scale=3 current=1,0 first=0,0", p.Probe("tree")) << "the new placeholder child";

    // Objects > Conclusion... on the placeholder: a condition on Price, then the conclusion.
    Command(main, CMD_TREE_NEW_CONCLUSION);
    HWND condition = WaitDialog(p, "&Condition of Price");
    ASSERT_TRUE(condition);
    // Function... pastes @DATE with its arguments, the first selected; Field... a name.
    ASSERT_TRUE(Program::PressButton(condition, "&Function..."));
    HWND functions = WaitDialog(p, "Paste &Function");
    ASSERT_TRUE(functions);
    for (HWND b : Children(functions, "Button"))
      if (kwgui::TextOf(b) == "Paste &Arguments") SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    Pick(functions, L"DATE");
    HWND conditionText = Children(condition, "Edit")[0];
    EXPECT_TRUE(kwgui::WaitFor([&] { return WindowText(conditionText) == "@DATE(Yr,Mo,Day)"; }, 5000))
        << WindowText(conditionText);
    const LRESULT selection = SendMessageA(conditionText, EM_GETSEL, 0, 0);
    EXPECT_EQ(6, LOWORD(selection));
    EXPECT_EQ(8, HIWORD(selection)) << "Yr is selected";
    SendMessageA(conditionText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    ASSERT_TRUE(Program::PressButton(condition, "F&ield..."));
    HWND fields = WaitDialog(p, "&Field Name");
    ASSERT_TRUE(fields);
    Pick(fields, L"Price");
    EXPECT_TRUE(kwgui::WaitFor([&] { return WindowText(conditionText) == "Price"; }, 5000)) << WindowText(conditionText);
    Answer(condition, "<100");
    HWND conclusion = WaitDialog(p, "&Conclusion for Goal");
    ASSERT_TRUE(conclusion);
    Answer(conclusion, "Cheap");

    // A second conclusion below it; a formula that does not compile is shown and typed again.
    Command(main, CMD_TREE_NEW_CONCLUSION);
    condition = WaitDialog(p, "&Condition of Price");
    ASSERT_TRUE(condition);
    Answer(condition, "Otherwise");
    conclusion = WaitDialog(p, "&Conclusion for Goal");
    ASSERT_TRUE(conclusion);
    Answer(conclusion, "+Price*");
    HWND error = WaitDialog(p, "Error in formula");
    ASSERT_TRUE(error) << "the compile error";
    ASSERT_TRUE(Program::PressButton(error, "OK"));
    conclusion = WaitDialog(p, "&Conclusion for Goal");
    ASSERT_TRUE(conclusion);
    EXPECT_EQ("+Price*", EditOf(conclusion)) << "the text typed comes back";
    // Typed on the keyboard: Ctrl+Enter starts a new line, Enter is OK.
    ASSERT_TRUE(kwgui::BringToFront(conclusion));
    HWND text = Children(conclusion, "Edit")[0];
    SendMessageA(text, EM_SETSEL, 7, 7);
    kwgui::PressKey('2');
    kwgui::PressKey(VK_RETURN, {VK_CONTROL});
    EXPECT_TRUE(kwgui::WaitFor([&] { return WindowText(text) == "+Price*2\r\n"; }, 3000)) << WindowText(text);
    kwgui::PressKey(VK_BACK);
    EXPECT_TRUE(kwgui::WaitFor([&] { return WindowText(text) == "+Price*2"; }, 3000)) << WindowText(text);
    kwgui::PressKey(VK_RETURN);
    EXPECT_TRUE(kwgui::WaitFor([&] { return !IsWindow(conclusion); }, 5000)) << "Enter closes the editor with OK";
    EXPECT_EQ("mode=1 scale=3 current=1,1 first=0,0", p.Probe("tree"));

    // The keys move the selection: Home, Right, Down.
    ASSERT_TRUE(kwgui::BringToFront(main));
    SetFocus(tree);
    kwgui::PressKey(VK_HOME);
    kwgui::PressKey(VK_RIGHT);
    EXPECT_TRUE(kwgui::WaitFor([&] { return p.Probe("tree") == "mode=1 scale=3 current=1,0 first=0,0"; }, 3000))
        << p.Probe("tree");
    Shot("tree-zoom3.bmp");
    // Reduce twice (6 levels), then Expand three times (2 levels).
    Command(main, CMD_TREE_REDUCE);
    Command(main, CMD_TREE_REDUCE);
    EXPECT_TRUE(kwgui::WaitFor([&] { return p.Probe("tree").find("scale=6") != std::string::npos; }, 3000));
    Shot("tree-zoom6.bmp");
    for (int i = 0; i < 3; ++i) Command(main, CMD_TREE_EXPAND);
    EXPECT_TRUE(kwgui::WaitFor([&] { return p.Probe("tree").find("scale=2") != std::string::npos; }, 3000));
    Shot("tree-zoom2.bmp");

    // Close Tool: the window goes, the forms come back.
    Command(main, CMD_TREE_CLOSE_TOOL);
    ASSERT_TRUE(kwgui::WaitFor([&] { return !IsWindow(tree); }, 5000));
    EXPECT_NE(std::string::npos, p.Probe("menu").find("&File")) << "the run mode's menu bar";
    EXPECT_EQ("saved", p.Probe("save " + folder + "TREE2.KWD"));
    Close(p, main);
  }
  // Opened again: Price is asked, and 40 concludes Cheap.
  Program p;
  ASSERT_TRUE(p.Start(KANDEL_EXE, "TREE2", folder, SW_SHOW));
  HWND main = p.WaitWindow("KandelwickClass", "Kandelwick - TREE2.KWD");
  ASSERT_TRUE(main);
  HWND form = nullptr;
  ASSERT_TRUE(kwgui::WaitFor(
      [&] {
        std::vector<HWND> forms = Children(main, "KandelwickFormClass");
        form = forms.empty() ? nullptr : forms[0];
        return form != nullptr;
      },
      10000));
  ASSERT_TRUE(kwgui::BringToFront(main));
  auto editWith = [&](const std::string& text) {
    return kwgui::WaitFor(
        [&] {
          for (HWND e : Children(form, "Edit"))
            if (WindowText(e) == text) return true;
          return false;
        },
        10000);
  };
  ASSERT_TRUE(kwgui::WaitFor([&] { return !Children(form, "Edit").empty(); }, 10000));
  kwgui::PressKey('4');
  kwgui::PressKey('0');
  kwgui::PressKey(VK_RETURN);
  EXPECT_TRUE(kwgui::WaitFor([&] { return kwgui::TextOf(form) == "Main (Complete)"; }, 10000)) << kwgui::TextOf(form);
  // The goal's editor shows what the tree concluded.
  kwgui::PressKey(VK_TAB, {VK_SHIFT});
  EXPECT_TRUE(editWith("Cheap")) << "the tree concludes from the typed price";
  Shot("tree-evaluated.bmp");
  // Field > Show Tree on the goal: the view, with its own menu bar; Close ends it.
  Command(main, CMD_SHOW_TREE);
  HWND view = nullptr;
  ASSERT_TRUE(kwgui::WaitFor([&] { return (view = Program::FindChild(main, "KandelwickTreeClass")) != nullptr; }, 10000));
  EXPECT_TRUE(kwgui::WaitFor([&] { return IsWindowVisible(view) != FALSE; }, 5000));
  EXPECT_EQ("Tree for Goal", kwgui::TextOf(view));
  EXPECT_FALSE(IsWindowEnabled(form)) << "the forms wait while a tree shows";
  Shot("tree-view.bmp");
  Command(main, CMD_TREEVIEW_CLOSE);
  EXPECT_TRUE(kwgui::WaitFor([&] { return !IsWindow(view); }, 5000));
  EXPECT_TRUE(IsWindowEnabled(form));
  Close(p, main);
}

}  // namespace
