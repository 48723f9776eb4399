// How the GUI tests talk to KANDEL's test build (kandel_probe): the test build
// is KANDEL itself plus one hidden window of class kProbeClass that answers
// requests from inside the program, where the menus and the shell's state can
// be read (another process cannot read a window's menu under Wine).
//
// A request is a WM_COPYDATA to the probe window with dwData kProbeRequest,
// wParam the window that gets the reply, and the request text. The probe
// returns at once and runs the request from its own message queue, so a
// request may show a message box that the test answers meanwhile; the reply
// comes back as a WM_COPYDATA with dwData kProbeReply.
//
// Requests:
//   "menu"              the main window's current menu bar with item states
//   "popup <n>"         opens popup n of the bar as the user would (the
//                       enable tests run), then "menu"
//   "mode <n>"          switches to interface mode n; "ok"
//   "accel"             the current accelerator table
//   "sysmenu"           the Scratchpad's system menu
//   "name <kind> <text>" "found" when the name table holds text of that kind
//   "state"             "home=<folder>\ncwd=<current folder>\ncell=<cx>x<cy>\n
//                       help=<id of the last menu item selected>\n"
//   "memory"            "local=<local heap usage>\nmoniker=<moniker heap usage>\n
//                       above=<moniker usage above the empty application's>\n"
//   "value <field name>" "=<the value as General text>", "blank" or "no field"
//   "pickfield <mode>"  runs the field-name picker in that mode: "chosen <name>" or "none"
//   "pickfunction"      runs the @function picker: "chosen @<name>[ paste]" or "none"
//   "modified"          "yes" when the application is marked modified, else "no"
//   "message <id>"      ShowMessage(id); the button pressed
//   "ask <id> <style>"  AskMessage(id, style); the button pressed
//   "internal <m> <l>"  InternalError(m, l): no reply, the program ends
#pragma once

namespace kwgui {

inline constexpr const char kProbeClass[] = "KandelwickTestProbe";
inline constexpr unsigned long kProbeRequest = 0x4B575251;  // "KWRQ"
inline constexpr unsigned long kProbeReply = 0x4B575250;    // "KWRP"

}  // namespace kwgui
