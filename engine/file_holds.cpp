#include "engine/file_holds.h"

#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "platform/env.h"

namespace bv {
namespace {

struct HoldEntry {
  std::string path;
  plat::FileHandle handle = plat::kNoFile;  // none while the file is absent
  bool exclusive = false;                   // of the handle, or wanted once the file is there
  int exclusiveLocks = 0, sharedLocks = 0;
  // The file is there only to keep the name held: made for the lock, or
  // emptied in place of a removal. It counts as absent and goes with the hold.
  bool absent = false;
};

std::vector<HoldEntry> g_holds;

plat::Env* E() { return plat::CurrentEnv(); }

bool ExclusiveType(int lockType) { return lockType == 0 || lockType == 1; }

HoldEntry* Find(const char* path) {
  for (HoldEntry& h : g_holds)
    if (StrEqual(h.path, path)) return &h;
  return nullptr;
}

// The answer to a refused hold: who holds the file decides it, as it does
// for a lock refused by another user's lock.
int Refusal(const char* path, bool exclusive) {
  if (!exclusive) return kErrTableLocked;
  plat::FileHandle probe;
  if (E()->FileHold(path, false, false, &probe, nullptr) != 0) return kErrTableLocked;
  E()->FileClose(probe);
  return kErrTableBusy;
}

// Holds h's file as it is now: 0 (also when the file is absent), or the
// refusal's code. create: an absent file is made.
int Attach(HoldEntry* h, bool create) {
  plat::FileHandle handle;
  bool made = false;
  int dos = E()->FileHold(h->path.c_str(), h->exclusive, create, &handle, &made);
  if (dos == plat::kDosSharingViolation) return Refusal(h->path.c_str(), h->exclusive);
  if (dos == plat::kDosTooManyOpenFiles) return kErrNoFileHandles;
  // Anything else (no such file or folder, no access): nothing to hold; the
  // table's own opening reports it.
  if (dos) return kOk;
  h->handle = handle;
  h->absent = made;
  return kOk;
}

void Detach(HoldEntry* h) {
  if (h->handle == plat::kNoFile) return;
  E()->FileClose(h->handle);
  h->handle = plat::kNoFile;
}

// Ends the hold; a file that only kept the name goes.
void End(HoldEntry* h) {
  if (h->handle == plat::kNoFile) return;
  if (h->absent && E()->FileHoldRemove(h->handle, h->path.c_str()) == 0) {
    h->handle = plat::kNoFile;
    return;
  }
  Detach(h);
}

void Erase(HoldEntry* h) { g_holds.erase(g_holds.begin() + (h - g_holds.data())); }

}  // namespace

bool HoldTake(const char* path, int lockType) {
  bool exclusive = ExclusiveType(lockType);
  HoldEntry* h = Find(path);
  if (!h) {
    HoldEntry fresh;
    fresh.path = path;
    fresh.exclusive = exclusive;
    if (int rc = Attach(&fresh, false)) return SetError(rc), false;
    g_holds.push_back(fresh);
    h = &g_holds.back();
  } else {
    // Another lock of this process: shared holds cannot become exclusive in
    // place (the handle would have to be let go first, and another process
    // could take the file meanwhile).
    if (exclusive && !h->exclusive) return SetError(kErrTableBusy), false;
    // A file that was absent may be there now, made by another process.
    if (h->handle == plat::kNoFile)
      if (int rc = Attach(h, false)) return SetError(rc), false;
  }
  ++(exclusive ? h->exclusiveLocks : h->sharedLocks);
  return true;
}

void HoldGive(const char* path, int lockType) {
  HoldEntry* h = Find(path);
  if (!h) return;
  int& first = ExclusiveType(lockType) ? h->exclusiveLocks : h->sharedLocks;
  int& other = ExclusiveType(lockType) ? h->sharedLocks : h->exclusiveLocks;
  if (first > 0)
    --first;
  else if (other > 0)
    --other;
  if (h->exclusiveLocks + h->sharedLocks > 0) return;
  End(h);
  Erase(h);
}

bool HoldReserve(const char* path) {
  HoldEntry* h = Find(path);
  if (!h || !h->exclusive || h->handle != plat::kNoFile) return true;
  if (int rc = Attach(h, true)) return SetError(rc), false;
  return true;
}

int HoldRemove(const char* path) {
  HoldEntry* h = Find(path);
  if (!h || h->handle == plat::kNoFile) return -1;
  if (!h->exclusive) {
    // Shared: the others' holds refuse the removal, if there are any.
    Detach(h);
    return -1;
  }
  plat::FileHandle f;
  int dos = E()->FileOpen(path, plat::kAccessWrite, plat::kShareDenyNone, plat::kCreateAlways, &f);
  if (dos) return MapRuntimeError(dos);
  E()->FileClose(f);
  h->absent = true;
  return kOk;
}

void HoldBeforeRename(const char* from, const char* to) {
  if (HoldEntry* h = Find(from)) Detach(h);
  // A name held for a file that counts as absent makes room for the file moved there.
  HoldEntry* t = Find(to);
  if (t && t->absent && t->handle != plat::kNoFile && E()->FileHoldRemove(t->handle, to) == 0) {
    t->handle = plat::kNoFile;
    t->absent = false;
  }
}

void HoldAfterRename(const char* from, const char* to, bool renamed) {
  HoldEntry* h = Find(renamed ? to : from);
  if (h && h->handle == plat::kNoFile) Attach(h, false);
}

int HoldBeforeCreate(const char* path) {
  HoldEntry* h = Find(path);
  if (!h) return kOk;
  int rc = h->handle == plat::kNoFile ? Attach(h, true) : kOk;
  // What is made now is the file itself.
  if (rc == kOk) h->absent = false;
  return rc;
}

bool HoldAbsent(const char* path) {
  HoldEntry* h = Find(path);
  return h && h->absent;
}

void HoldAfterCreateNew(const char* path) {
  HoldEntry* h = Find(path);
  if (h && h->handle == plat::kNoFile) Attach(h, false);
}

void HoldsEndAll() {
  for (HoldEntry& h : g_holds) End(&h);
  g_holds.clear();
}

}  // namespace bv
