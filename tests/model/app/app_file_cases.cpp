/*
 * Turns short lists of records into complete application files, with the message each must give.
 * Small builders make one attribute, object, tree node or value record, File sets records between
 * a header and an end record, and OneField first lays down a minimal form for extra records to
 * refer to. Order carries meaning: objects name no form and so belong to the form header before
 * them, and a tree's nodes follow their children. Nothing is checked here, so a wrong length,
 * index or order goes into the file exactly as given, which the damaged cases rely on.
 */
#include "tests/model/app/app_file_cases.h"

#include <string>

namespace kwtest {

namespace {

// An attribute is a code byte, followed by whatever operand that code takes. This form is for
// codes without an operand.
Bytes Attr(unsigned code) { return Bytes().U8(code); }
// For codes with a one-byte operand; U8 keeps only the low 8 bits of it.
Bytes Attr(unsigned code, unsigned operand) { return Bytes().U8(code).U8(operand); }
// Code 17 has a two-byte operand, so it cannot go through Attr. The index counts from 1 in the
// font table of record 5; FONT0 shows that 0 is refused.
Bytes FontAttr(unsigned index) { return Bytes().U8(17).U16(index); }

// The attributes have no count of their own. The byte 6 after them closes the list, here and in
// every other object builder, so it must come last even when there are no attributes.
Bytes TextObj(const std::string& text, unsigned x, unsigned y, unsigned cx, unsigned cy, const Bytes& attrs = Bytes()) {
  return Record(8, Bytes().Str(text).Rect(x, y, cx, cy).Add(attrs).U8(6));
}
// The u32 is the size of the picture's own data: the name with its u16 count, hence the 2.
// LOGO.BMP has 8 characters and gives 10. The u16 0 after the name lies outside that size.
Bytes Bitmap(const std::string& name, unsigned x, unsigned y, unsigned cx, unsigned cy, const Bytes& attrs = Bytes()) {
  return Record(9, Bytes().Rect(x, y, cx, cy).U16(1).U32(static_cast<std::uint32_t>(name.size() + 2)).Str(name).U16(0)
                       .Add(attrs).U8(6));
}
// Picture kind 2 also stores the mode inside the sized data, so the size is the name plus 4.
// CHART.WMF has 9 characters and gives 13. The u16 0 that follows is again not counted.
Bytes Metafile(const std::string& name, unsigned mode, unsigned x, unsigned y, unsigned cx, unsigned cy,
               const Bytes& attrs = Bytes()) {
  return Record(9, Bytes()
                       .Rect(x, y, cx, cy)
                       .U16(2)
                       .U32(static_cast<std::uint32_t>(name.size() + 4))
                       .Str(name)
                       .U16(mode)
                       .U16(0)
                       .Add(attrs)
                       .U8(6));
}
// Record types 10 and 23 share this layout, so the caller passes the type. The pattern byte is
// required and stands before the attributes.
Bytes Box(unsigned type, unsigned x, unsigned y, unsigned cx, unsigned cy, unsigned pattern, const Bytes& attrs = Bytes()) {
  return Record(type, Bytes().Rect(x, y, cx, cy).U8(pattern).Add(attrs).U8(6));
}
// A line stores its two end points, not a corner with a width and height, so Rect does not fit,
// though the scale of 4 and 8 units per cell is the same. The second point may lie above or to the
// left of the first.
Bytes Line(unsigned x1, unsigned y1, unsigned x2, unsigned y2, const Bytes& attrs = Bytes()) {
  return Record(24, Bytes().U16(x1 * 4).U16(y1 * 8).U16(x2 * 4).U16(y2 * 8).Add(attrs).U8(6));
}

// One tree node: flags, condition, then what its kind adds.
Bytes Branch(unsigned flags, const Bytes& condition, unsigned asked) {
  // The low bits of the first byte hold the node's kind and the high bits the flags. The condition
  // is the one under which the parent leads here; it must come from Expr or NoExpr, as the node
  // needs the u16 count even when there is no condition. The field asked counts from 1.
  return Bytes().U8(0x01 | flags).Add(condition).U16(asked);
}
// Both expressions carry their own byte count, one directly after the other. A conclusion has no
// children, so kSibling is the one flag that suits it.
Bytes Conclusion(unsigned flags, const Bytes& condition, const Bytes& conclusion) {
  return Bytes().U8(0x02 | flags).Add(condition).Add(conclusion);
}
// Kind 3 ends with its condition: it asks no field and has no conclusion.
Bytes Placeholder(unsigned flags, const Bytes& condition) { return Bytes().U8(0x03 | flags).Add(condition); }
// Nodes are listed so that a reader can build the tree with a stack: each node comes after its
// children and after its next sibling, and the root comes last. A node with kSibling takes the top
// subtree as its next sibling; one with kChild then takes the subtree below as its first child. At
// the end exactly one subtree, the root, must remain. The zero byte closes the list, which has no
// node count.
Bytes TreeRec(unsigned goal, std::initializer_list<Bytes> nodes) {
  Bytes body;
  body.U16(goal);
  for (const Bytes& n : nodes) body.Add(n);
  return Record(11, body.U8(0));
}
// The source byte says where the value came from; the golden files use 0 to 3. The constant must
// bring its own kind byte, as Number, Text and the like do.
Bytes ValueRec(unsigned field, unsigned source, const Bytes& constant) {
  return Record(13, Bytes().U16(field).U8(source).Add(constant));
}

// Flags of a node's first byte, clear of the kind in the low bits. They say that the node has a
// child or a next sibling, which must already stand earlier in the record.
constexpr unsigned kChild = 0x40, kSibling = 0x80;

// The form and field tables are present with a count of 0, and the font table still holds one
// font.
Bytes EmptyFile() { return File({Ignore(false), FormsRec({}), FieldsRec({}), DefaultFonts()}); }

// Every object kind and every attribute the writer writes.
Bytes FormsFile() {
  // Each form header opens a form, and the objects up to the next header lie on it. Field 1 is
  // placed on both forms, so one field can have several placements. FontAttr(2) picks the second
  // entry of record 5, Tms Rmn at 12.
  return File({
      Ignore(false),
      FormsRec({"Order", "Notes"}),
      FieldsRec({"Qty", "Price", "Total", "Paid", "Fee", "When", "Memo", "Kind", "Share", "Ok", "Pic", "Go"}),
      Record(5, Bytes().U16(2).Str("Helv").U16(8).U8(0).Str("Tms Rmn").U16(12).U8(1)),
      FormHeader(1, 60, 20),
      Placement(1, 2, 2, 10, 1),
      Placement(2, 2, 3, 12, 1,
                Bytes()
                    .Add(Attr(1))
                    .Add(Attr(2))
                    .Add(Attr(3))
                    .Add(Attr(4, 5))
                    .Add(Attr(20, 2))
                    .Add(Attr(5, 2))
                    .Add(Attr(8, 2))
                    .Add(FontAttr(2))),
      Placement(3, 2, 4, 12, 1, Attr(9, 1)),
      Placement(4, 2, 5, 12, 1, Attr(10, 2)),
      Placement(5, 2, 6, 12, 1, Attr(11, 2)),
      Placement(6, 2, 7, 12, 1, Attr(12, 3)),
      Placement(7, 2, 8, 20, 3, Attr(18)),
      Placement(8, 2, 11, 12, 1, Attr(13)),
      Placement(9, 16, 2, 12, 4, Attr(14)),
      Placement(10, 16, 7, 12, 1, Attr(15)),
      Placement(11, 16, 8, 14, 1, Bytes().U8(19).Str("(999) 999-9999")),
      Placement(12, 16, 10, 8, 2, Attr(16)),
      TextObj("Order form", 20, 1, 20, 1),
      TextObj("Thank you", 40, 2, 12, 1, Bytes().Add(Attr(4, 0)).Add(Attr(20, 1)).Add(Attr(5, 3)).Add(FontAttr(2))),
      Bitmap("LOGO.BMP", 30, 3, 10, 5),
      Metafile("CHART.WMF", 8, 45, 3, 10, 5, Bytes().Add(Attr(4, 3)).Add(Attr(20, 2))),
      Box(10, 1, 12, 20, 4, 3),
      Box(10, 22, 12, 10, 4, 0, Bytes().Add(Attr(4, 12)).Add(Attr(20, 1))),
      Box(23, 34, 12, 10, 4, 5, Attr(20, 3)),
      Line(1, 17, 20, 19),
      Line(22, 19, 40, 17),
      FormHeader(2, 40, 10),
      Placement(1, 1, 1, 10, 1),
      TextObj("Notes", 12, 1, 10, 1),
  });
}

// A goal with a tree over two asked fields, and a conclusion of four statements.
Bytes TreeFile() {
  // The first tree reads from its end: the root asks field 1, Size. Small leads to the conclusion
  // 5, Large to a branch that asks field 2, Weight, and Otherwise to the placeholder. Under Weight
  // are the condition on 10 and its Otherwise. When the Large node is read, the placeholder is on
  // top of the stack and becomes its sibling; the Weight pair below becomes its children. In the
  // second tree, operation 22 stands between statements, so three of them part four statements.
  return File({
      Ignore(false),
      FormsRec({"Quote"}),
      FieldsRec({"Size", "Weight", "Rate", "Shipping", "Note"}),
      DefaultFonts(),
      FormHeader(1, 40, 10),
      Placement(4, 1, 1, 12, 1),
      Placement(5, 1, 2, 12, 1),
      TreeRec(4, {Conclusion(0, Expr(Otherwise()), Expr(FieldRef(2).Add(Number("2.5")).Add(Call(16, 2)))),
                  Conclusion(kSibling, Expr(Number("10").Add(Op(11))),
                             Expr(FieldRef(2).Add(Op(15)).Add(FieldRef(3)).Add(Op(4)))),
                  Placeholder(0, Expr(Otherwise())),
                  Branch(kChild | kSibling, Expr(Text("Large").Add(Op(9))), 2),
                  Conclusion(kSibling, Expr(Text("Small").Add(Op(9))), Expr(Number("5"))),
                  Branch(kChild, NoExpr(), 1)}),
      TreeRec(5, {Conclusion(0, Expr(Otherwise()),
                             Expr(Logical(true).Add(Op(22)).Add(NA()).Add(Op(22)).Add(Err()).Add(Op(22)).Add(Text("Done"))))}),
  });
}

// Help, a value list with every constant, and a value of every source kind.
Bytes ValuesFile() {
  // Record 18 gives the field, the number of constants and then the constants, so the 7 must match
  // the seven Adds below it. Records 12 and 13 also start with the field number. Fields 4 and 5
  // have both a tree and a value, with the tree's record directly before the value's.
  return File({
      Ignore(false),
      FormsRec({"Data"}),
      FieldsRec({"A", "B", "C", "D", "E", "F"}),
      DefaultFonts(),
      FormHeader(1, 40, 10),
      Placement(1, 1, 1, 10, 1),
      Placement(2, 1, 2, 10, 1),
      Placement(3, 1, 3, 10, 1),
      Placement(4, 1, 4, 10, 1),
      Placement(5, 1, 5, 10, 1),
      Placement(6, 1, 6, 10, 1),
      Record(12, Bytes().U16(1).Str("How many items?\r\nType a number.")),
      Record(18, Bytes()
                     .U16(1)
                     .U16(7)
                     .Add(Number("1"))
                     .Add(Number("2.5"))
                     .Add(Text("Three"))
                     .Add(Logical(true))
                     .Add(NA())
                     .Add(Err())
                     .Add(Otherwise())),
      ValueRec(1, 0, Number("-12.5")),
      ValueRec(2, 1, Text("Hello")),
      ValueRec(3, 2, Logical(false)),
      TreeRec(4, {Conclusion(0, NoExpr(), Expr(FieldRef(1).Add(Op(15))))}),
      ValueRec(4, 3, Number("-12.5")),
      TreeRec(5, {Conclusion(0, Expr(Otherwise()), Expr(Number("7")))}),
      ValueRec(5, 0, Err()),
      ValueRec(6, 2, NA()),
  });
}

// One link of every kind the writer writes.
Bytes LinksFile() {
  // The database links, records 19, 20 and 25, hold their names, a byte, a column count, the
  // columns and a last string that may be empty. Each column has a name and two field numbers,
  // where 0 refers to no field. Record 22 has one field number per item, and record 21 lists field
  // numbers alone. This is the one golden file with Ignore on, so both values of record 2 are
  // covered.
  return File({
      Ignore(true),
      FormsRec({"Links"}),
      FieldsRec({"Cust", "Name", "City", "Balance", "Item", "Qty", "Stock", "Line"}),
      DefaultFonts(),
      FormHeader(1, 40, 10),
      Placement(1, 1, 1, 10, 1),
      Placement(2, 1, 2, 10, 1),
      Placement(3, 1, 3, 10, 1),
      Placement(4, 1, 4, 10, 1),
      Placement(5, 1, 5, 10, 1),
      Placement(6, 1, 6, 10, 1),
      Placement(7, 1, 7, 10, 1),
      Placement(8, 1, 8, 10, 1),
      Record(19, Bytes()
                     .Str("Customers")
                     .Str("CUST.DBF")
                     .U8(1)
                     .U16(3)
                     .Str("CUSTNO").U16(1).U16(1)
                     .Str("NAME").U16(2).U16(2)
                     .Str("CITY").U16(0).U16(3)
                     .Str("CUSTNO.NDX")),
      Record(20, Bytes().Str("Stock").Str("STOCK").U8(0).U16(2).Str("ITEM").U16(5).U16(0).Str("QTY").U16(7).U16(6).Str("")),
      Record(25, Bytes().Str("Orders").Str("C:\\DICT").Str("ORDERS").U8(0).U16(1).Str("LINE").U16(8).U16(8).Str("0")),
      Record(22, Bytes().Str("Prices").Str("EXCEL").Str("PRICES.XLS").U16(2).Str("R1C1").U16(4).Str("R2C1").U16(0)),
      Record(21, Bytes().Str("Export").Str("OUT.TXT").U8(1).U16(3).U16(1).U16(0).U16(2)),
  });
}

}  // namespace

Bytes Ignore(bool on) { return Record(2, Bytes().U8(on ? 1 : 0)); }
Bytes FormsRec(std::initializer_list<std::string> names) { return Record(3, Names(names)); }
Bytes FieldsRec(std::initializer_list<std::string> names) { return Record(4, Names(names)); }
// One font, so 1 is the only font index that is valid in files built on this table.
Bytes DefaultFonts() { return Record(5, Bytes().U16(1).Str("Helv").U16(8).U8(0)); }
// The index counts from 1 in the table of FormsRec. The size is scaled as in Rect: 40 by 10 cells
// become 160 by 80 units.
Bytes FormHeader(unsigned index, unsigned cxCells, unsigned cyCells) {
  return Record(6, Bytes().U16(index).U16(cxCells * 4).U16(cyCells * 8));
}
// The field number counts from 1 in the table of FieldsRec. A cell rectangle of 2, 3, 12, 1 is
// stored as 8, 24, 48, 8.
Bytes Placement(unsigned field, unsigned x, unsigned y, unsigned cx, unsigned cy, const Bytes& attrs) {
  return Record(7, Bytes().U16(field).Rect(x, y, cx, cy).Add(attrs).U8(6));
}

// The end record is added here, so callers must not pass one. Cases with a bad header, frame or
// end are put together by hand from Bytes instead.
Bytes File(std::initializer_list<Bytes> records, unsigned version) {
  Bytes file = Header(version);
  for (const Bytes& r : records) file.Add(r);
  return file.Add(End());
}

// Form 1 is still open when the extra records start, so further objects land on it. With one form,
// one field and one font in the tables, an index of 2 refers to nothing, which LINKFIELD uses.
Bytes OneField(std::initializer_list<Bytes> more, unsigned version) {
  Bytes file = Header(version);
  file.Add(Ignore(false)).Add(FormsRec({"F"})).Add(FieldsRec({"A"})).Add(DefaultFonts());
  file.Add(FormHeader(1, 40, 10)).Add(Placement(1, 1, 1, 10, 1));
  for (const Bytes& r : more) file.Add(r);
  return file.Add(End());
}

// Message 0 marks files that must read without an error.
std::vector<AppFileCase> GoldenFiles() {
  return {
      {"EMPTY.KWD", EmptyFile(), 0},   {"FORMS.KWD", FormsFile(), 0}, {"TREE.KWD", TreeFile(), 0},
      {"VALUES.KWD", ValuesFile(), 0}, {"LINKS.KWD", LinksFile(), 0},
  };
}

// Version 6: an Otherwise condition stored as its text, and the old link records.
AppFileCase OldFile() {
  // There is no Ignore record here, and the link records are types 14, 15 and 16. The first link
  // also carries a byte 7 and a trailing string that have no place in the newer layout.
  Bytes file = File(
      {
          FormsRec({"Old"}),
          FieldsRec({"A", "B"}),
          DefaultFonts(),
          FormHeader(1, 40, 10),
          Placement(1, 1, 1, 10, 1),
          Placement(2, 1, 2, 10, 1),
          TreeRec(2, {Conclusion(0, Expr(Text("otherwise")), Expr(Number("2"))),
                      Conclusion(kSibling, Expr(Number("1").Add(Op(9))), Expr(Number("1"))),
                      Branch(kChild, NoExpr(), 1)}),
          Record(14, Bytes().Str("Old").Str("OLD.DBF").U8(7).U16(2).Str("X").U16(1).Str("Y").U16(0).Str("OLD.NDX").Str("junk")),
          Record(15, Bytes().Str("Server").Str("DOC").U16(1).Str("Item").U16(1)),
          Record(16, Bytes().Str("DATA.TXT").U8(0).U16(1).U16(2)),
      },
      6);
  return {"OLD6.KWD", file, 0};
}

// The same content as OldFile in version 8. Ignore(false) is added, the text "otherwise" becomes
// the Otherwise constant, and records 14, 15 and 16 become 19, 22 and 21. In record 19 each
// column's single field number is written twice, the byte 7 becomes 0 and the trailing string is
// gone. Records 22 and 21 repeat their first string, since the newer layout has one string more.
Bytes OldFileUpgraded() {
  return File({
      Ignore(false),
      FormsRec({"Old"}),
      FieldsRec({"A", "B"}),
      DefaultFonts(),
      FormHeader(1, 40, 10),
      Placement(1, 1, 1, 10, 1),
      Placement(2, 1, 2, 10, 1),
      TreeRec(2, {Conclusion(0, Expr(Otherwise()), Expr(Number("2"))),
                  Conclusion(kSibling, Expr(Number("1").Add(Op(9))), Expr(Number("1"))), Branch(kChild, NoExpr(), 1)}),
      Record(19, Bytes().Str("Old").Str("OLD.DBF").U8(0).U16(2).Str("X").U16(1).U16(1).Str("Y").U16(0).U16(0).Str("OLD.NDX")),
      Record(22, Bytes().Str("Server").Str("Server").Str("DOC").U16(1).Str("Item").U16(1)),
      Record(21, Bytes().Str("DATA.TXT").Str("DATA.TXT").U8(0).U16(1).U16(2)),
  });
}

// Built in a loop because TreeRec takes a fixed list. For 3 branches the record holds three
// conclusions, branches 3, 2 and 1, and the root: 7 nodes, or 2n + 1.
Bytes PendingTree(unsigned branches) {
  Bytes body;
  body.U16(1);
  // All conclusions come before any branch, so that many subtrees are waiting when the first
  // branch is read.
  for (unsigned i = 0; i < branches; ++i) body.Add(Conclusion(0, Expr(Otherwise()), Expr(Number("1"))));
  // Counting down lets branch i find branch i + 1 on top of the stack as its sibling, with a
  // conclusion below it as its child. The first one written is the last branch and has no sibling.
  // The numbers in the conditions keep the branches distinct.
  for (unsigned i = branches; i >= 1; --i)
    body.Add(Branch(kChild | (i < branches ? kSibling : 0), Expr(Number(std::to_string(i)).Add(Op(9))), 1));
  body.Add(Branch(kChild, NoExpr(), 1)).U8(0);
  return OneField({Record(11, body)});
}

// Each branch takes the node before it as its only child, so one subtree at a time is waiting and
// depth is the only thing that grows.
Bytes DeepTree(unsigned levels) {
  Bytes body;
  body.U16(1).Add(Conclusion(0, Expr(Otherwise()), Expr(Number("1"))));
  // The conclusion and the root are two of the levels, so the loop adds levels - 2: for 1001 it
  // adds 999. Below 2 the result still has two levels.
  for (unsigned i = 2; i < levels; ++i) body.Add(Branch(kChild, Expr(Otherwise()), 1));
  body.Add(Branch(kChild, NoExpr(), 1)).U8(0);
  return OneField({Record(11, body)});
}

std::vector<AppFileCase> DamagedFiles() {
  // The message numbers are written out, so a change to the program's own constants shows up as a
  // failing case.
  const unsigned kBad = 2450, kNewer = 2451, kInconsistent = 2452, kLimit = 2454;
  std::vector<AppFileCase> cases;
  auto add = [&](const char* file, unsigned message, const Bytes& bytes) { cases.push_back({file, bytes, message}); };

  // The header.
  add("EMPTYFILE.KWD", kBad, Bytes());
  // The length promises 4 bytes, but the file ends after 2 of them.
  add("SHORTHDR.KWD", kBad, Bytes().U16(1).U32(4).U16(0xA419));
  add("NOHEADER.KWD", kBad, Bytes().Add(Ignore(false)).Add(End()));
  // The first four bytes are a valid header body; the fifth alone makes it wrong.
  add("HDRLEN5.KWD", kBad, Bytes().Add(Record(1, Bytes().U16(0xA419).U16(8).U8(0))).Add(End()));
  add("BADMAGIC.KWD", kBad, Bytes().Add(Record(1, Bytes().U16(0xA418).U16(8))).Add(End()));
  // The file is otherwise well formed, so the version is what decides the message.
  add("VERSION9.KWD", kNewer, File({}, 9));
  // The record frame.
  add("LONGBODY.KWD", kInconsistent, Bytes().Add(Header()).Add(RecordWithLength(2, 1, Bytes().U8(0).U8(0))).Add(End()));
  // The body's one byte is not covered by the length 0, the smallest case of a body that needs
  // more than its record claims.
  add("SHORTBODY.KWD", kInconsistent, Bytes().Add(Header()).Add(RecordWithLength(2, 0, Bytes().U8(0))).Add(End()));
  add("UNKNOWN.KWD", kInconsistent, File({Record(26, Bytes())}));
  add("SECONDHDR.KWD", kInconsistent, File({Header()}));
  // The end record must have length 0, even if the byte it announces is there.
  add("ENDLEN.KWD", kInconsistent, Bytes().Add(Header()).U16(17).U32(1).U8(0));
  add("NOEND.KWD", kInconsistent, Bytes().Add(Header()).Add(FormsRec({"F"})));
  // Tables and references.
  add("NOFORMHDR.KWD", kInconsistent, File({FormsRec({"F"}), FieldsRec({"A"}), Placement(1, 1, 1, 10, 1)}));
  add("FIELD0.KWD", kInconsistent, File({FormsRec({"F"}), FieldsRec({"A"}), FormHeader(1, 40, 10), Placement(0, 1, 1, 10, 1)}));
  add("FIELD2.KWD", kInconsistent, File({FormsRec({"F"}), FieldsRec({"A"}), FormHeader(1, 40, 10), Placement(2, 1, 1, 10, 1)}));
  add("FORM2.KWD", kInconsistent, File({FormsRec({"F"}), FormHeader(2, 40, 10)}));
  // Names that differ only in case count as the same, for forms here and for fields in the next
  // case.
  add("SAMEFORM.KWD", kInconsistent, File({FormsRec({"Sales", "SALES"})}));
  add("SAMEFIELD.KWD", kInconsistent, File({FieldsRec({"Price", "price"})}));
  add("TWOFORMS.KWD", kInconsistent, File({FormsRec({"F"}), FormsRec({"G"})}));
  // One more than the longest name allowed, 254. This gives the limit message, not the one for
  // inconsistent data.
  add("NAME255.KWD", kLimit, File({FormsRec({std::string(255, 'N')})}));
  // The explicit length 3 keeps the NUL and the B; without it the string would stop at A.
  add("NULNAME.KWD", kInconsistent, File({FieldsRec({std::string("A\0B", 3)})}));
  add("COUNT.KWD", kInconsistent, File({Record(3, Bytes().U16(60000).Str("F"))}));
  // Objects.
  add("ALIGN4.KWD", kInconsistent, OneField({Placement(1, 1, 2, 10, 1, Attr(5, 4))}));
  add("ATTR21.KWD", kInconsistent, OneField({Placement(1, 1, 2, 10, 1, Attr(21))}));
  add("FONT0.KWD", kInconsistent, OneField({Placement(1, 1, 2, 10, 1, FontAttr(0))}));
  add("PATTERN14.KWD", kInconsistent, OneField({Box(10, 1, 3, 5, 2, 14)}));
  // The true size is 7, two bytes of count and five characters, against the 200 stated.
  add("PICSUB.KWD", kInconsistent,
      OneField({Record(9, Bytes().Rect(1, 3, 5, 2).U16(1).U32(200).Str("A.BMP").U16(0).U8(6))}));
  add("PICSKIP.KWD", kInconsistent, OneField({Record(9, Bytes().Rect(1, 3, 5, 2).U16(0).U8(18).U8(6))}));
  // Trees.
  add("CONCLCHILD.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, Expr(Otherwise()), Expr(Number("1"))),
                            Conclusion(kChild, NoExpr(), Expr(Number("1")))})}));
  // A node below a branch needs a condition; only the root may go without.
  add("NOCOND.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1"))), Branch(kChild, NoExpr(), 1)})}));
  add("NOCODE.KWD", kInconsistent, OneField({TreeRec(1, {Conclusion(0, NoExpr(), NoExpr())})}));
  // Neither node has a flag that takes in the other, so two subtrees are left at the end.
  add("TWOROOTS.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1"))), Conclusion(0, NoExpr(), Expr(Number("2")))})}));
  // The branch claims a child, but no node stands before it.
  add("POPEMPTY.KWD", kInconsistent, OneField({TreeRec(1, {Branch(kChild, NoExpr(), 1)})}));
  add("KIND4.KWD", kInconsistent, OneField({TreeRec(1, {Bytes().U8(4).U16(0)})}));
  // Nodes already registered with the fields they ask, test and use when the tree fails.
  add("REGISTERED.KWD", kInconsistent,
      File({FormsRec({"F"}), FieldsRec({"A", "B"}),
            TreeRec(1, {Conclusion(0, Expr(FieldRef(2)), Expr(Number("1"))), Branch(kChild, NoExpr(), 2),
                        Conclusion(0, NoExpr(), Expr(FieldRef(2)))})}));
  add("TWOTREES.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1")))}),
                TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1")))})}));
  // 257 branches that each lead to a further node hold more than 256 pending subtrees.
  add("PENDING257.KWD", kInconsistent, PendingTree(257));
  add("DEEP1001.KWD", kLimit, DeepTree(1001));
  // Expressions and constants.
  add("ROW70.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1").Add(Call(70, 1))))})}));
  add("OPCODE31.KWD", kInconsistent, OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1").Add(Op(31))))})}));
  add("UNDERFLOW.KWD", kInconsistent, OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1").Add(Op(6))))})}));
  // Row 16 with a count of 2 is accepted in TreeFile; here the same row is given 1.
  add("ARGCOUNT.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Number("1").Add(Call(16, 1))))})}));
  // Number("12") takes 5 bytes: the kind, two of count and two digits. A count of 4 ends the
  // expression inside the constant.
  add("EXPRLEN.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, NoExpr(), Bytes().U16(4).Add(Number("12")))})}));
  add("RAWCONST.KWD", kInconsistent,
      OneField({TreeRec(1, {Conclusion(0, NoExpr(), Expr(Bytes().U8(30).U16(4)))})}));
  add("CONST30.KWD", kInconsistent, OneField({Record(13, Bytes().U16(1).U8(0).U8(30))}));
  add("NOTNUMBER.KWD", kInconsistent, OneField({ValueRec(1, 0, Number("abc"))}));
  add("LOGICAL2.KWD", kInconsistent, OneField({ValueRec(1, 0, Bytes().U8(28).U8(2))}));
  add("TWOVALUES.KWD", kInconsistent, OneField({ValueRec(1, 0, Number("1")), ValueRec(1, 0, Number("2"))}));
  // Links.
  add("ASCIIMODE3.KWD", kInconsistent, OneField({Record(21, Bytes().Str("L").Str("L.TXT").U8(3).U16(1).U16(1))}));
  add("LINKFIELD.KWD", kInconsistent,
      OneField({Record(19, Bytes().Str("L").Str("L.DBF").U8(0).U16(1).Str("C").U16(2).U16(0).Str(""))}));
  return cases;
}

// Message 0 is filled in by add, as each of these files must read.
std::vector<AppFileCase> ForeignFiles() {
  std::vector<AppFileCase> cases;
  auto add = [&](const char* file, const Bytes& bytes) { cases.push_back({file, bytes, 0}); };
  // Later records of one kind win.
  add("IGNORE2.KWD", OneField({Ignore(true)}));
  // Form 1 gets a second header, so its size becomes 50 by 12 in place of the 40 by 10 from
  // OneField.
  add("TWOSIZES.KWD", OneField({FormHeader(1, 50, 12), Placement(1, 1, 3, 10, 1)}));
  add("TWOHELPS.KWD", OneField({Record(12, Bytes().U16(1).Str("a")), Record(12, Bytes().U16(1).Str("b"))}));
  add("TWOLISTS.KWD", OneField({Record(18, Bytes().U16(1).U16(1).Add(Number("1"))),
                                Record(18, Bytes().U16(1).U16(2).Add(Number("2")).Add(Text("three")))}));
  // A source kind beyond those written is a value computed by a tree.
  add("SOURCE4.KWD", OneField({ValueRec(1, 4, Number("1"))}));
  // Objects past the form's edge, one of them wholly.
  add("OUTSIDE.KWD", OneField({Placement(1, 35, 1, 10, 1), TextObj("far", 45, 12, 10, 1)}));
  // Attributes on objects they mean nothing for.
  add("TEXTFMT.KWD", OneField({TextObj("Total", 1, 3, 10, 1,
                                       Bytes().Add(Attr(8, 2)).Add(Attr(16)).U8(19).Str("999").Add(Attr(18)))}));
  add("ATTRCLASS.KWD",
      OneField({TextObj("t", 1, 2, 5, 1, Bytes().Add(Attr(1)).Add(Attr(2)).Add(Attr(3))),
                Bitmap("P.BMP", 1, 3, 5, 2, Bytes().Add(Attr(5, 2)).Add(FontAttr(1)).Add(Attr(1))),
                Box(10, 7, 3, 5, 2, 1, Bytes().Add(Attr(5, 3)).Add(FontAttr(1)).Add(Attr(3))),
                Box(23, 13, 3, 5, 2, 2, Bytes().Add(Attr(4, 5)).Add(Attr(5, 1))),
                Line(1, 6, 20, 7, Bytes().Add(Attr(4, 3)).Add(Attr(5, 2)).Add(FontAttr(1)).Add(Attr(2)))}));
  // The last format code of a placement is its format; a field is a Button
  // when one of its placements ends as one.
  add("BUTTONFMT.KWD", File({Ignore(false), FormsRec({"F"}), FieldsRec({"A", "B", "C"}), DefaultFonts(),
                             FormHeader(1, 40, 10), Placement(1, 1, 1, 10, 1, Bytes().Add(Attr(16)).Add(Attr(8, 2))),
                             Placement(2, 1, 2, 10, 1, Bytes().Add(Attr(8, 2)).Add(Attr(16))),
                             Placement(3, 1, 3, 10, 1, Attr(16)),
                             Placement(3, 1, 4, 10, 1, Bytes().Add(Attr(16)).Add(Attr(7)))}));
  // A branch node without branches gets the placeholder the Tree tool leaves.
  add("NOBRANCH.KWD", File({Ignore(false), FormsRec({"F"}), FieldsRec({"A", "B"}), DefaultFonts(),
                            FormHeader(1, 40, 10), Placement(1, 1, 1, 10, 1), Placement(2, 1, 2, 10, 1),
                            TreeRec(1, {Branch(0, NoExpr(), 2)})}));
  // A line from right to left is the same line from left to right.
  add("LINEBACK.KWD", OneField({Line(20, 2, 10, 3)}));
  return cases;
}

}  // namespace kwtest
