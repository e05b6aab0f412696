#!/usr/bin/env python3
"""Numbers, masks and dates of pellinor-tool checked against Python's own.

Random cases (a fixed seed, so a failure can be run again) are computed by
Python's decimal and datetime modules and by the runtime, through
`pellinor-tool eval` with one expression a line and through `import` and
`records --csv` of the sample application's items file, and compared:
chains of + - * / %, rounding with !, masks against Python's number
formatting, moved dates and date differences, dates written in two orders,
and numbers in the forms a CSV file may hold them.

Usage: independent_check.py TOOL ROOT [CASES]
  TOOL   the pellinor-tool program
  ROOT   a device root holding the sample application's dictionary in
         "Pellinor" and an empty "My Documents" folder
  CASES  cases of each kind (default 2000)

Prints every case that differs (at most 20 of each kind) and exits 1 when
there is any, else 0.
"""

import calendar
import datetime
import decimal
import random
import subprocess
import sys
from decimal import Decimal

D = decimal.Decimal
decimal.getcontext().prec = 60
CENT = D("0.01")
HIGHEST = D("21474836.47")  # the held numbers at two decimals
LOWEST = D("-21474836.48")
CALC_ERROR = "E 155"
BAD_INPUT = "E 163"


class Overflow(Exception):
    pass


def held(x):
    """x as a number of the runtime's range, or Overflow."""
    if x > HIGHEST or x < LOWEST:
        raise Overflow()
    return x


def rounded(x, places=CENT):
    """Half away from zero, as the runtime rounds."""
    return x.quantize(places, rounding=decimal.ROUND_HALF_UP)


def amount(rng, whole_digits):
    cents = rng.randint(-(10 ** (whole_digits + 2)) + 1, 10 ** (whole_digits + 2) - 1)
    return D(cents) / 100


def written(x):
    """An amount as an operand: negative ones in brackets."""
    text = format(x, "f")
    return "(" + text + ")" if x < 0 else text


def number_result(line):
    """The value of an "N ..." line, or the line itself."""
    if line.startswith("N "):
        try:
            return D(line[2:])
        except decimal.InvalidOperation:
            return line
    return line


# ---- Arithmetic ------------------------------------------------------------------------

def operate(op, a, c):
    if op == "+":
        return held(a + c)
    if op == "-":
        return held(a - c)
    if op == "*":
        return held(rounded(a * c))
    if op == "/":
        return D(0) if c == 0 else held(rounded(a / c))
    if op == "%":
        return held(rounded(a * c / 100))
    raise ValueError(op)


def chain_value(operands, ops):
    """Left to right, "*" "/" "%" before "+" "-", each result rounded."""
    terms = [operands[0]]
    adds = []
    for op, x in zip(ops, operands[1:]):
        if op in "*/%":
            terms[-1] = operate(op, terms[-1], x)
        else:
            adds.append(op)
            terms.append(x)
    value = terms[0]
    for op, x in zip(adds, terms[1:]):
        value = operate(op, value, x)
    return value


def arithmetic_cases(rng, n):
    for _ in range(n):
        count = rng.randint(2, 5)
        operands = [amount(rng, rng.choice([1, 3, 5, 7])) for _ in range(count)]
        ops = [rng.choice("+-*/%") for _ in range(count - 1)]
        text = written(operands[0])
        for op, x in zip(ops, operands[1:]):
            text += op + written(x)
        try:
            yield text, chain_value(operands, ops)
        except Overflow:
            yield text, CALC_ERROR
    for _ in range(n // 4):
        a = amount(rng, rng.choice([2, 5, 7]))
        k = rng.randint(-3, 2)
        text = written(a) + "!" + str(k)
        try:
            yield text, held(rounded(a, D(1).scaleb(-k)))
        except Overflow:
            yield text, CALC_ERROR


# ---- Masks -------------------------------------------------------------------------------

def mask_cases(rng, n):
    for _ in range(n):
        x = amount(rng, rng.randint(0, 7))
        yield "FN$MASK('#########.##';" + written(x) + ")", "T " + format(x, "12.2f")
        yield "FN$MASK('###,###,##0.00';" + written(x) + ")", "T " + format(x, "14,.2f")
        whole = rng.randint(-9999999, 9999999)
        yield "FN$MASK('00000000';" + written(D(whole)) + ")", "T " + format(whole, "08d")
        text = format(amount(rng, 4) + D(rng.randint(0, 999)) / 100000, "f")
        value = rounded(D(text), D("0.0001"))
        yield "FN$MASK('#####.####';'" + text + "')", "T " + format(value, "10.4f")


# ---- Dates -------------------------------------------------------------------------------

def random_date(rng, first_year, last_year):
    year = rng.randint(first_year, last_year)
    month = rng.randint(1, 12)
    day = rng.randint(1, calendar.monthrange(year, month)[1])
    return datetime.date(year, month, day)


def date_text(d):
    return "%04d%02d%02d" % (d.year, d.month, d.day)


def date_number(d):
    """A moved date as FN#VALN gives it: a held number, or 155."""
    n = d.year * 10000 + d.month * 100 + d.day
    return D(n) if n <= HIGHEST else CALC_ERROR


def months_on(d, k):
    y, m = divmod(d.year * 12 + d.month - 1 + k, 12)
    m += 1
    if y < 1 or y > 9999:
        return None
    return datetime.date(y, m, min(d.day, calendar.monthrange(y, m)[1]))


def years_on(d, k):
    y = d.year + k
    if y < 1 or y > 9999:
        return None
    # 29 February of a year without one is 1 March.
    return datetime.date(y, d.month, 1) + datetime.timedelta(days=d.day - 1)


def date_cases(rng, n):
    for _ in range(n):
        d = random_date(rng, 1, 9999)
        k = rng.randint(-40000, 10000)
        text = "FN#VALN('" + date_text(d) + "';'D';" + written(D(k)) + ")"
        try:
            yield text, date_number(d + datetime.timedelta(days=k))
        except OverflowError:
            yield text, CALC_ERROR
        k = rng.randint(-1500, 1500)
        moved = months_on(d, k)
        yield ("FN#VALN('" + date_text(d) + "';'M';" + written(D(k)) + ")",
               CALC_ERROR if moved is None else date_number(moved))
        k = rng.randint(-300, 300)
        moved = years_on(d, k)
        yield ("FN#VALN('" + date_text(d) + "';'Y';" + written(D(k)) + ")",
               CALC_ERROR if moved is None else date_number(moved))
        a = random_date(rng, 1900, 2100)
        b = random_date(rng, 1900, 2100)
        yield ("FN#VALN('" + date_text(a) + "';'D';'" + date_text(b) + "')",
               D((a - b).days))
        # A date as typed in English (month first) and in the ISO order.
        y, m, day = rng.randint(1950, 2100), rng.randint(1, 12), rng.randint(1, 31)
        try:
            shown = "T " + datetime.date(y, m, day).strftime("%m-%d-%Y")
        except ValueError:
            shown = BAD_INPUT
        yield "FN$DATE('%d/%d/%04d';2)" % (m, day, y), shown
        yield "FN$DATE('%04d-%02d-%02d';2)" % (y, m, day), shown


# ---- Running the tool --------------------------------------------------------------------

def evaluate(tool, root, expressions):
    run = subprocess.run([tool, "eval", "--root", root], input="\n".join(expressions) + "\n",
                         capture_output=True, text=True, encoding="latin-1", check=False)
    lines = run.stdout.split("\n")
    if len(lines) < len(expressions):
        sys.exit("pellinor-tool eval gave %d lines for %d expressions:\n%s"
                 % (len(lines), len(expressions), run.stderr))
    return lines[:len(expressions)]


def matches(got, expected):
    if isinstance(expected, Decimal):
        return number_result(got) == expected
    return got == expected or got.startswith(expected + " ")


def check_expressions(tool, root, kind, cases):
    cases = list(cases)
    got = evaluate(tool, root, [text for text, _ in cases])
    bad = [(text, expected, g) for (text, expected), g in zip(cases, got)
           if not matches(g, expected)]
    for text, expected, g in bad[:20]:
        print("%s: %s gives %r, expected %r" % (kind, text, g, str(expected)))
    print("%s: %d cases, %d differ" % (kind, len(cases), len(bad)))
    return len(bad)


def number_text(rng):
    """A number as a CSV may hold it, and the number it is."""
    x = amount(rng, rng.randint(0, 6))
    text = format(x, ".2f")
    form = rng.randint(0, 4)
    if form == 1 and x >= 0:
        text = "+" + text
    elif form == 2:
        text = text.rstrip("0").rstrip(".") or "0"
    elif form == 3 and x >= 0:
        text = "00" + text
    elif form == 4 and abs(x) < 1:
        text = text.replace("0.", ".", 1)
    return text, x


def check_import(tool, root, rng, n):
    rows = []
    expected = []
    for i in range(n):
        price, p = number_text(rng)
        stock, s = number_text(rng)
        code = "I%05d" % i
        rows.append("%s,Item %d,pc,%s,%s" % (code, i, price, stock))
        expected.append("%s,Item %d,pc,%s,%s," % (code, i, format(p, ".2f"), format(s, ".2f")))
    data = "\n".join(rows) + "\n"
    run = subprocess.run([tool, "import", "--root", root, "items", "-"], input=data,
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print("import: %s%s" % (run.stdout, run.stderr))
        return 1
    run = subprocess.run([tool, "records", "--root", root, "--csv", "--no-header", "items"],
                         capture_output=True, text=True, check=False)
    got = run.stdout.split("\n")[:-1]
    bad = [(r, e, g) for r, e, g in zip(rows, expected, got) if e != g]
    if len(got) != len(expected):
        print("import: %d records for %d rows" % (len(got), len(expected)))
        return 1
    for r, e, g in bad[:20]:
        print("import: %r is stored as %r, expected %r" % (r, g, e))
    print("import: %d rows, %d differ" % (len(rows), len(bad)))
    return len(bad)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tool, root = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rng = random.Random(32)
    differ = 0
    differ += check_expressions(tool, root, "arithmetic", arithmetic_cases(rng, n))
    differ += check_expressions(tool, root, "masks", mask_cases(rng, n))
    differ += check_expressions(tool, root, "dates", date_cases(rng, n))
    differ += check_import(tool, root, rng, n)
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
