# Sourced by the tool's test scripts (cases.sh, fleet.sh, windows-cases.sh,
# check.sh, names.sh), which set $tool first. A failed expectation prints a
# line "FAIL: ..." and sets $failed; the script ends with its value.
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run ARGS...: runs kdsreport; status in $status, output in out.txt, err.txt.
run() {
  "$tool" "$@" >out.txt 2>err.txt
  status=$?
}
expect_status() { [ "$status" = "$1" ] || fail "exit status $status, expected $1 ($(cat err.txt))"; }
# expect_error LINE: standard error is exactly this one line.
expect_error() {
  printf '%s\n' "$1" >want-err.txt
  cmp -s err.txt want-err.txt || fail "standard error: '$(cat err.txt)', expected '$1'"
  rm -f want-err.txt
}
expect_no_error() { [ ! -s err.txt ] || fail "standard error: $(cat err.txt)"; }
