// Record buffers and the fields in them: the checks every field export makes
// (record handle, its table handle, field number, value kind), reading and
// writing single fields, copying buffers between tables of compatible
// structures, and copying the current record into a buffer.
#pragma once

#include <cstdint>

#include "engine/field_codec.h"
#include "engine/table_layout.h"

namespace bv {

// The buffer of a record handle whose table handle is valid (Current() is
// loaded from it), or null with 104 or 76 stored.
std::uint8_t* RecordCheck(int record);
// The buffer and field of a field export: null with 104, 76 or 75 stored.
std::uint8_t* FieldCheck(int record, int field, std::uint16_t* type);

void RecordBufferOpenFor(int table, std::int16_t* record);
void RecordBufferCloseHandle(int record);
void RecordBufferEmpty(int record);
void RecordBufferCopy(int from, int to);
// The current record of the table handle's order into the buffer.
void RecordGet(int table, int record);

// Structures of two tables: 0 identical, 1 compatible (each field converts), -1 not.
// Fields of one type group convert; a field of class 8 only into a field of
// its width (by byte copy); classes without a converter only into their own type.
int StructuresCompatible(const HeaderImage& a, const HeaderImage& b);
// Copies a record of structure `from` into one of structure `to` field by
// field: 0, or 31 when a number does not fit its target field (out of its
// range, or not integral for an integer), and then dst is left as it may be.
// Texts are cut to the target's width.
int ConvertRecord(const HeaderImage& from, const std::uint8_t* src, const HeaderImage& to, std::uint8_t* dst);

}  // namespace bv
