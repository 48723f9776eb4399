/*
 * Runs dBASE code on files held in memory and checks that it gives back its memory. Begin empties
 * the environment and starts the library, and End stops it and compares the memory in use with the
 * figure Begin noted, so the two must be called in pairs. MakeFile goes between them and keeps the
 * bytes of what it built for later inputs.
 */
#include "tests/fuzz/dbase_fuzzing.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "links/dbase/dbf_file.h"
#include "links/dbase/dbt_memo.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "tests/links/dbase/field_list.h"

namespace dbfuzz {

namespace {
dbtest::MemEnv* g_env = nullptr;
long g_usage = 0;
std::map<std::string, std::map<std::string, std::string>> g_made;
}  // namespace

void RequireAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "rule broken at line %d\n", line);
  std::abort();
}

dbtest::MemEnv& Begin() {
  if (!g_env) {
    g_env = new dbtest::MemEnv;
    plat::SetEnvForTest(g_env);
    Require(kw::StringsInit());
    kw::MonikerLockAll();
  }
  g_env->Reset();
  // Noted before DbfInit, so that End, after DbfEnd, must find the same figure.
  g_usage = kw::MemoryUsage().lLocalUsage;
  Require(kw::DbfInit(1, 1, 12, 1000, 0) == 0);
  kw::DbfSetReadLockMode(2);
  return *g_env;
}

void End() {
  kw::DbfEnd();
  Require(kw::MemoryUsage().lLocalUsage == g_usage);
  g_env->ClearBoxes();
}

void MakeFile(const std::string& name, const std::string& layout, const std::vector<std::string>& records) {
  // The records aren't part of the key: one name and layout must always come with the same
  // records.
  std::string key = name + "\n" + layout;
  auto found = g_made.find(key);
  if (found == g_made.end()) {
    std::map<std::string, std::string> saved = g_env->files;
    std::vector<kw::DbfFieldDesc> fields = dbtest::Fields(layout);
    Require(kw::DbfCreate(("C:\\" + name).c_str(), static_cast<int>(fields.size()), fields.data(), false) !=
            kw::kNoSlot);
    for (const std::string& r : records) {
      kw::DbfBlank();
      std::stringstream in(r);
      std::string v;
      for (int i = 1; std::getline(in, v, '|'); ++i) {
        kw::DbfFieldRefT ref = kw::DbfFieldByNumber(i);
        char type = kw::DbfFieldType(ref);
        if (type == 'M')
          kw::DbtWrite(ref, v.data(), v.size());
        else if (type == 'N' || type == 'F')
          kw::DbfPutDouble(ref, std::strtod(v.c_str(), nullptr));
        else
          kw::DbfPutText(ref, v.c_str());
      }
      Require(kw::DbfAppend() == 0);
      kw::DbfUnlock(0);
    }
    Require(kw::DbfClose() == 0);
    std::map<std::string, std::string> made;
    // Keeps only the paths that this build added, so files made earlier aren't restored along with
    // it.
    for (auto& [path, bytes] : g_env->files)
      if (!saved.count(path)) made[path] = bytes;
    found = g_made.emplace(key, made).first;
  }
  for (auto& [path, bytes] : found->second) g_env->files[path] = bytes;
}

}  // namespace dbfuzz
