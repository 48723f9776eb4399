// Shared set-up of the tests of fields, forms, trees and the application
// file: a locked heap with the built-in names and the @functions, fields
// connected to the formula engine, and recording fakes of what the desktop
// and the links provide. Every test ends by clearing the application and
// checking that the heaps hold exactly what they held before it began.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/app/app_file_links.h"
#include "model/values/circular_list.h"
#include "model/app/field_links.h"
#include "model/app/form_desktop.h"
#include "model/core/moniker_heap.h"
#include "tests/model/model_fixture.h"

namespace kw {
// The fake font table's entries.
struct FontEntry {
  std::string face;
  std::uint16_t points = 0, style = 0, saveIndex = 0;
};
}  // namespace kw

namespace kwtest {

// What the desktop was asked to do, one line per call.
struct FakeDesktop {
  std::vector<std::string> calls;
  int windows = 0;                    // windows made and not destroyed
  std::set<kw::Moniker> clipboard;    // fields the design tools' clipboards hold
  std::function<void()> onRepaint;    // runs inside every repaint
  int valueWidth = 81, valueHeight = 17, cxCell = 8, cyCell = 16;
  std::vector<std::unique_ptr<kw::FontEntry>> fonts;  // the table, the default font first
};

// A tiny link registry: fields used by links, watcher reactions, and the
// links that the application file opened (kept, then written back).
struct FakeLinks {
  std::set<kw::Moniker> dbFields, ddeFields, asciiFields;
  std::function<void(kw::Moniker)> onKeyFieldChanged;
  std::vector<std::string> notified;  // "document/field"
  std::vector<std::string> values;    // the link's value list for any field
  std::vector<std::string> calls;     // opens, reads, topics
  bool failOpens = false;
  bool ignoreRemote = false;

  struct Database {
    kw::SavedDatabaseLink view{};
    std::string name, dictionary, table, index;
  };
  struct Dde {
    std::string name, app, topic, local;
    bool server = false;
    std::uint16_t state = 0;
    std::vector<std::pair<std::string, kw::Moniker>> imports;
  };
  struct Ascii {
    std::string name, file;
    std::uint16_t mode = 0;
    kw::Moniker fields = 0;
  };
  std::vector<std::unique_ptr<Database>> databases;
  std::vector<std::unique_ptr<Dde>> ddes;
  std::vector<std::unique_ptr<Ascii>> asciis;
  void FreeAll();
};

extern FakeDesktop* g_desktop;
extern FakeLinks* g_links;

class AppTest : public LockedModelTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs or removes the fakes (all are installed by SetUp).
  void UseDesktop(bool on);
  void UseLinks(bool on);

  FakeDesktop desktop;
  FakeLinks links;

 private:
  kw::MemoryCounters baseline_{};
};

// Values and code.
kw::Moniker Val(const char* text);  // ValueFromText
kw::Moniker Str(const char* text);  // a text value
std::string Show(kw::Moniker v);    // the General display text ("" for blank)
kw::Moniker Cond(const char* text);
kw::Moniker Concl(const char* text);
// A field by name (it must exist).
kw::Moniker F(const char* name);
// The items of a MonikerChain as texts: names of fields ("-" for none) or strings.
std::vector<std::string> ChainFields(kw::Moniker chain);
std::vector<std::string> ChainStrings(kw::Moniker chain);
// The texts of a value list.
std::vector<std::string> ListTexts(kw::LocalValueNode* list);

}  // namespace kwtest
