// The column values of a Btrieve record: the bytes of each Btrieve data type
// read as the program's value text and written from it. Texts are ANSI with
// '.' as the decimal point; the record holds OEM text. The field must lie
// inside the record (the table description checks it).
#pragma once

#include <cstdint>
#include <string>

#include "links/btrieve/btrieve_abi.h"

namespace kw {

// The text of field f in record ("" for the types without one).
std::string BtrieveColumnText(const btr::FieldDef& f, const std::uint8_t* record);

// Stores text into field f of record. False, with the record untouched, when
// the value does not fit an integer, unsigned or float field.
bool BtrieveColumnStore(const btr::FieldDef& f, std::uint8_t* record, const char* text);

}  // namespace kw
