#!/usr/bin/env python3
"""Writes a file of generated SQL statements, one a line, for timing orvalt.

The statements have the shapes people feed the formatter: unions of selects
with sub-selects, joins, nested sub-selects, group by with having, updates
with a sub-select, inserts and deletes, and now and then a broken quote.
Their lengths spread from about 50 to 4000 characters. The output is the
same for the same --seed.
"""

import argparse
import math
import random
import sys

WORDS = ("purchase orderid deal starttime endtime route nod share id uid axel dealload "
         "field1 field2 field3 field4 key key2 key3 amount price qty status name code "
         "created updated owner region branch total").split()
TABLES = ("dbdevl..interes dbprod..truckload dbprod..staff dbdevl..truckloadterm items "
          "orders customers invoices lines accounts audit_trail ledger").split()
ALIASES = "t t1 t2 t3 t7 nt trld trldt one two a b c x".split()


class Gen:
    def __init__(self, rnd):
        self.r = rnd

    def col(self):
        r = self.r
        return f"{r.choice(ALIASES)}.{r.choice(WORDS)}"

    def value(self):
        r = self.r
        k = r.random()
        if k < 0.4:
            return f"'{r.choice(WORDS)}{r.randint(0, 999)}'"
        if k < 0.55:
            return f"'{r.randint(1, 12):02d}/{r.randint(1, 28):02d}/{r.randint(1990, 2030)}'"
        if k < 0.65:
            return f'"{r.choice(WORDS)}"'
        if k < 0.8:
            return self.col()
        return str(r.randint(0, 100000))

    def select_item(self):
        r = self.r
        k = r.random()
        if k < 0.7:
            return self.col()
        if k < 0.85:
            return f"{r.choice(['max', 'min', 'sum', 'avg', 'count'])}({self.col()})"
        return self.value()

    def condition(self, depth, budget):
        r = self.r
        k = r.random()
        if depth < 3 and budget > 200 and k < 0.12:
            sub = self.select(depth + 1, r.randint(80, min(600, budget)))
            op = r.choice(["in", "=", "not in"])
            return f"{self.col()} {op} ({sub})"
        if k < 0.2:
            return f"({self.col()} <= {self.value()} and ({self.value()} <= {self.col()} "\
                   f"or {self.col()} is null))"
        if k < 0.3:
            return f"{self.col()} is null"
        op = r.choice(["=", "=", "<=", ">=", "<>", "<", ">", "= "])
        return f"{self.col()} {op} {self.value()}"

    def where(self, depth, target, length):
        r = self.r
        parts = [self.condition(depth, target - length)]
        size = len(parts[0])
        while length + size < target:
            c = self.condition(depth, target - length - size)
            parts.append(r.choice([" and ", " and ", " or "]) + c)
            size += len(parts[-1])
        return "where " + "".join(parts) + " "

    def select(self, depth, target):
        r = self.r
        items = [self.select_item() for _ in range(r.randint(1, 6 if depth else 12))]
        tables = [f"{r.choice(TABLES)} {r.choice(ALIASES)}" for _ in range(r.randint(1, 3))]
        s = "select " + ",".join(items) + " from " + ",".join(tables) + " "
        if r.random() < 0.85:
            s += self.where(depth, target, len(s))
        if depth == 0 and r.random() < 0.15:
            s += f"group by {self.col()},{self.col()} having sum({self.col()}) > {r.randint(1, 9999)} "
        if depth == 0 and r.random() < 0.2:
            s += "order by " + ",".join(self.col() for _ in range(r.randint(1, 3))) + " "
        return s.rstrip() if depth else s

    def statement(self, target):
        r = self.r
        k = r.random()
        if k < 0.45:
            s = self.select(0, target)
        elif k < 0.65:
            # A union of selects, each about as long as the others.
            n = r.randint(2, 4)
            s = "union ".join(self.select(0, max(50, target // n)) for _ in range(n))
        elif k < 0.8:
            s = (f"update {r.choice(TABLES)} {r.choice(ALIASES)} set {r.choice(WORDS)} = "
                 f"({self.select(1, max(60, target - 40))}) ")
            if r.random() < 0.5:
                s += self.where(1, target, len(s))
            s += " "
        elif k < 0.9:
            cols = [r.choice(WORDS) for _ in range(r.randint(1, 8))]
            if r.random() < 0.5:
                vals = ",".join(self.value() for _ in cols)
                s = f"insert into {r.choice(TABLES)} ({','.join(cols)}) values ({vals})"
            else:
                s = f"insert into {r.choice(TABLES)} ({','.join(cols)}) " + self.select(0, target)
        else:
            s = f"delete from {r.choice(TABLES)} " + self.where(0, target, 20)
        if r.random() < 0.03:
            # A broken quote, as in the demo's "Error in the join."
            q = s.find("'")
            if q >= 0:
                s = s[:q] + s[q + 1:]
        return s[:4000]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-n", "--count", type=int, default=200000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("-o", "--output", default="-")
    args = ap.parse_args()

    gen = Gen(random.Random(args.seed))
    lo, hi = math.log(50), math.log(4000)
    out = sys.stdout if args.output == "-" else open(args.output, "w", newline="\n")
    with out:
        chunk = []
        for _ in range(args.count):
            target = int(math.exp(gen.r.uniform(lo, hi)))
            s = gen.statement(target)
            while len(s) < 50:
                s = gen.statement(target)
            chunk.append(s)
            if len(chunk) >= 1000:
                out.write("\n".join(chunk) + "\n")
                chunk.clear()
        if chunk:
            out.write("\n".join(chunk) + "\n")


if __name__ == "__main__":
    main()
