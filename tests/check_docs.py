#!/usr/bin/env python3
"""check_docs.py SOURCE_DIR [links|readme_commands]: the user documentation holds.

links: every relative link of the project's Markdown files names a file that
exists, and a link with #anchor names a heading of that file (anchors as the
usual Markdown renderers make them from a heading).

readme_commands: .ci/run runs exactly the README's test command, the README's
set-up command builds a preset that exists, and the install route it documents
reads the build directory of that preset.

Prints one line per fault (file:line: what) and exits 1 when there is any."""
import json
import os
import re
import sys

# Markdown files of the tree, outside the build directories and golden files.
SKIP_DIRS = {"build", ".git", "golden", "corpus"}
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*```")


def markdown_files(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(top, name)


def prose_lines(path):
    """(number, line) of the lines outside fenced code blocks."""
    in_code = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                in_code = not in_code
            elif not in_code:
                yield number, line


def anchor(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    for _, line in prose_lines(path):
        match = re.match(r"#{1,6} (.*)", line)
        if match:
            found.add(anchor(match.group(1)))
    return found


def check_links(root):
    faults = []
    for path in markdown_files(root):
        rel = os.path.relpath(path, root)
        for number, line in prose_lines(path):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue  # https:, mailto:
                file_part, _, fragment = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) \
                    if file_part else path
                if not os.path.exists(linked):
                    faults.append(f"{rel}:{number}: link to {target}: no such file")
                elif fragment and linked.endswith(".md") and fragment not in anchors(linked):
                    faults.append(f"{rel}:{number}: link to {target}: no such heading")
    return faults


def code_block_after(path, heading):
    """The lines of the first fenced block below the heading."""
    lines, state = [], "before"
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if state == "before":
                if line == heading:
                    state = "section"
            elif FENCE.match(line):
                if state == "block":
                    return lines
                state = "block"
            elif state == "block":
                lines.append(line)
    return None


def check_readme_commands(root):
    readme = os.path.join(root, "README.md")
    faults = []
    tests = code_block_after(readme, "## Run the tests")
    with open(os.path.join(root, ".ci", "run"), encoding="utf-8") as f:
        ci = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    if not tests or len(tests) != 1:
        faults.append('README.md: "## Run the tests" has no one-line command block')
    elif ci[-1] != tests[0]:
        faults.append(f".ci/run: its last command `{ci[-1]}` is not the README's `{tests[0]}`")

    setup = code_block_after(readme, "## Set-up")
    with open(os.path.join(root, "CMakePresets.json"), encoding="utf-8") as f:
        presets = json.load(f)
    binary_dirs = {p["name"]: p.get("binaryDir", "").replace("${sourceDir}/", "")
                   for p in presets["configurePresets"]}
    match = re.search(r"cmake --preset (\S+) && cmake --build --preset (\S+) &&", " ".join(setup or []))
    if not match or match.group(1) != match.group(2) or match.group(1) not in binary_dirs:
        faults.append("README.md: the set-up command does not configure and build one preset")
        return faults
    build_dir = binary_dirs[match.group(1)]
    if f" {build_dir}/tools/kdsreport " not in " ".join(setup) + " ":
        faults.append(f"README.md: the set-up command does not run {build_dir}/tools/kdsreport")
    install = code_block_after(readme, "## Install")
    if not install or not install[0].startswith(f"cmake --install {build_dir} "):
        faults.append(f"README.md: the install command does not install {build_dir}")
    return faults


def main():
    root = sys.argv[1]
    what = sys.argv[2] if len(sys.argv) > 2 else "links"
    faults = check_links(root) if what == "links" else check_readme_commands(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
