/*
 * Reads the file list one byte at a time and hands each name to Copier::One, which opens the
 * source, settles the target name, opens the target and lets Contents move the bytes through one
 * 8192-byte buffer shared by the whole run. The list stays open until the last file is done. Fail
 * fills the caller's CopyError, which a cancelled run leaves untouched. Nothing here deletes files
 * already copied when the run stops early.
 */
#include "install/install_copy.h"

#include <memory>
#include <new>

#include "install/file_list.h"
#include "install/install_ids.h"
#include "install/install_paths.h"
#include "platform/env.h"
#include "resources/string_table.h"

namespace inst {
namespace {

constexpr std::size_t kBlock = 8192;

std::string Text(unsigned id) {
  char buf[256];
  kw::StringLoad(id, buf, sizeof buf);
  return buf;
}

// An open file closed when the scope ends.
struct File {
  plat::FileHandle h = plat::kNoFile;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }
  // The handle is forgotten even when closing fails, so the destructor cannot close it a second
  // time; closing an unopened or closed File returns 0.
  int Close() {
    if (h == plat::kNoFile) return 0;
    int e = plat::CurrentEnv()->FileClose(h);
    h = plat::kNoFile;
    return e;
  }
};

struct ListSource {
  plat::FileHandle h;
};

// Gives the list reader 1 for a byte, 0 at the end of the file and -1 for a failed read.
int ReadListByte(void* ctx, unsigned char* byte) {
  std::size_t got = 0;
  if (plat::CurrentEnv()->FileRead(static_cast<ListSource*>(ctx)->h, byte, 1, &got) != 0) return -1;
  return got == 1 ? 1 : 0;
}

bool Open(const std::string& path, plat::FileAccess access, plat::FileShare share,
          plat::FileDisposition disposition, File* f) {
  // An overlong path counts as a failed open, so the caller reports both alike.
  if (path.size() > kMaxPath) return false;
  return plat::CurrentEnv()->FileOpen(path.c_str(), access, share, disposition, &f->h) == 0;
}

class Copier {
 public:
  Copier(const CopyHooks& hooks, CopyError* error) : hooks_(hooks), error_(error) {}

  CopyResult Fail(unsigned id, const std::string& name) {
    error_->id = id;
    error_->name = name;
    return CopyResult::kFailed;
  }
  bool Cancelled() { return hooks_.pump(hooks_.ctx); }

  // Copies the contents of src into dst, block by block.
  CopyResult Contents(File& src, File& dst, char* buf, const std::string& name) {
    plat::Env* env = plat::CurrentEnv();
    for (;;) {
      std::size_t got = 0;
      if (env->FileRead(src.h, buf, kBlock, &got) != 0) return Fail(IDS_READ_ERROR, name);
      if (got == 0) return CopyResult::kDone;
      if (Cancelled()) return CopyResult::kCancelled;
      std::size_t put = 0;
      if (env->FileWrite(dst.h, buf, got, &put) != 0 || put != got) return Fail(IDS_WRITE_ERROR, name);
      // A short block is taken as the end of the file: 10000 bytes go as 8192 and 1808. A file of
      // exactly 16384 needs a third read, which returns 0 and ends the loop above.
      if (got < kBlock) return CopyResult::kDone;
    }
  }

  CopyResult One(const std::string& source, const std::string& target, bool masterOnly,
                 const std::string& name, char* buf) {
    File src;
    std::string from = source + name;
    if (!Open(from, plat::kAccessRead, plat::kShareDenyWrite, plat::kOpenExisting, &src))
      return Fail(IDS_OPEN_ERROR, name);
    if (Cancelled()) return CopyResult::kCancelled;
    bool master = name == Text(IDS_MASTER);
    // Skipped names have been opened all the same, so a listed file missing from the source still
    // fails the step.
    if (!master && masterOnly) return CopyResult::kDone;
    std::string to = target + (master ? std::string(kProgramFile) : name);
    // Already in place (the folder installed into is the one installed from):
    // opening it for writing would empty the very file being copied.
    if (SameFile(from, to)) return CopyResult::kDone;
    File dst;
    if (!Open(to, plat::kAccessWrite, plat::kShareExclusive, plat::kCreateAlways, &dst))
      return Fail(IDS_OPEN_ERROR, name);
    if (Cancelled()) return CopyResult::kCancelled;
    hooks_.show(hooks_.ctx, Text(IDS_COPYING) + name);
    CopyResult r = Contents(src, dst, buf, name);
    if (r != CopyResult::kDone) return r;
    plat::Env* env = plat::CurrentEnv();
    std::int64_t stamp = 0;
    // The stamp is set after the last write and needs both handles, so it comes before the close;
    // a failure to read or set it does not fail the copy.
    if (env->FileModified(src.h, &stamp) == 0) env->FileSetModified(dst.h, stamp);
    // Data still held by the system is written at the latest here.
    if (dst.Close() != 0) return Fail(IDS_WRITE_ERROR, name);
    return CopyResult::kDone;
  }

 private:
  const CopyHooks& hooks_;
  CopyError* error_;
};

}  // namespace

CopyResult CopyFiles(const std::string& source, const std::string& target, bool masterOnly,
                     const CopyHooks& hooks, CopyError* error) {
  Copier copier(hooks, error);
  std::string listName = Text(IDS_FILE_LIST);
  File list;
  if (!Open(source + listName, plat::kAccessRead, plat::kShareDenyWrite, plat::kOpenExisting, &list))
    return copier.Fail(IDS_OPEN_ERROR, listName);
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kBlock]());
  if (!buf) return copier.Fail(IDS_NO_LOCAL_MEMORY, "");
  ListSource ls{list.h};
  FileListReader reader(ReadListByte, &ls);
  for (;;) {
    std::string name;
    ListStatus s = reader.Next(&name);
    if (s == ListStatus::kEnd) return CopyResult::kDone;
    if (s != ListStatus::kName) return copier.Fail(IDS_LIST_ERROR, "");
    CopyResult r = copier.One(source, target, masterOnly, name, buf.get());
    if (r != CopyResult::kDone) return r;
  }
}

}  // namespace inst
