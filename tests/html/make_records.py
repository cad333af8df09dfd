#!/usr/bin/env python3
"""Writes report records (JSON Lines, the shape of `--format jsonl`) for the
HTML page tests: a report with settings, a listed-entry table, port sections,
the board section and texts of several scripts, and the changes between two
such reports with an added, a removed and a changed row.

  make_records.py report OUT.jsonl [--sections N] [--lang TAG]
  make_records.py delta OUT.jsonl

--sections repeats the settings and table sections N times (a dense report);
--entries sets the rows of each table (a table over several printed pages).
"""
import json
import sys

WORDS = {
    "en": ["Subscriber", "Night service", "Call number", "Port", "Board", "Extension"],
    "ru": ["Абонент", "Ночной режим", "Номер", "Порт", "Плата", "Добавочный"],
    "zh": ["用户", "夜间服务", "号码", "端口", "板卡", "分机"],
    "el": ["Συνδρομητής", "Νυχτερινή", "Αριθμός", "Θύρα", "Κάρτα", "Εσωτερικό"],
    "de": ["Teilnehmer", "Nachtschaltung", "Rufnummer", "Port", "Baugruppe", "Nebenstelle"],
    "ka": ["აბონენტი", "ღამის", "ნომერი", "პორტი", "დაფა", "შიდა"],
}
BOARDS = {2: "ANALOG 8", 3: "ISDN S0 4", 5: "TRUNK 2"}
PORTS = {2: 8, 3: 4, 5: 2}


class Report:
    def __init__(self, lang):
        self.lines = []
        self.words = WORDS.get(lang, WORDS["en"])
        self.group = None

    def add(self, kind, item, instance=0, key=None, code_path="", text_id=None,
            label="", value="", cells=None, text=None):
        if kind == "heading":
            self.group = item
        rec = {
            "record": "line", "line": len(self.lines) + 1, "kind": kind,
            "item": item, "instance": instance, "key": key,
            "group": None if kind == "heading" else self.group,
            "code_path": code_path,
            "menu": [int(p) for p in code_path.split("-")] if code_path else [],
            "label": {"text_id": text_id, "text": label},
            "value": {"text": value, "cells": cells},
            "text": text if text is not None else (
                "" if kind == "empty" else (" %s %s" % (code_path, label)).ljust(40) + value),
        }
        self.lines.append(rec)

    def empty(self):
        self.add("empty", 0)


def cell(heading_id, heading, text, raw):
    c = {"heading_text_id": heading_id, "text": text, "raw": raw}
    if heading is not None:
        c["heading_text"] = heading
    return c


def report(lang="en", sections=1, variant=0, entries=12):
    r = Report(lang)
    w = r.words
    r.empty()
    r.add("row", 0, value="14.03.24   09:30:00", text_id=501, label="Date/Time",
          text="Date/Time:   14.03.24   09:30:00")
    r.empty()
    for s in range(sections):
        base = 1000 * s
        r.add("heading", 6 + base, code_path="1-1", text_id=1131, label=w[0] if s % 2 else "")
        for k in range(5):
            value = "on" if (k + variant) % 2 else ""
            if variant and s == 0 and k == 4:
                value = "off"
            r.add("row", 1 + k + base, code_path="1-1-%d" % (k + 1), text_id=725 + k,
                  label="" if k % 2 == 0 else "%s %d" % (w[1], k), value=value)
        r.empty()
        r.add("heading", 17 + base, code_path="1-2", text_id=1140, label=w[5])
        for e in range(1, entries + (0 if not variant else -1) + 1):
            number = 200 + e + (1 if variant and e == 3 else 0)
            r.add("row", 19 + base, instance=e, key={"entry": e},
                  value="%02d   %d" % (e, number),
                  cells=[cell(802, w[2] if s == 0 else None, "%02d" % e, e),
                         cell(803, w[5], str(number), number),
                         cell(None, None, "MAIN OFFICE" if e == 1 else "", None)])
        r.empty()
    # The ports of the boards, and the boards.
    r.add("heading", 98, code_path="3-1", text_id=1200, label=w[3])
    for slot, count in PORTS.items():
        if variant and slot == 5:
            count += 1
        for p in range(count):
            r.add("row", 100, instance=slot * 100 + p, key={"slot": slot, "port": p + 1},
                  value="%02d%02d  %d" % (slot, p + 1, 40 + p),
                  cells=[cell(None, w[3], "%02d%02d" % (slot, p + 1), None),
                         cell(1201, None, str(40 + p), 40 + p)])
    r.empty()
    r.add("heading", 290, code_path="3-2", text_id=1260, label=w[4])
    for slot, name in BOARDS.items():
        r.add("row", 292, instance=slot, value="%2d        %s" % (slot, name))
    r.empty()
    return r.lines


def header(lang, image):
    return {"record": "header", "format": "kdsreport-report", "schema_version": 1,
            "image": image, "mode": "full", "language": 1, "language_tag": lang,
            "code_page": "cp1252", "report_date": "14.03.24   09:30:00", "tool_version": "1.0.0"}


def delta():
    a = {(l["item"], l["instance"], json.dumps(l["key"])): l for l in report(variant=0) if l["kind"] == "row"}
    b_lines = report(variant=1)
    b = {(l["item"], l["instance"], json.dumps(l["key"])): l for l in b_lines if l["kind"] == "row"}
    out = [{"record": "header", "format": "kdsreport-changes", "schema_version": 1,
            "image_a": "site-a.kds.json", "image_b": "site-b.kds.json", "mode": "full",
            "language": 1, "language_tag": "en", "code_page": "cp1252",
            "title": "Changes site-a.kds.json (14.03.24 09:30) -> site-b.kds.json (15.03.24 10:00)"}]
    for line in b_lines:
        if line["kind"] != "row":
            continue
        k = (line["item"], line["instance"], json.dumps(line["key"]))
        old = a.get(k)
        if old is None:
            out.append(change("added", line, None, line))
        elif old["text"] != line["text"]:
            cc = None
            if line["value"]["cells"] is not None:
                cc = [i for i, (x, y) in enumerate(zip(old["value"]["cells"], line["value"]["cells"]))
                      if x["text"] != y["text"]]
            out.append(change("changed", line, old, line, cc))
    for k, old in a.items():
        if k not in b:
            out.append(change("removed", old, old, None))
    return out, [header("en", "site-b.kds.json")] + b_lines


def change(kind, line, old, new, cells=None):
    return {"record": "change", "change": kind, "item": line["item"], "instance": line["instance"],
            "key": line["key"], "group": line["group"], "old": old, "new": new,
            "cells_changed": cells}


def write(path, records):
    with open(path, "w", encoding="utf-8") as f:
        for rec in records:
            f.write(json.dumps(rec, ensure_ascii=False) + "\n")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("report", "delta"):
        sys.exit(__doc__)
    args = argv[3:]
    sections, lang, entries = 1, "en", 12
    while args:
        if args[0] == "--sections":
            sections = int(args[1])
        elif args[0] == "--entries":
            entries = int(args[1])
        elif args[0] == "--lang":
            lang = args[1]
        else:
            sys.exit("unknown option " + args[0])
        args = args[2:]
    if argv[1] == "report":
        write(argv[2], [header(lang, "site.kds.json")] + report(lang, sections, 0, entries))
    else:
        changes, context = delta()
        write(argv[2], changes)
        write(argv[2].replace(".jsonl", "") + ".context.jsonl", context)


if __name__ == "__main__":
    main(sys.argv)
