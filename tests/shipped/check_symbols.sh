#!/bin/sh
# check_symbols.sh NM KDSPRINT_SO KDSREPORT
# The shipped report library exports the functions of kdsprint.h and nothing
# else, and neither it nor the tool holds a test seam or code that only the
# tool needs (the tool's own parts live in the tool).
set -u
nm=$1 library=$2 tool=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

exports=$("$nm" -D --defined-only "$library" | awk '$2 ~ /^[TDBR]$/ { print $3 }' | sort | tr '\n' ' ')
want="KDSLastError KDSLastErrorMessage KDSLastOSError KDSVersion PrintDeltaKDS PrintKDS "
[ "$exports" = "$want" ] || fail "$(basename "$library") exports [$exports], not [$want]"

# Test seams (the tests' build of the difference print) and the tool's own
# parts (writing bytes made elsewhere, the signal handler's table of
# temporary files, the unified view).
symbols=$("$nm" -C "$library") || fail "nm $library failed"
for name in delta_list_override instance_only passes_apart DeltaOptions write_report\( \
            remove_report_temporaries temp_slots kdsreport::; do
  echo "$symbols" | grep -q -- "$name" && fail "$(basename "$library") holds $name"
done
tool_symbols=$("$nm" -C "$tool") || fail "nm $tool failed"
for name in delta_list_override instance_only passes_apart; do
  echo "$tool_symbols" | grep -q -- "$name" && fail "$(basename "$tool") holds $name"
done
[ $failed = 0 ] && echo "$(basename "$library") exports: $exports"
exit $failed
