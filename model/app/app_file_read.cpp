// The application file reader. Everything read is checked before it is
// used: indexes, codes, tree shapes, expressions, string sizes and the room
// left in the moniker heap, so that a damaged or hostile file ends in one of
// the codes 1-5 and never reaches an impossible state.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/app/app_file.h"
#include "model/app/app_file_format.h"
#include "model/app/app_file_links.h"
#include "model/app/app_file_stream.h"
#include "model/formula/bytecode.h"
#include "model/formula/bytecode_builder.h"
#include "model/formula/bytecode_check.h"
#include "model/values/circular_list.h"
#include "model/formula/compiler.h"
#include "model/app/field.h"
#include "model/app/form.h"
#include "model/app/form_desktop.h"
#include "model/formula/function_table.h"
#include "model/intl/intl.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"
#include "platform/charset.h"

namespace kw {

char szAppFile[kAppPathMax] = "";
char szAppFolder[kAppPathMax] = "";
bool fAppModified = false;

namespace {

constexpr int kReaderModule = 14;
// Kept free for the work that follows the read (evaluation, editing).
constexpr std::size_t kHeapReserve = 8192;
// The longest text a moniker string or a text value can hold.
constexpr std::size_t kMonikerStringMax = kMonikerMaxBlock - 1;
constexpr std::size_t kValueTextMax = kMonikerMaxBlock - 4;

[[noreturn]] void Inconsistent() { AppFileThrow(kAppFileInconsistent); }

// Ends the read with the limit code unless the heap can give these blocks
// (as MonikerHeapCanHold) with the reserve left over.
void NeedHeap(std::size_t largest, std::size_t total, std::size_t second = 0) {
  if (!MonikerHeapCanHold(largest, total + kHeapReserve, second)) AppFileThrow(kAppFileLimit);
}

// The fields code refers to (both reference forms), in code order.
std::vector<Moniker> FieldRefs(Moniker code) {
  std::vector<Moniker> refs;
  Moniker block = code;
  std::uint16_t offset = 0;
  while (Moniker field = BytecodeNextFieldRef(&block, &offset, true)) refs.push_back(field);
  return refs;
}

// A MonikerChain under construction, freed unless handed on.
class Chain {
 public:
  explicit Chain(bool strings) : strings_(strings) {}
  ~Chain() { Free(); }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  void Append(Moniker item) {
    Moniker node = MonikerAlloc(sizeof(MonikerItemNode));
    auto* n = static_cast<MonikerItemNode*>(MonikerPtr(node));
    n->mkNext = 0;
    n->mkItem = item;
    if (tail_)
      static_cast<MonikerItemNode*>(MonikerPtr(tail_))->mkNext = node;
    else
      head_ = node;
    tail_ = node;
  }
  Moniker Release() {
    Moniker head = head_;
    head_ = tail_ = 0;
    return head;
  }

 private:
  void Free() {
    if (strings_)
      FreeLinkColumnList(Release());
    else
      FreeLinkFieldList(Release());
  }
  bool strings_;
  Moniker head_ = 0, tail_ = 0;
};

// DDE item pairs under construction.
class Pairs {
 public:
  ~Pairs() { FreeDdeItemPairs(Release()); }
  void Append(Moniker field, const std::string& item) {
    auto* pair = static_cast<DdeItemPair*>(LocalAllocCounted(sizeof(DdeItemPair)));
    pair->mkField = field;
    pair->pszItem = LocalStrDup(item.c_str());
    *tail_ = pair;
    tail_ = &pair->pNext;
  }
  DdeItemPair* Release() {
    DdeItemPair* head = head_;
    head_ = nullptr;
    tail_ = &head_;
    return head;
  }

 private:
  DdeItemPair* head_ = nullptr;
  DdeItemPair** tail_ = &head_;
};

// A value list under construction.
class ValueList {
 public:
  ~ValueList() { LocalListFree(&list_, true); }
  void Append(Moniker v) {
    auto* node = static_cast<LocalValueNode*>(LocalAllocCounted(sizeof(LocalValueNode)));
    node->mkValue = v;
    LocalListAppend(&list_, node);
  }
  LocalValueNode* Release() {
    LocalValueNode* list = list_;
    list_ = nullptr;
    return list;
  }

 private:
  LocalValueNode* list_ = nullptr;
};

// A tree node waiting for its parent, with the depth of its subtree.
struct Pending {
  Moniker node;
  int depth;
};

class Reader {
 public:
  explicit Reader(AppFileInput& in) : in_(in) {}
  ~Reader() { FreePendingNodes(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void Run();

 private:
  // Record frame.
  void ReadHeader();
  void Dispatch(std::uint16_t type);
  void AtRecordEnd() const {
    if (in_.Position() != recordEnd_) Inconsistent();
  }
  std::uint64_t Remaining() const { return recordEnd_ > in_.Position() ? recordEnd_ - in_.Position() : 0; }

  // Tables and references.
  // The names of a forms or fields record, each new in its kind.
  template <class Create>
  void ReadNames(bool* seen, NameKind kind, std::size_t recordSize, Create create);
  void ReadForms();
  void ReadFields();
  void ReadFonts();
  Moniker FieldAt(std::uint16_t index, bool allowNone) const;
  Moniker RequireForm() const;
  std::uint16_t U16Checked(unsigned limit);

  // Forms and objects.
  void ReadFormHeader();
  void ReadRect(unsigned* x, unsigned* y, unsigned* cx, unsigned* cy);
  void ReadPlacement();
  void ReadText();
  void ReadPicture();
  void ReadBox(bool rounded);
  void ReadLine();
  void ReadAttributes(Moniker obj);
  void SkipAttributes();

  // Fields.
  void ReadTree();
  void FreePendingNodes();
  Moniker Pop();
  void ReadHelp();
  void ReadValueList();
  void ReadValue();
  Moniker ReadConstant();
  Moniker ReadConstantBody(std::uint8_t code);
  Moniker ReadExpression(int kind);
  Moniker FunctionEntry(std::uint16_t row) const;

  // Links.
  void ReadDatabaseLink(std::uint16_t type);
  void ReadDdeLink(bool old);
  void ReadAsciiLink(bool old);
  std::string Short() { return in_.ShortString(); }

  AppFileInput& in_;
  std::uint16_t version_ = 0;
  std::uint64_t recordEnd_ = 0;
  bool seenForms_ = false, seenFields_ = false, seenFonts_ = false;
  std::vector<Moniker> forms_{0}, fields_{0};
  std::vector<FontEntry*> fonts_{nullptr};
  std::vector<bool> fieldTree_{false};
  Moniker currentForm_ = 0;
  std::vector<Pending> pending_;
  Moniker building_ = 0;  // the node being read, not yet pending
};

void Reader::Run() {
  ReadHeader();
  for (;;) {
    const std::uint16_t type = in_.U16();
    const std::uint32_t length = in_.U32();
    if (type == kRecEnd) {
      if (length != 0) Inconsistent();
      return;
    }
    recordEnd_ = in_.Position() + length;
    Dispatch(type);
    AtRecordEnd();
  }
}

void Reader::ReadHeader() {
  // A file too short to hold a header is not an application.
  std::uint16_t type, magic;
  std::uint32_t length;
  try {
    type = in_.U16();
    length = in_.U32();
    magic = in_.U16();
    version_ = in_.U16();
  } catch (const AppFileError& e) {
    if (e.code == kAppFileInconsistent) AppFileThrow(kAppFileBadHeader);
    throw;
  }
  if (type != kRecHeader || length != kAppFileHeaderLength || magic != kAppFileMagic)
    AppFileThrow(kAppFileBadHeader);
  if (version_ > kAppFileVersion) AppFileThrow(kAppFileTooNew);
}

void Reader::Dispatch(std::uint16_t type) {
  switch (type) {
    case kRecIgnoreRemote: {
      // A later record of the setting wins.
      const bool ignore = in_.U8() != 0;
      AtRecordEnd();
      const AppFileLinkOps* links = AppFileLinks();
      if (links && links->setIgnoreRemoteRequests) links->setIgnoreRemoteRequests(ignore);
      return;
    }
    case kRecForms: return ReadForms();
    case kRecFields: return ReadFields();
    case kRecFonts: return ReadFonts();
    case kRecFormHeader: return ReadFormHeader();
    case kRecFieldPlacement: return ReadPlacement();
    case kRecText: return ReadText();
    case kRecPicture: return ReadPicture();
    case kRecBox: return ReadBox(false);
    case kRecRoundBox: return ReadBox(true);
    case kRecLine: return ReadLine();
    case kRecTree: return ReadTree();
    case kRecHelp: return ReadHelp();
    case kRecValueList: return ReadValueList();
    case kRecValue: return ReadValue();
    case kRecDbase:
    case kRecBrelvan:
    case kRecBtrieve:
    case kRecOldDbase: return ReadDatabaseLink(type);
    case kRecDde: return ReadDdeLink(false);
    case kRecAscii: return ReadAsciiLink(false);
    case kRecOldDde: return ReadDdeLink(true);
    case kRecOldAscii: return ReadAsciiLink(true);
    default: Inconsistent();  // a second header included
  }
}

// The tables hold count + 1 entries (index 0 is "none"); a count the record
// cannot hold is refused before anything is made.
template <class Create>
void Reader::ReadNames(bool* seen, NameKind kind, std::size_t recordSize, Create create) {
  if (*seen) Inconsistent();
  *seen = true;
  const std::uint16_t count = in_.U16();
  if (std::uint64_t{count} * 2 > Remaining()) Inconsistent();
  for (unsigned i = 0; i < count; ++i) {
    std::string name = Short();
    if (NameFind(name.c_str(), kind)) Inconsistent();
    NeedHeap(name.size() + 1 + recordSize, name.size() + 96);
    create(name.c_str());
  }
}

void Reader::ReadForms() {
  ReadNames(&seenForms_, NameKindForm, sizeof(FormRec), [this](const char* name) {
    forms_.push_back(FormCreate(name));
  });
}

void Reader::ReadFields() {
  ReadNames(&seenFields_, NameKindField, sizeof(FieldRec), [this](const char* name) {
    fields_.push_back(FieldCreate(name));
    fieldTree_.push_back(false);
  });
}

void Reader::ReadFonts() {
  if (seenFonts_) Inconsistent();
  seenFonts_ = true;
  const std::uint16_t count = in_.U16();
  if (std::uint64_t{count} * 5 > Remaining()) Inconsistent();
  const FormFontOps* fonts = FormFonts();
  for (unsigned i = 0; i < count; ++i) {
    std::string face = Short();
    if (face.size() > kFontFaceMax) face.resize(kFontFaceMax);
    const std::uint16_t points = in_.U16();
    const std::uint8_t style = in_.U8();
    fonts_.push_back(fonts && fonts->findOrCreate ? fonts->findOrCreate(face.c_str(), points, style) : nullptr);
  }
}

Moniker Reader::FieldAt(std::uint16_t index, bool allowNone) const {
  if (index == 0 && allowNone) return 0;
  if (index == 0 || index >= fields_.size()) Inconsistent();
  return fields_[index];
}

Moniker Reader::RequireForm() const {
  if (!currentForm_) Inconsistent();
  return currentForm_;
}

// A second header of a form sizes it anew and takes the objects that follow.
void Reader::ReadFormHeader() {
  const std::uint16_t index = in_.U16();
  if (index == 0 || index >= forms_.size()) Inconsistent();
  const std::uint16_t width = in_.U16();
  const std::uint16_t height = in_.U16();
  currentForm_ = forms_[index];
  FormSetSize(currentForm_, static_cast<std::uint16_t>(width / kAppFileXScale),
              static_cast<std::uint16_t>(height / kAppFileYScale));
}

// An object may reach past its form's edge: it is kept where the file puts it.
void Reader::ReadRect(unsigned* x, unsigned* y, unsigned* cx, unsigned* cy) {
  *x = in_.U16() / kAppFileXScale;
  *y = in_.U16() / kAppFileYScale;
  *cx = in_.U16() / kAppFileXScale;
  *cy = in_.U16() / kAppFileYScale;
}

void Reader::ReadPlacement() {
  Moniker form = RequireForm();
  Moniker field = FieldAt(in_.U16(), false);
  unsigned x, y, cx, cy;
  ReadRect(&x, &y, &cx, &cy);
  NeedHeap(sizeof(FormObject), sizeof(FormObject) + 16);
  ReadAttributes(FormAddField(form, field, x, y, cx, cy));
}

void Reader::ReadText() {
  Moniker form = RequireForm();
  std::string text = in_.LongString();
  if (text.size() > kMonikerStringMax) AppFileThrow(kAppFileLimit);
  unsigned x, y, cx, cy;
  ReadRect(&x, &y, &cx, &cy);
  NeedHeap(std::max(text.size() + 1, sizeof(FormObject)), text.size() + sizeof(FormObject) + 16);
  ReadAttributes(FormAddText(form, text.c_str(), x, y, cx, cy));
}

void Reader::ReadPicture() {
  Moniker form = RequireForm();
  unsigned x, y, cx, cy;
  ReadRect(&x, &y, &cx, &cy);
  bool found = false;
  std::string name;
  unsigned kindAndMode = 0;
  for (;;) {
    const std::uint16_t tag = in_.U16();
    if (tag == kPictureTagEnd) break;
    const std::uint32_t length = in_.U32();
    const std::uint64_t end = in_.Position() + length;
    if (end > recordEnd_) Inconsistent();
    if (!found && (tag == kPictureTagBitmap || tag == kPictureTagMetafile)) {
      name = Short();
      kindAndMode = 2;
      if (tag == kPictureTagMetafile) {
        const std::uint16_t mode = in_.U16();
        if (mode > 0x0F) Inconsistent();  // the object keeps four bits of it
        kindAndMode = (mode << 4) | 3;
      }
      if (in_.Position() != end) Inconsistent();
      found = true;
    } else {
      in_.Skip(length);
    }
  }
  if (!found) return SkipAttributes();
  NeedHeap(std::max(name.size() + 1, sizeof(FormObject)), name.size() + sizeof(FormObject) + 16);
  ReadAttributes(FormAddPicture(form, name.c_str(), x, y, cx, cy, kindAndMode));
}

void Reader::ReadBox(bool rounded) {
  Moniker form = RequireForm();
  unsigned x, y, cx, cy;
  ReadRect(&x, &y, &cx, &cy);
  const std::uint8_t pattern = in_.U8();
  if (pattern > 13) Inconsistent();
  NeedHeap(sizeof(FormObject), sizeof(FormObject) + 16);
  ReadAttributes(rounded ? FormAddRoundBox(form, x, y, cx, cy, pattern) : FormAddBox(form, x, y, cx, cy, pattern));
}

// A line drawn from right to left is the same line from left to right.
void Reader::ReadLine() {
  Moniker form = RequireForm();
  unsigned x1 = in_.U16() / kAppFileXScale;
  unsigned y1 = in_.U16() / kAppFileYScale;
  unsigned x2 = in_.U16() / kAppFileXScale;
  unsigned y2 = in_.U16() / kAppFileYScale;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  NeedHeap(sizeof(FormObject), sizeof(FormObject) + 16);
  ReadAttributes(FormAddLine(form, x1, y1, x2, y2));
}

// An object takes the attributes the Form tool gives its class: field
// placements all of them, texts a font, an alignment, a border and a line
// style, pictures and boxes a border and a line style, rounded boxes and lines
// a line style. The others are read and passed over, so that they never
// change bits that hold something else (a picture's kind, a line's direction).
void Reader::ReadAttributes(Moniker obj) {
  const unsigned cls = ObjectClassOf(obj);
  const bool placement = cls == kObjectField;
  const bool lettered = placement || cls == kObjectText;
  const bool bordered = lettered || cls == kObjectPicture || cls == kObjectBox;
  // A new format replaces an earlier one with its places and picture string.
  auto setFormat = [&](unsigned format) {
    if (!placement) return;
    if (ObjectFormat(obj) == FormatPicture) {
      MonikerStrFree(static_cast<Moniker>(ObjectPtr(obj)->mkExtra));
      ObjectPtr(obj)->mkExtra = 0;
    }
    ObjectSetFormat(obj, format);
    ObjectSetPlaces(obj, 0);
  };
  auto setAttr = [&](std::uint16_t set, std::uint16_t clear) {
    if (placement) ObjectPtr(obj)->wAttr = static_cast<std::uint16_t>((ObjectPtr(obj)->wAttr & ~clear) | set);
  };
  for (;;) {
    const std::uint8_t code = in_.U8();
    switch (code) {
      case kAttrNoLabel:
        setAttr(0, kObjDisplayName);
        break;
      case kAttrNoOverride:
        setAttr(kObjNoOverride, 0);
        break;
      case kAttrNoTreeDisplay:
        setAttr(kObjNoTree, 0);
        break;
      case kAttrBorder: {
        const std::uint8_t border = in_.U8();
        if (bordered) ObjectSetBorder(obj, border & 0x0F);
        break;
      }
      case kAttrAlignment: {
        const std::uint8_t alignment = in_.U8();
        if (alignment > 3) Inconsistent();
        if (lettered) ObjectSetAlignment(obj, alignment);
        break;
      }
      case kAttrEnd:
        // The last format code is the placement's format: its field is a
        // Button only when that one is.
        if (placement && ObjectFormat(obj) == FormatButton) FieldSetFlags(ObjectPtr(obj)->mkItem, FF_BUTTON, 0);
        return;
      case kAttrGeneral:
        setFormat(FormatGeneral);
        break;
      case kAttrFixed:
      case kAttrPercent:
      case kAttrFinancial:
      case kAttrCurrency:
      case kAttrDateTime: {
        const std::uint8_t places = in_.U8();
        setFormat(code == kAttrFixed      ? FormatFixed
                  : code == kAttrPercent  ? FormatPercent
                  : code == kAttrFinancial ? FormatFinancial
                  : code == kAttrCurrency ? FormatCurrency
                                          : FormatDateTime);
        if (placement) ObjectSetPlaces(obj, places & 0x0F);
        break;
      }
      case kAttrSelectionList:
        setFormat(FormatSelectionList);
        break;
      case kAttrCheckBoxes:
        setFormat(FormatCheckBoxes);
        break;
      case kAttrTrueFalse:
        setFormat(FormatTrueFalse);
        break;
      case kAttrButton:
        setFormat(FormatButton);
        break;
      case kAttrScrolling:
        setFormat(FormatScrolling);
        break;
      case kAttrPicture: {
        std::string picture = in_.LongString();
        if (!placement) break;
        if (picture.size() > kMonikerStringMax) AppFileThrow(kAppFileLimit);
        setFormat(FormatPicture);
        NeedHeap(picture.size() + 1, picture.size() + 16);
        Moniker string = LocalStrToMoniker(picture.c_str());
        ObjectPtr(obj)->mkExtra = string;
        break;
      }
      case kAttrFont: {
        const std::uint16_t index = in_.U16();
        if (index == 0 || index >= fonts_.size()) Inconsistent();
        if (lettered) ObjectPtr(obj)->pFont = fonts_[index];
        break;
      }
      case kAttrLineStyle:
        ObjectSetLineStyle(obj, in_.U8() & 0x03);
        break;
      default:
        Inconsistent();
    }
  }
}

// The attributes of a picture record that gave no picture.
void Reader::SkipAttributes() {
  for (;;) {
    const std::uint8_t code = in_.U8();
    if (code == kAttrEnd) return;
    if (code < kAttrNoLabel || code > kAttrFont) Inconsistent();
    if (code == kAttrBorder || code == kAttrAlignment || (code >= kAttrFixed && code <= kAttrDateTime)) in_.Skip(1);
    if (code == kAttrFont) in_.Skip(2);
  }
}

Moniker Reader::Pop() {
  if (pending_.empty()) Inconsistent();
  Moniker node = pending_.back().node;
  pending_.pop_back();
  return node;
}

void Reader::FreePendingNodes() {
  auto discard = [](Moniker node) {
    UnregisterTreeConditions(node);
    UnregisterTreeNodes(node);
    FreeTree(node, false);
  };
  if (building_) discard(building_);
  building_ = 0;
  for (const Pending& p : pending_) discard(p.node);
  pending_.clear();
}

void Reader::ReadTree() {
  const std::uint16_t goalIndex = in_.U16();
  Moniker goal = FieldAt(goalIndex, false);
  if (fieldTree_[goalIndex]) Inconsistent();
  fieldTree_[goalIndex] = true;
  for (;;) {
    const std::uint8_t flags = in_.U8();
    if (flags == 0) break;
    const unsigned kind = flags & kNodeKindMask;
    const bool hasChild = flags & kNodeHasChild, hasSibling = flags & kNodeHasSibling;
    if ((flags & 0x30) || kind < kNodeBranch || kind > kNodePlaceholder) Inconsistent();
    // Only branch nodes have branches.
    if (hasChild && kind != kNodeBranch) Inconsistent();
    NeedHeap(sizeof(TreeNode), sizeof(TreeNode) + 64);
    building_ = MonikerAlloc(sizeof(TreeNode));
    std::memset(TreeNodePtr(building_), 0, sizeof(TreeNode));
    TreeNodePtr(building_)->wFlags = static_cast<std::uint16_t>((kind - 1) << 13);
    Moniker condition = ReadExpression(kCodeCondition);
    TreeNodePtr(building_)->mkCondition = condition;
    int depth = 1;
    // The node takes its subtrees at once, so that they go with it on an error;
    // every node below another one has its condition.
    if (hasSibling) {
      if (pending_.empty()) Inconsistent();
      depth = std::max(depth, pending_.back().depth);
      Moniker sibling = Pop();
      TreeNodePtr(building_)->mkNextSibling = sibling;
      if (!TreeNodePtr(sibling)->mkCondition) Inconsistent();
    }
    if (hasChild) {
      if (pending_.empty()) Inconsistent();
      depth = std::max(depth, pending_.back().depth + 1);
      Moniker child = Pop();
      TreeNodePtr(building_)->mkFirstChild = child;
      if (!TreeNodePtr(child)->mkCondition) Inconsistent();
    } else if (kind == kNodeBranch) {
      depth = std::max(depth, 2);  // the placeholder it gets below
    }
    if (depth > kAppFileTreeDepthMax) AppFileThrow(kAppFileLimit);
    switch (kind) {
      case kNodeBranch: {
        Moniker asked = FieldAt(in_.U16(), false);
        TreeNodePtr(building_)->mkField = asked;
        FieldAddAskingNode(asked, building_);
        // A branch node without branches gets the placeholder that the Tree
        // tool leaves where a node's last branch went: every branch node has
        // branches, through which its goal is found.
        if (!TreeNodePtr(building_)->mkFirstChild) {
          NeedHeap(2 * kCodeWorkGrowth, sizeof(TreeNode) + 4 * kCodeWorkGrowth);
          std::uint16_t error = 0;
          Moniker condition = CompileCondition(pszOtherwise, &error);
          Moniker empty = CompileFormula(pszEmpty, &error);
          Moniker placeholder = TreeNodeCreate(kTreePlaceholder, condition, empty, goal);
          TreeNodePtr(building_)->mkFirstChild = placeholder;
        }
        // The node joins the dependents of every field its branches test,
        // all of them at once: room for them first.
        std::set<Moniker> tested;
        for (Moniker c = TreeNodePtr(building_)->mkFirstChild; c; c = TreeNodePtr(c)->mkNextSibling)
          for (Moniker f : FieldRefs(TreeNodePtr(c)->mkCondition)) tested.insert(f);
        NeedHeap(sizeof(MonikerItemNode), tested.size() * sizeof(MonikerItemNode) + 16);
        TreeNodeRegisterConditions(building_);
        break;
      }
      case kNodeConclusion: {
        Moniker conclusion = ReadExpression(kCodeConclusion);
        if (!conclusion) Inconsistent();
        TreeNodePtr(building_)->mkConclusion = conclusion;
        TreeNodePtr(building_)->mkField = goal;
        // One node in an asking list for every reference.
        NeedHeap(sizeof(MonikerItemNode), FieldRefs(conclusion).size() * sizeof(MonikerItemNode) + 16);
        TreeNodeRegisterConclusion(building_);
        break;
      }
      default: {
        TreeNodePtr(building_)->mkField = goal;
        std::uint16_t error = 0;
        Moniker empty = CompileFormula(pszEmpty, &error);
        TreeNodePtr(building_)->mkConclusion = empty;
        break;
      }
    }
    if (pending_.size() >= static_cast<std::size_t>(kAppFileNodeStack)) Inconsistent();
    pending_.push_back({building_, depth});
    building_ = 0;
  }
  if (pending_.size() != 1) Inconsistent();
  Moniker root = pending_.back().node;
  if (TreeNodePtr(root)->mkNextSibling) Inconsistent();
  pending_.clear();
  FieldSetTree(goal, root);
}

// A later help text or value list of a field replaces the earlier one.
void Reader::ReadHelp() {
  Moniker field = FieldAt(in_.U16(), false);
  std::string text = in_.LongString();
  if (text.size() > kMonikerStringMax) AppFileThrow(kAppFileLimit);
  NeedHeap(text.size() + 1, text.size() + 16);
  Moniker help = LocalStrToMoniker(text.c_str());
  MonikerStrFree(FieldGetHelp(field));
  FieldSetHelp(field, help);
}

void Reader::ReadValueList() {
  Moniker field = FieldAt(in_.U16(), false);
  const std::uint16_t count = in_.U16();
  ValueList list;
  for (unsigned i = 0; i < count; ++i) list.Append(ReadConstant());
  FieldSetValueList(field, list.Release());
}

// A source kind beyond those written marks nothing, as a value of a tree.
void Reader::ReadValue() {
  Moniker field = FieldAt(in_.U16(), false);
  const std::uint8_t source = in_.U8();
  if (FieldGetValue(field)) Inconsistent();  // a second value for the field
  Moniker v = ReadConstant();
  FieldLoadValue(field, v, source);
}

Moniker Reader::ReadConstant() { return ReadConstantBody(in_.U8()); }

Moniker Reader::ReadConstantBody(std::uint8_t code) {
  switch (code) {
    case kConstNumber: {
      std::string text = Short();
      NeedHeap(32, 64);
      Moniker v = ValueFromText(text.c_str());
      if (ValueTagOf(v) != kTagNumber) {
        ValueFree(v);
        Inconsistent();
      }
      return v;
    }
    case kConstText: {
      std::string text = in_.LongString();
      if (text.size() > kValueTextMax) AppFileThrow(kAppFileLimit);
      NeedHeap(text.size() + 4, text.size() + 16);
      return ValueFromString(text.c_str());
    }
    case kConstLogical: {
      const std::uint8_t yes = in_.U8();
      if (yes > 1) Inconsistent();
      NeedHeap(4, 16);
      return ValueOfTag(yes ? kTagYes : kTagNo);
    }
    case kConstError: {
      const std::uint8_t which = in_.U8();
      NeedHeap(4, 16);
      return which == kConstErrorNA ? ValueNewNA() : ValueOfTag(kTagErr);
    }
    case kConstOtherwise:
      NeedHeap(4, 16);
      return ValueOfTag(kTagOtherwise);
    default:
      Inconsistent();
  }
}

Moniker Reader::FunctionEntry(std::uint16_t row) const {
  if (row < kFunctionFirstRow || row > kFunctionLastRow) Inconsistent();
  const char* name = FunctionTable[row].pszName;
  Moniker entry = name ? NameFind(name, NameKindFunction) : 0;
  if (!entry) Inconsistent();
  return entry;
}

// The stored form of an expression becomes code through the code builder;
// the code is then checked as a whole before anything may run it.
Moniker Reader::ReadExpression(int kind) {
  const std::uint16_t n = in_.U16();
  if (n == 0) return 0;
  const std::uint64_t end = in_.Position() + n;
  if (end > recordEnd_) Inconsistent();
  NeedHeap(std::size_t{n} + 68, 3 * std::size_t{n} + 256);
  CodeBegin();
  Moniker chain = 0;
  try {
    std::size_t statement = 3;  // the link word and the final byte
    // The statement's code grows by copying and is copied once more into a
    // block of its size at its end, while each constant read meanwhile takes
    // room of its own: whenever the code passes a growth step, after each
    // constant and before each statement end, both copies must still fit.
    auto roomForCode = [&] {
      const std::size_t copy = statement + 2 * kCodeWorkGrowth;
      NeedHeap(copy, 2 * copy, copy);
    };
    auto count = [&](std::size_t bytes) {
      const std::size_t before = statement;
      statement += bytes;
      if (statement > kMonikerMaxBlock) AppFileThrow(kAppFileLimit);
      if (before / kCodeWorkGrowth != statement / kCodeWorkGrowth) roomForCode();
    };
    while (in_.Position() < end) {
      const std::uint8_t op = in_.U8();
      switch (op) {
        case kOpCall: {
          Moniker entry = FunctionEntry(in_.U16());
          const std::uint8_t args = in_.U8();
          count(4);
          CodeEmitWord(kOpCall, entry);
          CodeEmit(args, false);
          break;
        }
        case kOpField:
        case kOpFieldStored: {
          Moniker field = FieldAt(in_.U16(), false);
          count(3);
          CodeEmitWord(op, field);
          break;
        }
        case kConstNumber:
        case kConstText:
        case kConstLogical:
        case kConstError:
        case kConstOtherwise: {
          count(3);
          Moniker v = ReadConstantBody(op);
          try {
            roomForCode();
          } catch (...) {
            ValueFree(v);
            throw;
          }
          CodeEmitWord(kOpConstant, v);
          break;
        }
        case kOpNextStatement:
          roomForCode();
          CodeEmit(kOpNextStatement, true);
          statement = 3;
          break;
        case kOpEnd:
        case kOpConstant:
          // An end byte is never stored, and a constant is always stored by its code.
          Inconsistent();
        default:
          count(1);
          CodeEmit(op, false);
      }
      if (in_.Position() > end) Inconsistent();
    }
    roomForCode();
    chain = CodeEnd();
  } catch (...) {
    CodeAbandon();
    throw;
  }
  if (!chain) Inconsistent();
  if (!BytecodeValidate(chain, kind)) {
    BytecodeFree(chain);
    Inconsistent();
  }
  if (kind == kCodeCondition && version_ < kAppFileOtherwiseVersion) {
    // Older files store the Otherwise condition as its text.
    Moniker constant = BytecodeSingleConstant(chain);
    if (constant && ValueTagOf(constant) == kTagText &&
        plat::TextCompareNoCase(ValueTextOf(constant).c_str(), pszOtherwise) == 0) {
      BytecodeFree(chain);
      std::uint16_t error = 0;
      chain = CompileCondition(pszOtherwise, &error);
    }
  }
  return chain;
}

// The older dBase record keeps one field per column, both read and written,
// an option byte it ignores and one more string; it opens exact.
void Reader::ReadDatabaseLink(std::uint16_t type) {
  const bool old = type == kRecOldDbase;
  std::string name = Short();
  std::string dictionary = type == kRecBtrieve ? Short() : std::string();
  std::string table = Short();
  const bool inexact = (in_.U8() & 1) && !old;
  const std::uint16_t count = in_.U16();
  Chain columns(true), reads(false), writes(false);
  for (unsigned i = 0; i < count; ++i) {
    std::string column = Short();
    Moniker read = FieldAt(in_.U16(), true);
    Moniker write = old ? read : FieldAt(in_.U16(), true);
    NeedHeap(column.size() + 1, column.size() + 32);
    columns.Append(LocalStrToMoniker(column.c_str()));
    reads.Append(read);
    writes.Append(write);
  }
  std::string index = Short();
  if (old) Short();
  AtRecordEnd();
  const AppFileLinkOps* links = AppFileLinks();
  if (!links) return;
  if ((type == kRecDbase || old) && links->openDbase)
    links->openDbase(name.c_str(), table.c_str(), columns.Release(), reads.Release(), writes.Release(),
                     index.c_str(), inexact);
  else if (type == kRecBrelvan && links->openBrelvan)
    links->openBrelvan(name.c_str(), table.c_str(), columns.Release(), reads.Release(), writes.Release(),
                       index.c_str(), inexact, nullptr);
  else if (type == kRecBtrieve && links->openBtrieve)
    links->openBtrieve(name.c_str(), dictionary.c_str(), table.c_str(), columns.Release(), reads.Release(),
                       writes.Release(), index.c_str(), inexact, nullptr);
}

// The older record names no server application: the link's name is it.
void Reader::ReadDdeLink(bool old) {
  std::string name = Short();
  std::string app = old ? name : Short();
  std::string topic = Short();
  const std::uint16_t count = in_.U16();
  Pairs pairs;
  for (unsigned i = 0; i < count; ++i) {
    std::string item = Short();
    pairs.Append(FieldAt(in_.U16(), true), item);
  }
  AtRecordEnd();
  const AppFileLinkOps* links = AppFileLinks();
  if (links && links->openDde) links->openDde(name.c_str(), app.c_str(), topic.c_str(), pairs.Release(), szAppFile);
}

// The older record names no link: the file name is its name. The file keeps
// no position of an ASCII link: it is reopened where a saved link continues
// (restore), a Read link from its first record.
void Reader::ReadAsciiLink(bool old) {
  std::string name = Short();
  std::string file = old ? name : Short();
  const std::uint8_t mode = in_.U8();
  if (mode > 2) Inconsistent();
  const std::uint16_t count = in_.U16();
  Chain fields(false);
  for (unsigned i = 0; i < count; ++i) fields.Append(FieldAt(in_.U16(), true));
  AtRecordEnd();
  const AppFileLinkOps* links = AppFileLinks();
  if (!links || !links->openAscii) return;
  const std::uint16_t memoryMode = static_cast<std::uint16_t>(kAsciiModeBase + mode);
  if (links->openAscii(name.c_str(), file.c_str(), fields.Release(), memoryMode, true, 0, false, false) &&
      memoryMode == AsciiModeRead && links->readAsciiRecord)
    links->readAsciiRecord(name.c_str());
}

}  // namespace

bool AppFileRead(plat::FileHandle file) {
  int code = kAppFileOk;
  {
    ScopedFileDecimalPoint point;
    try {
      AppFileInput in(file);
      Reader reader(in);
      reader.Run();
    } catch (const AppFileError& e) {
      code = e.code;
    }
  }
  if (code == kAppFileOk) return true;
  if (code < kAppFileBadHeader || code > kAppFileLimit) InternalError(kReaderModule, 266);
  ShowMessage(AppFileReadMessage(code), szAppFile);
  AppFileReset();
  return false;
}

void AppFileReset() {
  const AppFileLinkOps* links = AppFileLinks();
  if (links && links->removeDdeTopic) links->removeDdeTopic(szAppFile);
  szAppFile[0] = '\0';
  szAppFolder[0] = '\0';
  const FormDesktopOps* desktop = FormDesktop();
  if (desktop && desktop->setUntitledTitle) desktop->setUntitledTitle();
  fAppModified = false;
  if (desktop && desktop->newApplication)
    desktop->newApplication();
  else
    ApplicationFreeRecords();
}

void ApplicationFreeRecords() {
  FieldDeleteAll();
  FormDeleteAll();
  NameTableReset();
}

}  // namespace kw
