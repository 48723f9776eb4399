/*
 * Reads a comma-separated layout into field descriptions in the same order, taking blanks between
 * words as they come; a width or decimals left out stays 0.
 */
#include "tests/links/dbase/field_list.h"

#include <cstring>
#include <sstream>

namespace dbtest {

std::vector<kw::DbfFieldDesc> Fields(const std::string& layout) {
  std::vector<kw::DbfFieldDesc> out;
  std::stringstream all(layout);
  std::string one;
  while (std::getline(all, one, ',')) {
    std::stringstream in(one);
    std::string name, type;
    int width = 0, decimals = 0;
    in >> name >> type >> width >> decimals;
    kw::DbfFieldDesc d{};
    std::strncpy(d.name, name.c_str(), 10);
    // With no type given, the field is a character field.
    d.type = type.empty() ? 'C' : type[0];
    d.width = static_cast<std::uint16_t>(width);
    d.decimals = static_cast<std::uint16_t>(decimals);
    out.push_back(d);
  }
  return out;
}

}  // namespace dbtest
