/*
 * Opens an existing file, tries a lock on its first byte and reports a refusal with a beep and a
 * box. A file that does not open ends the test silently; a granted lock is released at once, and
 * both outcomes close the handle.
 */
#include "install/share_test.h"

#include "install/install_ids.h"
#include "platform/env.h"
#include "resources/string_table.h"

namespace inst {

void ShareTest(const std::string& path, void* owner) {
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle h;
  if (env->FileOpen(path.c_str(), plat::kAccessRead, plat::kShareDenyNone, plat::kOpenExisting, &h) != 0) return;
  if (env->LockRange(h, 0, 1) == 0) {
    env->UnlockRange(h, 0, 1);
  } else {
    char text[512], caption[64];
    kw::StringLoad(IDS_NO_SHARE, text, sizeof text);
    kw::StringLoad(IDS_CAPTION, caption, sizeof caption);
    env->Beep(0);
    env->MessageBoxShow(owner, IDS_NO_SHARE, text, caption, plat::kBoxSystemModal | plat::kBoxIconAsterisk);
  }
  env->FileClose(h);
}

}  // namespace inst
