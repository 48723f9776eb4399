#include "engine/table_family.h"

#include <vector>

#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/table_file.h"
#include "engine/table_open.h"

namespace bv {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The names (without folder) that a directory search for pattern finds.
std::vector<std::string> Found(const std::string& pattern) {
  std::vector<std::string> names;
  FileSearch s;
  for (int rc = FileFindFirst(pattern.c_str(), &s); rc == 0; rc = FileFindNext(&s)) names.push_back(FileFoundName(s));
  return names;
}

void DropOpen(const std::string& path) {
  if (TableHeader* h = FindOpenHeader(path.c_str())) DropHeader(h);
}

}  // namespace

bool IsFormOrReportExtension(const std::string& ext) {
  if (ext.empty() || (Upper(ext[0]) != 'F' && Upper(ext[0]) != 'R')) return false;
  if (ext.size() == 1) return true;
  std::string n = ext.substr(1);
  if (n.size() > 2 || n[0] < '1' || n[0] > '9' || (n.size() == 2 && (n[1] < '0' || n[1] > '9'))) return false;
  return std::stoi(n) <= 14;
}

bool IsSecondaryExtension(const std::string& ext, char letter) {
  return ext.size() == 3 && Upper(ext[0]) == letter && IsHex(ext[1]) && IsHex(ext[2]);
}

void FamilyDeleteFiles(const std::string& fullPath) {
  std::string dbPath = PathUpper(PathDefaultDb(fullPath));
  DropOpen(dbPath);
  DeleteOrFatal(PathForceExtension(dbPath, "BV").c_str());
  std::string dir = PathDirectory(dbPath);
  std::string base = PathSplit(dbPath).base;
  for (const std::string& name : Found(dir + base + ".X??")) {
    std::string ext = PathExtension(name);
    if (!IsSecondaryExtension(ext, 'X')) continue;
    std::string x = PathForceExtension(dbPath, ext);
    DropOpen(x);
    DeleteOrFatal(x.c_str());
    DeleteOrFatal(PathForceExtension(dbPath, "Y" + ext.substr(1)).c_str());
  }
  DeleteOrFatal(PathForceExtension(dbPath, "SET").c_str());
  DeleteOrFatal(PathForceExtension(dbPath, "VAL").c_str());
  for (const char* series : {".F*", ".R*"})
    for (const std::string& name : Found(dir + base + series)) {
      std::string ext = PathExtension(name);
      if (IsFormOrReportExtension(ext)) DeleteOrFatal(PathForceExtension(dbPath, ext).c_str());
    }
  // The data file last: while it stands, the table's lock keeps it, and so the
  // family, from other engines.
  DeleteOrFatal(dbPath.c_str());
}

bool FamilyHasOtherFiles(const std::string& dbPath) {
  PathParts p = PathSplit(dbPath);
  for (const std::string& name : Found(p.drive + p.directory + p.base + ".*"))
    if (!StrEqual(PathExtension(name), "DB") || !StrEqual(PathSplit(name).base, p.base)) return true;
  return false;
}

void ClaimedFamilyDelete(const std::string& dbPath) {
  PathParts p = PathSplit(dbPath);
  std::string dir = p.drive + p.directory;
  std::vector<std::string> names = Found(dir + p.base + ".*");
  // An index still open goes with its B-tree file; it heads its chain of headers.
  for (const std::string& name : names)
    if (IsSecondaryExtension(PathExtension(name), 'X')) DropOpen(dir + name);
  for (const std::string& name : names)
    if (!StrEqual(name, p.base + p.extension)) FileDelete((dir + name).c_str());
  FileDelete(dbPath.c_str());
}

void FamilyDelete(const std::string& fullPath) {
  std::string dbPath = PathDefaultDb(fullPath);
  if (!FileExists(dbPath.c_str())) return;
  if (!HookTableLock(dbPath.c_str(), kLockShared)) return;
  FamilyDeleteFiles(dbPath);
  HookTableUnlock(dbPath.c_str(), kLockShared);
}

}  // namespace bv
