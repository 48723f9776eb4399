// Table and file names as the engine is handed them (application files, link
// definitions, WIN.INI): splitting, validity and full paths never overflow,
// and a full path is normalised (one spelling, idempotent, within MAX_PATH).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/names.h"
#include "platform/test_env.h"

namespace {

class FolderEnv : public plat::TestEnv {
 public:
  std::string folder;
  int CurrentDir(std::string* out) override {
    *out = folder;
    return 0;
  }
};

// Reports the line of a failed check, then stops.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Input: the current folder, a zero byte, the name.
  std::string in(reinterpret_cast<const char*>(data), size);
  std::size_t cut = in.find('\0');
  std::string folder = cut == std::string::npos ? "C:\\WORK" : in.substr(0, cut);
  std::string name = cut == std::string::npos ? in : in.substr(cut + 1);
  name = name.substr(0, name.find('\0'));
  FolderEnv env;
  env.folder = folder.size() >= 2 && folder[1] == ':' ? folder : "C:\\" + folder;
  plat::SetEnvForTest(&env);

  bv::PathParts p = bv::PathSplit(name);
  Check(bv::PathJoin(p) == name);
  Check(p.directory.empty() || p.directory.back() == '\\' || p.directory.back() == '/');
  Check(p.extension.empty() || (p.extension[0] == '.' && p.extension.find('.', 1) == std::string::npos));
  bool valid = bv::TableNameValid(name, true);
  if (!bv::TableNameValid(name, false) && valid) Check(!p.extension.empty());
  if (valid) {
    Check(name.size() <= bv::kNameMax);
    Check(p.base.size() <= 8);
    Check(name.find(' ') == std::string::npos);
  }
  std::string forced = bv::PathForceExtension(name, "DB");
  Check(bv::PathHasExtension(forced, "db"));
  std::string stripped = name;
  bv::PathStripExtension(&stripped);
  Check(stripped == p.drive + p.directory + p.base);
  bv::NameIsDirectory(name);
  bv::TableDisplayName(name);

  std::string full = "untouched";
  if (bv::FullPath(name, &full)) {
    Check(full.size() <= bv::kPathMax);
    Check(full.size() >= 3 && full[0] >= 'a' && full[0] <= 'z' && full[1] == ':' && full[2] == '\\');
    Check(full.find('/') == std::string::npos);
    Check(full.find("\\\\") == std::string::npos);
    Check((full + "\\").find("\\.\\") == std::string::npos);
    Check((full + "\\").find("\\..\\") == std::string::npos);
    std::string again;
    Check(bv::FullPath(full, &again) && again == full);
    char buf[300];
    bv::StrConcatLimited(buf, name.c_str(), full.c_str(), 80);
    Check(std::strlen(buf) < 80);
  } else {
    Check(full == "untouched");
  }
  plat::SetEnvForTest(nullptr);
  return 0;
}
