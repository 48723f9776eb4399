/*
 * Builds the rows that pair a Btrieve table's fields with form fields, and makes the table first
 * when it does not exist and the user agrees. CheckBtrieveTable opens the dictionary and either
 * lists the described fields or hands the form's column list to CreateFromForm, which turns it
 * into field definitions, one key and a record length. Whichever function opened or created the
 * dictionary closes it. Rows are added only after a successful describe or create, so a failure
 * leaves them empty. BtrieveIntlSort supplies the sort weights for a new string key.
 */
#include "links/btrieve/btrieve_create.h"

#include <algorithm>
#include <cstring>

#include "links/btrieve/btrieve_binding.h"
#include "links/btrieve/btrieve_table.h"
#include "model/app/field.h"
#include "model/app/form_columns.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace kw {
namespace {

using namespace btr;

constexpr StringId kIdCreateTable = 3407, kIdDuplicate = 3408;
// The key of a new table accepts equal values and may change in an update, since nothing ensures
// that the form's first column is unique.
constexpr std::uint16_t kNewKeyFlags = kKeyDuplicates | kKeyModifiable | kKeyExtendedType;
// One byte of the name is kept for the terminating zero.
constexpr std::size_t kNameChars = kFieldNameSize - 1;

// Weights of the codes 0x40-0xAF and 0xE0-0xEF; the others are the code
// itself, or the code + 1 for 0xB0-0xDF.
constexpr std::uint8_t kWeights40[0x70] = {
    0x40, 0x46, 0x49, 0x4C, 0x4F, 0x55, 0x58, 0x5A, 0x5C, 0x62, 0x64, 0x66, 0x68, 0x6A, 0x6D, 0x74,
    0x77, 0x79, 0x7B, 0x7E, 0x80, 0x86, 0x89, 0x8B, 0x8D, 0x90, 0x92, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9A, 0x41, 0x48, 0x4A, 0x4E, 0x50, 0x57, 0x59, 0x5B, 0x5D, 0x63, 0x65, 0x67, 0x69, 0x6B, 0x6F,
    0x76, 0x78, 0x7A, 0x7C, 0x7F, 0x81, 0x88, 0x8A, 0x8C, 0x8E, 0x91, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0x4D, 0x82, 0x52, 0x45, 0x42, 0x44, 0x93, 0x4B, 0x54, 0x51, 0x53, 0x5E, 0x61, 0x60, 0x47, 0x94,
    0x56, 0xA0, 0xA1, 0x73, 0x70, 0x72, 0x85, 0x84, 0x8F, 0x75, 0x87, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
    0x43, 0x5F, 0x71, 0x83, 0x6C, 0x6E, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};
constexpr std::uint8_t kWeightsE0[0x10] = {0xE1, 0x7D, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
                                          0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF};

// The field paired with the column named name (case ignored) in columns and fields.
Moniker PairedField(Moniker columns, Moniker fields, const char* name) {
  // The two chains are parallel: the nth field belongs to the nth column, so they advance together
  // and the walk ends with the shorter one. The first matching name wins, and 0 comes back both
  // for no match and for a column without a field.
  for (Moniker c = columns, f = fields; c && f;) {
    auto* cn = static_cast<MonikerItemNode*>(MonikerPtr(c));
    auto* fn = static_cast<MonikerItemNode*>(MonikerPtr(f));
    if (cn->mkItem && plat::TextCompareNoCase(static_cast<const char*>(MonikerPtr(cn->mkItem)), name) == 0)
      return fn->mkItem;
    c = cn->mkNext;
    f = fn->mkNext;
  }
  return 0;
}

// A field name from a form field's name: its letters and digits, upper case,
// OEM, made unique with DUPLICATEn.
std::string NewFieldName(Moniker field, const std::vector<FieldDef>& made) {
  // The limit counts only the characters kept, so "Net price" becomes NETPRICE.
  std::string name;
  for (const char* p = static_cast<const char*>(MonikerPtr(FieldGetName(field))); *p && name.size() < kNameChars; ++p)
    if (plat::IsCharAlphaNumeric(static_cast<unsigned char>(*p))) name += *p;
  plat::StrUpper(name.data());
  plat::AnsiToOemBuff(name.data(), name.data(), name.size());
  auto taken = [&](const std::string& n) {
    return std::any_of(made.begin(), made.end(), [&](const FieldDef& f) { return n == f.szName; });
  };
  // An empty or already used name is replaced as a whole by the numbered text, and n grows until
  // the result is not in made.
  for (int n = 1; name.empty() || taken(name); ++n) {
    char text[kFieldNameSize] = "";
    FormatString(kIdDuplicate, text, sizeof text, n);
    name = text;
  }
  return name;
}

// Lays the fields one after another in column order and creates a table with one key. A dictionary
// created here is also closed here; one passed in dict stays open for the caller. specs must hold
// at least one column, because the key is built on fields[0].
void CreateFromForm(bool haveDictionary, std::uint16_t dict, const std::string& folder, const std::string& table,
                    ColumnSpec* specs, std::vector<BtrieveColumnRow>* rows) {
  std::vector<FieldDef> fields;
  std::vector<Moniker> formFields;
  std::uint32_t offset = 0;
  for (ColumnSpec* c = specs; c; c = c->pNext) {
    FieldDef f{};
    switch (c->chType) {
      case 'N':
      case '$':
        f.wType = kTypeDecimal;
        // A packed decimal holds two digits per byte less a half byte for the sign, so n bytes
        // give 2n - 1 digits. Width 7 gives 7 / 2 + 1 = 4 bytes and 7 digits. The cap of 10 bytes
        // leaves 19 digits, and the decimals are cut to the digits there are.
        f.wSize = std::uint16_t(std::min(c->cchWidth / 2 + 1, 10));
        f.wDecimals = std::min<std::uint16_t>(c->cDecimals, std::uint16_t(2 * f.wSize - 1));
        break;
      case 'D':
        f.wType = kTypeDate;
        f.wSize = 4;
        break;
      case 'L':
        f.wType = kTypeLogical;
        f.wSize = 2;
        break;
      default:
        f.wType = kTypeString;
        f.wSize = std::max<std::uint16_t>(c->cchWidth, 1);
        break;
    }
    std::string name = NewFieldName(c->mkField, fields);
    std::memcpy(f.szName, name.data(), name.size());
    f.wOffset = std::uint16_t(offset);
    offset += f.wSize;
    // offset is 32 bits wide, so the sum cannot wrap before this test. Offsets and the record
    // length go into 16-bit members, which end at 65535.
    if (offset > 0xFFFF) {
      ShowBtrieveError(kStatusInvalidRecordLength);
      return;
    }
    fields.push_back(f);
    formFields.push_back(c->mkField);
  }
  // The zeros make this key 0 on field 0, the form's first column.
  KeySegment key{0, 0, 0, kNewKeyFlags};
  std::vector<std::uint8_t> sequence;
  if (Intl().szLanguageDll[0] && fields[0].wType == kTypeString) {
    key.wFlags |= kKeyAltSequence;
    sequence.assign(BtrieveIntlSort(), BtrieveIntlSort() + kAltSequenceSize);
  }
  if (!haveDictionary) {
    if (int st = BtrCreateDictionary(folder.c_str(), &dict)) {
      ShowBtrieveError(st);
      return;
    }
  }
  // props only points at fields, key and sequence, so these locals must live until BtrCreateTable
  // returns.
  TableProperties props{};
  std::memcpy(props.szTable, table.data(), std::min(table.size(), kTableNameSize - 1));
  props.wCreateLength = std::uint16_t(offset);
  props.dwRecordLength = offset;
  props.cFields = std::uint16_t(fields.size());
  props.hFields = fields.data();
  props.cKeySegments = 1;
  props.hKeySegments = &key;
  props.hAltSequence = sequence.empty() ? nullptr : sequence.data();
  int st = BtrCreateTable(dict, &props);
  if (!haveDictionary) BtrCloseDictionary(dict);
  if (st != 0) {
    ShowBtrieveError(st);
    return;
  }
  // The new definitions hold OEM names while the rows carry ANSI. The form field a column was made
  // from becomes both its read field and its write field.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string name = fields[i].szName;
    plat::OemToAnsiBuff(name.data(), name.data(), name.size());
    rows->push_back({name, formFields[i], formFields[i]});
  }
}

}  // namespace

// Filled on the first call; the nonzero mark in sequence[0] shows that this has been done. Callers
// share the static array and must not free it.
const std::uint8_t* BtrieveIntlSort() {
  static std::uint8_t sequence[kAltSequenceSize];
  if (!sequence[0]) {
    sequence[0] = kAltSequenceMark;
    std::memcpy(sequence + 1, "INTERNTL", 8);
    std::uint8_t* w = sequence + 9;
    for (int c = 0; c < 256; ++c) {
      if (c >= 0x40 && c < 0xB0) w[c] = kWeights40[c - 0x40];
      else if (c >= 0xB0 && c < 0xE0) w[c] = std::uint8_t(c + 1);
      else if (c >= 0xE0 && c < 0xF0) w[c] = kWeightsE0[c - 0xE0];
      else w[c] = std::uint8_t(c);
    }
  }
  return sequence;
}

void CheckBtrieveTable(const char* dictionary, const char* table, Moniker columns, Moniker readFields,
                       Moniker writeFields, Moniker form, std::vector<BtrieveColumnRow>* rows) {
  rows->clear();
  if (!StartBtrieve()) return;
  std::string folder = BtrieveName(dictionary), name = BtrieveName(table);
  std::uint16_t dict = 0;
  int st = BtrOpenDictionary(folder.c_str(), &dict);
  // File-not-found is no failure here: it means there is no dictionary yet, and the missing table
  // that follows from it leads to the same offer.
  if (st != 0 && st != kStatusFileNotFound) {
    ShowBtrieveError(st);
    return;
  }
  bool haveDictionary = st == 0;
  BtrieveTable t;
  st = haveDictionary ? DescribeBtrieveTable(dict, folder.c_str(), name.c_str(), &t) : kStatusFileNotFound;
  if (st == 0) {
    for (const FieldDef& f : t.fields)
      rows->push_back({f.szName, PairedField(columns, readFields, f.szName), PairedField(columns, writeFields, f.szName)});
  } else if (st != kStatusFileNotFound) {
    ShowBtrieveError(st);
  } else if (ColumnSpec* specs = form ? FormColumnList(form) : nullptr) {
    std::string shown = table ? table : "";
    plat::StrUpper(shown.data());
    // Cancel is the default button, so a plain Enter creates nothing.
    if (AskMessage(kIdCreateTable, plat::kBoxOkCancel | plat::kBoxIconExclamation | plat::kBoxDefButton2,
                   shown.c_str()) == plat::kIdOk)
      CreateFromForm(haveDictionary, dict, folder, name, specs, rows);
    FormColumnListFree(specs);
  }
  if (haveDictionary) BtrCloseDictionary(dict);
}

}  // namespace kw
