#!/bin/sh
# cases.sh KDSREPORT SOURCE_DIR CASE
# One case of kdsreport's handling of files, pipes and messages. Runs in a
# directory of its own (tests/sandbox.sh), which also checks that TMPDIR is
# left empty.
set -u
tool=$1; src=$2; case_name=$3
example=$src/examples/example.kds.json
data=$src/tests/tool
golden=$src/tests/golden
export TZ=UTC LC_ALL=C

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
same_bytes() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
# only_files NAME...: the work directory holds exactly these names.
only_files() {
  want=$(printf '%s\n' "$@" out.txt err.txt | sort -u | tr '\n' ' ')
  have=$(ls -A | sort | tr '\n' ' ')
  [ "$have" = "$want" ] || fail "files: $have, expected $want"
}
mode_of() { stat -c %a "$1"; }

cp "$example" a.json
cp "$example" b.json
cp "$data/title.texts.json" c.json
# The full report of the example, as standard output gives it.
"$tool" print a.json -o - >full.txt 2>/dev/null || fail "cannot make the full report"

case $case_name in

# ---- the report never replaces an input ----
same_file_image)
  run print a.json -o a.json
  expect_status 2
  expect_error "kdsreport: the report a.json is the same file as the image a.json; it would be overwritten"
  same_bytes a.json "$example"
  ;;
same_file_dot_path)
  mkdir sub
  run print a.json -o ./sub/../a.json
  expect_status 2
  expect_error "kdsreport: the report ./sub/../a.json is the same file as the image a.json; it would be overwritten"
  same_bytes a.json "$example"
  rmdir sub
  ;;
same_file_symlink)
  ln -s a.json link.json
  run print a.json -o link.json
  expect_status 2
  expect_error "kdsreport: the report link.json is the same file as the image a.json; it would be overwritten"
  same_bytes a.json "$example"
  [ -L link.json ] || fail "link.json is no longer a symbolic link"
  rm link.json
  ;;
same_file_hard_link)
  ln a.json hard.json
  run print "$PWD/a.json" -o hard.json
  expect_status 2
  expect_error "kdsreport: the report hard.json is the same file as the image $PWD/a.json; it would be overwritten"
  same_bytes a.json "$example"
  rm hard.json
  ;;
same_file_second_image)
  run delta a.json b.json -o b.json
  expect_status 2
  expect_error "kdsreport: the report b.json is the same file as the image b.json; it would be overwritten"
  same_bytes b.json "$example"
  ;;
same_file_catalog)
  run print a.json --texts c.json -o c.json
  expect_status 2
  expect_error "kdsreport: the report c.json is the same file as the catalog c.json; it would be overwritten"
  same_bytes c.json "$data/title.texts.json"
  ;;
same_file_standard_output)
  "$tool" print a.json -o - >>a.json 2>err.txt
  status=$?
  expect_status 2
  expect_error "kdsreport: standard output is the same file as the image a.json; it would be overwritten"
  same_bytes a.json "$example"
  ;;

# ---- regular files: written whole or not at all ----
new_file)
  run print a.json -o report.txt
  expect_status 0
  expect_no_error
  same_bytes report.txt full.txt
  only_files a.json b.json c.json full.txt report.txt
  ;;
replace_file)
  printf 'old report\n' >report.txt
  run print a.json --short --texts "$data/numbered.texts.json" -o report.txt
  expect_status 0
  same_bytes report.txt "$golden/example-short.txt"
  only_files a.json b.json c.json full.txt report.txt
  ;;
failed_write_keeps_old_file)
  # A file size limit below the report's size: the write fails.
  printf 'old report\n' >report.txt
  (ulimit -f 64; "$tool" print a.json -o report.txt >out.txt 2>err.txt)
  status=$?
  expect_status 1
  expect_error "kdsreport: cannot write the report to report.txt: File too large"
  [ "$(cat report.txt)" = "old report" ] || fail "the old report was changed"
  only_files a.json b.json c.json full.txt report.txt
  ;;
interrupted_write)
  # SIGINT, SIGTERM and SIGHUP when the report is complete in its temporary
  # file: the temporary file goes, the old report stays, the command dies of
  # the signal.
  for sig in 2 15 1; do
    printf 'old report\n' >report.txt
    LD_PRELOAD=$KDS_SIGNAL_AT_RENAME_LIB KDS_SIGNAL_AT_RENAME=$sig "$tool" print a.json -o report.txt >out.txt 2>err.txt
    status=$?
    expect_status $((128 + sig))
    [ "$(cat report.txt)" = "old report" ] || fail "signal $sig: the old report was changed"
    only_files a.json b.json c.json full.txt report.txt
  done
  ;;
failed_write_makes_no_file)
  (ulimit -f 64; "$tool" delta a.json b.json -o report.txt >out.txt 2>err.txt)
  status=$?
  # The difference report of equal images is short: it fits.
  expect_status 0
  (ulimit -f 64; "$tool" print a.json -o new.txt >out.txt 2>err.txt)
  status=$?
  expect_status 1
  expect_error "kdsreport: cannot write the report to new.txt: File too large"
  only_files a.json b.json c.json full.txt report.txt
  ;;
permissions_of_a_new_file)
  for mask in 022 077 002; do
    printf 'old\n' >report.txt
    chmod 600 report.txt
    (umask $mask; "$tool" print a.json -o report.txt >out.txt 2>err.txt) || fail "umask $mask: $(cat err.txt)"
    want=$(umask $mask; rm -f probe; touch probe; mode_of probe; rm -f probe)
    [ "$(mode_of report.txt)" = "$want" ] || fail "umask $mask: mode $(mode_of report.txt), expected $want"
    (umask $mask; "$tool" print a.json -o fresh.txt >out.txt 2>err.txt) || fail "umask $mask: $(cat err.txt)"
    [ "$(mode_of fresh.txt)" = "$want" ] || fail "umask $mask: new file mode $(mode_of fresh.txt), expected $want"
    rm -f fresh.txt
  done
  ;;
replace_through_symlink)
  mkdir real
  printf 'old\n' >real/report.txt
  ln -s real/report.txt link.txt
  run print a.json -o link.txt
  expect_status 0
  [ -L link.txt ] || fail "link.txt was replaced"
  same_bytes real/report.txt full.txt
  [ "$(ls -A real)" = report.txt ] || fail "real/ holds $(ls -A real)"
  rm -r real link.txt
  ;;
hard_link_of_the_old_report)
  # The old report's other name keeps the old report.
  printf 'old\n' >report.txt
  ln report.txt other.txt
  run print a.json -o report.txt
  expect_status 0
  same_bytes report.txt full.txt
  [ "$(cat other.txt)" = old ] || fail "other.txt changed"
  rm other.txt
  ;;

# ---- devices and FIFOs are written directly ----
dev_null)
  run print a.json -o /dev/null
  expect_status 0
  expect_no_error
  [ -c /dev/null ] || fail "/dev/null is no longer a device"
  ;;
dev_full)
  run print a.json -o /dev/full
  expect_status 1
  expect_error "kdsreport: cannot write the report to /dev/full: No space left on device"
  run delta a.json b.json -o /dev/full
  expect_status 1
  expect_error "kdsreport: cannot write the report to /dev/full: No space left on device"
  ;;
fifo)
  mkfifo pipe
  cat pipe >got.txt &
  reader=$!
  run print a.json -o pipe
  wait $reader
  expect_status 0
  [ -p pipe ] || fail "the FIFO was replaced"
  same_bytes got.txt full.txt
  rm pipe got.txt
  ;;

# ---- standard output ----
stdout_report)
  run print a.json --short --texts "$data/numbered.texts.json" -o -
  expect_status 0
  expect_no_error
  same_bytes out.txt "$golden/example-short.txt"
  ;;
stdout_full)
  run print a.json -o /dev/stdout
  expect_status 0
  same_bytes out.txt full.txt
  ;;
stdout_bad_image)
  printf '{"format": "kds-image", "version": 1' >bad.json
  run print bad.json -o -
  expect_status 2
  [ ! -s out.txt ] || fail "output written"
  run delta a.json bad.json -o -
  expect_status 2
  run print a.json --texts bad.json -o -
  expect_status 2
  rm bad.json
  ;;
stdout_closed_pipe)
  # The reader goes away after one byte: the command ends by SIGPIPE
  # (status 141), quietly, leaving nothing behind.
  status=$( ( "$tool" print a.json -o - 2>err.txt; echo $? >status.txt ) | head -c 1 >/dev/null; cat status.txt)
  rm -f status.txt
  expect_status 141
  expect_no_error
  # Also when the report is converted to UTF-8 on its way.
  status=$( ( "$tool" print a.json --encoding utf-8 -o - 2>err.txt; echo $? >status.txt ) | head -c 1 >/dev/null; cat status.txt)
  rm -f status.txt
  expect_status 141
  expect_no_error
  ;;
stdout_full_device)
  "$tool" print a.json -o - >/dev/full 2>err.txt
  status=$?
  expect_status 1
  expect_error "kdsreport: cannot write the report to standard output: No space left on device"
  ;;
stdout_unwritable_tmpdir)
  printf 'x' >file
  for t in /nonexistent-dir "$PWD/file"; do
    TMPDIR=$t "$tool" print a.json -o - >out.txt 2>err.txt
    status=$?
    expect_status 0
    same_bytes out.txt full.txt
  done
  rm file
  ;;

# ---- messages ----
output_errors)
  mkdir dir
  long=$(printf 'x%.0s' $(seq 1 300))
  for row in \
    "/nonexistent-dir/report.txt|No such file or directory" \
    "dir|Is a directory" \
    "$long|File name too long" \
    "a.json/report.txt|Not a directory"; do
    path=${row%%|*}; why=${row#*|}
    run print b.json -o "$path"
    expect_status 1
    expect_error "kdsreport: cannot write the report to $path: $why"
  done
  if [ "$(id -u)" != 0 ]; then
    mkdir locked; chmod 500 locked
    run print a.json -o locked/report.txt
    expect_status 1
    expect_error "kdsreport: cannot write the report to locked/report.txt: Permission denied"
    chmod 700 locked; rmdir locked
  fi
  rmdir dir
  ;;
control_characters)
  nl='
'
  run print a.json -o "no${nl}such/report.txt"
  expect_status 1
  expect_error "kdsreport: cannot write the report to no?such/report.txt: No such file or directory"
  run print "a${nl}b.json" -o report.txt
  expect_status 2
  [ "$(wc -l <err.txt)" = 1 ] || fail "message of $(wc -l <err.txt) lines"
  run print a.json -o "a${nl}.json" -o x
  expect_status 2
  [ "$(wc -l <err.txt)" = 1 ] || fail "message of $(wc -l <err.txt) lines"
  ;;
unknown_subcommand)
  run frobnicate a.json
  expect_status 2
  expect_error "kdsreport: unknown subcommand frobnicate (kdsreport --help tells more)"
  ;;
help_and_version)
  run --version
  expect_status 0
  grep -Eqx 'kdsreport [0-9]+\.[0-9]+\.[0-9]+' out.txt || fail "version: $(cat out.txt)"
  run --help
  expect_status 0
  grep -q 'print' out.txt || fail "help does not name print"
  for flag in --version --help; do
    "$tool" $flag >/dev/full 2>err.txt
    status=$?
    expect_status 1
    expect_error "kdsreport: cannot write to standard output: No space left on device"
  done
  ;;

list_output_errors)
  # The lists of the other subcommands name the reason too.
  "$tool" tables list >/dev/full 2>err.txt
  status=$?
  expect_status 1
  expect_error "kdsreport: cannot write the table list to standard output: No space left on device"
  "$tool" texts list >/dev/full 2>err.txt
  status=$?
  [ "$status" != 0 ] || fail "texts list to /dev/full exits 0"
  expect_error "kdsreport: cannot write the list to standard output: No space left on device"
  # check fails and says so, whatever it found.
  "$tool" check a.json >/dev/full 2>err.txt
  status=$?
  expect_status 1
  expect_error "kdsreport: cannot write the findings to standard output: No space left on device"
  # texts check: findings on standard output, their count on standard
  # error (a clean catalog writes nothing, so it has nothing to lose).
  "$tool" texts check "$data/long-heading.texts.json" >/dev/full 2>err.txt
  status=$?
  expect_status 1
  printf '%s\n' "kdsreport: 1 finding in $data/long-heading.texts.json" \
    "kdsreport: cannot write the findings to standard output: No space left on device" >want-err.txt
  cmp -s err.txt want-err.txt || fail "standard error: $(cat err.txt)"
  rm -f want-err.txt
  ;;

# ---- the difference title ----
delta_title)
  touch -d '2024-03-14 09:30' a.json
  touch -d '2024-03-15 10:45' b.json
  run delta a.json b.json --texts c.json -o -
  expect_status 0
  [ "$(head -c 80 out.txt | tr -d '\r' | sed -n 2p)" = "Changes a.json (14.03.2024 9:30) -> b.json (15.03.2024 10:45)" ] ||
    fail "title: $(sed -n 2p out.txt)"
  ;;
delta_current)
  touch -d '2024-03-14 09:30' a.json
  touch -d '2024-03-15 10:45' b.json
  # The day without a leading zero, as the title writes it; the run may
  # cross midnight.
  before=$(date +%-d.%m.%Y)
  run delta a.json b.json --current --texts c.json -o -
  after=$(date +%-d.%m.%Y)
  expect_status 0
  title=$(sed -n 2p out.txt | tr -d '\r')
  case $title in
    "Changes a.json (14.03.2024 9:30) -> a.json ($before "*":"[0-9][0-9]")") ;;
    "Changes a.json (14.03.2024 9:30) -> a.json ($after "*":"[0-9][0-9]")") ;;
    *) fail "title: $title" ;;
  esac
  ;;

# ---- bytes of the image and the catalog keep the lines ----
image_control_bytes)
  # A name of table 238 with LF, ESC, CR and NUL: every line still ends with
  # CR LF, and the name shows them as blanks in its columns.
  cat >ctl.json <<'EOF'
{"format": "kds-image", "version": 1, "tables": {
 "83": [{"key": 56, "bytes": [249, 178, 27, 184, 41, 50, 97, 210, 132, 163]}],
 "238": [{"key": 56, "bytes": [0, 0, 0, 0, 0, 0, 65, 66, 10, 67, 27, 91, 50, 74, 13, 68, 0]}]}}
EOF
  run print ctl.json -o -
  expect_status 0
  cr=$(printf '\r')
  [ "$(grep -ac -v "$cr\$" out.txt)" = 0 ] || fail "lines without CR LF: $(grep -ac -v "$cr\$" out.txt)"
  grep -aq "$(printf '\033')" out.txt && fail "ESC in the report"
  grep -aq "^000 AB C \[2J D  *61?28403  *$cr\$" out.txt || fail "the name's row: $(grep -a 'AB' out.txt)"
  rm -f ctl.json
  ;;
*)
  fail "no case $case_name"
  ;;
esac

rm -f a.json b.json c.json full.txt out.txt err.txt report.txt
exit $failed
