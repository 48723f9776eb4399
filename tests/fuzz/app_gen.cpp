// The generator of application files (see app_input.h). Every choice comes
// from the input in the order the file is written: the version, the tables
// (how many forms, fields and fonts, and how long their names are), then
// records until the input ends, each of a kind the input names, then up to
// three byte changes anywhere after the header. Expressions are written in
// postfix order from the opcode table and the @function signatures, so that
// their stack holds together unless the input nests them past its limit.
#include <cstring>
#include <string>
#include <vector>

#include "model/app/app_file_format.h"
#include "model/formula/bytecode.h"
#include "model/formula/bytecode_ops.h"
#include "model/formula/function_table.h"
#include "tests/fuzz/app_input.h"
#include "tests/fuzz/fuzz_input.h"

namespace fuzzin {

namespace {

using namespace kw;

struct Out {
  std::string s;
  void u8(int v) { s.push_back(static_cast<char>(v & 0xFF)); }
  // Words and longs go out low byte first, one byte at a time, so the file is the same on any
  // host: 0x0102 is written as 02 01.
  void u16(int v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<int>(v >> (8 * i)));
  }
  // The length prefix has 16 bits, so a text must stay within 65535 bytes. The longest that
  // LongText asks for is exactly that.
  void str(const std::string& t) {
    u16(static_cast<int>(t.size()));
    s += t;
  }
};

struct Node {
  int kind = kNodeConclusion;
  std::vector<Node> kids;
};

class Gen {
 public:
  // Collects the plain operators that Expr may choose from: those that carry no operand bytes and
  // leave one value. Expr writes one operand before an entry of unary_ and two before an entry of
  // binary_, and it divides by the size of each list, so neither may be empty.
  Gen(const std::uint8_t* data, std::size_t size) : in_(data, size) {
    for (int op = 1; op < kOpNextStatement; ++op) {
      const OpcodeInfo& info = OpcodeInfoOf(static_cast<std::uint8_t>(op));
      if (info.origin == kOriginNone || info.operandBytes || info.pushes != 1) continue;
      (info.arity == 1 ? unary_ : binary_).push_back(op);
    }
  }

  std::string Run() {
    out_.u16(kRecHeader);
    out_.u32(kAppFileHeaderLength);
    out_.u16(kAppFileMagic);
    int v = in_.u8() % 8;
    // Six values in eight give the current version, so most files get past the version check. 6
    // gives a version from 1 to 7, and 7 gives the one after the current.
    out_.u16(v < 6 ? kAppFileVersion : v == 6 ? 1 + in_.u8() % 7 : kAppFileVersion + 1);
    int pokes = in_.u8() % 4;
    if (in_.u8() & 1) {
      std::size_t at = Begin(kRecIgnoreRemote);
      out_.u8(in_.u8() & 1);
      End(at);
    }
    forms_ = in_.u8() % 4 == 3 ? in_.Range(300) : 1 + in_.u8() % 4;
    fields_ = in_.u8() % 4 == 3 ? in_.Range(2000) : 1 + in_.u8() % 16;
    fonts_ = in_.u8() % 4;
    Names(kRecForms, forms_, "Form");
    Names(kRecFields, fields_, "F");
    std::size_t at = Begin(kRecFonts);
    out_.u16(fonts_);
    for (int i = 0; i < fonts_; ++i) {
      out_.str(Text(40));
      out_.u16(in_.Range(0xFFFF));
      out_.u8(in_.u8());
    }
    End(at);
    // Forms and fields are numbered from 1, so these flags have one extra entry and entry 0 stays
    // unused. The counts must be known by now.
    sized_.assign(forms_ + 1, false);
    for (auto* once : {&tree_, &help_, &list_, &value_}) once->assign(fields_ + 1, false);
    for (int r = 0; r < 400 && in_.size() > 0; ++r) Record(in_.u8() % 16);
    out_.u16(kRecEnd);
    out_.u32(0);
    // The record type (2 bytes), its length (4), the magic (2) and the version (2), which the byte
    // changes leave alone.
    const std::size_t header = 10;
    for (; pokes > 0; --pokes) {
      std::size_t off = static_cast<std::size_t>(in_.u16() | (in_.u8() << 16));
      // The offset wraps within the part after the header. The end record is already written, so
      // that part has at least 6 bytes and the divisor is never zero. A change by 0 leaves the
      // byte as it was.
      out_.s[header + off % (out_.s.size() - header)] ^= static_cast<char>(in_.u8());
    }
    return out_.s;
  }

 private:
  // Writes the type and a zero length, and returns the offset where the body starts. End needs
  // that offset to fill in the length. It is an offset and not a pointer because the string may
  // move as it grows.
  std::size_t Begin(int type) {
    out_.u16(type);
    out_.u32(0);
    return out_.s.size();
  }
  void End(std::size_t at) {
    std::uint32_t n = static_cast<std::uint32_t>(out_.s.size() - at);
    // The length field is the four bytes just before the body. With a body from offset 16 to 20, n
    // is 4 and goes into bytes 12 to 15.
    for (int i = 0; i < 4; ++i) out_.s[at - 4 + i] = static_cast<char>(n >> (8 * i));
  }

  // A text of at most max characters (none may be NUL), its first ones from the input.
  std::string Text(int max) {
    int n = in_.u8() % 4 == 0 ? 0 : in_.Range(max);
    std::string t(static_cast<std::size_t>(n), 'x');
    for (int i = 0; i < n; ++i) t[i] = static_cast<char>('a' + i % 26);
    // At most 11 characters come from the input, so a long text costs few input bytes and the rest
    // keeps the alphabet filling. Setting the lowest bit turns 0x00 into 0x01, which is what keeps
    // NUL out.
    for (int i = 0, k = std::min(n, in_.u8() % 12); i < k; ++i) t[i] = static_cast<char>(in_.u8() | 1);
    return t;
  }
  // Long strings reach 64 KB when the input asks for the longest.
  std::string LongText() { return Text(in_.u8() & 1 ? 0xFFFF : 300); }

  // Names unique in their table: a number, then letters up to the longest short string.
  void Names(int type, int count, const char* prefix) {
    std::size_t at = Begin(type);
    out_.u16(count);
    for (int i = 1; i <= count; ++i) {
      std::string name = prefix + std::to_string(i);
      if (in_.u8() % 8 == 7) {
        int tail = in_.Range(static_cast<int>(kAppFileShortMax - name.size()));
        // The tail starts with a letter, so a lengthened "F1" becomes something like "F1A" and
        // can't equal "F10" or another numbered name.
        for (int k = 0; k < tail; ++k) name += static_cast<char>('A' + (in_.u8() + k) % 26);
      }
      out_.str(name);
    }
    End(at);
  }

  // Returns a field number from 1 to fields_. With allowNone, a first byte of 0 gives 0 (no field)
  // and the second byte isn't read. With 16 fields, bytes 5 and 1 make 261, and 261 % 16 + 1 is 6.
  int Field(bool allowNone = false) {
    int f = in_.u8();
    if (allowNone && f == 0) return 0;
    return 1 + (f | (in_.u8() << 8)) % fields_;
  }
  // A field that has no record of this kind yet, or 0.
  int FreeField(std::vector<bool>& once) {
    int f = Field();
    // Steps through the numbers in a ring, from fields_ back to 1, so after fields_ steps every
    // field has been tried. With 16 fields, 16 % 16 + 1 is 1.
    for (int tries = 0; tries < fields_ && once[f]; ++tries) f = f % fields_ + 1;
    if (once[f]) return 0;
    once[f] = true;
    return f;
  }

  void NumberText(Out& o) {
    std::string t = in_.u8() % 4 == 0 ? "-" : "";
    for (int i = 0, n = in_.Range(30); i < n; ++i) t += static_cast<char>('0' + in_.u8() % 10);
    if (in_.u8() & 1) {
      t += '.';
      for (int i = 0, n = in_.Range(25); i < n; ++i) t += static_cast<char>('0' + in_.u8() % 10);
    }
    // The exponent byte is taken as signed, so it runs from -128 to 127: 0xFE gives "e-2".
    if (in_.u8() % 4 == 0) t += "e" + std::to_string(static_cast<std::int8_t>(in_.u8()));
    o.str(t);
  }

  // Writes a tag byte and then the value that belongs to it; the last kind is a tag alone.
  // Expressions, value records and value lists all use this form, and in an expression the tag
  // stands where an opcode would.
  void Constant(Out& o) {
    switch (in_.u8() % 6) {
      case 0: case 1: o.u8(kConstNumber); NumberText(o); break;
      case 2: o.u8(kConstText); o.str(in_.u8() % 16 ? Text(200) : LongText()); break;
      case 3: o.u8(kConstLogical); o.u8(in_.u8() & 1); break;
      case 4: o.u8(kConstError); o.u8(in_.u8() & 1 ? kConstErrorNA : kConstErrorERR); break;
      default: o.u8(kConstOtherwise);
    }
  }

  // Writes code that leaves exactly one value on the stack: operands first, then the operator or
  // call that uses them up. Every branch must keep this, since the callers count on one value per
  // call.
  void Expr(Out& e, int depth) {
    // At the depth limit, or once the code passes 30000 bytes, every further operand is a
    // constant. This ends the recursion while the operators already begun still get their
    // operands. No input byte is read for the choice then.
    int pick = depth >= maxDepth_ || e.s.size() > 30000 ? 0 : in_.u8() % 8;
    switch (pick) {
      case 0: case 1: return Constant(e);
      case 2:
        e.u8(in_.u8() & 1 ? kOpFieldStored : kOpField);
        e.u16(Field());
        return;
      case 3:
        Expr(e, depth + 1);
        e.u8(unary_[in_.u8() % unary_.size()]);
        return;
      case 4: case 5:
        Expr(e, depth + 1);
        Expr(e, depth + 1);
        e.u8(binary_[in_.u8() % binary_.size()]);
        return;
      default: {
        int row = kFunctionFirstRow + in_.u8() % (kFunctionLastRow - kFunctionFirstRow + 1);
        const char* sig = FunctionTable[row].pszSignature;
        int args = in_.u8() % 4;
        if (sig) {
          int n = static_cast<int>(std::strlen(sig));
          bool repeats = n > 1 && sig[n - 1] == '.';
          // The first signature character isn't an argument, and a final '.' lets the arguments
          // before it be followed by up to 15 more. A signature of 4 characters that ends in '.'
          // gives 4 - 1 - 1 = 2, so 2 to 17 arguments; one of 3 without it gives 2. A function
          // with no signature gets 0 to 3.
          args = n - 1 - (repeats ? 1 : 0) + (repeats ? in_.u8() % 16 : 0);
        }
        for (int i = 0; i < args; ++i) Expr(e, depth + 1);
        e.u8(kOpCall);
        e.u16(row);
        e.u8(args);
      }
    }
  }

  // An expression's stored form: its length, then its statements.
  void Expression(Out& o, bool mayBeEmpty) {
    if (mayBeEmpty && in_.u8() % 4 == 0) return o.u16(0);
    maxDepth_ = in_.u8() % 8 == 7 ? in_.Range(60) : 1 + in_.u8() % 6;
    // The length comes before the code, so the statements are built apart and copied once their
    // size is known.
    Out e;
    for (int s = 0, n = 1 + in_.u8() % 3; s < n; ++s) {
      if (s) e.u8(kOpNextStatement);
      Expr(e, 0);
    }
    o.u16(static_cast<int>(e.s.size()));
    o.s += e.s;
  }

  // Builds a random subtree. The budget is shared by the whole tree through the pointer and counts
  // every node below the root, so wide and deep trees stay bounded together.
  Node Shape(int depth, int* budget) {
    Node n;
    n.kind = kNodeBranch + in_.u8() % 3;
    if (n.kind == kNodeBranch) {
      for (int i = 0, k = 1 + in_.u8() % 4; i < k && depth < treeDepth_ && *budget > 0; ++i) {
        --*budget;
        n.kids.push_back(Shape(depth + 1, budget));
      }
      // A branch gets no children when the depth or the budget has run out. It becomes a
      // conclusion, so a branch in the file always has at least one child.
      if (n.kids.empty()) n.kind = kNodeConclusion;
    }
    return n;
  }

  // Post-order: a node's first child's subtree, then its next sibling's, then the node.
  void Emit(const std::vector<Node>& list, std::size_t i, bool root) {
    if (i >= list.size()) return;
    const Node& n = list[i];
    Emit(n.kids, 0, false);
    Emit(list, i + 1, false);
    out_.u8(n.kind | (n.kids.empty() ? 0 : kNodeHasChild) | (i + 1 < list.size() ? kNodeHasSibling : 0));
    Expression(out_, root);
    if (n.kind == kNodeBranch) out_.u16(Field());
    if (n.kind == kNodeConclusion) Expression(out_, false);
  }

  void Rect(int* right = nullptr) {
    auto [w, h] = size_;
    // Positions are in cells of the current form, and the right edge may reach one cell past the
    // width. With w = 10 and x = 4, cx is at most 7, so x + cx is at most 11. The vertical pair
    // works the same way.
    int x = in_.u8() % (w + 1), cx = in_.u8() % (w + 2 - x);
    int y = in_.u8() % (h + 1), cy = in_.u8() % (h + 2 - y);
    out_.u16(x * kAppFileXScale);
    out_.u16(y * kAppFileYScale);
    out_.u16(cx * kAppFileXScale);
    out_.u16(cy * kAppFileYScale);
    if (right) *right = x + cx;
  }

  void Attributes(bool placement) {
    static const int kAny[] = {kAttrNoLabel, kAttrNoOverride, kAttrNoTreeDisplay, kAttrBorder, kAttrAlignment,
                               kAttrFont, kAttrLineStyle};
    for (int i = 0, n = in_.u8() % 5; i < n; ++i) {
      int code = placement ? kAttrNoLabel + in_.u8() % kAttrLineStyle : kAny[in_.u8() % 7];
      // The end code would close the list early, and a font index needs a font to point to:
      // without this test fonts_ = 0 would be a zero divisor below. A skipped code still uses up
      // one of the tries.
      if (code == kAttrEnd || (code == kAttrFont && !fonts_)) continue;
      out_.u8(code);
      // What follows a code depends on the code: one byte, a 16-bit font index from 1, a string,
      // or nothing. A new code with a value needs its own line here, or the rest of the list is
      // out of step.
      if (code == kAttrBorder || code == kAttrLineStyle || (code >= kAttrFixed && code <= kAttrDateTime))
        out_.u8(in_.u8());
      if (code == kAttrAlignment) out_.u8(in_.u8() % 4);
      if (code == kAttrFont) out_.u16(1 + in_.u8() % fonts_);
      if (code == kAttrPicture) out_.str(Text(255));
    }
    out_.u8(kAttrEnd);
  }

  void FormHeader() {
    int f = 1 + in_.u8() % forms_;
    // Each form gets at most one header, so a form already sized is passed over for the next one
    // in the ring. When all have a header, no record is written and the current form stays.
    for (int tries = 0; tries < forms_ && sized_[f]; ++tries) f = f % forms_ + 1;
    if (sized_[f]) return;
    sized_[f] = true;
    std::size_t at = Begin(kRecFormHeader);
    out_.u16(f);
    // Dividing first gives whole cells whose size in file units still fits 16 bits when multiplied
    // back.
    int w = in_.Range(0xFFFF) / kAppFileXScale, h = in_.Range(0xFFFF) / kAppFileYScale;
    if (in_.u8() & 1) w %= 256, h %= 128;
    out_.u16(w * kAppFileXScale);
    out_.u16(h * kAppFileYScale);
    End(at);
    // Kept in cells, because Rect and the line record choose their positions from it before
    // scaling.
    size_ = {w, h};
    haveForm_ = true;
  }

  void Link(int kind) {
    static const int kTypes[] = {kRecDbase, kRecBrelvan, kRecBtrieve, kRecOldDbase,
                                 kRecDde,   kRecOldDde,  kRecAscii,   kRecOldAscii};
    int type = kTypes[kind % 8];
    // The old types have other layouts: DDE and ASCII lack one string, and dBASE lacks the second
    // field of each row but has one more string at the end.
    bool old = type == kRecOldDbase || type == kRecOldDde || type == kRecOldAscii;
    std::size_t at = Begin(type);
    out_.str(Text(60));
    int count = in_.u8() % 8 == 7 ? in_.Range(300) : in_.u8() % 6;
    if (type == kRecDde || type == kRecOldDde) {
      if (!old) out_.str(Text(60));
      out_.str(Text(60));
      out_.u16(count);
      for (int i = 0; i < count; ++i) {
        out_.str(Text(40));
        out_.u16(Field(true));
      }
    } else if (type == kRecAscii || type == kRecOldAscii) {
      if (!old) out_.str(Text(200));
      out_.u8(in_.u8() % 3);
      out_.u16(count);
      for (int i = 0; i < count; ++i) out_.u16(Field(true));
    } else {
      if (type == kRecBtrieve) out_.str(Text(80));
      out_.str(Text(80));
      out_.u8(in_.u8());
      out_.u16(count);
      for (int i = 0; i < count; ++i) {
        out_.str(Text(20));
        out_.u16(Field(true));
        if (!old) out_.u16(Field(true));
      }
      out_.str(Text(20));
      if (old) out_.str(Text(20));
    }
    End(at);
  }

  void Record(int kind) {
    // Objects stand on the form of the last form header.
    if (kind <= 6 && !haveForm_) kind = 0;
    std::size_t at;
    switch (kind) {
      case 0: return FormHeader();
      case 1:
        at = Begin(kRecFieldPlacement);
        out_.u16(Field());
        Rect();
        Attributes(true);
        break;
      case 2:
        at = Begin(kRecText);
        out_.str(LongText());
        Rect();
        Attributes(false);
        break;
      case 3: {
        at = Begin(kRecPicture);
        Rect();
        for (int i = 0, n = in_.u8() % 3; i < n; ++i) {
          int tag = 1 + in_.u8() % 3;
          // Each item has its tag and length before its body, so the body is built apart. The
          // closing tag after the loop has no length.
          Out body;
          if (tag == kPictureTagBitmap || tag == kPictureTagMetafile) body.str(Text(80));
          if (tag == kPictureTagMetafile) body.u16(in_.u8() % 16);
          if (tag > kPictureTagMetafile) body.s = Text(20);
          out_.u16(tag);
          out_.u32(static_cast<std::uint32_t>(body.s.size()));
          out_.s += body.s;
        }
        out_.u16(kPictureTagEnd);
        Attributes(false);
        break;
      }
      case 4: case 5:
        at = Begin(kind == 4 ? kRecBox : kRecRoundBox);
        Rect();
        out_.u8(in_.u8() % 14);
        Attributes(false);
        break;
      case 6: {
        at = Begin(kRecLine);
        // The line never runs leftwards: x2 starts from x1 and goes up to one cell past the width.
        // With a width of 10 and x1 = 4, x2 is 4 to 11. The two heights are independent.
        int x1 = in_.u8() % (size_.first + 1), x2 = x1 + in_.u8() % (size_.first + 2 - x1);
        out_.u16(x1 * kAppFileXScale);
        out_.u16((in_.u8() % (size_.second + 1)) * kAppFileYScale);
        out_.u16(x2 * kAppFileXScale);
        out_.u16((in_.u8() % (size_.second + 1)) * kAppFileYScale);
        Attributes(false);
        break;
      }
      case 7: case 8: {
        int goal = FreeField(tree_);
        // Leaves before Begin, so that no half-written record stays in the file when every field
        // already has a tree. The help, value and list records do the same.
        if (!goal) return;
        at = Begin(kRecTree);
        out_.u16(goal);
        // Must be set before Shape runs, which reads it as its depth limit. One tree in eight may
        // be very deep, to strain a reader that recurses.
        treeDepth_ = in_.u8() % 8 == 7 ? in_.Range(1100) : 1 + in_.u8() % 5;
        int budget = 3000;
        Emit({Shape(0, &budget)}, 0, true);
        out_.u8(0);
        break;
      }
      case 9: {
        int f = FreeField(help_);
        if (!f) return;
        at = Begin(kRecHelp);
        out_.u16(f);
        out_.str(LongText());
        break;
      }
      case 10: {
        int f = FreeField(value_);
        if (!f) return;
        at = Begin(kRecValue);
        out_.u16(f);
        out_.u8(in_.u8() % 4);
        Constant(out_);
        break;
      }
      case 11: {
        int f = FreeField(list_);
        if (!f) return;
        at = Begin(kRecValueList);
        out_.u16(f);
        int n = in_.u8() % 8 == 7 ? in_.Range(500) : in_.u8() % 8;
        out_.u16(n);
        for (int i = 0; i < n; ++i) Constant(out_);
        break;
      }
      default: return Link(in_.u8());
    }
    // Closes the records of the cases that break. FormHeader and Link close their own and return,
    // as at has no value there.
    End(at);
  }

  Choices in_;
  Out out_;
  int forms_ = 0, fields_ = 0, fonts_ = 0;
  // Limits for the expression and the tree now being written; Expression and the tree record set
  // them anew each time.
  int maxDepth_ = 1, treeDepth_ = 1;
  bool haveForm_ = false;
  std::pair<int, int> size_{0, 0};  // the current form, in cells
  // Which forms have a header, and which fields have a tree, help, list or value record, by
  // number.
  std::vector<bool> sized_, tree_, help_, list_, value_;
  std::vector<int> unary_, binary_;
};

}  // namespace

std::string AppFileInput(const std::uint8_t* data, std::size_t size) {
  std::string file = Gen(data, size).Run();
  DumpGenerated(file, data, size);
  return file;
}

}  // namespace fuzzin
