/*
 * Replaces the table layer's file access with byte vectors in memory. ScopedMemFs points g_fs at
 * its own MemFs and installs two tables of callbacks, which find each file by the upper-cased path
 * in the table header. The callbacks share that one global, so only one ScopedMemFs may be alive
 * at a time.
 */
#include "tests/engine/mem_files.h"

#include <cstring>

#include "engine/block_cache.h"
#include "engine/table_layout.h"

namespace bvtest {

namespace {

MemFs* g_fs = nullptr;

int Open(bv::TableHeader* h, bool create) {
  ++g_fs->opens;
  std::string key = MemFs::Key(h->path);
  // Creating over an existing file empties it; a plain open never adds an entry.
  if (create) g_fs->files[key].clear();
  else if (!g_fs->files.count(key)) return bv::kErrFileNotFound;
  h->fileNumber = 1;
  return 0;
}

int Close(bv::TableHeader* h) {
  ++g_fs->closes;
  h->fileNumber = bv::kFileClosed;
  return 0;
}

int Size(bv::TableHeader* h, std::int64_t* bytes) {
  auto it = g_fs->files.find(MemFs::Key(h->path));
  if (it == g_fs->files.end()) return bv::kErrFileNotFound;
  *bytes = static_cast<std::int64_t>(it->second.size());
  return 0;
}

int Remove(const char* path) {
  g_fs->files.erase(MemFs::Key(path));
  return 0;
}

int ReadAt(bv::TableHeader* h, std::int64_t pos, void* buf, int n) {
  int rc = bv::EnsureOpen(h);
  if (rc) return rc;
  std::vector<std::uint8_t>& f = g_fs->files[MemFs::Key(h->path)];
  // A read must fit entirely: 4 bytes at position 8 of a 10-byte file end at 12 and report
  // corruption.
  if (pos < 0 || pos + n > static_cast<std::int64_t>(f.size())) return bv::kErrTableCorrupted;
  std::memcpy(buf, f.data() + pos, n);
  return 0;
}

int WriteAt(bv::TableHeader* h, std::int64_t pos, const void* buf, int n) {
  int rc = bv::EnsureOpen(h);
  if (rc) return rc;
  // With failWritesAfter at 2, two logged writes succeed and the third fails. One-byte writes are
  // exempt, yet they are logged and use up the allowance.
  if (g_fs->failWritesAfter >= 0 && static_cast<int>(g_fs->writes.size()) >= g_fs->failWritesAfter && n > 1)
    return bv::kErrDiskFull;
  g_fs->writes.emplace_back(MemFs::Key(h->path), pos);
  std::vector<std::uint8_t>& f = g_fs->files[MemFs::Key(h->path)];
  // Writing past the end fills the gap with zeros.
  if (f.size() < static_cast<std::size_t>(pos + n)) f.resize(pos + n);
  std::memcpy(f.data() + pos, buf, n);
  return 0;
}

const bv::HeaderFiles kFiles = {Open, Close, Size, Remove};
const bv::HeaderIo kIo = {ReadAt, WriteAt};

}  // namespace

std::string MemFs::Key(const std::string& path) {
  std::string k = path;
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c -= 32;
  return k;
}

ScopedMemFs::ScopedMemFs() : savedFiles_(bv::Files()), savedIo_(bv::DefaultIo()) {
  g_fs = &fs_;
  bv::SetFiles(&kFiles);
  bv::SetDefaultIo(&kIo);
}

ScopedMemFs::~ScopedMemFs() {
  bv::SetFiles(savedFiles_);
  bv::SetDefaultIo(savedIo_);
  g_fs = nullptr;
}

std::size_t LoadTableInput(MemFs& fs, const std::uint8_t* data, std::size_t size) {
  std::size_t dbLen = data[0] | (data[1] << 8);
  // A length prefix larger than the input is cut to what follows it, leaving no F.BV.
  if (dbLen > size - 2) dbLen = size - 2;
  fs.Bytes("C:\\F.DB").assign(data + 2, data + 2 + dbLen);
  if (size > 2 + dbLen) fs.Bytes("C:\\F.BV").assign(data + 2 + dbLen, data + size);
  return dbLen;
}

}  // namespace bvtest
