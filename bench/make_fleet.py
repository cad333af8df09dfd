#!/usr/bin/env python3
"""Writes a fleet of images for timing runs over many images: COUNT images of
about 200 KB (the dense image's shape for a smaller exchange: 10 slots, 30
entries per table, at most 20 values of each fixed range), each with words of
its own, into DIR/a, and the same set into DIR/b with 1% of the entries
changed in every tenth image.

    make_fleet.py KDSREPORT DIR [COUNT]

COUNT defaults to 1000. The images are named site-0000.kds.json and so on.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_dense_image as dense  # noqa: E402

SLOTS, ENTRIES, SPAN = 10, 30, 20


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    kdsreport, folder = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) == 4 else 1000
    tables = dense.read_tables(kdsreport, SLOTS, ENTRIES, SPAN)
    for side in ("a", "b"):
        os.makedirs(os.path.join(folder, side), exist_ok=True)
    for k in range(count):
        name = "site-%04d.kds.json" % k
        image = dense.render(tables, False, SLOTS, seed=k)
        with open(os.path.join(folder, "a", name), "w") as f:
            f.write(image)
        if k % 10 == 0:
            image = dense.render(tables, True, SLOTS, seed=k)
        with open(os.path.join(folder, "b", name), "w") as f:
            f.write(image)


if __name__ == "__main__":
    main()
