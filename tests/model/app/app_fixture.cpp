/*
 * Stands in for the desktop, the font table and the database, DDE and text-file links while model
 * tests run, and records what the model asks of them. Plain functions fill four constant tables of
 * function pointers, which SetUp installs and TearDown removes. Since such functions carry no
 * object, they reach the current test's state through g_desktop and g_links, so both must be set
 * before a fake runs. Links opened through the fakes are kept and can be walked and described
 * again, as saving needs. TearDown frees everything and compares the heap counters with those
 * SetUp took.
 */
#include "tests/model/app/app_fixture.h"

#include <cstring>

#include "model/app/app_file.h"
#include "model/formula/compiler.h"
#include "model/app/field.h"
#include "model/app/field_undo.h"
#include "model/app/form.h"
#include "model/formula/functions.h"
#include "model/intl/intl.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "platform/charset.h"

namespace kwtest {

using namespace kw;

// Points into the running AppTest, set by SetUp and null again after TearDown. The fakes
// dereference it unchecked.
FakeDesktop* g_desktop = nullptr;
FakeLinks* g_links = nullptr;

namespace {

// Gives log lines readable names: "-" for moniker 0, "?" for an object without a name. Whatever is
// not a valid field is taken to be a form, so pass nothing else.
std::string NameOf(Moniker m) {
  if (!m) return "-";
  Moniker name = FieldIsValid(m) ? FieldGetName(m) : FormGetName(m);
  return name ? static_cast<const char*>(MonikerPtr(name)) : "?";
}

void Call(const std::string& text) { g_desktop->calls.push_back(text); }

// The desktop.
void* FakeCreateWindow(Moniker form, std::uint16_t cx, std::uint16_t cy) {
  Call("create " + NameOf(form) + " " + std::to_string(cx) + "x" + std::to_string(cy));
  ++g_desktop->windows;
  // The handle is a number built from the moniker, not an address: form 0x24 gives 0x10024.
  // Different forms get different handles, and none may be dereferenced.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x10000u + form));
}
void FakePlaceWindow(Moniker form) { Call("place " + NameOf(form)); }
void FakeDestroyWindow(Moniker form) {
  Call("destroy " + NameOf(form));
  --g_desktop->windows;
}
void ReleaseControls(Moniker form) { Call("release " + NameOf(form)); }
void Repaint(Moniker form, Moniker field, Moniker value) {
  // Logged before the hook runs, so onRepaint already finds this repaint in the list, and calls it
  // provokes come after it.
  Call("repaint " + NameOf(form) + " " + NameOf(field) + "=" + Show(value));
  if (g_desktop->onRepaint) g_desktop->onRepaint();
}
void Sync(std::uintptr_t ring, Moniker value, unsigned format) {
  Call("sync " + std::to_string(ring) + " " + Show(value) + " " + std::to_string(format));
}
void Completeness() { Call("completeness"); }
void EndEditor() { Call("end editor"); }
void BeginEditor(Moniker field) { Call("begin " + NameOf(field)); }
// Every value measures the same, whatever the field. With the defaults the width 81 is one more
// than ten cells of 8, and the height 17 one more than a cell of 16.
void ValueSize(Moniker, Moniker, int* w, int* h, int* cx, int* cy) {
  *w = g_desktop->valueWidth;
  *h = g_desktop->valueHeight;
  *cx = g_desktop->cxCell;
  *cy = g_desktop->cyCell;
}
// The ring number doubles as the answer, so a test picks the length through the ring it sets: ring
// 12 has a longest item of 12.
unsigned LongestItem(std::uintptr_t ring) { return static_cast<unsigned>(ring); }
unsigned TemplateLength(Moniker picture) {
  return picture ? static_cast<unsigned>(std::strlen(static_cast<const char*>(MonikerPtr(picture)))) : 0;
}
bool ClipboardsUse(Moniker field) { return g_desktop->clipboard.count(field) != 0; }
void FakeNewApp() {
  // Logged first, so desktop calls made while the records are freed follow this line.
  Call("new application");
  ApplicationFreeRecords();
}
void Untitled() { Call("untitled"); }

// Filled by position, so the order must match the members of FormDesktopOps. Several entries share
// a signature, such as FakePlaceWindow and FakeDestroyWindow, and swapping them would still
// compile.
const FormDesktopOps kDesktop = {FakeCreateWindow, FakePlaceWindow,  FakeDestroyWindow, ReleaseControls, Repaint,
                                 Sync,         Completeness, EndEditor,     BeginEditor,     ValueSize,
                                 LongestItem,  TemplateLength, ClipboardsUse, FakeNewApp,       Untitled};

// The font table.
FontEntry* FindOrCreate(const char* face, std::uint16_t points, std::uint16_t style) {
  // Faces match without regard to case, points and style exactly. Asking for "HELV", 8, 0 returns
  // the entry that SetUp made as "Helv", with its first spelling.
  for (auto& f : g_desktop->fonts)
    if (plat::TextCompareNoCase(f->face.c_str(), face) == 0 && f->points == points && f->style == style) return f.get();
  // Each entry is allocated on its own, so FontEntry pointers handed out earlier stay valid when
  // the vector grows.
  g_desktop->fonts.push_back(std::make_unique<FontEntry>(FontEntry{face, points, style, 0}));
  return g_desktop->fonts.back().get();
}
FontEntry* DefaultFont() { return g_desktop->fonts.empty() ? nullptr : g_desktop->fonts.front().get(); }
FontEntry* FirstFont() { return DefaultFont(); }
FontEntry* NextFont(FontEntry* font) {
  auto& fonts = g_desktop->fonts;
  // Comparing i + 1 with the size keeps an empty table from wrapping below zero. The last font, or
  // one not in the table, yields null and ends the walk.
  for (std::size_t i = 0; i + 1 < fonts.size(); ++i)
    if (fonts[i].get() == font) return fonts[i + 1].get();
  return nullptr;
}
const char* Face(FontEntry* f) { return f->face.c_str(); }
std::uint16_t Points(FontEntry* f) { return f->points; }
std::uint16_t Style(FontEntry* f) { return f->style; }
std::uint16_t SaveIndex(FontEntry* f) { return f->saveIndex; }
void SetSaveIndex(FontEntry* f, std::uint16_t i) { f->saveIndex = i; }

const FormFontOps kFonts = {FindOrCreate, DefaultFont, FirstFont, NextFont, Face,
                            Points,       Style,       SaveIndex, SetSaveIndex};

// Links as fields see them.
bool InDb(Moniker f) { return g_links->dbFields.count(f) != 0; }
bool InDde(Moniker f) { return g_links->ddeFields.count(f) != 0; }
bool InAscii(Moniker f) { return g_links->asciiFields.count(f) != 0; }
void KeyChanged(Moniker f) {
  g_links->calls.push_back("key changed " + NameOf(f));
  if (g_links->onKeyFieldChanged) g_links->onKeyFieldChanged(f);
}
void NotifyDde(const char* document, const char* field) {
  g_links->notified.push_back(std::string(document) + "/" + field);
}
// Builds a new list on each call from the same texts, whatever the field, and keeps no reference,
// so the nodes and values belong to the caller. With no texts the result is null.
LocalValueNode* LinkValues(Moniker) {
  LocalValueNode* list = nullptr;
  for (const auto& text : g_links->values) {
    Moniker v = Str(text.c_str());
    auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
    node->mkValue = v;
    LocalListAppend(&list, node);
  }
  return list;
}
const FieldLinkOps kFieldLinks = {InDb, InDde, InAscii, KeyChanged, NotifyDde, LinkValues};

// Links as the application file sees them.
std::string Join(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

// Common end of the three database openers. It takes over the three chains: a refused open frees
// them, a successful one keeps them until FreeAll. Only dictionary and secret may be null.
bool Database(std::uint16_t kind, const char* name, const char* dictionary, const char* table, Moniker columns,
              Moniker reads, Moniker writes, const char* index, bool inexact, const char* secret) {
  // Logged before failOpens is looked at, so refused opens show too. A secret appears only as the
  // word "secret", never its text. An empty index leaves two spaces before "exact" or "inexact".
  g_links->calls.push_back(std::to_string(kind) + " " + name + (dictionary ? std::string(" ") + dictionary : "") +
                           " " + table + " " + Join(ChainStrings(columns)) + " " + Join(ChainFields(reads)) + " " +
                           Join(ChainFields(writes)) + " " + index + " " + (inexact ? "inexact" : "exact") +
                           (secret ? " secret" : ""));
  if (g_links->failOpens) {
    FreeLinkColumnList(columns);
    FreeLinkFieldList(reads);
    FreeLinkFieldList(writes);
    return false;
  }
  // The view points into the strings of the same object, so they are assigned first and the object
  // must not move afterwards. Holding it by unique_ptr keeps its address fixed when the vector
  // grows.
  auto d = std::make_unique<FakeLinks::Database>();
  d->name = name;
  d->dictionary = dictionary ? dictionary : "";
  d->table = table;
  d->index = index;
  d->view.wKind = kind;
  d->view.pszName = d->name.c_str();
  d->view.pszDictionary = dictionary ? d->dictionary.c_str() : nullptr;
  d->view.pszTable = d->table.c_str();
  // An empty index is reported back as null, while an empty dictionary stays an empty string and
  // only a null one becomes null.
  d->view.pszIndex = d->index.empty() ? nullptr : d->index.c_str();
  d->view.mkColumns = columns;
  d->view.mkReadFields = reads;
  d->view.mkWriteFields = writes;
  d->view.wFlags = inexact ? 1 : 0;
  g_links->databases.push_back(std::move(d));
  return true;
}
bool OpenDbase(const char* n, const char* f, Moniker c, Moniker r, Moniker w, const char* i, bool x) {
  return Database(LinkKindDbase, n, nullptr, f, c, r, w, i, x, nullptr);
}
bool OpenBrelvan(const char* n, const char* t, Moniker c, Moniker r, Moniker w, const char* i, bool x, const char* p) {
  return Database(LinkKindBrelvan, n, nullptr, t, c, r, w, i, x, p);
}
bool OpenBtrieve(const char* n, const char* d, const char* t, Moniker c, Moniker r, Moniker w, const char* k, bool x,
                 const char* o) {
  // The last argument takes the secret's place, so the log shows that one was given but not what
  // it was.
  return Database(LinkKindBtrieve, n, d, t, c, r, w, k, x, o);
}
bool OpenDde(const char* name, const char* app, const char* topic, DdeItemPair* pairs, const char* local) {
  auto d = std::make_unique<FakeLinks::Dde>();
  d->name = name;
  d->app = app;
  d->topic = topic;
  d->local = local;
  std::vector<std::string> shown;
  // Item texts are copied here because the pairs are freed right after the loop, whether or not
  // the open succeeds. Field R with item "A1" is logged as "A1:R".
  for (DdeItemPair* p = pairs; p; p = p->pNext) {
    d->imports.emplace_back(p->pszItem, p->mkField);
    shown.push_back(std::string(p->pszItem) + ":" + NameOf(p->mkField));
  }
  FreeDdeItemPairs(pairs);
  g_links->calls.push_back(std::string("dde ") + name + " " + app + " " + topic + " " + Join(shown) + " " + local);
  if (g_links->failOpens) return false;
  g_links->ddes.push_back(std::move(d));
  return true;
}
bool OpenAscii(const char* name, const char* file, Moniker fields, std::uint16_t mode, bool restore,
               std::uint32_t position, bool atEnd, bool dead) {
  // The restore, position, atEnd and dead arguments reach only this line; the kept link does not
  // hold them. A fresh open at 0 reads "... new 0", a restored one at 128 "... restore 128".
  g_links->calls.push_back(std::string("ascii ") + name + " " + file + " " + Join(ChainFields(fields)) + " " +
                           std::to_string(mode) + (restore ? " restore " : " new ") + std::to_string(position) +
                           (atEnd ? " at-end" : "") + (dead ? " dead" : ""));
  if (g_links->failOpens) {
    FreeLinkFieldList(fields);
    return false;
  }
  auto a = std::make_unique<FakeLinks::Ascii>();
  a->name = name;
  a->file = file;
  a->mode = mode;
  // The link now owns the chain, which FreeAll releases.
  a->fields = fields;
  g_links->asciis.push_back(std::move(a));
  return true;
}
bool ReadAscii(const char* name) {
  // Succeeds for any name, even one never opened and even with failOpens set.
  g_links->calls.push_back(std::string("read ") + name);
  return true;
}
void SetIgnore(bool on) { g_links->ignoreRemote = on; }
bool GetIgnore() { return g_links->ignoreRemote; }
void RemoveTopic(const char* document) { g_links->calls.push_back(std::string("remove topic ") + document); }

template <class T>
const void* FirstOf(const std::vector<std::unique_ptr<T>>& v) {
  return v.empty() ? nullptr : v.front().get();
}
template <class T>
const void* NextOf(const std::vector<std::unique_ptr<T>>& v, const void* at) {
  // Finds the current link by address and returns its successor, or null after the last. A link
  // removed during a walk would end it early.
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i].get() == at) return v[i + 1].get();
  return nullptr;
}
const void* FirstDb() { return FirstOf(g_links->databases); }
const void* NextDb(const void* l) { return NextOf(g_links->databases, l); }
// Copies pointers and monikers, not what they refer to. Strings and chains still belong to the
// link, so the receiver must not free them.
void DescribeDb(const void* l, SavedDatabaseLink* out) { *out = static_cast<const FakeLinks::Database*>(l)->view; }
const void* FirstDde() { return FirstOf(g_links->ddes); }
const void* NextDde(const void* l) { return NextOf(g_links->ddes, l); }
void DescribeDde(const void* l, SavedDdeLink* out) {
  const auto* d = static_cast<const FakeLinks::Dde*>(l);
  *out = SavedDdeLink{d->name.c_str(), d->app.c_str(), d->topic.c_str(), d->local.c_str(), d->server, d->state};
}
const void* FirstImport(const void* l) {
  const auto* d = static_cast<const FakeLinks::Dde*>(l);
  // The handle is the address of a vector element, so adding imports during a walk could leave it
  // dangling. OpenDde fills the vector before registering the link.
  return d->imports.empty() ? nullptr : &d->imports.front();
}
const void* NextImport(const void* l, const void* at) {
  const auto* d = static_cast<const FakeLinks::Dde*>(l);
  for (std::size_t i = 0; i + 1 < d->imports.size(); ++i)
    if (&d->imports[i] == at) return &d->imports[i + 1];
  return nullptr;
}
void DescribeImport(const void* imp, const char** item, Moniker* field) {
  // The untyped handle must be cast to exactly the element type of Dde::imports; the compiler
  // cannot check that the two agree.
  const auto* p = static_cast<const std::pair<std::string, Moniker>*>(imp);
  *item = p->first.c_str();
  *field = p->second;
}
const void* FirstAscii() { return FirstOf(g_links->asciis); }
const void* NextAscii(const void* l) { return NextOf(g_links->asciis, l); }
void DescribeAscii(const void* l, SavedAsciiLink* out) {
  const auto* a = static_cast<const FakeLinks::Ascii*>(l);
  *out = SavedAsciiLink{a->name.c_str(), a->file.c_str(), a->mode, a->fields};
}

// Positional like the other tables. The First and Next functions of the three link kinds have
// equal signatures, so a mix-up would compile and walk the wrong list.
const AppFileLinkOps kFileLinks = {OpenDbase,  OpenBrelvan, OpenBtrieve, OpenDde,     OpenAscii,      ReadAscii,
                                   SetIgnore,  GetIgnore,   RemoveTopic, FirstDb,     NextDb,         DescribeDb,
                                   FirstDde,   NextDde,     DescribeDde, FirstImport, NextImport,     DescribeImport,
                                   FirstAscii, NextAscii,   DescribeAscii};

}  // namespace

void FakeLinks::FreeAll() {
  // Chains are held as bare monikers, which clear() would drop without freeing, so they go first.
  // DDE links own no chains. The logs, sets and flags stay as they are.
  for (auto& d : databases) {
    FreeLinkColumnList(d->view.mkColumns);
    FreeLinkFieldList(d->view.mkReadFields);
    FreeLinkFieldList(d->view.mkWriteFields);
  }
  for (auto& a : asciis) FreeLinkFieldList(a->fields);
  databases.clear();
  ddes.clear();
  asciis.clear();
}

void AppTest::UseDesktop(bool on) {
  SetFormDesktopOps(on ? &kDesktop : nullptr);
  SetFormFontOps(on ? &kFonts : nullptr);
}

void AppTest::UseLinks(bool on) {
  SetFieldLinkOps(on ? &kFieldLinks : nullptr);
  SetAppFileLinkOps(on ? &kFileLinks : nullptr);
}

void AppTest::SetUp() {
  LockedModelTest::SetUp();
  // Set before the tables are installed, because the fakes rely on both pointers.
  g_desktop = &desktop;
  g_links = &links;
  NameTableInit();
  FunctionsConnect();
  FieldConnectFormula();
  // The first entry in the table is what DefaultFont returns.
  desktop.fonts.push_back(std::make_unique<FontEntry>(FontEntry{"Helv", 8, 0, 0}));
  UseDesktop(true);
  UseLinks(true);
  std::strcpy(szAppFile, "TEST.KWD");
  // Taken last and copied, so what the name table, functions and formula connection allocated
  // counts as the starting level and not as a leak.
  baseline_ = MemoryUsage();
}

void AppTest::TearDown() {
  // The fakes are still installed here, so desktop or link calls made while freeing reach live
  // objects. Records, undo data and link chains must all be gone before the counters are compared.
  ApplicationFreeRecords();
  UndoClear();
  links.FreeAll();
  const MemoryCounters& now = MemoryUsage();
  // EXPECT lets the test go on after a mismatch, so the resets below still run and the next test
  // starts from a clean state.
  EXPECT_EQ(baseline_.lMonikerUsage, now.lMonikerUsage) << "moniker heap left in use";
  EXPECT_EQ(baseline_.lLocalUsage, now.lLocalUsage) << "local heap left in use";
  EXPECT_EQ(baseline_.lDataMemory, now.lDataMemory) << "values left";
  EXPECT_EQ(baseline_.lCodeMemory, now.lCodeMemory) << "code left";
  UseDesktop(false);
  UseLinks(false);
  mkCurrentForm = mkCurrentField = mkEditForm = mkEditField = 0;
  szAppFile[0] = szAppFolder[0] = '\0';
  fAppModified = false;
  g_desktop = nullptr;
  g_links = nullptr;
  LockedModelTest::TearDown();
}

Moniker Val(const char* text) { return ValueFromText(text); }
Moniker Str(const char* text) { return ValueFromString(text); }
std::string Show(Moniker v) { return v ? ValueDisplayText(v, false, FormatGeneral, 0) : ""; }

// A compile error fails the test and names the text, but whatever the compiler returned is still
// passed on. Concl does the same through CompileFormula.
Moniker Cond(const char* text) {
  std::uint16_t error = 0;
  Moniker code = CompileCondition(text, &error);
  EXPECT_EQ(0, error) << text;
  return code;
}

Moniker Concl(const char* text) {
  std::uint16_t error = 0;
  Moniker code = CompileFormula(text, &error);
  EXPECT_EQ(0, error) << text;
  return code;
}

Moniker F(const char* name) {
  Moniker entry = NameFind(name, NameKindField);
  EXPECT_NE(0, entry) << name;
  // EXPECT_NE does not stop the test, so a missing name must be caught here before its entry is
  // dereferenced; the caller then gets 0.
  return entry ? static_cast<Moniker>(NameEntryPtr(entry)->wValue) : 0;
}

std::vector<std::string> ChainFields(Moniker chain) {
  std::vector<std::string> out;
  // Pointers are fetched from the moniker again at each use and not held across steps. Chain order
  // and duplicates are kept, and chain 0 gives an empty result.
  for (Moniker n = chain; n; n = static_cast<MonikerItemNode*>(MonikerPtr(n))->mkNext)
    out.push_back(NameOf(static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem));
  return out;
}

std::vector<std::string> ChainStrings(Moniker chain) {
  std::vector<std::string> out;
  for (Moniker n = chain; n; n = static_cast<MonikerItemNode*>(MonikerPtr(n))->mkNext)
    out.push_back(static_cast<const char*>(MonikerPtr(static_cast<MonikerItemNode*>(MonikerPtr(n))->mkItem)));
  return out;
}

std::vector<std::string> ListTexts(LocalValueNode* list) {
  std::vector<std::string> out;
  // The address passed is that of the local parameter, so the caller's head pointer is untouched.
  // Nothing is freed, and a blank value gives an empty text.
  for (LocalValueNode* n = LocalListFirst(&list); n; n = LocalListNext(&list, n)) out.push_back(Show(n->mkValue));
  return out;
}

}  // namespace kwtest
