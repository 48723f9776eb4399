// Tables and handles over files in memory for the tests of navigation,
// searches, record writes and secondary indexes: tables made as table
// creation makes them (keyed ones get their B-tree), handles that are slots
// with their own cursor and adjust procedure, and the re-finding the
// operation runner does before each operation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/record_write.h"
#include "engine/table_handle.h"
#include "tests/engine/mem_files.h"

namespace bvtest {

// The seed of a model-checked random sequence: base, moved on by the number
// in KW_MODEL_SEED when it is set, so that runs by hand try other sequences.
unsigned ModelSeed(unsigned base);

struct FieldDef {
  const char* name;
  const char* type;
};

class IndexFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new table, written and closed; keyFields > 0 makes it keyed.
  bv::TableHeader* MakeTable(const char* path, std::vector<FieldDef> fields, int keyFields, int blockFactor = 0);
  // A plain handle on the table: its slot index.
  int Open(bv::TableHeader* h);
  void Close(int slot);
  bv::TableCursor* C(int slot) const;
  bv::WriteHandle W(int slot) const;
  // What the operation runner does first: a handle marked for re-finding
  // finds its record again (0, or 50 when it is gone).
  int Refound(int slot);
  // The record at the handle's cursor as bytes, "" at the end.
  std::string Current(int slot);

  // Records of the fields given, each value placed into its field.
  std::string Rec(bv::TableHeader* h, std::vector<std::string> values) const;
  static const std::uint8_t* U(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

  int cacheBuffers = 64;
  int sortId = 0;
  ScopedMemFs mem;
};

}  // namespace bvtest
