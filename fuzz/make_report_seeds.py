#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_report from the example images and a dense
image (bench/make_dense_image.py): each seed is a job of four entries of the
main list and the part of one image that they read (their own tables first,
then the tables every report reads, ports and devices), in the input layout
that fuzz/fuzz_report.cpp describes, at most MAX_LEN bytes.

Difference seeds come from pairs of images (the example and its changed copy,
the dense image and its changed copy): a job of the difference print over
four entries of the main list, the records both images share, then those of
the first image alone and those of the second alone.

    make_report_seeds.py KDSREPORT OUT_DIR [MAX_LEN]

KDSREPORT is a built kdsreport (for the table reference and the dense image).
OUT_DIR receives one file per seed, named by its SHA-1 as libFuzzer does.
"""
import glob
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ITEMS_PER_SEED = 4
DELTA = 16          # bit 4 of the first byte: the difference print
ONLY_A, ONLY_B = 254, 255
# Tables that every part of the report may read: language, date order, date
# and time, call numbers, sub-entry pairs, prefixes, boards, feature flags.
CONTEXT_TABLES = [10, 9, 11, 15, 56, 57, 96, 424, 425, 577, 750]


def fuzz_tables():
    """The tables that fuzz_report names by a byte, as it takes them: every
    TableId with a rule (field_rules.def) and every table read by name
    (table_reads.def), ascending and each once."""
    rules = open(os.path.join(ROOT, "src", "values", "field_rules.def")).read()
    reads = open(os.path.join(ROOT, "src", "platform", "table_reads.def")).read()
    ids = re.findall(r"^FIELD_RULE\(\s*(\d+),", rules, re.M)
    ids += re.findall(r"^TABLE_READ\(\w+,\s*(\d+),", reads, re.M)
    return sorted({int(x) for x in ids})


def main_list():
    src = open(os.path.join(ROOT, "src", "jobs", "main_list.def")).read()
    src = re.sub(r"/\*.*?\*/", "", src, flags=re.S)
    return [int(x) for x in re.findall(r"\d+", src)]


def index(v):
    if v == 0xFFFF:
        return [0xFF]
    if v < 0xFE:
        return [v]
    return [0xFE, v & 0xFF, v >> 8]


def word(v):
    return [v & 0xFF, (v >> 8) & 0xFF]


def content_bytes(entry):
    if "words" in entry:
        out = []
        for w in entry["words"]:
            out += word(w)
        return out, len(entry["words"])
    b = entry.get("bytes", [])
    if isinstance(b, str):
        b = list(bytes.fromhex(b))
    return list(b), len(b)


def encode_image(doc, table_slot):
    """Records of one image, grouped: {table: [record bytes]}, ports, devices."""
    tables = {}
    for tid, entries in doc.get("tables", {}).items():
        tid = int(tid)
        for e in entries:
            data, given = content_bytes(e)
            result = e.get("result", max(given, 1)) & 0xFFFF
            if "key" in e:
                if tid not in (83, 238):
                    continue
                rec = [200 if tid == 83 else 201] + index(e["key"]) + [len(data)] + data + word(result)
            else:
                if tid not in table_slot or tid in (83, 238):
                    continue
                if len(data) % 2:
                    data = data + [0xFF]
                words = len(data) // 2
                at = e["at"] + [0xFFFF] * (2 - len(e["at"]))
                rec = [0, table_slot[tid]] + index(at[0]) + index(at[1]) + [words] + data
                rec += [1] + word(result) if result != max(words, 1) else [0]
            tables.setdefault(tid, []).append(bytes(rec))
    ports = []
    for p in doc.get("logical_ports", []):
        w = p.get("words", [0xFFFF, 0xFFFF])
        ports.append(bytes([230, p["slot"], p["port"], p["subport"], p.get("result", 1) % 3] + word(w[0]) + [w[1] & 0xFF]))
    for p in doc.get("physical_ports", []):
        ports.append(bytes([245, p["slot"], p["port"]] + word(p["words"][0])))
    devices = [bytes([252, int(d), t]) for d, t in doc.get("device_types", {}).items() if int(d) < 45]
    return tables, ports, devices


def items_of_tables(reference):
    """ItemCode -> the tables its lines read."""
    reads = {}
    for t in reference["tables"]:
        for r in t["reads"]:
            for item in r["items"]:
                reads.setdefault(item, []).append(t["table"])
    for s in reference["special"]:
        m = re.match(r"table (\d+)", s["name"])
        for item in s["items"]:
            if m:
                reads.setdefault(item, []).append(int(m.group(1)))
    return reads


def seeds_of(doc, table_slot, reads, entries, max_len):
    tables, ports, devices = encode_image(doc, table_slot)
    out = []
    for first in range(0, len(entries), ITEMS_PER_SEED):
        chunk = list(range(first, min(first + ITEMS_PER_SEED, len(entries))))
        # every other seed asks for the second printing, which must match
        head = [(len(chunk) - 1) << 1 | (8 if first // ITEMS_PER_SEED % 2 else 0)]
        for k in chunk:
            head += index(k)
        head = bytes(head + [doc.get("country_code", 0)])
        order = []
        for k in chunk:
            order += [t for t in reads.get(entries[k], []) if t not in order]
        order += [t for t in CONTEXT_TABLES if t not in order]
        seed = bytearray(head)
        parts = [rec for t in order for rec in tables.get(t, [])] + ports + devices
        for rec in parts:
            if len(seed) + len(rec) <= max_len:
                seed += rec
        if len(seed) > len(head):
            out.append(bytes(seed))
    return out


def delta_seeds_of(doc_a, doc_b, table_slot, reads, entries, max_len):
    """Difference seeds: the difference print walks ItemCode 0 and then one
    entry per item from the first item's entry on, four entries here."""
    tables_a, ports_a, devices_a = encode_image(doc_a, table_slot)
    tables_b, ports_b, devices_b = encode_image(doc_b, table_slot)
    span = ITEMS_PER_SEED
    out = []
    for first in range(1, len(entries), span):
        walked = range(first, min(first + span, len(entries)))
        head = [(ITEMS_PER_SEED - 1) << 1 | DELTA | (8 if first // span % 2 else 0)]
        head += index(first) + [0] * (ITEMS_PER_SEED - 1)
        head = bytes(head + [doc_b.get("country_code", 0)])
        order = []
        for k in walked:
            order += [t for t in reads.get(entries[k], []) if t not in order]
        order += [t for t in CONTEXT_TABLES if t not in order]
        # Records in the order of their tables, as long as they fit; then
        # grouped: both images', the first's alone, the second's alone.
        both, only_a, only_b = [], [], []
        room = max_len - len(head) - 2
        parts = [(tables_a.get(t, []), tables_b.get(t, [])) for t in order]
        parts += [(ports_a, ports_b), (devices_a, devices_b)]
        for recs_a, recs_b in parts:
            set_a, set_b = set(recs_a), set(recs_b)
            for rec in recs_a:
                group = both if rec in set_b else only_a
                if len(rec) <= room:
                    group.append(rec)
                    room -= len(rec)
            for rec in recs_b:
                if rec not in set_a and len(rec) <= room:
                    only_b.append(rec)
                    room -= len(rec)
        if not only_a and not only_b:
            continue
        seed = head + b"".join(both) + bytes([ONLY_A]) + b"".join(only_a)
        seed += bytes([ONLY_B]) + b"".join(only_b)
        out.append(seed)
    return out


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    tool, out_dir = sys.argv[1], sys.argv[2]
    max_len = int(sys.argv[3]) if len(sys.argv) == 4 else 4096
    reference = json.loads(subprocess.run([tool, "tables", "list", "--format", "json"], check=True,
                                          capture_output=True, text=True).stdout)
    table_slot = {t: k for k, t in enumerate(fuzz_tables())}
    reads = items_of_tables(reference)
    entries = main_list()
    images = sorted(glob.glob(os.path.join(ROOT, "examples", "*.kds.json")))
    with tempfile.TemporaryDirectory() as tmp:
        dense = os.path.join(tmp, "dense.kds.json")
        changed = os.path.join(tmp, "dense-changed.kds.json")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_dense_image.py"), tool, dense,
                        changed], check=True)
        docs = [json.load(open(p)) for p in images] + [json.load(open(dense))]
        pairs = [(json.load(open(os.path.join(ROOT, "examples", a))),
                  json.load(open(os.path.join(ROOT, "examples", b))))
                 for a, b in (("example.kds.json", "example-changed.kds.json"),
                              ("example.kds.json", "example-de.kds.json"))]
        pairs.append((docs[-1], json.load(open(changed))))
    os.makedirs(out_dir, exist_ok=True)
    written = set()
    seeds = []
    for doc in docs:
        seeds += seeds_of(doc, table_slot, reads, entries, max_len)
    for doc_a, doc_b in pairs:
        seeds += delta_seeds_of(doc_a, doc_b, table_slot, reads, entries, max_len)
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        if name not in written:
            open(os.path.join(out_dir, name), "wb").write(seed)
            written.add(name)
    print("%d seeds in %s" % (len(written), out_dir))


if __name__ == "__main__":
    main()
