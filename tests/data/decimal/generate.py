#!/usr/bin/env python3
"""Writes the reference results the decimal cross-check tests read.

Operands come from a splitmix64 generator that tests/model/decimal/decimal_reference.h
repeats exactly, so each file holds only one result line per case. Results are
worked out here independently: with Python's decimal module (ROUND_HALF_UP) and
plain integers following the package's rounding steps, and with bc -l for
powers. Run from anywhere:  python3 tests/data/decimal/generate.py
Each <op>.ref is packed as <op>.tar.xz beside this script.
"""
import os
import subprocess
import sys
import tarfile
from concurrent.futures import ThreadPoolExecutor
from decimal import Decimal, ROUND_HALF_UP, getcontext, localcontext
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
TWO63, TWO79, TWO80 = 2**63, 2**79, 2**80
M64 = 2**64 - 1
getcontext().prec = 200


class Rng:
    def __init__(self, seed):
        self.s = seed & M64

    def next(self):
        self.s = (self.s + 0x9E3779B97F4A7C15) & M64
        z = self.s
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def big(self):
        hi = self.next()
        return (hi << 64) | self.next()


def gen_decimal(rng, wide):
    """(neg, magnitude, scale). wide: magnitudes below 2^80 and up to 28 places,
    else below 2^63 with up to 18 places."""
    limit = TWO80 if wide else TWO63
    kind = rng.below(10)
    if kind == 0:
        m = 0
    elif kind == 1:
        m = 10 ** rng.below(19)
    elif kind == 2:
        base = (TWO63, TWO79, TWO80, 922112023704109056, 10**18)[rng.below(5)]
        m = max(0, base - 1000 + rng.below(2000))
    elif kind == 3:
        m = (rng.below(10**9) * 10 + 5) * 10 ** rng.below(10)
    else:
        m = rng.big() % 10 ** (1 + rng.below(19 if not wide else 25))
    if m >= limit:
        m %= limit
    scale = rng.below((28 if wide else 18) + 1)
    neg = rng.next() & 1 == 1
    return (neg, m, scale)


def gen_operand(rng):
    wide = rng.below(4) == 0
    return gen_decimal(rng, wide)


# ---- canonical forms ---------------------------------------------------------

def canon(n):
    neg, m, s = n
    return ("-" if neg and m else "") + "%d/%d" % (m, s)


def line(result, codes):
    return "%s|%s" % (result, ",".join(str(c) for c in codes))


def value(n):
    neg, m, s = n
    v = Decimal(m).scaleb(-s)
    return -v if neg else v


def vstr(n):
    return format(value(n), "f")


# ---- the package's steps -------------------------------------------------------

class Fail(Exception):
    def __init__(self, code):
        self.code = code


def round_div(m, k):
    if k <= 0:
        return m
    p = 10**k
    q, r = divmod(m, p)
    return q + (1 if 2 * r >= p else 0)


def drop_count(p, limit, unit):
    d, v = 0, p
    while v >= limit:
        top = v // unit
        k = 4 if top >= 500 else 3 if top >= 50 else 2 if top >= 5 else 1
        v //= 10**k
        d += k
    return d


def normalize(neg, m, s):
    if s > 18:
        m, s = round_div(m, s - 18), 18
    if m >= TWO63:
        d = drop_count(m, TWO63, 2**64)
        m = round_div(m, d)
        if m >= TWO63:
            m, d = round_div(m, 1), d + 1
        s -= d
        if s < 0:
            raise Fail(-304)
    return (neg, m, s)


def add_core(a, b):
    (an, am, as_), (bn, bm, bs) = a, b
    if as_ != bs:
        low_is_a = as_ < bs
        lo, hi = ([am, as_], [bm, bs]) if low_is_a else ([bm, bs], [am, as_])
        diff = hi[1] - lo[1]
        k = 0
        while k < diff and lo[0] * 10 < TWO79:
            lo[0] *= 10
            k += 1
        lo[1] += k
        if k < diff:
            hi[0] = round_div(hi[0], diff - k)
            hi[1] = lo[1]
        (am, as_), (bm, bs) = (lo, hi) if low_is_a else (hi, lo)
    s = as_
    if an == bn:
        t = am + bm
        if t >= TWO80:
            if s == 0:
                raise Fail(-304)
            t, s = round_div(am, 1) + round_div(bm, 1), s - 1
        return (an, t, s)
    if am > bm:
        return (an, am - bm, s)
    return (bn, bm - am, s)


def model_add(a, b):
    r = normalize(*add_core(a, b))
    exact = value(a) + value(b)
    assert abs(value(r) - exact) <= Decimal(1).scaleb(-r[2]), (a, b, r)
    return r


def mul_core(a, b):
    (an, am, as_), (bn, bm, bs) = a, b
    neg = an != bn
    if am == 0 or bm == 0:
        return (neg, 0, min(as_ + bs, 18))
    p = am * bm
    d = drop_count(p, TWO80, TWO80)
    m = round_div(p, d)
    if m >= TWO80:
        m, d = round_div(m, 1), d + 1
    s = as_ + bs - d
    if s < 0:
        raise Fail(-304)
    if s > 23:
        m, s = round_div(m, s - 23), 23
    return (neg, m, s)


def trunc10(v):
    return -((-v) // 10) if v < 0 else v // 10


def div_public(a, b):
    (an, am, as_), (bn, bm, bs) = a, b
    if bm == 0:
        raise Fail(-309)
    if am == 0:
        return a
    needed = max(0, 18 - as_ + bs)
    est = max(0, trunc10((bm.bit_length() - am.bit_length()) * 3 + 186))
    d = min(needed, est)

    def quotient(k):
        n = am * 10**k
        return (2 * n + bm) // (2 * bm)

    q = quotient(d)
    if d < needed:
        q1 = quotient(d + 1)
        if q1 < TWO79:
            q, d = q1, d + 1
    s = as_ + d - bs
    if s < 0:
        raise Fail(-304)
    if s > 18:
        q, s = round_div(q, s - 18), 18
    if q == 0:
        raise Fail(-305)
    return (an != bn, q, s)


def model_mod(a, b):
    (an, am, as_), (bn, bm, bs) = a, b
    if bm == 0:
        raise Fail(-309)
    s = max(as_, bs)
    A, B = am * 10 ** (s - as_), bm * 10 ** (s - bs)
    q = A // B
    if q >= TWO80:
        raise Fail(-304)
    r = A - q * B
    with localcontext() as c:
        c.prec = 200
        assert abs(value((an, r, s))) == abs(value(a) % value(b)), (a, b)
    return normalize(an, r, s)


# ---- operations as the tests see them --------------------------------------------

def run(fn):
    codes = []
    try:
        res = fn(codes)
    except Fail as f:
        codes.append(f.code)
        return line("null", codes)
    return line(res, codes)


def op_add(rng, sub=False):
    a, b = gen_operand(rng), gen_operand(rng)
    if sub:
        b2 = (not b[0], b[1], b[2])
    else:
        b2 = b
    return run(lambda codes: canon(model_add(a, b2)))


def op_mul(rng):
    a, b = gen_operand(rng), gen_operand(rng)

    def f(codes):
        r = normalize(*mul_core(a, b))
        if r[1] == 0 and a[1] and b[1]:
            codes.append(-305)
        with localcontext() as c:
            c.prec = 200
            assert abs(value(r) - value(a) * value(b)) <= 2 * Decimal(1).scaleb(-r[2]), (a, b)
        return canon(r)

    return run(f)


def op_div(rng):
    a, b = gen_operand(rng), gen_operand(rng)
    return run(lambda codes: canon(div_public(a, b)))


def op_mod(rng):
    a, b = gen_operand(rng), gen_operand(rng)
    return run(lambda codes: canon(model_mod(a, b)))


def op_compare(rng):
    a, b = gen_operand(rng), gen_operand(rng)
    va, vb = value(a), value(b)
    return line(str((va > vb) - (va < vb)), [])


def op_round(rng):
    x = gen_operand(rng)
    places = rng.below(23) - 2

    def f(codes):
        if places < 0 or places > 18:
            raise Fail(-313)
        neg, m, s = x
        if m == 0:
            return canon((neg, 0, places))
        v = abs(value(x)).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
        r = int(v.scaleb(places))
        if r >= TWO63:
            raise Fail(-304)
        if r == 0:
            codes.append(-305)
        return canon((neg, r, places))

    return run(f)


def op_parts(rng):
    x = gen_operand(rng)
    neg, m, s = x
    t = (neg, m // 10**s, 0)
    fr = (neg, m % 10**s, s)
    if m == 0:
        st = (neg, 0, 0)
    else:
        mm, ss = m, s
        while ss > 0 and mm % 10 == 0:
            mm, ss = mm // 10, ss - 1
        st = (neg, mm, ss)
    de = -32767 if m == 0 else len(str(m)) - s - 1
    return "%s %s %s %d" % (canon(t), canon(fr), canon(st), de)


def op_integer(rng):
    x = gen_operand(rng)
    v = value(x)
    r = v.quantize(Decimal(1), rounding=ROUND_HALF_UP)
    out = []
    for lim in (32767, 2147483647):
        codes = []
        iv = int(r)
        if iv > lim or iv < -lim - 1:
            out.append(line(0, [-307]))
            continue
        if r != v:
            codes.append(-308)
        out.append(line(iv, codes))
    return " ".join(out)


def op_double(rng):
    x = gen_operand(rng)
    return float(value(x)).hex() if x[1] else "0x0.0p+0"


# ---- text ------------------------------------------------------------------------

def digits_text(m, s, point):
    d = str(m).rjust(s + 1, "0")
    return d[: len(d) - s] + (point + d[len(d) - s:] if s else "")


def op_tostring(rng):
    x = gen_operand(rng)
    neg, m, s = x
    places = rng.below(23) - 2
    out = [("-" if neg and m else "") + digits_text(m, s, p) for p in (".", ",")]
    for point, sep in ((".", ","), (",", ".")):
        for grouped in (False, True):
            codes = []
            pl = places
            if pl < 0 or pl > 18:
                codes.append(-313)
                pl = 0 if pl < 0 else 18
            mm = m
            if pl < s:
                mm = round_div(m, s - pl)
                codes.append(-308)
                ss = pl
            else:
                ss = s
            d = str(mm).rjust(ss + 1, "0")
            ip, fp = d[: len(d) - ss], d[len(d) - ss:]
            if grouped:
                ip = "{:,}".format(int(ip)).replace(",", sep)
            fp = fp + "0" * (pl - ss)
            t = ("-" if neg and mm else "") + ip + (point + fp if pl else "")
            out.append(line(t, codes))
    return " ".join(out)


TEXT_CHARS = "0123456789.,+-eE x"


def gen_text(rng):
    form = rng.below(8)
    if form >= 6:
        return "".join(TEXT_CHARS[rng.below(len(TEXT_CHARS))] for _ in range(1 + rng.below(12)))
    t = "".join("+-"[rng.below(2)] for _ in range(rng.below(3)))
    t += "0" * rng.below(3)
    nint = rng.below(26)
    for i in range(nint):
        t += str(rng.below(10))
        if form == 1 and rng.below(4) == 0:
            t += ","
    if rng.below(3):
        t += "."
        for i in range(rng.below(26)):
            t += str(rng.below(10))
    if form == 2 or form == 3:
        t += "eE"[rng.below(2)]
        k = rng.below(3)
        if k:
            t += "+-"[k - 1]
        t += str(rng.below(40 if form == 2 else 100000))
    return t


def parse(text, point, sep):
    """The reading of a number text, step by step."""
    codes = []
    if text == "":
        raise Fail(-302)
    i = 0
    neg = False
    while i < len(text) and text[i] in "+-":
        neg = neg or text[i] == "-"
        i += 1
    while i < len(text) and text[i] == "0":
        i += 1
    rest = text[i:]
    epos = min([p for p in (rest.find("e"), rest.find("E")) if p >= 0], default=-1)
    mant = rest if epos < 0 else rest[:epos]
    exponent = 0
    if epos >= 0:
        e = rest[epos + 1:]
        eneg = False
        if e[:1] in ("+", "-"):
            eneg, e = e[0] == "-", e[1:]
        if not e or not e.isdigit() or not all(c in "0123456789" for c in e):
            raise Fail(-306)
        exponent = min(int(e), 32767)
        if eneg:
            exponent = -exponent
    if sum(1 for c in mant if c == point) > 1:
        raise Fail(-306)
    for c in mant:
        if not (c in "0123456789" or c == point or (sep and c == sep)):
            raise Fail(-306)
    if mant == "":
        return (False, 0, 0), codes
    # Integer digits that the 18 places leave room for (below 0: none counts).
    intplaces = 18 + sum(1 for c in mant.split(point)[0] if c in "0123456789") + exponent
    m, frac, intdrop, inttaken = 0, 0, 0, 0
    infrac = full = nonzero = dropped = cut = False
    for c in mant:
        if c == point:
            infrac = True
            continue
        if c not in "0123456789":
            continue
        d = int(c)
        nonzero = nonzero or d != 0
        room = frac + 1 - exponent <= 18 if infrac else intplaces < 0 or inttaken < intplaces
        if not full and m * 10 + d < TWO80 and room:
            m = m * 10 + d
            if infrac:
                frac += 1
            else:
                inttaken += 1
            continue
        if not full and not infrac and not room:
            cut = True
        if not full:
            full = True
            if d >= 5:
                if m + 1 >= TWO80:
                    raise Fail(-307)
                m += 1
        dropped = True
        if not infrac:
            intdrop += 1
    if intdrop and intdrop + exponent >= 1:
        raise Fail(-307)
    if cut and m == 0:
        raise FailWith([-308, -307])
    scale = frac - intdrop - exponent
    places = min(scale, 18)
    if scale > 18:
        m, scale = round_div(m, scale - 18), 18
        codes.append(-308)
        if m == 0 and nonzero:
            codes.append(-307)
            raise FailWith(codes)
        dropped = False
    elif scale < 0:
        if m:
            m *= 10 ** (-scale)
            if m >= TWO80:
                raise Fail(-307)
        scale = 0
    if dropped:
        codes.append(-308)
    check_rounded_once(mant, point, sep, exponent, places, m, scale)
    return (neg, m, scale), codes


def check_rounded_once(mant, point, sep, exponent, places, m, scale):
    """A number read is its text rounded half up at the last place it keeps
    (places, negative where integer digits were dropped), in one step."""
    if abs(exponent) > 1000:
        return
    digits = (mant.replace(sep, "") if sep else mant).replace(point, ".")
    exact = Decimal(digits if any(c.isdigit() for c in digits) else "0").scaleb(exponent)
    rounded = exact.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    assert rounded == Decimal(m).scaleb(-scale), mant


class FailWith(Exception):
    def __init__(self, codes):
        self.codes = codes


def parse_line(text, point, sep):
    try:
        r, codes = parse(text, point, sep)
    except Fail as f:
        return line("null", [f.code])
    except FailWith as f:
        return line("null", f.codes)
    # The plain cases agree with the decimal module's reading.
    if not codes and sep not in text and r[1] and "e" not in text.lower():
        assert value(r) == Decimal(text.replace(point, ".").lstrip("+-")) * (-1 if r[0] else 1), text
    return line(canon(r), codes)


def op_fromstring(rng):
    t = gen_text(rng)
    return parse_line(t, ".", ",") + " " + parse_line(t, ",", ".")


# ---- power (bc) -------------------------------------------------------------------

def gen_power(rng):
    kx = rng.below(4)
    if kx == 0:
        x = (False, 1 + rng.below(1000), 0)
    elif kx == 1:
        x = (False, 1 + rng.below(10**8), rng.below(7))
    elif kx == 2:
        k = 3 + rng.below(10)
        x = (False, 10**k - 500 + rng.below(1000), k)
    else:
        x = (False, 1 + rng.big() % 10 ** (1 + rng.below(19)), rng.below(19))
    ky = rng.below(4)
    if ky == 0:
        y = (False, rng.below(41), 0)
        if rng.below(2):
            y = (True, y[1], 0)
    elif ky == 1:
        y = (rng.below(2) == 1, rng.below(10**4), 1 + rng.below(3))
    elif ky == 2:
        y = (rng.below(2) == 1, rng.below(40) * 10, 1)
    else:
        y = (rng.below(2) == 1, rng.below(10**6), 3 + rng.below(3))
    return x, y


def bc_eval(exprs):
    """Values of bc -l expressions at 70 places, in chunks run side by side."""
    chunks = [exprs[i:i + 2000] for i in range(0, len(exprs), 2000)]
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        parts = list(pool.map(bc_chunk, chunks))
    return [v for part in parts for v in part]


def bc_chunk(exprs):
    prog = "scale=70\n" + "\n".join(exprs) + "\n"
    out = subprocess.run(["bc", "-l"], input=prog, capture_output=True, text=True, check=True).stdout
    vals, cur = [], ""
    for ln in out.splitlines():
        if ln.endswith("\\"):
            cur += ln[:-1]
            continue
        vals.append(Decimal(cur + ln))
        cur = ""
    assert len(vals) == len(exprs)
    return vals


def expect_value(v):
    """The result line for a true value v > 0: zero below half a unit of 18
    places, overflow at 2^63, else the value (60 digits) for a 1-unit check."""
    with localcontext() as c:
        c.prec = 80
        if v < Decimal("0.5e-18"):
            return line("0/18", [-305])
        if v >= TWO63 - Decimal("0.5"):
            return line("null", [-304])
        return "~" + format(v, "f")


def near(v, edge, rel=Decimal("1e-12")):
    return abs(v - edge) <= abs(edge) * rel


def power_file(rng, count):
    cases, exprs = [], []
    for _ in range(count):
        x, y = gen_power(rng)
        cases.append((x, y))
        if not (y[2] == 0 and y[1] < 32768):
            exprs.append("%s*l(%s)" % (vstr(y), vstr(x)))
    rvals = iter(bc_eval(exprs)) if exprs else iter(())
    lines = []
    pending = []
    for x, y in cases:
        if y[2] == 0 and y[1] < 32768:
            n = -y[1] if y[0] else y[1]
            v = Fraction(value(x)) ** n
            with localcontext() as c:
                c.prec = 80
                dv = Decimal(v.numerator) / Decimal(v.denominator)
            if near(dv, Decimal(TWO63)) or near(dv, Decimal("0.5e-18")):
                lines.append("skip")
            elif n < 0 and Fraction(value(x)) ** (-n) >= TWO80:
                lines.append(line("0/18", [-305]) if dv < Decimal("0.5e-18") else "skip")
            elif n < 0 and Fraction(value(x)) ** (-n) < Fraction(1, 2 * 10**23):
                lines.append(line("null", [-304]))
            elif n < 0 and Fraction(value(x)) ** (-n) < Fraction(1, 100):
                lines.append("skip")  # the reciprocal of a power with few digits left
            else:
                lines.append(expect_value(dv))
            continue
        r = next(rvals)
        if abs(value(y)) > 1000 or near(r, Decimal(43)) or near(r, Decimal(-42)):
            lines.append("skip")
        elif r > 43:
            lines.append(line("null", [-304]))
        elif r < -42:
            lines.append(line("0/18", [-305]))
        else:
            pending.append((len(lines), r))
            lines.append(None)
    evals = bc_eval(["e(%s)" % format(r, "f") for _, r in pending]) if pending else []
    for (i, _), v in zip(pending, evals):
        lines[i] = "skip" if near(v, Decimal("0.5e-18")) else expect_value(v)
    return lines


def inner_file(rng, count):
    """Internal exp and ln: r in [-42, 43], x across the 80-bit range."""
    rs, xs = [], []
    for _ in range(count):
        rs.append((rng.below(2) == 1, rng.below(43 * 10**6), 6))
        xs.append((False, 1 + rng.big() % 10 ** (1 + rng.below(24)), rng.below(24)))
    ev = bc_eval(["e(%s)" % vstr(r) for r in rs])
    lv = bc_eval(["l(%s)" % vstr(x) for x in xs])
    return ["%s %s" % (format(e, "f"), format(l, "f")) for e, l in zip(ev, lv)]


OPS = {
    "add": (101, lambda r: op_add(r)),
    "subtract": (102, lambda r: op_add(r, True)),
    "multiply": (103, op_mul),
    "divide": (104, op_div),
    "modulo": (105, op_mod),
    "compare": (106, op_compare),
    "round": (107, op_round),
    "parts": (108, op_parts),
    "integer": (109, op_integer),
    "double": (110, op_double),
    "tostring": (111, op_tostring),
    "fromstring": (112, op_fromstring),
}
COUNT = 100000
POWER_COUNT = 110000  # a few are left out: see power_file
POWER_SEED, INNER_SEED = 113, 114


def write(name, seed, lines):
    path = os.path.join(HERE, name + ".ref")
    with open(path, "w") as f:
        f.write("# %s seed %d count %d\n" % (name, seed, len(lines)))
        for ln in lines:
            f.write(ln + "\n")
    with tarfile.open(os.path.join(HERE, name + ".tar.xz"), "w:xz") as t:
        t.add(path, arcname=name + ".ref")
    os.remove(path)


def main():
    only = set(sys.argv[1:])
    for name, (seed, fn) in OPS.items():
        if only and name not in only:
            continue
        rng = Rng(seed)
        write(name, seed, [fn(rng) for _ in range(COUNT)])
        print(name)
    if not only or "power" in only:
        write("power", POWER_SEED, power_file(Rng(POWER_SEED), POWER_COUNT))
        print("power")
    if not only or "inner" in only:
        write("inner", INNER_SEED, inner_file(Rng(INNER_SEED), 5000))
        print("inner")


if __name__ == "__main__":
    main()
