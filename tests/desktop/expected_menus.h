// The menus and accelerator tables KANDEL must carry, in the form of
// menu_dump.h, written out item by item.
#pragma once

namespace kwgui {

// The literals join into one string, so a missing "\n" would run two items together. A line ending
// in " >" opens a popup and two spaces indent its items. The doubled backslash puts a backslash
// and a t in the text, not a tab character.
inline constexpr const char kExpectedDFFORM[] =
    "&File >\n"
    "  New = 1\n"
    "  Open... = 2\n"
    "  Resume = 9\n"
    "  Save = 3\n"
    "  Save As... = 4\n"
    "  -\n"
    "  Print Form = 20\n"
    "  Print All = 6\n"
    "  -\n"
    "  Exit = 8\n"
    "&Edit >\n"
    "  &Undo\\tAlt+Bksp = 10\n"
    "  -\n"
    "  Cu&t\\tShift+Del = 11\n"
    "  &Copy\\tCtrl+Ins = 12\n"
    "  &Paste\\tShift+Ins = 13\n"
    "  -\n"
    "  C&lear All = 5\n"
    "For&m >\n"
    "  Select... = 17\n"
    "  Clear = 18\n"
    "Fiel&d >\n"
    "  Find... = 21\n"
    "  Calculate = 22\n"
    "  Show Tree = 23\n"
    "&View >\n"
    "  Screen = 78\n"
    "  Printer = 79\n"
    "&Tools >\n"
    "  Form = 25\n"
    "  Tree = 26\n"
    "  Stack = 24\n"
    "  Links... = 71\n"
    "&Help >\n"
    "  Index = 118\n"
    "  Commands = 102\n"
    "  Procedures = 103\n"
    "  Form Tool = 104\n"
    "  Tree Tool = 105\n"
    "  Stack Tool = 106\n"
    "  Links Tool = 107\n"
    "  Using Help = 108\n"
    "  -\n"
    "  About... = 7\n";

// No line ends in " >", so these four are commands on the bar itself. Expand 29 and Reduce 28 are
// also the ids in the DFTREE View popup.
inline constexpr const char kExpectedDFSHOW[] =
    "&Close = 27\n"
    "&Expand = 29\n"
    "&Reduce = 28\n"
    "&Help = 101\n";

// Conclusion... occurs twice, as 40 under Objects and 38 under Properties, so the id tells the
// commands apart, not the text.
inline constexpr const char kExpectedDFTREE[] =
    "&Tree >\n"
    "  Select... = 30\n"
    "  Find... = 76\n"
    "  -\n"
    "  Print = 67\n"
    "  Print All = 68\n"
    "  -\n"
    "  Close Tool = 31\n"
    "&Edit >\n"
    "  Undo = 32\n"
    "  -\n"
    "  Cut = 33\n"
    "  Copy = 34\n"
    "  Paste = 35\n"
    "  C&lear\\tDel = 36\n"
    "&Objects >\n"
    "  Branch... = 39\n"
    "  Conclusion... = 40\n"
    "&Properties >\n"
    "  Field... = 73\n"
    "  Condition... = 37\n"
    "  Conclusion... = 38\n"
    "  Name... = 72\n"
    "&View >\n"
    "  &Expand\\tCtrl+Home = 29\n"
    "  &Reduce\\tCtrl+End = 28\n"
    "&Help >\n"
    "  Index = 118\n"
    "  Commands = 109\n"
    "  Procedures = 110\n"
    "  Expressions = 111\n"
    "  Operators = 112\n"
    "  @Functions = 113\n";

// Undo to Paste are 61 to 64 here but 10 to 13 in DFFORM: the four menus with an Edit popup each
// have their own ids for it, while Index stays 118.
inline constexpr const char kExpectedDFSTACK[] =
    "&Stack >\n"
    "  Close Tool = 60\n"
    "&Edit >\n"
    "  Undo = 61\n"
    "  -\n"
    "  Cut = 62\n"
    "  Copy = 63\n"
    "  Paste = 64\n"
    "&Objects >\n"
    "  Form... = 66\n"
    "&Properties >\n"
    "  Title... = 65\n"
    "&Help >\n"
    "  Index = 118\n"
    "  Commands = 114\n"
    "  Procedures = 115\n";

// Screen, Printer, Tree, Stack and Links... keep their DFFORM ids. Field... is 57 as an object but
// 74 as a property.
inline constexpr const char kExpectedDFLAYOUT[] =
    "For&m >\n"
    "  New = 41\n"
    "  Select... = 43\n"
    "  Find... = 75\n"
    "  -\n"
    "  Close Tool = 42\n"
    "&Edit >\n"
    "  Undo = 44\n"
    "  -\n"
    "  Cut = 45\n"
    "  Copy = 46\n"
    "  Paste = 47\n"
    "&Objects >\n"
    "  Field... = 57\n"
    "  Text... = 58\n"
    "  Filled Rectangle = 70\n"
    "  Rounded Rectangle = 80\n"
    "  Line = 81\n"
    "  -\n"
    "  Graphic... = 59\n"
    "&Properties >\n"
    "  &Repeat\\tF4 = 69\n"
    "  -\n"
    "  Field Type... = 52\n"
    "  Alignment... = 53\n"
    "  Label Font... = 54\n"
    "  Borders... = 55\n"
    "  Line Width... = 82\n"
    "  Fill Pattern... = 83\n"
    "  Protection... = 56\n"
    "  -\n"
    "  Field... = 74\n"
    "  Name/Text... = 48\n"
    "  Help... = 49\n"
    "&View >\n"
    "  Screen = 78\n"
    "  Printer = 79\n"
    "&Tools >\n"
    "  Tree = 26\n"
    "  Stack = 24\n"
    "  Links... = 71\n"
    "&Help >\n"
    "  Index = 118\n"
    "  Commands = 116\n"
    "  Procedures = 117\n";

// Sorted as DumpAccelerators sorts them.
inline constexpr const char kExpectedAccelDFFORM[] =
    "Ctrl+F4 = 16\n"
    "Ctrl+F7 = 15\n"
    "Ctrl+F8 = 14\n"
    "Ctrl+Ins = 12\n"
    "F1 = 101\n"
    "Shift+Del = 11\n"
    "Shift+Ins = 13\n";

// The order follows the key text, not the id: Ctrl+End = 28 comes first, Ctrl+Home = 29 after
// Ctrl+F8.
inline constexpr const char kExpectedAccelDFSHOW[] =
    "Ctrl+End = 28\n"
    "Ctrl+F4 = 16\n"
    "Ctrl+F7 = 15\n"
    "Ctrl+F8 = 14\n"
    "Ctrl+Home = 29\n"
    "F1 = 101\n";

// The DFTREE menu text shows no keys for Cut, Copy and Paste, but this table binds them to 33, 34
// and 35.
inline constexpr const char kExpectedAccelDFTREE[] =
    "Ctrl+End = 28\n"
    "Ctrl+F4 = 16\n"
    "Ctrl+F7 = 15\n"
    "Ctrl+F8 = 14\n"
    "Ctrl+Home = 29\n"
    "Ctrl+Ins = 34\n"
    "Del = 36\n"
    "F1 = 101\n"
    "Shift+Del = 33\n"
    "Shift+Ins = 35\n";

// The same seven keys as DFFORM; only the clipboard ids differ, 62 to 64 in place of 11 to 13.
inline constexpr const char kExpectedAccelDFSTACK[] =
    "Ctrl+F4 = 16\n"
    "Ctrl+F7 = 15\n"
    "Ctrl+F8 = 14\n"
    "Ctrl+Ins = 63\n"
    "F1 = 101\n"
    "Shift+Del = 62\n"
    "Shift+Ins = 64\n";

// F4 = 69 is the key the Repeat item names in its menu text, so the two strings must change
// together.
inline constexpr const char kExpectedAccelDFLAYOUT[] =
    "Ctrl+F4 = 16\n"
    "Ctrl+F7 = 15\n"
    "Ctrl+F8 = 14\n"
    "Ctrl+Ins = 46\n"
    "F1 = 101\n"
    "F4 = 69\n"
    "Shift+Del = 45\n"
    "Shift+Ins = 47\n";

struct ExpectedMode {
  const char* name;
  // Menu and table are both plain text pointers, so swapping them in a row would still compile.
  const char* menu;
  const char* accelerators;
};

// The length comes from the rows, so a new mode needs its strings and one row here.
inline constexpr ExpectedMode kExpectedModes[] = {
    {"DFFORM", kExpectedDFFORM, kExpectedAccelDFFORM},
    {"DFSHOW", kExpectedDFSHOW, kExpectedAccelDFSHOW},
    {"DFTREE", kExpectedDFTREE, kExpectedAccelDFTREE},
    {"DFSTACK", kExpectedDFSTACK, kExpectedAccelDFSTACK},
    {"DFLAYOUT", kExpectedDFLAYOUT, kExpectedAccelDFLAYOUT},
};

}  // namespace kwgui
