/*
 * Runs Btrieve links against a record manager inside the test program, from opening a table
 * through moving and writing to closing. The link fixture makes a small table in a scratch folder
 * for each test; entering a key field's value makes a link seek, and the record it finds appears
 * in the fields, which are compared as text. Another user's changes go through a separate file
 * handle that bypasses the links. Messages are collected as box numbers, and an answer has to be
 * queued before the call that asks for it. Other tests check table descriptions, tables made from
 * forms and the international sort sequence.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "links/btrieve/btrieve_binding.h"
#include "links/btrieve/btrieve_columns.h"
#include "links/btrieve/btrieve_create.h"
#include "links/btrieve/btrieve_link.h"
#include "links/btrieve/btrieve_table.h"
#include "links/btrieve/standin/dictionary.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/intl/intl.h"
#include "model/values/value_text.h"
#include "model/values/name_table.h"
#include "model/formula/scanner.h"
#include "tests/links/btrieve/standin_fixture.h"
#include "tests/links/btrieve/standin_modules.h"
#include "tests/model/app/app_fixture.h"
#include "tests/test_util.h"

namespace {

using namespace btr;
using kwtest::F;
using kwtest::Show;
using kwtest::Val;

// The table PARTS: NAME (string 10, key 0), QTY (integer 2, key 1 with
// duplicates) and PRICE (decimal 4, two places), 16 bytes.
class BtrieveLinkTest : public kwtest::AppTest {
 protected:
  // Installs the modules first, since the links reach the record manager through them, then makes
  // the dictionary, the table and its three records. The dictionary is closed again before any
  // link is opened.
  void SetUp() override {
    AppTest::SetUp();
    modules.Install();
    // Without this hook a value entered in a key field would not reach the links, and no seek
    // would follow.
    links.onKeyFieldChanged = [](kw::Moniker f) { kw::BtrieveKeyFieldChanged(f); };
    dir_ = kwtest::ScratchDir();
    dir_.pop_back();
    std::uint16_t h;
    ASSERT_EQ(btrsi::CreateDictionary(dir_.c_str(), &h, 0), 0);
    FieldDef f[3] = {};
    auto def = [](FieldDef& d, const char* name, std::uint16_t type, std::uint16_t off, std::uint16_t size,
                  std::uint16_t dec) {
      std::strcpy(d.szName, name);
      d.wType = type;
      d.wOffset = off;
      d.wSize = size;
      d.wDecimals = dec;
    };
    // The name is stored padded with blanks, yet the tests open the column as plain NAME, so the
    // padding must not count in the comparison.
    def(f[0], "NAME      ", kTypeString, 0, 10, 0);
    def(f[1], "QTY", kTypeInteger, 10, 2, 0);
    def(f[2], "PRICE", kTypeDecimal, 12, 4, 2);
    // Key 1 has to allow duplicates, because BOLT and WASHER both have a quantity of 12.
    KeySegment k[2] = {{0, 0, 0, kKeyModifiable}, {1, 1, 0, kKeyDuplicates | kKeyModifiable}};
    TableProperties p{};
    std::strcpy(p.szTable, "PARTS");
    p.wCreateLength = p.dwRecordLength = 16;
    p.cFields = 3;
    p.hFields = f;
    p.cKeySegments = 2;
    p.hKeySegments = k;
    ASSERT_EQ(btrsi::CreateTable(h, &p), 0);
    btrsi::CloseDictionary(h);
    file_ = dir_ + "\\PARTS.DAT";
    // The order of insertion is the physical order: NUT, BOLT, WASHER. By key 0 it is BOLT, NUT,
    // WASHER, so a test can tell which of the two a link follows.
    for (auto [name, qty, price] : {std::tuple{"NUT", 40, "0.10"}, {"BOLT", 12, "0.25"}, {"WASHER", 12, "0.05"}})
      Put(name, qty, price);
    // Each test then sees only the boxes it causes itself.
    env.ClearBoxes();
  }
  // The links are closed while the modules are still installed, because closing them calls into
  // the record manager.
  void TearDown() override {
    kw::CloseAllBtrieveLinks();
    modules.Uninstall();
    AppTest::TearDown();
  }

  // Another user of the table: writes straight through the record manager.
  std::vector<std::uint8_t> Row(const char* name, int qty, const char* price) {
    std::vector<std::uint8_t> r(16, 0);
    // The name is filled up with blanks to its 10 bytes. Change uses the same bytes as a key, so
    // both must be padded alike to match.
    std::memset(r.data(), ' ', 10);
    std::memcpy(r.data(), name, std::strlen(name));
    // The integer is stored low byte first: 300, or 0x012C, becomes 2C 01.
    r[10] = std::uint8_t(qty);
    r[11] = std::uint8_t(qty >> 8);
    FieldDef d{};
    d.wType = kTypeDecimal;
    d.wOffset = 12;
    d.wSize = 4;
    d.wDecimals = 2;
    // The price is packed by the column code that the links themselves use, so a link and the
    // other user store the same text as the same bytes.
    kw::BtrieveColumnStore(d, r.data(), price);
    return r;
  }
  // Opens and closes a handle of its own for the one insert, so no position or lock stays behind
  // in the file.
  void Put(const char* name, int qty, const char* price) {
    btrtest::Handle h;
    ASSERT_EQ(h.Open(file_), 0);
    std::vector<std::uint8_t> r = Row(name, qty, price);
    std::memcpy(h.rec.b, r.data(), 16);
    ASSERT_EQ(h.Op(kOpInsert), 0);
    h.Close();
  }
  // The other user changes (or with qty < 0 deletes) the record of name.
  void Change(const char* name, int qty, const char* price = "9.99") {
    btrtest::Handle h;
    ASSERT_EQ(h.Open(file_), 0);
    // Update and delete act on the handle's current record, so the record must first be found by
    // its key, the 10 padded bytes of the name.
    std::memcpy(h.key, Row(name, 0, "0").data(), 10);
    ASSERT_EQ(h.Op(kOpGetEqual), 0);
    if (qty < 0) {
      ASSERT_EQ(h.Op(kOpDelete), 0);
    } else {
      // Replaces the whole record, not just the quantity. Unless a price is given it becomes 9.99,
      // which is why BOLT later reads BOLT/77/9.99.
      std::memcpy(h.rec.b, Row(name, qty, price).data(), 16);
      ASSERT_EQ(h.Op(kOpUpdate), 0);
    }
    h.Close();
  }
  // Steps through the file in physical order until a status other than 0, so the count depends
  // neither on a key nor on where a link stands.
  int Count() {
    btrtest::Handle h;
    EXPECT_EQ(h.Open(file_), 0);
    int n = 0;
    for (std::int16_t st = h.Op(kOpStepFirst); st == 0; st = h.Op(kOpStepNext)) ++n;
    h.Close();
    return n;
  }
  // Uses one field list both for reading and for writing, and returns null when the open is
  // refused. The reason for a refusal is then found in Boxes.
  kw::BtrieveLink* Open(const char* name, const char* key, bool inexact = false,
                        const char* columns = "NAME,QTY,PRICE", const char* fields = "Name,Qty,Price") {
    int ok = kw::OpenBtrieveLink(name, dir_.c_str(), "parts", kw::ParseNameList(columns), kw::ParseFieldList(fields),
                                 kw::ParseFieldList(fields), key, inexact, nullptr);
    return ok ? kw::FindBtrieveLink(name) : nullptr;
  }
  // Returns the box numbers since the last call and clears them, so each check covers just the
  // calls made between the two.
  std::vector<unsigned> Boxes() {
    std::vector<unsigned> ids;
    for (const plat::BoxRecord& b : env.boxes()) ids.push_back(b.id);
    env.ClearBoxes();
    return ids;
  }
  // Joins the three fields as one text, such as BOLT/12/0.25. Empty fields leave only the slashes,
  // so a cleared record reads RIVET// when the key was entered as RIVET.
  std::string Row3() { return Show(kw::FieldGetValue(F("Name"))) + "/" + Show(kw::FieldGetValue(F("Qty"))) + "/" +
                              Show(kw::FieldGetValue(F("Price"))); }

  btrtest::StandinModules modules;
  std::string dir_, file_;
};

TEST_F(BtrieveLinkTest, AKeyedLinkSeeksItsKeyFieldsAndMovesInKeyOrder) {
  kw::BtrieveLink* l = Open("Parts", "0");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{});  // a blank key finds nothing, silently
  // The open link watches its one key field; closing the link must take this count down again.
  EXPECT_EQ(kw::FieldPtr(F("Name"))->cWatchers, 1);
  kw::FieldEnterValue(F("Name"), Val("BOLT"));
  EXPECT_EQ(Row3(), "BOLT/12/0.25");
  EXPECT_EQ(kw::GoNextBtrieveLink(l), 1);
  // The price was stored as 0.10 but is shown without the closing zero.
  EXPECT_EQ(Row3(), "NUT/40/0.1");
  EXPECT_EQ(kw::GoNextBtrieveLink(l), 1);
  EXPECT_EQ(kw::GoNextBtrieveLink(l), 0);  // end of file: the fields stay
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3509});
  EXPECT_EQ(Row3(), "WASHER/12/0.05");
  EXPECT_EQ(kw::GoPreviousBtrieveLink(l), 1);
  EXPECT_EQ(Row3(), "NUT/40/0.1");
  EXPECT_EQ(kw::SkipBtrieveLink(l, -5), 0);  // stops at the first failure, on NUT again
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3509});
  // The next record is WASHER, so the link stands on NUT, where the failed skip began, and not on
  // BOLT, which it had reached after one step back.
  EXPECT_EQ(kw::GoNextBtrieveLink(l), 1);
  EXPECT_EQ(Row3(), "WASHER/12/0.05");
  EXPECT_EQ(kw::GoTopBtrieveLink(l), 1);
  EXPECT_EQ(Row3(), "BOLT/12/0.25");
  // A key value that is not there clears the other read fields.
  kw::FieldEnterValue(F("Name"), Val("RIVET"));
  EXPECT_EQ(Row3(), "RIVET//");
  // The failed seek left no current record to move from, which is reported with 3402 and not with
  // the 3509 seen at either end of the file.
  EXPECT_EQ(kw::GoNextBtrieveLink(l), 0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3402});
}

TEST_F(BtrieveLinkTest, InexactSeeksTakeTheClosestRecordOrTheLast) {
  kw::BtrieveLink* l = Open("Parts", "0", true);
  ASSERT_NE(l, nullptr);
  // No name is C. The closest key above it is NUT, since BOLT sorts before C.
  kw::FieldEnterValue(F("Name"), Val("C"));
  EXPECT_EQ(Row3(), "NUT/40/0.1");
  // No key is as high as ZZZ, so there is nothing above it and the last record, WASHER, is taken.
  kw::FieldEnterValue(F("Name"), Val("ZZZ"));
  EXPECT_EQ(Row3(), "WASHER/12/0.05");
}

TEST_F(BtrieveLinkTest, AnUnkeyedLinkStepsInPhysicalOrderAndIgnoresItsFields) {
  // An empty key text opens the link without a key. It then has no key fields and shows the first
  // physical record, NUT, at once.
  kw::BtrieveLink* l = Open("Parts", "");
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->keyFields.empty());
  EXPECT_EQ(Row3(), "NUT/40/0.1");
  EXPECT_EQ(kw::GoNextBtrieveLink(l), 1);
  EXPECT_EQ(Row3(), "BOLT/12/0.25");
  kw::FieldEnterValue(F("Name"), Val("WASHER"));
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty"))), "12");
  // WASHER was inserted last, so it is the bottom in physical order.
  EXPECT_EQ(kw::GoBottomBtrieveLink(l), 1);
  EXPECT_EQ(Row3(), "WASHER/12/0.05");
}

TEST_F(BtrieveLinkTest, OpenRefusesWhatItCannotUse) {
  struct Case {
    const char* name;
    const char* table;
    const char* key;
    const char* columns;
    std::vector<unsigned> boxes;
  };
  // Texts that give no usable key number (abc, -1, 24, 300) are refused with 3410. The 7 is
  // accepted as a number but gets 3411, because the table has only keys 0 and 1.
  const Case cases[] = {
      {"", "parts", "0", "NAME", {2412}},
      {"L", "parts", "abc", "NAME", {3410}},
      {"L", "parts", "-1", "NAME", {3410}},
      {"L", "parts", "24", "NAME", {3410}},
      {"L", "parts", "300", "NAME", {3410}},
      {"L", "parts", "7", "NAME", {3411}},
      {"L", "parts", "1", "NAME,PRICE", {3409}},  // the key's QTY has no read field
      {"L", "nosuch", "0", "NAME", {3512}},
      {"L", "A_NAME_LONGER_THAN_20", "0", "NAME", {3512}},
  };
  for (const Case& c : cases) {
    int ok = kw::OpenBtrieveLink(c.name, dir_.c_str(), c.table, kw::ParseNameList(c.columns),
                                 kw::ParseFieldList("Name,Qty"), kw::ParseFieldList(""), c.key, false, nullptr);
    EXPECT_EQ(ok, 0) << c.key << " " << c.table;
    EXPECT_EQ(Boxes(), c.boxes) << c.key << " " << c.table;
  }
  // A refused open leaves nothing behind: no link in the list and no watcher on the field.
  EXPECT_TRUE(kw::BtrieveLinks().empty());
  EXPECT_EQ(kw::FieldPtr(F("Name"))->cWatchers, 0);
  // A name in use by another link is refused with its reason.
  ASSERT_NE(Open("Parts", "0"), nullptr);
  // Link names are compared without regard to case, so PARTS clashes with Parts.
  EXPECT_EQ(Open("PARTS", "0"), nullptr);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3401});
  kw::NameFindOrAdd("Feed", kw::NameKindLink, nullptr, 0, 0);  // an ASCII or DDE link's name
  EXPECT_EQ(Open("feed", "0"), nullptr);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3401});
  // The name was added by hand and belongs to no Btrieve link, so closing the links would not
  // remove it.
  kw::NameRemove("Feed", kw::NameKindLink);
}

TEST_F(BtrieveLinkTest, UpdateWritesTheRecordTheLinkShowsNotWhereTheFileWasLeft) {
  kw::BtrieveLink* l = Open("Parts", "0");
  ASSERT_NE(l, nullptr);
  kw::FieldEnterValue(F("Name"), Val("BOLT"));
  // A walk of the whole table moves the file's position; the link still shows BOLT.
  kw::LocalValueNode* list = kw::ListBtrieveColumn(l, "QTY");
  // The quantities come in the order of the link's key: BOLT 12, NUT 40, WASHER 12. The second 12
  // is kept.
  EXPECT_EQ(kwtest::ListTexts(list), (std::vector<std::string>{"12", "40", "12"}));
  kw::FieldReleaseValueList(F("Qty"), list, true);
  kw::FieldEnterValue(F("Qty"), Val("13"));
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 1);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{});
  // Going to NUT and back makes the link read from the file again. NUT still has 40, so the update
  // did not hit the record where the walk ended.
  kw::FieldEnterValue(F("Name"), Val("NUT"));
  EXPECT_EQ(Row3(), "NUT/40/0.1");
  kw::FieldEnterValue(F("Name"), Val("BOLT"));
  EXPECT_EQ(Row3(), "BOLT/13/0.25");
  // A failed skip leaves the link on its record for the next update too.
  EXPECT_EQ(kw::SkipBtrieveLink(l, 9), 0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3509});
  kw::FieldEnterValue(F("Price"), Val("0.30"));
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 1);
  // Still three records: the update replaced BOLT and did not add a second one.
  EXPECT_EQ(Count(), 3);
  // Leaves BOLT and comes back, so that the row compared next is read from the file and is not
  // just what was typed.
  kw::FieldEnterValue(F("Name"), Val("WASHER"));
  kw::FieldEnterValue(F("Name"), Val("BOLT"));
  EXPECT_EQ(Row3(), "BOLT/13/0.3");
}

TEST_F(BtrieveLinkTest, AnotherUsersChangeIsAskedAbout) {
  kw::BtrieveLink* l = Open("Parts", "0");
  ASSERT_NE(l, nullptr);
  kw::FieldEnterValue(F("Name"), Val("BOLT"));
  kw::FieldEnterValue(F("Qty"), Val("1"));
  // The file now differs from what the link read, so the next update has to ask before it writes.
  Change("BOLT", 77);
  // No: the other user's record is loaded; Cancel: nothing changes; Yes writes.
  env.QueueAnswer(plat::kIdCancel);
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 0);
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty"))), "1");
  env.QueueAnswer(plat::kIdNo);
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 0);
  // Answering No gives up the typed 1 and loads the other user's record, price included.
  EXPECT_EQ(Row3(), "BOLT/77/9.99");
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{3406, 3406}));
  kw::FieldEnterValue(F("Qty"), Val("2"));
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 1);  // read again: unchanged since
  Change("BOLT", 78);
  kw::FieldEnterValue(F("Qty"), Val("3"));
  env.QueueAnswer(plat::kIdYes);
  // With a current record a store works as an update, with the same question. Yes writes 3 over
  // the other user's 78; the price stays 9.99, as the link had loaded it before.
  EXPECT_EQ(kw::StoreBtrieveRecord(l), 1);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3406});
  kw::FieldEnterValue(F("Name"), Val("NUT"));
  kw::FieldEnterValue(F("Name"), Val("BOLT"));
  EXPECT_EQ(Row3(), "BOLT/3/9.99");
}

TEST_F(BtrieveLinkTest, ADeletedRecordIsOfferedForInsertInUpdateAsInStore) {
  kw::BtrieveLink* l = Open("Parts", "0");
  ASSERT_NE(l, nullptr);
  // Both calls must behave alike. The second round starts from the record that the first one
  // inserted again, so its check of BOLT/12/0.25 also proves that the whole row was put back.
  for (bool store : {false, true}) {
    kw::FieldEnterValue(F("Name"), Val("BOLT"));
    ASSERT_EQ(Row3(), "BOLT/12/0.25");
    Change("BOLT", -1);
    // Cancel leaves the record deleted, so two remain. The link keeps its values, and the same
    // call can be made again and answered with OK.
    env.QueueAnswer(plat::kIdCancel);
    EXPECT_EQ(store ? kw::StoreBtrieveRecord(l) : kw::UpdateBtrieveRecord(l), 0);
    EXPECT_EQ(Count(), 2);
    env.QueueAnswer(plat::kIdOk);
    EXPECT_EQ(store ? kw::StoreBtrieveRecord(l) : kw::UpdateBtrieveRecord(l), 1);
    EXPECT_EQ(Boxes(), (std::vector<unsigned>{3405, 3405}));
    EXPECT_EQ(Count(), 3);
  }
}

TEST_F(BtrieveLinkTest, ALockedRecordOrAnIoErrorIsShownNotTakenForAChange) {
  kw::BtrieveLink* l = Open("Parts", "0");
  ASSERT_NE(l, nullptr);
  kw::FieldEnterValue(F("Name"), Val("BOLT"));
  btrtest::Handle other;
  ASSERT_EQ(other.Open(file_), 0);
  std::memcpy(other.key, Row("BOLT", 0, "0").data(), 10);
  // The other handle holds its lock on BOLT until it is closed, so the update in between meets a
  // locked record.
  ASSERT_EQ(other.Op(kOpGetEqual + kLockSingleNoWait), 0);
  kw::FieldEnterValue(F("Qty"), Val("5"));
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 0);
  // The lock has its own message. A 3406 here would mean that the link had taken it for another
  // user's change and asked whether to overwrite.
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3584});
  other.Close();
  // Makes reading fail until the faults are cleared; this too must be reported as an error and not
  // lead to a question.
  env.AddFault({plat::FileOp::kRead, 0, -1, plat::kDosReadFault, -1, ""});
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 0);
  env.ClearFaults();
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3502});
  // Succeeds with no new entry in the fields, so the two refusals left the link on its record.
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 1);
}

TEST_F(BtrieveLinkTest, InsertAndDeleteKeepTheLinkOnARecord) {
  kw::BtrieveLink* l = Open("Parts", "0");
  ASSERT_NE(l, nullptr);
  // The key is blank, so there is no current record; delete and update are each refused with a
  // message of their own.
  EXPECT_EQ(kw::DeleteBtrieveRecord(l), 0);
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 0);
  EXPECT_EQ(Boxes(), (std::vector<unsigned>{3403, 3404}));
  kw::FieldEnterValue(F("Name"), Val("GEAR"));
  kw::FieldEnterValue(F("Qty"), Val("3"));
  kw::FieldEnterValue(F("Price"), Val("12.5"));
  EXPECT_EQ(kw::StoreBtrieveRecord(l), 1);  // no current record: an insert
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(kw::InsertBtrieveRecord(l), 0);  // its key is taken now
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3505});
  // GEAR sorts between BOLT and NUT. That the next record is NUT shows that the insert put the
  // link on its new record, and that the refused second insert did not move it.
  EXPECT_EQ(kw::GoNextBtrieveLink(l), 1);
  EXPECT_EQ(Row3(), "NUT/40/0.1");
  // After a deletion the link goes on to the next record in key order, here from NUT to WASHER.
  EXPECT_EQ(kw::DeleteBtrieveRecord(l), 1);
  EXPECT_EQ(Row3(), "WASHER/12/0.05");
  // Nothing follows WASHER, so the link is cleared and does not fall back to GEAR, although GEAR
  // and BOLT are still in the table.
  EXPECT_EQ(kw::DeleteBtrieveRecord(l), 1);  // the last one: the link is cleared
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty"))), "");
  EXPECT_FALSE(l->wFlags & kw::kLinkCurrent);
  EXPECT_EQ(Count(), 2);
  // A value its column cannot hold is refused before anything is written.
  kw::FieldEnterValue(F("Name"), Val("HUGE"));
  // QTY is a 2-byte integer, which holds at most 32767.
  kw::FieldEnterValue(F("Qty"), Val("70000"));
  EXPECT_EQ(kw::InsertBtrieveRecord(l), 0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3413});
  EXPECT_EQ(Count(), 2);
}

TEST_F(BtrieveLinkTest, AWriteReachesTheOtherLinksOnTheSameRecordOfTheSameTable) {
  kw::BtrieveLink* a = Open("A", "0");
  ASSERT_NE(a, nullptr);
  kw::FieldEnterValue(F("Name"), Val("NUT"));  // both are keyed on Name
  // Name already holds NUT, so this link finds its record while opening. It shows the quantity in
  // a field of its own, Qty2, where a refresh caused by the other link can be seen.
  kw::BtrieveLink* b = Open("B", "0", false, "NAME,QTY", "Name,Qty2");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty2"))), "40");
  kw::FieldEnterValue(F("Qty"), Val("41"));
  EXPECT_EQ(kw::UpdateBtrieveRecord(a), 1);
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty2"))), "41");
  // A table of the same name in another dictionary is another table.
  std::string elsewhere = dir_ + "\\COPY";
  ASSERT_EQ(plat::CurrentEnv()->DirCreate(elsewhere.c_str()), 0);
  // Copies the dictionary and the table as they are now, after the first update, so the copy holds
  // NUT with 41.
  for (const char* name : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF", "PARTS.DAT"})
    kwtest::WriteFileBytes(elsewhere + "\\" + name, kwtest::ReadFileBytes(dir_ + "\\" + name));
  ASSERT_EQ(kw::OpenBtrieveLink("C", elsewhere.c_str(), "parts", kw::ParseNameList("NAME,QTY"),
                                kw::ParseFieldList("Name,Qty3"), kw::ParseFieldList(""), "0", false, nullptr), 1);
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty3"))), "41");
  // This time Qty2 follows to 42 and Qty3 stays at 41: the link on the copy has the same table
  // name and key but another file.
  kw::FieldEnterValue(F("Qty"), Val("42"));
  EXPECT_EQ(kw::UpdateBtrieveRecord(a), 1);
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty2"))), "42");
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty3"))), "41");
  EXPECT_EQ(kw::CloseBtrieveLink(kw::FindBtrieveLink("C")), 1);
  EXPECT_EQ(kw::DeleteBtrieveRecord(a), 1);
  // B showed the record that was deleted through A, so it is emptied and has no current record.
  EXPECT_EQ(Show(kw::FieldGetValue(F("Qty2"))), "");
  EXPECT_FALSE(b->wFlags & kw::kLinkCurrent);
  EXPECT_EQ(kw::CloseBtrieveLink(b), 1);
  EXPECT_EQ(kw::FindBtrieveLink("B"), nullptr);
  // Closing a link also gives its name back, so that another link can take it.
  EXPECT_EQ(kw::NameFind("B", kw::NameKindLink), 0);
  // Three links watched Name; with B and C closed only A's watch is left.
  EXPECT_EQ(kw::FieldPtr(F("Name"))->cWatchers, 1);
}

TEST_F(BtrieveLinkTest, AnOwnerIsAskedForOnceAndKeptWithTheLink) {
  {
    btrtest::Handle h;
    ASSERT_EQ(h.Open(file_), 0);
    // Sets the owner through a handle of its own before any link is opened, so the links meet a
    // table that already has one.
    ASSERT_EQ(h.Owner(kOpSetOwner, "Mixed7", 1), 0);  // reading allowed without it
    h.Close();
  }
  // The host's callback captures nothing and can reach these lists only because they are static.
  static std::vector<std::string> answers, prompts;
  static const kw::BtrieveLinkHost ask = {[](const char* prompt, std::string* answer) {
    prompts.push_back(prompt);
    // With no answer left the prompt counts as cancelled; the third link below depends on this.
    if (answers.empty()) return false;
    *answer = answers.front();
    answers.erase(answers.begin());
    return true;
  }};
  kw::SetBtrieveLinkHost(&ask);
  answers = {"Mixed7"};
  kw::BtrieveLink* l = Open("Parts", "0");
  ASSERT_NE(l, nullptr);
  // One prompt is enough for the open and also for the update further down, which uses the owner
  // kept in the link.
  EXPECT_EQ(prompts, std::vector<std::string>{"PARTS Password."});
  EXPECT_EQ(l->owner, "Mixed7");
  kw::FieldEnterValue(F("Name"), Val("NUT"));
  kw::FieldEnterValue(F("Qty"), Val("1"));
  EXPECT_EQ(kw::UpdateBtrieveRecord(l), 1);  // written with the owner
  // A wrong owner fails the open with the record manager's status; Cancel
  // leaves the link reading only.
  answers = {"mixed7"};
  // The owner is compared with regard to case: mixed7 does not open a table owned by Mixed7.
  EXPECT_EQ(Open("Other", "0"), nullptr);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3551});
  // The list of answers is empty again, so this open runs as if Cancel had been pressed. Reading
  // works, and the update is refused.
  kw::BtrieveLink* reader = Open("Third", "0");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(kw::GoTopBtrieveLink(reader), 1);
  EXPECT_EQ(kw::UpdateBtrieveRecord(reader), 0);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3546});
  // Takes the host away again and empties the lists, which outlive the test because they are
  // static, so nothing is left for a later test.
  kw::SetBtrieveLinkHost(nullptr);
  answers.clear();
  prompts.clear();
}

// The table description is checked before a link uses it.
TEST_F(BtrieveLinkTest, ADescriptionThatDoesNotHoldTogetherIsRefused) {
  struct Case {
    const char* what;
    std::uint16_t length, offset, size, field;
    int status;
  };
  // The describe function captures nothing, so the case being tried reaches it through this static
  // copy.
  static Case current;
  // In the first case the field ends at 10 + 8 = 18, past the 16-byte record. In the second the
  // key names field 5, though the table has just one field.
  const Case cases[] = {
      {"field past the record", 16, 10, 8, 0, kStatusIncorrectFieldOffset},
      {"key on no field", 16, 0, 4, 5, kStatusInvalidKeyPosition},
      {"sound", 16, 0, 4, 0, 0},
  };
  // Supplies a description of its own in place of the dictionary's, which allows contradictions
  // between the fields, the key and the record length.
  modules.describe = [](std::uint16_t, TableProperties* p) -> std::int16_t {
    auto* f = static_cast<FieldDef*>(GlobalBlockAlloc(sizeof(FieldDef)));
    std::strcpy(f->szName, "A\x81  ");  // OEM u-umlaut and trailing blanks
    f->wOffset = current.offset;
    f->wSize = current.size;
    auto* k = static_cast<KeySegment*>(GlobalBlockAlloc(2 * sizeof(KeySegment)));
    // The segments are given in the wrong order, 1 before 0, to show that reading the table sorts
    // them.
    k[0] = {current.field, 0, 1, 0};
    k[1] = {0, 0, 0, 0};
    p->cFields = 1;
    p->hFields = f;
    p->cKeySegments = 2;
    p->hKeySegments = k;
    p->hAltSequence = GlobalBlockAlloc(kAltSequenceSize);
    p->dwRecordLength = current.length;
    std::strcpy(p->szFile, "T.DAT");
    return 0;
  };
  for (const Case& c : cases) {
    current = c;
    kw::BtrieveTable t;
    EXPECT_EQ(kw::ReadBtrieveTable(dir_.c_str(), "T", &t), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_STREQ(t.fields[0].szName, "A\xFC");
      EXPECT_EQ(t.segments[0].wSegment, 0);  // segments of a key in ascending order
      EXPECT_EQ(t.file, dir_ + "\\T.DAT");
    }
  }
  modules.describe = nullptr;
}

TEST_F(BtrieveLinkTest, AKeyTooLongForItsBufferIsRefused) {
  static kw::BtrieveTable wide;
  modules.describe = [](std::uint16_t, TableProperties* p) -> std::int16_t {
    auto* f = static_cast<FieldDef*>(GlobalBlockAlloc(2 * sizeof(FieldDef)));
    std::strcpy(f[0].szName, "NAME");
    // The two fields form one key of 250 + 5 = 255 bytes, which is the whole record.
    f[0].wSize = 250;
    std::strcpy(f[1].szName, "MORE");
    f[1].wOffset = 250;
    f[1].wSize = 5;
    auto* k = static_cast<KeySegment*>(GlobalBlockAlloc(2 * sizeof(KeySegment)));
    k[0] = {0, 0, 0, 0};
    k[1] = {1, 0, 1, 0};
    p->cFields = 2;
    p->hFields = f;
    p->cKeySegments = 2;
    p->hKeySegments = k;
    p->dwRecordLength = 255;
    std::strcpy(p->szFile, "WIDE.DAT");
    return 0;
  };
  // A real file with the same layout has to exist, so that the refusal comes from the key's length
  // and not from a missing file.
  btrsi::FileHeader h;
  h.recordLength = 255;
  h.segments = {{0, 250, 0, kTypeString, 0}, {250, 5, 0, kTypeString, 0}};
  ASSERT_EQ(btrsi::CreateTableFile((dir_ + "\\WIDE.DAT").c_str(), h), 0);
  EXPECT_EQ(Open("Wide", "0", false, "NAME,MORE", "Name,More"), nullptr);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3529});
  EXPECT_EQ(btrsi::Release(), 0);  // the file was closed again
  modules.describe = nullptr;
}

TEST_F(BtrieveLinkTest, ADamagedDictionaryIsShownNotTakenForAMissingTable) {
  // Overwrites one of the dictionary's files; the table's own data file stays as it was.
  kwtest::WriteFileBytes(dir_ + "\\INDEX.DDF", "damaged");
  std::vector<kw::BtrieveColumnRow> rows;
  // The form gives a table to be made from, so an offer to create one would be possible here. None
  // may appear, since the dictionary exists but cannot be read.
  kw::Moniker form = kw::FormCreate("Order");
  kw::FormAddField(form, kw::FieldCreate("Name"), 1, 1, 10, 1);
  kw::CheckBtrieveTable(dir_.c_str(), "parts", 0, 0, 0, form, &rows);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3502});  // no offer to create a table
  EXPECT_EQ(Open("Parts", "0"), nullptr);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3502});
}

TEST_F(BtrieveLinkTest, CloseAllUnloadsTheLibrariesAndTheNextUseProbesAgain) {
  ASSERT_NE(Open("A", "0"), nullptr);
  ASSERT_NE(Open("B", ""), nullptr);
  // The count is taken before closing, because the check is about the difference: one unload for
  // each of the two libraries.
  int unloads = modules.unloads;
  kw::CloseAllBtrieveLinks();
  EXPECT_TRUE(kw::BtrieveLinks().empty());
  EXPECT_EQ(modules.unloads, unloads + 2);
  EXPECT_FALSE(kw::BtrieveReady());
  EXPECT_EQ(kw::FieldPtr(F("Name"))->cWatchers, 0);
  EXPECT_EQ(btrsi::Release(), 0);  // the files were closed
  // The libraries are unloaded at this point, so this open has to load them again.
  ASSERT_NE(Open("A", "0"), nullptr);
}

// The dialog's rows: an existing table's fields paired with the given lists,
// or a table made from a form.
TEST_F(BtrieveLinkTest, RowsOfAnExistingTablePairItsFieldsWithTheLists) {
  std::vector<kw::BtrieveColumnRow> rows;
  // Paired by position, price goes with P and W, and NAME with N and an empty write field. The
  // lower-case price must still match the column PRICE.
  kw::Moniker columns = kw::ParseNameList("price,NAME"), reads = kw::ParseFieldList("P,N"),
              writes = kw::ParseFieldList("W,");
  kw::CheckBtrieveTable(dir_.c_str(), "Parts", columns, reads, writes, 0, &rows);
  // The lists stay the caller's after the check, so they are freed here.
  kw::FreeLinkColumnList(columns);
  kw::FreeLinkFieldList(reads);
  kw::FreeLinkFieldList(writes);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].column, "NAME");
  // The rows follow the table's order and not that of the lists: NAME is first although it was
  // given second.
  EXPECT_EQ(rows[0].readField, F("N"));
  EXPECT_EQ(rows[0].writeField, 0);
  // QTY is in none of the lists, but it still gets a row, with no field.
  EXPECT_EQ(rows[1].readField, 0);
  EXPECT_EQ(rows[2].column, "PRICE");
  EXPECT_EQ(rows[2].writeField, F("W"));
  // No table, no form: no rows and no question.
  kw::CheckBtrieveTable(dir_.c_str(), "Other", 0, 0, 0, 0, &rows);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(Boxes(), std::vector<unsigned>{});
}

TEST_F(BtrieveLinkTest, ATableMadeFromAFormTakesItsColumnsAndNames) {
  kw::Moniker form = kw::FormCreate("Order");
  unsigned row = 0;
  // Puts a field on the next row of the form, 10 wide, and creates it only if there is none of
  // that name yet. The format and the places decide the type of the column made from it.
  auto place = [&](const char* name, unsigned format, unsigned places = 0) {
    kw::Moniker field = kw::NameFind(name, kw::NameKindField) ? F(name) : kw::FieldCreate(name);
    kw::Moniker p = kw::FormAddField(form, field, 1, ++row, 10, 1);
    kw::ObjectSetFormat(p, format);
    kw::ObjectSetPlaces(p, places);
  };
  place("Unit Price", kw::FormatCurrency, 2);
  place("A-1", kw::FormatGeneral);
  place("A1", kw::FormatGeneral);
  place("When", kw::FormatDateTime);
  place("Ok", kw::FormatTrueFalse);
  place("?", kw::FormatGeneral);
  std::string newDir = dir_ + "\\NEW";
  ASSERT_EQ(plat::CurrentEnv()->DirCreate(newDir.c_str()), 0);
  std::vector<kw::BtrieveColumnRow> rows;
  // Cancel at the question makes no table and gives no rows, so the same call can be tried again
  // below with OK.
  env.QueueAnswer(plat::kIdCancel);
  kw::CheckBtrieveTable(newDir.c_str(), "orders", 0, 0, 0, form, &rows);
  EXPECT_TRUE(rows.empty());
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].text, "Unable to open Btrieve table.  Create a new table named ORDERS?");
  env.ClearBoxes();
  env.QueueAnswer(plat::kIdOk);
  kw::CheckBtrieveTable(newDir.c_str(), "orders", 0, 0, 0, form, &rows);
  EXPECT_EQ(Boxes(), std::vector<unsigned>{3407});
  std::vector<std::string> names;
  for (const kw::BtrieveColumnRow& r : rows) {
    names.push_back(r.column);
    EXPECT_EQ(r.readField, r.writeField);
  }
  // Blanks and signs are dropped and letters made capitals, so A-1 becomes A1. The field A1 then
  // finds its name taken and becomes DUPLICATE1, and the ? has nothing left to use and becomes
  // DUPLICATE2.
  EXPECT_EQ(names, (std::vector<std::string>{"UNITPRICE", "A1", "DUPLICATE1", "WHEN", "OK", "DUPLICATE2"}));
  // The row keeps the field it was made from, though the column's name is now spelled differently.
  EXPECT_EQ(rows[1].readField, F("A-1"));

  kw::BtrieveTable t;
  ASSERT_EQ(kw::ReadBtrieveTable(newDir.c_str(), "ORDERS", &t), 0);
  ASSERT_EQ(t.fields.size(), 6u);
  struct Want { std::uint16_t type, offset, size, decimals; };
  // Each offset is the one before plus its size: 0 + 6 = 6, then 16, 26, 30 and 32. The last
  // column ends at 32 + 10 = 42, the record length checked below.
  const Want want[] = {{kTypeDecimal, 0, 6, 2}, {kTypeString, 6, 10, 0}, {kTypeString, 16, 10, 0},
                       {kTypeDate, 26, 4, 0}, {kTypeLogical, 30, 2, 0}, {kTypeString, 32, 10, 0}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.fields[i].wType, want[i].type) << i;
    EXPECT_EQ(t.fields[i].wOffset, want[i].offset) << i;
    EXPECT_EQ(t.fields[i].wSize, want[i].size) << i;
    EXPECT_EQ(t.fields[i].wDecimals, want[i].decimals) << i;
  }
  EXPECT_EQ(t.recordLength, 42);
  ASSERT_EQ(t.segments.size(), 1u);
  EXPECT_EQ(t.segments[0].wFlags, 0x0103);  // field 0 is no string: no collating sequence
  kw::Moniker nameForm = kw::FormCreate("Names");
  kw::FormAddField(nameForm, F("A1"), 1, 1, 10, 1);
  // A language library is named only while this table is made and is cleared right after, since
  // these settings are shared with the rest of the program.
  kw::Intl().szLanguageDll[0] = 'x';
  env.QueueAnswer(plat::kIdOk);
  std::vector<kw::BtrieveColumnRow> nameRows;
  kw::CheckBtrieveTable(newDir.c_str(), "names", 0, 0, 0, nameForm, &nameRows);
  kw::Intl().szLanguageDll[0] = '\0';
  ASSERT_EQ(nameRows.size(), 1u);
  kw::BtrieveTable n;
  ASSERT_EQ(kw::ReadBtrieveTable(newDir.c_str(), "NAMES", &n), 0);
  // Here field 0 is a string and a language library is set, so the flags gain 0x20 for the
  // collating sequence: 0x0103 + 0x20 = 0x0123.
  EXPECT_EQ(n.segments[0].wFlags, 0x0123);
  // The new table takes records through a link at once.
  ASSERT_EQ(kw::OpenBtrieveLink("O", newDir.c_str(), "orders", kw::ParseNameList("UNITPRICE,A1"),
                                kw::ParseFieldList("Unit Price,A-1"), kw::ParseFieldList("Unit Price,A-1"), "0", false,
                                nullptr), 1);
  kw::FieldEnterValue(F("A-1"), Val("first"));
  kw::FieldEnterValue(F("Unit Price"), Val("3.5"));
  EXPECT_EQ(kw::InsertBtrieveRecord(kw::FindBtrieveLink("O")), 1);
  // Entering the key value brings up the record just inserted, with the text in its second column.
  kw::FieldEnterValue(F("Unit Price"), Val("3.5"));
  EXPECT_EQ(Show(kw::FieldGetValue(F("A-1"))), "first");
}

TEST(BtrieveIntlSortTest, TheSequenceHasItsMarkNameAndWeights) {
  const std::uint8_t* s = kw::BtrieveIntlSort();
  EXPECT_EQ(s[0], 0xAC);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 1), 8), "INTERNTL");
  // The weights follow the mark (1 byte) and the name (8 bytes), one for each character code, so w
  // can be indexed by the code itself.
  const std::uint8_t* w = s + 9;
  struct Case { int code, weight; };
  // Samples from the whole range: some codes keep their own value as weight, such as 0x3F and
  // 0xFF, while others move, as 0x61 does to 0x41.
  for (Case c : {Case{0x00, 0x00}, {0x3F, 0x3F}, {0x41, 0x46}, {0x61, 0x41}, {0x5F, 0x99}, {0x80, 0x4D},
                 {0x9F, 0xA6}, {0xA5, 0x6E}, {0xB0, 0xB1}, {0xDF, 0xE0}, {0xE1, 0x7D}, {0xEF, 0xEF}, {0xFF, 0xFF}})
    EXPECT_EQ(w[c.code], c.weight) << std::hex << c.code;
  // 'a' and 'A' sort apart but next to each other, before 'b'.
  EXPECT_LT(w[0x61], w[0x41]);  // a, A
  EXPECT_LT(w[0x41], w[0x62]);  // A, b
}

}  // namespace
