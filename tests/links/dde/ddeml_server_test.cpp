// KANDEL's client links against a server written on the system's DDEML in
// another process of the same Wine prefix: one ADVSTART and one REQUEST per
// item, values stored into the fields, hot updates, and the end of the link.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "links/dde/dde.h"
#include "links/dde/dde_wire.h"
#include "links/link_registry.h"
#include "links/links.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/field_links.h"
#include "model/formula/bytecode.h"
#include "model/formula/evaluator.h"
#include "model/values/value.h"
#include "tests/desktop/gui_driver.h"
#include "tests/model/app/app_fixture.h"
#include "tests/test_util.h"

namespace {

using kwtest::F;
using kwtest::Show;

// Keeps complete lines and drops an unterminated tail: "ready\nadv" gives just "ready". A line the
// server is still writing is therefore not seen half done. Carriage returns are removed because
// the server writes its log in text mode.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return out;
}

// KANDEL's client code runs inside this test process while the DDEML server is a process of its
// own, so results arrive through messages and the tests wait for them.
class KandelClientOfDdeml : public kwtest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    UseLinks(false);
    kw::LinksStart();
    ASSERT_EQ(0, kw::InitDde(GetModuleHandleA(nullptr), "KandelwickDdeClass"));
    kw::SetDdeServiceName("Kandelwick", "KANDEL", nullptr);
    log = kwtest::ScratchDir() + "server.log";
    if (StartsServer()) {
      // The quotes keep a path with spaces together as one argument; the server strips them.
      ASSERT_TRUE(server.Start(DDEML_SERVER_EXE, "\"" + log + "\""));
      // The server logs "ready" after it has registered its service name, so a link opened from
      // here on can find it.
      ASSERT_TRUE(kwgui::WaitFor([&] { return Log() == std::vector<std::string>{"ready"}; }, 10000));
    }
    env.ClearBoxes();
  }
  void TearDown() override {
    // The client side ends first, while the server is still there to answer. Shutdown completes
    // later, through messages, so the state is waited for.
    kw::ShutdownDde();
    kwgui::WaitFor([] { return kw::GetDdeState() == kw::DdeOff; }, 10000);
    // The window is looked up by class because a server that KANDEL started itself has no Program
    // object here.
    if (HWND w = FindWindowA("KwDdemlServer", nullptr)) PostMessageA(w, WM_CLOSE, 0, 0);
    DWORD code = 0;
    if (StartsServer()) server.WaitExit(10000, &code);
    // A server left over from this test would be found by the next one's FindWindow or answer its
    // connect.
    kwgui::WaitFor([] { return FindWindowA("KwDdemlServer", nullptr) == nullptr; }, 10000);
    kw::SetFieldLinkOps(nullptr);
    kw::SetAppFileLinkOps(nullptr);
    AppTest::TearDown();
  }
  virtual bool StartsServer() const { return true; }
  std::vector<std::string> Log() { return Lines(kwtest::ReadFileBytes(log)); }
  kwgui::Program server;
  std::string log;
};

TEST_F(KandelClientOfDdeml, OneAdviseAndOneRequestPerItemFillTheFieldsAndHotDataFollows) {
  // Items and fields pair by position: Bid with B1, Ask with A, Bid with B2.
  ASSERT_EQ(1, kw::OpenDdeLink("Quotes", "DDEMLSRV", "C:\\DATA\\PRICES", kw::BuildDdeItemPairs("Bid,Ask,Bid", "B1,A,B2"),
                               "TEST.KWD"));
  // B2 belongs to the last pair, so once it has its value the other two can be checked without
  // waiting.
  ASSERT_TRUE(kwgui::WaitFor([] { return Show(kw::FieldGetValue(F("B2"))) == "101.5"; }, 10000));
  EXPECT_EQ("101.5", Show(kw::FieldGetValue(F("B1"))));
  EXPECT_EQ("102.25", Show(kw::FieldGetValue(F("A"))));
  // Three pairs give two advstart lines and three requests: the second Bid shares the first one's
  // advise loop but is requested again to fill B2.
  EXPECT_EQ((std::vector<std::string>{"ready", "advstart Bid", "request Bid", "advstart Ask", "request Ask",
                                      "request Bid"}),
            Log());
  EXPECT_EQ(kw::LinkKindDde, kw::FindLink("quotes").wClass);

  // The server's value changes: its advise loop feeds both fields of the item.
  PostMessageA(FindWindowA("KwDdemlServer", nullptr), WM_USER, 7, 0);
  ASSERT_TRUE(kwgui::WaitFor([] { return Show(kw::FieldGetValue(F("B1"))) == "7"; }, 10000));
  // No second wait: the single update must have filled both fields together.
  EXPECT_EQ("7", Show(kw::FieldGetValue(F("B2"))));
  EXPECT_TRUE(kw::FieldPtr(F("B1"))->wFlags & kw::FF_LINKVALUE);

  // Closing: the fields lose the link's values and the server sees the end.
  EXPECT_EQ(1, kw::CloseDdeLink("Quotes", "TEST.KWD"));
  // The field is emptied by the time the call returns, while the conversation ends later and needs
  // the waits below.
  EXPECT_EQ("", Show(kw::FieldGetValue(F("B1"))));
  ASSERT_TRUE(kwgui::WaitFor([] { return kw::DdeConversationCount() == 0; }, 10000));
  ASSERT_TRUE(kwgui::WaitFor([&] { return Log().back() == "disconnect"; }, 10000));
  EXPECT_TRUE(env.boxes().empty());
}

TEST_F(KandelClientOfDdeml, TheLinkFunctionsOpenAndCloseALinkToTheServer) {
  // The text is taken before the value is freed, and the code is freed after its evaluation.
  auto run = [](const char* formula) {
    kw::Moniker code = kwtest::Concl(formula);
    kw::Moniker v = kw::EvaluateConclusion(code);
    std::string text = Show(v);
    kw::ValueFree(v);
    kw::BytecodeFree(code);
    return text;
  };
  EXPECT_EQ("Yes", run("@DDEOPEN(\"Quotes\", \"DDEMLSRV\", \"PRICES\", \"Bid\", \"B\")"));
  EXPECT_TRUE(kw::fAppModified);
  ASSERT_TRUE(kwgui::WaitFor([] { return Show(kw::FieldGetValue(F("B"))) == "101.5"; }, 10000));
  EXPECT_EQ("No", run("@NEXT(\"Quotes\")"));
  EXPECT_EQ("No", run("@BOTTOM(\"Quotes\")"));
  // One box in all: @NEXT answers No silently for a DDE link, while @BOTTOM reports that it finds
  // no such link.
  EXPECT_EQ(std::vector<unsigned>{2350}, [&] {
    std::vector<unsigned> ids;
    for (const auto& b : env.boxes()) ids.push_back(b.id);
    return ids;
  }()) << "@NEXT says nothing; @BOTTOM finds no database link";
  EXPECT_EQ("Yes", run("@CLOSE(\"quotes\")"));
  EXPECT_EQ("", Show(kw::FieldGetValue(F("B"))));
  EXPECT_FALSE(kw::FindLink("Quotes").wClass);
  ASSERT_TRUE(kwgui::WaitFor([] { return kw::DdeConversationCount() == 0; }, 10000));
}

TEST_F(KandelClientOfDdeml, ATopicTheServerDoesNotServeConnectsNothing) {
  // Queued before the open, because the question whether to start the server is answered inside
  // that call.
  env.QueueAnswer(plat::kIdNo);
  EXPECT_EQ(0, kw::OpenDdeLink("Quotes", "DDEMLSRV", "OTHER", kw::BuildDdeItemPairs("Bid", "B"), "TEST.KWD"));
  ASSERT_EQ(1u, env.boxes().size());
  EXPECT_EQ(2980u, env.boxes()[0].id);
  EXPECT_EQ(0, kw::DdeConversationCount());
}

// No server answers: the user agrees to start it, and the link connects to
// the program started (its name with ".EXE", the document as its argument,
// which this server takes for its log).
class KandelStartsItsServer : public KandelClientOfDdeml {
 protected:
  // SetUp then starts no process, so the first attempt to connect finds nobody.
  bool StartsServer() const override { return false; }
};

TEST_F(KandelStartsItsServer, AfterTheUserAgreesTheServerIsStartedAndAsked) {
  // The copy has the name KANDEL will build from the service name, in the folder where the test
  // expects it to be found.
  kwtest::WriteFileBytes(kwtest::TestFolder() + "DDEMLSRV.EXE", kwtest::ReadFileBytes(kwgui::WinPath(DDEML_SERVER_EXE)));
  env.QueueAnswer(plat::kIdYes);
  EXPECT_EQ(1, kw::OpenDdeLink("Quotes", "ddemlsrv", "PRICES", kw::BuildDdeItemPairs("Ask", "A"), "TEST.KWD"));
  ASSERT_EQ(1u, env.boxes().size());
  // The service was given in lower case, yet the program name is shown in upper case.
  EXPECT_EQ("Remote data not accessible.  Start application 'DDEMLSRV.EXE'?", env.boxes()[0].text);
  EXPECT_TRUE(kwgui::WaitFor([] { return Show(kw::FieldGetValue(F("A"))) == "102.25"; }, 10000));
  // The server takes its whole command line as its log path. It was started with the document
  // name, so its log is a file called PRICES in the test folder.
  EXPECT_EQ((std::vector<std::string>{"ready", "advstart Ask", "request Ask"}),
            Lines(kwtest::ReadFileBytes(kwtest::TestFolder() + "PRICES")));
}

}  // namespace
