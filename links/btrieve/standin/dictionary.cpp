/*
 * Keeps data dictionaries as three small files, FILE.DDF, FIELD.DDF and INDEX.DDF, and serves them
 * from memory through numbered handles. Opening reads and checks all three files, then registers
 * the result in the shared list of open dictionaries, where the other calls find it by handle.
 * Describing a table picks its fields and key segments out of the memory copy. Creating a table
 * makes its data file first, then rewrites the three files from an extended copy, and changes the
 * open dictionary only when all of that succeeded.
 */
#include "links/btrieve/le_bytes.h"
#include "links/btrieve/standin/dictionary.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "links/btrieve/standin/table_file.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace btrsi {
namespace {

using namespace btr;

// Sizes in bytes of the header and of one entry in each file. A file entry is 2 for the id, 20 for
// the name, 65 for the file name, 4 for the record length and 5 of padding, 96 in all.
// ParseDictionary and EncodeDictionary both rely on these layouts and must change together.
constexpr std::size_t kHead = 8, kFileEntry = 96, kFieldEntry = 32, kIndexEntry = 10;
constexpr std::size_t kNameField = 20;
constexpr std::size_t kMaxDdfSize = std::size_t(1) << 22;
constexpr std::size_t kMaxPath = 259;
// The position in this array, and in kMarks, is the file number that Entries, Header and
// WriteDictionary use.
constexpr const char* kDdfNames[3] = {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"};
constexpr char kMarks[3][5] = {"KWDF", "KWDL", "KWDX"};

// The vector grows before data() is taken, because growing may move the buffer.
void Put16(std::vector<std::uint8_t>* b, std::uint16_t v) {
  b->resize(b->size() + 2);
  btr::Put16(b->data() + b->size() - 2, v);
}
void Put32(std::vector<std::uint8_t>* b, std::uint32_t v) {
  b->resize(b->size() + 4);
  btr::Put32(b->data() + b->size() - 4, v);
}
// Longer text is cut at n bytes and shorter text is padded with zeros. A text of exactly n bytes
// gets no NUL, which GetText accepts only where needNul is false.
void PutText(std::vector<std::uint8_t>* b, const std::string& s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b->push_back(i < s.size() ? std::uint8_t(s[i]) : 0);
}

// A NUL-padded text field; false when it holds no NUL where one must end it.
bool GetText(const std::uint8_t* p, std::size_t n, bool needNul, std::string* out) {
  const std::uint8_t* end = std::find(p, p + n, 0);
  // A table or field name may fill its whole field; a file name must leave room for its NUL.
  if (needNul && end == p + n) return false;
  out->assign(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
  return true;
}

// The entry count after checking mark, version and size.
bool Entries(const std::vector<std::uint8_t>& b, int which, std::size_t entry, std::size_t* count) {
  if (b.size() < kHead || std::memcmp(b.data(), kMarks[which], 4) != 0 || Get16(b.data() + 4) != 1) return false;
  *count = Get16(b.data() + 6);
  // The size must match exactly, so a cut or overlong file is refused: three tables need 8 + 3 *
  // 96 = 296 bytes. The parse loops depend on this, as they read entries without further bounds
  // checks.
  return b.size() == kHead + *count * entry;
}

// Starts the buffer afresh, whatever it held, with the four mark bytes but not their NUL.
void Header(std::vector<std::uint8_t>* b, int which, std::size_t count) {
  b->assign(kMarks[which], kMarks[which] + 4);
  Put16(b, 1);
  Put16(b, std::uint16_t(count));
}

plat::Env* E() { return plat::CurrentEnv(); }

// No backslash is added after a bare drive, so "C:" gives C:FILE.DDF in that drive's current
// folder.
std::string Join(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == ':') return folder + name;
  return folder + "\\" + name;
}

// Only a missing file, folder or drive reports "file not found"; other failures, a size beyond 4
// MiB or a short read count as I/O errors. The size is checked before memory is reserved for it.
std::int16_t ReadWhole(const std::string& path, std::vector<std::uint8_t>* out) {
  plat::FileHandle f;
  int rc = E()->FileOpen(path.c_str(), plat::kAccessRead, plat::kShareDenyNone, plat::kOpenExisting, &f);
  if (rc == plat::kDosFileNotFound || rc == plat::kDosPathNotFound || rc == plat::kDosInvalidDrive)
    return kStatusFileNotFound;
  if (rc != 0) return kStatusIoError;
  std::int64_t size = 0;
  std::int16_t st = kStatusIoError;
  if (E()->FileSize(f, &size) == 0 && size >= 0 && std::uint64_t(size) <= kMaxDdfSize) {
    out->resize(std::size_t(size));
    std::size_t got = 0;
    if (E()->FileReadAt(f, 0, out->data(), out->size(), &got) == 0 && got == out->size()) st = kStatusOk;
  }
  E()->FileClose(f);
  return st;
}

// Writes a file beside the old one and replaces it only when all was written.
std::int16_t WriteWhole(const std::string& path, const std::vector<std::uint8_t>& data) {
  // Swaps the three-letter extension, FILE.DDF to FILE.NEW, so path must end in one. The temporary
  // file stays in the same folder as the one it replaces.
  std::string temp = path.substr(0, path.size() - 3) + "NEW";
  plat::FileHandle f;
  if (E()->FileOpen(temp.c_str(), plat::kAccessWrite, plat::kShareExclusive, plat::kCreateAlways, &f) != 0)
    return kStatusCreateIoError;
  int rc = plat::WriteAll(f, data.data(), data.size());
  // The close runs even after a failed write, and the earlier error is kept. A failed close counts
  // as a failed write, so the old file is not replaced by doubtful data.
  if (E()->FileClose(f) != 0 && rc == 0) rc = plat::kDosWriteFault;
  if (rc == 0) rc = E()->FileReplace(temp.c_str(), path.c_str());
  if (rc != 0) {
    E()->FileRemove(temp.c_str());
    return rc == plat::kDosDiskFull || rc == plat::kDosHandleDiskFull ? kStatusDiskFull : kStatusIoError;
  }
  return kStatusOk;
}

// FIELD.DDF is written before INDEX.DDF because ParseDictionary refuses a segment whose field is
// missing. Stopping after an index written first would leave just that.
std::int16_t WriteDictionary(const Dictionary& d) {
  std::vector<std::uint8_t> b[3];
  EncodeDictionary(d, &b[0], &b[1], &b[2]);
  // The tables' list goes last, so a table appears only with its fields and keys.
  for (int i : {1, 2, 0})
    if (std::int16_t st = WriteWhole(Join(d.folder, kDdfNames[i]), b[i])) return st;
  return kStatusOk;
}

// Allocated once and not destroyed at exit. The entries are pointers, so a Dictionary stays at its
// address when the list grows.
std::vector<std::unique_ptr<Dictionary>>& open = *new std::vector<std::unique_ptr<Dictionary>>;

// A handle is the slot number plus one, so 0 names no dictionary. A closed slot holds null and
// gives null here.
Dictionary* FromHandle(std::uint16_t h) {
  return h >= 1 && h <= open.size() ? open[h - 1].get() : nullptr;
}

// Takes the first free slot, so the number of a closed dictionary is used again. The last slot
// allowed, 65534, gives handle 65535, the largest that fits 16 bits.
std::int16_t Register(std::unique_ptr<Dictionary> d, std::uint16_t* handle) {
  std::size_t slot = 0;
  while (slot < open.size() && open[slot]) ++slot;
  if (slot >= 0xFFFF) return kStatusFileTableFull;
  if (slot == open.size()) open.emplace_back();
  open[slot] = std::move(d);
  *handle = std::uint16_t(slot + 1);
  return kStatusOk;
}

// The folder as the platform names it, from the caller's OEM text.
bool FolderOf(const char* oem, std::string* out) {
  if (!oem) return false;
  // The limit of 249 characters leaves room for the longest addition, a backslash and the nine
  // characters of FIELD.DDF, within kMaxPath. Trailing backslashes are then dropped, except the
  // one in a root such as C:\.
  std::size_t n = strnlen(oem, kMaxPath + 1);
  if (n == 0 || n > kMaxPath - 10) return false;
  out->assign(oem, n);
  plat::OemToAnsiBuff(out->data(), out->data(), n);
  while (out->size() > 1 && out->back() == '\\' && (*out)[out->size() - 2] != ':') out->pop_back();
  return true;
}

bool SameName(const std::string& a, const char* b) { return plat::TextCompareNoCase(a.c_str(), b) == 0; }

// A file name for a new table: its name's ASCII letters and digits (at most
// 8, so the name reads the same in OEM and ANSI) with ".DAT", numbered when taken.
std::string NewFileName(const Dictionary& d, const std::string& table) {
  std::string stem;
  for (char c : table)
    if (stem.size() < 8 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) stem += c;
  if (stem.empty()) stem = "TABLE";
  for (int n = 0;; ++n) {
    // The number takes the place of the stem's last characters so that the name keeps to eight:
    // for table "Customer Orders" the tries are Customer.DAT, Custome1.DAT and, from the tenth on,
    // Custom10.DAT.
    std::string name = n ? stem.substr(0, 8 - std::min<std::size_t>(8, std::to_string(n).size())) + std::to_string(n) : stem;
    name += ".DAT";
    unsigned attr;
    // The tables are searched as well as the folder, since a listed table's file may be absent
    // from the disk.
    bool inUse = std::any_of(d.tables.begin(), d.tables.end(), [&](const DictTable& t) { return SameName(t.file, name.c_str()); });
    if (!inUse && E()->FileAttributes(Join(d.folder, name.c_str()).c_str(), &attr) != 0) return name;
  }
}

}  // namespace

std::int16_t ParseDictionary(const std::vector<std::uint8_t>& fileDdf, const std::vector<std::uint8_t>& fieldDdf,
                             const std::vector<std::uint8_t>& indexDdf, Dictionary* out) {
  std::size_t nt, nf, ni;
  if (!Entries(fileDdf, 0, kFileEntry, &nt) || !Entries(fieldDdf, 1, kFieldEntry, &nf) ||
      !Entries(indexDdf, 2, kIndexEntry, &ni))
    return kStatusIoError;
  // Everything is collected here and moved to out at the end, so a refused dictionary leaves out
  // unchanged. The folder in out is not touched in either case.
  Dictionary d;
  for (std::size_t i = 0; i < nt; ++i) {
    const std::uint8_t* p = fileDdf.data() + kHead + i * kFileEntry;
    DictTable t;
    t.id = Get16(p);
    if (!GetText(p + 2, kNameField, false, &t.name) || !GetText(p + 22, kFileNameSize, true, &t.file)) return kStatusIoError;
    // Offset 87 follows the id, the name and the 65 bytes of the file name that begin at 22.
    t.recordLength = Get32(p + 87);
    if (t.name.empty() || std::any_of(d.tables.begin(), d.tables.end(), [&](const DictTable& o) { return o.id == t.id; }))
      return kStatusIoError;
    d.tables.push_back(t);
  }
  for (std::size_t i = 0; i < nf; ++i) {
    const std::uint8_t* p = fieldDdf.data() + kHead + i * kFieldEntry;
    DictField f;
    f.id = Get16(p);
    f.table = Get16(p + 2);
    GetText(p + 4, kNameField, false, &f.name);
    f.type = Get16(p + 24);
    f.offset = Get16(p + 26);
    f.size = Get16(p + 28);
    f.decimals = Get16(p + 30);
    // Field ids must be unique over the whole dictionary, because segments refer to fields by id.
    // A field whose table is not listed is accepted: a table creation that stopped before FILE.DDF
    // was replaced leaves such fields.
    if (std::any_of(d.fields.begin(), d.fields.end(), [&](const DictField& o) { return o.id == f.id; }))
      return kStatusIoError;
    d.fields.push_back(f);
  }
  for (std::size_t i = 0; i < ni; ++i) {
    const std::uint8_t* p = indexDdf.data() + kHead + i * kIndexEntry;
    DictSegment s{Get16(p), Get16(p + 2), Get16(p + 4), Get16(p + 6), Get16(p + 8)};
    // The field must exist and belong to the segment's own table. DescribeTable relies on this
    // when it looks the field up without checking for a miss.
    if (!std::any_of(d.fields.begin(), d.fields.end(), [&](const DictField& f) { return f.id == s.field && f.table == s.table; }))
      return kStatusIoError;
    d.segments.push_back(s);
  }
  out->tables = std::move(d.tables);
  out->fields = std::move(d.fields);
  out->segments = std::move(d.segments);
  return kStatusOk;
}

// The exact reverse of ParseDictionary; fields and segments are written in list order, which is
// the order DescribeTable later returns them in.
void EncodeDictionary(const Dictionary& d, std::vector<std::uint8_t>* fileDdf, std::vector<std::uint8_t>* fieldDdf,
                      std::vector<std::uint8_t>* indexDdf) {
  Header(fileDdf, 0, d.tables.size());
  for (const DictTable& t : d.tables) {
    Put16(fileDdf, t.id);
    PutText(fileDdf, t.name, kNameField);
    PutText(fileDdf, t.file, kFileNameSize);
    Put32(fileDdf, t.recordLength);
    PutText(fileDdf, "", 5);
  }
  Header(fieldDdf, 1, d.fields.size());
  for (const DictField& f : d.fields) {
    Put16(fieldDdf, f.id);
    Put16(fieldDdf, f.table);
    PutText(fieldDdf, f.name, kNameField);
    for (std::uint16_t v : {f.type, f.offset, f.size, f.decimals}) Put16(fieldDdf, v);
  }
  Header(indexDdf, 2, d.segments.size());
  for (const DictSegment& s : d.segments)
    for (std::uint16_t v : {s.table, s.field, s.key, s.segment, s.flags}) Put16(indexDdf, v);
}

// The files are closed again before this returns. The handle works on the copy read here, so later
// changes to the files by others are not seen through it.
std::int16_t OpenDictionary(const char* folder, std::uint16_t* handle) {
  auto d = std::make_unique<Dictionary>();
  if (!handle || !FolderOf(folder, &d->folder)) return kStatusInvalidFileName;
  std::vector<std::uint8_t> b[3];
  for (int i = 0; i < 3; ++i)
    if (std::int16_t st = ReadWhole(Join(d->folder, kDdfNames[i]), &b[i])) return st;
  if (std::int16_t st = ParseDictionary(b[0], b[1], b[2], d.get())) return st;
  return Register(std::move(d), handle);
}

std::int16_t CloseDictionary(std::uint16_t handle) {
  if (!FromHandle(handle)) return kStatusFileNotOpen;
  // The slot is emptied, not erased, so the other handles keep their numbers.
  open[handle - 1].reset();
  return kStatusOk;
}

std::int16_t GetTableProperties(std::uint16_t handle, TableProperties* props) {
  Dictionary* d = FromHandle(handle);
  if (!d) return kStatusFileNotOpen;
  if (!props) return kStatusInvalidOperation;
  return DescribeTable(*d, props);
}

// Finds the table named in props->szTable, case ignored, and fills in the rest of props. The field
// and segment arrays are new global blocks that the caller must free with GlobalBlockFree; on
// failure none are handed out.
std::int16_t DescribeTable(const Dictionary& dict, TableProperties* props) {
  const Dictionary* d = &dict;
  // Ends the caller's text inside its buffer before it is compared.
  props->szTable[kTableNameSize - 1] = '\0';
  auto t = std::find_if(d->tables.begin(), d->tables.end(), [&](const DictTable& x) { return SameName(x.name, props->szTable); });
  if (t == d->tables.end()) return kStatusFileNotFound;
  std::vector<const DictField*> fields;
  for (const DictField& f : d->fields)
    if (f.table == t->id) fields.push_back(&f);
  std::vector<KeySegment> segs;
  for (const DictSegment& s : d->segments) {
    if (s.table != t->id) continue;
    auto at = std::find_if(fields.begin(), fields.end(), [&](const DictField* f) { return f->id == s.field; });
    // The caller gets the field's position among this table's fields, counted from 0, instead of
    // its id. If the table owns fields 4, 7 and 9, a segment on field 9 gets 2.
    segs.push_back({std::uint16_t(at - fields.begin()), s.key, s.segment, s.flags});
  }
  // An empty list gives a null handle with a count of 0, which is why the failure test below looks
  // at the lists as well as the handles.
  GlobalHandle hf = fields.empty() ? nullptr : GlobalBlockAlloc(fields.size() * sizeof(FieldDef));
  GlobalHandle hk = segs.empty() ? nullptr : GlobalBlockAlloc(segs.size() * sizeof(KeySegment));
  if ((!fields.empty() && !hf) || (!segs.empty() && !hk)) {
    GlobalBlockFree(hf);
    GlobalBlockFree(hk);
    return kStatusIoError;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    FieldDef def{};
    // def starts zeroed, so a shorter name is padded with NULs.
    std::memcpy(def.szName, fields[i]->name.data(), std::min(fields[i]->name.size(), kNameField));
    def.wType = fields[i]->type;
    def.wOffset = fields[i]->offset;
    def.wSize = fields[i]->size;
    def.wDecimals = fields[i]->decimals;
    std::memcpy(static_cast<FieldDef*>(hf) + i, &def, sizeof def);
  }
  if (!segs.empty()) std::memcpy(hk, segs.data(), segs.size() * sizeof(KeySegment));
  std::memset(props->szFile, 0, kFileNameSize);
  std::memcpy(props->szFile, t->file.data(), std::min(t->file.size(), kFileNameSize - 1));
  props->dwRecordLength = t->recordLength;
  props->cFields = std::uint16_t(fields.size());
  props->hFields = hf;
  props->cKeySegments = std::uint16_t(segs.size());
  props->hKeySegments = hk;
  // The dictionary files hold no alternate sequence, so there is none to return.
  props->hAltSequence = nullptr;
  return kStatusOk;
}

// Only FILE.DDF decides whether a dictionary exists. It is written last, so remains of an
// unfinished creation do not block a new try, which overwrites them. The third argument is
// ignored.
std::int16_t CreateDictionary(const char* folder, std::uint16_t* handle, std::uint16_t) {
  auto d = std::make_unique<Dictionary>();
  if (!handle || !FolderOf(folder, &d->folder)) return kStatusInvalidFileName;
  unsigned attr;
  if (E()->FileAttributes(Join(d->folder, kDdfNames[0]).c_str(), &attr) == 0) return kStatusFileExists;
  if (std::int16_t st = WriteDictionary(*d)) return st;
  return Register(std::move(d), handle);
}

// Checks the whole request before touching the disk, then creates the data file and rewrites the
// dictionary. The arrays in props are copied and remain the caller's to free.
std::int16_t CreateTable(std::uint16_t handle, TableProperties* props) {
  Dictionary* d = FromHandle(handle);
  if (!d) return kStatusFileNotOpen;
  if (!props) return kStatusInvalidOperation;
  std::string name(props->szTable, strnlen(props->szTable, kTableNameSize - 1));
  if (name.empty()) return kStatusInvalidFileName;
  if (std::any_of(d->tables.begin(), d->tables.end(), [&](const DictTable& t) { return SameName(t.name, name.c_str()); }))
    return kStatusFileExists;
  // A nonzero wCreateLength takes precedence over dwRecordLength.
  std::uint32_t length = props->wCreateLength ? props->wCreateLength : props->dwRecordLength;
  if (length == 0 || length > kMaxRecordLength) return kStatusInvalidRecordLength;
  if ((props->cFields && !props->hFields) || (props->cKeySegments && !props->hKeySegments)) return kStatusInvalidOperation;
  std::vector<FieldDef> fields(props->cFields);
  if (!fields.empty()) std::memcpy(fields.data(), props->hFields, fields.size() * sizeof(FieldDef));
  std::vector<KeySegment> segs(props->cKeySegments);
  if (!segs.empty()) std::memcpy(segs.data(), props->hKeySegments, segs.size() * sizeof(KeySegment));
  // Unlike ParseDictionary, which takes offsets and sizes as stored, creation refuses empty fields
  // and fields that reach past the record.
  for (const FieldDef& f : fields)
    if (f.wSize == 0 || std::uint32_t(f.wOffset) + f.wSize > length) return kStatusInvalidKeyPosition;

  FileHeader h;
  h.recordLength = std::uint16_t(length);
  // The file keeps keys in order; the dictionary keeps the segments as given.
  std::vector<KeySegment> ordered = segs;
  std::stable_sort(ordered.begin(), ordered.end(), [](const KeySegment& a, const KeySegment& b) {
    return a.wKey != b.wKey ? a.wKey < b.wKey : a.wSegment < b.wSegment;
  });
  for (const KeySegment& s : ordered) {
    if (s.wField >= fields.size() || s.wKey > kMaxKeyNumber) return kStatusInvalidKeyPosition;
    const FieldDef& f = fields[s.wField];
    // The table file describes a segment by its place in the record, so the field number is
    // resolved to offset, size and type here. The check above keeps the index in range and the key
    // number within kMaxKeyNumber.
    h.segments.push_back({f.wOffset, f.wSize, s.wFlags, std::uint8_t(f.wType), std::uint8_t(s.wKey)});
  }
  if (props->hAltSequence) {
    h.hasAltSequence = true;
    std::memcpy(h.altSequence, props->hAltSequence, kAltSequenceSize);
  }
  if (std::int16_t st = CheckHeader(h)) return st;

  DictTable t;
  t.id = 1;
  // Fields left by a creation that failed half-way name tables never listed.
  for (const DictTable& o : d->tables) t.id = std::max<std::uint32_t>(t.id, o.id + 1u);
  for (const DictField& f : d->fields) t.id = std::max<std::uint32_t>(t.id, f.table + 1u);
  if (t.id == 0) return kStatusFileTableFull;
  std::uint32_t fieldId = 1;
  for (const DictField& f : d->fields) fieldId = std::max<std::uint32_t>(fieldId, f.id + 1u);
  // Ids are 16 bits wide but counted in 32, so the sum cannot wrap. With fieldId 65533, two more
  // fields fit and three are refused.
  if (fieldId + fields.size() > 0xFFFF) return kStatusFileTableFull;
  t.name = name;
  t.file = NewFileName(*d, name);
  t.recordLength = length;
  // The full path is checked before the file is created, so a folder that is too deep leaves
  // nothing behind.
  std::string path = Join(d->folder, t.file.c_str());
  if (path.size() > kMaxPath) return kStatusInvalidFileName;
  if (std::int16_t st = CreateTableFile(path.c_str(), h)) return st;

  // The new table goes into a copy. If writing the dictionary fails, the data file is removed and
  // the open dictionary still matches its state before the call.
  Dictionary next = *d;
  next.tables.push_back(t);
  for (const FieldDef& f : fields) {
    DictField df;
    df.id = std::uint16_t(fieldId++);
    df.table = t.id;
    df.name.assign(f.szName, strnlen(f.szName, kNameField));
    df.type = f.wType;
    df.offset = f.wOffset;
    df.size = f.wSize;
    df.decimals = f.wDecimals;
    next.fields.push_back(df);
  }
  // fieldId has moved past the new fields, so subtracting their count gives the first new id.
  // Three fields from id 7 leave fieldId at 10, and 10 - 3 = 7; a segment on field 2 is then
  // stored with id 9.
  std::uint16_t firstField = std::uint16_t(fieldId - fields.size());
  for (const KeySegment& s : segs)
    next.segments.push_back({t.id, std::uint16_t(firstField + s.wField), s.wKey, s.wSegment, s.wFlags});
  if (std::int16_t st = WriteDictionary(next)) {
    E()->FileRemove(path.c_str());
    return st;
  }
  *d = std::move(next);
  // Tells the caller the chosen file name, without the folder; DescribeBtrieveTable adds the
  // folder to such a name.
  std::memcpy(props->szFile, t.file.data(), std::min(t.file.size(), kFileNameSize - 1));
  props->szFile[std::min(t.file.size(), kFileNameSize - 1)] = '\0';
  return kStatusOk;
}

}  // namespace btrsi
