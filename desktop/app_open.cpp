/*
 * Finds the file a command line names, opens it and makes it the current document. Candidate names
 * are tried in turn, each made into a full path, and the first that opens decides what szAppFolder
 * and szAppFile hold. Those two must be set before the title, the DDE topic and the read that
 * follow. The handle opened here also serves the read and is closed whether or not the read
 * succeeds.
 */
#include "desktop/app_open.h"

#include <cstdio>
#include <vector>

#include "links/link_registry.h"
#include "desktop/window_layer.h"
#include "model/app/app_file.h"
#include "model/core/messages.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace kw {
namespace {

std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return std::string();
  const std::size_t to = s.find_last_not_of(" \t\r\n");
  return s.substr(from, to - from + 1);
}

std::string Upper(std::string s) {
  plat::StrUpper(s.data());
  return s;
}

// The full path of name as the current folder makes it.
std::string FullPathOf(const std::string& name) {
  const bool drive = name.size() >= 2 && name[1] == ':';
  if ((drive && name.size() >= 3 && name[2] == '\\') || name.compare(0, 2, "\\\\") == 0) return name;
  std::string current;
  if (plat::CurrentEnv()->CurrentDir(&current) != 0) return name;
  // A name from the root lacks only its drive: with C:\WORK current, \A.KWD becomes C:\A.KWD.
  if (!name.empty() && name[0] == '\\') return current.substr(0, 2) + name;
  if (drive) return name;  // relative to another drive's folder: as it stands
  if (current.empty() || current.back() != '\\') current += '\\';
  return current + name;
}

}  // namespace

std::string CommandLineFileName(const char* commandLine) {
  const std::string line = Trimmed(commandLine);
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    return Upper(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }
  return Upper(line.substr(0, line.find_first_of(" ,\t")));
}

bool OpenAppByName(const char* commandLine) {
  const std::string first = CommandLineFileName(commandLine);
  // For the line my plan the order is MY, MY.KWD, MY PLAN, MY PLAN.KWD, so a file named by the
  // first word wins over one with a blank in its name.
  std::vector<std::string> names{first, first + ".KWD"};
  const std::string whole = Upper(Trimmed(commandLine));
  if (!whole.empty() && whole[0] != '"' && whole != first) {
    names.push_back(whole);
    names.push_back(whole + ".KWD");
  }
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle file = plat::kNoFile;
  std::string path;
  for (const std::string& name : names) {
    // An empty command line yields just these two names, so it ends in the beep.
    if (name.empty() || name == ".KWD") continue;
    path = FullPathOf(name);
    // A path the document's name cannot hold is not cut to fit.
    if (path.size() >= kAppPathMax) continue;
    if (env->FileOpen(path.c_str(), plat::kAccessRead, plat::kShareDenyWrite, plat::kOpenExisting, &file) == 0) break;
    file = plat::kNoFile;
  }
  if (file == plat::kNoFile) {
    env->Beep(0);
    return false;
  }
  SplitPathName(path.c_str());
  ChangeDirectory(szAppFolder);
  Windows().SetBusy(true);
  Windows().SetMainTitle((std::string(kAppCaption) + " - " + szAppFile).c_str());
  fAppModified = false;
  AddDdeTopic(szAppFile);
  const bool read = AppFileRead(file);
  env->FileClose(file);
  Windows().SetBusy(false);
  return read;
}

void SplitPathName(const char* path) {
  const std::string p = path ? path : "";
  std::size_t cut = p.find_last_of('\\');
  if (cut == std::string::npos) cut = p.find_last_of(':');
  const std::string folder = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  const std::string file = cut == std::string::npos ? p : p.substr(cut + 1);
  std::snprintf(szAppFolder, sizeof szAppFolder, "%s", Upper(folder).c_str());
  std::snprintf(szAppFile, sizeof szAppFile, "%s", Upper(file).c_str());
}

int ChangeDirectory(const char* folder) {
  std::string f = folder ? folder : "";
  const bool root = f.size() == 3 && f[1] == ':' && f[2] == '\\';
  // A drive's root keeps its backslash, since C: alone means the current folder of that drive.
  if (!root && !f.empty() && f.back() == '\\') f.pop_back();
  if (f.empty()) return plat::kDosPathNotFound;
  return plat::CurrentEnv()->SetCurrentDir(f.c_str());
}

}  // namespace kw
