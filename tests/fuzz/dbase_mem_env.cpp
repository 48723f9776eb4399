/*
 * Serves file calls from two maps: one holds each file's bytes under its normalised name, the
 * other holds a name, position and write flag for each open handle. Opening links the two, and
 * reads, writes and sizes then go from handle to name to bytes. Handles on one name therefore
 * share its contents but keep separate positions. Errors come back as DOS codes, with 0 for
 * success.
 */
#include "tests/fuzz/dbase_mem_env.h"

#include <algorithm>
#include <cstring>

namespace dbtest {

// A null path becomes the empty name, and "c:/f.dbf" becomes "C:\F.DBF". No folder is added, so
// "F.DBF" and "C:\F.DBF" are different files.
std::string MemEnv::Key(const char* path) {
  std::string k = path ? path : "";
  for (char& c : k) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return k;
}

// Handle numbering carries on across a reset, so a handle kept from before it is refused instead
// of reaching a new file.
void MemEnv::Reset() {
  files.clear();
  open_.clear();
  ClearBoxes();
}

int MemEnv::FileOpen(const char* p, plat::FileAccess a, plat::FileShare, plat::FileDisposition d,
                     plat::FileHandle* o) {
  std::string k = Key(p);
  bool exists = files.count(k) > 0;
  if (d == plat::kOpenExisting && !exists) return plat::kDosFileNotFound;
  if (d == plat::kCreateNew && exists) return plat::kDosFileExists;
  // Every disposition except kOpenExisting creates a missing file; only kCreateAlways empties one
  // that exists.
  if (d == plat::kCreateAlways || !exists) files[k].clear();
  plat::FileHandle h = next_++;
  open_[h] = {k, 0, a != plat::kAccessRead};
  *o = h;
  return 0;
}

// Moves the handle's own position, so a following FileRead continues after these bytes.
int MemEnv::FileReadAt(plat::FileHandle h, std::int64_t at, void* b, std::size_t n, std::size_t* g) {
  auto it = open_.find(h);
  if (it == open_.end() || at < 0) return plat::kDosSeekError;
  it->second.pos = at;
  return FileRead(h, b, n, g);
}

int MemEnv::FileRead(plat::FileHandle h, void* b, std::size_t n, std::size_t* g) {
  auto it = open_.find(h);
  if (it == open_.end()) return plat::kDosInvalidHandle;
  const std::string& f = files[it->second.name];
  std::int64_t pos = it->second.pos;
  // Reading short is not an error: with 10 bytes held, asking for 5 at position 8 gives 2, and at
  // position 12 gives 0. Testing the position first keeps the unsigned subtraction from wrapping.
  std::size_t got = pos >= static_cast<std::int64_t>(f.size()) ? 0 : std::min(n, f.size() - static_cast<std::size_t>(pos));
  if (got) std::memcpy(b, f.data() + pos, got);
  it->second.pos += static_cast<std::int64_t>(got);
  *g = got;
  return 0;
}

int MemEnv::FileWrite(plat::FileHandle h, const void* b, std::size_t n, std::size_t* p) {
  auto it = open_.find(h);
  if (it == open_.end()) return plat::kDosInvalidHandle;
  if (!it->second.write) return plat::kDosAccessDenied;
  std::string& f = files[it->second.name];
  std::int64_t pos = it->second.pos;
  // Refused before anything changes: contents and position stay as they were. Ending exactly at
  // maxFile is allowed.
  if (static_cast<std::size_t>(pos) + n > maxFile) return plat::kDosDiskFull;
  // Must come before the copy, which needs the room. Writing 5 bytes at position 15 of a 10-byte
  // file makes it 20 long, with zeros in bytes 10 to 14.
  if (f.size() < static_cast<std::size_t>(pos) + n) f.resize(static_cast<std::size_t>(pos) + n, '\0');
  std::memcpy(&f[static_cast<std::size_t>(pos)], b, n);
  it->second.pos += static_cast<std::int64_t>(n);
  *p = n;
  return 0;
}

int MemEnv::FileSeek(plat::FileHandle h, std::int64_t o, plat::SeekOrigin w, std::int64_t* p) {
  auto it = open_.find(h);
  if (it == open_.end()) return plat::kDosInvalidHandle;
  std::int64_t base = w == plat::kSeekSet ? 0
                      : w == plat::kSeekCur ? it->second.pos
                                            : static_cast<std::int64_t>(files[it->second.name].size());
  // A position past the end is accepted and the file does not grow until a write; one before the
  // start leaves the old position in place.
  if (base + o < 0) return plat::kDosInvalidParameter;
  it->second.pos = base + o;
  if (p) *p = it->second.pos;
  return 0;
}

int MemEnv::FileSize(plat::FileHandle h, std::int64_t* s) {
  auto it = open_.find(h);
  if (it == open_.end()) return plat::kDosInvalidHandle;
  *s = static_cast<std::int64_t>(files[it->second.name].size());
  return 0;
}

// Can also lengthen the file, filling with zeros; open positions do not move.
int MemEnv::FileTruncate(plat::FileHandle h, std::int64_t s) {
  auto it = open_.find(h);
  if (it == open_.end() || !it->second.write || s < 0 || static_cast<std::size_t>(s) > maxFile)
    return plat::kDosAccessDenied;
  files[it->second.name].resize(static_cast<std::size_t>(s), '\0');
  return 0;
}

int MemEnv::FileClose(plat::FileHandle h) { return open_.erase(h) ? 0 : plat::kDosInvalidHandle; }

int MemEnv::FileRemove(const char* p) { return files.erase(Key(p)) ? 0 : plat::kDosFileNotFound; }

int MemEnv::FileAttributes(const char* p, unsigned* a) {
  if (!files.count(Key(p))) return plat::kDosFileNotFound;
  if (a) *a = plat::kAttrArchive;
  return 0;
}

int MemEnv::CurrentDir(std::string* o) {
  *o = "C:\\";
  return 0;
}

}  // namespace dbtest
