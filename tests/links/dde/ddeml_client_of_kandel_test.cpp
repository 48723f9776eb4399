// KANDEL.EXE as a DDE server, seen by a client written on the system's
// DDEML (a DDE implementation other than KANDEL's) in the same Wine
// prefix: connect with topic = the document, request, hot and warm advise,
// poke, execute and a wildcard connect. This is how a test reads a running
// form's values from outside the program.
#include <gtest/gtest.h>

#include <windows.h>
#include <ddeml.h>

#include <string>
#include <vector>

#include "desktop/font_table.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "tests/desktop/gui_driver.h"
#include "tests/test_util.h"

namespace {

using kwgui::Program;

// One XTYP_ADVDATA callback. withData tells the two kinds of loop apart: a warm loop's notice has
// a null data handle, so its text is empty, just as a blank field's would be.
struct Advised {
  std::string item, text;
  bool withData;
};
// Filled by ClientCallback. DDEML calls it on the thread that initialized the instance, while that
// thread pumps messages, so the tests can read the vector without a lock.
std::vector<Advised> advised;
DWORD inst = 0;   // the client of the hot link and of requests
DWORD inst2 = 0;  // the warm link's: this DDEML holds one conversation per service and topic

std::string HszText(HSZ h) {
  char buf[256] = "";
  DdeQueryStringA(inst, h, buf, sizeof buf, CP_WINANSI);
  return buf;
}

// Asks for the size first, then copies. Returning through c_str() cuts the text at its first NUL:
// the five bytes of "12.5" with its terminator give four characters. The handle is not freed here,
// because inside a callback it belongs to DDEML; Request frees the one it gets.
std::string DataText(HDDEDATA d) {
  if (!d) return "";
  DWORD size = DdeGetData(d, nullptr, 0, 0);
  std::string s(size, '\0');
  DdeGetData(d, reinterpret_cast<LPBYTE>(s.data()), size, 0);
  return s.c_str();
}

// Serves both client instances, so hot and warm notices land in the same vector in the order they
// arrive.
HDDEDATA CALLBACK ClientCallback(UINT type, UINT, HCONV, HSZ, HSZ item, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_ADVDATA) {
    advised.push_back({HszText(item), DataText(data), data != nullptr});
    // The hot loop is started with XTYPF_ACKREQ, which makes the server wait for this
    // acknowledgement before it sends the next value.
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
  }
  return nullptr;
}

// The application: one form with Price (12.5 when saved) and Qty (blank).
void WriteApplication(const std::string& path) {
  kw::MonikerLockAll();
  ASSERT_TRUE(kw::StringsInit());
  kw::NameTableInit();
  kw::FieldConnectFormula();
  kw::InstallFontTable();
  kw::MakeDefaultFont();
  kw::Moniker form = kw::FormCreate("Prices");
  kw::FormSetSize(form, 40, 6);
  kw::Moniker price = kw::FieldCreate("Price"), qty = kw::FieldCreate("Qty");
  kw::FormAddField(form, price, 2, 1, 30, 1);
  kw::FormAddField(form, qty, 2, 3, 30, 1);
  kw::FieldLoadValue(price, kw::ValueFromText("12.5"), 0);
  std::snprintf(kw::szAppFile, sizeof kw::szAppFile, "PRICES.KWD");
  // A failed save is reported without leaving the function, so the cleanup below still runs.
  EXPECT_TRUE(kw::AppFileSave(path.c_str())) << path;
  kw::ApplicationFreeRecords();
  kw::FreeAllFonts();
  kw::SetFormFontOps(nullptr);
  kw::StringsResetForTest();
  kw::MonikerUnlockAll();
}

// Each test gets its own saved application and its own KANDEL process. SetUp ends once the
// document's window is up, and TearDown expects the process to exit with code 0.
class DdemlClientOfKandel : public ::testing::Test {
 protected:
  void SetUp() override {
    advised.clear();
    // DdeInitialize takes a nonzero id as a request to change an existing instance, so both must
    // be zero before the calls.
    inst = inst2 = 0;
    ASSERT_EQ(DMLERR_NO_ERROR, DdeInitializeA(&inst, ClientCallback, APPCMD_CLIENTONLY, 0));
    ASSERT_EQ(DMLERR_NO_ERROR, DdeInitializeA(&inst2, ClientCallback, APPCMD_CLIENTONLY, 0));
    service = DdeCreateStringHandleA(inst, "KANDEL", CP_WINANSI);
    topic = DdeCreateStringHandleA(inst, "PRICES.KWD", CP_WINANSI);
    folder = kwtest::ScratchDir();
    WriteApplication(folder + "PRICES.KWD");
    ASSERT_TRUE(p.Start(KANDEL_EXE, "PRICES", folder, SW_SHOW));
    // The title holds the document's name, so this waits for the application to be loaded and not
    // just for a window to appear.
    main = p.WaitWindow("KandelwickClass", "Kandelwick - PRICES.KWD");
    ASSERT_TRUE(main);
  }
  void TearDown() override {
    // Conversations go first: with one still open, closing KANDEL would ask about remote links
    // instead of about saving.
    for (HCONV c : convs) DdeDisconnect(c);
    // Null when the window never appeared, or when the test has already ended the program itself.
    if (main) {
      PostMessageA(main, WM_CLOSE, 0, 0);
      // An application the user changed asks to be saved: it is not.
      if (HWND box = p.WaitMessageBox(2000)) {
        kwgui::MessageBoxInfo info = Program::ReadMessageBox(box);
        // Leaving out the first letter lets the check match both "Save" and "save".
        EXPECT_NE(std::string::npos, info.text.find("ave")) << info.text;
        EXPECT_TRUE(Program::PressButton(box, "&No"));
      }
      DWORD code = 99;
      EXPECT_TRUE(p.WaitExit(10000, &code));
      EXPECT_EQ(0u, code);
    }
    DdeFreeStringHandle(inst, service);
    DdeFreeStringHandle(inst, topic);
    DdeUninitialize(inst);
    DdeUninitialize(inst2);
  }
  // Retries for up to ten seconds, since the server may not answer yet when its window appears. An
  // instance of 0 means inst, and anyTopic passes a null topic, which DDEML treats as a wildcard.
  // Returns null on timeout; a conversation that opens is kept for TearDown to disconnect.
  HCONV Connect(DWORD in = 0, bool anyTopic = false) {
    if (!in) in = inst;
    HSZ s = DdeCreateStringHandleA(in, "KANDEL", CP_WINANSI), t = DdeCreateStringHandleA(in, "PRICES.KWD", CP_WINANSI);
    HCONV c = nullptr;
    kwgui::WaitFor([&] { return (c = DdeConnect(in, s, anyTopic ? nullptr : t, nullptr)) != nullptr; }, 10000);
    DdeFreeStringHandle(in, s);
    DdeFreeStringHandle(in, t);
    if (c) convs.push_back(c);
    return c;
  }
  // A synchronous transaction with a limit of 5000 ms. A request returns a data handle that the
  // caller must free; the other types return nonzero for success. Null means refusal or failure,
  // and DdeGetLastError tells which.
  HDDEDATA Transact(HCONV c, const char* item, UINT type, const std::string& data = "", DWORD in = 0) {
    if (!in) in = inst;
    HSZ h = DdeCreateStringHandleA(in, item, CP_WINANSI);
    DWORD result = 0;
    // The terminator is sent with the text, so "99" goes out as 3 bytes. Empty text goes as a null
    // pointer of length 0.
    HDDEDATA r = DdeClientTransaction(data.empty() ? nullptr : reinterpret_cast<LPBYTE>(const_cast<char*>(data.c_str())),
                                      data.empty() ? 0 : static_cast<DWORD>(data.size() + 1), c, h, CF_TEXT, type,
                                      5000, &result);
    DdeFreeStringHandle(in, h);
    return r;
  }
  // A field's value as KANDEL shows it: a DDE request of the field by name.
  std::string Request(HCONV c, const char* field, DWORD in = 0) {
    HDDEDATA d = Transact(c, field, XTYP_REQUEST, "", in);
    // A refused request must not look like a blank field, which gives an empty string.
    std::string text = d ? DataText(d) : "<refused>";
    if (d) DdeFreeDataHandle(d);
    return text;
  }
  Program p;
  HWND main = nullptr;
  std::string folder;
  HSZ service = nullptr, topic = nullptr;
  std::vector<HCONV> convs;
};

TEST_F(DdemlClientOfKandel, RequestsReadFieldsByNameAndRefuseWhatIsNoField) {
  HCONV c = Connect();
  ASSERT_TRUE(c);
  EXPECT_EQ("12.5", Request(c, "Price"));
  EXPECT_EQ("12.5", Request(c, "PRICE")) << "names ignore case";
  EXPECT_EQ("", Request(c, "Qty")) << "a blank field";
  EXPECT_EQ("<refused>", Request(c, "Nothing"));
  // This code means the server answered no; a server that did not answer would leave a timeout
  // error.
  EXPECT_EQ(DMLERR_NOTPROCESSED, DdeGetLastError(inst));
  // Poke is acknowledged and changes nothing; execute is refused.
  EXPECT_TRUE(Transact(c, "Price", XTYP_POKE, "99"));
  EXPECT_EQ("12.5", Request(c, "Price"));
  // DDEML ignores the item of an execute transaction; the command is the data.
  EXPECT_FALSE(Transact(c, "[Run]", XTYP_EXECUTE, "[Run]"));
  // Another topic finds no server.
  HSZ other = DdeCreateStringHandleA(inst, "OTHER.KWD", CP_WINANSI);
  // Calls DdeConnect directly, because Connect would keep retrying for ten seconds before giving
  // the expected null.
  EXPECT_EQ(nullptr, DdeConnect(inst, service, other, nullptr));
  DdeFreeStringHandle(inst, other);
}

TEST_F(DdemlClientOfKandel, AWildcardConnectFindsTheOpenDocument) {
  HCONV c = Connect(inst, true);
  ASSERT_TRUE(c);
  CONVINFO info{};
  info.cb = sizeof info;
  ASSERT_TRUE(DdeQueryConvInfo(c, QID_SYNC, &info));
  // The client named no topic, so this name can only come from the server's answer.
  EXPECT_EQ("PRICES.KWD", HszText(info.hszTopic));
  EXPECT_EQ("12.5", Request(c, "Price"));
}

TEST_F(DdemlClientOfKandel, HotAndWarmAdviseLoopsFollowAUsersEntry) {
  HCONV hot = Connect();
  ASSERT_TRUE(hot) << DdeGetLastError(inst);
  HCONV warm = Connect(inst2);
  ASSERT_TRUE(warm) << DdeGetLastError(inst2);
  EXPECT_TRUE(Transact(hot, "Qty", XTYP_ADVSTART | XTYPF_ACKREQ));
  // The lower-case item checks that advise, like request, ignores case. The notice may carry
  // either spelling, hence the lstrcmpiA below.
  EXPECT_TRUE(Transact(warm, "qty", XTYP_ADVSTART | XTYPF_NODATA, "", inst2));
  EXPECT_FALSE(Transact(hot, "Nothing", XTYP_ADVSTART));
  // The user answers Qty on the form.
  HWND edit = nullptr;
  ASSERT_TRUE(kwgui::WaitFor([&] { return (edit = Program::FindChild(main, "Edit")) && IsWindowVisible(edit); },
                             10000));
  // Synthetic keys go to the window that has the focus, so the form must be in front before they
  // are pressed.
  ASSERT_TRUE(kwgui::BringToFront(main));
  kwgui::PressKey('7');
  kwgui::PressKey(VK_RETURN);
  // One notice per loop is expected. They belong to separate conversations, so the loop below
  // accepts them in either order.
  ASSERT_TRUE(kwgui::WaitFor([] { return advised.size() >= 2; }, 10000));
  bool hotSeen = false, warmSeen = false;
  for (const Advised& a : advised) {
    EXPECT_EQ(0, lstrcmpiA(a.item.c_str(), "Qty"));
    if (a.withData) {
      EXPECT_EQ("7", a.text);
      hotSeen = true;
    } else {
      warmSeen = true;
    }
  }
  EXPECT_TRUE(hotSeen && warmSeen);
  // A warm notice says that the value changed but not what it is; the client then fetches it with
  // a request on the same conversation.
  EXPECT_EQ("7", Request(warm, "Qty", inst2));
  EXPECT_TRUE(Transact(hot, "Qty", XTYP_ADVSTOP));
}

TEST_F(DdemlClientOfKandel, ExitAsksAndEndsOpenConversations) {
  // Left open on purpose: an open conversation is what makes KANDEL ask before it closes.
  ASSERT_TRUE(Connect());
  PostMessageA(main, WM_CLOSE, 0, 0);
  HWND box = p.WaitMessageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ("Remote links to document exist.  Close anyway?", Program::ReadMessageBox(box).text);
  ASSERT_TRUE(Program::PressButton(box, "OK"));
  DWORD code = 99;
  ASSERT_TRUE(p.WaitExit(10000, &code));
  EXPECT_EQ(0u, code);
  // Tells TearDown that the program is gone, so it neither posts WM_CLOSE nor waits for an exit
  // again.
  main = nullptr;
  CONVINFO info{};
  info.cb = sizeof info;
  // The end of a conversation arrives as a window message, so messages must be pumped before the
  // state is read.
  kwgui::Pump(200);
  DdeQueryConvInfo(convs[0], QID_SYNC, &info);
  // info was zeroed, so a query that fails because the conversation no longer exists also reads as
  // not connected.
  EXPECT_FALSE(info.wStatus & ST_CONNECTED);
}

}  // namespace
