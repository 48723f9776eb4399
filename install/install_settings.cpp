#include "install/install_settings.h"

#include "install/install_ids.h"
#include "install/install_paths.h"
#include "platform/charset.h"
#include "platform/env.h"
#include "resources/string_table.h"

namespace inst {
namespace {

std::string Text(unsigned id) {
  char buf[256];
  kw::StringLoad(id, buf, sizeof buf);
  return buf;
}

// The engine's keys and what they start as. A text key counts as missing when
// empty, a number key when it reads as 0 (as GetProfileInt reads it).
struct EngineKey {
  unsigned key;
  unsigned textId;   // the value as a string id, or 0
  int number;        // the value of a number key
};
constexpr EngineKey kEngineKeys[] = {
    {IDS_KEY_NETNAMEPATH, 0, 0}, {IDS_KEY_USERNAME, IDS_USER_NAME, 0}, {IDS_KEY_SHARELOCAL, IDS_NO, 0},
    {IDS_KEY_NETTYPE, 0, 5},     {IDS_KEY_MAXTABLES, 0, 16},           {IDS_KEY_RECBUFS, 0, 48},
    {IDS_KEY_MAXLOCKS, 0, 32},   {IDS_KEY_SWAPSIZE, 0, 64},            {IDS_KEY_MAXFILES, 0, 16},
};
constexpr char kNetNamePath[] = "C:\\";

// GetProfileInt's reading: leading blanks, an optional sign, the digits.
long ProfileNumber(const std::string& v) {
  std::size_t i = v.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  bool negative = v[i] == '-';
  if (v[i] == '-' || v[i] == '+') ++i;
  long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9' && n < 100000000; ++i) n = n * 10 + (v[i] - '0');
  return negative ? -n : n;
}

}  // namespace

std::string AssociationValue(const std::string& target) {
  std::string program = target + kProgramFile;
  plat::StrLower(program.data());
  return QuotedPath(program) + " ^." + Text(IDS_KWD);
}

std::vector<std::string> WriteSettings(const std::string& target) {
  plat::Env* env = plat::CurrentEnv();
  std::vector<std::string> changed;
  std::string engine = Text(IDS_ENGINE_SECTION);
  bool wrote = false;
  for (const EngineKey& k : kEngineKeys) {
    std::string key = Text(k.key);
    std::string now = env->ProfileGet("WIN.INI", engine.c_str(), key.c_str(), "");
    bool isText = k.number == 0;
    if (isText ? !now.empty() : ProfileNumber(now) != 0) continue;
    std::string value = isText ? (k.textId ? Text(k.textId) : kNetNamePath) : std::to_string(k.number);
    env->ProfileSet("WIN.INI", engine.c_str(), key.c_str(), value.c_str());
    wrote = true;
  }
  if (wrote) changed.push_back(engine);

  std::string extensions = Text(IDS_EXTENSIONS);
  env->ProfileSet("WIN.INI", extensions.c_str(), Text(IDS_KWD).c_str(), AssociationValue(target).c_str());
  changed.push_back(extensions);

  std::string product = Text(IDS_PRODUCT);
  env->ProfileSet("WIN.INI", product.c_str(), Text(IDS_HOMEDIR).c_str(), target.c_str());
  changed.push_back(product);
  return changed;
}

}  // namespace inst
