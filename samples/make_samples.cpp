// Writes the sample applications with the project's own writer:
// make_samples <folder> writes <folder>/LOAN.KWD.
#include <cstdio>
#include <string>

#include "desktop/font_table.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "samples/loan_app.h"

int main(int argc, char** argv) {
  // A wrong call exits with 2, a failed set-up or save with 1, so a build script can tell them
  // apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples <folder>\n");
    return 2;
  }
  kw::MonikerLockAll();
  if (!kw::StringsInit()) return 1;
  // Has to precede the builder, which looks up every field by name.
  kw::NameTableInit();
  kw::FieldConnectFormula();
  kw::InstallFontTable();
  kw::MakeDefaultFont();
  kwsample::BuildLoanApplication();
  std::string folder = argv[1];
  // "out" becomes "out\LOAN.KWD", while a folder already ending in either slash is kept; an empty
  // one leaves the bare file name.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '\\';
  // The application's own file name is set without the folder, which goes only into the path being
  // saved to.
  std::snprintf(kw::szAppFile, sizeof kw::szAppFile, "LOAN.KWD");
  const std::string path = folder + "LOAN.KWD";
  if (!kw::AppFileSave(path.c_str())) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return 1;
  }
  std::printf("wrote %s\n", path.c_str());
  return 0;
}
