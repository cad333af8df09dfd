#!/usr/bin/env python3
"""Writes a dense kds-image: every table the report reads (from the table
reference, `kdsreport tables list --format json`) filled at every address the
report asks for, every slot with a numbered board, every keyed entry, with
logical and physical ports for every slot and port and every device listed.

    make_dense_image.py KDSREPORT OUT.json [CHANGED.json]

CHANGED.json, if given, is the same image with 1% of its table entries changed
(word 0 of every hundredth entry), for timing the difference report.
"""
import json
import re
import subprocess
import sys

SLOTS = 64          # slots 0..63, each with a board
PORTS = 32          # port indices per slot
ENTRIES = 300       # entries of per-entry tables ([x], [i], keyed tables)
VALUES = 10         # first index of [v, ...] sub-entry tables
DEVICES = 39        # devices 0..38
COUNTRY = 49


def expand(part, slots, entries, span):
    """One index of an address pattern as a list of values."""
    part = part.strip()
    m = re.fullmatch(r"(\d+)\.\.(\d+)", part)
    if m:
        first, last = int(m.group(1)), int(m.group(2))
        if span is not None:
            last = min(last, first + span - 1)
        return list(range(first, last + 1))
    if part.isdigit():
        return [int(part)]
    return {
        "x": range(entries), "i": range(entries), "v": range(VALUES), "d": range(DEVICES),
        "slot": range(slots), "port index": range(PORTS), "country code": [COUNTRY],
    }.get(part, range(entries))


def addresses(at, slots, entries, span):
    if at == "[]":
        return [()]
    parts = at.strip("[]").split(",")
    if len(parts) == 1:
        return [(a,) for a in expand(parts[0], slots, entries, span)]
    return [(a, b) for a in expand(parts[0], slots, entries, span) for b in expand(parts[1], slots, entries, span)]


def words_for(table, n):
    # Numbered, in range for digit strings and value maps alike: low bytes 1..9.
    return [1 + (table + n) % 9, 1 + n % 9, 2 + (n // 9) % 8, 3]


def read_tables(kdsreport, slots=SLOTS, entries=ENTRIES, span=None):
    """Every address the report asks for, from the tool's table reference
    (span: at most that many values of each fixed range such as 0..253)."""
    reference = json.loads(subprocess.run([kdsreport, "tables", "list", "--format", "json"],
                                          check=True, capture_output=True, text=True).stdout)
    boards = [b["board"] for b in reference["boards"]]
    tables = {}
    for t in reference["tables"]:
        tid = t["table"]
        rows = tables.setdefault(tid, {})
        for read in t["reads"]:
            if t["keyed"] or read["at"] == "key":
                for k in range(entries):
                    rows[("key", k)] = None
            else:
                for a in addresses(read["at"], slots, entries, span):
                    rows[a] = None
    # Every slot holds a numbered board.
    tables[424] = {(s,): ("board", boards[s % len(boards)]) for s in range(slots)}
    return tables


def render(tables, changed, slots=SLOTS, seed=0):
    """The image as text; changed: word 0 of every hundredth entry differs.
    seed moves every word, so that images of one shape differ."""
    out = ['{"format":"kds-image","version":1,"country_code":%d,' % COUNTRY]
    out.append('"device_types":{%s},' % ",".join('"%d":%d' % (d, d % 8) for d in range(DEVICES)))
    out.append('"tables":{')
    n = 0
    first_table = True
    for tid in sorted(tables):
        items = []
        for address, special in tables[tid].items():
            if special is not None:
                words = [special[1]]
            else:
                words = words_for(tid + seed, n)
            if changed and n % 100 == 0:
                words = [words[0] % 9 + 1] + words[1:]
            n += 1
            if address and address[0] == "key":
                data = "".join("%02x" % (b & 0xFF) for b in [address[1] & 0xFF, 0, 0, 0, 0, 0] + words)
                items.append('{"key":%d,"bytes":"%s"}' % (address[1], data))
            else:
                items.append('{"at":[%s],"words":[%s]}' % (",".join(map(str, address)),
                                                           ",".join(map(str, words))))
        out.append(('' if first_table else ',\n') + '"%d":[%s]' % (tid, ",\n".join(items)))
        first_table = False
    out.append('},\n"logical_ports":[')
    out.append(",\n".join('{"slot":%d,"port":%d,"subport":%d,"words":[1,%d]}' % (s, p // 2, p % 2, s * PORTS + p)
                          for s in range(slots) for p in range(PORTS)))
    out.append('],\n"physical_ports":[')
    out.append(",\n".join('{"slot":%d,"port":%d,"words":[%d]}' % (s, p, s * PORTS + p)
                          for s in range(slots) for p in range(PORTS)))
    out.append(']}\n')
    return "".join(out)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    tables = read_tables(sys.argv[1])
    with open(sys.argv[2], "w") as f:
        f.write(render(tables, False))
    if len(sys.argv) == 4:
        with open(sys.argv[3], "w") as f:
            f.write(render(tables, True))


if __name__ == "__main__":
    main()
