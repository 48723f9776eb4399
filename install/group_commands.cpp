#include "install/group_commands.h"

#include "install/install_ids.h"
#include "install/install_paths.h"
#include "platform/charset.h"
#include "resources/string_table.h"

namespace inst {

std::vector<std::string> GroupCommands(const std::string& target) {
  char product[64];
  kw::StringLoad(IDS_PRODUCT, product, sizeof product);
  std::string file = kProgramFile;
  plat::StrLower(file.data());
  std::string group = product;
  // ShowGroup names its group: the Program Manager refuses the command without it.
  return {"[CreateGroup(" + group + ")]", "[AddItem(" + QuotedPath(target + file) + "," + group + ")]",
          "[ShowGroup(" + group + ",1)]"};
}

}  // namespace inst
