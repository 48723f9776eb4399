// KANDEL opens an application named on its command line and a user fills it
// in by the keyboard, seen from outside the program: window titles, the
// editors' texts, and the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "desktop/font_table.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/formula/compiler.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "model/values/circular_list.h"
#include "samples/loan_app.h"
#include "tests/desktop/gui_driver.h"
#include "tests/test_util.h"

namespace {

using kwgui::Program;

struct ChildSearch {
  const char* cls;
  std::string text;  // empty: any
  bool visibleOnly;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  if (kwgui::ClassOf(hwnd) != s->cls) return TRUE;
  if (s->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
  if (!s->text.empty() && kwgui::TextOf(hwnd) != s->text) return TRUE;
  s->found.push_back(hwnd);
  return TRUE;
}

// The children of parent (at every depth) of that class (and title).
std::vector<HWND> Children(HWND parent, const char* cls, const std::string& text = "", bool visibleOnly = true) {
  ChildSearch s{cls, text, visibleOnly, {}};
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// An edit control's whole text, asked of its own process.
std::string EditText(HWND edit) {
  char text[512] = {};
  SendMessageA(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

// The window that has the keyboard focus in main's thread.
HWND FocusOf(HWND main) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// Types digits, "/" and letters as the keyboard would.
void TypeKeys(const std::string& text) {
  for (char c : text) {
    if (c == '/')
      kwgui::PressKey(VK_DIVIDE);
    else if (c >= 'a' && c <= 'z')
      kwgui::PressKey(static_cast<WORD>(c - 'a' + 'A'));
    else
      kwgui::PressKey(static_cast<WORD>(c));
  }
}

// Writes an application with the model and its writer, into path.
void WriteApplication(const std::string& path, const std::function<void()>& build) {
  kw::MonikerLockAll();
  ASSERT_TRUE(kw::StringsInit());
  kw::NameTableInit();
  kw::FieldConnectFormula();
  kw::InstallFontTable();
  kw::MakeDefaultFont();
  build();
  std::snprintf(kw::szAppFile, sizeof kw::szAppFile, "TEST.KWD");
  EXPECT_TRUE(kw::AppFileSave(path.c_str())) << path;
  kw::ApplicationFreeRecords();
  kw::FreeAllFonts();
  kw::SetFormFontOps(nullptr);
  kw::StringsResetForTest();
  kw::MonikerUnlockAll();
}

class FormsGuiTest : public ::testing::Test {
 protected:
  // A scratch folder holding the sample.
  std::string SampleFolder() {
    std::string folder = kwtest::ScratchDir();
    kwtest::WriteFileBytes(folder + "LOAN.KWD", kwtest::ReadFileBytes(kwgui::WinPath(KW_SAMPLES_DIR) + "\\LOAN.KWD"));
    return folder;
  }
  HWND Launch(Program& p, const std::string& args, const std::string& folder, const char* title) {
    EXPECT_TRUE(p.Start(KANDEL_EXE, args, folder, SW_SHOW));
    HWND main = p.WaitWindow("KandelwickClass", title);
    EXPECT_TRUE(main) << "no main window titled " << title;
    return main;
  }
  // The form window titled title, once it shows.
  HWND WaitForm(HWND main, const std::string& title, int timeoutMs = 10000) {
    HWND found = nullptr;
    kwgui::WaitFor(
        [&] {
          std::vector<HWND> forms = Children(main, "KandelwickFormClass", title);
          found = forms.empty() ? nullptr : forms.front();
          return found != nullptr;
        },
        timeoutMs);
    return found;
  }
  // The visible edit control on parent, once its text is text ("" any).
  HWND WaitEdit(HWND parent, const std::string& text = "", int timeoutMs = 10000) {
    HWND found = nullptr;
    kwgui::WaitFor(
        [&] {
          for (HWND e : Children(parent, "Edit"))
            if (text.empty() || EditText(e) == text) found = e;
          return found != nullptr;
        },
        timeoutMs);
    return found;
  }
  // The next field's editor on parent: an empty edit control on another
  // row than the last one (*top), once it shows.
  HWND WaitNextEdit(HWND parent, int* top, int timeoutMs = 10000) {
    HWND found = nullptr;
    kwgui::WaitFor(
        [&] {
          for (HWND e : Children(parent, "Edit")) {
            RECT r;
            GetWindowRect(e, &r);
            if (r.top != *top && EditText(e).empty()) {
              found = e;
              *top = r.top;
            }
          }
          return found != nullptr;
        },
        timeoutMs);
    return found;
  }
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
  void Shot(const char* name) {
    const std::string path = kwtest::ScratchDir() + name;
    kwgui::CaptureScreen().SaveBmp(path);
    std::printf("screenshot %s\n", path.c_str());
  }
};

// LOAN, LOAN.KWD and a full path with blanks (quoted or not) open the
// sample; its goal form shows and the first question is asked on the prompt.
TEST_F(FormsGuiTest, OpensTheApplicationNamedOnTheCommandLine) {
  const std::string folder = SampleFolder();
  std::string spaced = kwtest::ScratchDir() + "My Loans\\";
  CreateDirectoryA(spaced.c_str(), nullptr);
  kwtest::WriteFileBytes(spaced + "LOAN.KWD", kwtest::ReadFileBytes(folder + "LOAN.KWD"));
  const std::string runs[][2] = {{"LOAN", folder}, {"loan.kwd", folder}, {"\"" + spaced + "LOAN.KWD\"", ""},
                                 {spaced + "LOAN", ""}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run[0]);
    Program p;
    HWND main = Launch(p, run[0], run[1], "Kandelwick - LOAN.KWD");
    ASSERT_TRUE(main);
    EXPECT_TRUE(WaitForm(main, "Loan (Goal)"));
    HWND prompt = WaitForm(main, "Applicant (Prompt)");
    ASSERT_TRUE(prompt);
    // The purpose is asked in a list of its values over the prompt.
    std::vector<HWND> lists;
    kwgui::WaitFor([&] { return !(lists = Children(main, "ListBox")).empty(); }, 10000);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(SendMessageA(lists[0], LB_GETCOUNT, 0, 0), 4);
    EXPECT_FALSE(Program::FindChild(main, "KandelwickCopyrightClass")) << "the splash goes";
    Close(p, main);
  }
}

TEST_F(FormsGuiTest, AMissingFileStartsUntitled) {
  Program p;
  HWND main = Launch(p, "NOSUCH", kwtest::ScratchDir(), "Kandelwick - (Untitled)");
  ASSERT_TRUE(main);
  EXPECT_TRUE(Children(main, "KandelwickFormClass").empty());
  Close(p, main);
}

// The sample filled in through the keyboard: each answer on the prompt
// form, Enter after each; the decision concluded on the goal form.
TEST_F(FormsGuiTest, FillsInTheSampleToItsConclusion) {
  Program p;
  HWND main = Launch(p, "LOAN", SampleFolder(), "Kandelwick - LOAN.KWD");
  ASSERT_TRUE(main);
  HWND loan = WaitForm(main, "Loan (Goal)");
  HWND prompt = WaitForm(main, "Applicant (Prompt)");
  ASSERT_TRUE(loan && prompt);
  ASSERT_TRUE(kwgui::BringToFront(main));
  Shot("loan-asked.bmp");

  kwgui::PressKey(VK_DOWN);  // Home
  kwgui::PressKey(VK_RETURN);
  int lastTop = -1;
  for (const char* answer : {"20", "100000", "90000"}) {
    HWND edit = WaitNextEdit(prompt, &lastTop);
    ASSERT_TRUE(edit) << "no editor for " << answer;
    TypeKeys(answer);
    ASSERT_TRUE(kwgui::WaitFor([&] { return EditText(edit) == answer; }, 5000)) << EditText(edit);
    kwgui::PressKey(VK_RETURN);
  }
  // The decision is known; the first payment needs the start date.
  HWND date = WaitNextEdit(prompt, &lastTop);
  ASSERT_TRUE(date);
  TypeKeys("3/1/1991");
  ASSERT_TRUE(kwgui::WaitFor([&] { return EditText(date) == "3/1/1991"; }, 5000)) << EditText(date);
  kwgui::PressKey(VK_RETURN);

  HWND decision = WaitEdit(loan, "Approved");
  ASSERT_TRUE(decision) << "the concluded goal is not shown in its editor";
  EXPECT_TRUE(WaitForm(main, "Loan (Complete)"));
  EXPECT_TRUE(kwgui::WaitFor([&] { return !IsWindowVisible(prompt); }, 5000)) << "the answered prompt stays";
  Shot("loan-concluded.bmp");

  // Tab moves through the goal form's fields; Shift+Tab back.
  kwgui::PressKey(VK_TAB);
  HWND rate = WaitEdit(loan, "0.05");
  EXPECT_TRUE(rate);
  kwgui::PressKey(VK_TAB, {VK_SHIFT});
  EXPECT_TRUE(WaitEdit(loan, "Approved"));
  Close(p, main);
}

// With an application open, the run-time commands are offered; Form Select
// makes the front prompt form a goal form of its own, retitled.
TEST_F(FormsGuiTest, RunTimeCommandsOnAnOpenApplication) {
  Program probe;
  EXPECT_TRUE(probe.Start(KANDEL_PROBE_EXE, "LOAN", SampleFolder(), SW_SHOW));
  HWND main = probe.WaitWindow("KandelwickClass", "Kandelwick - LOAN.KWD");
  ASSERT_TRUE(main);
  ASSERT_TRUE(WaitForm(main, "Applicant (Prompt)"));
  auto offered = [&](const std::string& dump, const std::string& item) {
    return dump.find("  " + item + "\n") != std::string::npos;
  };
  std::string file = probe.Probe("popup 0");
  EXPECT_TRUE(offered(file, "New = 1")) << file;
  EXPECT_TRUE(offered(file, "Resume = 9")) << file;
  std::string edit = probe.Probe("popup 1");
  EXPECT_TRUE(offered(edit, "C&lear All = 5")) << edit;
  EXPECT_FALSE(offered(edit, "&Undo\\tAlt+Bksp = 10")) << "nothing entered yet\n" << edit;
  std::string form = probe.Probe("popup 2");
  EXPECT_TRUE(offered(form, "Select... = 17")) << form;
  EXPECT_TRUE(offered(form, "Clear = 18")) << form;
  std::string field = probe.Probe("popup 3");
  EXPECT_TRUE(offered(field, "Find... = 21")) << field;
  EXPECT_FALSE(offered(field, "Calculate = 22")) << "the purpose has no tree\n" << field;

  PostMessageA(main, WM_COMMAND, 17, 0);
  HWND picker = probe.WaitMessageBox();
  ASSERT_TRUE(picker);
  std::vector<HWND> lists = Children(picker, "ListBox");
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(SendMessageA(lists[0], LB_GETCOUNT, 0, 0), 2);
  // Another process's list text is read in UTF-16, as Wine passes it across.
  wchar_t first[64] = L"";
  SendMessageW(lists[0], LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, L"Applicant") << "the front form first";
  EXPECT_TRUE(Program::PressButton(picker, "OK"));
  EXPECT_TRUE(WaitForm(main, "Applicant (Goal)"));
  Close(probe, main);
}

// A field placed on no form is asked in the Scratchpad.
TEST_F(FormsGuiTest, AFieldOnNoFormIsAskedInTheScratchpad) {
  const std::string folder = kwtest::ScratchDir();
  WriteApplication(folder + "PAD.KWD", [] {
    kw::Moniker form = kw::FormCreate("Main");
    kw::FormSetSize(form, 40, 6);
    kw::Moniker goal = kw::FieldCreate("Answer");
    kw::FormAddField(form, goal, 2, 2, 30, 1);
    kw::Moniker asked = kw::FieldCreate("Hidden Question");
    std::uint16_t error = 0;
    kw::Moniker root = kw::TreeNodeCreate(kw::kTreeBranch, 0, 0, asked);
    kw::Moniker yes = kw::TreeNodeCreate(kw::kTreeConclusion, kw::CompileCondition("=1", &error),
                                         kw::CompileFormula("One it is", &error), goal);
    kw::TreeNodePtr(root)->mkFirstChild = yes;
    kw::TreeNodeRegisterConditions(root);
    kw::FieldSetTree(goal, root);
  });
  Program p;
  HWND main = Launch(p, "PAD", folder, "Kandelwick - PAD.KWD");
  ASSERT_TRUE(main);
  HWND form = WaitForm(main, "Main (Goal)");
  ASSERT_TRUE(form);
  HWND pad = Program::FindChild(main, "KandelwickFieldClass");
  ASSERT_TRUE(pad);
  ASSERT_TRUE(kwgui::WaitFor([&] { return IsWindowVisible(pad) != FALSE; }, 10000));
  EXPECT_EQ(kwgui::TextOf(pad), "Scratchpad (Prompt)");
  HWND edit = WaitEdit(pad);
  ASSERT_TRUE(edit);
  ASSERT_TRUE(kwgui::BringToFront(main));
  kwgui::Pump(300);
  Shot("scratchpad.bmp");
  kwgui::PressKey('1');
  kwgui::PressKey(VK_RETURN);
  EXPECT_TRUE(WaitEdit(form, "One it is"));
  EXPECT_FALSE(IsWindowVisible(pad));
  Close(p, main);
}

// A form painted with two fonts: the larger font's text is taller on the
// screen, and the current form's title bar has the active look.
TEST_F(FormsGuiTest, PaintsTextsInTheirFonts) {
  const std::string folder = kwtest::ScratchDir();
  WriteApplication(folder + "FONTS.KWD", [] {
    kw::Moniker form = kw::FormCreate("Fonts");
    kw::FormSetSize(form, 50, 12);
    kw::Moniker small = kw::FormAddText(form, "Helv 8 small text", 2, 2, 46, 2);
    kw::Moniker large = kw::FormAddText(form, "Tms Rmn 24", 2, 5, 46, 4);
    kw::ObjectPtr(large)->pFont = kw::FindOrCreateFont(nullptr, "Tms Rmn", 24, kw::kFontBold);
    kw::ObjectSetBorder(small, 0);
    kw::ObjectSetBorder(large, 0);
    kw::Moniker f = kw::FieldCreate("Name");
    kw::FormAddField(form, f, 2, 10, 30, 1);
  });
  Program p;
  HWND main = Launch(p, "FONTS", folder, "Kandelwick - FONTS.KWD");
  ASSERT_TRUE(main);
  HWND form = WaitForm(main, "Fonts (Goal)");
  ASSERT_TRUE(form);
  ASSERT_TRUE(WaitEdit(form));
  ASSERT_TRUE(kwgui::BringToFront(main));
  kwgui::Pump(500);
  // Rows of dark pixels inside each text's cells (cells of the system fixed font).
  RECT client;
  GetClientRect(form, &client);
  POINT origin{0, 0};
  ClientToScreen(form, &origin);
  kwgui::Screenshot shot = kwgui::CaptureScreen();
  auto darkRows = [&](int top, int bottom) {
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
      bool dark = false;
      for (int x = 8; x < client.right - 8 && !dark; ++x) {
        const std::uint32_t px = shot.At(origin.x + x, origin.y + y);
        dark = ((px >> 16) & 0xFF) < 0x60 && ((px >> 8) & 0xFF) < 0x60 && (px & 0xFF) < 0x60;
      }
      rows += dark;
    }
    return rows;
  };
  TEXTMETRICA tm;
  HDC dc = GetDC(nullptr);
  SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  GetTextMetricsA(dc, &tm);
  ReleaseDC(nullptr, dc);
  const int cy = tm.tmHeight + tm.tmExternalLeading;
  const int smallRows = darkRows(cy * 1, cy * 3), largeRows = darkRows(cy * 4, cy * 8);
  Shot("fonts.bmp");
  EXPECT_GT(smallRows, 4);
  EXPECT_GT(largeRows, 2 * smallRows) << smallRows << " rows of small text, " << largeRows << " of large";
  // The active title bar: the caption colour across the bar's middle.
  RECT w;
  GetWindowRect(form, &w);
  const std::uint32_t caption = GetSysColor(COLOR_ACTIVECAPTION);
  const std::uint32_t want = ((caption & 0xFF) << 16) | (caption & 0xFF00) | ((caption >> 16) & 0xFF);
  int captionPixels = 0;
  for (int x = w.left + 40; x < w.left + 60; ++x) captionPixels += shot.At(x, (w.top + origin.y) / 2) == want;
  EXPECT_GT(captionPixels, 10);
  Close(p, main);
}

// Writes the formats application: check boxes, a True/False box, a
// picture, a button whose conclusion shows a message, and a plain field.
void WriteFormats(const std::string& path) {
  WriteApplication(path, [] {
    kw::Moniker form = kw::FormCreate("Fields");
    kw::FormSetSize(form, 50, 16);
    kw::Moniker colour = kw::FieldCreate("Colour");
    kw::LocalValueNode* list = nullptr;
    for (const char* t : {"Red", "Green", "Blue"}) {
      auto* node = static_cast<kw::LocalValueNode*>(kw::LocalAllocCounted(sizeof(kw::LocalValueNode)));
      node->mkValue = kw::ValueFromString(t);
      kw::LocalListAppend(&list, node);
    }
    kw::FieldSetValueList(colour, list);
    kw::ObjectSetFormat(kw::FormAddField(form, colour, 2, 2, 44, 3), kw::FormatCheckBoxes);
    kw::ObjectSetFormat(kw::FormAddField(form, kw::FieldCreate("Insured"), 2, 6, 20, 1), kw::FormatTrueFalse);
    kw::Moniker phone = kw::FormAddField(form, kw::FieldCreate("Phone"), 2, 8, 30, 1);
    kw::ObjectSetFormat(phone, kw::FormatPicture);
    kw::ObjectPtr(phone)->mkExtra = kw::LocalStrToMoniker("(###) ###-####");
    kw::Moniker go = kw::FieldCreate("Go");
    kw::ObjectSetFormat(kw::FormAddField(form, go, 2, 10, 12, 2), kw::FormatButton);
    std::uint16_t error = 0;
    kw::FieldSetTree(go, kw::TreeNodeCreate(kw::kTreeConclusion, 0, kw::CompileFormula("@MESSAGE(\"Pressed\")", &error), go));
    kw::FormAddField(form, kw::FieldCreate("Last"), 2, 13, 30, 1);
  });
}

// Every field format driven as a user would: the check boxes and the
// True/False box by keys and a click, the picture by typing into its
// control, the button by a press that shows its conclusion's message.
TEST_F(FormsGuiTest, EveryFieldFormatByKeysAndClicks) {
  const std::string folder = kwtest::ScratchDir();
  WriteFormats(folder + "FMT.KWD");
  Program probe;
  ASSERT_TRUE(probe.Start(KANDEL_PROBE_EXE, "FMT", folder, SW_SHOW));
  HWND main = probe.WaitWindow("KandelwickClass", "Kandelwick - FMT.KWD");
  ASSERT_TRUE(main);
  HWND form = WaitForm(main, "Fields (Goal)");
  ASSERT_TRUE(form);
  ASSERT_TRUE(kwgui::BringToFront(main));
  ASSERT_TRUE(kwgui::WaitFor([&] { return FocusOf(main) == form; }, 5000)) << "the check boxes take the keys";
  Shot("formats-start.bmp");
  auto value = [&](const char* field) { return probe.Probe(std::string("value ") + field); };

  // Check boxes: the focus on Red; Right, Space checks Green; Tab stores it.
  kwgui::PressKey(VK_RIGHT);
  kwgui::PressKey(VK_SPACE);
  kwgui::PressKey(VK_TAB);
  EXPECT_TRUE(kwgui::WaitFor([&] { return value("Colour") == "=Green"; }, 5000)) << value("Colour");
  ASSERT_TRUE(kwgui::WaitFor([&] { return FocusOf(main) == form; }, 5000));
  // True/False: Space checks, Tab stores Yes.
  kwgui::PressKey(VK_SPACE);
  kwgui::PressKey(VK_TAB);
  EXPECT_TRUE(kwgui::WaitFor([&] { return value("Insured") == "=Yes"; }, 5000)) << value("Insured");
  // The picture: its control shows the template, typing fills the slots.
  HWND picture = WaitEdit(form, "(___) ___-____");
  ASSERT_TRUE(picture);
  TypeKeys("555123");
  EXPECT_TRUE(kwgui::WaitFor([&] { return EditText(picture) == "(555) 123-____"; }, 5000)) << EditText(picture);
  kwgui::PressKey('A');  // not a digit
  kwgui::PressKey(VK_TAB);  // incomplete
  HWND box = probe.WaitMessageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(Program::ReadMessageBox(box).text, "Field value is incomplete");
  Program::PressButton(box, "OK");
  ASSERT_TRUE(kwgui::BringToFront(main));
  // The keys go on only once the picture has the focus back; a click gives it.
  if (!kwgui::WaitFor([&] { return FocusOf(main) == picture; }, 2000)) {
    RECT r;
    GetWindowRect(picture, &r);
    SetCursorPos(r.right - 4, (r.top + r.bottom) / 2);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  }
  ASSERT_TRUE(kwgui::WaitFor([&] { return FocusOf(main) == picture; }, 5000));
  kwgui::PressKey(VK_END);
  TypeKeys("4567");
  EXPECT_TRUE(kwgui::WaitFor([&] { return EditText(picture) == "(555) 123-4567"; }, 5000)) << EditText(picture);
  Shot("formats-filled.bmp");
  kwgui::PressKey(VK_TAB);
  EXPECT_TRUE(kwgui::WaitFor([&] { return value("Phone") == "=(555) 123-4567"; }, 5000)) << value("Phone");

  // The button: a press shows the conclusion's message; released, the field holds No.
  HWND button = nullptr;
  for (HWND b : Children(form, "Button"))
    if (kwgui::TextOf(b) == "Go") button = b;
  ASSERT_TRUE(button);
  PostMessageA(button, BM_CLICK, 0, 0);
  box = probe.WaitMessageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(Program::ReadMessageBox(box).text, "Pressed");
  Shot("formats-button.bmp");
  Program::PressButton(box, "OK");
  EXPECT_TRUE(kwgui::WaitFor([&] { return value("Go") == "=No"; }, 5000)) << value("Go");
  EXPECT_EQ(value("Colour"), "=Green");
  EXPECT_EQ(probe.Probe("modified"), "yes");
  kwgui::Pump(300);
  Shot("formats-end.bmp");
  Close(probe, main);
}

// The file commands and the dialogs, as a user meets them.
class CommandsGuiTest : public FormsGuiTest {
 protected:
  // KANDEL's test build on LOAN in a scratch folder, the purpose answered
  // with the list's second value (Car).
  HWND StartAnswered(Program& p, const std::string& folder, const char* file = "LOAN") {
    EXPECT_TRUE(p.Start(KANDEL_PROBE_EXE, file, folder, SW_SHOW));
    HWND main = p.WaitWindow("KandelwickClass", nullptr);
    if (!main || !WaitForm(main, "Applicant (Prompt)")) return nullptr;
    std::vector<HWND> lists;
    kwgui::WaitFor([&] { return !(lists = Children(main, "ListBox")).empty(); }, 10000);
    if (lists.empty() || !kwgui::BringToFront(main)) return nullptr;
    kwgui::PressKey(VK_DOWN);
    kwgui::PressKey(VK_DOWN);
    kwgui::PressKey(VK_RETURN);
    kwgui::WaitFor([&] { return p.Probe("value Purpose") != "blank"; }, 5000);
    return main;
  }
  // The dialog of the program that shows within the time, by its caption.
  HWND WaitDialog(Program& p, const std::string& caption) {
    HWND box = nullptr;
    kwgui::WaitFor([&] { return (box = p.WaitMessageBox(200)) && kwgui::TextOf(box) == caption; }, 10000);
    return box;
  }
  void SetText(HWND control, const std::string& text) {
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  std::vector<std::wstring> ListItems(HWND list) {
    std::vector<std::wstring> items;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t text[300] = L"";
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    return items;
  }
  bool Exits(Program& p) {
    DWORD code = 99;
    return p.WaitExit(10000, &code) && code == 0;
  }
};

// Open, change, Save As to a new name, reopen: the new file holds the change.
TEST_F(CommandsGuiTest, SaveAsToANewNameAndReopen) {
  const std::string folder = SampleFolder();
  const std::string before = kwtest::ReadFileBytes(folder + "LOAN.KWD");
  Program p;
  HWND main = StartAnswered(p, folder);
  ASSERT_TRUE(main);
  ASSERT_EQ(p.Probe("value Purpose"), "=Car");
  EXPECT_EQ(p.Probe("modified"), "yes");
  PostMessageA(main, WM_COMMAND, 4, 0);
  HWND dialog = WaitDialog(p, "File Save As");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(EditText(GetDlgItem(dialog, 16)), "LOAN.KWD") << "the bare name in the document's own folder";
  kwgui::Pump(300);
  Shot("save-as-dialog.bmp");
  SetText(GetDlgItem(dialog, 16), "newloan");
  Program::PressButton(dialog, "OK");
  EXPECT_TRUE(kwgui::WaitFor([&] { return kwgui::TextOf(main) == "Kandelwick - NEWLOAN.KWD"; }, 10000))
      << kwgui::TextOf(main);
  EXPECT_EQ(p.Probe("modified"), "no");
  EXPECT_EQ(kwtest::ReadFileBytes(folder + "LOAN.KWD"), before) << "the old file is left alone";
  PostMessageA(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Exits(p)) << "saved: no question";

  Program again;
  ASSERT_TRUE(again.Start(KANDEL_PROBE_EXE, "NEWLOAN", folder, SW_SHOW));
  HWND main2 = again.WaitWindow("KandelwickClass", "Kandelwick - NEWLOAN.KWD");
  ASSERT_TRUE(main2);
  EXPECT_TRUE(kwgui::WaitFor([&] { return again.Probe("value Purpose") == "=Car"; }, 10000))
      << again.Probe("value Purpose");
  PostMessageA(main2, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Exits(again));
}

// Closing a changed application asks; Cancel keeps it running, No closes
// without saving, Yes saves first.
TEST_F(CommandsGuiTest, TheSaveQuestionsThreeAnswers) {
  const std::string folder = SampleFolder();
  const std::string before = kwtest::ReadFileBytes(folder + "LOAN.KWD");
  {
    Program p;
    HWND main = StartAnswered(p, folder);
    ASSERT_TRUE(main);
    PostMessageA(main, WM_CLOSE, 0, 0);
    HWND box = p.WaitMessageBox();
    ASSERT_TRUE(box);
    const kwgui::MessageBoxInfo info = Program::ReadMessageBox(box);
    EXPECT_EQ(info.text, "Save changes to: LOAN.KWD");
    EXPECT_EQ(info.buttons, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
    kwgui::Pump(200);
    Shot("save-question.bmp");
    Program::PressButton(box, "Cancel");
    kwgui::Pump(500);
    EXPECT_TRUE(IsWindow(main)) << "Cancel keeps the program";
    PostMessageA(main, WM_CLOSE, 0, 0);
    box = p.WaitMessageBox();
    ASSERT_TRUE(box);
    Program::PressButton(box, "&No");
    ASSERT_TRUE(Exits(p));
    EXPECT_EQ(kwtest::ReadFileBytes(folder + "LOAN.KWD"), before) << "No saves nothing";
  }
  {
    Program p;
    HWND main = StartAnswered(p, folder);
    ASSERT_TRUE(main);
    PostMessageA(main, WM_COMMAND, 8, 0);  // File Exit asks the same
    HWND box = p.WaitMessageBox();
    ASSERT_TRUE(box);
    Program::PressButton(box, "&Yes");
    ASSERT_TRUE(Exits(p));
    EXPECT_NE(kwtest::ReadFileBytes(folder + "LOAN.KWD"), before) << "Yes saves";
  }
  Program p;
  HWND main = p.Start(KANDEL_PROBE_EXE, "LOAN", folder, SW_SHOW) ? p.WaitWindow("KandelwickClass", nullptr) : nullptr;
  ASSERT_TRUE(main);
  EXPECT_TRUE(kwgui::WaitFor([&] { return p.Probe("value Purpose") == "=Car"; }, 10000));
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Exits(p));
}

// The Open dialog: typing a folder's name lists it; typing a name opens
// that name with .KWD.
TEST_F(CommandsGuiTest, TheOpenDialog) {
  const std::string folder = SampleFolder();
  CreateDirectoryA((folder + "SUB").c_str(), nullptr);
  kwtest::WriteFileBytes(folder + "SUB\\OTHER.KWD", kwtest::ReadFileBytes(folder + "LOAN.KWD"));
  Program p;
  ASSERT_TRUE(p.Start(KANDEL_PROBE_EXE, "", folder, SW_SHOW));
  HWND main = p.WaitWindow("KandelwickClass", "Kandelwick - (Untitled)");
  ASSERT_TRUE(main);
  PostMessageA(main, WM_COMMAND, 2, 0);
  HWND dialog = WaitDialog(p, "File Open");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(EditText(GetDlgItem(dialog, 16)), "*.KWD");
  std::vector<std::wstring> items = ListItems(GetDlgItem(dialog, 18));
  EXPECT_NE(std::find(items.begin(), items.end(), L"LOAN.KWD"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), L"[SUB]"), items.end());
  kwgui::Pump(300);
  Shot("open-dialog.bmp");
  SetText(GetDlgItem(dialog, 16), "sub");
  Program::PressButton(dialog, "&Open");
  EXPECT_TRUE(kwgui::WaitFor(
      [&] {
        items = ListItems(GetDlgItem(dialog, 18));
        return std::find(items.begin(), items.end(), L"OTHER.KWD") != items.end();
      },
      5000))
      << "the folder is listed";
  EXPECT_EQ(EditText(GetDlgItem(dialog, 16)), "*.KWD");
  SetText(GetDlgItem(dialog, 16), "other");
  Program::PressButton(dialog, "&Open");
  EXPECT_TRUE(kwgui::WaitFor([&] { return kwgui::TextOf(main) == "Kandelwick - OTHER.KWD"; }, 10000))
      << kwgui::TextOf(main);
  EXPECT_TRUE(WaitForm(main, "Loan (Goal)"));
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Exits(p));
}

// About shows the application's counts and its memory usage.
TEST_F(CommandsGuiTest, TheAboutBox) {
  Program p;
  ASSERT_TRUE(p.Start(KANDEL_PROBE_EXE, "LOAN", SampleFolder(), SW_SHOW));
  HWND main = p.WaitWindow("KandelwickClass", "Kandelwick - LOAN.KWD");
  ASSERT_TRUE(main && WaitForm(main, "Applicant (Prompt)"));
  const std::string memory = p.Probe("memory");
  PostMessageA(main, WM_COMMAND, 7, 0);
  HWND about = WaitDialog(p, "About Kandelwick");
  ASSERT_TRUE(about);
  EXPECT_EQ(EditText(GetDlgItem(about, 115)), "Version 1.0");
  EXPECT_EQ(EditText(GetDlgItem(about, 110)), "2");
  EXPECT_EQ(EditText(GetDlgItem(about, 111)), "9");
  const std::string above = EditText(GetDlgItem(about, 113));
  EXPECT_NE(memory.find("above=" + above + "\n"), std::string::npos) << memory << " vs " << above;
  kwgui::Pump(300);
  Shot("about.bmp");
  Program::PressButton(about, "OK");
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Exits(p));
}

// The field picker with its extra entries, creating a field; the function picker.
TEST_F(CommandsGuiTest, ThePickers) {
  Program p;
  ASSERT_TRUE(p.Start(KANDEL_PROBE_EXE, "LOAN", SampleFolder(), SW_SHOW));
  HWND main = p.WaitWindow("KandelwickClass", "Kandelwick - LOAN.KWD");
  ASSERT_TRUE(main && WaitForm(main, "Applicant (Prompt)"));
  for (const char* typed : {"Amount", "Deposit"}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(p.ProbeAsync("pickfield 2"));
    HWND picker = WaitDialog(p, "Kandelwick");
    ASSERT_TRUE(picker);
    HWND list = GetDlgItem(picker, 230);
    const std::vector<std::wstring> items = ListItems(list);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0], L"<Not Connected>");
    EXPECT_EQ(items[1], L"<Add New Field>");
    EXPECT_EQ(items[2], L"Amount") << "then the fields in alphabetical order";
    EXPECT_TRUE(std::is_sorted(items.begin() + 2, items.end()));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    Program::PressButton(picker, "OK");
    HWND prompt = nullptr;
    ASSERT_TRUE(kwgui::WaitFor([&] { return (prompt = p.WaitMessageBox(200)) && GetDlgItem(prompt, 221); }, 10000));
    EXPECT_EQ(EditText(GetDlgItem(prompt, 220)), "&Field Name");
    if (std::string(typed) == "Deposit") Shot("value-prompt.bmp");
    SetText(GetDlgItem(prompt, 221), typed);
    Program::PressButton(prompt, "OK");
    if (std::string(typed) == "Amount") {
      HWND box = nullptr;
      ASSERT_TRUE(kwgui::WaitFor([&] { return (box = p.WaitMessageBox(200)) && !GetDlgItem(box, 221); }, 10000));
      EXPECT_EQ(Program::ReadMessageBox(box).text, "Field name already exists");
      Program::PressButton(box, "OK");
      EXPECT_EQ(p.ProbeReply(), "none");
    } else {
      EXPECT_EQ(p.ProbeReply(), "chosen Deposit");
      EXPECT_EQ(p.Probe("value Deposit"), "blank") << "the new field exists";
    }
  }
  for (bool second : {false, true}) {
    ASSERT_TRUE(p.ProbeAsync("pickfunction"));
    HWND picker = WaitDialog(p, "Kandelwick");
    ASSERT_TRUE(picker);
    const std::vector<std::wstring> items = ListItems(GetDlgItem(picker, 235));
    const auto sum = std::find(items.begin(), items.end(), L"SUM");
    ASSERT_NE(sum, items.end());
    EXPECT_EQ(SendMessageA(GetDlgItem(picker, 262), BM_GETCHECK, 0, 0), second ? BST_CHECKED : BST_UNCHECKED)
        << "the last choice is offered again";
    if (!second) {
      SendMessageA(GetDlgItem(picker, 262), BM_CLICK, 0, 0);
      kwgui::Pump(200);
      Shot("function-picker.bmp");
    }
    SendMessageA(GetDlgItem(picker, 235), LB_SETCURSEL, static_cast<WPARAM>(sum - items.begin()), 0);
    Program::PressButton(picker, "OK");
    EXPECT_EQ(p.ProbeReply(), "chosen @SUM paste");
  }
  Close(p, main);
}

// View Printer lays the forms out again at the printer cell; View Screen
// goes back to the screen cell.
TEST_F(CommandsGuiTest, ViewPrinterAndScreen) {
  Program p;
  ASSERT_TRUE(p.Start(KANDEL_PROBE_EXE, "LOAN", SampleFolder(), SW_SHOW));
  HWND main = p.WaitWindow("KandelwickClass", "Kandelwick - LOAN.KWD");
  HWND loan = main ? WaitForm(main, "Loan (Goal)") : nullptr;
  ASSERT_TRUE(loan);
  auto cell = [&] {
    const std::string state = p.Probe("state");
    const std::size_t at = state.find("cell=");
    return at == std::string::npos ? std::string() : state.substr(at, state.find('\n', at) - at);
  };
  auto size = [&] {
    RECT r;
    GetWindowRect(loan, &r);
    return std::make_pair(r.right - r.left, r.bottom - r.top);
  };
  const std::string screenCell = cell();
  const auto screenSize = size();
  PostMessageA(main, WM_COMMAND, 79, 0);
  ASSERT_TRUE(kwgui::WaitFor([&] { return p.Probe("popup 4").find("Printer = 79 [checked]") != std::string::npos; },
                             5000));
  // Under this system the printer font may measure as the screen's: the
  // form's size follows the cell either way.
  const std::string printerCell = cell();
  EXPECT_EQ(size() != screenSize, printerCell != screenCell) << screenCell << " " << printerCell;
  EXPECT_TRUE(IsWindowVisible(loan)) << "shown again after the new layout";
  EXPECT_TRUE(WaitForm(main, "Applicant (Prompt)"));
  PostMessageA(main, WM_COMMAND, 78, 0);
  ASSERT_TRUE(kwgui::WaitFor([&] { return p.Probe("popup 4").find("Screen = 78 [checked]") != std::string::npos; },
                             5000));
  EXPECT_EQ(cell(), screenCell);
  EXPECT_EQ(size(), screenSize);
  Close(p, main);
}

}  // namespace
