#!/usr/bin/env python3
"""A Python caller of the report library through ctypes.

ctypes_caller.py --kds-db LIB --kdsprint LIB --kdsreport TOOL --examples DIR

Loads the database access library and the report library by path, loads
example images with kds_image_load, calls PrintKDS (full and short) and
PrintDeltaKDS by name and checks that every report is byte for byte the one
kdsreport writes of the same files. Everything is written into a temporary
folder that is removed at the end.
"""

import argparse
import ctypes
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# A fixed zone with summer time, given as a rule so that no zone database is
# needed; both this process and kdsreport use it for the files' times.
TIME_ZONE = "CET-1CEST,M3.5.0,M10.5.0/3"
# 29.02.2040 13:05:00 UTC (after 2038), 14:05 in the zone above.
MTIME_A = 2214133500
# 14.07.2026 08:30:00 UTC, 10:30 summer time.
MTIME_B = 1784017800


class Library:
    """The two libraries, with the argument and result types of the calls used."""

    def __init__(self, kds_db_path, kdsprint_path):
        # kds_db first: libkdsprint's own dependency on libkds_db is then
        # met by this same instance, so the image handles belong to it.
        self.db = ctypes.CDLL(kds_db_path)
        self.print = ctypes.CDLL(kdsprint_path)

        self.db.kds_image_load.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
        self.db.kds_image_load.restype = ctypes.c_void_p
        self.db.kds_image_free.argtypes = [ctypes.c_void_p]
        self.db.kds_image_free.restype = None

        self.print.PrintKDS.argtypes = [ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p]
        self.print.PrintKDS.restype = ctypes.c_int32
        self.print.PrintDeltaKDS.argtypes = [ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p,
                                             ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
        self.print.PrintDeltaKDS.restype = ctypes.c_int32
        for name, restype in (("KDSVersion", ctypes.c_char_p), ("KDSLastError", ctypes.c_int32),
                              ("KDSLastOSError", ctypes.c_int32),
                              ("KDSLastErrorMessage", ctypes.c_char_p)):
            getattr(self.print, name).argtypes = []
            getattr(self.print, name).restype = restype

    def load(self, path):
        """Returns (image, None) or (None, error message)."""
        error = ctypes.create_string_buffer(512)
        image = self.db.kds_image_load(os.fsencode(path), error, len(error))
        return (image, None) if image else (None, error.value.decode(errors="replace"))

    def free(self, image):
        self.db.kds_image_free(image)

    def print_kds(self, mode, image, report):
        return self.print.PrintKDS(mode, image, os.fsencode(report))

    def print_delta(self, mode, image_a, image_b, name_a, name_b, report):
        return self.print.PrintDeltaKDS(mode, image_a, image_b, os.fsencode(name_a),
                                        None if name_b is None else os.fsencode(name_b),
                                        os.fsencode(report))


class Run:
    def __init__(self, args, tmp):
        self.args = args
        self.tmp = tmp
        self.failures = 0
        self.count = 0

    def check(self, what, condition, detail=""):
        self.count += 1
        if not condition:
            self.failures += 1
            print(f"FAIL: {what}" + (f": {detail}" if detail else ""))

    def kdsreport(self, *arguments):
        """kdsreport's report of the same call, as bytes."""
        out = os.path.join(self.tmp, "kdsreport.txt")
        done = subprocess.run([self.args.kdsreport, *arguments, "-o", out],
                              capture_output=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError(f"kdsreport {' '.join(arguments)}: exit {done.returncode}: "
                               f"{done.stderr.decode(errors='replace').strip()}")
        with open(out, "rb") as f:
            return f.read()

    def same_report(self, what, path, expected):
        with open(path, "rb") as f:
            got = f.read()
        if got == expected:
            self.check(what, True)
            return
        at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                  min(len(got), len(expected)))
        self.check(what, False, f"differs from kdsreport's report at byte {at} "
                                f"({len(got)} bytes, kdsreport {len(expected)} bytes)")


def copy_example(examples, name, folder, mtime):
    """The example image, copied with a fixed modification time."""
    path = os.path.join(folder, name)
    shutil.copyfile(os.path.join(examples, name), path)
    os.utime(path, (mtime, mtime))
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kds-db", required=True)
    parser.add_argument("--kdsprint", required=True)
    parser.add_argument("--kdsreport", required=True)
    parser.add_argument("--examples", required=True)
    args = parser.parse_args()

    os.environ["TZ"] = TIME_ZONE
    time.tzset()
    lib = Library(args.kds_db, args.kdsprint)

    tmp = tempfile.mkdtemp(prefix="kds-ctypes-")
    try:
        run = Run(args, tmp)
        # A folder name with a space, as callers' paths often have.
        images = os.path.join(tmp, "site images")
        os.mkdir(images)
        old = copy_example(args.examples, "example.kds.json", images, MTIME_A)
        new = copy_example(args.examples, "example-changed.kds.json", images, MTIME_B)
        plain = copy_example(args.examples, "plain-settings.kds.json", images, MTIME_B)

        loaded = {}
        for path in (old, new, plain):
            image, error = lib.load(path)
            run.check(f"kds_image_load {path}", image is not None, error or "")
            loaded[path] = image
        if run.failures:
            return 1
        report = os.path.join(tmp, "report.txt")

        # Full (any mode but 1) and short (mode 1) reports of every example.
        for path in (old, new, plain):
            for mode, options in ((0, []), (1, ["--short"]), (7, [])):
                run.check(f"PrintKDS({mode}, {os.path.basename(path)})",
                          lib.print_kds(mode, loaded[path], report) == 1)
                run.same_report(f"PrintKDS({mode}, {os.path.basename(path)})", report,
                                run.kdsreport("print", path, *options))

        # Difference reports, full and short, both ways round; the title
        # carries both files' names, dates and times.
        for a, b in ((old, new), (new, old)):
            for mode, options in ((0, []), (1, ["--short"])):
                what = f"PrintDeltaKDS({mode}, {os.path.basename(a)}, {os.path.basename(b)})"
                run.check(what, lib.print_delta(mode, loaded[a], loaded[b], a, b, report) == 1)
                run.same_report(what, report, run.kdsreport("delta", a, b, *options))
        with open(report, "rb") as f:
            title = f.read().split(b"\r\n")[1]
        run.check("the difference title shows the files' local times",
                  b"29.02.2040 14:05" in title and b"14.07.2026 10:30" in title, repr(title))

        # A null second name: the image is not saved yet, the title names A
        # twice with the current time for B; all below the title as kdsreport's.
        run.check("PrintDeltaKDS with a null name B",
                  lib.print_delta(0, loaded[old], loaded[new], old, None, report) == 1)
        with open(report, "rb") as f:
            got = f.read().split(b"\r\n")
        expected = run.kdsreport("delta", old, new, "--current").split(b"\r\n")
        run.check("PrintDeltaKDS with a null name B: title names A twice",
                  got[1].count(os.fsencode(old)) == 2, repr(got[1]))
        run.check("PrintDeltaKDS with a null name B: same lines as kdsreport --current",
                  got[:1] + got[2:] == expected[:1] + expected[2:])

        # Failures come back as 0 or a message, never as a crash.
        missing = os.path.join(images, "missing.kds.json")
        image, error = lib.load(missing)
        run.check("kds_image_load of a missing file fails naming it",
                  image is None and error is not None and "missing.kds.json" in error, error or "")
        unwritable = os.path.join(tmp, "no such folder", "report.txt")
        run.check("PrintKDS into a folder that does not exist returns 0",
                  lib.print_kds(0, loaded[old], unwritable) == 0)
        run.check("PrintDeltaKDS into a folder that does not exist returns 0",
                  lib.print_delta(0, loaded[old], loaded[new], old, new, unwritable) == 0)
        # ... and the library tells why: a write error with the system's number.
        message = lib.print.KDSLastErrorMessage().decode()
        run.check("KDSLastError names the write error and its errno",
                  lib.print.KDSLastError() == 3 and lib.print.KDSLastOSError() == errno.ENOENT
                  and os.strerror(errno.ENOENT) in message, message)
        run.check("KDSVersion is major.minor.patch",
                  re.fullmatch(rb"[0-9]+\.[0-9]+\.[0-9]+", lib.print.KDSVersion()) is not None)

        for image in loaded.values():
            lib.free(image)
        lib.free(None)  # freeing nothing is allowed

        print(f"{run.count - run.failures} of {run.count} checks passed")
        return 1 if run.failures else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
