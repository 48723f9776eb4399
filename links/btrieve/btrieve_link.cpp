/*
 * Connects form fields to the records of Btrieve tables. Each link holds a position block, a
 * working record and a saved copy of the record it shows, with its position. Moves and seeks read
 * into the working record; LoadRecord then saves it and passes its columns to the read fields.
 * Writes start from the saved record and overlay the write fields. Loading and clearing raise
 * guard flags that make moves, seeks and writes on that link return at once, because a changed key
 * field comes back here as a seek. kOps offers the operations as a table of functions.
 */
#include "links/btrieve/le_bytes.h"
#include "links/btrieve/btrieve_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "links/btrieve/btrieve_binding.h"
#include "links/btrieve/btrieve_columns.h"
#include "links/link_registry.h"
#include "model/app/app_file_links.h"
#include "model/app/field.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace kw {
namespace {

using namespace btr;

constexpr StringId kIdOwnerPrompt = 3400, kIdNameInUse = 3401, kIdNoCurrentMove = 3402, kIdNoCurrentDelete = 3403,
                   kIdNoCurrentUpdate = 3404, kIdDeletedInsert = 3405, kIdChangedUpdate = 3406,
                   kIdKeyFieldsUnread = 3409, kIdBadKeyNumber = 3410, kIdNoSuchKey = 3411, kIdZeroRecord = 3412,
                   kIdValueDoesNotFit = 3413, kIdMissingName = 2412;
// Makes Cancel the default of a yes/no/cancel box.
constexpr unsigned kBoxDefButton3 = 0x200;

// The open links, owned by this list: OpenBtrieveLink adds them, and closing takes them out before
// FreeLink deletes them.
std::vector<BtrieveLink*> links;
// Not owned, and null until it is set; AskOwner copes with that.
const BtrieveLinkHost* host = nullptr;

struct Pair {
  Moniker column, field;  // the column name (moniker string) and the paired field, 0 when not connected
};
// The pairs of the column chain with a field chain, up to the shorter one's end.
std::vector<Pair> Pairs(Moniker columns, Moniker fields) {
  std::vector<Pair> out;
  for (Moniker c = columns, f = fields; c && f;) {
    auto* cn = static_cast<MonikerItemNode*>(MonikerPtr(c));
    auto* fn = static_cast<MonikerItemNode*>(MonikerPtr(f));
    out.push_back({cn->mkItem, fn->mkItem});
    c = cn->mkNext;
    f = fn->mkNext;
  }
  return out;
}
std::string ColumnName(Moniker column) { return column ? static_cast<const char*>(MonikerPtr(column)) : ""; }

// True while this link's own fields are being loaded or reset. Without the test a field change
// could start another read in the middle of the loop over the fields.
bool Guarded(const BtrieveLink* l) { return l->wFlags & (kLinkLoading | kLinkClearing); }
bool IsKeyField(const BtrieveLink* l, Moniker field) {
  return std::find(l->keyFields.begin(), l->keyFields.end(), field) != l->keyFields.end();
}

int Call(BtrieveLink* l, std::uint16_t op, void* data) {
  // Btrieve writes the returned length back, so each call gets a fresh copy and wRecordLength
  // stays as it is.
  std::uint16_t length = l->wRecordLength;
  return BtrCall(op, l->posBlock, data, &length, l->key.data(), l->bKeyLength, std::int8_t(l->wKeyNumber));
}

// One operation on the working record; the position it leaves is kept.
int Op(BtrieveLink* l, std::uint16_t op) {
  int st = Call(l, op, l->data.data());
  std::uint8_t pos[4] = {};
  std::uint16_t n = 4;
  // The position is asked for after a failed operation too; dwRecord keeps its old value when none
  // is reported.
  if (BtrCall(kOpGetPosition, l->posBlock, pos, &n, nullptr, 0, 0) == 0)
    l->dwRecord = Get32(pos);
  return st;
}

// Reads the record the link shows into the working record (with a lock bias
// when given), so what follows acts on it and not on wherever the file's
// position was left.
int ReadSaved(BtrieveLink* l, std::uint16_t bias) {
  // The position goes in the data buffer, which may be shorter than it.
  std::vector<std::uint8_t> buf(std::max<std::size_t>(4, l->data.size()), 0);
  // Get Direct takes the 4-byte position at the start of the data buffer and returns the record
  // over it. With the separate buffer, the working record and dwRecord change only when the read
  // succeeds.
  Put32(buf.data(), l->dwSavedPosition);
  std::uint16_t length = std::uint16_t(buf.size());
  int st = BtrCall(kOpGetDirect + bias, l->posBlock, buf.data(), &length, l->key.data(), l->bKeyLength,
                   std::int8_t(l->wKeyNumber));
  if (st == 0) {
    std::memcpy(l->data.data(), buf.data(), l->data.size());
    l->dwRecord = l->dwSavedPosition;
  }
  return st;
}

// Makes the working record the one the link shows. ReadSaved later goes back to dwSavedPosition,
// so dwRecord must already belong to the bytes in data.
void SaveRecord(BtrieveLink* l) {
  l->savedData = l->data;
  l->dwSavedPosition = l->dwRecord;
}
void RestoreRecord(BtrieveLink* l) { l->data = l->savedData; }

// Puts the file back on the link's record after a walk or a failed move.
void ReturnToSaved(BtrieveLink* l) {
  // Without a current record only the bytes are restored. With one, the saved bytes still replace
  // those just read, so Rewrite can later notice that somebody else changed the record.
  if (l->wFlags & kLinkCurrent) ReadSaved(l, 0);
  RestoreRecord(l);
}

// The fields of the link's key in segment order, the order in which BuildKey packs their bytes.
// The pointers lead into l->props and are good only while the link lives.
std::vector<const FieldDef*> KeyFieldDefs(const BtrieveLink* l) {
  std::vector<const FieldDef*> out;
  for (const KeySegment& s : l->props.segments)
    if (s.wKey == l->wKeyNumber) out.push_back(&l->props.fields[s.wField]);
  return out;
}

// Packs the key fields without gaps: segments of 4 and 10 bytes land at 0 and 4 of a 15-byte
// buffer whose last byte stays 0. A search takes the values from the working record, a comparison
// of links from the saved one.
void BuildKey(BtrieveLink* l, bool fromSaved) {
  const std::vector<std::uint8_t>& r = fromSaved ? l->savedData : l->data;
  std::fill(l->key.begin(), l->key.end(), 0);
  std::size_t at = 0;
  for (const FieldDef* f : KeyFieldDefs(l)) {
    std::memcpy(l->key.data() + at, r.data() + f->wOffset, f->wSize);
    at += f->wSize;
  }
}

// Resets the read fields, the key fields among them only when all is set. The clearing flag stays
// up for the whole loop, so what TreeActivateNode sets off cannot move or seek this link.
void RefreshReadFields(BtrieveLink* l, bool all) {
  if (l->wFlags & kLinkClearing) return;
  l->wFlags |= kLinkClearing;
  for (const Pair& p : Pairs(l->mkColumns, l->mkReadFields)) {
    if (!p.field || (!all && IsKeyField(l, p.field))) continue;
    FieldSetFlags(p.field, 0, FF_OVERRIDE);
    FieldResetValue(p.field);
    FieldShowValue(p.field, 0);
    if (Moniker root = FieldPtr(p.field)->mkTree) TreeActivateNode(root);
  }
  l->wFlags &= ~kLinkClearing;
}

// Zeroes both copies of the record, so a following insert starts from zeros, and leaves the link
// without a current record. With all false the key fields keep their values, so a key that found
// nothing stays on the form.
void ClearRecord(BtrieveLink* l, bool all) {
  if (!(l->wFlags & kLinkCurrent)) return;
  std::fill(l->data.begin(), l->data.end(), 0);
  SaveRecord(l);
  RefreshReadFields(l, all);
  l->wFlags &= ~kLinkCurrent;
}

// Makes the working record current and hands its columns to the read fields. With all false the
// key fields are left alone, which suits an exact seek, where they already hold the key.
void LoadRecord(BtrieveLink* l, bool all) {
  if (Guarded(l)) return;
  l->wFlags |= kLinkLoading;
  SaveRecord(l);
  for (const Pair& p : Pairs(l->mkColumns, l->mkReadFields)) {
    if (!p.field) continue;
    bool key = IsKeyField(l, p.field);
    if (!all && key) continue;
    Moniker v = ReadBtrieveColumn(l, ColumnName(p.column).c_str());
    if (FieldHasFlag(p.field, FF_OVERRIDE)) {
      FieldSetFlags(p.field, 0, FF_OVERRIDE);
      FieldShowValue(p.field, v);
    }
    FieldSetLinkValue(p.field, v);
    // A key field takes the value but not the mark, as it is also the input of the next seek.
    if (key) FieldSetFlags(p.field, 0, FF_LINKVALUE);
  }
  l->wFlags &= ~kLinkLoading;
  l->wFlags |= kLinkCurrent;
}

std::string FieldText(Moniker field) {
  // While point lives, numbers become text with '.' as the decimal point, the form in which column
  // values are stored.
  ScopedFileDecimalPoint point;
  char* text = ValueToLocalText(FieldGetValue(field), 0, 0);
  std::string s = text ? text : "";
  if (text) LocalStrFree(text);
  return s;
}

// The values of the key fields (keysOnly) or of all write fields into the
// working record, then the key from it. 0 for a blank key field, or for a
// value its field cannot hold (shown).
int FillRecord(BtrieveLink* l, bool keysOnly) {
  // Key fields are looked up in the read list because OpenBtrieveLink took them from there.
  for (const Pair& p : Pairs(l->mkColumns, keysOnly ? l->mkReadFields : l->mkWriteFields)) {
    if (!p.field || (keysOnly && !IsKeyField(l, p.field))) continue;
    if (keysOnly && !FieldGetValue(p.field)) return 0;
    std::string column = ColumnName(p.column), text = FieldText(p.field);
    if (!WriteBtrieveColumn(l, column.c_str(), text.c_str())) {
      ShowMessage(kIdValueDoesNotFit, text.c_str(), column.c_str());
      return 0;
    }
    // The override ends once the field's value is in the working record.
    if (!keysOnly && FieldHasFlag(p.field, FF_OVERRIDE)) {
      FieldSetFlags(p.field, 0, FF_OVERRIDE);
      FieldShowValue(p.field, FieldGetValue(p.field));
    }
  }
  BuildKey(l, false);
  return 1;
}

// An inexact search takes the next higher key, or the last record when there is none. With keys
// 10, 20 and 30, a search for 25 finds 30, and one for 40 meets the end of the file and also gives
// 30.
int Search(BtrieveLink* l) {
  bool inexact = l->wFlags & kLinkInexact;
  int st = Op(l, inexact ? kOpGetGreaterOrEqual : kOpGetEqual);
  if (inexact && st == kStatusEndOfFile) st = Op(l, (l->wFlags & kLinkKeyed) ? kOpGetLast : kOpStepLast);
  return st;
}

// Compares the texts given at opening, so one table reached through two different dictionary paths
// counts as two.
bool SameTable(const BtrieveLink* a, const BtrieveLink* b) {
  return plat::TextCompareNoCase(a->table.c_str(), b->table.c_str()) == 0 &&
         plat::TextCompareNoCase(a->dictionary.c_str(), b->dictionary.c_str()) == 0;
}

// Compares the records the links show, not where their files stand. Both key buffers are
// overwritten on the way with the keys of the saved records.
bool SameRecord(BtrieveLink* l, BtrieveLink* other) {
  if (l->bKeyLength != other->bKeyLength) return false;
  BuildKey(l, true);
  BuildKey(other, true);
  return l->dwSavedPosition == other->dwSavedPosition && l->key == other->key;
}

// After a write, brings other links that show the same record up to date. l is saved first because
// SameRecord works on saved positions and keys.
void Propagate(BtrieveLink* l) {
  SaveRecord(l);
  for (BtrieveLink* other : std::vector<BtrieveLink*>(links)) {
    if (other == l || !SameTable(l, other) || !SameRecord(l, other)) continue;
    other->data = l->data;
    LoadRecord(other, true);
  }
}

// Uses the index order for a link with a key number and the physical order otherwise. After a
// failed next or previous the link stays on its record: next on the last one shows the error and
// changes nothing. A failed first or last clears the link instead.
int Move(BtrieveLink* l, std::uint16_t keyed, std::uint16_t physical, bool needCurrent) {
  if (Guarded(l)) return 0;
  if (needCurrent && !(l->wFlags & kLinkCurrent)) {
    ShowMessage(kIdNoCurrentMove);
    return 0;
  }
  int st = Op(l, (l->wFlags & kLinkKeyed) ? keyed : physical);
  if (st != 0) {
    ShowBtrieveError(st);
    if (needCurrent)
      ReturnToSaved(l);
    else
      ClearRecord(l, true);
    return 0;
  }
  LoadRecord(l, true);
  return 1;
}

// Writes the working record built from the saved one and the write fields:
// an update of the current record, or an insert.
int WriteRecord(BtrieveLink* l, std::uint16_t op) {
  // Starting from the saved bytes keeps the columns that have no write field, and drops whatever
  // Rewrite has just read for its comparison.
  RestoreRecord(l);
  if (!FillRecord(l, false)) return 0;
  int st = Op(l, op);
  if (st != 0) {
    ShowBtrieveError(st);
    return 0;
  }
  return 1;
}

// Update and store of a link with a current record: lock and read the record
// it shows; write it when nobody changed it, ask when somebody did, offer an
// insert when it was deleted.
int Rewrite(BtrieveLink* l) {
  // This reads the record as it is in the file now, so a difference from savedData means it
  // changed after it was loaded. The lock does not wait: a record held elsewhere gives a status at
  // once, which the last branch shows.
  int st = ReadSaved(l, kLockSingleNoWait);
  int done = 0;
  if (st == 0 && l->data == l->savedData) {
    done = WriteRecord(l, kOpUpdate);
  } else if (st == kStatusLostPosition) {
    plat::CurrentEnv()->Beep(0);
    if (AskMessage(kIdDeletedInsert, plat::kBoxOkCancel | plat::kBoxIconExclamation | plat::kBoxDefButton2) ==
        plat::kIdOk)
      done = WriteRecord(l, kOpInsert);
    else
      RestoreRecord(l);
  } else if (st == 0) {
    plat::CurrentEnv()->Beep(0);
    // Yes writes the saved record with the write fields over the other change, No loads the record
    // as it now stands, and Cancel goes back to the saved bytes without writing.
    int answer = AskMessage(kIdChangedUpdate, plat::kBoxYesNoCancel | plat::kBoxIconExclamation | kBoxDefButton3);
    if (answer == plat::kIdYes)
      done = WriteRecord(l, kOpUpdate);
    else if (answer == plat::kIdNo)
      LoadRecord(l, true);
    else
      RestoreRecord(l);
  } else {
    ShowBtrieveError(st);
    RestoreRecord(l);
  }
  int unlock = BtrCall(kOpUnlock, l->posBlock, nullptr, nullptr, nullptr, 0, -1);
  if (unlock != 0) ShowBtrieveError(unlock);
  if (done) Propagate(l);
  return done;
}

void FreeLink(BtrieveLink* l) {
  // A key field may have been deleted before the link, so its watch count is lowered only while
  // the field is valid.
  for (Moniker f : l->keyFields)
    if (FieldIsValid(f) && FieldPtr(f)->cWatchers > 0) --FieldPtr(f)->cWatchers;
  FreeLinkColumnList(l->mkColumns);
  FreeLinkFieldList(l->mkReadFields);
  FreeLinkFieldList(l->mkWriteFields);
  delete l;
}

void FreeLists(Moniker columns, Moniker reads, Moniker writes) {
  FreeLinkColumnList(columns);
  FreeLinkFieldList(reads);
  FreeLinkFieldList(writes);
}

// A key number text: blanks, decimal digits, blanks.
bool ParseKeyNumber(const std::string& text, int* out) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return false;
  char* end;
  // On overflow strtol returns the largest long, so the limit refuses such a text too. " 3 " gives
  // 3, while "3a", "-1" and blanks alone are refused.
  long v = std::strtol(p, &end, 10);
  while (*end == ' ') ++end;
  if (*end || v > btr::kMaxKeyNumber) return false;
  *out = int(v);
  return true;
}

// Leaves owner empty when there is no host or no answer; OpenFile then tries without an owner
// name.
void AskOwner(const std::string& table, std::string* owner) {
  char prompt[128] = "";
  FormatString(kIdOwnerPrompt, prompt, sizeof prompt, table.c_str());
  std::string answer;
  if (!host || !host->askValue || !host->askValue(prompt, &answer)) answer.clear();
  plat::AnsiToOemBuff(answer.data(), answer.data(), answer.size());
  *owner = answer;
}

// Open takes the owner name in the data buffer and the file path in the key buffer, both ending in
// a zero. A length of 0 says that no owner is given.
int OpenFile(BtrieveLink* l, const std::string& owner) {
  std::vector<char> ownerBuf(owner.begin(), owner.end());
  ownerBuf.push_back('\0');
  std::uint16_t n = owner.empty() ? 0 : std::uint16_t(ownerBuf.size());
  std::vector<char> name(l->props.file.begin(), l->props.file.end());
  name.push_back('\0');
  return BtrCall(kOpOpen, l->posBlock, ownerBuf.data(), &n, name.data(), std::uint8_t(name.size()), 0);
}

void CloseFile(BtrieveLink* l) { BtrCall(kOpClose, l->posBlock, nullptr, nullptr, nullptr, 0, 0); }

}  // namespace

void SetBtrieveLinkHost(const BtrieveLinkHost* h) { host = h; }

// The reference is to the live list, which opening and closing change, so a caller that does
// either in a loop needs a copy.
const std::vector<BtrieveLink*>& BtrieveLinks() { return links; }

BtrieveLink* FindBtrieveLink(const char* name) {
  for (BtrieveLink* l : links)
    if (plat::TextCompareNoCase(l->name.c_str(), name) == 0) return l;
  return nullptr;
}

// A column the table lacks reads as empty text.
Moniker ReadBtrieveColumn(const BtrieveLink* l, const char* column) {
  ScopedFileDecimalPoint point;
  const FieldDef* f = l->props.FindField(column);
  if (!f) return ValueFromText("");
  return ValueFromText(BtrieveColumnText(*f, l->data.data()).c_str());
}

// A column the table lacks counts as stored, so FillRecord passes over it. False means only that
// the value does not fit.
bool WriteBtrieveColumn(BtrieveLink* l, const char* column, const char* text) {
  const FieldDef* f = l->props.FindField(column);
  return !f || BtrieveColumnStore(*f, l->data.data(), text);
}

// Takes over the three lists in either case: fail frees them, and FreeLink does so for an opened
// link. Watch counts, the name and the list of links are touched only after the last check, so a
// failure has at most the file to close.
int OpenBtrieveLink(const char* name, const char* dictionary, const char* table, Moniker columns,
                    Moniker readFields, Moniker writeFields, const char* keyNumber, bool inexact,
                    const char* owner) {
  // The owner name is a password: its case is kept.
  std::string ownerOem = owner ? owner : "";
  plat::AnsiToOemBuff(ownerOem.data(), ownerOem.data(), ownerOem.size());
  std::string tableOem = BtrieveName(table), folderOem = BtrieveName(dictionary);
  auto fail = [&] {
    FreeLists(columns, readFields, writeFields);
    return 0;
  };
  if (!StartBtrieve()) {
    ShowBtrieveError(-1);
    return fail();
  }
  if (!name || !*name) {
    ShowMessage(kIdMissingName);
    return fail();
  }
  if (Moniker entry = NameFind(name, NameKindLink)) {
    // A database link being cleared keeps its name quietly; any other link says why.
    auto value = NameEntryPtr(entry)->wValue;
    // The name may belong to another kind of link, so the value is used as a BtrieveLink only
    // after it is found in links.
    auto mine = std::find(links.begin(), links.end(), reinterpret_cast<BtrieveLink*>(value));
    if (mine == links.end() || !((*mine)->wFlags & kLinkClearing)) ShowMessage(kIdNameInUse);
    return fail();
  }
  auto l = std::make_unique<BtrieveLink>();
  if (int st = ReadBtrieveTable(folderOem.c_str(), tableOem.c_str(), &l->props)) {
    ShowBtrieveError(st);
    return fail();
  }
  if (l->props.recordLength == 0) {
    ShowMessage(kIdZeroRecord);
    return fail();
  }
  l->wRecordLength = l->props.recordLength;
  l->data.assign(l->wRecordLength, 0);
  l->savedData.assign(l->wRecordLength, 0);
  l->index = keyNumber ? keyNumber : "";
  // An empty key number is valid and gives a link that moves in physical order.
  if (!l->index.empty()) {
    int k;
    if (!ParseKeyNumber(l->index, &k)) {
      ShowMessage(kIdBadKeyNumber);
      return fail();
    }
    if (std::none_of(l->props.segments.begin(), l->props.segments.end(),
                     [k](const KeySegment& s) { return s.wKey == k; })) {
      ShowMessage(kIdNoSuchKey);
      return fail();
    }
    l->wFlags |= kLinkKeyed;
    l->wKeyNumber = std::uint16_t(k);
  }

  int st = OpenFile(l.get(), ownerOem);
  if (st == kStatusInvalidOwner) {
    AskOwner(tableOem, &l->owner);
    st = OpenFile(l.get(), l->owner);
  } else if (st == 0 && ownerOem.empty()) {
    int probe = BtrCall(kOpClearOwner, l->posBlock, nullptr, nullptr, nullptr, 0, 0);
    if (probe == kStatusAccessDenied) {
      // Readable without the owner, writable only with it.
      AskOwner(tableOem, &l->owner);
      // The owner name is given at opening, so the file must be closed and opened again for it to
      // count.
      CloseFile(l.get());
      st = OpenFile(l.get(), l->owner);
    } else if (probe != 0) {
      CloseFile(l.get());
      st = probe;
    }
  }
  if (st != 0) {
    ShowBtrieveError(st);
    return fail();
  }
  if (l->owner.empty()) l->owner = ownerOem;

  // One byte more than the segments need, which stays 0. The sum must fit the one-byte bKeyLength.
  std::size_t keyLength = 1;
  for (const FieldDef* f : KeyFieldDefs(l.get())) keyLength += f->wSize;
  if (keyLength > 255) {
    CloseFile(l.get());
    ShowBtrieveError(kStatusInvalidKeyLength);
    return fail();
  }
  l->bKeyLength = std::uint8_t(keyLength);
  l->key.assign(keyLength, 0);
  if (l->wFlags & kLinkKeyed) {
    std::vector<Pair> pairs = Pairs(columns, readFields);
    // Every segment needs a connected read field, since a seek takes its key values from there.
    for (const FieldDef* f : KeyFieldDefs(l.get())) {
      auto p = std::find_if(pairs.begin(), pairs.end(), [f](const Pair& x) {
        return plat::TextCompareNoCase(ColumnName(x.column).c_str(), f->szName) == 0;
      });
      if (p == pairs.end() || !p->field) {
        CloseFile(l.get());
        ShowMessage(kIdKeyFieldsUnread);
        return fail();
      }
      l->keyFields.push_back(p->field);
    }
  }

  // FreeLink lowers these counts again.
  for (Moniker f : l->keyFields) ++FieldPtr(f)->cWatchers;
  Moniker entry = NameFindOrAdd(name, NameKindLink, nullptr, reinterpret_cast<std::uintptr_t>(l.get()), 0);
  l->name = static_cast<const char*>(MonikerPtr(NameEntryPtr(entry)->mkName));
  l->dictionary = dictionary ? dictionary : "";
  l->table = table ? table : "";
  l->mkColumns = columns;
  l->mkReadFields = readFields;
  l->mkWriteFields = writeFields;
  if (inexact) l->wFlags |= kLinkInexact;
  BtrieveLink* link = l.release();
  // The link is listed before its first record is read, so key field changes already reach it. The
  // result is 1 even when no record is found, as an open link need not have a current one.
  links.push_back(link);
  DatabaseLinkOpened(BtrieveLinkOps(), link);
  if (link->wFlags & kLinkKeyed)
    SeekBtrieveLink(link);
  else
    GoTopBtrieveLink(link);
  return 1;
}

int GoTopBtrieveLink(BtrieveLink* l) { return Move(l, kOpGetFirst, kOpStepFirst, false); }
int GoBottomBtrieveLink(BtrieveLink* l) { return Move(l, kOpGetLast, kOpStepLast, false); }
int GoNextBtrieveLink(BtrieveLink* l) { return Move(l, kOpGetNext, kOpStepNext, true); }
int GoPreviousBtrieveLink(BtrieveLink* l) { return Move(l, kOpGetPrevious, kOpStepPrevious, true); }

int SkipBtrieveLink(BtrieveLink* l, std::int32_t count) {
  if (Guarded(l)) return 0;
  if (!(l->wFlags & kLinkCurrent)) {
    ShowMessage(kIdNoCurrentMove);
    return 0;
  }
  bool keyed = l->wFlags & kLinkKeyed;
  std::uint16_t op = count > 0 ? (keyed ? kOpGetNext : kOpStepNext) : (keyed ? kOpGetPrevious : kOpStepPrevious);
  // The count is widened first because the lowest 32-bit value has no positive counterpart. Fields
  // are loaded only at the end: skipping 5 with 3 records left fails on the fourth step and
  // returns to the starting record. A count of 0 just loads the working record again.
  for (std::int64_t i = 0, n = count < 0 ? -std::int64_t(count) : count; i < n; ++i) {
    if (int st = Op(l, op)) {
      ShowBtrieveError(st);
      ReturnToSaved(l);
      return 0;
    }
  }
  LoadRecord(l, true);
  return 1;
}

int ClearBtrieveLink(BtrieveLink* l) {
  if (Guarded(l)) return 0;
  ClearRecord(l, true);
  return 1;
}

int SeekBtrieveLink(BtrieveLink* l) {
  if (Guarded(l)) return 0;
  // A blank key field fails like a key that is not found, without a message.
  if (!FillRecord(l, true) || Search(l) != 0) {
    ClearRecord(l, false);
    return 0;
  }
  // An inexact search may land on another key than the one entered, so the key fields are loaded
  // as well.
  LoadRecord(l, l->wFlags & kLinkInexact);
  return 1;
}

// Seeks again on each link that uses field in its key. The result tells whether there was such a
// link, not whether a record was found.
bool BtrieveKeyFieldChanged(Moniker field) {
  bool any = false;
  for (BtrieveLink* l : std::vector<BtrieveLink*>(links)) {
    // The loop runs over a copy, and a link closed during an earlier seek is no longer in links
    // and must not be touched.
    if (std::find(links.begin(), links.end(), l) == links.end() || !IsKeyField(l, field)) continue;
    any = true;
    SeekBtrieveLink(l);
  }
  return any;
}

LocalValueNode* ListBtrieveColumn(BtrieveLink* l, const char* column) {
  LocalValueNode* list = nullptr;
  if (Guarded(l)) return nullptr;
  bool keyed = l->wFlags & kLinkKeyed;
  // Reads the whole table through the working record, in key order for a keyed link. The form
  // fields are not loaded, so ReturnToSaved is all it takes to put the link back.
  for (int st = Op(l, keyed ? kOpGetFirst : kOpStepFirst); st == 0; st = Op(l, keyed ? kOpGetNext : kOpStepNext)) {
    auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
    node->mkValue = ReadBtrieveColumn(l, column);
    LocalListAppend(&list, node);
  }
  ReturnToSaved(l);
  return list;
}

int InsertBtrieveRecord(BtrieveLink* l) {
  if (Guarded(l)) return 0;
  if (!WriteRecord(l, kOpInsert)) return 0;
  // The working record now equals the one in the file and dwRecord holds its position, so the link
  // can show it as current without reading it again.
  SaveRecord(l);
  l->wFlags |= kLinkCurrent;
  return 1;
}

int UpdateBtrieveRecord(BtrieveLink* l) {
  if (Guarded(l)) return 0;
  if (!(l->wFlags & kLinkCurrent)) {
    ShowMessage(kIdNoCurrentUpdate);
    return 0;
  }
  return Rewrite(l);
}

int StoreBtrieveRecord(BtrieveLink* l) {
  if (Guarded(l)) return 0;
  if (!(l->wFlags & kLinkCurrent)) return InsertBtrieveRecord(l);
  return Rewrite(l);
}

int DeleteBtrieveRecord(BtrieveLink* l) {
  if (Guarded(l)) return 0;
  if (!(l->wFlags & kLinkCurrent)) {
    ShowMessage(kIdNoCurrentDelete);
    return 0;
  }
  // The delete acts on the file's position, so the record shown is read first to put the position
  // there.
  int st = ReadSaved(l, 0);
  if (st == 0) st = Op(l, kOpDelete);
  if (st != 0) {
    ShowBtrieveError(st);
    RestoreRecord(l);
    return 0;
  }
  int next = Op(l, (l->wFlags & kLinkKeyed) ? kOpGetNext : kOpStepNext);
  // The saved record of l is still the deleted one here, which lets SameRecord find the other
  // links that show it. This must come before the load or clear of l below.
  for (BtrieveLink* other : std::vector<BtrieveLink*>(links))
    if (other != l && SameTable(l, other) && SameRecord(l, other)) ClearRecord(other, true);
  if (next == 0)
    LoadRecord(l, true);
  else
    ClearRecord(l, true);
  return 1;
}

int CloseBtrieveLink(BtrieveLink* l) {
  if (Guarded(l)) return 0;
  // Closing the file comes first, so when it fails the link is still whole and usable.
  if (int st = BtrCall(kOpClose, l->posBlock, nullptr, nullptr, nullptr, 0, 0)) {
    ShowBtrieveError(st);
    return 0;
  }
  // The link keeps its name and its place in links while its fields are reset. An attempt to open
  // the same name meanwhile finds the clearing flag and is refused without a message.
  ClearRecord(l, false);
  links.erase(std::find(links.begin(), links.end(), l));
  DatabaseLinkClosed(l);
  NameRemove(l->name.c_str(), NameKindLink);
  FreeLink(l);
  return 1;
}

void CloseAllBtrieveLinks() {
  std::vector<BtrieveLink*> all;
  // The list is emptied first, so lookups and key field changes during the loop find no link that
  // is about to be deleted.
  all.swap(links);
  bool ready = BtrieveReady();
  for (BtrieveLink* l : all) {
    // A close status is ignored here, unlike in CloseBtrieveLink, so one failure does not keep the
    // other links open. The fields keep their values.
    if (ready) CloseFile(l);
    DatabaseLinkClosed(l);
    NameRemove(l->name.c_str(), NameKindLink);
    FreeLink(l);
  }
  if (ready) {
    UnloadBtrieve();
    StopBtrieve();
  }
}

namespace {

BtrieveLink* B(void* l) { return static_cast<BtrieveLink*>(l); }
const BtrieveLink* B(const void* l) { return static_cast<const BtrieveLink*>(l); }

void Lists(const void* link, Moniker* columns, Moniker* reads, Moniker* writes) {
  *columns = B(link)->mkColumns;
  *reads = B(link)->mkReadFields;
  *writes = B(link)->mkWriteFields;
}

// The texts and lists in out still belong to the link and are good only while it is open. Of the
// flags only kLinkInexact is passed on, and the owner name is left out.
void Describe(const void* link, SavedDatabaseLink* out) {
  const BtrieveLink* l = B(link);
  *out = {};
  out->wKind = LinkKindBtrieve;
  out->pszName = l->name.c_str();
  out->pszDictionary = l->dictionary.c_str();
  out->pszTable = l->table.c_str();
  out->pszIndex = l->index.empty() ? nullptr : l->index.c_str();
  out->mkColumns = l->mkColumns;
  out->mkReadFields = l->mkReadFields;
  out->mkWriteFields = l->mkWriteFields;
  out->wFlags = l->wFlags & kLinkInexact;
}

// The entries are matched by position to the members of DatabaseLinkOps, so their order must
// follow that type.
const DatabaseLinkOps kOps = {
    LinkKindBtrieve,
    [](void* l) { return CloseBtrieveLink(B(l)); },
    [](void* l) { return GoTopBtrieveLink(B(l)); },
    [](void* l) { return GoBottomBtrieveLink(B(l)); },
    [](void* l) { return GoNextBtrieveLink(B(l)); },
    [](void* l) { return GoPreviousBtrieveLink(B(l)); },
    [](void* l, std::int32_t n) { return SkipBtrieveLink(B(l), n); },
    [](void* l) { return ClearBtrieveLink(B(l)); },
    [](void* l) { return DeleteBtrieveRecord(B(l)); },
    [](void* l) { return UpdateBtrieveRecord(B(l)); },
    [](void* l) { return InsertBtrieveRecord(B(l)); },
    [](void* l) { return StoreBtrieveRecord(B(l)); },
    [](void* l) { return SeekBtrieveLink(B(l)); },
    [](const void* l, Moniker f) { return IsKeyField(B(l), f); },
    Lists,
    [](void* l, const char* column) { return ListBtrieveColumn(B(l), column); },
    Describe,
    [](bool) { CloseAllBtrieveLinks(); },
};

}  // namespace

const DatabaseLinkOps* BtrieveLinkOps() { return &kOps; }

}  // namespace kw
