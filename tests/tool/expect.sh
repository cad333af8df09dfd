#!/bin/sh
# expect.sh CODE STDERR_PATTERN STDOUT_PATTERN -- COMMAND...
# Runs COMMAND; passes when it exits with CODE and its standard error and
# standard output match the (grep -E) patterns; an empty pattern or "-"
# matches all.
# When CODE is not 0, standard error must be exactly one line.
code=$1; err_pattern=$2; out_pattern=$3; shift 3
[ "$err_pattern" = "-" ] && err_pattern=""
[ "$out_pattern" = "-" ] && out_pattern=""
[ "$1" = "--" ] && shift
out=$(mktemp); err=$(mktemp)
"$@" >"$out" 2>"$err"
status=$?
ok=1
if [ "$status" != "$code" ]; then echo "exit status $status, expected $code"; ok=0; fi
if [ -n "$err_pattern" ] && ! grep -Eq "$err_pattern" "$err"; then echo "stderr does not match /$err_pattern/"; ok=0; fi
if [ -n "$out_pattern" ] && ! grep -Eq "$out_pattern" "$out"; then echo "stdout does not match /$out_pattern/"; ok=0; fi
# A failure is told in exactly one line.
if [ "$code" != 0 ] && [ "$(wc -l < "$err")" != 1 ]; then echo "stderr is not one line"; ok=0; fi
if [ "$ok" = 0 ]; then echo "--- stdout"; head -c 2000 "$out"; echo "--- stderr"; cat "$err"; fi
rm -f "$out" "$err"
[ "$ok" = 1 ]
