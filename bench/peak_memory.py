#!/usr/bin/env python3
"""Peak memory of `kdsreport print` and `kdsreport check` on two large
generated images.

  python3 bench/peak_memory.py KDSREPORT [MEGABYTES] [DIRECTORY]

Writes two images of about MEGABYTES (default 100) into DIRECTORY (default: a
temporary directory, removed afterwards): one of minimal entries {"at":[i]}
and one of ordinary entries (4 to 52 words at two-index addresses, every
tenth table keyed). Runs `kdsreport print IMAGE -o /dev/null` and
`kdsreport check IMAGE > /dev/null` on each and prints the peak resident
memory of each process against the bound of four times the file's size plus
16 MiB. `check` ends with status 1 when it lists unread entries (these images
hold many); any other status but 0 is a failure.
"""
import os
import random
import subprocess
import sys
import tempfile

MIB = 1024 * 1024


def write_minimal(path, target):
    with open(path, "w") as f:
        f.write('{"format":"kds-image","version":1,"tables":{')
        size, table = 0, 0
        while size < target:
            head = ('' if table == 0 else ',') + '"%d":[' % table
            body = ",".join('{"at":[%d]}' % i for i in range(65535))
            f.write(head + body + "]")
            size += len(head) + len(body) + 1
            table += 1
        f.write("}}\n")


def write_ordinary(path, target):
    rng = random.Random(42)
    with open(path, "w") as f:
        f.write('{"format":"kds-image","version":1,"country_code":49,"tables":{')
        size, table = 0, 0
        while size < target and table < 65536:
            keyed = table % 10 == 9
            parts = []
            for i in range(200):
                if keyed:
                    data = "".join("%02x" % rng.randrange(256) for _ in range(8 + rng.randrange(96)))
                    parts.append('{"key":%d,"bytes":"%s","result":%d}' % (i, data, 1 + rng.randrange(300)))
                else:
                    words = ",".join(str(rng.randrange(65536)) for _ in range(4 + rng.randrange(49)))
                    parts.append('{"at":[%d,%d],"words":[%s]}' % (i // 16, i % 16, words))
            text = ('' if table == 0 else ',\n') + '"%d":[' % table + ",\n".join(parts) + "]"
            f.write(text)
            size += len(text)
            table += 1
        f.write("}}\n")


# The subcommands measured: the arguments after the image, and the exit
# statuses that mean success.
COMMANDS = (("print", ["-o", os.devnull], (0,)), ("check", [], (0, 1)))


def peak_kib(tool, command, image, scratch):
    """Peak resident memory of one run (KiB); its output goes to /dev/null,
    its messages to a file shown when it fails."""
    name, extra, good = command
    messages = os.path.join(scratch, "messages.txt")
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            err = os.open(messages, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(null, 1)
            os.dup2(err, 2)
            os.execv(tool, [tool, name, image] + extra)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code not in good:
        with open(messages, errors="replace") as f:
            sys.exit("kdsreport %s %s failed (status %d): %s" % (name, image, code, f.read().strip()))
    return usage.ru_maxrss


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    with tempfile.TemporaryDirectory() as scratch:
        directory = sys.argv[3] if len(sys.argv) > 3 else scratch
        for name, writer in (("minimal", write_minimal), ("ordinary", write_ordinary)):
            image = os.path.join(directory, name + ".kds.json")
            if not os.path.exists(image):
                writer(image, megabytes * 1000 * 1000)
            size = os.path.getsize(image)
            bound = 4 * size + 16 * MIB
            for command in COMMANDS:
                peak = peak_kib(tool, command, image, scratch) * 1024
                print("%-5s %-8s image %7.1f MiB  peak %7.1f MiB  %.2f x file  bound %7.1f MiB  %s" %
                      (command[0], name, size / MIB, peak / MIB, peak / size, bound / MIB,
                       "within" if peak <= bound else "OVER"))


if __name__ == "__main__":
    main()
