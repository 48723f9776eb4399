/*
 * Turns field names and type texts into a new table on disk, and makes the scratch tables that
 * copy an existing table's structure. CheckFieldList yields a FieldList, BuildDataImage and
 * BuildIndexImage lay it out as header images, and BuildNewHeader wraps those in listed but
 * unwritten headers. TableCreate runs this chain under an exclusive lock, deletes the old family
 * of files on the way and flushes the result. TempTableCreate reads its fields from an open header
 * instead, and claims a free name by creating the data file before it takes the lock.
 */
#include "engine/table_create.h"

#include <cstring>
#include <new>

#include "engine/block_cache.h"
#include "engine/client.h"
#include "engine/errors.h"
#include "engine/field_codec.h"
#include "engine/frame.h"
#include "engine/hooks.h"
#include "engine/names.h"
#include "engine/os_layer.h"
#include "engine/sort_order.h"
#include "engine/table_family.h"
#include "engine/table_file.h"
#include "engine/table_open.h"
#include "platform/charset.h"

namespace bv {

namespace {

unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Folds ASCII letters only, so two names that differ in the case of an accented OEM letter count
// as different.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

// Reads one letter, digits for "A" alone, then at most one "*". Both outputs hold a usable value
// only when 0 is returned.
int ParseTypeText(const char* text, std::uint16_t* type, bool* keyMark) {
  if (!text || !*text) return kErrInvalidArgument;
  const char* p = text + 1;
  switch (AsciiUpper(static_cast<unsigned char>(text[0]))) {
    case 'A': {
      int width = 0;
      if (*p < '0' || *p > '9') return kErrInvalidArgument;
      while (*p >= '0' && *p <= '9') {
        width = width * 10 + (*p++ - '0');
        // Tested after each digit, so a long run of digits cannot overflow the int: "A9999" is
        // refused at the third digit, when width reaches 999.
        if (width > 255) return kErrInvalidArgument;
      }
      if (width < 1) return kErrInvalidArgument;
      *type = MakeType(kClassAlpha, width);
      break;
    }
    case 'N': *type = kTypeNumber; break;
    case '$': *type = kTypeCurrency; break;
    case 'D': *type = kTypeDate; break;
    case 'S': *type = kTypeShort; break;
    default: return kErrInvalidArgument;
  }
  *keyMark = *p == '*';
  if (*keyMark) ++p;
  // Anything left over is an error: "N*" ends here at the terminator and passes, while "N5" and
  // "N**" do not.
  return *p ? kErrInvalidArgument : 0;
}

// Works on a local list and moves it to out only at the end, so a refused list leaves the caller's
// FieldList untouched.
int CheckFieldList(int n, const char* const* names, const char* const* types, FieldList* out) {
  if (n < 1 || n > kMaxFields) return kErrOutOfRange;
  if (!names || !types) return kErrInvalidArgument;
  FieldList list;
  for (int i = 0; i < n; ++i) {
    const char* name = names[i];
    if (!name) return kErrInvalidArgument;
    std::size_t len = std::strlen(name);
    // The length is measured before trailing blanks are trimmed, so blanks count towards the limit
    // of 25.
    if (len > static_cast<std::size_t>(kMaxFieldNameLength)) return kErrInvalidArgument;
    std::string oem(len, '\0');
    plat::AnsiToOemBuff(name, oem.data(), len);
    while (!oem.empty() && oem.back() == ' ') oem.pop_back();
    // A name that was empty or all blanks has nothing left after trimming.
    if (oem.empty()) return kErrInvalidArgument;
    std::uint16_t type;
    bool key;
    if (ParseTypeText(types[i], &type, &key)) return kErrInvalidArgument;
    list.names.push_back(oem);
    list.types.push_back(type);
    list.recordSize += TypeWidth(type);
  }
  // Runs on the converted and trimmed names, so "Name" and "NAME " are duplicates.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (SameNameNoCase(list.names[i], list.names[j])) return kErrInvalidArgument;
  if (list.recordSize > kMaxRecordUnkeyed) return kErrRecordTooBig;
  *out = std::move(list);
  return 0;
}

void BuildDataImage(HeaderImage* img, int fileType, const FieldList& fields, int keyFields, int blockFactor,
                    int sortId) {
  // InitData has to come first, because the block size below is worked out from the record size it
  // sets.
  img->InitData(fileType, fields.names, fields.types, keyFields);
  img->set8(hdr::kBlockKB, BlockKBFor(img->recordSize(), fileType, blockFactor));
  img->set8(hdr::kSortId, sortId & 0xFF);
}

void BuildIndexImage(HeaderImage* img, const HeaderImage& data, int blockFactor, int sortId) {
  std::vector<std::uint16_t> keyTypes;
  // Fields are numbered from 1, and the key is the first keyFields of them, so the index takes its
  // types from the front of the record.
  for (int i = 1; i <= data.keyFields(); ++i) keyTypes.push_back(data.fieldType(i));
  int type = data.fileType() == kFileKeyed ? kFilePrimaryIndex : kFileSecondaryTree;
  img->InitIndex(type, keyTypes);
  img->set8(hdr::kBlockKB, BlockKBFor(img->recordSize(), type, blockFactor));
  img->set8(hdr::kSortId, sortId & 0xFF);
}

void SeedChangeCount(HeaderImage* data, HeaderImage* index, unsigned random, int sortId) {
  // The remainder lies in 0..254. With random 300 the count is 45, and with sort id 220 the index
  // stamp becomes (45 + 220) % 255 = 10.
  int count = static_cast<int>(random % 255);
  data->set8(hdr::kChangeCount, count);
  data->set8(hdr::kSecValidCount, count);
  if (index) index->set8(hdr::kIndexStamp, (count + sortId) % 255);
}

}  // namespace bv

#include <new>

#include "engine/block_cache.h"
#include "engine/table_file.h"

namespace bv {

int BuildNewHeader(const char* path, int fileType, const FieldList& fields, int keyFields, int blockFactor,
                   int sortId, unsigned random, TableHeader** out) {
  bool keyed = IsKeyedFile(fileType);
  if (fields.recordSize > (keyed ? kMaxRecordKeyed : 4050)) return kErrHeaderTooBig;
  // Leaves no second header for the same path on the open list once the new one is added.
  if (TableHeader* old = FindOpenHeader(path)) DropHeader(old);
  TableHeader* h = new (std::nothrow) TableHeader;
  if (!h) return kErrNotEnoughMemory;
  h->path = path;
  h->io = DefaultIo();
  h->fileNumber = kFileNotCreated;
  h->isNew = h->changed = h->dirty = true;
  BuildDataImage(&h->img, fileType, fields, keyFields, blockFactor, sortId);
  if (keyed) {
    TableHeader* ih = new (std::nothrow) TableHeader;
    if (!ih) {
      // h is not on the open list yet, so deleting it is all the undoing needed.
      delete h;
      return kErrNotEnoughMemory;
    }
    ih->path = IndexPathOf(path);
    ih->io = h->io;
    ih->fileNumber = kFileNotCreated;
    ih->isNew = ih->changed = true;
    // Needs the finished data image, from which it reads the file type, the key count and the key
    // field types.
    BuildIndexImage(&ih->img, h->img, blockFactor, sortId);
    h->index = ih;
  }
  SeedChangeCount(&h->img, h->index ? &h->index->img : nullptr, random, sortId);
  // Listed only when both headers are complete, so a lookup by path cannot meet a half-built one.
  ListAdd(h);
  *out = h;
  return 0;
}

}  // namespace bv

namespace bv {

namespace {
int g_tempCounter = 1;  // never reset while the library is loaded
}  // namespace

void TableCreate(const char* name, int nFields, const char* const* names, const char* const* types) {
  std::string full;
  TableHeader* old = nullptr;
  if (!TableResolveAndLock(name, &full, &old, kLockExclusive, false, true)) return;
  TableHeader* made = nullptr;
  // Errors are caught so that an ordinary one still reaches the unlock at the end; it is not
  // thrown again from here.
  int thrown = Catch([&] {
    // Everything is checked before the old table goes.
    FieldList list;
    int rc = CheckFieldList(nFields, names, types, &list);
    if (rc) ThrowError(rc);
    // Measured while the old table still stands, so the space its deletion would free is not
    // counted.
    std::uint32_t need = static_cast<std::uint32_t>(HeaderSizeFor(DataImageSize(list.names)));
    if (FreeSpaceOfPath(full.c_str()) < need) ThrowError(kErrDiskFull);
    // Cleared before the delete, since a later failure would otherwise hand a header already let
    // go to TableUnlockAndRelease.
    old = nullptr;  // dropped with its family
    FamilyDeleteFiles(full);
    rc = BuildNewHeader(full.c_str(), kFileUnkeyed, list, 0, Context().blockFactor, CurrentSort().id,
                        static_cast<unsigned>(RandomNumber()), &made);
    // CheckFieldList has already held the record to 4000 bytes, below the unkeyed limit of 4050,
    // so this code can only mean an internal fault.
    if (rc == kErrHeaderTooBig) ThrowInternalError(rc);
    if (rc) ThrowError(rc);
    if (FlushHeader(made, true, CurrentSort().id)) {
      // No damaged table of that name is left behind.
      CloseHeaderFile(made);
      Files()->remove(full.c_str());
      RaiseHeaderWriteFailure();
    }
  });
  // A fatal error has already let go of the client's tables and locks.
  if (thrown == kThrowFatal) RethrowFatal();
  // If creation stopped before the family was deleted, made is null and old is released instead;
  // after that point both may be null.
  TableUnlockAndRelease(full, made ? made : old, kLockExclusive);
}

int TempTableCreate(const TableHeader& like, int fileType, int keyFields, TableHeader** out) {
  std::string path;
  for (int tried = 0;; ++tried) {
    if (tried >= 257) return kErrNoTempNames;
    std::string candidate;
    int why = 0;
    if (!FullPath("TMP" + std::to_string(g_tempCounter) + ".DB", &candidate, &why))
      return why == kErrBadTableName ? kErrBadDirectoryName : why;  // the current folder is too deep
    // Every file of the family must fit (".DB" is the shortest extension).
    if (candidate.size() - 3 + kExtensionMax > kPathMax) return kErrBadDirectoryName;
    // Advanced before the name is tested, so neither a retry nor the next call starts with the
    // same number; after 99999 it returns to 1.
    g_tempCounter = g_tempCounter >= 99999 ? 1 : g_tempCounter + 1;
    if (FileExists(candidate.c_str()) || FindOpenHeader(candidate.c_str()) || FamilyHasOtherFiles(candidate))
      continue;
    // The data file claims the whole family's name (table_family.h): made
    // only when absent, so that another process looking for a name at the
    // same time takes the next one.
    FileNumber n = 0;
    int rc = FileCreateNew(candidate.c_str(), kOpenReadWrite | kShareModeDenyNone, &n);
    if (rc) {
      // The name was taken between the test above and the creation, so the next number is tried;
      // other failures end the search.
      if (FileExists(candidate.c_str())) continue;
      return rc;
    }
    FileClose(n);
    // A file of the name that stands all the same was left by an engine that
    // stopped half-way: it is not ours, and neither is the name.
    if (FamilyHasOtherFiles(candidate)) {
      FileDelete(candidate.c_str());
      continue;
    }
    path = candidate;
    break;
  }
  if (!HookTableLock(path.c_str(), kLockExclusive)) {
    int rc = ErrorWord() ? ErrorWord() : kErrTableBusy;
    // The claimed file is removed on each failure from here on, so that the name becomes free
    // again.
    FileDelete(path.c_str());
    return rc;
  }
  // These fields come from a header already in use, so they are copied without passing through
  // CheckFieldList.
  FieldList list;
  for (int i = 1; i <= like.img.fieldCount(); ++i) {
    list.names.push_back(like.img.fieldName(i));
    list.types.push_back(like.img.fieldType(i));
    list.recordSize += TypeWidth(like.img.fieldType(i));
  }
  int rc = BuildNewHeader(path.c_str(), fileType, list, keyFields, like.img.blockKB(), CurrentSort().id,
                          static_cast<unsigned>(RandomNumber()), out);
  if (rc) {
    FileDelete(path.c_str());
    HookTableUnlock(path.c_str(), kLockExclusive);
  }
  return rc;
}

void TempTableDiscard(TableHeader* temp) {
  // Copied first, because the path is still needed for the files and the lock after the header has
  // been freed.
  std::string path = temp->path;
  FreeHeader(temp);
  // Whatever of the family a failed step left (a half-built index) is this
  // engine's own: it holds the name.
  ClaimedFamilyDelete(path);
  // The lock goes last, so the name stays held while its files are being deleted.
  HookTableUnlock(path.c_str(), kLockExclusive);
}

}  // namespace bv
