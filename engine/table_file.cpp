/*
 * Keeps the single in-memory header that the users of an open table file share, and moves it
 * between memory and disk. FindOrOpenHeader looks in the list first; otherwise it reads the file,
 * joins a keyed file to its B-tree header through index, and lists the result. Changes wait under
 * two flags, dirty for cached blocks and changed for the image: FlushHeader turns the first into
 * new counters, and WriteHeader clears the second. Freeing writes nothing, so changes worth
 * keeping must be flushed before a header is released or freed.
 */
#include "engine/table_file.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/block_cache.h"
#include "engine/cursor.h"
#include "engine/hooks.h"
#include "engine/table_handle.h"

namespace bv {

namespace {

TableHeader* g_headers = nullptr;
const HeaderFiles* g_files = &kEngineFiles;
const HeaderIo* g_io = &kEngineIo;

// Only the letters a to z are folded; other bytes, path separators included, must match exactly.
bool SamePath(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// The part of a path before its extension.
std::string Stem(const std::string& p) {
  std::size_t slash = p.find_last_of("\\/");
  // A dot before the last slash belongs to a folder: "C:\a.b\T" has no extension and comes back
  // whole.
  std::size_t dot = p.find_last_of('.');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? p : p.substr(0, dot);
}

}  // namespace

const HeaderFiles* Files() { return g_files; }
// The pointer is borrowed and looked up at each call, so a change also reaches headers already
// open.
void SetFiles(const HeaderFiles* files) { g_files = files; }
const HeaderIo* DefaultIo() { return g_io; }
// Affects only headers opened afterwards, since each keeps the io it was given.
void SetDefaultIo(const HeaderIo* io) { g_io = io; }

TableHeader* FirstOpenHeader() { return g_headers; }

TableHeader* FindOpenHeader(const char* path) {
  for (TableHeader* h = g_headers; h; h = h->next)
    if (SamePath(h->path, path)) return h;
  return nullptr;
}

void ListAdd(TableHeader* h) {
  h->next = g_headers;
  g_headers = h;
}

// Walks the links rather than the nodes, so the head needs no special case. A header that is not
// listed only has its next cleared, which FreeHeader relies on for index headers.
void ListRemove(TableHeader* h) {
  for (TableHeader** p = &g_headers; *p; p = &(*p)->next)
    if (*p == h) {
      *p = h->next;
      break;
    }
  h->next = nullptr;
}

// A header not yet created gets its file and its first header write here. WriteHeader calls back
// into this function, but by then open has set a positive file number and the nested call returns
// at once.
int EnsureOpen(TableHeader* h) {
  if (h->fileNumber > 0) return 0;
  if (h->fileNumber == kFileClosed) return g_files->open(h, false);
  int rc = g_files->open(h, true);
  if (rc) return rc;
  return WriteHeader(h);
}

// Must not be called on a listed header: it resets next and index, which would cut the list and
// lose the index header.
int ReadHeader(TableHeader* h) {
  int rc = EnsureOpen(h);
  if (rc) return rc;
  std::int64_t size = 0;
  rc = g_files->size(h, &size);
  if (rc) return rc;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(size < 512 ? size : 512));
  if (buf.size() < static_cast<std::size_t>(hdr::kFixedPart)) return kErrTableCorrupted;
  rc = h->io->readAt(h, 0, buf.data(), static_cast<int>(buf.size()));
  if (rc) return rc;
  int image = HeaderImage::ImageSizeOf(buf.data(), buf.size());
  // The first read takes at most 512 bytes; a longer image is read again whole. An image claiming
  // more than the file holds is not reread but left to Parse, which is given the file size.
  if (image > static_cast<int>(buf.size()) && image <= size) {
    buf.resize(image);
    rc = h->io->readAt(h, 0, buf.data(), image);
    if (rc) return rc;
  }
  rc = h->img.Parse(buf.data(), buf.size(), size);
  if (rc) return rc;
  h->blocksOnDisk = h->img.blocksInFile();
  h->freeListChecked = false;
  h->dirty = h->changed = h->isNew = false;
  bool encrypted = h->img.u32(hdr::kCipherCode) != 0;
  // Without a cipher hook a non-empty area stays as the file has it, and this flag makes
  // WriteHeader write it back untouched.
  h->cipherAreaPlain = h->img.cipherAreaBytes() == 0 || Hooks().slot[kHookCipherHeader] != nullptr;
  if (h->img.cipherAreaBytes()) HookCipherHeader(0, h);
  h->rights = encrypted ? 0 : 31;
  h->rights2 = encrypted ? 0 : 15;
  h->index = nullptr;
  h->next = nullptr;
  return 0;
}

std::string IndexPathOf(const std::string& dataPath) {
  std::size_t slash = dataPath.find_last_of("\\/");
  std::size_t dot = dataPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return dataPath + ".BV";
  std::string p = dataPath;
  std::size_t x = p.find_last_of("Xx");
  // The letter counts only inside the extension: T.X05 gives T.Y05, while the X of MAX.DB lies
  // before the dot and the result is MAX.BV.
  if (x != std::string::npos && x > dot) {
    p[x] = p[x] == 'x' ? 'y' : 'Y';
    return p;
  }
  return p.substr(0, dot + 1) + "BV";
}

namespace {

// The index header of a keyed data header: linked when it is in step with the data file.
int OpenIndex(TableHeader* h, int sortId) {
  TableHeader* ih = new (std::nothrow) TableHeader;
  if (!ih) return kErrNotEnoughMemory;
  ih->path = IndexPathOf(h->path);
  ih->io = h->io;
  // Set before reading, so that a short read of the index reports the index and not the table.
  ih->damage = kErrPrimaryCorrupted;
  int rc = ReadHeader(ih);
  if (ih->fileNumber > 0) g_files->close(ih);
  if (rc == 0) {
    const HeaderImage& d = h->img;
    const HeaderImage& x = ih->img;
    int want = d.fileType() == kFileKeyed ? kFilePrimaryIndex : kFileSecondaryTree;
    bool fits = x.fileType() == want && x.fieldCount() == d.keyFields();
    for (int i = 1; fits && i <= d.keyFields(); ++i) fits = x.fieldType(i) == d.fieldType(i);
    if (!fits) {
      rc = kErrPrimaryCorrupted;
    } else if (x.u8(hdr::kIndexStamp) != (d.u8(hdr::kChangeCount) + sortId) % 255) {
      rc = x.u8(hdr::kSortId) == d.u8(hdr::kSortId) ? kErrPrimaryOutOfDate : kErrSortMismatch;
    } else {
      ih->fileNumber = kFileClosed;
      h->index = ih;
      return 0;
    }
  } else if (rc == kErrFileNotFound) {
    // No index file at all: the table is taken as unkeyed.
    h->img.set8(hdr::kFileType, kFileUnkeyed);
    // Only the image in memory is altered; changed stays clear, so opening alone writes nothing.
    h->img.set16(hdr::kKeyFields, 0);
    rc = 0;
  } else if (rc == kErrTableCorrupted || rc == kErrReplica) {
    rc = kErrPrimaryCorrupted;
  }
  delete ih;
  return rc;
}

}  // namespace

int FindOrOpenHeader(const char* path, int sortId, TableHeader** out) {
  if (TableHeader* h = FindOpenHeader(path)) {
    *out = h;
    return 0;
  }
  TableHeader* h = new (std::nothrow) TableHeader;
  if (!h) return kErrNotEnoughMemory;
  h->path = path;
  h->io = g_io;
  // Opened here rather than inside ReadHeader so that any failure to open becomes
  // kErrTableNotFound, while later failures keep their own codes.
  int rc = g_files->open(h, false);
  if (rc) {
    delete h;
    return kErrTableNotFound;
  }
  rc = ReadHeader(h);
  if (rc == 0 && IsIndexFile(h->img.fileType())) rc = kErrTableCorrupted;  // a B-tree file is no table
  if (rc == 0 && IsKeyedFile(h->img.fileType())) rc = OpenIndex(h, sortId);
  if (rc) {
    g_files->close(h);
    delete h;
    return rc;
  }
  // Listed only once the header and its index have passed, so a lookup never finds a half-read
  // header.
  ListAdd(h);
  *out = h;
  return 0;
}

// Once the write-failure byte is set this returns 0 without writing, and changed stays as it was.
int WriteHeader(TableHeader* h) {
  HeaderImage& img = h->img;
  if (img.u8(hdr::kWriteFailure)) return 0;
  // Must come before the enciphering: for a file not yet created this runs a nested WriteHeader,
  // which enciphers and deciphers the area itself.
  int rc = EnsureOpen(h);
  if (rc) return rc;
  // The cipher area goes to the file enciphered and stays plain in memory.
  bool cipher = img.cipherAreaBytes() && h->cipherAreaPlain;
  if (cipher) HookCipherHeader(1, h);
  if (h->isNew && img.version() >= 4) {
    // The first write of a new file takes the whole header, zero-padded.
    std::vector<std::uint8_t> whole(img.bytes());
    whole.resize(img.headerSize(), 0);
    h->isNew = false;
    rc = h->io->writeAt(h, 0, whole.data(), static_cast<int>(whole.size()));
  } else {
    rc = h->io->writeAt(h, 0, img.bytes().data(), static_cast<int>(img.size()));
  }
  // Runs before the result is looked at, so the area is plain in memory again even after a failed
  // write.
  if (cipher) HookCipherHeader(0, h);
  if (rc) return kErrDiskFull;
  h->changed = false;
  return 0;
}

// The order is blocks, counters, header, index, then secondary indexes, with closing last. An
// error returns at once and leaves this header's file open.
int FlushHeader(TableHeader* h, bool close, int sortId) {
  HeaderImage& img = h->img;
  // Kept because dirty is cleared below, while the secondary indexes still need to know that the
  // count moved.
  bool advanced = h->dirty;
  if (h->dirty) {
    int rc = Cache().WriteBackOwner(h);
    if (rc) return rc;
    h->dirty = false;
    // Counts run from 0 to 254: after 254 comes 0.
    int count = (img.u8(hdr::kChangeCount) + 1) % 255;
    img.set8(hdr::kChangeCount, count);
    img.set32(hdr::kUpdateCounter, img.u32(hdr::kUpdateCounter) + 1);
    if (h->index) {
      // The same sum that OpenIndex checks. Marking the index changed makes the recursive flush
      // write the stamp even when none of the index's own blocks changed.
      h->index->img.set8(hdr::kIndexStamp, (count + sortId) % 255);
      h->index->changed = true;
    }
    h->changed = true;
  }
  if (h->changed) {
    int rc = WriteHeader(h);
    if (rc) return rc;
  }
  if (h->index) {
    int rc = FlushHeader(h->index, close, sortId);
    if (rc) return rc;
  }
  // The open maintained secondary indexes of a keyed table go with it, their
  // validity stamps following its change count.
  if (img.fileType() == kFileKeyed) {
    std::string stem = Stem(h->path);
    for (TableHeader* x = g_headers; x; x = x->next) {
      if (x == h || x->img.fileType() != kFileMaintainedData || !SamePath(Stem(x->path), stem.c_str())) continue;
      if (advanced) {
        x->img.set8(hdr::kMaintStamp, (img.u8(hdr::kChangeCount) + sortId) % 255);
        x->img.set32(hdr::kIndexedAtCounter, img.u32(hdr::kUpdateCounter));
        x->changed = true;
      }
      // The recursion ends here, as a maintained index file is not of type kFileKeyed and so skips
      // this loop.
      int rc = FlushHeader(x, close, sortId);
      if (rc) return rc;
    }
  }
  return close ? CloseHeaderFile(h) : 0;
}

// A failing table does not stop the others; the first error code is the one returned.
int FlushAllHeaders(bool close, int sortId) {
  int first = 0;
  for (TableHeader* h = g_headers; h; h = h->next) {
    int rc = FlushHeader(h, close, sortId);
    if (rc && !first) first = rc;
  }
  return first;
}

int CloseHeaderFile(TableHeader* h) {
  if (h->fileNumber <= 0) return 0;
  return g_files->close(h);
}

// Recurses into the index first, so the data header must own it alone. Cached blocks are dropped
// before the delete because the cache knows them by their owner header.
void FreeHeader(TableHeader* h) {
  if (!h) return;
  FreeHeader(h->index);
  DropHeaderBlocks(h);
  if (h->fileNumber > 0) g_files->close(h);
  ListRemove(h);
  delete h;
}

// Call it after the cursor or slot has let go of h, or the header is kept. Null is accepted.
void ReleaseHeader(TableHeader* h) {
  if (h && !CursorsUse(h) && !SlotsUse(h)) FreeHeader(h);
}

int DropHeader(TableHeader* h) {
  int rc = 0;
  for (TableHeader* f = h; f; f = f->index) {
    DropHeaderBlocks(f);
    // Noted before the file number is overwritten: a header whose file was never created has
    // nothing to delete.
    bool created = f->fileNumber != kFileNotCreated;
    if (f->fileNumber > 0) g_files->close(f);
    // Keeps FreeHeader from closing the file a second time.
    f->fileNumber = kFileClosed;
    if (created) {
      int r = g_files->remove(f->path.c_str());
      if (r && !rc) rc = r;
    }
  }
  // Runs even when a delete failed, so h is gone whatever the return code.
  FreeHeader(h);
  return rc;
}

// Unsaved values of these fields in memory are overwritten, so pending changes must be flushed
// first.
int RereadChangingFields(TableHeader* h) {
  for (TableHeader* f = h; f; f = f->index) {
    std::uint8_t fixed[hdr::kFixedPart];
    int rc = f->io->readAt(f, 0, fixed, sizeof fixed);
    if (rc) return rc;
    HeaderImage& img = f->img;
    // What other users' writes move: counts, chain ends, block counts, the
    // free list, the B-tree root and levels, change and update counters.
    static const struct { int off, len; } kFields[] = {
        {hdr::kRecordCount, 4}, {hdr::kBlocksInUse, 2}, {hdr::kBlocksInFile, 2}, {hdr::kFirstBlock, 2},
        {hdr::kLastBlock, 2},   {hdr::kRootBlock, 2},   {hdr::kLevels, 1},       {hdr::kIndexStamp, 4},
        {hdr::kHighestWritten, 2}, {hdr::kUpdateCounter, 4}, {hdr::kFreeHead, 2}};
    HeaderImage before = img;
    for (const auto& fl : kFields)
      for (int i = 0; i < fl.len; ++i) img.set8(fl.off + i, fixed[fl.off + i]);
    std::int64_t size = -1;
    if (g_files->size(f, &size)) size = -1;
    // New counts that do not fit the file size are undone as a set, and the code tells whether
    // table or index is damaged. Headers handled earlier in the chain keep their new values.
    if (img.CheckBlocks(size)) {
      img = before;
      return f->damage;
    }
    f->blocksOnDisk = img.blocksInFile();
    f->freeListChecked = false;
  }
  return 0;
}

// The image is left alone, so a caller can compare the file's counter with the one in memory.
int ReadUpdateCounter(TableHeader* h, std::uint32_t* value) {
  int rc = EnsureOpen(h);
  if (rc) return rc;
  std::uint8_t b[4];
  rc = h->io->readAt(h, hdr::kUpdateCounter, b, 4);
  if (rc) return rc;
  *value = GetU32(b);
  return 0;
}

// Writes just these four bytes and leaves changed as it was; the rest of the header waits for
// WriteHeader.
int WriteUpdateCounter(TableHeader* h, bool advance) {
  if (advance) h->img.set32(hdr::kUpdateCounter, h->img.u32(hdr::kUpdateCounter) + 1);
  int rc = EnsureOpen(h);
  if (rc) return rc;
  std::uint8_t b[4];
  PutU32(b, h->img.u32(hdr::kUpdateCounter));
  return h->io->writeAt(h, hdr::kUpdateCounter, b, 4);
}

}  // namespace bv
