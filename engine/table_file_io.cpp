// Table files through the engine's file layer: how headers and the block
// cache reach their files.
#include "engine/errors.h"
#include "engine/os_layer.h"
#include "engine/table_file.h"

namespace bv {

namespace {

int Open(TableHeader* h, bool create) {
  FileNumber n = 0;
  int rc = create ? FileCreate(h->path.c_str(), &n)
                  : FileOpen(h->path.c_str(), kOpenReadWrite | kShareModeDenyNone, &n);
  if (rc) return rc;
  h->fileNumber = n;
  return 0;
}

int Close(TableHeader* h) {
  int rc = FileClose(h->fileNumber);
  if (rc == kErrNoRemapSlots) return 0;  // still open for its owner
  if (rc == 0) h->fileNumber = kFileClosed;
  return rc;
}

int Size(TableHeader* h, std::int64_t* bytes) {
  int rc = EnsureOpen(h);
  if (rc) return rc;
  std::uint32_t len = 0;
  rc = FileLength(h->fileNumber, &len);
  if (rc) return rc;
  *bytes = len;
  return 0;
}

int Remove(const char* path) { return FileDelete(path); }

int ReadAt(TableHeader* h, std::int64_t pos, void* buf, int n) {
  int rc = EnsureOpen(h);
  if (rc) return rc;
  if (pos < 0 || pos > 0xFFFFFFFFll) return h->damage;
  std::size_t got = 0;
  rc = FileReadFrom(h->fileNumber, static_cast<std::uint32_t>(pos), buf, static_cast<std::size_t>(n), &got);
  if (rc) return rc;
  // A block or header past the end of the file: the file is damaged.
  return got == static_cast<std::size_t>(n) ? 0 : h->damage;
}

int WriteAt(TableHeader* h, std::int64_t pos, const void* buf, int n) {
  int rc = EnsureOpen(h);
  if (rc) return rc;
  if (pos < 0 || pos > 0xFFFFFFFFll) return kErrDiskFull;
  std::uint32_t at;
  rc = FileSeek(h->fileNumber, static_cast<std::int32_t>(pos), 0, &at);
  if (rc) return rc;
  std::size_t put = 0;
  rc = FileWrite(h->fileNumber, buf, static_cast<std::size_t>(n), &put);
  return rc ? rc : (put == static_cast<std::size_t>(n) ? 0 : kErrDiskFull);
}

}  // namespace

const HeaderFiles kEngineFiles = {Open, Close, Size, Remove};
const HeaderIo kEngineIo = {ReadAt, WriteAt};

}  // namespace bv
