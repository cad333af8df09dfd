#!/usr/bin/env python3
"""check_layers.py SOURCE_DIR: the rooms of the report library include one
another only downwards (docs/architecture.md, "Layer order"), and the tool
reaches into the library only through the observer of the walk
(jobs/observer.h) and the describing room's header (describe/describe.h).

Reads every '#include "..."' line of src/ and tools/ and prints one line per
include against the order (file:line: what and why); exits 1 when there is
any. Tests, benchmarks and fuzz targets may include anything."""
import os
import re
import sys

# Rooms of src/, lowest first. A room includes its own headers and those of
# rooms on a lower level; rooms on one level do not include each other.
LEVELS = [
    ["platform"],        # the view of the database access library, board facts
    ["output"],          # the line, the staging block, the report file
    ["texts", "items"],  # texts and code paths; the ItemCode table and list cursor
    ["labels", "values"],
    ["sections"],
    ["jobs"],            # print jobs, dispatcher, difference print
    ["describe"],        # what the tool says about the library (not shipped)
]
LEVEL = {room: n for n, rooms in enumerate(LEVELS) for room in rooms}

# The headers of src/ that the tool may include: the observer of the walk,
# through which it runs the report library, and the describing room's one
# header (a static library of the tool that reads the constant tables).
TOOL_INTERFACES = [r"jobs/observer\.h", r"describe/describe\.h"]
# Headers of the platform libraries' sources that the tool may include
# (internal interfaces of the text library, compiled into the tool).
TOOL_PLATFORM_INTERNAL = {"encoding.h", "utf8.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def check(source_dir):
    problems = []
    src = os.path.join(source_dir, "src")
    for room in sorted(os.listdir(src)):
        room_dir = os.path.join(src, room)
        if not os.path.isdir(room_dir):
            continue
        if room not in LEVEL:
            problems.append(f"src/{room}/: a room without a place in the layer order (tests/check_layers.py)")
            continue
        for name in sorted(os.listdir(room_dir)):
            if not name.endswith((".cpp", ".h", ".def")):
                continue
            rel = f"src/{room}/{name}"
            for number, target in includes(os.path.join(room_dir, name)):
                if "/" not in target:
                    continue  # a public header of the libraries
                other = target.split("/", 1)[0]
                if other == room:
                    continue
                if other not in LEVEL:
                    problems.append(f"{rel}:{number}: includes {target}, of no room of src/")
                elif LEVEL[other] >= LEVEL[room]:
                    how = "the same level as" if LEVEL[other] == LEVEL[room] else "above"
                    problems.append(f"{rel}:{number}: includes {target}, but {other}/ stands {how} {room}/")
    tools = os.path.join(source_dir, "tools")
    public = set()
    for d in ("include", "dbaccess/include", "textlib/include", "tools"):
        full = os.path.join(source_dir, d)
        if os.path.isdir(full):
            public.update(n for n in os.listdir(full) if n.endswith(".h"))
    # The tool's own tables (tools/options.def).
    public.update(n for n in os.listdir(tools) if n.endswith(".def"))
    for name in sorted(os.listdir(tools)):
        if not name.endswith((".cpp", ".h")):
            continue
        for number, target in includes(os.path.join(tools, name)):
            if "/" in target:
                if not any(re.fullmatch(p, target) for p in TOOL_INTERFACES):
                    problems.append(f"tools/{name}:{number}: includes {target}, not one of the tool's "
                                    f"interfaces ({', '.join(TOOL_INTERFACES)})")
            elif target not in public and target not in TOOL_PLATFORM_INTERNAL:
                problems.append(f"tools/{name}:{number}: includes {target}, a private header")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: check_layers.py SOURCE_DIR", file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
