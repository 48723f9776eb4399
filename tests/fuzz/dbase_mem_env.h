// Files held in memory behind the platform layer, for the dBASE-file
// library's fuzz targets: a name is its text upper-cased, the current folder
// is C:\, locks always succeed (one program), and boxes are answered at once
// and forgotten with each input.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/test_env.h"

namespace dbtest {

class MemEnv : public plat::TestEnv {
 public:
  std::map<std::string, std::string> files;
  // Writes beyond this size fail as a full disk (bounds the files an input grows).
  std::size_t maxFile = 1 << 22;

  void Reset();

  int FileOpen(const char* p, plat::FileAccess a, plat::FileShare s, plat::FileDisposition d,
               plat::FileHandle* o) override;
  int FileRead(plat::FileHandle h, void* b, std::size_t n, std::size_t* g) override;
  int FileWrite(plat::FileHandle h, const void* b, std::size_t n, std::size_t* p) override;
  int FileSeek(plat::FileHandle h, std::int64_t o, plat::SeekOrigin w, std::int64_t* p) override;
  int FileReadAt(plat::FileHandle h, std::int64_t at, void* b, std::size_t n, std::size_t* g) override;
  int FileSize(plat::FileHandle h, std::int64_t* s) override;
  int FileTruncate(plat::FileHandle h, std::int64_t s) override;
  int FileClose(plat::FileHandle h) override;
  int FileRemove(const char* p) override;
  int FileAttributes(const char* p, unsigned* a) override;
  int CurrentDir(std::string* o) override;
  int LockRange(plat::FileHandle, std::uint64_t, std::uint64_t) override { return 0; }
  int UnlockRange(plat::FileHandle, std::uint64_t, std::uint64_t) override { return 0; }

 private:
  struct Open {
    std::string name;
    std::int64_t pos = 0;
    bool write = false;
  };
  std::map<plat::FileHandle, Open> open_;
  plat::FileHandle next_ = 100;
  static std::string Key(const char* path);
};

}  // namespace dbtest
