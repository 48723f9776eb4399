// Shared set-up of the dBASE-file library's tests: the model's test Env (boxes
// recorded), the library initialised as the links initialise it, a scratch
// folder, and helpers that make data files and read back what is on disk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/dbase/dbf_file.h"
#include "tests/links/dbase/field_list.h"
#include "tests/model/model_fixture.h"

namespace dbtest {

class DbaseTest : public kwtest::LockedModelTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates (replacing) dir + name with the fields and leaves it open and current.
  kw::Slot Create(const std::string& name, const std::string& layout);
  // Appends one record whose fields take the texts in order (numbers right-aligned,
  // memos as memo texts).
  void Append(const std::vector<std::string>& values);
  // The ids of the boxes shown since the last call, and forgets them.
  std::vector<unsigned> Boxes();
  // The current record's field as text (trailing blanks kept).
  std::string Field(const char* name);
  std::string Path(const std::string& name) const { return dir + name; }

  std::string dir;
  long usageBefore = 0;
};

}  // namespace dbtest
