// Searching a table for a value: the bytes of one or more fields back to
// back, compared under the calling task's sort order. A keyed table searched
// on a leading part of its key descends its B-tree; any other search reads the
// records one after another, unless a secondary index serves the field (the
// index search of the secondary-index layer). The primitives leave the cursor
// where the scan stopped; the searches of the exports (SearchTable) restore
// the position of a search that failed and apply the export's result rules.
#pragma once

#include <cstdint>

#include "engine/cursor.h"
#include "engine/errors.h"

namespace bv {

// Where a scan starts.
enum ScanMode : int { kScanCurrent = 0, kScanFirst = 1, kScanAfter = 2 };

// The value searched for: length bytes at offset in every record, covering the
// fields first .. first + fields - 1.
struct SearchValue {
  const std::uint8_t* bytes = nullptr;
  int offset = 0;
  int length = 0;
  int firstField = 1;
  int fields = 1;
};

// found: a record equal to the value; stop: the comparison of the record where
// the scan stopped with the value (negative: the value is beyond every record
// read; -1 before any).
struct SearchResult {
  bool found = false;
  int stop = -1;
};

// Reads forward from the first record (kScanFirst), the current one
// (kScanCurrent) or the one after it (kScanAfter) until a record equals the
// value. Found: the cursor on it; else at the end.
int LinearScan(TableCursor* c, const SearchValue& v, int mode, SearchResult* out);
// A keyed file searched on a leading part of its key (offset 0): the first
// record not below the value at or after the start record of the mode. The
// cursor stands on it (found, or the closest greater one), or at the end.
int KeySearch(TableCursor* c, const SearchValue& v, int mode, SearchResult* out);

// True when the record's bytes at the value's place equal it.
bool RecordMatches(const HeaderImage& img, const std::uint8_t* record, const SearchValue& v);

// What the index-search procedures of the hook table get and give (slot 0:
// find an indexed field among those within length bytes; slot 1: search by
// value on field; slot 2: the same with the field's value from buffer). Each
// answers 1 when an index served, 0 when there is none.
struct IndexSearchRequest {
  TableHeader* table = nullptr;
  TableCursor* dc = nullptr;
  TableCursor* xc = nullptr;  // an index handle's cursor
  int field = 0;
  int length = 0;
  SearchValue value;
  const std::uint8_t* buffer = nullptr;
  int mode = kScanFirst;
  bool closest = false;
  int sortId = 0;
  SearchResult result;
  int code = 0;
};

// One search of the exports through a handle: the first count fields of the
// record buffer (byField false) or field count alone, with the export's mode
// word (bit 0: after the current record, bit 1: the closest record will do).
struct HandleSearch {
  TableHeader* table = nullptr;
  TableCursor* dc = nullptr;
  TableCursor* xc = nullptr;
  int indexField = 0;
  const std::uint8_t* buffer = nullptr;
  bool byField = false;
  int count = 0;
  int mode = 0;
  int sortId = 0;
};
// 0 found (the handle on the record); 89 not found (the handle back where it
// was, or for a closest search on the first greater record); 101 for a
// closest search beyond every record (the handle on the last); 33 for a bad
// mode, or a field an index handle's order does not serve; or a code.
int SearchTable(const HandleSearch& s);

}  // namespace bv
