#include "model/app/app_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "model/app/app_file_format.h"
#include "model/formula/bytecode.h"
#include "model/formula/bytecode_builder.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/app/goal_seek.h"
#include "model/intl/intl.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/formula/unparser.h"
#include "model/values/value.h"
#include "tests/model/app/app_file_cases.h"
#include "tests/model/app/app_fixture.h"
#include "tests/test_util.h"

namespace kwtest {
namespace {

using namespace kw;

// A file of the test data in the platform's path form.
std::string DataPath(const std::string& name) { return DosPath(std::string(KW_TEST_DATA) + "/app_file/" + name); }

class AppFileTest : public AppTest {
 protected:
  // Reads bytes as an application file; the messages shown are in env.
  bool ReadBytes(const std::string& bytes) {
    const std::string path = kwtest::ScratchDir() + "IN.KWD";
    kwtest::WriteFileBytes(path, bytes);
    return ReadPath(path);
  }
  bool ReadPath(const std::string& path) {
    plat::FileHandle h = plat::kNoFile;
    EXPECT_EQ(0, plat::CurrentEnv()->FileOpen(path.c_str(), plat::kAccessRead, plat::kShareDenyWrite,
                                             plat::kOpenExisting, &h));
    const bool ok = AppFileRead(h);
    plat::CurrentEnv()->FileClose(h);
    return ok;
  }
  // Writes the application and returns the bytes.
  std::string WriteBytes(bool* ok = nullptr) {
    const std::string path = kwtest::ScratchDir() + "OUT.KWD";
    plat::FileHandle h = plat::kNoFile;
    EXPECT_EQ(0, plat::CurrentEnv()->FileOpen(path.c_str(), plat::kAccessReadWrite, plat::kShareExclusive,
                                             plat::kCreateAlways, &h));
    const bool written = AppFileWrite(h);
    if (ok) *ok = written;
    plat::CurrentEnv()->FileClose(h);
    return kwtest::ReadFileBytes(path);
  }
  // Clears the application between two files of one test.
  void Clear() {
    ApplicationFreeRecords();
    links.FreeAll();
    links.calls.clear();
    desktop.fonts.resize(1);
    desktop.calls.clear();
    env.ClearBoxes();
    std::strcpy(szAppFile, "TEST.KWD");
  }
  std::vector<unsigned> BoxIds() {
    std::vector<unsigned> ids;
    for (const auto& b : env.boxes()) ids.push_back(b.id);
    return ids;
  }
  Moniker Form(const char* name) {
    Moniker entry = NameFind(name, NameKindForm);
    return entry ? static_cast<Moniker>(NameEntryPtr(entry)->wValue) : 0;
  }
  std::vector<Moniker> Objects(Moniker form) {
    std::vector<Moniker> out;
    Moniker objects = FormPtr(form)->mkObjects;
    for (Moniker o = MonikerListFirst(&objects); o; o = MonikerListNext(&objects, o)) out.push_back(o);
    return out;
  }
  // Everything of the application that a save must keep, as text: the forms
  // in stack order with every bit of their objects, then the fields in ring
  // order with their flags, value, help, value list and tree.
  std::string Snapshot() {
    auto text = [](Moniker m) { return std::string(m ? static_cast<const char*>(MonikerPtr(m)) : "-"); };
    auto code = [](Moniker c) {
      char buffer[kUnparseBufferSize];
      Unparse(c, buffer, sizeof buffer, kUnparseEditor);
      return "[" + std::string(buffer) + "]";
    };
    std::string out = "ignore " + std::to_string(links.ignoreRemote) + "\n";
    for (Moniker node = MonikerListFirst(&mkFormOrder); node; node = MonikerListNext(&mkFormOrder, node)) {
      Moniker form = static_cast<MonikerItemNode*>(MonikerPtr(node))->mkItem;
      out += "form " + text(FormPtr(form)->mkName) + " " + std::to_string(FormPtr(form)->cxCells) + "x" +
             std::to_string(FormPtr(form)->cyCells) + "\n";
      for (Moniker obj : Objects(form)) {
        const FormObject* o = ObjectPtr(obj);
        const unsigned cls = ObjectClassOf(obj);
        out += "  " + std::to_string(cls) + " " + std::to_string(o->x) + "," + std::to_string(o->y) + " " +
               std::to_string(o->cx) + "x" + std::to_string(o->cy) + " attr " + std::to_string(o->wAttr) + " kind " +
               std::to_string(o->wKind) + " font " +
               (o->pFont ? o->pFont->face + "/" + std::to_string(o->pFont->points) : std::string("-")) + " " +
               (cls == kObjectField ? text(FieldPtr(o->mkItem)->mkName) : text(o->mkItem));
        if (cls == kObjectField && ObjectFormat(obj) == FormatPicture) out += " " + text(static_cast<Moniker>(o->mkExtra));
        out += "\n";
      }
    }
    std::function<std::string(Moniker)> tree = [&](Moniker n) {
      std::string t;
      for (; n; n = TreeNodePtr(n)->mkNextSibling) {
        const TreeNode* p = TreeNodePtr(n);
        t += "(" + std::to_string(TreeNodeKindOf(n)) + " " + (p->mkField ? text(FieldPtr(p->mkField)->mkName) : "-") +
             " " + code(p->mkCondition) + " " + code(p->mkConclusion) + tree(p->mkFirstChild) + ")";
      }
      return t;
    };
    for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f)) {
      const std::vector<std::string> items = ListTexts(FieldPtr(f)->pValueList);
      out += "field " + text(FieldPtr(f)->mkName) + " flags " +
             std::to_string(FieldPtr(f)->wFlags & (FF_BUTTON | FF_CONCLUDED | FF_OVERRIDE | FF_LINKVALUE)) + " value " +
             Show(FieldGetValue(f)) + " help " + text(FieldGetHelp(f)) + " list";
      for (const std::string& item : items) out += " " + item;
      out += " tree " + tree(FieldPtr(f)->mkTree) + "\n";
    }
    return out;
  }
};

// The stored fixtures are the bytes their builders make (KW_WRITE_FIXTURES=1
// writes them anew); every good one reads without a message and writes back
// to the same bytes.
TEST_F(AppFileTest, GoldenFilesReadAndWriteBackByteForByte) {
  std::vector<AppFileCase> files = GoldenFiles();
  files.push_back(OldFile());
  for (const AppFileCase& c : DamagedFiles()) files.push_back({"damaged/" + c.file, c.bytes, c.message});
  for (const AppFileCase& c : ForeignFiles()) files.push_back({"foreign/" + c.file, c.bytes, c.message});
  const bool regenerate = std::getenv("KW_WRITE_FIXTURES") != nullptr;
  for (const AppFileCase& c : files) {
    if (regenerate) kwtest::WriteFileBytes(DataPath(c.file), c.bytes.str());
    EXPECT_EQ(c.bytes.str(), kwtest::ReadFileBytes(DataPath(c.file))) << c.file << " differs from its builder";
  }
  for (const AppFileCase& c : GoldenFiles()) {
    SCOPED_TRACE(c.file);
    Clear();
    ASSERT_TRUE(ReadPath(DataPath(c.file)));
    EXPECT_TRUE(env.boxes().empty());
    bool ok = false;
    EXPECT_EQ(c.bytes.str(), WriteBytes(&ok));
    EXPECT_TRUE(ok);
  }
}

TEST_F(AppFileTest, FormsAndObjectsAreRebuilt) {
  ASSERT_TRUE(ReadPath(DataPath("FORMS.KWD")));
  ASSERT_EQ(2u, FormCount());
  // The stack keeps the file's order; the first form is the goal form.
  Moniker first = static_cast<MonikerItemNode*>(MonikerPtr(MonikerListFirst(&mkFormOrder)))->mkItem;
  EXPECT_EQ(Form("Order"), first);
  EXPECT_EQ(60, FormPtr(first)->cxCells);
  EXPECT_EQ(20, FormPtr(first)->cyCells);
  EXPECT_EQ((std::vector<std::string>{"create Order 60x20", "place Order", "create Notes 40x10", "place Notes"}),
            desktop.calls);

  std::vector<Moniker> objects = Objects(first);
  ASSERT_EQ(21u, objects.size());
  Moniker qty = objects[0], price = objects[1];
  EXPECT_EQ(kObjectField, ObjectClassOf(qty));
  EXPECT_EQ(F("Qty"), ObjectPtr(qty)->mkItem);
  EXPECT_EQ(2, ObjectPtr(qty)->x);
  EXPECT_EQ(10, ObjectPtr(qty)->cx);
  EXPECT_EQ(kObjDisplayName | (kBorderOutline << 12), ObjectPtr(qty)->wAttr);
  EXPECT_EQ(desktop.fonts[0].get(), ObjectPtr(qty)->pFont);
  // The placement with every attribute.
  EXPECT_EQ(kObjNoOverride | kObjNoTree | (5u << 12), ObjectPtr(price)->wAttr);
  EXPECT_EQ(2u, ObjectLineStyle(price));
  EXPECT_EQ(2u, ObjectAlignment(price));
  EXPECT_EQ(FormatFixed, ObjectFormat(price));
  EXPECT_EQ(2u, ObjectPlaces(price));
  EXPECT_EQ("Tms Rmn", ObjectPtr(price)->pFont->face);
  // Formats by code.
  const unsigned formats[] = {FormatPercent,       FormatFinancial,  FormatCurrency,  FormatDateTime, FormatScrolling,
                              FormatSelectionList, FormatCheckBoxes, FormatTrueFalse, FormatPicture,  FormatButton};
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(formats[i], ObjectFormat(objects[2 + i])) << i;
  EXPECT_EQ(3u, ObjectPlaces(objects[5]));  // the date format
  EXPECT_STREQ("(999) 999-9999", static_cast<const char*>(MonikerPtr(static_cast<Moniker>(ObjectPtr(objects[10])->mkExtra))));
  EXPECT_TRUE(FieldHasFlag(F("Go"), FF_BUTTON));
  EXPECT_FALSE(FieldHasFlag(F("Ok"), FF_BUTTON));
  // Texts, pictures, boxes and lines.
  EXPECT_STREQ("Order form", static_cast<const char*>(MonikerPtr(ObjectPtr(objects[12])->mkItem)));
  EXPECT_EQ(0u, ObjectBorder(objects[13]));
  EXPECT_EQ(kObjectPicture, ObjectClassOf(objects[14]));
  EXPECT_EQ(2u, ObjectFormat(objects[14]));  // bitmap
  EXPECT_EQ(3u, ObjectFormat(objects[15]));  // metafile
  EXPECT_EQ(8u, ObjectPlaces(objects[15]));  // its mapping mode
  EXPECT_STREQ("CHART.WMF", static_cast<const char*>(MonikerPtr(ObjectPtr(objects[15])->mkItem)));
  EXPECT_EQ(nullptr, ObjectPtr(objects[15])->pFont);
  EXPECT_EQ(kObjectBox, ObjectClassOf(objects[16]));
  EXPECT_EQ(3u, ObjectPlaces(objects[16]));  // the fill pattern
  EXPECT_EQ(kObjectRoundBox, ObjectClassOf(objects[18]));
  EXPECT_EQ(0u, ObjectBorder(objects[18]));
  Moniker falling = objects[19], rising = objects[20];
  EXPECT_EQ(0u, ObjectFormat(falling));
  EXPECT_EQ(17, ObjectPtr(falling)->y);
  EXPECT_EQ(2, ObjectPtr(falling)->cy);
  EXPECT_EQ(1u, ObjectFormat(rising));
  EXPECT_EQ(17, ObjectPtr(rising)->y);
  EXPECT_EQ(18, ObjectPtr(rising)->cx);
  // A field placed on two forms knows both.
  EXPECT_TRUE(FieldIsOnForm(F("Qty"), Form("Notes")));
}

TEST_F(AppFileTest, TreesAreRebuiltRegisteredAndRun) {
  ASSERT_TRUE(ReadPath(DataPath("TREE.KWD")));
  Moniker shipping = F("Shipping"), size = F("Size"), weight = F("Weight"), rate = F("Rate");
  Moniker root = FieldPtr(shipping)->mkTree;
  ASSERT_NE(0, root);
  EXPECT_EQ(kTreeBranch, TreeNodeKindOf(root));
  EXPECT_EQ(size, TreeNodePtr(root)->mkField);
  EXPECT_EQ(0, TreeNodePtr(root)->mkCondition);
  EXPECT_EQ(6u, TreeNodeCount(root));
  EXPECT_EQ(7u, TreeNodeCountAll());
  EXPECT_EQ(shipping, TreeGoalField(root));
  // Branch nodes ask their fields; conclusions are asked by the fields they use;
  // the branch over Weight depends on nothing but the tested values.
  EXPECT_NE(0, FieldPtr(size)->mkAskNodes);
  EXPECT_NE(0, FieldPtr(rate)->mkAskNodes);
  EXPECT_EQ(0, FieldPtr(rate)->mkDependents);
  for (Moniker f : {size, weight, rate, shipping, F("Note")}) EXPECT_TRUE(FieldIsInUse(f));

  // Goal seeking walks the tree: Size first, then Weight.
  TreeEvaluate(root);
  EXPECT_EQ(size, FieldEvaluate(shipping));
  FieldEnterValue(size, Str("Large"));
  EXPECT_EQ(weight, FieldEvaluate(shipping));
  FieldEnterValue(weight, Val("12"));
  EXPECT_EQ(rate, FieldEvaluate(shipping));
  FieldEnterValue(rate, Val("2"));
  EXPECT_EQ("24", Show(FieldGetValue(shipping)));
  FieldEnterValue(weight, Val("4"));
  EXPECT_EQ("6.5", Show(FieldGetValue(shipping)));  // @SUM(Weight, 2.5)
  FieldEnterValue(size, Str("Small"));
  EXPECT_EQ("5", Show(FieldGetValue(shipping)));
  FieldEnterValue(size, Str("Medium"));
  EXPECT_EQ("NA", Show(FieldGetValue(shipping)));  // the placeholder

  // A conclusion of four statements gives the last one's value.
  TreeEvaluate(FieldPtr(F("Note"))->mkTree);
  EXPECT_EQ("Done", Show(FieldGetValue(F("Note"))));
}

TEST_F(AppFileTest, HelpListsAndValuesKeepTheirSources) {
  ASSERT_TRUE(ReadPath(DataPath("VALUES.KWD")));
  Moniker a = F("A");
  EXPECT_STREQ("How many items?\r\nType a number.", static_cast<const char*>(MonikerPtr(FieldGetHelp(a))));
  bool fromLink = true;
  LocalValueNode* list = FieldGetValueList(a, &fromLink);
  EXPECT_FALSE(fromLink);
  EXPECT_EQ((std::vector<std::string>{"1", "2.5", "Three", "Yes", "NA", "ERR", "Otherwise"}), ListTexts(list));
  FieldReleaseValueList(a, list, false);
  struct Expect {
    const char* field;
    const char* value;
    std::uint16_t flags;
  } expects[] = {{"A", "-12.5", 0},           {"B", "Hello", FF_CONCLUDED}, {"C", "No", FF_LINKVALUE},
                 {"D", "-12.5", 0},           {"E", "ERR", FF_OVERRIDE},    {"F", "NA", FF_LINKVALUE}};
  for (const Expect& e : expects) {
    EXPECT_EQ(e.value, Show(FieldGetValue(F(e.field)))) << e.field;
    EXPECT_EQ(e.flags, FieldPtr(F(e.field))->wFlags & (FF_CONCLUDED | FF_OVERRIDE | FF_LINKVALUE)) << e.field;
  }
  // The tag of each constant as the file says it.
  EXPECT_EQ(kTagNumber, ValueTagOf(FieldGetValue(F("A"))));
  EXPECT_EQ(kTagText, ValueTagOf(FieldGetValue(F("B"))));
  EXPECT_EQ(kTagNo, ValueTagOf(FieldGetValue(F("C"))));
  EXPECT_EQ(kTagNA, ValueTagOf(FieldGetValue(F("F"))));
  // Nothing is shown or propagated while reading.
  for (const auto& call : desktop.calls) EXPECT_EQ(std::string::npos, call.find("repaint")) << call;
}

TEST_F(AppFileTest, LinkRecordsGoToTheOpenOfTheirKind) {
  ASSERT_TRUE(ReadPath(DataPath("LINKS.KWD")));
  EXPECT_TRUE(links.ignoreRemote);
  EXPECT_EQ((std::vector<std::string>{
                "275 Customers CUST.DBF [CUSTNO,NAME,CITY] [Cust,Name,-] [Cust,Name,City] CUSTNO.NDX inexact",
                "278 Stock STOCK [ITEM,QTY] [Item,Stock] [-,Qty]  exact",
                "294 Orders C:\\DICT ORDERS [LINE] [Line] [Line] 0 exact",
                "dde Prices EXCEL PRICES.XLS [R1C1:Balance,R2C1:-] TEST.KWD",
                "ascii Export OUT.TXT [Cust,-,Name] 290 restore 0",
            }),
            links.calls);
}

TEST_F(AppFileTest, OlderFilesAreUpgraded) {
  AppFileCase old = OldFile();
  ASSERT_TRUE(ReadPath(DataPath(old.file)));
  EXPECT_TRUE(env.boxes().empty());
  // The Otherwise condition stored as text became a real Otherwise condition.
  Moniker root = FieldPtr(F("B"))->mkTree;
  Moniker second = TreeNodePtr(TreeNodePtr(root)->mkFirstChild)->mkNextSibling;
  Moniker constant = BytecodeSingleConstant(TreeNodePtr(second)->mkCondition);
  ASSERT_NE(0, constant);
  EXPECT_TRUE(ValueIsOtherwise(constant));
  // The old link records open like the new ones; a Read link reads its first record.
  EXPECT_EQ((std::vector<std::string>{"275 Old OLD.DBF [X,Y] [A,-] [A,-] OLD.NDX exact",
                                      "dde Server Server DOC [Item:A] TEST.KWD",
                                      "ascii DATA.TXT DATA.TXT [B] 289 restore 0", "read DATA.TXT"}),
            links.calls);
  EXPECT_EQ(OldFileUpgraded().str(), WriteBytes());
  // From version 7 on the text Otherwise is a text.
  Clear();
  std::string seven = old.bytes.str();
  seven[8] = 7;
  ASSERT_TRUE(ReadBytes(seven));
  root = FieldPtr(F("B"))->mkTree;
  second = TreeNodePtr(TreeNodePtr(root)->mkFirstChild)->mkNextSibling;
  constant = BytecodeSingleConstant(TreeNodePtr(second)->mkCondition);
  ASSERT_NE(0, constant);
  EXPECT_EQ(kTagText, ValueTagOf(constant));
}

// A file from another writer opens and saves: what was read is what the
// saved file reads back as, and the saved file writes again the same.
TEST_F(AppFileTest, RecordsOfOtherWritersReadAndSaveAsRead) {
  for (const AppFileCase& c : ForeignFiles()) {
    SCOPED_TRACE(c.file);
    Clear();
    ASSERT_TRUE(ReadPath(DataPath("foreign/" + c.file)));
    EXPECT_TRUE(env.boxes().empty());
    const std::string read = Snapshot();
    bool ok = false;
    const std::string bytes = WriteBytes(&ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(env.boxes().empty());
    Clear();
    ASSERT_TRUE(ReadBytes(bytes));
    EXPECT_EQ(read, Snapshot());
    EXPECT_EQ(bytes, WriteBytes());
  }
}

// What each of those files holds once read.
TEST_F(AppFileTest, RecordsOfOtherWritersKeepTheirObjectsAndTheLaterRecordWins) {
  auto read = [&](const char* file) {
    Clear();
    EXPECT_TRUE(ReadPath(DataPath(std::string("foreign/") + file))) << file;
  };
  read("IGNORE2.KWD");
  EXPECT_TRUE(links.ignoreRemote);

  read("TWOSIZES.KWD");
  EXPECT_EQ(50, FormPtr(Form("F"))->cxCells);
  EXPECT_EQ(12, FormPtr(Form("F"))->cyCells);
  ASSERT_EQ(2u, Objects(Form("F")).size());
  EXPECT_EQ(3, ObjectPtr(Objects(Form("F"))[1])->y);

  read("TWOHELPS.KWD");
  EXPECT_STREQ("b", static_cast<const char*>(MonikerPtr(FieldGetHelp(F("A")))));

  read("TWOLISTS.KWD");
  EXPECT_EQ((std::vector<std::string>{"2", "three"}), ListTexts(FieldPtr(F("A"))->pValueList));

  read("SOURCE4.KWD");
  EXPECT_EQ("1", Show(FieldGetValue(F("A"))));
  EXPECT_EQ(0, FieldPtr(F("A"))->wFlags & (FF_CONCLUDED | FF_OVERRIDE | FF_LINKVALUE));

  read("OUTSIDE.KWD");
  std::vector<Moniker> objects = Objects(Form("F"));
  ASSERT_EQ(3u, objects.size());
  EXPECT_EQ(35, ObjectPtr(objects[1])->x);
  EXPECT_EQ(10, ObjectPtr(objects[1])->cx);
  EXPECT_EQ(45, ObjectPtr(objects[2])->x);
  EXPECT_EQ(12, ObjectPtr(objects[2])->y);

  // Attributes that mean nothing for an object leave it as it was made.
  read("TEXTFMT.KWD");
  objects = Objects(Form("F"));
  ASSERT_EQ(2u, objects.size());
  EXPECT_EQ(kObjectText, ObjectClassOf(objects[1]));
  EXPECT_STREQ("Total", static_cast<const char*>(MonikerPtr(ObjectPtr(objects[1])->mkItem)));
  EXPECT_EQ(0u, ObjectFormat(objects[1]));
  EXPECT_EQ(0u, ObjectPlaces(objects[1]));
  EXPECT_EQ(0u, ObjectPtr(objects[1])->mkExtra);
  EXPECT_FALSE(FieldHasFlag(F("A"), FF_BUTTON));

  read("ATTRCLASS.KWD");
  objects = Objects(Form("F"));
  ASSERT_EQ(6u, objects.size());
  EXPECT_EQ(kObjDisplayName | (kBorderOutline << 12), ObjectPtr(objects[1])->wAttr);  // a text
  for (std::size_t i = 2; i < 6; ++i) {
    EXPECT_EQ(0u, ObjectAlignment(objects[i])) << i;
    EXPECT_EQ(nullptr, ObjectPtr(objects[i])->pFont) << i;
  }
  EXPECT_EQ(kBorderOutline << 12, ObjectPtr(objects[2])->wAttr);  // the picture
  EXPECT_EQ(2u, ObjectFormat(objects[2]));
  EXPECT_EQ(kBorderOutline << 12, ObjectPtr(objects[3])->wAttr);  // the box
  EXPECT_EQ(1u, ObjectPlaces(objects[3]));
  EXPECT_EQ(0u, ObjectBorder(objects[4]));  // the rounded box
  EXPECT_EQ(2u, ObjectPlaces(objects[4]));
  EXPECT_EQ(0u, ObjectPtr(objects[5])->wAttr);  // the line
  EXPECT_EQ(0u, ObjectFormat(objects[5]));

  read("BUTTONFMT.KWD");
  objects = Objects(Form("F"));
  ASSERT_EQ(4u, objects.size());
  EXPECT_EQ(FormatFixed, ObjectFormat(objects[0]));
  EXPECT_EQ(2u, ObjectPlaces(objects[0]));
  EXPECT_FALSE(FieldHasFlag(F("A"), FF_BUTTON));
  EXPECT_EQ(FormatButton, ObjectFormat(objects[1]));
  EXPECT_TRUE(FieldHasFlag(F("B"), FF_BUTTON));
  EXPECT_EQ(FormatGeneral, ObjectFormat(objects[3]));
  EXPECT_TRUE(FieldHasFlag(F("C"), FF_BUTTON));

  read("NOBRANCH.KWD");
  Moniker root = FieldPtr(F("A"))->mkTree;
  ASSERT_NE(0, root);
  EXPECT_EQ(kTreeBranch, TreeNodeKindOf(root));
  Moniker child = TreeNodePtr(root)->mkFirstChild;
  ASSERT_NE(0, child);
  EXPECT_EQ(kTreePlaceholder, TreeNodeKindOf(child));
  EXPECT_EQ(0, TreeNodePtr(child)->mkNextSibling);
  EXPECT_EQ(F("A"), TreeGoalField(root));
  EXPECT_TRUE(ValueIsOtherwise(BytecodeSingleConstant(TreeNodePtr(child)->mkCondition)));
  // It runs like a tree the Tree tool made: B is asked, and any answer leads
  // to the placeholder.
  TreeEvaluate(root);
  EXPECT_EQ(F("B"), FieldEvaluate(F("A")));
  FieldEnterValue(F("B"), Val("1"));
  EXPECT_EQ("NA", Show(FieldGetValue(F("A"))));

  read("LINEBACK.KWD");
  objects = Objects(Form("F"));
  ASSERT_EQ(2u, objects.size());
  EXPECT_EQ(10, ObjectPtr(objects[1])->x);
  EXPECT_EQ(10, ObjectPtr(objects[1])->cx);
  EXPECT_EQ(2, ObjectPtr(objects[1])->y);
  EXPECT_EQ(1, ObjectPtr(objects[1])->cy);
  EXPECT_EQ(1u, ObjectFormat(objects[1]));  // it rises
}

TEST_F(AppFileTest, DamagedFilesGiveTheirMessageAndLeaveAnEmptyApplication) {
  for (const AppFileCase& c : DamagedFiles()) {
    SCOPED_TRACE(c.file);
    Clear();
    EXPECT_FALSE(ReadPath(DataPath("damaged/" + c.file)));
    ASSERT_EQ(std::vector<unsigned>{c.message}, BoxIds());
    EXPECT_NE(std::string::npos, env.boxes()[0].text.find("TEST.KWD"));
    // The partly read application is gone and the document is untitled.
    EXPECT_EQ(0u, FormCount());
    EXPECT_EQ(0u, FieldCount());
    EXPECT_STREQ("", szAppFile);
    EXPECT_FALSE(fAppModified);
    EXPECT_EQ(0, NameFind("A", NameKindField));
    auto untitled = std::find(desktop.calls.begin(), desktop.calls.end(), "untitled");
    ASSERT_NE(desktop.calls.end(), untitled);
    ASSERT_NE(desktop.calls.end(), untitled + 1);
    EXPECT_EQ("new application", *(untitled + 1));
    EXPECT_EQ("remove topic TEST.KWD", links.calls.empty() ? "" : links.calls.back());
    EXPECT_FALSE(CodeIsOpen());
  }
}

// The message of a damaged file shows while its fields still stand, and a
// message that arrives meanwhile (a DDE poke) may carry a value through them:
// no field may still list a tree node the reader gave up and freed.
TEST_F(AppFileTest, WhileADamagedFileIsReportedFieldsListOnlyLiveNodes) {
  std::function<void(Moniker, std::set<Moniker>*)> collect = [&](Moniker node, std::set<Moniker>* nodes) {
    for (; node; node = TreeNodePtr(node)->mkNextSibling) {
      nodes->insert(node);
      collect(TreeNodePtr(node)->mkFirstChild, nodes);
    }
  };
  int fields = 0;
  env.onBox = [&] {
    std::set<Moniker> live;
    for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
      collect(FieldPtr(f)->mkTree, &live);
    for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f)) {
      ++fields;
      for (Moniker head : {FieldPtr(f)->mkAskNodes, FieldPtr(f)->mkDependents}) {
        for (Moniker n = MonikerListFirst(&head); n; n = MonikerListNext(&head, n)) {
          const Moniker node = static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem;
          EXPECT_EQ(1u, live.count(node)) << "a field lists a node of no tree";
        }
      }
    }
  };
  for (const AppFileCase& c : DamagedFiles()) {
    SCOPED_TRACE(c.file);
    Clear();
    EXPECT_FALSE(ReadPath(DataPath("damaged/" + c.file)));
  }
  env.onBox = nullptr;
  EXPECT_LT(0, fields) << "the fields stand while the message shows";
}

TEST_F(AppFileTest, WithoutDesktopOrLinksADamagedFileStillLeavesNothing) {
  UseDesktop(false);
  UseLinks(false);
  std::string bytes;
  for (const AppFileCase& c : DamagedFiles())
    if (c.file == "NOCOND.KWD") bytes = c.bytes.str();
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(ReadBytes(bytes));
  EXPECT_EQ(1u, env.boxes().size());
  EXPECT_EQ(0u, FieldCount());
  EXPECT_EQ(0u, FormCount());
}

TEST_F(AppFileTest, ADiskReadErrorGives2453) {
  const std::string path = kwtest::ScratchDir() + "IN.KWD";
  kwtest::WriteFileBytes(path, GoldenFiles()[1].bytes.str());
  plat::FaultRule fault;
  fault.op = plat::FileOp::kRead;
  fault.error = plat::kDosReadFault;
  env.AddFault(fault);
  EXPECT_FALSE(ReadPath(path));
  EXPECT_EQ(std::vector<unsigned>{kMsgDiskReadError}, BoxIds());
  EXPECT_EQ(0u, FormCount());
}

TEST_F(AppFileTest, NumbersUseAPointWhateverTheSettings) {
  Intl().szDecimal[0] = ',';
  Intl().sThousand[0] = '.';
  ASSERT_TRUE(ReadBytes(OneField({Record(13, Bytes().U16(1).U8(0).Add(Number("-12.5")))}).str()));
  EXPECT_EQ("-12,5", Show(FieldGetValue(F("A"))));
  EXPECT_EQ(',', DecimalSeparator());
  // Written back with a point.
  std::string bytes = WriteBytes();
  EXPECT_NE(std::string::npos, bytes.find(std::string("\x1A\x05\x00-12.5", 8)));
}

TEST_F(AppFileTest, LimitsTheFileCanHold) {
  // A text of 300 characters is read; a tree whose 300 branches end in
  // conclusions is read (only a few subtrees wait at once).
  Bytes body;
  body.U16(1);
  for (int i = 300; i >= 1; --i)
    body.Add(Bytes().U8(0x02 | (i < 300 ? 0x80 : 0)).Add(Expr(Number(std::to_string(i)).Add(Op(9)))).Add(Expr(Number("1"))));
  body.Add(Bytes().U8(0x41).Add(NoExpr()).U16(1)).U8(0);
  ASSERT_TRUE(ReadBytes(OneField({Record(8, Bytes().Str(std::string(300, 't')).Rect(1, 3, 30, 1).U8(6)), Record(11, body)}).str()));
  EXPECT_EQ(301u, TreeNodeCount(FieldPtr(F("A"))->mkTree));
  std::vector<Moniker> objects = Objects(Form("F"));
  ASSERT_EQ(2u, objects.size());
  EXPECT_EQ(300u, std::strlen(static_cast<const char*>(MonikerPtr(ObjectPtr(objects[1])->mkItem))));
}

// A font's face name longer than the face field of a font description is
// cut to that field before the font table sees it.
TEST_F(AppFileTest, FaceNamesAreCutToTheirField) {
  const std::string face(40, 'f');
  ASSERT_TRUE(ReadBytes(File({Record(5, Bytes().U16(1).Str(face).U16(10).U8(0))}).str()));
  ASSERT_EQ(2u, desktop.fonts.size());
  EXPECT_EQ(face.substr(0, kFontFaceMax), desktop.fonts[1]->face);
}

TEST_F(AppFileTest, TreeBoundsTheReaderHolds) {
  ASSERT_TRUE(ReadBytes(PendingTree(256).str()));
  EXPECT_EQ(513u, TreeNodeCount(FieldPtr(F("A"))->mkTree));
  Clear();
  EXPECT_FALSE(ReadBytes(PendingTree(257).str()));
  EXPECT_EQ(std::vector<unsigned>{kMsgInconsistentData}, BoxIds());
  Clear();
  ASSERT_TRUE(ReadBytes(DeepTree(1000).str()));
  EXPECT_EQ(1000u, TreeNodeCount(FieldPtr(F("A"))->mkTree));
  TreeEvaluate(FieldPtr(F("A"))->mkTree);
  Clear();
  EXPECT_FALSE(ReadBytes(DeepTree(1001).str()));
  EXPECT_EQ(std::vector<unsigned>{kMsgFundamentalLimit}, BoxIds());
}

TEST_F(AppFileTest, AFileLargerThanTheHeapGives2454) {
  // Six help texts of 60000 characters cannot all live in the moniker heap.
  Bytes file = Header();
  file.Add(FormsRec({"F"})).Add(FieldsRec({"A", "B", "C", "D", "E", "G"})).Add(FormHeader(1, 40, 10));
  for (unsigned i = 1; i <= 6; ++i) file.Add(Placement(i, 1, i, 10, 1));
  for (unsigned i = 1; i <= 6; ++i) file.Add(Record(12, Bytes().U16(i).Str(std::string(60000, 'h'))));
  file.Add(End());
  EXPECT_FALSE(ReadBytes(file.str()));
  EXPECT_EQ(std::vector<unsigned>{kMsgFundamentalLimit}, BoxIds());
}

// Many fields, a help text of help characters, then the tree of the first
// field: a branch node whose branches' conditions together test every other
// field, so that at its end the node joins thousands of dependents lists.
Bytes CrowdedFile(unsigned fields, unsigned branches, unsigned help) {
  Bytes names;
  names.U16(fields);
  for (unsigned i = 1; i <= fields; ++i) names.Str("f" + std::to_string(i));
  Bytes nodes;
  const unsigned per = (fields - 1) / branches;
  for (unsigned b = branches; b-- > 0;) {
    Bytes code = FieldRef(2 + b * per);
    for (unsigned i = 1; i < per; ++i) code.Add(FieldRef(2 + b * per + i)).Add(Op(6));
    nodes.U8(0x02 | (b + 1 < branches ? 0x80 : 0)).Add(Expr(code)).Add(Expr(Number("1")));
  }
  nodes.U8(0x41).Add(NoExpr()).U16(1).U8(0);
  return Bytes()
      .Add(Header())
      .Add(Record(4, names))
      .Add(Record(12, Bytes().U16(2).Str(std::string(help, 'h'))))
      .Add(Record(11, Bytes().U16(1).Add(nodes)))
      .Add(End());
}

// Wherever the heap runs out while such a file is read, the read gives 2454
// and the program goes on.
TEST_F(AppFileTest, ATreeThatWouldFillTheHeapGives2454) {
  auto read = [&](unsigned help) {
    Clear();
    const bool ok = ReadBytes(CrowdedFile(3000, 10, help).str());
    if (!ok) {
      EXPECT_EQ(std::vector<unsigned>{kMsgFundamentalLimit}, BoxIds()) << help;
    }
    return ok;
  };
  // The longest help text with which the file still reads...
  unsigned lo = 0, hi = 65000;
  ASSERT_TRUE(read(lo));
  ASSERT_FALSE(read(hi));
  while (hi - lo > 64) {
    const unsigned mid = (lo + hi) / 2;
    (read(mid) ? lo : hi) = mid;
  }
  // ...and the lengths below it, where the last room goes to the tree.
  for (unsigned help = lo > 6000 ? lo - 6000 : 0; help < hi; help += 149) read(help);
}

// A conclusion of one-byte constants (Otherwise) costs the heap far more
// than its stored size: each takes a value of its own while the statement's
// code grows by copying. Wherever the heap runs out on the way, the read
// ends with 2454 or, once the code is whole, 2452 (the constants are no
// formula); the program goes on.
TEST_F(AppFileTest, AnExpressionThatWouldFillTheHeapGives2454) {
  for (unsigned help : {0u, 20000u, 40000u, 60000u}) {
    for (unsigned constants : {6000u, 12000u, 18000u, 21000u, 24000u}) {
      SCOPED_TRACE(std::to_string(help) + " " + std::to_string(constants));
      Clear();
      Bytes code;
      for (unsigned i = 0; i < constants; ++i) code.Add(Otherwise());
      const Bytes file = OneField({Record(12, Bytes().U16(1).Str(std::string(help, 'h'))),
                                   Record(11, Bytes().U16(1).U8(0x02).Add(NoExpr()).Add(Expr(code)).U8(0))});
      EXPECT_FALSE(ReadBytes(file.str()));
      ASSERT_EQ(1u, env.boxes().size());
      EXPECT_TRUE(env.boxes()[0].id == kMsgFundamentalLimit || env.boxes()[0].id == kMsgInconsistentData) << env.boxes()[0].id;
    }
  }
}

TEST_F(AppFileTest, ALinkThatFailsToOpenIsLeftOut) {
  links.failOpens = true;
  ASSERT_TRUE(ReadPath(DataPath("LINKS.KWD")));
  EXPECT_EQ(5u, links.calls.size());
  EXPECT_TRUE(links.databases.empty());
  EXPECT_EQ(8u, FieldCount());
  EXPECT_EQ(1u, FormCount());
}

TEST_F(AppFileTest, WithoutLinksLinkRecordsAreCheckedAndLeftOut) {
  UseLinks(false);
  ASSERT_TRUE(ReadPath(DataPath("LINKS.KWD")));
  EXPECT_TRUE(links.calls.empty());
  UseLinks(true);
  EXPECT_EQ(std::string::npos, WriteBytes().find("Customers"));
}

// The writer.

class AppWriterTest : public AppFileTest {
 public:
  Moniker form_ = 0;

 protected:
  void SetUp() override {
    AppFileTest::SetUp();
    form_ = FormCreate("F");
    FormSetSize(form_, 40, 10);
  }
  // The records of bytes after the header: {type, body}.
  std::vector<std::pair<unsigned, std::string>> Records(const std::string& bytes) {
    std::vector<std::pair<unsigned, std::string>> out;
    for (std::size_t at = 0; at + 6 <= bytes.size();) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      unsigned type = p[0] | p[1] << 8;
      std::size_t length = p[2] | p[3] << 8 | p[4] << 16 | static_cast<std::size_t>(p[5]) << 24;
      out.emplace_back(type, bytes.substr(at + 6, length));
      at += 6 + length;
    }
    return out;
  }
  std::vector<unsigned> Types(const std::string& bytes) {
    std::vector<unsigned> types;
    for (const auto& r : Records(bytes)) types.push_back(r.first);
    return types;
  }
};

TEST_F(AppWriterTest, FieldsInUseByNothingAreNotSaved) {
  Moniker a = FieldCreate("A");
  FormAddField(form_, a, 1, 1, 10, 1);
  // Lonely is only the goal of its own tree; Unused is nothing at all.
  Moniker lonely = FieldCreate("Lonely");
  FieldSetTree(lonely, TreeNodeCreate(kTreeConclusion, 0, Concl("+A"), lonely));
  FieldCreate("Unused");
  FieldEnterValue(F("Unused"), Val("3"));
  const std::string bytes = WriteBytes();
  EXPECT_EQ(Bytes().Add(Header()).Add(Ignore(false)).Add(FormsRec({"F"})).Add(FieldsRec({"A"})).Add(DefaultFonts())
                .Add(FormHeader(1, 40, 10)).Add(Placement(1, 1, 1, 10, 1)).Add(End()).str(),
            bytes);
  EXPECT_EQ(0, FieldPtr(lonely)->wSaveIndex);
  EXPECT_EQ(1, FieldPtr(a)->wSaveIndex);
  EXPECT_EQ("3", Show(FieldGetValue(F("Unused"))));  // the application is unchanged
}

TEST_F(AppWriterTest, NumbersAndLiteralTextsAsConstants) {
  Moniker a = FieldCreate("A");
  FormAddField(form_, a, 1, 1, 10, 1);
  FieldEnterValue(a, Val("2.50"));
  Moniker b = FieldCreate("B");
  FormAddField(form_, b, 1, 2, 10, 1);
  FieldSetTree(b, TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("+\"Yes\""), b));
  const std::string bytes = WriteBytes();
  EXPECT_NE(std::string::npos, bytes.find(Record(13, Bytes().U16(1).U8(0).Add(Number("2.5"))).str()));
  // The literal keeps no quotes and reads back as a text, not as Yes.
  EXPECT_NE(std::string::npos, bytes.find(Expr(Text("Yes").Add(Op(15))).str()));
  Clear();
  ASSERT_TRUE(ReadBytes(bytes));
  TreeEvaluate(FieldPtr(F("B"))->mkTree);
  EXPECT_EQ(kTagText, ValueTagOf(FieldGetValue(F("B"))));
  EXPECT_EQ("Yes", Show(FieldGetValue(F("B"))));
}

TEST_F(AppWriterTest, OnlyConnectedClientDdeLinksOfThisDocumentAreSaved) {
  Moniker a = FieldCreate("A");
  FormAddField(form_, a, 1, 1, 10, 1);
  struct Link {
    const char* name;
    bool server;
    std::uint16_t state;
    const char* local;
  } cases[] = {{"Good", false, 0, "test.kwd"},
               {"Initiating", false, 1, "TEST.KWD"},
               {"Server", true, 0, "TEST.KWD"},
               {"Other", false, 0, "OTHER.KWD"}};
  for (const Link& l : cases) {
    auto d = std::make_unique<FakeLinks::Dde>();
    d->name = l.name;
    d->app = "APP";
    d->topic = "T";
    d->local = l.local;
    d->server = l.server;
    d->state = l.state;
    d->imports.emplace_back("I", a);
    links.ddes.push_back(std::move(d));
  }
  const std::string bytes = WriteBytes();
  std::vector<std::string> saved;
  for (const auto& [type, body] : Records(bytes))
    if (type == kRecDde) saved.push_back(body);
  EXPECT_EQ(std::vector<std::string>{Bytes().Str("Good").Str("APP").Str("T").U16(1).Str("I").U16(1).str()}, saved);
}

TEST_F(AppWriterTest, ADatabaseLinkWritesAsManyPositionsAsItsLongestChain) {
  Moniker a = FieldCreate("A"), b = FieldCreate("B"), c = FieldCreate("C");
  FormAddField(form_, a, 1, 1, 10, 1);
  FormAddField(form_, b, 1, 2, 10, 1);
  FormAddField(form_, c, 1, 3, 10, 1);
  auto chain = [](std::initializer_list<Moniker> items) {
    Moniker head = 0, tail = 0;
    for (Moniker item : items) {
      Moniker node = MonikerAlloc(sizeof(MonikerItemNode));
      static_cast<MonikerItemNode*>(MonikerPtr(node))->mkNext = 0;
      static_cast<MonikerItemNode*>(MonikerPtr(node))->mkItem = item;
      if (tail)
        static_cast<MonikerItemNode*>(MonikerPtr(tail))->mkNext = node;
      else
        head = node;
      tail = node;
    }
    return head;
  };
  Moniker columns = chain({LocalStrToMoniker("X"), LocalStrToMoniker("Y"), LocalStrToMoniker("Z")});
  std::string name = "D", table = "D.DBF";
  ASSERT_TRUE(AppFileLinks()->openDbase(name.c_str(), table.c_str(), columns, chain({a, b}), chain({a, b, c}), "", false));
  const std::string bytes = WriteBytes();
  EXPECT_NE(std::string::npos,
            bytes.find(Record(19, Bytes().Str("D").Str("D.DBF").U8(0).U16(3).Str("X").U16(1).U16(1).Str("Y").U16(2).U16(2)
                                      .Str("Z").U16(0).U16(3).Str(""))
                           .str()));
}

// The tree of a placed field A: a branch asking A with n branches that each
// ask A again and end in a conclusion. Written in post-order, the reader
// holds n subtrees at once.
void WideTree(Moniker form, int n) {
  Moniker a = FieldCreate("A");
  FormAddField(form, a, 1, 1, 10, 1);
  Moniker root = TreeNodeCreate(kTreeBranch, 0, 0, a);
  Moniker last = 0;
  for (int i = 1; i <= n; ++i) {
    Moniker branch = TreeNodeCreate(kTreeBranch, Cond(("=" + std::to_string(i)).c_str()), 0, a);
    TreeNodePtr(branch)->mkFirstChild = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("1"), a);
    if (last)
      TreeNodePtr(last)->mkNextSibling = branch;
    else
      TreeNodePtr(root)->mkFirstChild = branch;
    last = branch;
  }
  FieldSetTree(a, root);
}

// A chain of levels nodes: branches asking A down to one conclusion.
void DeepTree(Moniker form, int levels) {
  Moniker a = FieldCreate("A");
  FormAddField(form, a, 1, 1, 10, 1);
  Moniker node = TreeNodeCreate(kTreeConclusion, Cond("Otherwise"), Concl("1"), a);
  for (int i = 2; i <= levels; ++i) {
    Moniker branch = TreeNodeCreate(kTreeBranch, i < levels ? Cond("Otherwise") : 0, 0, a);
    TreeNodePtr(branch)->mkFirstChild = node;
    node = branch;
  }
  FieldSetTree(a, node);
}

// Trees at the bounds of the reader are saved and read back.
TEST_F(AppWriterTest, TreesAtTheReadersBoundsAreSavedAndReadBack) {
  for (int shape = 0; shape < 2; ++shape) {
    SCOPED_TRACE(shape ? "deep" : "wide");
    Clear();
    form_ = FormCreate("F");
    FormSetSize(form_, 40, 10);
    shape ? DeepTree(form_, kAppFileTreeDepthMax) : WideTree(form_, kAppFileNodeStack);
    const unsigned nodes = TreeNodeCount(FieldPtr(F("A"))->mkTree);
    bool ok = false;
    const std::string bytes = WriteBytes(&ok);
    ASSERT_TRUE(ok);
    Clear();
    ASSERT_TRUE(ReadBytes(bytes));
    EXPECT_EQ(nodes, TreeNodeCount(FieldPtr(F("A"))->mkTree));
  }
}

// A root's condition is never tested, so the fields it names are used by
// nothing else; they are saved with it (and what they name in turn), so that
// the file reads and writes back as it was.
TEST_F(AppWriterTest, FieldsNamedOnlyByARootConditionAreSaved) {
  const Bytes file = File({
      Ignore(false),
      FormsRec({"F"}),
      FieldsRec({"A", "B", "C"}),
      DefaultFonts(),
      FormHeader(1, 40, 10),
      Placement(1, 1, 1, 10, 1),
      Record(11, Bytes().U16(1).U8(0x02).Add(Expr(FieldRef(2))).Add(Expr(Number("1"))).U8(0)),
      Record(11, Bytes().U16(2).U8(0x02).Add(Expr(FieldRef(3).Add(Op(11)))).Add(Expr(Number("2"))).U8(0)),
  });
  Clear();
  ASSERT_TRUE(ReadBytes(file.str()));
  EXPECT_FALSE(FieldIsInUse(F("B")));
  bool ok = false;
  EXPECT_EQ(file.str(), WriteBytes(&ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(env.boxes().empty());
}

// Formulas whose evaluation needs more of the evaluator's stack than it has
// compile, are saved and read back, and evaluate to ERR; one that needs all
// of it still gives its value.
TEST_F(AppWriterTest, FormulasBeyondTheEvaluatorsStackAreSavedAndReadBack) {
  auto nested = [](const std::string& open, const std::string& inner, const std::string& close, int levels) {
    std::string text = inner;
    for (int i = 0; i < levels; ++i) text = open + text + close;
    return "+" + text;
  };
  const std::string sumArgs = "1,2,3,4,5,6,7,8,9,10,11,12,";
  const struct {
    std::string text, value;
  } cases[] = {
      {nested("@IF(1,2,", "3", ")", 25), "ERR"},
      {nested("@IF(1,2,", "3", ")", 28), "ERR"},
      {nested("@SUM(" + sumArgs, "13", ")", 4), "325"},  // 49 values at once
      {nested("@SUM(" + sumArgs + "13,", "14", ")", 4), "ERR"},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    Clear();
    form_ = FormCreate("F");
    FormSetSize(form_, 40, 10);
    Moniker a = FieldCreate("A");
    FormAddField(form_, a, 1, 1, 10, 1);
    Moniker code = Concl(text.c_str());
    ASSERT_NE(0, code);
    FieldSetTree(a, TreeNodeCreate(kTreeConclusion, 0, code, a));
    bool ok = false;
    const std::string bytes = WriteBytes(&ok);
    ASSERT_TRUE(ok);
    Clear();
    ASSERT_TRUE(ReadBytes(bytes));
    EXPECT_TRUE(env.boxes().empty());
    EXPECT_EQ(bytes, WriteBytes());
    TreeEvaluate(FieldPtr(F("A"))->mkTree);
    EXPECT_EQ(value, Show(FieldGetValue(F("A"))));
  }
}

// What the reader could not read back is refused with a message that names
// what it is (never the disk write error), and a save keeps the file it would
// have replaced.
TEST_F(AppWriterTest, RefusesWhatCouldNotBeReadBack) {
  const std::string path = kwtest::ScratchDir() + "APP.KWD";
  kwtest::WriteFileBytes(path, "old contents");
  struct Case {
    const char* what;
    unsigned message;
    std::string text;
    std::function<void(AppWriterTest*)> make;
  } cases[] = {
      {"a name over 254 characters", kMsgSaveNameTooLong,
       "TEST.KWD cannot be saved: a name is longer than 254 characters: nnnnn",
       [](AppWriterTest* t) { FormAddField(t->form_, FieldCreate(std::string(255, 'n').c_str()), 1, 1, 10, 1); }},
      {"a form larger than the file's sizes", kMsgSaveFormTooLarge,
       "TEST.KWD cannot be saved: the form F is too large for an application file.",
       [](AppWriterTest* t) { FormSetSize(t->form_, 20000, 10); }},
      {"an expression longer than 65535 bytes", kMsgSaveTreeTooLarge,
       "TEST.KWD cannot be saved: the decision tree of A is too large for an application file.",
       [](AppWriterTest* t) {
         Moniker a = FieldCreate("A");
         FormAddField(t->form_, a, 1, 1, 10, 1);
         // Three statements of 8001 terms: 24000 bytes each in the file.
         CodeBegin();
         for (int s = 0; s < 3; ++s) {
           CodeEmitWord(kOpField, a);
           for (int i = 0; i < 8000; ++i) {
             CodeEmitWord(kOpField, a);
             CodeEmit(kOpAdd, false);
           }
           if (s < 2) CodeEmit(kOpNextStatement, true);
         }
         Moniker code = CodeEnd();
         ASSERT_NE(0, code);
         // Made by hand: registering 24000 references would only fill the heap.
         Moniker node = TreeNodeCreate(kTreePlaceholder, 0, 0, a);
         TreeNodePtr(node)->wFlags = kTreeConclusion << 13;
         TreeNodePtr(node)->mkConclusion = code;
         FieldSetTree(a, node);
       }},
      {"a field without a save index", kMsgSaveCannotHold,
       "TEST.KWD cannot be saved: L holds something that an application file cannot hold.",
       [](AppWriterTest* t) {
         Moniker a = FieldCreate("A");
         FormAddField(t->form_, a, 1, 1, 10, 1);
         Moniker node = MonikerAlloc(sizeof(MonikerItemNode));
         static_cast<MonikerItemNode*>(MonikerPtr(node))->mkNext = 0;
         static_cast<MonikerItemNode*>(MonikerPtr(node))->mkItem = FieldCreate("NotInUse");
         ASSERT_TRUE(AppFileLinks()->openAscii("L", "L.TXT", node, AsciiModeWrite, false, 0, false, false));
       }},
      {"a tree with more waiting subtrees than the reader holds", kMsgSaveTreeTooLarge,
       "TEST.KWD cannot be saved: the decision tree of A is too large for an application file.",
       [](AppWriterTest* t) { WideTree(t->form_, kAppFileNodeStack + 1); }},
      {"a tree deeper than the reader follows", kMsgSaveTreeTooLarge,
       "TEST.KWD cannot be saved: the decision tree of A is too large for an application file.",
       [](AppWriterTest* t) { DeepTree(t->form_, kAppFileTreeDepthMax + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    form_ = FormCreate("F");
    FormSetSize(form_, 40, 10);
    c.make(this);
    EXPECT_FALSE(AppFileSave(path.c_str()));
    ASSERT_EQ(std::vector<unsigned>{c.message}, BoxIds());
    EXPECT_EQ(0u, env.boxes()[0].text.find(c.text)) << env.boxes()[0].text;
    EXPECT_EQ("old contents", kwtest::ReadFileBytes(path));
    std::vector<plat::DirEntry> left;
    plat::CurrentEnv()->DirSearch((path.substr(0, path.size() - 7) + "*.*").c_str(), 0, &left);
    EXPECT_EQ(1u, left.size()) << "the new file stays behind";
  }
}

TEST_F(AppWriterTest, SaveReplacesTheOldFileOnlyWhenTheWholeWriteSucceeded) {
  Moniker a = FieldCreate("A");
  FormAddField(form_, a, 1, 1, 10, 1);
  const std::string path = kwtest::ScratchDir() + "APP.KWD";
  kwtest::WriteFileBytes(path, "old contents");
  // A full disk in the middle of the write.
  plat::FaultRule full;
  full.op = plat::FileOp::kWrite;
  full.error = plat::kDosDiskFull;
  env.AddFault(full);
  EXPECT_FALSE(AppFileSave(path.c_str()));
  EXPECT_EQ(std::vector<unsigned>{kMsgDiskWriteError}, BoxIds());
  EXPECT_EQ("old contents", kwtest::ReadFileBytes(path));
  // A replace that fails keeps the old file too.
  env.ClearFaults();
  env.ClearBoxes();
  plat::FaultRule replace;
  replace.op = plat::FileOp::kReplace;
  env.AddFault(replace);
  EXPECT_FALSE(AppFileSave(path.c_str()));
  EXPECT_EQ("old contents", kwtest::ReadFileBytes(path));
  // Then a good save.
  env.ClearFaults();
  env.ClearBoxes();
  EXPECT_TRUE(AppFileSave(path.c_str()));
  EXPECT_TRUE(env.boxes().empty());
  EXPECT_EQ(WriteBytes(), kwtest::ReadFileBytes(path));
  std::vector<plat::DirEntry> left;
  plat::CurrentEnv()->DirSearch((path.substr(0, path.size() - 7) + "*.*").c_str(), 0, &left);
  EXPECT_EQ(1u, left.size());
}

TEST_F(AppWriterTest, AShortWriteIsAFailure) {
  Moniker a = FieldCreate("A");
  FormAddField(form_, a, 1, 1, 10, 1);
  plat::FaultRule shortWrite;
  shortWrite.op = plat::FileOp::kWrite;
  shortWrite.error = 0;
  shortWrite.shortBytes = 10;
  env.AddFault(shortWrite);
  bool ok = true;
  WriteBytes(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(std::vector<unsigned>{kMsgDiskWriteError}, BoxIds());
}

}  // namespace
}  // namespace kwtest

namespace kwtest {
namespace {

// The sample application that `make run` opens: a loan form whose rate comes
// from a tree over the credit rating and the years, and whose payment and
// approval are computed. The stored file is what the writer makes of it.
class SampleTest : public AppFileTest {
 protected:
  static Moniker Node(unsigned kind, const char* condition, const char* conclusion, Moniker field) {
    return TreeNodeCreate(kind, condition ? Cond(condition) : 0, conclusion ? Concl(conclusion) : 0, field);
  }
  static void Children(Moniker parent, std::initializer_list<Moniker> children) {
    Moniker prev = 0;
    for (Moniker c : children) {
      if (prev)
        TreeNodePtr(prev)->mkNextSibling = c;
      else
        TreeNodePtr(parent)->mkFirstChild = c;
      prev = c;
    }
    TreeNodeRegisterConditions(parent);
  }
  void Build() {
    Moniker form = FormCreate("Loan Application");
    FormSetSize(form, 60, 16);
    FormAddText(form, "Loan Calculator", 2, 1, 30, 1);
    const char* names[] = {"Amount", "Years", "Credit", "Rate", "Payment", "Approved"};
    const unsigned formats[] = {FormatCurrency, FormatGeneral, FormatSelectionList, FormatPercent, FormatCurrency,
                                FormatTrueFalse};
    Moniker f[6];
    for (int i = 0; i < 6; ++i) {
      f[i] = FieldCreate(names[i]);
      Moniker p = FormAddField(form, f[i], 2, 3 + 2 * i, 24, 1);
      ObjectSetFormat(p, formats[i]);
      if (formats[i] == FormatCurrency || formats[i] == FormatPercent) ObjectSetPlaces(p, 2);
      if (i == 3) ObjectPtr(p)->wAttr |= kObjNoOverride;
    }
    FormAddBox(form, 1, 2, 40, 13, 0);
    Moniker amount = f[0], years = f[1], credit = f[2], rate = f[3], payment = f[4], approved = f[5];
    (void)amount;
    FieldSetHelp(credit, LocalStrToMoniker("The applicant's credit rating: Good, Fair or Poor."));
    // The rate: by the credit rating, and for a fair rating by the years.
    Moniker rateRoot = Node(kTreeBranch, nullptr, nullptr, credit);
    Moniker byYears = Node(kTreeBranch, "Fair", nullptr, years);
    Children(byYears, {Node(kTreeConclusion, "<5", "0.07", rate), Node(kTreeConclusion, "Otherwise", "0.08", rate)});
    Children(rateRoot, {Node(kTreeConclusion, "Good", "0.05", rate), byYears,
                        Node(kTreeConclusion, "Poor", "0.12", rate), Node(kTreePlaceholder, "Otherwise", "Empty", rate)});
    FieldSetTree(rate, rateRoot);
    FieldSetTree(payment, Node(kTreeConclusion, "Otherwise", "+Amount*Rate/12/(1-(1+Rate/12)^(-Years*12))", payment));
    Moniker approvedRoot = Node(kTreeBranch, nullptr, nullptr, credit);
    Children(approvedRoot, {Node(kTreeConclusion, "Poor", "No", approved),
                            Node(kTreeConclusion, "Otherwise", "+Payment<=2000", approved)});
    FieldSetTree(approved, approvedRoot);
  }
};

TEST_F(SampleTest, TheStoredSampleIsWhatTheWriterMakes) {
  Build();
  const std::string written = WriteBytes();
  if (std::getenv("KW_WRITE_FIXTURES")) kwtest::WriteFileBytes(DataPath("LOAN.KWD"), written);
  EXPECT_EQ(written, kwtest::ReadFileBytes(DataPath("LOAN.KWD")));
  // And the stored file reads and writes back to the same bytes.
  Clear();
  ASSERT_TRUE(ReadPath(DataPath("LOAN.KWD")));
  EXPECT_EQ(written, WriteBytes());
}

TEST_F(SampleTest, TheSampleAsksWhatThePaymentNeeds) {
  ASSERT_TRUE(ReadPath(DataPath("LOAN.KWD")));
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    if (FieldPtr(f)->mkTree) TreeEvaluate(FieldPtr(f)->mkTree);
  Moniker payment = F("Payment");
  EXPECT_EQ(F("Amount"), FieldEvaluate(payment));
  FieldEnterValue(F("Amount"), Val("10000"));
  EXPECT_EQ(F("Credit"), FieldEvaluate(payment));
  bool fromLink = true;
  LocalValueNode* choices = FieldGetValueList(F("Credit"), &fromLink);
  EXPECT_EQ((std::vector<std::string>{"Good", "Fair", "Poor"}), ListTexts(choices));
  FieldReleaseValueList(F("Credit"), choices, fromLink);
  FieldEnterValue(F("Credit"), Str("Fair"));
  EXPECT_EQ(F("Years"), FieldEvaluate(payment));
  FieldEnterValue(F("Years"), Val("5"));
  EXPECT_EQ("0.08", Show(FieldGetValue(F("Rate"))));
  EXPECT_EQ("202.76", Show(FieldGetValue(payment)).substr(0, 6));
  EXPECT_EQ("Yes", Show(FieldGetValue(F("Approved"))));
  FieldEnterValue(F("Credit"), Str("Poor"));
  EXPECT_EQ("No", Show(FieldGetValue(F("Approved"))));
  EXPECT_EQ("0.12", Show(FieldGetValue(F("Rate"))));
}

}  // namespace
}  // namespace kwtest
