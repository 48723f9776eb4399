// The application file writer: the numbering of forms, fields and fonts, the
// records in their fixed order, and the refusal of anything the reader
// could not read back, with a message that names it (2476-2479); 2475 is
// kept for the file's own failures.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "model/app/app_file.h"
#include "model/app/app_file_format.h"
#include "model/app/app_file_links.h"
#include "model/app/app_file_stream.h"
#include "model/formula/bytecode.h"
#include "model/values/circular_list.h"
#include "model/app/field.h"
#include "model/core/file_open.h"
#include "model/app/form.h"
#include "model/app/form_desktop.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "model/values/value_text.h"
#include "platform/charset.h"

namespace kw {

namespace {

constexpr int kWriterModule = 16;

// What the writer will not save: the message, and the name it shows.
struct Refusal {
  // 0 stands for no refusal; AppFileWrite tests it to choose its message.
  unsigned message;
  std::string name;
};

[[noreturn]] void Refuse(unsigned message, const std::string& name) { throw Refusal{message, name}; }

// A null handle gives empty text. The pointer leads into the handle's block, so callers copy the
// text into a std::string at once.
const char* MonikerText(Moniker s) { return s ? static_cast<const char*>(MonikerPtr(s)) : ""; }

// One save of the whole model. Records name forms, fields and fonts by number, so Run gives out
// the numbers before it writes any record. owner_ is set before the records of a form, field or
// link, so that a refusal deep inside can name what was being written.
class Writer {
 public:
  explicit Writer(AppFileOutput& out) : out_(out) {}
  void Run();

 private:
  // Opens a record: a u16 type, then a u32 length written as 0 for now. The result is the offset
  // of that length, which the caller hands to Finish once the body is written.
  std::uint64_t Begin(std::uint16_t type) {
    out_.U16(type);
    const std::uint64_t at = out_.Position();
    out_.U32(0);
    return at;
  }
  // The length counts the body without its own 4 bytes. With the length at 102 and the output now
  // at 116, it is 116 - 102 - 4 = 10.
  void Finish(std::uint64_t at) { out_.PatchU32(at, static_cast<std::uint32_t>(out_.Position() - at - 4)); }
  void Name(const std::string& s) {
    if (s.size() > kAppFileShortMax) Refuse(kMsgSaveNameTooLong, s);
    out_.String(s.data(), s.size());
  }
  void Long(const std::string& s) { out_.String(s.data(), s.size()); }
  void Scaled(unsigned cells, unsigned scale) {
    const unsigned long v = static_cast<unsigned long>(cells) * scale;
    // Tested before the cast to 16 bits, which would otherwise wrap: 65535 still passes, 65536 is
    // refused.
    if (v > 0xFFFF) Refuse(kMsgSaveFormTooLarge, owner_);
    out_.U16(static_cast<std::uint16_t>(v));
  }
  // The save index of a field that must be there.
  std::uint16_t SavedField(Moniker field) {
    // Numbers start at 1, so 0 marks a field that Numbering left out. Writing it would turn a
    // reference to an unsaved field into no field at all.
    const std::uint16_t index = field ? FieldPtr(field)->wSaveIndex : 0;
    if (!index) Refuse(kMsgSaveCannotHold, owner_);
    return index;
  }
  // 0 for no field.
  std::uint16_t OptionalField(Moniker field) { return field ? SavedField(field) : 0; }

  void Numbering();
  void Tables();
  void Form(Moniker form);
  void Rect(Moniker obj);
  void Border(Moniker obj);
  void LineStyle(Moniker obj);
  void Alignment(Moniker obj);
  void Font(Moniker obj);
  void Placement(Moniker obj);
  void Text(Moniker obj);
  void Picture(Moniker obj);
  void Box(Moniker obj, bool rounded);
  void Line(Moniker obj);
  void FieldRecords(Moniker field);
  void Tree(Moniker field);
  void Node(Moniker node, bool root);
  void Constant(Moniker v);
  void Expression(Moniker chain);
  void Links();

  AppFileOutput& out_;
  std::string owner_;           // the form, field or link being written
  std::vector<Moniker> forms_;  // stack order
  // Tested for null before each use; without it the font table has a count of 0.
  const FormFontOps* fonts_ = FormFonts();
};

// Forms, fields and fonts each get their own series from 1, in the order in which Tables writes
// their names. A number n therefore means the nth name of its table, and the two walks must stay
// alike.
void Writer::Numbering() {
  std::uint16_t n = 0;
  for (Moniker node = MonikerListFirst(&mkFormOrder); node; node = MonikerListNext(&mkFormOrder, node)) {
    Moniker form = static_cast<MonikerItemNode*>(MonikerPtr(node))->mkItem;
    FormPtr(form)->wSaveIndex = ++n;
    forms_.push_back(form);
  }
  // The fields in use are saved, and with them every field that the root
  // condition of a saved tree names: a root's condition is never tested, so
  // nothing else may use those.
  std::set<Moniker> saved;
  // Trees whose root condition is still to be searched. The order of the search does not matter,
  // as numbers are given out only after it ends.
  std::vector<Moniker> roots;
  auto save = [&](Moniker f) {
    // A field already in the set adds no root again, so conditions that name each other in a
    // circle still come to an end.
    if (!saved.insert(f).second) return;
    if (Moniker root = FieldPtr(f)->mkTree) roots.push_back(root);
  };
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    if (FieldIsInUse(f)) save(f);
  // For example, A is in use and its root condition names B, which is not: B is saved as well, and
  // if B has a tree, its root condition is searched in turn.
  while (!roots.empty()) {
    Moniker block = TreeNodePtr(roots.back())->mkCondition;
    roots.pop_back();
    std::uint16_t offset = 0;
    while (Moniker f = BytecodeNextFieldRef(&block, &offset, true)) save(f);
  }
  n = 0;
  // Writes 0 into each field that is not saved, which also clears a number left from an earlier
  // save.
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    FieldPtr(f)->wSaveIndex = saved.count(f) ? ++n : 0;
  n = 0;
  if (fonts_ && fonts_->first)
    for (FontEntry* font = fonts_->first(); font; font = fonts_->next(font)) fonts_->setSaveIndex(font, ++n);
}

void Writer::Tables() {
  std::uint64_t at = Begin(kRecForms);
  out_.U16(static_cast<std::uint16_t>(forms_.size()));
  for (Moniker form : forms_) Name(MonikerText(FormPtr(form)->mkName));
  Finish(at);

  at = Begin(kRecFields);
  // The number of saved fields is known only after the walk, so a zero holds the place and is
  // patched below. The font table does the same.
  const std::uint64_t countAt = out_.Position();
  out_.U16(0);
  std::uint16_t count = 0;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f)) {
    // Skipping the fields without a number keeps the names in step with Numbering.
    if (!FieldPtr(f)->wSaveIndex) continue;
    Name(MonikerText(FieldPtr(f)->mkName));
    ++count;
  }
  out_.PatchU16(countAt, count);
  Finish(at);

  at = Begin(kRecFonts);
  const std::uint64_t fontCountAt = out_.Position();
  out_.U16(0);
  count = 0;
  if (fonts_ && fonts_->first)
    for (FontEntry* font = fonts_->first(); font; font = fonts_->next(font)) {
      Name(fonts_->face(font));
      out_.U16(fonts_->points(font));
      out_.U8(static_cast<std::uint8_t>(fonts_->style(font)));
      ++count;
    }
  out_.PatchU16(fontCountAt, count);
  Finish(at);
}

// Four u16 values: x, y, width and height, each scaled and checked on its own.
void Writer::Rect(Moniker obj) {
  const FormObject* o = ObjectPtr(obj);
  Scaled(o->x, kAppFileXScale);
  Scaled(o->y, kAppFileYScale);
  Scaled(o->cx, kAppFileXScale);
  Scaled(o->cy, kAppFileYScale);
}

// Attributes are a code byte with any value behind it, and kAttrEnd closes their list. A border of
// the outline kind is left out, so the absence of the code stands for it; LineStyle and Alignment
// leave out 0 in the same way.
void Writer::Border(Moniker obj) {
  if (ObjectBorder(obj) == kBorderOutline) return;
  out_.U8(kAttrBorder);
  out_.U8(static_cast<std::uint8_t>(ObjectBorder(obj)));
}

void Writer::LineStyle(Moniker obj) {
  if (!ObjectLineStyle(obj)) return;
  out_.U8(kAttrLineStyle);
  out_.U8(static_cast<std::uint8_t>(ObjectLineStyle(obj)));
}

void Writer::Alignment(Moniker obj) {
  if (!ObjectAlignment(obj)) return;
  out_.U8(kAttrAlignment);
  out_.U8(static_cast<std::uint8_t>(ObjectAlignment(obj)));
}

void Writer::Font(Moniker obj) {
  FontEntry* entry = ObjectPtr(obj)->pFont;
  FontEntry* standard = fonts_ && fonts_->defaultFont ? fonts_->defaultFont() : nullptr;
  // No font and the default font are both left out of the record.
  if (!entry || entry == standard) return;
  const std::uint16_t index = fonts_ ? fonts_->saveIndex(entry) : 0;
  // A font outside the numbered list has no entry in the font table, so nothing could be written
  // that refers to it.
  if (!index) Refuse(kMsgSaveCannotHold, owner_);
  out_.U8(kAttrFont);
  out_.U16(index);
}

void Writer::Placement(Moniker obj) {
  const std::uint64_t at = Begin(kRecFieldPlacement);
  out_.U16(SavedField(ObjectPtr(obj)->mkItem));
  Rect(obj);
  const std::uint16_t attr = ObjectPtr(obj)->wAttr;
  // The sense is turned round here: the object's bit means that the label is shown, while the
  // file's code means that it is not.
  if (!(attr & kObjDisplayName)) out_.U8(kAttrNoLabel);
  if (attr & kObjNoOverride) out_.U8(kAttrNoOverride);
  if (attr & kObjNoTree) out_.U8(kAttrNoTreeDisplay);
  Border(obj);
  LineStyle(obj);
  Alignment(obj);
  const std::uint8_t places = static_cast<std::uint8_t>(ObjectPlaces(obj));
  // The numeric and date formats carry the places byte, the picture format carries its text, and
  // the others are a code alone. FormatGeneral writes nothing.
  switch (ObjectFormat(obj)) {
    case FormatGeneral: break;
    case FormatFixed: out_.U8(kAttrFixed); out_.U8(places); break;
    case FormatPercent: out_.U8(kAttrPercent); out_.U8(places); break;
    case FormatFinancial: out_.U8(kAttrFinancial); out_.U8(places); break;
    case FormatCurrency: out_.U8(kAttrCurrency); out_.U8(places); break;
    case FormatDateTime: out_.U8(kAttrDateTime); out_.U8(places); break;
    case FormatScrolling: out_.U8(kAttrScrolling); break;
    case FormatSelectionList: out_.U8(kAttrSelectionList); break;
    case FormatCheckBoxes: out_.U8(kAttrCheckBoxes); break;
    case FormatTrueFalse: out_.U8(kAttrTrueFalse); break;
    case FormatPicture: {
      Moniker picture = static_cast<Moniker>(ObjectPtr(obj)->mkExtra);
      if (!picture) InternalError(kWriterModule, 786);
      out_.U8(kAttrPicture);
      Long(MonikerText(picture));
      break;
    }
    case FormatButton: out_.U8(kAttrButton); break;
    default: Refuse(kMsgSaveCannotHold, owner_);  // no code can carry it
  }
  Font(obj);
  out_.U8(kAttrEnd);
  Finish(at);
}

void Writer::Text(Moniker obj) {
  const std::uint64_t at = Begin(kRecText);
  // The text comes before the rectangle, and it goes through Long because it is not bound to the
  // limit for short names.
  Long(MonikerText(ObjectPtr(obj)->mkItem));
  Rect(obj);
  Border(obj);
  LineStyle(obj);
  Alignment(obj);
  Font(obj);
  out_.U8(kAttrEnd);
  Finish(at);
}

void Writer::Picture(Moniker obj) {
  const unsigned kind = ObjectFormat(obj);  // bits 9-12 hold the picture kind
  // A picture without a file of a known kind cannot be read back.
  if (kind != 2 && kind != 3) return;
  const std::uint64_t at = Begin(kRecPicture);
  Rect(obj);
  const std::string name = MonikerText(ObjectPtr(obj)->mkItem);
  if (name.size() > kAppFileShortMax) Refuse(kMsgSaveNameTooLong, name);
  out_.U16(kind == 2 ? kPictureTagBitmap : kPictureTagMetafile);
  // The length covers the name's u16 count, its characters and, for a metafile, the u16 mapping
  // mode. A name of 8 characters gives 10 for a bitmap and 12 for a metafile.
  out_.U32(static_cast<std::uint32_t>(name.size() + (kind == 2 ? 2 : 4)));
  Name(name);
  if (kind == 3) out_.U16(static_cast<std::uint16_t>(ObjectPlaces(obj)));  // the mapping mode
  out_.U16(kPictureTagEnd);
  Border(obj);
  LineStyle(obj);
  out_.U8(kAttrEnd);
  Finish(at);
}

void Writer::Box(Moniker obj, bool rounded) {
  const std::uint64_t at = Begin(rounded ? kRecRoundBox : kRecBox);
  Rect(obj);
  out_.U8(static_cast<std::uint8_t>(ObjectPlaces(obj)));  // the fill pattern
  // A rounded box is saved without a border attribute, whatever the object holds.
  if (!rounded) Border(obj);
  LineStyle(obj);
  out_.U8(kAttrEnd);
  Finish(at);
}

void Writer::Line(Moniker obj) {
  const std::uint64_t at = Begin(kRecLine);
  const FormObject* o = ObjectPtr(obj);
  const unsigned x = o->x, y = o->y, cx = o->cx, cy = o->cy;
  // The file holds two end points and not a place and a size. With x 2, y 3, cx 4 and cy 5, before
  // scaling, a falling line runs from (2,3) to (6,8) and a rising one from (2,8) to (6,3).
  const bool rising = ObjectFormat(obj) == 1;
  Scaled(x, kAppFileXScale);
  Scaled(rising ? y + cy : y, kAppFileYScale);
  Scaled(x + cx, kAppFileXScale);
  Scaled(rising ? y : y + cy, kAppFileYScale);
  LineStyle(obj);
  out_.U8(kAttrEnd);
  Finish(at);
}

// The object records carry no form number. They belong to the form whose header came last, so they
// must follow it directly.
void Writer::Form(Moniker form) {
  owner_ = MonikerText(FormPtr(form)->mkName);
  std::uint64_t at = Begin(kRecFormHeader);
  out_.U16(FormPtr(form)->wSaveIndex);
  Scaled(FormPtr(form)->cxCells, kAppFileXScale);
  Scaled(FormPtr(form)->cyCells, kAppFileYScale);
  Finish(at);
  // Copied to a local, so that the list walk is given an address outside the form's own block.
  Moniker objects = FormPtr(form)->mkObjects;
  for (Moniker obj = MonikerListFirst(&objects); obj; obj = MonikerListNext(&objects, obj)) {
    switch (ObjectClassOf(obj)) {
      case kObjectField: Placement(obj); break;
      case kObjectText: Text(obj); break;
      case kObjectPicture: Picture(obj); break;
      case kObjectBox: Box(obj, false); break;
      case kObjectRoundBox: Box(obj, true); break;
      case kObjectLine: Line(obj); break;
      default: break;  // the layout tool's own objects are not saved
    }
  }
}

// Writes a kind byte and then the value. Numbers go out as display text and not in binary.
// Expression and the value records share this format.
void Writer::Constant(Moniker v) {
  const std::uint8_t tag = ValueTagOf(v);
  switch (ValueClass(tag)) {
    case 0x00:
      out_.U8(kConstNumber);
      Name(ValueDisplayText(v, false, FormatGeneral, 0));
      break;
    case 0x10:
      out_.U8(kConstText);
      Long(ValueDisplayText(v, false, FormatGeneral, 0));
      break;
    case 0x20:
      out_.U8(kConstLogical);
      out_.U8(tag == kTagYes ? 1 : 0);
      break;
    case 0x30:
      out_.U8(kConstError);
      // Every tag of this class other than kTagNA is saved as the ERR kind.
      out_.U8(tag == kTagNA ? kConstErrorNA : kConstErrorERR);
      break;
    case 0x40:
      out_.U8(kConstOtherwise);
      break;
    default:
      InternalError(kWriterModule, 1661);
  }
}

// Writes a u16 byte count and then the code, with field handles replaced by save numbers and
// constants by their values, as handles mean nothing outside this run. A null chain gives a count
// of 0 and no code.
void Writer::Expression(Moniker chain) {
  const std::uint64_t at = out_.Position();
  out_.U16(0);
  for (Moniker block = chain; block; block = BytecodeNextBlock(block)) {
    // The code of each block starts at its third byte.
    for (std::size_t pos = 2;;) {
      // Read afresh each time: writing a constant's text may move the heap.
      const auto* code = static_cast<const std::uint8_t*>(MonikerPtr(block));
      const std::uint8_t op = code[pos];
      // A handle is stored low byte first: the bytes 0x34 0x12 give 0x1234.
      auto operand = [&] { return static_cast<Moniker>(code[pos + 1] | (code[pos + 2] << 8)); };
      // The end mark is not written, because the count already tells where the code stops. It may
      // stand only in the last block of the chain.
      if (op == kOpEnd) {
        if (BytecodeNextBlock(block)) InternalError(kWriterModule, 1628);
        break;
      }
      // Ends this block but not the expression. Unlike the end mark it is written, and the code
      // goes on in the next block.
      if (op == kOpNextStatement) {
        out_.U8(op);
        break;
      }
      switch (op) {
        case kOpCall:
          out_.U8(op);
          out_.U16(NameEntryPtr(operand())->wExtra);
          out_.U8(code[pos + 3]);
          break;
        case kOpField:
        case kOpFieldStored:
          out_.U8(op);
          out_.U16(SavedField(operand()));
          break;
        case kOpConstant:
          // Constant writes its own kind byte, which takes the place of the opcode in the file.
          Constant(operand());
          break;
        default:
          out_.U8(op);
      }
      // Steps over the operands as they lie in memory, whose size can differ from what was
      // written. op is a copy, so it still holds after Constant has run.
      pos += 1 + BytecodeOperandBytes(op);
    }
  }
  // The count leaves out its own 2 bytes: with at 200 and the output at 212 it is 10. It has to
  // fit a u16, so a longer expression is refused.
  const std::uint64_t bytes = out_.Position() - at - 2;
  if (bytes > 0xFFFF) Refuse(kMsgSaveTreeTooLarge, owner_);
  out_.PatchU16(at, static_cast<std::uint16_t>(bytes));
}

// A tree the reader would refuse is refused here: every node below another
// has its condition, conclusions have code, only branch nodes have branches,
// and the root stands alone.
void Writer::Node(Moniker node, bool root) {
  const TreeNode* n = TreeNodePtr(node);
  const unsigned kind = TreeNodeKindOf(node);
  if (kind > kTreePlaceholder) InternalError(kWriterModule, 891);
  if (kind != kTreeBranch && n->mkFirstChild) Refuse(kMsgSaveCannotHold, owner_);
  if (!root && !n->mkCondition) Refuse(kMsgSaveCannotHold, owner_);
  if (kind == kTreeConclusion && !n->mkConclusion) Refuse(kMsgSaveCannotHold, owner_);
  // The kind is stored plus 1, so the flags byte of a node is never 0. Tree relies on this when it
  // ends the record with a 0 byte.
  std::uint8_t flags = static_cast<std::uint8_t>(kind + 1);
  if (n->mkFirstChild) flags |= kNodeHasChild;
  if (n->mkNextSibling) flags |= kNodeHasSibling;
  // Copied out before anything is written: Expression may move the heap, and n would then point to
  // the old place.
  const Moniker condition = n->mkCondition, conclusion = n->mkConclusion, field = n->mkField;
  out_.U8(flags);
  Expression(condition);
  if (kind == kTreeBranch) out_.U16(SavedField(field));
  if (kind == kTreeConclusion) Expression(conclusion);
}

// Writes a field's tree as one record, with the nodes below and beside a node ahead of it.
// FieldRecords calls this only when the field has a tree.
void Writer::Tree(Moniker field) {
  const Moniker root = FieldPtr(field)->mkTree;
  // The walk below would write a sibling of the root as part of this tree, so it is refused first.
  if (TreeNodePtr(root)->mkNextSibling) Refuse(kMsgSaveCannotHold, owner_);
  const std::uint64_t at = Begin(kRecTree);
  out_.U16(FieldPtr(field)->wSaveIndex);
  // Post-order without recursion: first child's subtree, next sibling's, the node.
  struct Step {
    Moniker node;
    int done;  // 0 nothing, 1 child written, 2 sibling written
  };
  std::vector<Step> steps{{root, 0}};
  // The subtrees the reader will hold, by their depth: a tree it could not
  // hold or follow is refused rather than saved unreadable.
  std::vector<int> pending;
  while (!steps.empty()) {
    // The reference is good only until a push_back, which may move the vector. The node is
    // therefore copied and done is set before any push.
    Step& step = steps.back();
    const Moniker node = step.node;
    if (step.done == 0) {
      step.done = 1;
      if (Moniker child = TreeNodePtr(node)->mkFirstChild) steps.push_back({child, 0});
    } else if (step.done == 1) {
      step.done = 2;
      if (Moniker next = TreeNodePtr(node)->mkNextSibling) steps.push_back({next, 0});
    } else {
      steps.pop_back();
      int depth = 1;
      // The sibling's subtree was written last, so its depth is on top and is taken off before the
      // child's. A sibling does not add a level, a child does. For a root with conclusions A and
      // B, B gives 1, A takes the larger of 1 and 1, and the root gets 1 + 1 = 2.
      if (TreeNodePtr(node)->mkNextSibling) {
        depth = std::max(depth, pending.back());
        pending.pop_back();
      }
      if (TreeNodePtr(node)->mkFirstChild) {
        depth = std::max(depth, pending.back() + 1);
        pending.pop_back();
      } else if (TreeNodeKindOf(node) == kTreeBranch) {
        depth = std::max(depth, 2);  // the reader gives it a placeholder
      }
      // The size is tested after this node's own subtrees are taken off and before its depth is
      // pushed, so pending never holds more than kAppFileNodeStack entries.
      if (depth > kAppFileTreeDepthMax || pending.size() >= static_cast<std::size_t>(kAppFileNodeStack))
        Refuse(kMsgSaveTreeTooLarge, owner_);
      pending.push_back(depth);
      Node(node, node == root);
    }
  }
  out_.U8(0);
  Finish(at);
}

// Writes up to four records for one field, in the order tree, help, value list and value. A part
// that the field lacks gets no record, and each record starts with the field's number.
void Writer::FieldRecords(Moniker field) {
  owner_ = MonikerText(FieldPtr(field)->mkName);
  const std::uint16_t index = FieldPtr(field)->wSaveIndex;
  if (FieldPtr(field)->mkTree) Tree(field);
  if (Moniker help = FieldPtr(field)->mkHelp) {
    const std::uint64_t at = Begin(kRecHelp);
    out_.U16(index);
    Long(MonikerText(help));
    Finish(at);
  }
  if (LocalValueNode* list = FieldPtr(field)->pValueList) {
    const std::uint64_t at = Begin(kRecValueList);
    out_.U16(index);
    // The count stands before the values, so the list is gathered first.
    std::vector<Moniker> values;
    for (LocalValueNode* n = LocalListFirst(&list); n; n = LocalListNext(&list, n)) values.push_back(n->mkValue);
    if (values.size() > 0xFFFF) Refuse(kMsgSaveCannotHold, owner_);
    out_.U16(static_cast<std::uint16_t>(values.size()));
    for (Moniker v : values) Constant(v);
    Finish(at);
  }
  if (Moniker value = FieldPtr(field)->mkValue) {
    const std::uint64_t at = Begin(kRecValue);
    out_.U16(index);
    const std::uint16_t flags = FieldPtr(field)->wFlags;
    std::uint8_t source = kSourceUser;
    // The first match wins: concluded, then override, then link. A value with both the override
    // and the link flag is saved as the user's. Without any of these flags a field with a tree
    // gives kSourceTree, and one without a tree stays at kSourceUser.
    if (flags & FF_CONCLUDED)
      source = kSourceConcluded;
    else if (flags & FF_OVERRIDE)
      source = kSourceUser;
    else if (flags & FF_LINKVALUE)
      source = kSourceLink;
    else if (FieldPtr(field)->mkTree)
      source = kSourceTree;
    out_.U8(source);
    Constant(value);
    Finish(at);
  }
}

// Writes the links in three groups: database, DDE and ASCII. A group is passed over when its first
// function is not set, and without a link table nothing is written.
void Writer::Links() {
  const AppFileLinkOps* links = AppFileLinks();
  if (!links) return;
  if (links->firstDatabaseLink) {
    static const std::uint16_t kPasses[][2] = {
        {LinkKindDbase, kRecDbase}, {LinkKindBrelvan, kRecBrelvan}, {LinkKindBtrieve, kRecBtrieve}};
    // Walks the whole list once for each kind, so the records come out grouped by kind whatever
    // the order of the list.
    for (const auto& pass : kPasses) {
      for (const void* link = links->firstDatabaseLink(); link; link = links->nextDatabaseLink(link)) {
        SavedDatabaseLink d{};
        links->describeDatabaseLink(link, &d);
        if (d.wKind != pass[0]) continue;
        owner_ = d.pszName ? d.pszName : "";
        const std::uint64_t at = Begin(pass[1]);
        Name(d.pszName ? d.pszName : "");
        // Only this kind of link has a dictionary name, placed between the link's name and the
        // table.
        if (pass[1] == kRecBtrieve) Name(d.pszDictionary ? d.pszDictionary : "");
        Name(d.pszTable ? d.pszTable : "");
        out_.U8(d.wFlags & 1);
        // Positions as far as the longest of the three chains; ended chains give empty entries.
        std::vector<std::string> columns;
        std::vector<Moniker> reads, writes;
        for (Moniker c = d.mkColumns; c; c = static_cast<MonikerItemNode*>(MonikerPtr(c))->mkNext)
          columns.push_back(MonikerText(static_cast<MonikerItemNode*>(MonikerPtr(c))->mkItem));
        for (Moniker c = d.mkReadFields; c; c = static_cast<MonikerItemNode*>(MonikerPtr(c))->mkNext)
          reads.push_back(static_cast<MonikerItemNode*>(MonikerPtr(c))->mkItem);
        for (Moniker c = d.mkWriteFields; c; c = static_cast<MonikerItemNode*>(MonikerPtr(c))->mkNext)
          writes.push_back(static_cast<MonikerItemNode*>(MonikerPtr(c))->mkItem);
        // Three columns, one read field and two write fields give 3 entries; the third has its
        // column name and 0 for both fields.
        const std::size_t count = std::max({columns.size(), reads.size(), writes.size()});
        if (count > 0xFFFF) Refuse(kMsgSaveCannotHold, owner_);
        out_.U16(static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
          Name(i < columns.size() ? columns[i] : std::string());
          out_.U16(i < reads.size() ? OptionalField(reads[i]) : 0);
          out_.U16(i < writes.size() ? OptionalField(writes[i]) : 0);
        }
        Name(d.pszIndex ? d.pszIndex : "");
        Finish(at);
      }
    }
  }
  if (links->firstDdeLink) {
    for (const void* link = links->firstDdeLink(); link; link = links->nextDdeLink(link)) {
      SavedDdeLink d{};
      links->describeDdeLink(link, &d);
      // Saves only client links in state 0 whose local topic equals szAppFile, ignoring case. A
      // missing topic is compared as empty text.
      if (d.bServer || d.eLinkState != 0 || plat::TextCompareNoCase(d.szLocalTopic ? d.szLocalTopic : "", szAppFile))
        continue;
      owner_ = d.pszName ? d.pszName : "";
      const std::uint64_t at = Begin(kRecDde);
      Name(d.pszName ? d.pszName : "");
      Name(d.szServerApp ? d.szServerApp : "");
      Name(d.szLinkTopic ? d.szLinkTopic : "");
      // Gathered first because the count comes ahead of the items.
      std::vector<std::pair<std::string, Moniker>> imports;
      for (const void* imp = links->firstDdeImport(link); imp; imp = links->nextDdeImport(link, imp)) {
        const char* item = nullptr;
        Moniker field = 0;
        links->describeDdeImport(imp, &item, &field);
        imports.emplace_back(item ? item : "", field);
      }
      if (imports.size() > 0xFFFF) Refuse(kMsgSaveCannotHold, owner_);
      out_.U16(static_cast<std::uint16_t>(imports.size()));
      for (const auto& [item, field] : imports) {
        Name(item);
        out_.U16(OptionalField(field));
      }
      Finish(at);
    }
  }
  if (links->firstAsciiLink) {
    for (const void* link = links->firstAsciiLink(); link; link = links->nextAsciiLink(link)) {
      SavedAsciiLink d{};
      links->describeAsciiLink(link, &d);
      // The mode is checked before the record is begun, as it is later written as one byte counted
      // from kAsciiModeBase.
      if (d.wMode < AsciiModeRead || d.wMode > AsciiModeAppend) InternalError(kWriterModule, 1502);
      owner_ = d.pszName ? d.pszName : "";
      const std::uint64_t at = Begin(kRecAscii);
      Name(d.pszName ? d.pszName : "");
      Name(d.pszFile ? d.pszFile : "");
      out_.U8(static_cast<std::uint8_t>(d.wMode - kAsciiModeBase));
      std::vector<Moniker> fields;
      for (Moniker c = d.mkFields; c; c = static_cast<MonikerItemNode*>(MonikerPtr(c))->mkNext)
        fields.push_back(static_cast<MonikerItemNode*>(MonikerPtr(c))->mkItem);
      if (fields.size() > 0xFFFF) Refuse(kMsgSaveCannotHold, owner_);
      out_.U16(static_cast<std::uint16_t>(fields.size()));
      // A missing field is written as 0 and not dropped, so the fields after it keep their
      // positions.
      for (Moniker field : fields) out_.U16(OptionalField(field));
      Finish(at);
    }
  }
}

// Numbering comes first because everything after it reads the save numbers. Tables precede the
// records that refer to them, and the links come last before the end record.
void Writer::Run() {
  Numbering();
  out_.U16(kRecHeader);
  // The header's length is a constant, so it is written directly and needs no patch. The same
  // holds for the one-byte record below and for the empty end record.
  out_.U32(kAppFileHeaderLength);
  out_.U16(kAppFileMagic);
  out_.U16(kAppFileVersion);
  out_.U16(kRecIgnoreRemote);
  out_.U32(1);
  const AppFileLinkOps* links = AppFileLinks();
  out_.U8(links && links->getIgnoreRemoteRequests && links->getIgnoreRemoteRequests() ? 1 : 0);
  Tables();
  for (Moniker form : forms_) Form(form);
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    if (FieldPtr(f)->wSaveIndex) FieldRecords(f);
  Links();
  out_.U16(kRecEnd);
  out_.U32(0);
}

// The file name that a save writes first: beside the old file, with the
// extension .$$$ (or .$$_ when the old file has that one).
std::string SaveTempName(const char* path) {
  std::string name = path;
  const std::size_t slash = name.find_last_of("\\/:");
  const std::size_t dot = name.find_last_of('.');
  // A dot in a directory name is no extension: dir.x\file becomes dir.x\file.$$$, while file.abc
  // becomes file.$$$.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string base = hasExtension ? name.substr(0, dot) : name;
  std::string ext = hasExtension ? name.substr(dot) : std::string();
  return base + (plat::TextCompareNoCase(ext.c_str(), ".$$$") == 0 ? ".$$_" : ".$$$");
}

}  // namespace

// Writes from the handle's current position and turns the exceptions of the writer and the stream
// into one message and a false result. The handle stays open for the caller, and a failure can
// leave part of the output in the file.
bool AppFileWrite(plat::FileHandle file) {
  bool written = true;
  Refusal refusal{0, std::string()};
  {
    // Held for the whole write, as numbers are saved as text. The inner block ends it before a
    // message is shown.
    ScopedFileDecimalPoint point;
    try {
      AppFileOutput out(file);
      Writer writer(out);
      writer.Run();
      // The last bytes are still in the buffer here. Flushing inside the try lets a failure take
      // the same path as any other write error.
      out.Flush();
    } catch (const AppFileError& e) {
      // The output stream throws only this code, so another one means an error in the program.
      if (e.code != kAppFileWriteFailed) InternalError(kWriterModule, 217);
      written = false;
    } catch (const Refusal& r) {
      refusal = r;
      written = false;
    }
  }
  if (refusal.message)
    ShowMessage(refusal.message, szAppFile, refusal.name.c_str());
  else if (!written)
    ShowMessage(kMsgDiskWriteError, szAppFile);
  return written;
}

// Writes the whole file under a temporary name and puts it in place of the old one only when every
// step has worked. Until the replace, path itself is not touched.
bool AppFileSave(const char* path) {
  const std::string temp = SaveTempName(path);
  OpenFileStruct ofs;
  plat::FileHandle file =
      OpenFileChecked(temp.c_str(), &ofs, kOfCreate | kOfReadWrite | kOfShareExclusive, true);
  if (file == plat::kNoFile) return false;
  plat::Env* env = plat::CurrentEnv();
  bool saved = AppFileWrite(file);
  // Flushed and closed before the replace, so that a late write error shows up while the old file
  // is still in place.
  if (saved && env->FileFlush(file) != 0) {
    ShowMessage(kMsgDiskWriteError, szAppFile);
    saved = false;
  }
  // The close stands first in the test so that it runs after a failure too. Testing saved second
  // keeps a second message from being shown.
  if (env->FileClose(file) != 0 && saved) {
    ShowMessage(kMsgDiskWriteError, szAppFile);
    saved = false;
  }
  if (saved && env->FileReplace(temp.c_str(), path) != 0) {
    ShowMessage(kMsgDiskWriteError, szAppFile);
    saved = false;
  }
  // Every failure after the open ends here, so no temporary file is meant to stay behind.
  if (!saved) env->FileRemove(temp.c_str());
  return saved;
}

}  // namespace kw
