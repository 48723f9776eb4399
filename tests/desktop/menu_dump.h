// Menus and accelerator tables as text, so tests compare them with what the
// program must offer: one line per item, two blanks per level; a command as
// "<text> = <id>", a popup as "<text> >", a separator as "-"; a tab in a text
// shows as "\t". With states, " [grayed]" and " [checked]" follow.
#pragma once

#include <string>

#include <windows.h>

namespace kwgui {

std::string DumpMenu(HMENU menu, bool withStates);

// One line per entry, sorted: "Ctrl+F8 = 14", "Shift+Del = 11", "F1 = 101".
std::string DumpAccelerators(HACCEL table);

}  // namespace kwgui
