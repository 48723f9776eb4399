// The forms over real windows, in this process: KANDEL starts as its entry
// function starts it, an application is made through the model (which
// makes the real form windows), and the windows, controls and painting are
// checked through USER and GDI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/desktop_state.h"
#include "desktop/field_editor.h"
#include "desktop/font_table.h"
#include "desktop/fonts_gdi.h"
#include "desktop/form_geometry.h"
#include "desktop/form_paint.h"
#include "desktop/form_windows.h"
#include "desktop/forms_run.h"
#include "desktop/gdi_canvas.h"
#include "desktop/main_window.h"
#include "desktop/shell_state.h"
#include "desktop/startup.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/core/moniker_heap.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "platform/test_env.h"

namespace {

using namespace kw;

class FormsWin32Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new plat::ScopedTestEnv;
    (*env_)->SetDefaultAnswer(IDOK);
    MonikerLockAll();
    main_ = InitInstance(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
    MonikerUnlockAll();
    ASSERT_TRUE(main_);
    SetWindowPos(main_, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
    SetForegroundWindow(main_);
    Pump();
  }
  static void TearDownTestSuite() {
    DestroyWindow(main_);
    Pump();
    hMainWnd = nullptr;
    delete env_;
  }
  void SetUp() override {
    MonikerLockAll();
    // Keys and focus act as they do while the main window is active.
    gShell.bMainActive = true;
  }
  void TearDown() override {
    NewApplication();
    MonikerUnlockAll();
    Pump();
  }
  static void Pump() {
    MSG msg;
    for (int i = 0; i < 3; ++i) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      Sleep(10);
    }
  }
  static std::string Text(HWND w) {
    char text[512] = {};
    SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
  }
  static HWND Window(Moniker form) { return static_cast<HWND>(FormPtr(form)->hWnd); }
  static HWND Control() { return static_cast<HWND>(gEditor.hEditorCtl); }
  static std::string ValueText(Moniker field) {
    Moniker v = FieldGetValue(field);
    return v ? ValueDisplayText(v, false, FormatGeneral, 0) : "";
  }
  // A form with fields A and B on it, opened as after reading.
  Moniker TwoFields() {
    Moniker form = FormCreate("F");
    FormSetSize(form, 40, 10);
    a_ = FieldCreate("A");
    b_ = FieldCreate("B");
    FormAddField(form, a_, 2, 2, 20, 1);
    FormAddField(form, b_, 2, 4, 20, 1);
    return form;
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) SendMessageA(Control(), WM_CHAR, static_cast<unsigned char>(*c), 0);
  }

  static plat::ScopedTestEnv* env_;
  static HWND main_;
  Moniker a_ = 0, b_ = 0;
};

plat::ScopedTestEnv* FormsWin32Test::env_ = nullptr;
HWND FormsWin32Test::main_ = nullptr;

// A form window is placed by its client area: the title bar's top left at
// the stored position, and placing it again never moves it.
TEST_F(FormsWin32Test, FormWindowsStayWherePlaced) {
  Moniker form = TwoFields();
  ShowOpenedApplication();
  HWND w = Window(form);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(Text(w), "F (Goal)");
  const int x = FormPtr(form)->xPos, y = FormPtr(form)->yPos;
  RECT client;
  GetClientRect(main_, &client);
  EXPECT_EQ(x, (client.right + 1 - 40 * gShell.cxCell) / 2 - 1) << "centred at its first placement";
  POINT origin{0, 0};
  MapWindowPoints(w, main_, &origin, 1);
  EXPECT_EQ(origin.x, x + 1);
  EXPECT_EQ(origin.y, y + gShell.cyCaptionBar + 1);
  RECT inside;
  GetClientRect(w, &inside);
  EXPECT_EQ(inside.right, 40 * gShell.cxCell - 1);
  EXPECT_EQ(inside.bottom, 10 * gShell.cyCell - 1);
  RECT before;
  GetWindowRect(w, &before);
  for (int i = 0; i < 10; ++i) PlaceFormWindow(form, true, false);
  RECT after;
  GetWindowRect(w, &after);
  EXPECT_EQ(FormPtr(form)->xPos, x);
  EXPECT_EQ(FormPtr(form)->yPos, y);
  EXPECT_TRUE(EqualRect(&before, &after));
}

// After the main window shrinks, a form that no longer fits where it was
// is centred again.
TEST_F(FormsWin32Test, AFormThatNoLongerFitsIsCentredAgain) {
  Moniker form = TwoFields();
  ShowOpenedApplication();
  FormPtr(form)->xPos = 400;  // as if the user had moved it right
  PlaceFormWindow(form, true, false);
  ASSERT_EQ(FormPtr(form)->xPos, 400);
  SetWindowPos(main_, nullptr, 0, 0, 600, 500, SWP_NOZORDER | SWP_NOMOVE);
  Pump();
  RECT client;
  GetClientRect(main_, &client);
  EXPECT_EQ(FormPtr(form)->xPos, (client.right + 1 - 40 * gShell.cxCell) / 2 - 1);
  SetWindowPos(main_, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
  Pump();
}

// In a Scrolling field Ctrl+Enter starts a new line; Enter alone ends the editor.
TEST_F(FormsWin32Test, CtrlEnterInAScrollingField) {
  Moniker form = FormCreate("S");
  FormSetSize(form, 40, 10);
  Moniker memo = FieldCreate("Memo");
  Moniker p = FormAddField(form, memo, 2, 2, 30, 4);
  ObjectSetFormat(p, FormatScrolling);
  FormAddField(form, FieldCreate("After"), 2, 7, 30, 1);
  ShowOpenedApplication();
  HWND edit = Control();
  ASSERT_TRUE(edit);
  EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & WS_VSCROLL);
  Type("one");
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageA(edit, WM_CHAR, '\n', 0);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_TRUE(IsWindow(edit)) << "the editor stays";
  Type("two");
  EXPECT_EQ(Text(edit), "one\r\ntwo");
  SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(ValueText(memo), "one\r\ntwo");
}

// Its system menu holds Move and Close only, found by their commands.
TEST_F(FormsWin32Test, AFormWindowsSystemMenu) {
  Moniker form = TwoFields();
  HMENU menu = GetSystemMenu(Window(form), FALSE);
  ASSERT_TRUE(menu);
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(SC_MOVE));
  EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(menu, 2), static_cast<UINT>(SC_CLOSE));
  char text[64] = "";
  GetMenuStringA(menu, SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Close\tCtrl+F4");
}

// A form larger than the main window takes its whole width, scrolls, and
// cannot be moved.
TEST_F(FormsWin32Test, ALargeFormScrolls) {
  Moniker form = FormCreate("Big");
  FormSetSize(form, 200, 80);
  FormAddField(form, FieldCreate("Near"), 2, 2, 20, 1);
  FormAddField(form, FieldCreate("Far"), 150, 70, 20, 1);
  ShowOpenedApplication();
  HWND w = Window(form);
  EXPECT_TRUE(FormPtr(form)->wFlags & kFormScrolls);
  int low = -1, high = -1;
  GetScrollRange(w, SB_HORZ, &low, &high);
  EXPECT_EQ(high, 199);
  GetScrollRange(w, SB_VERT, &low, &high);
  EXPECT_EQ(high, 79);
  SendMessageA(w, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(FormPtr(form)->xScroll, 1);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 1);
  SendMessageA(w, WM_HSCROLL, SB_LINEUP, 0);
  SendMessageA(w, WM_HSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(FormPtr(form)->xScroll, 0) << "never left of the first cell";
  // Asking a field out of view scrolls it into view.
  GoToField("Far");
  RECT inside;
  GetClientRect(w, &inside);
  const int columns = VisibleColumns(inside.right), rows = VisibleRows(inside.bottom);
  EXPECT_LT(FormPtr(form)->xScroll, 150);
  EXPECT_GE(FormPtr(form)->xScroll + columns, 169);
  EXPECT_LT(FormPtr(form)->yScroll, 70);
  EXPECT_GE(FormPtr(form)->yScroll + rows, 70);
  HMENU menu = GetSystemMenu(w, FALSE);
  SendMessageA(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
  EXPECT_TRUE(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
}

// The edit editor is an edit control over the value area; its keys run the
// editing cycle.
TEST_F(FormsWin32Test, TheEditEditorsKeys) {
  Moniker form = TwoFields();
  ShowOpenedApplication();
  HWND edit = Control();
  ASSERT_TRUE(edit);
  EXPECT_EQ(GetParent(edit), Window(form));
  EXPECT_TRUE(IsWindowVisible(edit));
  EXPECT_EQ(GetFocus(), edit);
  Type("12");
  EXPECT_EQ(Text(edit), "12");
  SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(Text(edit), "") << "Esc puts the start text back";
  Type("12");
  SendMessageA(edit, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(ValueText(a_), "12");
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(gEditor.mkEditorField, b_);
  EXPECT_EQ(GetFocus(), Control());
}

// What the editor holds is read whole, however long.
TEST_F(FormsWin32Test, TheEditorsTextIsReadWhole) {
  TwoFields();
  ShowOpenedApplication();
  const std::string text(3000, 'x');
  SetWindowTextA(Control(), text.c_str());
  SendMessageA(Control(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(ValueText(a_).size(), 3000u);
}

// A protected field's null editor passes Tab and Enter on and beeps at
// other keys, but not at the modifiers of a key it passes on.
TEST_F(FormsWin32Test, TheNullEditor) {
  Moniker form = TwoFields();
  Moniker p = FormFindPlacement(form, a_);
  ObjectPtr(p)->wAttr = static_cast<std::uint16_t>(ObjectPtr(p)->wAttr | kObjNoOverride);
  ShowOpenedApplication();
  GoToField("A");
  HWND null = Control();
  ASSERT_TRUE(null);
  EXPECT_EQ(GetFocus(), null);
  int beeps = (*env_)->beeps();
  SendMessageA(null, WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_EQ((*env_)->beeps(), beeps);
  SendMessageA(null, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ((*env_)->beeps(), beeps + 1);
  SendMessageA(null, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(gEditor.mkEditorField, b_);
  EXPECT_EQ(FieldGetValue(a_), 0u);
}

// Ctrl+Z, Ctrl+V and the rest of the edit control's own shortcuts run the
// Edit menu's commands, so the editor's rules hold for them too.
TEST_F(FormsWin32Test, ControlShortcutsRunTheMenuCommands) {
  TwoFields();
  FieldEnterValue(a_, ValueFromText("5"));
  ShowOpenedApplication();
  GoToField("A");
  ASSERT_EQ(Text(Control()), "5");
  SendMessageA(Control(), EM_SETSEL, 0, -1);
  Type("7");
  SendMessageA(Control(), WM_KEYDOWN, VK_TAB, 0);
  ASSERT_EQ(ValueText(a_), "7");
  GoToField("A");
  SendMessageA(Control(), WM_CHAR, 0x1A, 0);  // Ctrl+Z: the last entry is undone
  EXPECT_EQ(ValueText(a_), "5");
  ASSERT_TRUE(gEditor.bEditorOpen);
  EXPECT_EQ(Text(Control()), "5");
  int beeps = (*env_)->beeps();
  SendMessageA(Control(), WM_CHAR, 0x1A, 0);
  EXPECT_EQ((*env_)->beeps(), beeps + 1) << "nothing more to undo";

  ASSERT_TRUE(OpenClipboard(main_));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(g), "77", 3);
  GlobalUnlock(g);
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
  SendMessageA(Control(), EM_SETSEL, 0, -1);
  SendMessageA(Control(), WM_CHAR, 0x16, 0);  // Ctrl+V
  EXPECT_EQ(Text(Control()), "77");
  ASSERT_TRUE(OpenClipboard(main_));
  EmptyClipboard();
  CloseClipboard();
  beeps = (*env_)->beeps();
  SendMessageA(Control(), WM_CHAR, 0x16, 0);
  EXPECT_EQ((*env_)->beeps(), beeps + 1) << "nothing to paste: a beep";
  EXPECT_EQ(Text(Control()), "77");
}

// The list editor is a list box over the main window; one click chooses and ends.
TEST_F(FormsWin32Test, TheListEditorChoosesWithOneClick) {
  Moniker form = FormCreate("L");
  FormSetSize(form, 40, 10);
  Moniker s = FieldCreate("S");
  Moniker p = FormAddField(form, s, 2, 2, 20, 1);
  ObjectSetFormat(p, FormatSelectionList);
  FormAddField(form, FieldCreate("Next"), 2, 4, 20, 1);
  LocalValueNode* list = nullptr;
  for (const char* t : {"Low", "High"}) {
    auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
    node->mkValue = ValueFromString(t);
    LocalListAppend(&list, node);
  }
  FieldSetValueList(s, list);
  ShowOpenedApplication();
  HWND box = Control();
  ASSERT_TRUE(box);
  EXPECT_EQ(GetParent(box), main_);
  EXPECT_EQ(SendMessageA(box, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(box, LB_GETCURSEL, 0, 0), LB_ERR);
  RECT item;
  SendMessageA(box, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  const LPARAM at = MAKELPARAM(item.left + 2, item.top + 2);
  SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(box, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(ValueText(s), "High");
  EXPECT_FALSE(IsWindow(box));
}

// Painted through GDI: a placement's border runs through its four corners
// and its value stands inside it.
TEST_F(FormsWin32Test, PaintingThroughGdi) {
  Moniker form = FormCreate("P");
  FormSetSize(form, 40, 10);
  Moniker f = FieldCreate("N");
  Moniker p = FormAddField(form, f, 3, 3, 20, 2);
  FieldEnterValue(f, ValueFromText("8888"));
  const PixRect r = ObjectPixels(p, 0, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 200);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 400, 200};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    GdiCanvas canvas(dc);
    PaintForm(canvas, form);
  }
  auto black = [&](int x, int y) { return (GetPixel(dc, x, y) & 0xFFFFFF) == 0; };
  EXPECT_TRUE(black(r.left, r.top));
  EXPECT_TRUE(black(r.right - 1, r.top));
  EXPECT_TRUE(black(r.right - 1, r.bottom - 1));
  EXPECT_TRUE(black(r.left, r.bottom - 1));
  EXPECT_FALSE(black(r.left + 1, r.top + 1));
  EXPECT_FALSE(black(r.right, r.top)) << "nothing right of the border";
  int inked = 0;
  for (int y = r.top + 1; y < r.bottom - 1; ++y)
    for (int x = r.left + 1; x < r.right - 1; ++x) inked += black(x, y);
  EXPECT_GT(inked, 30) << "the label and the value";
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// Clearing the application deletes its GDI fonts: a hundred opens leave no
// font of an earlier one alive.
TEST_F(FormsWin32Test, FontsGoWithTheApplication) {
  std::vector<HGDIOBJ> made;
  for (int i = 0; i < 100; ++i) {
    NewApplication();
    FontEntry* e = FindOrCreateFont(nullptr, "Courier", 10 + i % 5, kFontBold);
    ASSERT_TRUE(e->hFont);
    EXPECT_EQ(GetObjectType(e->hFont), static_cast<DWORD>(OBJ_FONT));
    made.push_back(static_cast<HGDIOBJ>(e->hFont));
  }
  NewApplication();
  for (HGDIOBJ font : made) EXPECT_EQ(GetObjectType(font), 0u);
  ASSERT_TRUE(pDefaultFont);
  EXPECT_EQ(GetObjectType(pDefaultFont->hFont), static_cast<DWORD>(OBJ_FONT));
}

// The faces of the screen come with their sizes; a scalable face offers the
// standard sizes.
TEST_F(FormsWin32Test, TheScreensFaces) {
  std::vector<FaceEntry> faces = BuildFaceList(nullptr);
  ASSERT_FALSE(faces.empty());
  for (const FaceEntry& f : faces) {
    EXPECT_FALSE(f.sizes.empty()) << f.face;
    EXPECT_TRUE(std::is_sorted(f.sizes.begin(), f.sizes.end())) << f.face;
  }
}

// A point size is the characters' height: a face the system does not have
// comes as large as asked, and with internal leading ignored its cell does.
TEST_F(FormsWin32Test, PointSizes) {
  HDC dc = GetDC(nullptr);
  const int lpy = GetDeviceCaps(dc, LOGPIXELSY);
  for (bool ignore : {false, true}) {
    HFONT font = CreatePointFont(dc, "Helv", 24, 0, ignore);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(font);
    const int want = 24 * lpy / 72;
    const int got = ignore ? tm.tmHeight : tm.tmHeight - tm.tmInternalLeading;
    EXPECT_NEAR(got, want, 1) << (ignore ? "whole height" : "characters' height");
  }
  ReleaseDC(nullptr, dc);
}

// The face "SYSTEM" of a size the device does not have is asked for as "HELV".
TEST_F(FormsWin32Test, SystemBecomesHelv) {
  HFONT font = CreatePointFont(nullptr, "System", 37, 0, false);
  LOGFONTA lf{};
  GetObjectA(font, sizeof lf, &lf);
  DeleteObject(font);
  EXPECT_STREQ(lf.lfFaceName, "HELV");
}

}  // namespace
