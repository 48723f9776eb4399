// A program of its own engine, for the tests of what engines in several
// processes do to one table. Natively it links the engine; the Win64 build
// loads BRELVCOR.DLL from its own folder and calls it by ordinal, as the main
// program does. Tables are named by a DOS path without extension.
//
//   create TABLE SLOTS           a keyed table of SLOTS counters (Slot, Count), all 0
//   counters TABLE SLOTS ID N MODE OUT GO
//                                once GO exists, N turns, each: open exclusively (again while
//                                busy), read a counter, add 1, update, close;
//                                the engine registered with share mode MODE;
//                                OUT gets "ack <per slot>", "busy <retries>",
//                                "stale <reads below this program's own last
//                                write>" and "failed <code at step>" lines
//   hold TABLE MODE SIGNAL       opens the table, writes its code into
//                                SIGNAL.UP and keeps it open until SIGNAL.DOWN exists
//   try TABLE MODE               exits with the code of opening the table
//   trycreate TABLE MODE         exits with the code of creating the table anew
//   exists TABLE MODE            exits with 0 when the engine finds the table, 250 when not
//   dump TABLE SLOTS OUT         OUT gets the counters, one per line
//
// The exit code is 0 or the engine's code that ended the run.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/env.h"
#ifndef _WIN32
#include "engine/brelvcor.h"
#endif

namespace {

using I16 = std::int16_t;

struct Api {
  I16 (*wininit)(const char*, I16);
  I16 (*exit)();
  I16 (*create)(const char*, I16, const char* const*, const char* const*);
  I16 (*keyadd)(const char*, I16, const I16*, I16);
  I16 (*open)(const char*, I16*, I16, I16);
  I16 (*close)(I16);
  I16 (*bufopen)(I16, I16*);
  I16 (*putshort)(I16, I16, I16);
  I16 (*getshort)(I16, I16, I16*);
  I16 (*append)(I16, I16);
  I16 (*search)(I16, I16, I16, I16);
  I16 (*get)(I16, I16);
  I16 (*update)(I16, I16);
  I16 (*exists)(const char*, I16*);
};

bool LoadApi(Api* api) {
#ifdef _WIN32
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self, n);
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  HMODULE dll = LoadLibraryA((folder + "BRELVCOR.DLL").c_str());
  if (!dll) return false;
  auto fn = [&](auto* slot, int ordinal) {
    *slot = reinterpret_cast<std::remove_reference_t<decltype(*slot)>>(
        reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal))));
    return *slot != nullptr;
  };
  return fn(&api->wininit, 84) && fn(&api->exit, 4) && fn(&api->create, 10) && fn(&api->keyadd, 42) &&
         fn(&api->open, 8) && fn(&api->close, 9) && fn(&api->bufopen, 19) && fn(&api->putshort, 24) &&
         fn(&api->getshort, 30) && fn(&api->append, 16) && fn(&api->search, 46) && fn(&api->get, 23) &&
         fn(&api->update, 18) && fn(&api->exists, 53);
#else
  *api = {BVWININIT, BVEXIT,       BVTBLCREATE, BVKEYADD,    BVTBLOPEN, BVTBLCLOSE, BVRECBUFOPEN,
          BVPUTSHORT, BVGETSHORT, BVRECAPPEND, BVSRCHKEY, BVRECGET, BVRECUPDATE, BVTBLEXIST};
  return true;
#endif
}

Api g;

bool Busy(int rc) { return rc == 118 || rc == 119; }

void WriteText(const std::string& path, const std::string& text) {
  plat::Env* env = plat::SystemEnv();
  plat::FileHandle h;
  if (env->FileOpen(path.c_str(), plat::kAccessWrite, plat::kShareDenyNone, plat::kCreateAlways, &h)) return;
  plat::WriteAll(h, text.data(), text.size());
  env->FileClose(h);
}

int Create(const std::string& table, int slots) {
  const char* names[] = {"Slot", "Count"};
  const char* types[] = {"S", "S"};
  if (int rc = g.create(table.c_str(), 2, names, types)) return rc;
  if (int rc = g.keyadd(table.c_str(), 1, nullptr, 0)) return rc;
  I16 t = 0, r = 0;
  if (int rc = g.open(table.c_str(), &t, 0, 1)) return rc;
  int rc = g.bufopen(t, &r);
  for (int s = 1; rc == 0 && s <= slots; ++s) {
    rc = g.putshort(r, 1, static_cast<I16>(s));
    if (rc == 0) rc = g.putshort(r, 2, 0);
    if (rc == 0) rc = g.append(t, r);
  }
  int closed = g.close(t);
  return rc ? rc : closed;
}

// The counter of slot through an open handle: searched by key and read.
int Read(I16 t, I16 r, int slot, I16* value) {
  int rc = g.putshort(r, 1, static_cast<I16>(slot));
  if (rc == 0) rc = g.search(t, r, 1, 0);
  if (rc == 0) rc = g.get(t, r);
  if (rc == 0) rc = g.getshort(r, 2, value);
  return rc;
}

int Counters(const std::string& table, int slots, int id, int turns, const std::string& out, const std::string& go) {
  std::vector<int> acked(static_cast<std::size_t>(slots) + 1, 0), mine(acked.size(), 0);
  long busy = 0, stale = 0;
  std::string failed;
  plat::Env* env = plat::SystemEnv();
  unsigned attributes = 0;
  while (env->FileAttributes(go.c_str(), &attributes) != 0) env->SleepMillis(1);
  unsigned seed = static_cast<unsigned>(id) * 2654435761u + 1;
  for (int i = 0; i < turns; ++i) {
    int slot = (id + i) % slots + 1;
    I16 t = 0, r = 0;
    int rc;
    while (Busy(rc = g.open(table.c_str(), &t, 0, 1))) {
      ++busy;
      seed = seed * 1103515245u + 12345u;
      env->SleepMillis((seed >> 16) % 4);
    }
    if (rc) {
      failed += "failed " + std::to_string(rc) + " at open\n";
      continue;
    }
    I16 value = 0;
    const char* step = "buffer";
    rc = g.bufopen(t, &r);
    if (rc == 0) step = "read", rc = Read(t, r, slot, &value);
    if (rc == 0 && value < mine[slot]) ++stale;
    if (rc == 0) step = "put", rc = g.putshort(r, 2, static_cast<I16>(value + 1));
    if (rc == 0) step = "update", rc = g.update(t, r);
    int closed = g.close(t);
    if (rc == 0 && closed) step = "close", rc = closed;
    if (rc) {
      failed += "failed " + std::to_string(rc) + " at " + step + "\n";
      continue;
    }
    ++acked[slot];
    mine[slot] = value + 1;
  }
  std::string text = "ack";
  for (int s = 1; s <= slots; ++s) text += " " + std::to_string(acked[s]);
  text += "\nbusy " + std::to_string(busy) + "\nstale " + std::to_string(stale) + "\n" + failed;
  WriteText(out, text);
  return 0;
}

int Hold(const std::string& table, const std::string& signal) {
  I16 t = 0;
  int rc = g.open(table.c_str(), &t, 0, 1);
  // Whole when it appears: written beside it first.
  plat::Env* env = plat::SystemEnv();
  WriteText(signal + ".NEW", std::to_string(rc));
  env->FileRename((signal + ".NEW").c_str(), (signal + ".UP").c_str());
  unsigned attributes = 0;
  while (env->FileAttributes((signal + ".DOWN").c_str(), &attributes) != 0) env->SleepMillis(5);
  if (rc == 0) rc = g.close(t);
  return rc;
}

int Try(const std::string& table) {
  I16 t = 0;
  int rc = g.open(table.c_str(), &t, 0, 1);
  if (rc == 0) rc = g.close(t);
  return rc;
}

int TryCreate(const std::string& table) {
  const char* names[] = {"Other"};
  const char* types[] = {"A4"};
  return g.create(table.c_str(), 1, names, types);
}

int Dump(const std::string& table, int slots, const std::string& out) {
  I16 t = 0, r = 0;
  if (int rc = g.open(table.c_str(), &t, 0, 1)) return rc;
  int rc = g.bufopen(t, &r);
  std::string text;
  for (int s = 1; rc == 0 && s <= slots; ++s) {
    I16 value = 0;
    rc = Read(t, r, s, &value);
    text += std::to_string(value) + "\n";
  }
  int closed = g.close(t);
  if (rc == 0) WriteText(out, text);
  return rc ? rc : closed;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv, argv + argc);
  if (a.size() < 3 || !LoadApi(&g)) return 200;
  const std::string& what = a[1];
  const std::string& table = a[2];
  auto number = [&](std::size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : 0; };
  int mode = what == "create" || what == "dump" ? 2 : what == "counters" ? number(6) : number(3);
  if (int rc = g.wininit("Peer", static_cast<I16>(mode))) return rc;
  int rc = 201;
  if (what == "create" && a.size() == 4) rc = Create(table, number(3));
  if (what == "counters" && a.size() == 9) rc = Counters(table, number(3), number(4), number(5), a[7], a[8]);
  if (what == "hold" && a.size() == 5) rc = Hold(table, a[4]);
  if (what == "try" && a.size() == 4) rc = Try(table);
  if (what == "trycreate" && a.size() == 4) rc = TryCreate(table);
  if (what == "exists" && a.size() == 4) {
    I16 found = 0;
    rc = g.exists(table.c_str(), &found);
    if (rc == 0 && !found) rc = 250;
  }
  if (what == "dump" && a.size() == 5) rc = Dump(table, number(3), a[4]);
  int left = g.exit();
  return rc ? rc : left;
}
