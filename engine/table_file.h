// Open table files: the engine-wide list of open headers, reading a header
// from its file (the checked reader), writing it, flushing a table (changed
// blocks, then counters, then the header), and freeing or dropping headers.
// Functions return 0 or an engine code; a failed header write is fatal to the
// call (the caller raises it).
#pragma once

#include <cstdint>

#include "engine/errors.h"
#include "engine/table_header.h"

namespace bv {

// The file operations a header needs, beyond whole transfers: how the table
// layer reaches the engine's file layer. Each returns 0 or an engine code.
struct HeaderFiles {
  // Opens the header's file by its path (create: make it, empty), setting its file number.
  int (*open)(TableHeader* h, bool create);
  int (*close)(TableHeader* h);
  int (*size)(TableHeader* h, std::int64_t* bytes);
  // Deletes a file by path; a missing file is no failure.
  int (*remove)(const char* path);
};
// The engine's own (through its file layer), or a test's.
extern const HeaderFiles kEngineFiles;
extern const HeaderIo kEngineIo;
const HeaderFiles* Files();
void SetFiles(const HeaderFiles* files);
const HeaderIo* DefaultIo();
void SetDefaultIo(const HeaderIo* io);

// The list of open data and X headers, newest first.
TableHeader* FirstOpenHeader();
TableHeader* FindOpenHeader(const char* path);
void ListAdd(TableHeader* h);
void ListRemove(TableHeader* h);

// Makes sure the file is open (creating a header's file the first time).
int EnsureOpen(TableHeader* h);
// Reads and checks the header of the file h->path (opened when closed): 0, 6, 130 or the file's code.
int ReadHeader(TableHeader* h);
// The header of a data or X file by full path: an open one, else read from
// its file (120 when it cannot be opened), with its primary index for keyed
// files (7 unreadable, 8 out of date, 13 of another sort order; a missing
// index makes the file unkeyed). sortId is the calling task's.
int FindOrOpenHeader(const char* path, int sortId, TableHeader** out);
// The path of the B-tree file of a keyed file's path (DB to BV, last X to Y).
std::string IndexPathOf(const std::string& dataPath);

// Writes the header image (the whole padded header while it is new). Nothing
// is written once the write-failure byte is set.
int WriteHeader(TableHeader* h);
// Writes back the changed blocks, advances the change counts, writes the
// header; its index header too, and for a keyed table its open maintained
// secondary indexes (their stamps in step); with close the files are closed.
int FlushHeader(TableHeader* h, bool close, int sortId);
// Every open header (BVSAVE, engine stop).
int FlushAllHeaders(bool close, int sortId);
int CloseHeaderFile(TableHeader* h);

// Frees h (and its index header) when no cursor or slot uses it.
void ReleaseHeader(TableHeader* h);
// Frees h whatever uses it: its blocks are forgotten, its file closed.
void FreeHeader(TableHeader* h);
// Forgets h's blocks, closes and deletes its file (and its index's), frees it.
int DropHeader(TableHeader* h);

// Re-reads from the file the words other users change (counts, chain ends,
// block counts, free list, index root, change and update counters).
int RereadChangingFields(TableHeader* h);
// The update counter (offset 73) read from the file, and written there.
int ReadUpdateCounter(TableHeader* h, std::uint32_t* value);
int WriteUpdateCounter(TableHeader* h, bool advance);

}  // namespace bv
