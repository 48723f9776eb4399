// The conversations against raw WM_DDE peers in the same process: windows
// of the test that speak the wire directly, for what a well-behaved DDE
// library never does (answers out of order, a second server, data without
// a NUL, a spoofed sender, a partner that dies).
#include <gtest/gtest.h>

#include <windows.h>
#include <dde.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "links/dde/dde.h"
#include "links/dde/dde_wire.h"
#include "links/link_registry.h"
#include "links/links.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/field_links.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "platform/charset.h"
#include "tests/model/app/app_fixture.h"

namespace {

using kwtest::F;
using kwtest::Show;

// One message a peer received, unpacked.
struct Got {
  UINT msg = 0;
  HWND from = nullptr;
  // An INITIATE's ACK carries two atoms and no status, so Proc fills in kDdeAck for it; an ACK
  // status without that bit is a refusal.
  std::uint16_t status = 0;  // ACK status, data status
  std::uint16_t format = 0;
  std::string item;          // the item atom's name (INITIATE ACK: the topic)
  std::string text;          // DATA and POKE text
  bool noData = false;       // DATA with no block (deferred update)
  // Set for every ACK except the INITIATE's. A value below 0x10000 is an atom, and item then holds
  // its name as well.
  UINT_PTR handle = 0;       // ACK of EXECUTE: the command handle
};

// Gives an empty string for atom 0 or an unknown atom, because buf starts empty. 256 bytes hold
// the longest global atom name, 255 characters and the NUL.
std::string AtomName(ATOM a) {
  char buf[256] = "";
  GlobalGetAtomNameA(a, buf, sizeof buf);
  return buf;
}

// A raw peer: a window that records what arrives and answers as a test tells it.
struct Peer {
  HWND hwnd = nullptr;
  std::vector<Got> got;
  // Server peers answer INITIATE for this service (empty: not a server).
  std::string serves;
  // Set to false, the peer keeps silent on a TERMINATE, which holds the other side in its closing
  // state until the test posts the answer itself.
  bool answerTerminate = true;
  // True only while Connect sends its INITIATE. It tells Proc how to read an ACK: a sent one has
  // two bare atoms in lParam, a posted one has a packed lParam.
  bool initiating = false;
  std::function<void(const Got&)> onMessage;

  // Finds its Peer through GWLP_USERDATA. Messages that arrive while CreateWindowA still runs find
  // no Peer there and go to DefWindowProcA, as does everything outside the DDE range.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Peer* p = reinterpret_cast<Peer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!p || msg < WM_DDE_FIRST || msg > WM_DDE_LAST) return DefWindowProcA(hwnd, msg, wParam, lParam);
    Got g;
    g.msg = msg;
    g.from = reinterpret_cast<HWND>(wParam);
    UINT_PTR lo = 0, hi = 0;
    switch (msg) {
      case WM_DDE_INITIATE:
        // An INITIATE that is not answered is not recorded either, so the tests see only the ones
        // this peer accepted. A zero service atom below is the wildcard and matches whatever the
        // peer serves.
        if (p->serves.empty() || g.from == hwnd) return 0;
        if (LOWORD(lParam) && AtomName(LOWORD(lParam)) != p->serves) return 0;
        // The answer must be sent, not posted: the initiator expects it before its own SendMessage
        // returns. The two new atoms pass to the initiator, while those in the INITIATE's lParam
        // remain the initiator's and are not deleted here.
        SendMessageA(g.from, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd),
                     MAKELPARAM(GlobalAddAtomA(p->serves.c_str()), GlobalAddAtomA("DOC")));
        g.item = AtomName(HIWORD(lParam));
        break;
      case WM_DDE_ACK:
        if (p->initiating) {  // the answer to our INITIATE (sent, not packed)
          g.item = AtomName(HIWORD(lParam));
          g.status = kw::kDdeAck;
          GlobalDeleteAtom(LOWORD(lParam));
          GlobalDeleteAtom(HIWORD(lParam));
          break;
        }
        // Unpack first, since FreeDDElParam releases the packed pair that lParam refers to. The
        // same order holds for DATA, POKE and ADVISE below.
        UnpackDDElParam(msg, lParam, &lo, &hi);
        FreeDDElParam(msg, lParam);
        g.status = static_cast<std::uint16_t>(lo);
        g.handle = hi;
        // The high part is an atom, which fits in 16 bits, or for an EXECUTE the command's memory
        // handle. Only the small values are looked up as names.
        if (hi < 0x10000) {
          g.item = AtomName(static_cast<ATOM>(hi));
        }
        break;
      case WM_DDE_DATA:
      case WM_DDE_POKE:
      case WM_DDE_ADVISE:
        UnpackDDElParam(msg, lParam, &lo, &hi);
        FreeDDElParam(msg, lParam);
        g.item = AtomName(static_cast<ATOM>(hi));
        if (!lo) {
          g.noData = true;
        } else {
          HGLOBAL h = reinterpret_cast<HGLOBAL>(lo);
          // The header is two little-endian words, status and then format: bytes 01 00 at b[2] and
          // b[3] give format 1, which is CF_TEXT.
          const auto* b = static_cast<const unsigned char*>(GlobalLock(h));
          g.status = static_cast<std::uint16_t>(b[0] | b[1] << 8);
          g.format = static_cast<std::uint16_t>(b[2] | b[3] << 8);
          // An advise block is just the 4 header bytes, so reading text from it would run past its
          // end. For DATA and POKE the text is read up to its NUL.
          if (msg != WM_DDE_ADVISE) g.text = reinterpret_cast<const char*>(b + 4);
          GlobalUnlock(h);
          // An advise's options stay the sender's until it is acknowledged.
          if (msg != WM_DDE_ADVISE && (g.status & kw::kDdeRelease) && !(g.status & kw::kDdeAckReq)) GlobalFree(h);
        }
        if (msg == WM_DDE_DATA && (g.status & kw::kDdeAckReq)) {
          // Acknowledged later by the test; the atom stays for it.
        } else {
          GlobalDeleteAtom(static_cast<ATOM>(hi));
        }
        break;
      case WM_DDE_REQUEST:
      case WM_DDE_UNADVISE:
        g.format = LOWORD(lParam);
        g.item = AtomName(HIWORD(lParam));
        GlobalDeleteAtom(HIWORD(lParam));
        break;
      case WM_DDE_TERMINATE:
        if (p->answerTerminate) PostMessageA(g.from, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), 0);
        break;
      default:
        break;
    }
    // Recorded after unpacking, in order of arrival. Tests rely on that order when they index the
    // result of Of.
    p->got.push_back(g);
    if (p->onMessage) p->onMessage(g);
    return 0;
  }

  // The window class is registered once for the process, the window once per peer. Its user data
  // holds this object's address, so a Peer must stay where it was built. It is a top-level window
  // because a broadcast INITIATE does not reach message-only windows.
  Peer() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "KwRawDdePeer";
      RegisterClassA(&wc);
      registered = true;
    }
    hwnd = CreateWindowA("KwRawDdePeer", "", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // The window may already be gone, since Die destroys it in the middle of a test.
  ~Peer() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  // Ends the window without a TERMINATE, as a crashed partner would. hwnd keeps its old value,
  // which no longer names a window.
  void Die() { DestroyWindow(hwnd); }

  // Returns copies in order of arrival, so a count or an index stays valid for that call only;
  // later messages need a new call.
  std::vector<Got> Of(UINT msg) const {
    std::vector<Got> out;
    for (const Got& g : got)
      if (g.msg == msg) out.push_back(g);
    return out;
  }

  // Posts: each carries its own atom.
  void Post(HWND to, UINT msg, LPARAM lParam, HWND as = nullptr) {
    // The sender of a DDE message is just the window in wParam, so passing another window in as is
    // enough to pose as it.
    PostMessageA(to, msg, reinterpret_cast<WPARAM>(as ? as : hwnd), lParam);
  }
  void Request(HWND to, const char* item, UINT format = CF_TEXT, HWND as = nullptr) {
    Post(to, WM_DDE_REQUEST, MAKELPARAM(format, GlobalAddAtomA(item)), as);
  }
  // Builds the 4-byte options block: status word, then format word. The format's high byte is
  // written as 0, so only formats up to 255 can be passed.
  void Advise(HWND to, const char* item, std::uint16_t status, UINT format = CF_TEXT) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4);
    auto* b = static_cast<unsigned char*>(GlobalLock(h));
    b[0] = static_cast<unsigned char>(status & 0xFF);
    b[1] = static_cast<unsigned char>(status >> 8);
    b[2] = static_cast<unsigned char>(format);
    b[3] = 0;
    GlobalUnlock(h);
    Post(to, WM_DDE_ADVISE, PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(h), GlobalAddAtomA(item)));
  }
  // A status of 0 is a refusal; kDdeAck accepts.
  void Ack(HWND to, const char* item, std::uint16_t status) {
    Post(to, WM_DDE_ACK, PackDDElParam(WM_DDE_ACK, status, GlobalAddAtomA(item)));
  }
  // A data block of exactly size bytes: header, then the bytes of value.
  void Data(HWND to, UINT msg, const char* item, std::uint16_t status, const std::string& value,
            UINT format = CF_TEXT) {
    // No NUL is added. A value that should end in one must bring it: std::string("4\0", 2) makes a
    // block of 6 bytes, while "123" makes 7 bytes with no terminator.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4 + value.size());
    auto* b = static_cast<unsigned char*>(GlobalLock(h));
    b[0] = static_cast<unsigned char>(status & 0xFF);
    b[1] = static_cast<unsigned char>(status >> 8);
    b[2] = static_cast<unsigned char>(format);
    b[3] = 0;
    std::memcpy(b + 4, value.data(), value.size());
    GlobalUnlock(h);
    Post(to, msg, PackDDElParam(msg, reinterpret_cast<UINT_PTR>(h), GlobalAddAtomA(item)));
  }
  // Starts a conversation with KANDEL's service on topic; the server's window.
  HWND Connect(const char* topic) {
    // A null topic leaves the atom 0, the wildcard that every served topic answers.
    ATOM app = GlobalAddAtomA("KANDEL"), t = topic ? GlobalAddAtomA(topic) : 0;
    // Marks the end of what was received earlier, so that an ACK from a former conversation is not
    // taken for this answer.
    std::size_t before = got.size();
    initiating = true;
    // Sent to this process's DDE windows only: a broadcast would also reach
    // the KANDEL of any test program running beside this one.
    struct Target {
      HWND from;
      LPARAM lParam;
    } target{hwnd, MAKELPARAM(app, t)};
    // SendMessageA returns only after the window has handled the INITIATE, and its ACKs enter Proc
    // during that call. When the enumeration ends, got therefore holds all the answers and no
    // message loop is needed.
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          auto* tg = reinterpret_cast<Target*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          char cls[64] = "";
          GetClassNameA(w, cls, sizeof cls);
          if (pid == GetCurrentProcessId() && std::strcmp(cls, "KandelwickDdeClass") == 0)
            SendMessageA(w, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(tg->from), tg->lParam);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&target));
    initiating = false;
    // The sender of an INITIATE keeps its own atoms, so they are deleted here, but only after the
    // last window has seen them.
    GlobalDeleteAtom(app);
    if (t) GlobalDeleteAtom(t);
    // With several answers the first one's window is returned; the others can still be found in
    // got. Null means that nobody answered.
    for (std::size_t i = before; i < got.size(); ++i)
      if (got[i].msg == WM_DDE_ACK) return got[i].from;
    return nullptr;
  }
};

// Runs the message loop until done or about two seconds have passed
// (Settle: a third of a second, for what must not happen).
bool Pump(const std::function<bool()>& done, int rounds = 400) {
  // Each round empties the queue before it asks done, then sleeps 5 ms: 400 rounds make about 2
  // seconds, the 60 of Settle about 0.3. Without a condition it runs all its rounds and returns
  // false.
  for (int i = 0; i < rounds; ++i) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (done && done()) return true;
    Sleep(5);
  }
  return false;
}
void Settle() { Pump(nullptr, 60); }

class DdeRawPeerTest : public kwtest::AppTest {
 protected:
  // Each test starts with one served topic, a field Price holding 12.5 and an empty field Name.
  // The boxes are cleared last, so those a test finds are its own.
  void SetUp() override {
    AppTest::SetUp();
    UseLinks(false);
    kw::LinksStart();
    ASSERT_EQ(0, kw::InitDde(GetModuleHandleA(nullptr), "KandelwickDdeClass"));
    kw::SetDdeServiceName("Kandelwick", "KANDEL", nullptr);
    kw::SetDdeStartWait(100);
    kw::DdeAddTopic("TEST.KWD");
    kw::FieldSetValue(kw::FieldCreate("Price"), kwtest::Val("12.5"));
    kw::FieldCreate("Name");
    env.ClearBoxes();
  }
  // Shutting down needs messages, so the loop runs until the state is DdeOff. Peers local to a
  // test are destroyed by now. The ignore flag and the link hooks are reset so that they don't
  // carry over into the next test.
  void TearDown() override {
    kw::ShutdownDde();
    Pump([] { return kw::GetDdeState() == kw::DdeOff; });
    EXPECT_EQ(kw::DdeOff, kw::GetDdeState());
    kw::SetIgnoreRemoteRequests(false);
    kw::SetFieldLinkOps(nullptr);
    kw::SetAppFileLinkOps(nullptr);
    AppTest::TearDown();
  }
  // Reads and clears, so a second call reports only the boxes shown since the first.
  std::vector<unsigned> BoxIds() {
    std::vector<unsigned> ids;
    for (const auto& b : env.boxes()) ids.push_back(b.id);
    env.ClearBoxes();
    return ids;
  }
};

TEST_F(DdeRawPeerTest, ARequestForAFieldGetsItsValueAndUnknownItemsOrFormatsAreRefused) {
  Peer client;
  HWND server = client.Connect("test.kwd");
  ASSERT_NE(nullptr, server);
  EXPECT_EQ(0, plat::TextCompareNoCase("TEST.KWD", client.got.back().item.c_str())) << "the ACK names the topic";
  client.Request(server, "price");
  client.Request(server, "Nothing");
  client.Request(server, "Price", CF_BITMAP);
  // Four messages: the INITIATE's ACK, one DATA for price and two refusals, for the unknown item
  // and for the bitmap format.
  ASSERT_TRUE(Pump([&] { return client.got.size() >= 4; }));
  ASSERT_EQ(1u, client.Of(WM_DDE_DATA).size());
  const Got data = client.Of(WM_DDE_DATA)[0];
  EXPECT_EQ("12.5", data.text);
  EXPECT_EQ(0, plat::TextCompareNoCase(data.item.c_str(), "price"));
  EXPECT_TRUE(data.status & kw::kDdeResponse);
  EXPECT_TRUE(data.status & kw::kDdeRelease);
  EXPECT_EQ(CF_TEXT, data.format);
  std::vector<Got> acks = client.Of(WM_DDE_ACK);
  ASSERT_EQ(3u, acks.size());  // the INITIATE's and two refusals
  EXPECT_EQ("Nothing", acks[1].item);
  EXPECT_FALSE(acks[1].status & kw::kDdeAck);
  EXPECT_FALSE(acks[2].status & kw::kDdeAck);
}

TEST_F(DdeRawPeerTest, OnlyTheServedDocumentAndTheServiceAnswer) {
  Peer client;
  EXPECT_EQ(nullptr, client.Connect("OTHER.KWD"));
  kw::DdeAddTopic("SECOND.KWD");
  // The refused OTHER.KWD opened nothing. The wildcard then gets one ACK from each of the two
  // topics, and each ACK stands for a conversation of its own, hence 2 in both checks.
  EXPECT_EQ(2, [&] {
    std::size_t before = client.got.size();
    client.Connect(nullptr);  // every topic answers
    return int(client.got.size() - before);
  }());
  EXPECT_EQ(2, kw::DdeConversationCount());
}

TEST_F(DdeRawPeerTest, MessagesFromAnyWindowButThePartnerAreIgnored) {
  Peer client, spoofer;
  HWND server = client.Connect("TEST.KWD");
  ASSERT_NE(nullptr, server);
  spoofer.Request(server, "Price");                      // its own window as sender
  spoofer.Request(server, "Price", CF_TEXT, spoofer.hwnd);
  spoofer.Post(server, WM_DDE_TERMINATE, 0);             // must not end the client's conversation
  Settle();
  EXPECT_TRUE(spoofer.got.empty());
  EXPECT_TRUE(client.Of(WM_DDE_DATA).empty());
  EXPECT_EQ(1, kw::DdeConversationCount());
  // The true partner still gets its value, which shows that the spoofed TERMINATE did not end the
  // conversation.
  client.Request(server, "Price");
  EXPECT_TRUE(Pump([&] { return !client.Of(WM_DDE_DATA).empty(); }));
}

TEST_F(DdeRawPeerTest, AnAdviseLoopWithAcksCollapsesChangesIntoTheLastValue) {
  Peer client;
  HWND server = client.Connect("TEST.KWD");
  ASSERT_NE(nullptr, server);
  client.Advise(server, "Price", kw::kDdeAckReq);
  // ACK 0 belongs to the INITIATE, 1 to the ADVISE and, at the end, 2 to the UNADVISE.
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_ACK).size() == 2; }));
  EXPECT_TRUE(client.Of(WM_DDE_ACK)[1].status & kw::kDdeAck);
  EXPECT_EQ(1, kw::FieldPtr(F("Price"))->cWatchers);

  kw::FieldEnterValue(F("Price"), kwtest::Val("1"));
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_DATA).size() == 1; }));
  kw::FieldEnterValue(F("Price"), kwtest::Val("2"));
  kw::FieldEnterValue(F("Price"), kwtest::Val("3"));
  Settle();
  ASSERT_EQ(1u, client.Of(WM_DDE_DATA).size()) << "no DATA while the last one is unanswered";
  EXPECT_EQ("1", client.Of(WM_DDE_DATA)[0].text);
  EXPECT_TRUE(client.Of(WM_DDE_DATA)[0].status & kw::kDdeAckReq);
  // This ACK lets the next DATA go. It carries the field's value at that time, 3; the 2 in between
  // is never sent.
  client.Ack(server, "Price", kw::kDdeAck);
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_DATA).size() == 2; }));
  EXPECT_EQ("3", client.Of(WM_DDE_DATA)[1].text);

  // Format 0 and item 0 end all advise loops of the conversation, so the field's watcher count
  // returns to 0.
  client.Post(server, WM_DDE_UNADVISE, MAKELPARAM(0, 0));
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_ACK).size() == 3; }));
  EXPECT_TRUE(client.Of(WM_DDE_ACK)[2].status & kw::kDdeAck);
  EXPECT_EQ(0, kw::FieldPtr(F("Price"))->cWatchers);
}

TEST_F(DdeRawPeerTest, DeferredAdviseSendsNoValueAndPokeAndExecuteAreAnswered) {
  Peer client;
  HWND server = client.Connect("TEST.KWD");
  ASSERT_NE(nullptr, server);
  client.Advise(server, "Price", kw::kDdeDeferUpd);
  client.Advise(server, "Nothing", 0);
  // The ACKs come in the order of the posts: 0 INITIATE, 1 advise on Price, 2 advise on Nothing, 3
  // the poke, 4 the EXECUTE.
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_ACK).size() == 3; }));
  EXPECT_FALSE(client.Of(WM_DDE_ACK)[2].status & kw::kDdeAck) << "no such field";
  kw::FieldEnterValue(F("Price"), kwtest::Val("7"));
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_DATA).size() == 1; }));
  EXPECT_TRUE(client.Of(WM_DDE_DATA)[0].noData);

  client.Data(server, WM_DDE_POKE, "Name", kw::kDdeRelease, std::string("Ann\0", 4));
  HGLOBAL command = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 8);
  std::strcpy(static_cast<char*>(GlobalLock(command)), "[Run]");
  GlobalUnlock(command);
  // An EXECUTE carries its handle bare in lParam, not packed. The block remains the sender's, so
  // it is freed at the end of the test, after the ACK has returned the same handle.
  client.Post(server, WM_DDE_EXECUTE, reinterpret_cast<LPARAM>(command));
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_ACK).size() == 5; }));
  EXPECT_TRUE(client.Of(WM_DDE_ACK)[3].status & kw::kDdeAck) << "a text poke is taken";
  EXPECT_EQ("", Show(kw::FieldGetValue(F("Name")))) << "and changes no field";
  EXPECT_FALSE(client.Of(WM_DDE_ACK)[4].status & kw::kDdeAck);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(command), client.Of(WM_DDE_ACK)[4].handle);
  GlobalFree(command);
}

TEST_F(DdeRawPeerTest, IgnoringRemoteRequestsRefusesInitiateAndEndsServerConversations) {
  Peer client;
  HWND server = client.Connect("TEST.KWD");
  ASSERT_NE(nullptr, server);
  kw::SetIgnoreRemoteRequests(true);
  ASSERT_TRUE(Pump([&] { return client.Of(WM_DDE_TERMINATE).size() == 1; }));
  client.Request(server, "Price");  // arrives while the conversation ends
  ASSERT_TRUE(Pump([] { return kw::DdeConversationCount() == 0; }));
  Settle();
  EXPECT_TRUE(client.Of(WM_DDE_DATA).empty());
  EXPECT_EQ(nullptr, client.Connect("TEST.KWD"));
  kw::SetIgnoreRemoteRequests(false);
  EXPECT_NE(nullptr, client.Connect("TEST.KWD"));
}

TEST_F(DdeRawPeerTest, APartnerThatDiesIsNeitherPostedToNorWaitedFor) {
  Peer a, b;
  HWND sa = a.Connect("TEST.KWD");
  HWND sb = b.Connect("TEST.KWD");
  ASSERT_TRUE(sa && sb);
  a.Advise(sa, "Price", 0);
  b.Advise(sb, "Price", 0);
  // Two ACKs each, for INITIATE and ADVISE. Both loops must stand before one partner dies, or the
  // change of Price would not concern it.
  ASSERT_TRUE(Pump([&] { return a.Of(WM_DDE_ACK).size() == 2 && b.Of(WM_DDE_ACK).size() == 2; }));
  a.Die();
  kw::FieldEnterValue(F("Price"), kwtest::Val("9"));
  ASSERT_TRUE(Pump([&] { return b.Of(WM_DDE_DATA).size() == 1; })) << "the dead partner blocks nobody";
  EXPECT_EQ("9", b.Of(WM_DDE_DATA)[0].text);
  // Closing: the live partner answers, the dead one is not waited for.
  kw::ShutdownDde();
  // TearDown calls ShutdownDde again after this, so a second call in the off state has to be
  // harmless.
  EXPECT_TRUE(Pump([] { return kw::GetDdeState() == kw::DdeOff; }));
  EXPECT_EQ(0, kw::DdeConversationCount());
}

// ---------------------------------------------------------------------------
// KANDEL as a client of a raw server.

class DdeRawServerTest : public DdeRawPeerTest {
 protected:
  void SetUp() override {
    DdeRawPeerTest::SetUp();
    server.serves = "RAWSRV";
  }
  // A member rather than a local of the test, so its window still exists during TearDown and can
  // answer the TERMINATE that the shutdown sends.
  Peer server;
  // Opens link Q on items of the raw server into fields; whether it connected.
  bool Open(const char* items, const char* fields, const char* name = "Q") {
    return kw::OpenDdeLink(name, "RAWSRV", "C:\\DATA\\DOC", kw::BuildDdeItemPairs(items, fields), "TEST.KWD") != 0;
  }
  // The window that sent the latest INITIATE this peer answered, which is the client's end of the
  // conversation; null before the first.
  HWND Client() { return server.Of(WM_DDE_INITIATE).empty() ? nullptr : server.Of(WM_DDE_INITIATE).back().from; }
};

TEST_F(DdeRawServerTest, AClientLinkAdvisesOnceAndRequestsEveryPairedItem) {
  ASSERT_TRUE(Open("a,b,a", "A1,B,A2"));
  EXPECT_EQ("DOC", server.Of(WM_DDE_INITIATE)[0].item) << "the file name part of the document";
  ASSERT_TRUE(Pump([&] { return server.Of(WM_DDE_REQUEST).size() == 3; }));
  std::vector<std::string> sent;
  for (const Got& g : server.got)
    if (g.msg == WM_DDE_ADVISE || g.msg == WM_DDE_REQUEST)
      sent.push_back(std::string(g.msg == WM_DDE_ADVISE ? "advise " : "request ") + g.item);
  // Item a is paired twice but advised once, while each of the three pairs gets its own REQUEST.
  EXPECT_EQ((std::vector<std::string>{"advise a", "request a", "advise b", "request b", "request a"}), sent);
  EXPECT_TRUE(server.Of(WM_DDE_ADVISE)[0].status & kw::kDdeAckReq);
  EXPECT_EQ(kw::LinkKindDde, kw::FindLink("q").wClass);
  EXPECT_FALSE(Open("x", "X")) << "the name is taken";
  EXPECT_EQ(std::vector<unsigned>{2982}, BoxIds());
}

TEST_F(DdeRawServerTest, AnswersOutOfOrderAreMatchedByTheirItem) {
  ASSERT_TRUE(Open("a,b", "A,B"));
  HWND client = Client();
  ASSERT_TRUE(Pump([&] { return server.Of(WM_DDE_REQUEST).size() == 2; }));
  // The refusal concerns b's advise alone. The later DATA for b still answers its REQUEST and is
  // stored, and a's trailing line end is cut, so "5\r\n" gives 5.
  server.Ack(client, "b", 0);  // refuses b's advise before anything of a is answered
  server.Data(client, WM_DDE_DATA, "a", kw::kDdeResponse | kw::kDdeRelease, std::string("5\r\n\0", 4));
  server.Ack(client, "a", kw::kDdeAck);
  server.Data(client, WM_DDE_DATA, "b", kw::kDdeResponse | kw::kDdeRelease, std::string("x\0", 2));
  Settle();
  EXPECT_EQ("5", Show(kw::FieldGetValue(F("A"))));
  EXPECT_EQ("x", Show(kw::FieldGetValue(F("B")))) << "the response of b's own REQUEST";
  server.Data(client, WM_DDE_DATA, "a", kw::kDdeRelease | kw::kDdeAckReq, std::string("ab\rc\0", 5));
  // The server had no ACK before this one, so the first to arrive answers the DATA sent with
  // kDdeAckReq.
  ASSERT_TRUE(Pump([&] { return !server.Of(WM_DDE_ACK).empty(); }));
  EXPECT_EQ("ab\rc", Show(kw::FieldGetValue(F("A")))) << "a CR before the last character stays";
  EXPECT_TRUE(server.Of(WM_DDE_ACK).back().status & kw::kDdeAck);
  EXPECT_TRUE(kw::FieldPtr(F("A"))->wFlags & kw::FF_LINKVALUE);
}

TEST_F(DdeRawServerTest, ARefusedAdviseMakesItsFieldsNA) {
  ASSERT_TRUE(Open("a,b", "A,B"));
  HWND client = Client();
  ASSERT_TRUE(Pump([&] { return server.Of(WM_DDE_REQUEST).size() == 2; }));
  server.Ack(client, "b", 0);
  Settle();
  EXPECT_EQ("NA", Show(kw::FieldGetValue(F("B"))));
  // Nothing was sent for a, so its field is still empty: a refusal touches only the fields paired
  // with the refused item.
  EXPECT_EQ("", Show(kw::FieldGetValue(F("A"))));
}

TEST_F(DdeRawServerTest, DataWithoutANulIsReadWithinItsBlock) {
  ASSERT_TRUE(Open("a", "A"));
  HWND client = Client();
  server.Data(client, WM_DDE_DATA, "a", kw::kDdeRelease, "123");  // no NUL at all
  ASSERT_TRUE(Pump([&] { return Show(kw::FieldGetValue(F("A"))) == "123"; }));
  // Four bytes, the header and no value: the field becomes empty and the conversation goes on.
  server.Data(client, WM_DDE_DATA, "a", kw::kDdeRelease, "");      // a header alone
  ASSERT_TRUE(Pump([&] { return Show(kw::FieldGetValue(F("A"))) == ""; }));
  EXPECT_EQ(1, kw::DdeConversationCount());
}

TEST_F(DdeRawServerTest, ASecondServerIsTerminatedAndReported) {
  Peer second;
  second.serves = "RAWSRV";
  ASSERT_TRUE(Open("a", "A"));
  EXPECT_EQ(std::vector<unsigned>{2981}, BoxIds());
  Settle();
  // Either peer may answer first, depending on the order of the windows, so the TERMINATEs of both
  // are added up: exactly one of them loses.
  EXPECT_EQ(1u, second.Of(WM_DDE_TERMINATE).size() + server.Of(WM_DDE_TERMINATE).size());
  EXPECT_EQ(1, kw::DdeConversationCount());
}

TEST_F(DdeRawServerTest, NoServerAsksToStartTheProgramAndAFailedOpenLeavesNothing) {
  server.serves.clear();
  // The answer is queued beforehand because the question comes up inside Open.
  env.QueueAnswer(plat::kIdNo);
  EXPECT_FALSE(Open("a", "A"));
  ASSERT_EQ(1u, env.boxes().size());
  EXPECT_EQ(2980u, env.boxes()[0].id);
  EXPECT_NE(std::string::npos, env.boxes()[0].text.find("'RAWSRV.EXE'"));
  EXPECT_EQ(0, kw::DdeConversationCount());
  EXPECT_FALSE(kw::FindLink("Q").wClass);
  // A name without an extension gets .EXE and the result is in capitals. In the last case the dot
  // belongs to the directory V1.2, not to the file name, so .EXE is still added.
  EXPECT_EQ("EXCEL.EXE", kw::DdeServerProgram("excel"));
  EXPECT_EQ("C:\\TOOLS\\CALC.COM", kw::DdeServerProgram("c:\\tools\\calc.com"));
  EXPECT_EQ("C:\\V1.2\\SERVER.EXE", kw::DdeServerProgram("c:\\v1.2\\server"));
}

TEST_F(DdeRawServerTest, ItemsLongerThanAnAtomHoldsAreNeverAsked) {
  // A global atom name holds at most 255 characters, so an item of 300 cannot be put in a message.
  // Its neighbour a is still advised and requested.
  const std::string longItem(300, 'x');
  ASSERT_TRUE(Open((longItem + ",a").c_str(), "L,A"));
  ASSERT_TRUE(Pump([&] { return server.Of(WM_DDE_REQUEST).size() == 1; }));
  Settle();
  EXPECT_EQ(1u, server.Of(WM_DDE_ADVISE).size());
  EXPECT_EQ("a", server.Of(WM_DDE_REQUEST)[0].item);
}

TEST_F(DdeRawServerTest, ClosingResetsTheFieldsAndTheRecordGoesWithThePartnersTerminate) {
  ASSERT_TRUE(Open("a", "A"));
  HWND client = Client();
  server.Data(client, WM_DDE_DATA, "a", kw::kDdeRelease, std::string("4\0", 2));
  Settle();
  EXPECT_EQ("4", Show(kw::FieldGetValue(F("A"))));
  server.answerTerminate = false;
  // The close takes effect at once for the program: the field is emptied and the link is no longer
  // found. Only the conversation remains, until the partner's TERMINATE arrives.
  EXPECT_EQ(1, kw::CloseDdeLink("q", "TEST.KWD"));
  EXPECT_EQ("", Show(kw::FieldGetValue(F("A"))));
  EXPECT_FALSE(kw::FindLink("Q").wClass);
  Settle();
  EXPECT_EQ(1u, server.Of(WM_DDE_TERMINATE).size());
  EXPECT_EQ(1, kw::DdeConversationCount()) << "waiting for the partner's TERMINATE";
  // Data arriving meanwhile is freed, not stored.
  server.Data(client, WM_DDE_DATA, "a", kw::kDdeRelease, std::string("5\0", 2));
  server.Post(client, WM_DDE_TERMINATE, 0);
  ASSERT_TRUE(Pump([] { return kw::DdeConversationCount() == 0; }));
  EXPECT_EQ("", Show(kw::FieldGetValue(F("A"))));
}

TEST_F(DdeRawServerTest, ThePartnersTerminateEndsTheLinkAndAnExitWaitsForIt) {
  ASSERT_TRUE(Open("a", "A"));
  // With the automatic answer off, the state must stay at DdeClosing until the TERMINATE is posted
  // by hand below.
  server.answerTerminate = false;
  kw::ShutdownDde();
  EXPECT_EQ(kw::DdeClosing, kw::GetDdeState());
  Settle();
  EXPECT_EQ(kw::DdeClosing, kw::GetDdeState()) << "the partner owes its TERMINATE";
  server.Post(Client(), WM_DDE_TERMINATE, 0);
  EXPECT_TRUE(Pump([] { return kw::GetDdeState() == kw::DdeOff; }));
}

}  // namespace
