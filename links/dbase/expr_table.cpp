/*
 * Computes the operators and functions of dBASE expressions. A table row ties a spelling and a
 * list of argument types to a result type and a function, which reads its arguments from an array,
 * writes the result's raw bytes to a string and returns false on failure. The functions check
 * neither the number nor the types of their arguments, so the row must be matched to the arguments
 * before its function is called. Functions that look at a record or a data file use the default
 * file set here, not the library's current one.
 */
#include "links/dbase/expr_table.h"

#include <cmath>
#include <cstring>

#include "links/dbase/dbf_convert.h"
#include "links/dbase/dbf_file.h"
#include "platform/charset.h"

namespace kw {

// Must name an open data file before DELETED, DEL, RECCOUNT or RECNO is evaluated; otherwise they
// fail with error 500.
Slot g_exprDefaultFile = kNoSlot;

namespace {

// Numbers and day numbers travel as the raw bytes of a double; copying them out puts no alignment
// demand on v.p.
double Num(const ExprValue& v) {
  double d;
  std::memcpy(&d, v.p, sizeof d);
  return d;
}
bool Logical(const ExprValue& v) { return (v.p[0] | v.p[1]) != 0; }
std::string Text(const ExprValue& v) { return std::string(reinterpret_cast<const char*>(v.p), v.len); }

bool PutNum(std::string* out, double d) {
  out->assign(reinterpret_cast<const char*>(&d), sizeof d);
  return true;
}
// A logical is two bytes, 1 0 for true and 0 0 for false; Logical above accepts a nonzero value in
// either.
bool PutLogical(std::string* out, bool b) {
  out->assign(2, '\0');
  (*out)[0] = b ? 1 : 0;
  return true;
}

// Texts compare over the shorter length; equal so far, the first is smaller
// only when it is the shorter.
int CompareText(const ExprValue& a, const ExprValue& b) {
  // The order of the operands matters: "ABC" against "AB" gives 0, so they count as equal, while
  // "AB" against "ABC" gives -1.
  int n = std::min(a.len, b.len);
  int c = std::memcmp(a.p, b.p, n);
  if (c) return c < 0 ? -1 : 1;
  return a.len < b.len ? -1 : 0;
}
int Compare(const ExprValue& a, const ExprValue& b) {
  if (a.type == 'C') return CompareText(a, b);
  // Logicals have no order, so 1 here only means different; the table offers just = and <> for
  // them.
  if (a.type == 'L') return Logical(a) == Logical(b) ? 0 : 1;
  double x = Num(a), y = Num(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// The "CCYYMMDD" of a date argument, false (515) for a day number that is no date.
bool DateText(const ExprValue& v, char* out) {
  if (v.type == 'D') {
    // Exactly eight bytes are copied and no zero is added, so a caller that needs a terminated
    // text must provide the ninth byte.
    std::memcpy(out, v.p, 8);
    return true;
  }
  if (DbfJulianToDate(Num(v), out)) return true;
  DbfReportError(kDbfErrIllegalDate);
  return false;
}

bool DayOf(const std::string& ccyymmdd, std::string* out) {
  double d;
  if (DbfDateToJulian(ccyymmdd.c_str(), &d) != 0) {
    DbfReportError(kDbfErrIllegalDate);
    return false;
  }
  return PutNum(out, d);
}

DbfDataFile* DefaultFile() {
  DbfDataFile* f = OpenFileEntry(g_exprDefaultFile);
  if (!f) DbfReportError(kDbfErrExprDatabase);
  return f;
}

bool True(const ExprValue*, std::string* o) { return PutLogical(o, true); }
bool False(const ExprValue*, std::string* o) { return PutLogical(o, false); }
bool Not(const ExprValue* a, std::string* o) { return PutLogical(o, !Logical(a[0])); }
bool Power(const ExprValue* a, std::string* o) { return PutNum(o, std::pow(Num(a[0]), Num(a[1]))); }
bool NotEqual(const ExprValue* a, std::string* o) { return PutLogical(o, Compare(a[0], a[1]) != 0); }
bool GreaterEqual(const ExprValue* a, std::string* o) { return PutLogical(o, Compare(a[0], a[1]) >= 0); }
bool LessEqual(const ExprValue* a, std::string* o) { return PutLogical(o, Compare(a[0], a[1]) <= 0); }
bool Equal(const ExprValue* a, std::string* o) { return PutLogical(o, Compare(a[0], a[1]) == 0); }
bool Greater(const ExprValue* a, std::string* o) { return PutLogical(o, Compare(a[0], a[1]) > 0); }
bool Less(const ExprValue* a, std::string* o) { return PutLogical(o, Compare(a[0], a[1]) < 0); }
// Also serves the date rows: a 'd' value is a day number held in a double, so adding days is plain
// addition, and the row's result type marks the sum as a date.
bool Add(const ExprValue* a, std::string* o) { return PutNum(o, Num(a[0]) + Num(a[1])); }
bool Subtract(const ExprValue* a, std::string* o) { return PutNum(o, Num(a[0]) - Num(a[1])); }
bool Multiply(const ExprValue* a, std::string* o) { return PutNum(o, Num(a[0]) * Num(a[1])); }
bool Divide(const ExprValue* a, std::string* o) { return PutNum(o, Num(a[0]) / Num(a[1])); }
bool Concat(const ExprValue* a, std::string* o) {
  *o = Text(a[0]) + Text(a[1]);
  return true;
}
// The first text's trailing blanks move to the end.
bool ConcatTrim(const ExprValue* a, std::string* o) {
  std::string first = Text(a[0]);
  std::size_t keep = first.find_last_not_of(' ');
  // For "AB  " and "CD", keep is 1 and blanks is 4 - 1 - 1 = 2, giving "ABCD  ". The total length
  // stays that of a plain concatenation; an all-blank first text moves to the end whole.
  std::size_t blanks = keep == std::string::npos ? first.size() : first.size() - keep - 1;
  first.resize(first.size() - blanks);
  *o = first + Text(a[1]) + std::string(blanks, ' ');
  return true;
}
bool Contains(const ExprValue* a, std::string* o) { return PutLogical(o, Text(a[1]).find(Text(a[0])) != std::string::npos); }
bool Or(const ExprValue* a, std::string* o) { return PutLogical(o, Logical(a[0]) || Logical(a[1])); }
bool And(const ExprValue* a, std::string* o) { return PutLogical(o, Logical(a[0]) && Logical(a[1])); }
bool Stod(const ExprValue* a, std::string* o) {
  std::string t = Text(a[0]);
  // Longer texts are cut and shorter ones padded to the eight characters of CCYYMMDD, so an empty
  // text also meets the blank test below.
  t.resize(8, ' ');
  if (t == "        ") {
    DbfReportError(kDbfErrIllegalDate);
    return false;
  }
  return DayOf(t, o);
}
bool Ctod(const ExprValue* a, std::string* o) {
  char date[9] = {};
  DbfPictureToDate(Text(a[0]).c_str(), "MM/DD/YY", date);
  if (std::strcmp(date, "        ") == 0) {
    DbfReportError(kDbfErrIllegalDate);
    return false;
  }
  return DayOf(date, o);
}
bool Dtos(const ExprValue* a, std::string* o) {
  char d[8];
  if (!DateText(a[0], d)) return false;
  o->assign(d, 8);
  return true;
}
bool Dtoc(const ExprValue* a, std::string* o) {
  // The ninth byte of d stays zero, since DateText may fill only eight and the picture call gets
  // no length.
  char d[9] = {}, text[9];
  if (!DateText(a[0], d)) return false;
  DbfDateToPicture(d, "MM/DD/YY", text);
  o->assign(text, 8);
  return true;
}
bool Date(const ExprValue*, std::string* o) {
  plat::CivilTime t = plat::CurrentEnv()->LocalTime();
  char d[9];
  std::snprintf(d, sizeof d, "%04d%02d%02d", t.year, t.month, t.day);
  return DayOf(d, o);
}
// Positions count within CCYYMMDD: for 19991231 the year is 4 characters from 0, the month 2 from
// 4 and the day 2 from 6. Going through DateText lets one function serve both date types.
bool DatePart(const ExprValue& v, int from, int n, std::string* o) {
  char d[8];
  if (!DateText(v, d)) return false;
  return PutNum(o, DbfTextToDouble(d + from, n));
}
bool Day(const ExprValue* a, std::string* o) { return DatePart(a[0], 6, 2, o); }
bool Month(const ExprValue* a, std::string* o) { return DatePart(a[0], 4, 2, o); }
bool Year(const ExprValue* a, std::string* o) { return DatePart(a[0], 0, 4, o); }
bool Deleted(const ExprValue*, std::string* o) {
  DbfDataFile* f = DefaultFile();
  // Byte 0 of a record is its deletion mark; the fields start at offset 1.
  return f && PutLogical(o, f->record[0] == '*');
}
bool Del(const ExprValue*, std::string* o) {
  DbfDataFile* f = DefaultFile();
  if (!f) return false;
  o->assign(1, static_cast<char>(f->record[0]));
  return true;
}
// Both branches are already computed when this runs. The chosen bytes are copied without regard to
// type, which works because the rows demand the same type for both.
bool Iif(const ExprValue* a, std::string* o) {
  const ExprValue& v = Logical(a[0]) ? a[1] : a[2];
  o->assign(reinterpret_cast<const char*>(v.p), v.len);
  return true;
}
bool RecCount(const ExprValue*, std::string* o) {
  if (!DefaultFile()) return false;
  // DbfRecordCount works on the current file, so the default file is made current for the call and
  // the previous one is put back before the result is tested.
  Slot keep = DbfSelect(g_exprDefaultFile);
  std::int32_t n = DbfRecordCount();
  DbfSelect(keep);
  return n >= 0 && PutNum(o, n);
}
bool RecNo(const ExprValue*, std::string* o) {
  DbfDataFile* f = DefaultFile();
  return f && PutNum(o, f->current > 0 ? f->current : 0);
}
bool Str(const ExprValue* a, std::string* o) {
  double w = Num(a[1]), d = Num(a[2]);
  // Limits are applied before the conversion, because converting a double outside the range of int
  // is undefined. The negated tests also send a NaN to 0. A width of 300 becomes 255, and 6.9
  // becomes 6.
  int width = !(w >= 1) ? 0 : w > 255 ? 255 : static_cast<int>(w);
  int decimals = !(d >= 0) ? 0 : d > 15 ? 15 : static_cast<int>(d);
  o->assign(width, ' ');
  if (width) DbfDoubleToText(Num(a[0]), width, decimals, &(*o)[0]);
  return true;
}
bool Substr(const ExprValue* a, std::string* o) {
  double p = Num(a[1]), n = Num(a[2]);
  long len = a[0].len;
  long from = !(p >= 1) ? 1 : p > len + 1 ? len + 1 : static_cast<long>(p);
  long count = !(n >= 0) ? 0 : n > len ? len : static_cast<long>(n);
  if (from > len) {
    o->clear();
    return true;
  }
  // SUBSTR("ABCDEF",5,9) has from 5 and count cut to 6, then min(6, 6 - 5 + 1) = 2 bytes from
  // index 4: "EF". A start below 1 counts as 1 without shortening the count.
  o->assign(reinterpret_cast<const char*>(a[0].p) + from - 1, std::min(count, len - from + 1));
  return true;
}
bool Time(const ExprValue*, std::string* o) {
  plat::CivilTime t = plat::CurrentEnv()->LocalTime();
  char text[16];
  // The remainders keep each part to two digits, so the text is the eight characters assigned
  // below.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  o->assign(text, 8);
  return true;
}
bool Upper(const ExprValue* a, std::string* o) {
  o->assign(reinterpret_cast<const char*>(a[0].p), a[0].len);
  // The text is in the OEM character set while CharUpper works on ANSI, so each byte is converted
  // there and back.
  for (char& c : *o)
    c = static_cast<char>(plat::AnsiToOemChar(plat::CharUpper(plat::OemToAnsiChar(static_cast<unsigned char>(c)))));
  return true;
}
bool Val(const ExprValue* a, std::string* o) {
  return PutNum(o, DbfTextToDouble(reinterpret_cast<const char*>(a[0].p), a[0].len));
}

}  // namespace

// Rows that share the first number are spellings or argument types of one operation. The third
// number rises from .OR. at 3 to ^ at 9 and is 0 for constants, fields and functions. Rows 0 to 7
// have no function, as fields and constants are not computed here. Among the named rows a longer
// spelling precedes the one it begins with, such as ** before * and DELETED before DEL; keep that
// order for a scan that takes the first match.
const ExprRow kExprRows[] = {
    {0, "", 0, 'C', "", nullptr},   // character field
    {1, "", 0, 'L', "", nullptr},   // logical field
    {2, "", 0, 'd', "", nullptr},   // date field as day number
    {3, "", 0, 'D', "", nullptr},   // date field as text
    {4, "", 0, 'N', "", nullptr},   // numeric field as number
    {5, "", 0, 'n', "", nullptr},   // numeric field as text
    {6, "", 0, 'C', "", nullptr},   // text constant
    {7, "", 0, 'N', "", nullptr},   // number constant
    {8, ".TRUE.", 0, 'L', "", True},
    {8, ".T.", 0, 'L', "", True},
    {10, ".FALSE.", 0, 'L', "", False},
    {10, ".F.", 0, 'L', "", False},
    {12, ".NOT.", 5, 'L', "L", Not},
    {17, "^", 9, 'N', "NN", Power},
    {17, "**", 9, 'N', "NN", Power},
    {19, "#", 6, 'L', "CC", NotEqual},
    {19, "<>", 6, 'L', "CC", NotEqual},
    {19, "<>", 6, 'L', "NN", NotEqual},
    {19, "<>", 6, 'L', "dd", NotEqual},
    {19, "<>", 6, 'L', "LL", NotEqual},
    {21, ">=", 6, 'L', "CC", GreaterEqual},
    {21, ">=", 6, 'L', "NN", GreaterEqual},
    {21, ">=", 6, 'L', "dd", GreaterEqual},
    {23, "<=", 6, 'L', "CC", LessEqual},
    {23, "<=", 6, 'L', "NN", LessEqual},
    {23, "<=", 6, 'L', "dd", LessEqual},
    {25, "+", 7, 'N', "NN", Add},
    {25, "+", 7, 'd', "Nd", Add},
    {25, "+", 7, 'd', "dN", Add},
    {25, "+", 7, 'C', "CC", Concat},
    {30, "-", 7, 'N', "NN", Subtract},
    {30, "-", 7, 'N', "dd", Subtract},
    {30, "-", 7, 'd', "dN", Subtract},
    {30, "-", 7, 'C', "CC", ConcatTrim},
    {40, "*", 8, 'N', "NN", Multiply},
    {50, "/", 8, 'N', "NN", Divide},
    {70, "$", 6, 'L', "CC", Contains},
    {80, "=", 6, 'L', "CC", Equal},
    {80, "=", 6, 'L', "NN", Equal},
    {80, "=", 6, 'L', "dd", Equal},
    {80, "=", 6, 'L', "LL", Equal},
    {100, ">", 6, 'L', "CC", Greater},
    {100, ">", 6, 'L', "NN", Greater},
    {100, ">", 6, 'L', "dd", Greater},
    {110, "<", 6, 'L', "CC", Less},
    {110, "<", 6, 'L', "NN", Less},
    {110, "<", 6, 'L', "dd", Less},
    {150, ".OR.", 3, 'L', "LL", Or},
    {160, ".AND.", 4, 'L', "LL", And},
    {170, "STOD", 0, 'd', "C", Stod},
    {175, "CTOD", 0, 'd', "C", Ctod},
    {180, "DTOS", 0, 'C', "D", Dtos},
    {180, "DTOS", 0, 'C', "d", Dtos},
    {185, "DTOC", 0, 'C', "D", Dtoc},
    {185, "DTOC", 0, 'C', "d", Dtoc},
    {190, "DATE", 0, 'd', "", Date},
    {194, "DAY", 0, 'N', "d", Day},
    {194, "DAY", 0, 'N', "D", Day},
    {196, "MONTH", 0, 'N', "d", Month},
    {196, "MONTH", 0, 'N', "D", Month},
    {198, "YEAR", 0, 'N', "d", Year},
    {198, "YEAR", 0, 'N', "D", Year},
    {200, "DELETED", 0, 'L', "", Deleted},
    {210, "DEL", 0, 'C', "", Del},
    {220, "IIF", 0, 'C', "LCC", Iif},
    {220, "IIF", 0, 'N', "LNN", Iif},
    {220, "IIF", 0, 'L', "LLL", Iif},
    {220, "IIF", 0, 'd', "Ldd", Iif},
    {230, "RECCOUNT", 0, 'N', "", RecCount},
    {240, "RECNO", 0, 'N', "", RecNo},
    {250, "STR", 0, 'C', "NNN", Str},
    {260, "SUBSTR", 0, 'C', "CNN", Substr},
    {270, "TIME", 0, 'C', "", Time},
    {280, "UPPER", 0, 'C', "C", Upper},
    {290, "VAL", 0, 'N', "C", Val},
    {-1, nullptr, 0, 0, nullptr, nullptr},
};
// Leaves out the closing row, whose -1 and null name mark the end of the table.
const int kExprRowCount = sizeof kExprRows / sizeof kExprRows[0] - 1;

}  // namespace kw
