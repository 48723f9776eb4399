#!/usr/bin/env python3
"""Writes a string table (KANDEL's, the installer's) in two forms from one source: an .rc
STRINGTABLE for the Win64 build and a C++ table for the native build. The
build runs it (resources/CMakeLists.txt); the outputs are not committed.

Source lines: <id><TAB><text>, ids ascending, "#" starts a comment line.
The text is printable ASCII with these escapes: \\n \\t \\r \\\\ \\" and \\xHH
(exactly two hex digits, a Windows-1252 byte). A text may not be empty and
may not hold the byte 0 or the bytes that Windows-1252 leaves undefined
(81, 8D, 8F, 90, 9D): the resource compiler silently drops such a string.

Both outputs write every byte that is not plain printable ASCII as a
three-digit octal escape, which no following character can extend; the .rc
pins code page 1252 so that the resource compiler maps bytes as LoadString
maps them back. A quote is \\" in C++ and "" in the .rc.

Usage: gen_strings.py <source> <out.rc> <out.cpp>
"""
import os
import re
import sys

UNDEFINED_1252 = {0, 0x81, 0x8D, 0x8F, 0x90, 0x9D}
SIMPLE_ESCAPES = {"n": 10, "t": 9, "r": 13}


class SourceError(Exception):
    pass


def convert_text(text):
    """The C++ and .rc literal bodies of one source text."""
    cpp, rc = [], []
    i = 0
    while i < len(text):
        j = text.find("\\", i)
        plain = text[i:] if j < 0 else text[i:j]
        if re.search(r"[^ -~]", plain):
            raise SourceError("a character outside printable ASCII; write it as \\xHH")
        if '"' in plain:
            raise SourceError('a bare quote; write it as \\"')
        # '?' is escaped in C++ so that no two of them can ever read as a trigraph.
        cpp.append(plain.replace("?", "\\077"))
        rc.append(plain)
        if j < 0:
            break
        esc = text[j:j + 2]
        i = j + 2
        if esc == "\\\\":
            cpp.append("\\\\")
            rc.append("\\\\")
            continue
        if esc == '\\"':
            cpp.append('\\"')
            rc.append('""')
            continue
        if esc[1:] in SIMPLE_ESCAPES:
            value = SIMPLE_ESCAPES[esc[1:]]
        elif esc == "\\x":
            esc = text[j:j + 4]
            if not re.fullmatch(r"\\x[0-9A-Fa-f]{2}", esc):
                raise SourceError("\\x needs exactly two hex digits")
            value = int(esc[2:], 16)
            if value in UNDEFINED_1252:
                raise SourceError("\\x%s is no character of Windows-1252" % esc[2:])
            i = j + 4
        else:
            raise SourceError("unknown escape " + esc)
        octal = "\\%03o" % value
        cpp.append(octal)
        rc.append(octal)
    return "".join(cpp), "".join(rc)


def generate(source, name="kandel_strings.txt"):
    """The .rc and C++ texts of the source's lines; name is the source file's."""
    rc = ["// Generated from %s; do not edit.\n#pragma code_page(1252)\nSTRINGTABLE\nBEGIN\n" % name]
    cpp = ["// Generated from %s; do not edit.\n" % name +
           "#include \"resources/string_table.h\"\n\nnamespace kw {\nconst StringTableEntry kStringTable[] = {\n"]
    count = last_id = 0
    for lineno, line in enumerate(source.replace("\r", "").split("\n"), 1):
        if line.startswith("#") or not line:
            continue
        try:
            m = re.fullmatch(r"([0-9]+)\t(.*)", line)
            if not m:
                raise SourceError("not <id><TAB><text>")
            id_text, text = m.groups()
            ident = int(id_text)
            if (len(id_text) > 1 and id_text[0] == "0") or ident > 65535 or ident == 0:
                raise SourceError("id %s is not 1 to 65535 without leading zeros" % id_text)
            if ident <= last_id:
                raise SourceError("id %s does not follow %d in ascending order" % (id_text, last_id))
            last_id = ident
            if not text:
                raise SourceError("id %s has an empty text" % id_text)
            body_cpp, body_rc = convert_text(text)
        except SourceError as e:
            raise SourceError("%d: %s" % (lineno, e)) from None
        rc.append('  %s, "%s"\n' % (id_text, body_rc))
        cpp.append('    {%s, "%s"},\n' % (id_text, body_cpp))
        count += 1
    if not count:
        raise SourceError(" no strings")
    rc.append("END\n")
    cpp.append("};\nconst unsigned kStringTableSize = %d;\n}  // namespace kw\n" % count)
    return "".join(rc), "".join(cpp)


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: gen_strings.py <source> <out.rc> <out.cpp>")
    source, rc_path, cpp_path = argv[1:]
    with open(source, encoding="ascii", errors="surrogateescape", newline="") as f:
        text = f.read()
    try:
        rc, cpp = generate(text, os.path.basename(source))
    except SourceError as e:
        sys.exit("%s:%s" % (source, e))
    for path, body in ((rc_path, rc), (cpp_path, cpp)):
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(body)


if __name__ == "__main__":
    main(sys.argv)
