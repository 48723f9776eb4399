// The link registry and the link @functions over a kind of database link
// made for the test, whose operations record their calls, and a DDE side
// that records what it is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "links/link_functions.h"
#include "links/link_registry.h"
#include "links/links.h"
#include "model/app/app_file.h"
#include "model/formula/bytecode.h"
#include "model/formula/bytecode_builder.h"
#include "model/formula/compiler.h"
#include "model/formula/evaluator.h"
#include "model/app/field.h"
#include "model/values/name_table.h"
#include "model/formula/scanner.h"
#include "model/values/value.h"
#include "tests/model/app/app_fixture.h"

namespace {

using kwtest::F;
using kwtest::Show;

// Stands for one open database link. Its three lists belong to it until Close frees them, and keys
// holds the fields whose change makes the registry seek.
struct FakeLink {
  std::string name;
  kw::Moniker columns = 0, reads = 0, writes = 0;
  std::vector<kw::Moniker> keys;
  int result = 1;                 // what each record operation answers
  std::function<void()> onSeek;   // runs inside the seek
};

std::vector<std::string> calls;
// Owns the links. The registry and the name table hold plain pointers to them, so a link must
// leave both before it is erased here.
std::vector<std::unique_ptr<FakeLink>> open;

// The operations receive links as untyped pointers, some of them const; both are cast away here.
FakeLink* L(const void* p) { return static_cast<FakeLink*>(const_cast<void*>(p)); }

// Logs the link's own name and not the name the formula used, so "parts" in a call still shows as
// "Parts".
int Record(const char* op, void* p) {
  calls.push_back(std::string(op) + " " + L(p)->name);
  return L(p)->result;
}

// The link leaves the registry and the name table while its data is intact, then its lists are
// freed. The erase comes last because it destroys the link, whose name the earlier steps read.
int Close(void* p) {
  FakeLink* l = L(p);
  calls.push_back("close " + l->name);
  kw::DatabaseLinkClosed(l);
  kw::NameRemove(l->name.c_str(), kw::NameKindLink);
  kw::FreeLinkColumnList(l->columns);
  kw::FreeLinkFieldList(l->reads);
  kw::FreeLinkFieldList(l->writes);
  std::erase_if(open, [l](const auto& x) { return x.get() == l; });
  return 1;
}

// Close removes the link from the vector, so taking the front one until none is left closes them
// in the order they were opened.
void CloseAll(bool unload) {
  calls.push_back(unload ? "close all, unload" : "close all");
  while (!open.empty()) Close(open.front().get());
}

// The entries are matched by position, so their order must follow the members of
// kw::DatabaseLinkOps.
const kw::DatabaseLinkOps kFake = {
    kw::LinkKindDbase,
    Close,
    [](void* l) { return Record("top", l); },
    [](void* l) { return Record("bottom", l); },
    [](void* l) { return Record("next", l); },
    [](void* l) { return Record("previous", l); },
    [](void* l, std::int32_t n) { return Record(("skip " + std::to_string(n)).c_str(), l); },
    [](void* l) { return Record("clear", l); },
    [](void* l) { return Record("delete", l); },
    [](void* l) { return Record("update", l); },
    [](void* l) { return Record("insert", l); },
    [](void* l) { return Record("store", l); },
    [](void* p) {
      FakeLink* l = L(p);
      // Logged before onSeek runs, so calls made by a nested conclusion come after it. The link is
      // not read afterwards, since that conclusion may have closed it.
      calls.push_back("seek " + l->name);
      if (l->onSeek) l->onSeek();
      return 1;
    },
    [](const void* l, kw::Moniker f) { return std::ranges::find(L(l)->keys, f) != L(l)->keys.end(); },
    [](const void* l, kw::Moniker* c, kw::Moniker* r, kw::Moniker* w) {
      *c = L(l)->columns;
      *r = L(l)->reads;
      *w = L(l)->writes;
    },
    [](void* l, const char* column) -> kw::LocalValueNode* {
      calls.push_back("list " + L(l)->name + "." + column);
      auto* node = static_cast<kw::LocalValueNode*>(kw::LocalAllocCounted(sizeof(kw::LocalValueNode)));
      // The value is the column's own name, which lets a test see which column was asked for.
      node->mkValue = kw::ValueFromText(column);
      node->pNext = node;  // a ring of one
      return node;
    },
    [](const void*, kw::SavedDatabaseLink* out) { out->wKind = kw::LinkKindDbase; },
    CloseAll,
};

// The DDE side: one client link name it knows, and what it was asked.
struct FakeDde {
  std::string linkName;
  bool opens = true;
  std::vector<std::string> asked;
} dde;

// Takes over the pairs and frees them whether or not the open succeeds. An item with a field is
// logged as "a=F" and one without as "c=-". The link becomes known only when opens is true.
bool DdeOpen(const char* name, const char* app, const char* document, kw::DdeItemPair* pairs, const char* local) {
  std::string line = std::string("open ") + name + " " + app + "|" + document + " in " + local + ":";
  for (kw::DdeItemPair* p = pairs; p; p = p->pNext)
    line += std::string(" ") + p->pszItem + "=" + (p->mkField ? "F" : "-");
  dde.asked.push_back(line);
  kw::FreeDdeItemPairs(pairs);
  if (dde.opens) dde.linkName = name;
  return dde.opens;
}
bool DdeClose(const char* name, const char* local) {
  dde.asked.push_back(std::string("close ") + name + " in " + local);
  // NameCompare gives 1 for names that match and 0 for names that differ, the reverse of strcmp's
  // sense of zero.
  if (dde.linkName.empty() || kw::NameCompare(name, dde.linkName.c_str()) == 0) return false;
  dde.linkName.clear();
  return true;
}
void* DdeFind(const char* name, const char*) {
  // The address merely has to be non-null to mean found.
  return !dde.linkName.empty() && kw::NameCompare(name, dde.linkName.c_str()) == 1 ? &dde : nullptr;
}
void DdeEndServers() { dde.asked.push_back("end server conversations"); }

// The braces zero the table first, so operations not assigned here stay null.
kw::DdeLinkOps MakeDdeOps() {
  kw::DdeLinkOps ops{};
  ops.open = DdeOpen;
  ops.close = DdeClose;
  ops.find = DdeFind;
  ops.endServerConversations = DdeEndServers;
  return ops;
}
const kw::DdeLinkOps kDde = MakeDdeOps();

// Puts the two fakes behind the real registry, so a test runs a formula and then compares calls
// and dde.asked with what the registry should have passed on.
class LinkRegistryTest : public kwtest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    UseLinks(false);
    kw::LinksStart();
    kw::RegisterDatabaseKind(&kFake);
    kw::SetDdeLinkOps(&kDde);
    calls.clear();
    dde = FakeDde{};
    env.ClearBoxes();
  }
  void TearDown() override {
    // Must run while the fake kind is still registered and its links are alive; it also empties
    // the open vector for the next test.
    kw::CloseAllDatabaseLinks(true);
    kw::SetDdeLinkOps(nullptr);
    // The setting outlives a test, so it is reset even when a test stopped halfway.
    kw::SetIgnoreRemoteRequests(false);
    kw::SetFieldLinkOps(nullptr);
    kw::SetAppFileLinkOps(nullptr);
    AppTest::TearDown();
  }

  // A link of the fake kind over columns, read fields and write fields
  // (comma lists) keyed on the read fields named in keys.
  FakeLink* Open(const char* name, const char* columns, const char* reads, const char* writes = "",
                 std::vector<std::string> keys = {}) {
    auto l = std::make_unique<FakeLink>();
    l->columns = kw::ParseNameList(columns);
    l->reads = kw::ParseFieldList(reads);
    l->writes = kw::ParseFieldList(writes);
    for (const std::string& k : keys) {
      l->keys.push_back(F(k.c_str()));
      // A key field counts its watchers. The count is raised once per key of each link, and
      // UnwatchAll takes it back.
      ++kw::FieldPtr(F(k.c_str()))->cWatchers;
    }
    // The name entry carries the link's address as its value, which is how a lookup by name
    // reaches the link.
    kw::Moniker entry = kw::NameFindOrAdd(name, kw::NameKindLink, nullptr, reinterpret_cast<std::uintptr_t>(l.get()), 0);
    l->name = static_cast<const char*>(kw::MonikerPtr(kw::NameEntryPtr(entry)->mkName));
    // The registry gets the raw pointer before the unique_ptr moves into the vector; the move does
    // not change the address.
    kw::DatabaseLinkOpened(&kFake, l.get());
    open.push_back(std::move(l));
    return open.back().get();
  }
  // Walks the links still open, so it must run before any of them closes, or that link's counts
  // would stay raised.
  void UnwatchAll() {
    for (auto& l : open)
      for (kw::Moniker k : l->keys) --kw::FieldPtr(k)->cWatchers;
  }

  // Runs a conclusion and gives its value's text.
  std::string Run(const char* formula) {
    kw::Moniker code = kwtest::Concl(formula);
    kw::Moniker v = kw::EvaluateConclusion(code);
    std::string text = Show(v);
    kw::ValueFree(v);
    kw::BytecodeFree(code);
    return text;
  }
  // A call of an @function that only stored code holds, built as the
  // application file reader builds it; "#" marks a number argument.
  std::string RunStored(const char* function, std::vector<std::string> args) {
    // The call is encoded with the function's name entry, so the function must already be in the
    // name table.
    kw::Moniker entry = kw::NameFind(function, kw::NameKindFunction);
    EXPECT_NE(0, entry) << function;
    kw::CodeBegin();
    for (const std::string& a : args)
      kw::CodeEmitWord(kw::kOpConstant, a[0] == '#' ? kw::ValueFromText(a.c_str() + 1) : kwtest::Str(a.c_str()));
    kw::CodeEmit(kw::kOpCall, false);
    // The operands of the call are the entry's low byte, its high byte and the argument count:
    // entry 0x0123 with two arguments gives 23 01 02.
    kw::CodeEmit(static_cast<std::uint8_t>(entry & 0xFF), false);
    kw::CodeEmit(static_cast<std::uint8_t>(entry >> 8), false);
    kw::CodeEmit(static_cast<std::uint8_t>(args.size()), false);
    kw::Moniker code = kw::CodeEnd();
    kw::Moniker v = kw::EvaluateConclusion(code);
    std::string text = Show(v);
    kw::ValueFree(v);
    kw::BytecodeFree(code);
    return text;
  }
  // Empties the list as it reads it, so each check covers the boxes shown since the previous one.
  std::vector<unsigned> BoxIds() {
    std::vector<unsigned> ids;
    for (const auto& b : env.boxes()) ids.push_back(b.id);
    env.ClearBoxes();
    return ids;
  }
};

TEST_F(LinkRegistryTest, EachOperationReachesItsKindAndAnswersYesOrNo) {
  Open("Parts", "NAME,QTY", "Name,Qty");
  struct Case {
    const char* formula;
    const char* call;
  } cases[] = {
      {"@TOP(\"parts\")", "top Parts"},         {"@BOTTOM(\"PARTS\")", "bottom Parts"},
      {"@NEXT(\"Parts\")", "next Parts"},       {"@PREVIOUS(\"Parts\")", "previous Parts"},
      {"@CLEAR(\"Parts\")", "clear Parts"},     {"@DELETE(\"Parts\")", "delete Parts"},
      {"@UPDATE(\"Parts\")", "update Parts"},   {"@INSERT(\"Parts\")", "insert Parts"},
      {"@STORE(\"Parts\")", "store Parts"},
  };
  for (const Case& c : cases) {
    calls.clear();
    // Each formula runs twice, with the operation answering 1 and then 0, to show that the answer
    // becomes Yes or No and that the call is made once per run.
    open.front()->result = 1;
    EXPECT_EQ("Yes", Run(c.formula)) << c.formula;
    open.front()->result = 0;
    EXPECT_EQ("No", Run(c.formula)) << c.formula;
    EXPECT_EQ((std::vector<std::string>{c.call, c.call}), calls) << c.formula;
  }
  EXPECT_TRUE(BoxIds().empty());
  calls.clear();
  EXPECT_EQ("Yes", Run("@CLOSE(\"Parts\")"));
  EXPECT_EQ(std::vector<std::string>{"close Parts"}, calls);
  EXPECT_FALSE(kw::FindLink("Parts").wClass);
}

TEST_F(LinkRegistryTest, AnUnknownNameShowsWhyAndDatabaseOnlyOperationsDoNotFindDdeLinks) {
  // Set directly, without @DDEOPEN, so that dde.asked stays empty until the @CLOSE below.
  dde.linkName = "Quotes";
  EXPECT_EQ("No", Run("@NEXT(\"Nothing\")"));
  EXPECT_EQ(std::vector<unsigned>{2350}, BoxIds());
  // A DDE link has no records: @NEXT is No without a word, @BOTTOM does not find it.
  for (const char* quiet : {"@NEXT(\"Quotes\")", "@TOP(\"Quotes\")", "@CLEAR(\"Quotes\")", "@INSERT(\"Quotes\")"}) {
    EXPECT_EQ("No", Run(quiet)) << quiet;
    EXPECT_TRUE(BoxIds().empty()) << quiet;
  }
  for (const char* loud : {"@BOTTOM(\"Quotes\")", "@PREVIOUS(\"Quotes\")", "@DELETE(\"Quotes\")",
                           "@UPDATE(\"Quotes\")", "@STORE(\"Quotes\")"}) {
    EXPECT_EQ("No", Run(loud)) << loud;
    EXPECT_EQ(std::vector<unsigned>{2350}, BoxIds()) << loud;
  }
  EXPECT_EQ("Yes", Run("@CLOSE(\"quotes\")"));
  // @CLOSE passes the name on as the formula spelled it, along with the current document.
  EXPECT_EQ(std::vector<std::string>{"close quotes in TEST.KWD"}, dde.asked);
  EXPECT_FALSE(kw::fAppModified) << "@CLOSE does not mark the application";
}

TEST_F(LinkRegistryTest, ArgumentsThatAreNotAvailableUnwindTheStatement) {
  Open("Parts", "NAME", "Name");
  // The result is the argument's NA instead of Yes or No, and no operation is reached. @ERR among
  // the arguments of @DDEOPEN works the same way.
  EXPECT_EQ("NA", Run("@NEXT(@NA)"));
  EXPECT_EQ("ERR", Run("@DDEOPEN(\"Q\", @ERR, \"D\", \"a\", \"b\")"));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(dde.asked.empty());
}

TEST_F(LinkRegistryTest, DdeOpenIsAlwaysYesAndPairsItemsWithFields) {
  // Three items against two fields: the third item is still passed on, without a field.
  EXPECT_EQ("Yes", Run("@DDEOPEN(\"Quotes\", \"Ticker\", \"C:\\D\\PRICES.XLS\", \"a,b,c\", \"One,Two\")"));
  EXPECT_TRUE(kw::fAppModified);
  dde.opens = false;
  kw::fAppModified = false;
  // One item against three fields: the extra fields are passed on with empty item names. The open
  // is refused, so the answer is still Yes but the application is not marked as modified.
  EXPECT_EQ("Yes", Run("@DDEOPEN(\"Other\", \"Ticker\", \"D\", \"x\", \"One,Two,Three\")"));
  EXPECT_FALSE(kw::fAppModified);
  EXPECT_EQ((std::vector<std::string>{"open Quotes Ticker|C:\\D\\PRICES.XLS in TEST.KWD: a=F b=F c=-",
                                       "open Other Ticker|D in TEST.KWD: x=F =F =F"}),
            dde.asked);
  // Without DDE (the native program) the opener still answers Yes and frees what it built.
  kw::SetDdeLinkOps(nullptr);
  EXPECT_EQ("Yes", Run("@DDEOPEN(\"Q\", \"T\", \"D\", \"a\", \"One\")"));
}

TEST_F(LinkRegistryTest, KindsNotBuiltAnswerAsALinkThatCannotOpen) {
  // The four calls differ in kind and in their last argument, yet all answer No, show no box and
  // leave no link behind.
  for (const char* f : {"@DBOPEN(\"A\", \"F.DBF\", \"X\", \"Fa\", \"Fa\", \"\", \"\")",
                        "@BVOPEN(\"A\", \"T\", \"X\", \"Fa\", \"Fa\", \"\", \"inexact\")",
                        "@ASCIIOPEN(\"A\", \"F.TXT\", \"Fa\", \"read\")", "@ASCIIOPEN(\"A\", \"F.TXT\", \"Fa\", \"maybe\")"})
    EXPECT_EQ("No", Run(f)) << f;
  EXPECT_TRUE(BoxIds().empty());
  EXPECT_FALSE(kw::FindLink("A").wClass);
}

TEST_F(LinkRegistryTest, AWalkOverKeyedLinksSurvivesAConclusionThatClosesLinks) {
  kw::FieldCreate("Key");
  FakeLink* a = Open("A", "K,V", "Key,Va", "", {"Key"});
  Open("B", "K,V", "Key,Vb", "", {"Key"});
  Open("C", "K,V", "Key,Vc", "", {"Key"});
  UnwatchAll();  // the closes below do not lower the counts of this fake kind
  // A's seek runs a conclusion that closes B and A itself.
  a->onSeek = [this] { EXPECT_EQ("Yes", Run("@CLOSE(\"B\")\n@CLOSE(\"A\")")); };
  EXPECT_TRUE(kw::LinkKeyFieldChanged(F("Key")));
  // The walk is at A when B, the next link, and A itself disappear. It must not use either one
  // again, and it still has to reach C.
  EXPECT_EQ((std::vector<std::string>{"seek A", "close B", "close A", "seek C"}), calls);
  calls.clear();
  // Va is read by the link but is not one of its keys, so its change causes no seek.
  EXPECT_FALSE(kw::LinkKeyFieldChanged(F("Va")));
  EXPECT_TRUE(calls.empty());
}

TEST_F(LinkRegistryTest, AKeyFieldOffersTheValuesOfTheFirstLinkThatReadsIt) {
  kw::FieldCreate("Key");
  Open("W", "K", "", "Key", {"Key"});       // keyed on it, but writes it only
  // Fields and columns pair by position: Key is second among the read fields, so its column is K
  // and not NAME.
  Open("R", "NAME,K", "Other,Key", "", {"Key"});
  Open("S", "K", "Key", "", {"Key"});
  UnwatchAll();
  kw::LocalValueNode* list = kw::GetLinkValueList(F("Key"));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(std::vector<std::string>{"K"}, kwtest::ListTexts(list));
  // W is passed over because it does not read Key, and S is not asked because R already answered.
  EXPECT_EQ(std::vector<std::string>{"list R.K"}, calls);
  // The caller owns the list; passing true frees the values along with the nodes.
  kw::LocalListFree(&list, true);
  EXPECT_EQ(nullptr, kw::GetLinkValueList(F("Other"))) << "not a key field";
  EXPECT_TRUE(kw::FieldInDatabaseLink(F("Other")));
  EXPECT_TRUE(kw::FieldInDatabaseLink(F("Key")));
  EXPECT_FALSE(kw::FieldInDatabaseLink(kw::FieldCreate("Loose")));
}

TEST_F(LinkRegistryTest, StoredOnlyFormsSkipCloseDdeAndPack) {
  Open("Parts", "NAME", "Name");
  EXPECT_EQ("Yes", RunStored("@DBSKIP", {"Parts", "#-2.6"}));
  // -2.6 becomes -3, so the count is not simply truncated, which would give -2.
  EXPECT_EQ(std::vector<std::string>{"skip -3 Parts"}, calls);
  EXPECT_EQ("No", RunStored("@DBSKIP", {"Nothing", "#1"}));
  EXPECT_EQ(std::vector<unsigned>{2350}, BoxIds());

  EXPECT_EQ("Yes", RunStored("@OLDDDEOPEN", {"Ticker", "PRICES", "a", "One"}));
  // This form has no argument for a link name, so the application name serves as both.
  EXPECT_EQ(std::vector<std::string>{"open Ticker Ticker|PRICES in TEST.KWD: a=F"}, dde.asked);
  kw::fAppModified = false;
  // Unlike @CLOSE, this form marks the application as modified. Its second argument has no effect
  // here.
  EXPECT_EQ("Yes", RunStored("@DDECLOSE", {"Ticker", "ignored"}));
  EXPECT_TRUE(kw::fAppModified);
  // The link is already gone by now, and the answer does not change.
  EXPECT_EQ("Yes", RunStored("@DDECLOSE", {"Ticker", "ignored"})) << "always Yes";

  EXPECT_EQ("No", RunStored("@DBPACK", {"Parts"}));
  EXPECT_EQ(std::vector<unsigned>{2355}, BoxIds());
}

TEST_F(LinkRegistryTest, IgnoringRemoteRequestsEndsServerConversationsOnce) {
  // The call returns the setting now in force. Setting it again while it is on asks the DDE side
  // for nothing more, so one entry is expected.
  EXPECT_TRUE(kw::SetIgnoreRemoteRequests(true));
  kw::SetIgnoreRemoteRequests(true);
  EXPECT_FALSE(kw::SetIgnoreRemoteRequests(false));
  EXPECT_EQ(std::vector<std::string>{"end server conversations"}, dde.asked);
}

TEST_F(LinkRegistryTest, ClosingAllClosesEveryKindAndEmptiesTheRegistry) {
  Open("A", "X", "Xa");
  Open("B", "X", "Xb");
  kw::CloseAllDatabaseLinks(true);
  // The registry makes one call per kind, with the unload flag; the kind then closes its own
  // links, and each removes itself from the registry.
  EXPECT_EQ((std::vector<std::string>{"close all, unload", "close A", "close B"}), calls);
  EXPECT_EQ(nullptr, kw::FirstDatabaseLink());
  EXPECT_FALSE(kw::FindDatabaseLink("A").wClass);
}

}  // namespace
