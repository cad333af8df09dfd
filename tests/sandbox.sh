#!/bin/sh
# sandbox.sh [--any-tmp] COMMAND...
# Runs COMMAND in a fresh directory of its own, which is also its TMPDIR, with
# files limited in size (a runaway writer fails instead of filling the disk).
# Fails when COMMAND fails or leaves anything in TMPDIR (unless --any-tmp: a
# compiler may leave its own empty files); removes the directory.
check_tmp=1
if [ "${1-}" = "--any-tmp" ]; then check_tmp=0; shift; fi
parent=${TMPDIR:-/tmp}
dir=$(mktemp -d "$parent/kds-test-XXXXXX") || exit 1
mkdir "$dir/work" "$dir/tmp" || exit 1
trap 'rm -rf "$dir"' EXIT
trap 'exit 1' HUP INT TERM
cd "$dir/work" || exit 1
status=0
(ulimit -f 1048576 2>/dev/null; TMPDIR=$dir/tmp; export TMPDIR; exec "$@") || status=$?
left=$(ls -A "$dir/tmp")
[ "$check_tmp" = 1 ] || left=""
if [ -n "$left" ]; then echo "left behind in TMPDIR: $left"; [ "$status" = 0 ] && status=1; fi
exit $status
