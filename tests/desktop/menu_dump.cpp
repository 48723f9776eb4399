/*
 * Turns menus and accelerator tables into plain text that tests can compare. A menu is walked
 * depth first in display order, with each popup's line followed by its items one level deeper, all
 * appended to one string. Accelerators are collected as separate lines and sorted before joining,
 * so their order in the table does not matter. An empty menu or table gives an empty string.
 */
#include "tests/desktop/menu_dump.h"

#include <algorithm>
#include <vector>

namespace kwgui {
namespace {

void DumpLevel(HMENU menu, int depth, bool withStates, std::string* out) {
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    // Built anew for each item because the call overwrites cch with the text's length; reusing it
    // would cut the next text short.
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    // TRUE makes i a position, not an id, so popups and separators are reached too.
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) {
      *out += "?\n";
      continue;
    }
    std::string line(2 * depth, ' ');
    if (info.fType & MFT_SEPARATOR) {
      line += "-";
    } else {
      for (const char* p = text; *p; ++p) line += *p == '\t' ? std::string("\\t") : std::string(1, *p);
      line += info.hSubMenu ? " >" : " = " + std::to_string(info.wID);
      if (withStates && (info.fState & MFS_GRAYED)) line += " [grayed]";
      if (withStates && (info.fState & MFS_CHECKED)) line += " [checked]";
    }
    *out += line + "\n";
    if (info.hSubMenu) DumpLevel(info.hSubMenu, depth + 1, withStates, out);
  }
}

std::string KeyName(WORD key) {
  switch (key) {
    case VK_DELETE: return "Del";
    case VK_INSERT: return "Ins";
    case VK_HOME: return "Home";
    case VK_END: return "End";
    case VK_BACK: return "Bksp";
    default:
      // VK_F8 is seven above VK_F1, which gives "F8". Keys without a name here show their number,
      // such as "VK65".
      if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
      return "VK" + std::to_string(key);
  }
}

}  // namespace

std::string DumpMenu(HMENU menu, bool withStates) {
  std::string out;
  if (menu) DumpLevel(menu, 0, withStates, &out);
  return out;
}

std::string DumpAccelerators(HACCEL table) {
  // Without a buffer the call only returns the number of entries.
  int n = CopyAcceleratorTableA(table, nullptr, 0);
  std::vector<ACCEL> entries(static_cast<std::size_t>(std::max(n, 0)));
  if (n > 0) CopyAcceleratorTableA(table, entries.data(), n);
  std::vector<std::string> lines;
  for (const ACCEL& a : entries) {
    std::string line;
    if (a.fVirt & FCONTROL) line += "Ctrl+";
    if (a.fVirt & FSHIFT) line += "Shift+";
    if (a.fVirt & FALT) line += "Alt+";
    // Without FVIRTKEY the key is a character code and is shown in quotes.
    line += (a.fVirt & FVIRTKEY) ? KeyName(a.key) : "'" + std::string(1, static_cast<char>(a.key)) + "'";
    line += " = " + std::to_string(a.cmd);
    lines.push_back(line);
  }
  // Sorted as text, so "F10 = 5" comes before "F2 = 9".
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace kwgui
