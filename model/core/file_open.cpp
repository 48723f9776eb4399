#include "model/core/file_open.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/core/messages.h"

namespace kw {

namespace {

int g_handleLimit = 20;
constexpr int kHandleLimitMax = 255;
constexpr unsigned kKnownStyle = 0x0003 | 0x0070 | kOfCreate | kOfExist;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The full path of name as OpenFile records it: drive, root, folders of the
// current folder where the name has none, "." and ".." resolved. 0, or the
// DOS error of a name that has none (see OpenFileChecked).
int FullPath(const char* name, std::string* out) {
  std::string n = name;
  if (n.size() >= 2 && IsSeparator(n[0]) && IsSeparator(n[1])) {
    *out = n;  // a network name stands as given
    return n.size() > kFilePathMax ? plat::kDosNameTooLong : 0;
  }
  bool hasDrive = n.size() >= 2 && n[1] == ':';
  bool rooted = !n.empty() && IsSeparator(n[hasDrive ? 2 : 0]);
  std::string path;
  if (hasDrive && rooted) {
    path = n;
  } else {
    std::string cur;
    if (plat::CurrentEnv()->CurrentDir(&cur) != 0 || cur.size() < 2 || cur[1] != ':')
      return plat::kDosPathNotFound;
    std::string drive = cur.substr(0, 2);
    if (hasDrive && plat::TextCompareNoCaseN(n.c_str(), drive.c_str(), 2) != 0)
      return plat::kDosPathNotFound;  // another drive's folder is not known
    std::string rest = hasDrive ? n.substr(2) : n;
    path = rooted ? drive + rest : cur + "\\" + rest;
  }
  // Split after the drive and rebuild without ".", ".." and empty parts.
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 2; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += path[i];
    }
  }
  std::string full = path.substr(0, 2);
  for (const std::string& p : parts) full += "\\" + p;
  if (parts.empty()) full += "\\";
  if (full.size() > kFilePathMax) return plat::kDosNameTooLong;
  *out = full;
  return 0;
}

plat::FileHandle OpenOnce(const char* name, OpenFileStruct* ofs, unsigned style) {
  std::string full;
  int rc = FullPath(name, &full);
  // The record holds what fits; the whole path stands beside it.
  ofs->fullPath = rc ? std::string() : full;
  std::size_t n = std::min(full.size(), sizeof ofs->szPathName - 1);
  std::memcpy(ofs->szPathName, full.data(), n);
  ofs->szPathName[n] = 0;
  ofs->cBytes = sizeof(OpenFileStruct);
  ofs->fFixedDisk = 1;
  unsigned access = style & 0x0003, share = style & 0x0070;
  if (!rc && ((style & ~kKnownStyle) || access == 3 || share > kOfShareDenyNone ||
              ((style & kOfCreate) && (style & kOfExist))))
    rc = plat::kDosInvalidFunction;
  plat::FileHandle h = plat::kNoFile;
  if (!rc) {
    // Opened by its full path: what the record names is the file opened.
    plat::FileDisposition disposition = (style & kOfCreate) ? plat::kCreateAlways : plat::kOpenExisting;
    rc = plat::CurrentEnv()->FileOpen(full.c_str(), static_cast<plat::FileAccess>(access),
                                      static_cast<plat::FileShare>(share), disposition, &h);
  }
  if (rc) {
    ofs->nErrCode = static_cast<std::uint16_t>(rc);
    return plat::kNoFile;
  }
  ofs->nErrCode = 0;
  if (style & kOfExist) plat::CurrentEnv()->FileClose(h);
  return h;
}

}  // namespace

std::string FullPathName(const char* name) {
  std::string full;
  return FullPath(name ? name : "", &full) ? std::string() : full;
}

int HandleLimit() { return g_handleLimit; }

int RaiseHandleLimit() {
  g_handleLimit = std::min(g_handleLimit + 4, kHandleLimitMax);
  return g_handleLimit;
}

plat::FileHandle OpenFileChecked(const char* name, OpenFileStruct* ofs, unsigned style, bool report) {
  if (!name) name = "";
  plat::FileHandle h = OpenOnce(name, ofs, style);
  if (h != plat::kNoFile) return h;
  if (ofs->nErrCode == plat::kDosTooManyOpenFiles || ofs->nErrCode == 24) {
    RaiseHandleLimit();
    h = OpenOnce(name, ofs, style);
    if (h != plat::kNoFile) return h;
  }
  if (report) ReportOpenFileError(ofs, name);
  return plat::kNoFile;
}

void ReportOpenFileError(const OpenFileStruct* ofs, const char* name) {
  switch (ofs->nErrCode) {
    case plat::kDosFileNotFound: ShowMessage(3802, name); break;
    case plat::kDosPathNotFound: ShowMessage(3803, ofs->fullPath.empty() ? name : ofs->fullPath.c_str()); break;
    case plat::kDosTooManyOpenFiles: ShowMessage(3804, name); break;
    case plat::kDosAccessDenied: ShowMessage(3805, name); break;
    default: ShowMessage(3800, static_cast<int>(ofs->nErrCode), name); break;
  }
}

}  // namespace kw
