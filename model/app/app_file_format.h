// The application file (.KWD): the numbers of its layout, shared by the reader
// and the writer. All integers are little-endian; a string is a u16 byte count
// and its characters, without terminator and without NUL inside. Every record
// is {u16 type, u32 body length, body}; the file is the header record, any
// number of other records, and the end record {17, 0}.
//
// Positions and sizes are in dialog units: x and widths are cells * 4, y and
// heights cells * 8. Forms, fields and fonts are referred to by their 1-based
// number in the tables of records 3, 4 and 5; 0 means none where allowed.
#pragma once

#include <cstdint>

namespace kw {

enum AppFileRecordType : std::uint16_t {
  kRecHeader = 1,          // u16 magic, u16 version
  kRecIgnoreRemote = 2,    // u8 flag
  kRecForms = 3,           // u16 count, count short strings (stack order)
  kRecFields = 4,          // u16 count, count short strings
  kRecFonts = 5,           // u16 count, count x {short face, u16 points, u8 style}
  kRecFormHeader = 6,      // u16 form index, u16 width, u16 height
  kRecFieldPlacement = 7,  // u16 field index, rectangle, attributes
  kRecText = 8,            // long string, rectangle, attributes
  kRecPicture = 9,         // rectangle, picture sub-records, u16 0, attributes
  kRecBox = 10,            // rectangle, u8 fill pattern, attributes
  kRecTree = 11,           // u16 goal field index, nodes in post-order, u8 0
  kRecHelp = 12,           // u16 field index, long string
  kRecValue = 13,          // u16 field index, u8 source kind, constant
  kRecOldDbase = 14,       // read only
  kRecOldDde = 15,         // read only
  kRecOldAscii = 16,       // read only
  kRecEnd = 17,            // u32 length 0
  kRecValueList = 18,      // u16 field index, u16 count, count constants
  kRecDbase = 19,
  kRecBrelvan = 20,
  kRecAscii = 21,
  kRecDde = 22,
  kRecRoundBox = 23,       // as the box
  kRecLine = 24,           // u16 x1, y1, x2, y2, attributes
  kRecBtrieve = 25,
};

constexpr std::uint16_t kAppFileMagic = 0xA419;
constexpr std::uint16_t kAppFileVersion = 8;  // written; read up to this
// Files below this version store an Otherwise condition as the text Otherwise.
constexpr std::uint16_t kAppFileOtherwiseVersion = 7;
constexpr std::uint32_t kAppFileHeaderLength = 4;

// Short strings (names) hold at most this many characters.
constexpr std::uint32_t kAppFileShortMax = 254;

// Scale between dialog units in the file and cells in memory.
constexpr unsigned kAppFileXScale = 4;
constexpr unsigned kAppFileYScale = 8;

// Attribute list codes of the object records.
enum AppFileAttribute : std::uint8_t {
  kAttrNoLabel = 1,         // Display Field Name off
  kAttrNoOverride = 2,
  kAttrNoTreeDisplay = 3,
  kAttrBorder = 4,          // u8: border sides (15 Outline)
  kAttrAlignment = 5,       // u8: 0-3
  kAttrEnd = 6,
  kAttrGeneral = 7,
  kAttrFixed = 8,           // u8 places
  kAttrPercent = 9,         // u8 places
  kAttrFinancial = 10,      // u8 places
  kAttrCurrency = 11,       // u8 places
  kAttrDateTime = 12,       // u8 date format
  kAttrSelectionList = 13,
  kAttrCheckBoxes = 14,
  kAttrTrueFalse = 15,
  kAttrButton = 16,
  kAttrFont = 17,           // u16 font index
  kAttrScrolling = 18,
  kAttrPicture = 19,        // long string: the picture
  kAttrLineStyle = 20,      // u8
};

// Picture sub-records of record 9: {u16 tag, u32 length, body}, ended by tag 0.
enum AppFilePictureTag : std::uint16_t {
  kPictureTagEnd = 0,
  kPictureTagBitmap = 1,    // short string file name
  kPictureTagMetafile = 2,  // short string file name, u16 mapping mode
};

// Constants in value records, value lists and expressions: u8 code, body.
enum AppFileConstant : std::uint8_t {
  kConstNumber = 26,     // short string: General text, '.' as decimal point
  kConstText = 27,       // long string
  kConstLogical = 28,    // u8: 0 No, 1 Yes
  kConstError = 29,      // u8: 4 NA, 8 ERR
  kConstOtherwise = 37,  // no body
};
constexpr std::uint8_t kConstErrorNA = 4;
constexpr std::uint8_t kConstErrorERR = 8;

// Tree node flags: bits 0-3 the kind, then whether a first child and a next
// sibling come before the node in the post-order.
enum AppFileNodeFlag : std::uint8_t {
  kNodeKindMask = 0x0F,
  kNodeHasChild = 0x40,
  kNodeHasSibling = 0x80,
};
enum AppFileNodeKind : std::uint8_t {
  kNodeBranch = 1,
  kNodeConclusion = 2,
  kNodePlaceholder = 3,
};
// Pending subtrees the reader holds while it rebuilds a tree, and the most
// levels of a tree it follows (its tree functions recurse once per level).
constexpr int kAppFileNodeStack = 256;
constexpr int kAppFileTreeDepthMax = 1000;

// Source kinds of a field value (record 13).
enum AppFileValueSource : std::uint8_t {
  kSourceUser = 0,
  kSourceConcluded = 1,
  kSourceLink = 2,
  kSourceTree = 3,
};

// ASCII link modes in the file (0-2) and in memory (289-291).
constexpr std::uint16_t kAsciiModeBase = 289;

// What ends a read or a write: the reader's codes 1-5, the writer's 1.
enum AppFileCode : int {
  kAppFileOk = 0,
  kAppFileBadHeader = 1,    // 2450 (reader); any write failure (writer)
  kAppFileTooNew = 2,       // 2451
  kAppFileInconsistent = 3, // 2452
  kAppFileReadError = 4,    // 2453
  kAppFileLimit = 5,        // 2454
};
constexpr int kAppFileWriteFailed = 1;

// The messages, each formatted with the document name.
constexpr unsigned kMsgNotAnApplication = 2450;
constexpr unsigned kMsgNeedNewerVersion = 2451;
constexpr unsigned kMsgInconsistentData = 2452;
constexpr unsigned kMsgDiskReadError = 2453;
constexpr unsigned kMsgFundamentalLimit = 2454;
constexpr unsigned kMsgDiskWriteError = 2475;
// What the writer refuses to save, each with the document name and the name
// of what it refuses: a name too long, a form too large, a tree too large,
// and anything else a file cannot hold.
constexpr unsigned kMsgSaveNameTooLong = 2476;
constexpr unsigned kMsgSaveFormTooLarge = 2477;
constexpr unsigned kMsgSaveTreeTooLarge = 2478;
constexpr unsigned kMsgSaveCannotHold = 2479;

// The message of a reader code 1-5.
constexpr unsigned AppFileReadMessage(int code) { return kMsgNotAnApplication + code - 1; }

}  // namespace kw
