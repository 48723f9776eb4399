/*
 * Turns the dictionary library's raw description of one table into a BtrieveTable.
 * ReadBtrieveTable opens the dictionary, has DescribeBtrieveTable fetch, check and copy the
 * description, and closes the dictionary again. The copies are built in a local table and moved to
 * the caller only after the last check, so a refused description leaves the caller's table as it
 * was.
 */
#include "links/btrieve/btrieve_table.h"

#include <algorithm>
#include <cstring>

#include "links/btrieve/btrieve_binding.h"
#include "platform/charset.h"

namespace kw {
namespace {

using namespace btr;

// The longest file name the record manager's open takes (its key length byte).
constexpr std::size_t kMaxFileName = 254;

// Declared right after the library call, so each later return frees the arrays, the error returns
// included.
struct Arrays {
  TableProperties* p;
  ~Arrays() {
    GlobalBlockFree(p->hFields);
    GlobalBlockFree(p->hKeySegments);
    GlobalBlockFree(p->hAltSequence);
    p->hFields = p->hKeySegments = p->hAltSequence = nullptr;
  }
};

}  // namespace

// Upper-casing comes first, while the text is still ANSI. Null gives an empty name.
std::string BtrieveName(const char* text) {
  std::string out = text ? text : "";
  plat::StrUpper(out.data());
  plat::AnsiToOemBuff(out.data(), out.data(), out.size());
  return out;
}

// The first match wins; the pointer goes into fields and dies when that vector changes.
const FieldDef* BtrieveTable::FindField(const char* name) const {
  for (const FieldDef& f : fields)
    if (plat::TextCompareNoCase(f.szName, name) == 0) return &f;
  return nullptr;
}

int DescribeBtrieveTable(std::uint16_t dictionary, const char* folder, const char* table, BtrieveTable* out) {
  // A longer name would overrun szTable in the copy below.
  if (std::strlen(table) >= kTableNameSize) return kStatusFileNotFound;
  TableProperties props{};
  std::strcpy(props.szTable, table);
  int st = BtrGetTableProperties(dictionary, &props);
  Arrays owned{&props};
  if (st != 0) return st;
  if (props.dwRecordLength > 0xFFFF) return kStatusInvalidRecordLength;
  if ((props.cFields && !props.hFields) || (props.cKeySegments && !props.hKeySegments)) return kStatusIncorrectDescriptor;

  BtrieveTable t;
  t.recordLength = std::uint16_t(props.dwRecordLength);
  t.fields.resize(props.cFields);
  if (props.cFields) std::memcpy(t.fields.data(), props.hFields, props.cFields * sizeof(FieldDef));
  for (FieldDef& f : t.fields) {
    // In a record of 100 bytes, offset 96 with size 4 just fits; size 5 is refused.
    if (std::uint32_t(f.wOffset) + f.wSize > t.recordLength) return kStatusIncorrectFieldOffset;
    f.szName[kFieldNameSize - 1] = '\0';
    for (std::size_t n = std::strlen(f.szName); n > 0 && f.szName[n - 1] == ' '; --n) f.szName[n - 1] = '\0';
    plat::OemToAnsi(f.szName, f.szName);
  }
  t.segments.resize(props.cKeySegments);
  if (props.cKeySegments) std::memcpy(t.segments.data(), props.hKeySegments, props.cKeySegments * sizeof(KeySegment));
  for (const KeySegment& s : t.segments)
    if (s.wField >= t.fields.size()) return kStatusInvalidKeyPosition;
  // Each run of one key's segments in ascending segment order.
  for (auto run = t.segments.begin(); run != t.segments.end();) {
    // A run ends where wKey changes, so only neighbouring segments are sorted together and the
    // keys keep their order.
    auto end = std::find_if(run, t.segments.end(), [&](const KeySegment& s) { return s.wKey != run->wKey; });
    std::stable_sort(run, end, [](const KeySegment& a, const KeySegment& b) { return a.wSegment < b.wSegment; });
    run = end;
  }

  props.szFile[kFileNameSize - 1] = '\0';
  t.file = props.szFile;
  // A name with a drive or folder is taken as it stands; CUSTOMER.DAT in C:\DATA becomes
  // C:\DATA\CUSTOMER.DAT.
  if (t.file.find_first_of(":\\") == std::string::npos) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    t.file = dir + t.file;
  }
  if (t.file.empty() || t.file.size() > kMaxFileName) return kStatusInvalidFileName;
  *out = std::move(t);
  return 0;
}

int ReadBtrieveTable(const char* folder, const char* table, BtrieveTable* out) {
  std::uint16_t h = 0;
  int st = BtrOpenDictionary(folder, &h);
  if (st != 0) return st;
  st = DescribeBtrieveTable(h, folder, table, out);
  int closed = BtrCloseDictionary(h);
  // The first failure is reported; a close failure shows only when the description succeeded.
  return st != 0 ? st : closed;
}

}  // namespace kw
