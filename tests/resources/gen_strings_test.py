#!/usr/bin/env python3
"""The string-table generator: the literals it writes for each escape, and the
source lines it refuses, with the line they are on."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written beside the generator
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import gen_strings  # noqa: E402


def entries(source):
    rc, cpp = gen_strings.generate(source)
    return rc.splitlines()[4:-1], cpp.splitlines()[5:-3]


class GenStringsTest(unittest.TestCase):
    def test_escapes_in_both_forms(self):
        cases = [
            ("plain text", "plain text", "plain text"),
            ('a \\"b\\"', 'a \\"b\\"', 'a ""b""'),
            ("x\\\\y", "x\\\\y", "x\\\\y"),
            ("tab\\tline\\nret\\r", "tab\\011line\\012ret\\015", "tab\\011line\\012ret\\015"),
            ("\\xE9t\\xe9", "\\351t\\351", "\\351t\\351"),
            ("why??=", "why\\077\\077=", "why??="),
            (" ; [a] ", " ; [a] ", " ; [a] "),
        ]
        for text, cpp, rc in cases:
            with self.subTest(text=text):
                rc_lines, cpp_lines = entries("7\t%s\n" % text)
                self.assertEqual(cpp_lines, ['    {7, "%s"},' % cpp])
                self.assertEqual(rc_lines, ['  7, "%s"' % rc])

    def test_comments_blank_lines_and_the_count(self):
        rc, cpp = gen_strings.generate("# note\n\n1\tA\r\n2\tB\n")
        self.assertIn("const unsigned kStringTableSize = 2;", cpp)
        self.assertTrue(rc.startswith("// Generated from kandel_strings.txt; do not edit.\n#pragma code_page(1252)\n"))

    def test_refused_lines_name_their_line(self):
        cases = [
            ("1\tok\n1\tagain\n", "2: id 1 does not follow 1"),
            ("0\tzero\n", "1: id 0 is not 1 to 65535"),
            ("01\tlead\n", "1: id 01 is not 1 to 65535"),
            ("65536\tbig\n", "1: id 65536 is not 1 to 65535"),
            ("5\t\n", "1: id 5 has an empty text"),
            ('5\ta"b\n', "1: a bare quote"),
            ("5\t\xe9\n", "1: a character outside printable ASCII"),
            ("5\ta\tb\n", "1: a character outside printable ASCII"),
            ("5\ta\\q\n", "1: unknown escape \\q"),
            ("5\ta\\x8\n", "1: \\x needs exactly two hex digits"),
            ("5\ta\\x81\n", "1: \\x81 is no character of Windows-1252"),
            ("5\ta\\x00\n", "1: \\x00 is no character of Windows-1252"),
            # A lone backslash at the end would otherwise swallow the next line.
            ("5\tend\\\n6\tnext\n", "1: unknown escape \\"),
            ("x\ty\n", "1: not <id><TAB><text>"),
            ("# nothing\n", " no strings"),
        ]
        for source, message in cases:
            with self.subTest(source=source):
                with self.assertRaises(gen_strings.SourceError) as caught:
                    gen_strings.generate(source)
                self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))


if __name__ == "__main__":
    unittest.main()
