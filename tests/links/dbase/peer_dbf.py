"""The two Python peers of the dBASE checks: dbfread and dbf read a file into
canonical lines, and dbf writes the table of cases.

  peer_dbf.py read-dbfread FILE   live records, then deleted ones
  peer_dbf.py read-dbf FILE       records in file order
  peer_dbf.py write FILE CASES    a dBASE III file (and memo file) of the cases

A line is the deletion mark ('*' or ' '), then '|' and each value: texts without
trailing blanks, numbers with the field's decimals, dates as CCYYMMDD, logicals
as T, F or ?, memos as their text; blank values are empty. Lines are written in
code page 437, the files' own.
"""
import datetime
import sys

import dbf
import dbfread


def canon(kind, decimals, value):
    if kind == 'L':
        return '?' if value is None or value is dbf.Unknown else ('T' if value else 'F')
    if value is None or value == '':
        return ''
    if kind == 'C':
        return value.rstrip(' ')
    if kind == 'M':
        return value
    if kind in 'NF':
        return '%.*f' % (decimals, float(value))
    if kind == 'D':
        return value.strftime('%Y%m%d')
    raise ValueError(kind)


def emit(lines):
    out = sys.stdout.buffer
    for line in lines:
        out.write(line.encode('cp437') + b'\n')


def read_dbfread(path):
    table = dbfread.DBF(path, encoding='cp437', char_decode_errors='strict')
    fields = [(f.name, f.type, f.decimal_count) for f in table.fields]
    lines = []
    for mark, records in ((' ', table.records), ('*', table.deleted)):
        for r in records:
            lines.append(mark + '|' + '|'.join(canon(t, d, r[n]) for n, t, d in fields))
    emit(lines)


def read_dbf(path):
    table = dbf.Table(path, codepage='cp437')
    table.open(mode=dbf.READ_ONLY)
    fields = []
    for name in table.field_names:
        info = table.field_info(name)
        fields.append((name, chr(info.field_type) if isinstance(info.field_type, int) else str(info.field_type)[0],
                       info.decimal))
    lines = []
    for r in table:
        mark = '*' if dbf.is_deleted(r) else ' '
        lines.append(mark + '|' + '|'.join(canon(t, d, r[n]) for n, t, d in fields))
    table.close()
    emit(lines)


def expand(text):
    out = ''
    while '<' in text and '*' in text and '>' in text:
        a = text.index('<')
        b = text.index('>', a)
        c, n = text[a + 1:b].split('*')
        out += text[:a] + c * int(n)
        text = text[b + 1:]
    return out + text


def write_dbf(path, cases):
    rows = [l.rstrip('\n') for l in open(cases, encoding='cp1252') if not l.startswith('#')]
    columns = [s.split() for s in rows[0].split(',')]
    layout = '; '.join(
        '%s %s' % (s[0], s[1] if s[1] in 'DLM' else '%s(%s%s)' % (s[1], s[2], ',' + s[3] if len(s) > 3 else ''))
        for s in columns)
    table = dbf.Table(path, layout, dbf_type='db3', codepage='cp437')
    table.open(mode=dbf.READ_WRITE)
    for row in rows[1:]:
        cells = row.split('\t')
        values = []
        for s, text in zip(columns, cells[1:]):
            text = expand(text)
            kind = s[1]
            if kind in 'NF':
                values.append(float(text) if int(s[3]) else int(text))
            elif kind == 'D':
                values.append(datetime.date(int(text[:4]), int(text[4:6]), int(text[6:])) if text else None)
            elif kind == 'L':
                values.append({'T': True, 'F': False}.get(text))
            else:
                values.append(text)
        table.append(tuple(values))
        if cells[0] == '*':
            dbf.delete(table[-1])
    table.close()


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'read-dbfread':
        read_dbfread(sys.argv[2])
    elif command == 'read-dbf':
        read_dbf(sys.argv[2])
    elif command == 'write':
        write_dbf(sys.argv[2], sys.argv[3])
    else:
        sys.exit('unknown command ' + command)
