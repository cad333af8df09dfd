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

. "$(dirname "$0")/common.sh"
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
# Faults of the file system from the shim tests/support/fail_io.cpp
# (KDS_FAIL_IO_LIB, loaded with LD_PRELOAD).
full_disk_keeps_old_file)
  # A full disk, a failed flush to the disk or a failed close: the old report
  # stays byte for byte, nothing is left, the reason is told. The same for a
  # report converted to UTF-8, whose only file is the report.
  for row in "KDS_FULL_AFTER=0|No space left on device" "KDS_FULL_AFTER=40000|No space left on device" \
      "KDS_FAIL_FSYNC=EIO|Input/output error" "KDS_FAIL_CLOSE=EIO|Input/output error"; do
    fault=${row%%|*}; why=${row#*|}
    for encoding in native utf-8; do
      for unnamed in yes no; do
        printf 'old report\n' >report.txt
        if [ $unnamed = yes ]; then unset KDS_NO_TMPFILE; else export KDS_NO_TMPFILE=1; fi
        env LD_PRELOAD="$KDS_FAIL_IO_LIB" "$fault" "$tool" print a.json --encoding $encoding -o report.txt >out.txt 2>err.txt
        status=$?
        expect_status 1
        expect_error "kdsreport: cannot write the report to report.txt: $why"
        [ "$(cat report.txt)" = "old report" ] || fail "$fault $encoding: the old report was changed"
        only_files a.json b.json c.json full.txt report.txt
      done
    done
  done
  unset KDS_NO_TMPFILE
  ;;
fleet_flush_fails)
  # A folder run whose flush to the disk fails: every report it held fails
  # alone, with its reason, and each old report stays.
  mkdir out
  printf 'old a\n' >out/a.txt
  LD_PRELOAD=$KDS_FAIL_IO_LIB KDS_FAIL_FSYNC=EIO "$tool" print a.json b.json -o out --jobs 2 >out.txt 2>err.txt
  status=$?
  expect_status 2
  printf '%s\n' "kdsreport: cannot write the report to out/a.txt: Input/output error" \
    "kdsreport: cannot write the report to out/b.txt: Input/output error" >want-err.txt
  sort err.txt | cmp -s - want-err.txt || fail "standard error: $(cat err.txt)"
  grep -q "^2 images: 2 failed; 0 reports written in" out.txt || fail "summary: $(cat out.txt)"
  [ "$(cat out/a.txt)" = "old a" ] || fail "the old report was changed"
  [ "$(ls -A out)" = a.txt ] || fail "out/ holds $(ls -A out)"
  rm -r out want-err.txt
  ;;
signal_during_write)
  # Killed while the report is being written, with SIGKILL too: the old report
  # stays and nothing is left. The temporary file has no name on Linux file
  # systems; where it has one (KDS_NO_TMPFILE), SIGKILL is the one signal that
  # leaves it, and SIGTERM and SIGHUP remove it. (A command started in the
  # background by a script ignores SIGINT: the signal at create case and the
  # interrupted write case send it.)
  for row in "9 yes" "15 yes" "1 yes" "15 no" "1 no"; do
    sig=${row% *}; unnamed=${row#* }
    printf 'old report\n' >report.txt
    rm -f writing
    if [ $unnamed = yes ]; then unset KDS_NO_TMPFILE; else export KDS_NO_TMPFILE=1; fi
    LD_PRELOAD=$KDS_FAIL_IO_LIB KDS_STALL_WRITE=$PWD/writing "$tool" print a.json -o report.txt >out.txt 2>err.txt &
    pid=$!
    n=0
    while [ ! -e writing ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done
    [ -e writing ] || fail "signal $sig: the report was never written"
    kill -$sig $pid
    wait $pid
    status=$?
    expect_status $((128 + sig))
    rm -f writing
    [ "$(cat report.txt)" = "old report" ] || fail "signal $sig: the old report was changed"
    only_files a.json b.json c.json full.txt report.txt
  done
  unset KDS_NO_TMPFILE
  ;;
signal_at_create)
  # A signal just as a named temporary file is created is held until the file
  # is registered for removal: nothing is left.
  for sig in 15 2 1; do
    printf 'old report\n' >report.txt
    LD_PRELOAD=$KDS_FAIL_IO_LIB KDS_NO_TMPFILE=1 KDS_SIGNAL_AT_CREATE=$sig "$tool" print a.json -o report.txt >out.txt 2>err.txt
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
permissions_of_a_report)
  # A new report gets 0666 less the umask; a replaced one keeps its mode, so
  # that a private 0600 or 0640 report stays private, and, written by root,
  # its owner and group.
  root=no; [ "$(id -u)" = 0 ] && root=yes
  for mask in 022 077 002; do
    want=$(umask $mask; rm -f probe; touch probe; mode_of probe; rm -f probe)
    (umask $mask; "$tool" print a.json -o fresh.txt >out.txt 2>err.txt) || fail "umask $mask: $(cat err.txt)"
    [ "$(mode_of fresh.txt)" = "$want" ] || fail "umask $mask: new file mode $(mode_of fresh.txt), expected $want"
    rm -f fresh.txt
    for mode in 600 640 444; do
      printf 'old\n' >report.txt
      chmod $mode report.txt
      [ $root = yes ] && chown 65534:65534 report.txt
      (umask $mask; "$tool" print a.json -o report.txt >out.txt 2>err.txt) || fail "umask $mask, $mode: $(cat err.txt)"
      same_bytes report.txt full.txt
      [ "$(mode_of report.txt)" = $mode ] || fail "umask $mask: mode $(mode_of report.txt), expected $mode kept"
      [ $root = no ] || [ "$(stat -c %u:%g report.txt)" = 65534:65534 ] ||
        fail "umask $mask, $mode: owner $(stat -c %u:%g report.txt), expected 65534:65534 kept"
      rm -f report.txt
    done
  done
  ;;
report_in_unwritable_folder)
  # A report the user may write in a folder that takes no new file is written
  # in place: the same file gets the report; a write that fails leaves the
  # old bytes. (Root runs the tool as nobody.)
  mkdir shared
  printf 'old report\n' >shared/report.txt
  chmod 666 shared/report.txt
  if [ "$(id -u)" = 0 ]; then
    chmod o+x ..
    as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  else
    chmod 555 shared
    as=""
  fi
  inode=$(stat -c %i shared/report.txt)
  $as "$tool" print a.json -o shared/report.txt >out.txt 2>err.txt
  status=$?
  expect_status 0
  same_bytes shared/report.txt full.txt
  [ "$(stat -c %i shared/report.txt)" = "$inode" ] || fail "the report was replaced, not written in place"
  printf 'old report\n' >shared/report.txt
  (ulimit -f 64; $as "$tool" print a.json -o shared/report.txt >out.txt 2>err.txt)
  status=$?
  expect_status 1
  expect_error "kdsreport: cannot write the report to shared/report.txt: File too large"
  [ "$(cat shared/report.txt)" = "old report" ] || fail "the old report was changed"
  [ "$(ls -A shared)" = report.txt ] || fail "shared/ holds $(ls -A shared)"
  chmod 755 shared
  rm -r shared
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
  run print a.json --encoding utf-8 -o /dev/full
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
descriptor_targets)
  # A name of an open descriptor is written through it, as -o - is, never
  # replaced: a log opened with >> keeps its lines, a pipe gets the report.
  printf 'LOG LINE 1\nLOG LINE 2\n' >log-lines.txt
  cat log-lines.txt full.txt >want.txt
  for name in /dev/stdout /dev/fd/1 /proc/self/fd/1 //dev/./stdout /dev/stderr /dev/fd/3; do
    cp log-lines.txt log.txt
    case $name in
      /dev/stderr) "$tool" print a.json -o $name 2>>log.txt >out.txt ;;
      /dev/fd/3) "$tool" print a.json -o $name 3>>log.txt >out.txt 2>err.txt ;;
      *) "$tool" print a.json -o $name >>log.txt 2>err.txt ;;
    esac
    status=$?
    expect_status 0
    same_bytes log.txt want.txt
    case $name in
      /dev/stderr) "$tool" print a.json -o $name 2>&1 >out.txt | cat >got.txt ;;
      /dev/fd/3) "$tool" print a.json -o $name 3>&1 >out.txt 2>err.txt | cat >got.txt ;;
      *) "$tool" print a.json -o $name 2>err.txt | cat >got.txt ;;
    esac
    same_bytes got.txt full.txt
  done
  # A socket, and a deleted file, as standard output.
  python3 - "$tool" >py.txt 2>&1 <<'EOF'
import os, socket, subprocess, sys
tool = sys.argv[1]
full = open("full.txt", "rb").read()
for name in ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"]:
    a, b = socket.socketpair()
    p = subprocess.Popen([tool, "print", "a.json", "-o", name], stdout=b.fileno())
    b.close()
    got = b""
    while True:
        d = a.recv(65536)
        if not d:
            break
        got += d
    p.wait()
    a.close()
    if p.returncode != 0 or got != full:
        print("FAIL: socket as", name, p.returncode, len(got))
    f = open("gone.txt", "w+b")
    os.unlink("gone.txt")
    r = subprocess.run([tool, "print", "a.json", "-o", name], stdout=f.fileno())
    f.seek(0)
    got = f.read()
    f.close()
    if r.returncode != 0 or got != full:
        print("FAIL: deleted file as", name, r.returncode, len(got))
    made = [n for n in os.listdir(".") if n.startswith("gone")]
    if made:
        print("FAIL: made", made)
EOF
  [ ! -s py.txt ] || fail "$(cat py.txt)"
  rm -f log-lines.txt log.txt want.txt got.txt py.txt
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
  # Also when it was started with SIGPIPE ignored (as some services and
  # language runtimes start their children): the write's EPIPE ends it so.
  status=$( ( trap '' PIPE; "$tool" print a.json -o - 2>err.txt; echo $? >status.txt ) | head -c 1 >/dev/null; cat status.txt)
  rm -f status.txt
  expect_status 141
  expect_no_error
  ;;
stdout_full_device)
  for encoding in native utf-8; do
    "$tool" print a.json --encoding $encoding -o - >/dev/full 2>err.txt
    status=$?
    expect_status 1
    expect_error "kdsreport: cannot write the report to standard output: No space left on device"
  done
  ;;
stdout_unwritable_tmpdir)
  # TMPDIR is never used, also not by --encoding utf-8: it converts in memory.
  printf 'x' >file
  "$tool" print a.json --encoding utf-8 -o utf8.txt 2>err.txt || fail "utf-8: $(cat err.txt)"
  for t in /nonexistent-dir "$PWD/file"; do
    TMPDIR=$t "$tool" print a.json -o - >out.txt 2>err.txt
    status=$?
    expect_status 0
    same_bytes out.txt full.txt
    TMPDIR=$t "$tool" print a.json --encoding utf-8 -o - >out.txt 2>err.txt
    status=$?
    expect_status 0
    same_bytes out.txt utf8.txt
    TMPDIR=$t "$tool" print a.json --encoding utf-8 -o report.txt >out.txt 2>err.txt
    status=$?
    expect_status 0
    same_bytes report.txt utf8.txt
  done
  rm file utf8.txt
  ;;

# ---- messages ----
output_errors)
  mkdir dir
  long=$(printf 'x%.0s' $(seq 1 300))
  for row in \
    "/nonexistent-dir/report.txt|No such file or directory" \
    "$long|File name too long" \
    "a.json/report.txt|Not a directory"; do
    path=${row%%|*}; why=${row#*|}
    run print b.json -o "$path"
    expect_status 1
    expect_error "kdsreport: cannot write the report to $path: $why"
  done
  # print -o FOLDER writes the report into the folder (fleet.sh); the report
  # of delta is one file.
  run delta a.json b.json -o dir
  expect_status 1
  expect_error "kdsreport: cannot write the report to dir: Is a directory"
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
  # The unknown word is named, also below a group and after an option's value.
  for row in "frobnicate a.json|frobnicate" "texts bogus|texts bogus" "tables bogus x|tables bogus" \
      "-o x prnt a.json|prnt" "--texts c.json texts lst|texts lst"; do
    args=${row%%|*}; word=${row#*|}
    run $args
    expect_status 2
    expect_error "kdsreport: unknown subcommand $word (kdsreport --help tells more)"
  done
  ;;
group_listing)
  # A group without its subcommand lists them: synopsis and summary of each.
  for group in texts tables; do
    run $group
    expect_status 0
    expect_no_error
    grep "^kdsreport $group [a-z]" out.txt | cut -d' ' -f3 | tr '\n' ' ' >names.txt
    case $group in
      texts) [ "$(cat names.txt)" = "list check " ] || fail "texts lists: $(cat names.txt)" ;;
      tables) [ "$(cat names.txt)" = "list " ] || fail "tables lists: $(cat names.txt)" ;;
    esac
    [ "$(grep -c '^    [A-Z]' out.txt)" = "$(grep -c "^kdsreport $group [a-z]" out.txt)" ] ||
      fail "$group: a subcommand without its summary line"
  done
  rm -f names.txt
  ;;
default_output)
  # Without -o the report goes to standard output, as with -o -.
  run print a.json
  expect_status 0
  expect_no_error
  same_bytes out.txt full.txt
  run delta a.json b.json --texts c.json
  expect_status 0
  "$tool" delta a.json b.json --texts c.json -o - >want.txt
  same_bytes out.txt want.txt
  only_files a.json b.json c.json full.txt want.txt
  rm want.txt
  ;;
standard_input)
  # "-" reads the image from standard input: a file or a pipe.
  "$tool" print - <a.json >out.txt 2>err.txt
  status=$?
  expect_status 0
  same_bytes out.txt full.txt
  cat a.json | "$tool" print - -o report.txt >out.txt 2>err.txt
  status=$?
  expect_status 0
  same_bytes report.txt full.txt
  # Either image of delta; the title names it "-".
  cp "$src/examples/example-changed.kds.json" changed.json
  "$tool" delta a.json changed.json -o want.txt
  cat changed.json | "$tool" delta a.json - >out.txt 2>err.txt
  status=$?
  expect_status 0
  sed 1,2d want.txt >want-body.txt; sed 1,2d out.txt >got-body.txt
  same_bytes got-body.txt want-body.txt
  sed -n 2p out.txt | grep -q ' and - (' || fail "title: $(sed -n 2p out.txt)"
  rm want.txt want-body.txt got-body.txt
  # At most one "-"; a bad document is named as standard input.
  run delta - - <a.json
  expect_status 2
  expect_error "kdsreport: only one image can be read from standard input (-)"
  printf '{"format": "kds-image"' | "$tool" print - >out.txt 2>err.txt
  status=$?
  expect_status 2
  grep -q '^kdsreport: standard input: ' err.txt || fail "message: $(cat err.txt)"
  # The report never replaces the file that standard input reads.
  "$tool" print - -o changed.json <changed.json >out.txt 2>err.txt
  status=$?
  expect_status 2
  expect_error "kdsreport: the report changed.json is the same file as the image on standard input; it would be overwritten"
  "$tool" print - <changed.json >>changed.json 2>err.txt
  status=$?
  expect_status 2
  expect_error "kdsreport: standard output is the same file as the image on standard input; it would be overwritten"
  same_bytes changed.json "$src/examples/example-changed.kds.json"
  rm changed.json
  ;;
missing_inputs)
  # A missing image and a missing catalog are told in the same form; a
  # control character in either name shows as ?.
  ctl=$(printf '\001')
  rows='print no.json|no.json
print a.json --texts no.json|no.json
texts check no.json|no.json
check no.json|no.json'
  # Windows file names cannot hold control characters: the system refuses
  # them with another cause (the Windows tool runs through kdsreport-wine).
  case "$tool" in
    *-wine) ;;
    *) rows="$rows
print a${ctl}b.json|a?b.json
print a.json --texts a${ctl}b.json|a?b.json" ;;
  esac
  nl='
'
  old_ifs=$IFS
  IFS=$nl
  for row in $rows; do
    IFS=$old_ifs
    args=${row%%|*}; name=${row#*|}
    run $args
    expect_status 2
    expect_error "kdsreport: $name: cannot open: No such file or directory"
    IFS=$nl
  done
  IFS=$old_ifs
  ;;
help_and_version)
  run --version
  expect_status 0
  grep -Eqx 'kdsreport [0-9]+\.[0-9]+\.[0-9]+' out.txt || fail "version: $(cat out.txt)"
  run --help
  expect_status 0
  # The synopsis of docs/command-line.md is the one --help gives.
  sed -n '/^Usage:$/,/^$/p' out.txt | sed -e '1d' -e '$d' -e 's/^  //' >help-usage.txt
  awk '/^## Synopsis$/ { in_section = 1; next }
       in_section && /^```$/ { if (in_block) exit; in_block = 1; next }
       in_block' "$src/docs/command-line.md" >doc-usage.txt
  cmp -s help-usage.txt doc-usage.txt || fail "docs/command-line.md synopsis differs from --help: $(diff doc-usage.txt help-usage.txt)"
  # Every subcommand of the synopsis has its line below it, and its own --help.
  for name in $(grep '^kdsreport [a-z]' help-usage.txt | cut -d' ' -f2- | sed 's/ [A-Z[].*//' | tr ' ' '_'); do
    words=$(echo "$name" | tr '_' ' ')
    grep -q "^  $words  " out.txt || fail "--help has no line for $words"
    "$tool" $words --help >/dev/null 2>&1 || fail "$words --help fails"
  done
  rm -f help-usage.txt doc-usage.txt
  for flag in --version --help; do
    "$tool" $flag >/dev/full 2>err.txt
    status=$?
    expect_status 1
    expect_error "kdsreport: cannot write to standard output: No space left on device"
  done
  ;;

options_documented)
  # Each option that a subcommand's --help lists (made from the rows of
  # tools/options.def bound by the subcommand) is in its synopsis, each option
  # of the synopsis is in its --help (a row claims no subcommand that does
  # not bind it), and docs/ tells what each one does (outside the synopsis).
  run --help
  expect_status 0
  sed -n '/^Usage:$/,/^$/p' out.txt >usage.txt
  for doc in "$src"/docs/*.md; do
    sed '/^<!-- synopsis: generated/,/^<!-- end of the synopsis -->$/d' "$doc"
  done >prose.txt
  for words in $(grep '^  kdsreport [a-z]' usage.txt | cut -d' ' -f4- | sed 's/ [A-Z[|].*//; s/ /_/'); do
    words=$(echo "$words" | tr '_' ' ')
    # The lines of the subcommand's synopsis, its --help's options.
    awk -v head="  kdsreport $words" 'index($0, head) == 1 { on = 1; print; next }
       on && /^    / { print; next } { on = 0 }' usage.txt |
      grep -oE -- '(^|[[ ])--?[a-z][a-z-]*' | sed 's/^[[ ]//' | sort -u >synopsis-options.txt
    "$tool" $words --help | grep -oE -- '^  (-[a-z],)?--[a-z][a-z-]*' | sed 's/^  //; s/,.*//' |
      grep -vx -- -h | sort -u >help-options.txt
    cmp -s synopsis-options.txt help-options.txt ||
      fail "$words: the synopsis and --help name other options: $(diff synopsis-options.txt help-options.txt | grep '^[<>]' | tr '\n' ' ')"
    for name in $(cat help-options.txt); do
      grep -qE -- "(^|[^a-z-])$name([^a-z-]|\$)" prose.txt || fail "$words $name: docs/ do not tell what it does"
    done
  done
  rm -f usage.txt prose.txt synopsis-options.txt help-options.txt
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

# ---- listings ----
texts_list_order)
  # texts list is ordered by family, TextId and ItemCode: the first and the
  # last lines, and the first places of the most-placed text.
  run texts list
  expect_status 0
  tab=$(printf '\t')
  printf '%s\n' "family${tab}text_id${tab}place${tab}width${tab}path${tab}column" \
    "texte${tab}335${tab}ItemCode 45 value text of TableId 10 for value 25${tab}20${tab}${tab}" >want.txt
  head -n 2 out.txt | cmp -s - want.txt || fail "first lines: $(head -n 2 out.txt)"
  [ "$(tail -n 1 out.txt)" = "co_titel_delta${tab}${tab}difference report title${tab}whole${tab}${tab}" ] ||
    fail "last line: $(tail -n 1 out.txt)"
  printf '%s\n' "texte${tab}1351${tab}ItemCode 1 code path frame${tab}15${tab}1131${tab}" \
    "texte${tab}1351${tab}ItemCode 2 code path frame${tab}15${tab}1132${tab}" >want.txt
  grep "^texte${tab}1351${tab}" out.txt | head -n 2 | cmp -s - want.txt || fail "texte 1351: $(grep -m 2 "^texte${tab}1351" out.txt)"
  run texts list --format json
  expect_status 0
  [ "$(sed -n 2p out.txt)" = '  {"family": "texte", "text_id": 335, "places": [' ] || fail "json: $(sed -n 2p out.txt)"
  [ "$(tail -n 3 out.txt | head -n 1)" = '    {"place": "difference report title", "kind": "difference report title", "item_code": null, "width": null}' ] ||
    fail "json: $(tail -n 3 out.txt | head -n 1)"
  rm want.txt
  ;;

# ---- colour ----
colour_without_unified)
  # --color without --unified: the title as it is, every line below it a
  # line of B in the colour of the unified view's + lines; nothing else
  # changes.
  cp "$src/examples/example-changed.kds.json" changed.json
  "$tool" delta a.json changed.json -o plain.txt 2>err.txt || fail "plain: $(cat err.txt)"
  run delta a.json changed.json --color always
  expect_status 0
  esc=$(printf '\033')
  sed "s/$esc\[32m//; s/$esc\[0m//" out.txt >stripped.txt
  same_bytes stripped.txt plain.txt
  head -n 2 out.txt | grep -q "$esc" && fail "the title is coloured"
  # Each line below the title that holds anything is one coloured line.
  tail -n +3 out.txt | tr -d '\r' | grep -v '^$' | grep -cv "^$esc\[32m.*$esc\[0m\$" >bad.txt
  [ "$(cat bad.txt)" = 0 ] || fail "$(cat bad.txt) lines below the title without colour"
  [ "$(tail -n +3 out.txt | grep -c "$esc")" -gt 3 ] || fail "no coloured lines"
  # never, and auto into a file, leave it plain; so does --encoding utf-8.
  for args in "--color never" "--color auto -o -" "--color auto -o coloured.txt"; do
    run delta a.json changed.json $args
    expect_status 0
    [ -f coloured.txt ] && mv coloured.txt out.txt
    same_bytes out.txt plain.txt
  done
  run delta a.json changed.json --color always --encoding utf-8
  expect_status 0
  [ "$(tail -n +3 out.txt | grep -c "$esc")" -gt 3 ] || fail "utf-8: no coloured lines"
  rm -f changed.json plain.txt stripped.txt bad.txt
  ;;
colour_on_terminal)
  # --color auto colours a report to a terminal, and never a file named with
  # -o, also when the command runs on a terminal (script gives it one).
  cp "$src/examples/example-changed.kds.json" changed.json
  esc=$(printf '\033')
  for view in "--unified" ""; do
    script -qec "'$tool' delta a.json changed.json $view --color auto -o report.txt" /dev/null >typescript.txt 2>&1
    [ -s report.txt ] || fail "$view: no report"
    grep -q "$esc" report.txt && fail "$view --color auto -o FILE on a terminal: colour in the file"
    script -qec "'$tool' delta a.json changed.json $view --color auto" /dev/null >typescript.txt 2>&1
    grep -q "$esc\[32m" typescript.txt || fail "$view --color auto on a terminal: no colour"
    NO_COLOR=1 script -qec "'$tool' delta a.json changed.json $view --color auto" /dev/null >typescript.txt 2>&1
    grep -q "$esc\[32m" typescript.txt && fail "$view: NO_COLOR set: colour"
    # Only a value that is not empty turns colour off.
    NO_COLOR= script -qec "'$tool' delta a.json changed.json $view --color auto" /dev/null >typescript.txt 2>&1
    grep -q "$esc\[32m" typescript.txt || fail "$view: NO_COLOR empty: no colour"
    rm -f report.txt
  done
  rm -f changed.json typescript.txt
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
delta_matched_rows)
  # Rows of the entry list are matched by their entry, and the lines numbered
  # by the country code by their item: the report, --unified, --exit-code
  # and the folder run's summary tell the same changes.
  sed 's/"country_code": 44/"country_code": 33/' a.json >c33.json
  sed 's/"country_code": 44/"country_code": 49/' a.json >c49.json
  grep -v '{"key": 2,' a.json >removed.json # entry 2, SERVICE
  lines_below_title() { tail -n +4 out.txt | tr -d '\r'; }
  for view in "" --unified; do
    run delta c33.json c49.json --exit-code $view -o -
    expect_status 0
    [ -z "$(lines_below_title)" ] || fail "country code $view: $(lines_below_title)"
  done
  run delta a.json removed.json --exit-code -o -
  expect_status 1
  [ -z "$(lines_below_title)" ] || fail "removed entry: $(lines_below_title)"
  run delta a.json removed.json --unified -o -
  [ "$(lines_below_title | grep -c '^[-+]')" = 1 ] || fail "removed entry --unified: $(lines_below_title)"
  lines_below_title | grep -q '^- 002 SERVICE  ' || fail "removed entry --unified: $(lines_below_title)"
  run delta removed.json a.json -o -
  [ "$(lines_below_title | grep -c 'SERVICE\|SALES\|HEAD OFFICE')" = 1 ] &&
    lines_below_title | grep -q '^002 SERVICE  ' || fail "added entry: $(lines_below_title)"
  mkdir A B
  cp c33.json A/x.json; cp c49.json B/x.json
  cp a.json A/y.json; cp removed.json B/y.json
  run delta A B -o out --exit-code --jobs 1
  expect_status 1
  grep -q '^Changed: y.json (1 line): ' out.txt || fail "summary: $(cat out.txt)"
  grep -q ' 1 changed, 1 unchanged, ' out.txt || fail "summary: $(cat out.txt)"
  rm -rf A B c33.json c49.json removed.json
  ;;
delta_ignore)
  # A fleet whose images differ only in their clocks: with the first line
  # ignored no pair changed, and the summary counts what was ignored.
  mkdir A B
  cp a.json A/x.json
  cp "$src/examples/plain-settings.kds.json" A/y.json
  sed 's/"words": \[14, 3, 24\]/"words": [15, 3, 24]/; s/"words": \[0, 9, 30, 0\]/"words": [0, 2, 5, 0]/' A/x.json >B/x.json
  sed 's/"words": \[5, 3, 24\]/"words": [6, 3, 24]/' A/y.json >B/y.json
  run delta A B -o out --exit-code --jobs 1
  expect_status 1
  grep -q '^2 pairs: 2 changed, 0 unchanged, 0 only in A, 0 only in B, 0 failed; ' out.txt ||
    fail "without rules: $(cat out.txt)"
  printf '# nightly noise\n\n  date-time   # the clock\n' >rules.txt
  for rule in "--ignore date-time" "--ignore 0" "--ignore-file rules.txt"; do
    rm -rf out
    run delta A B -o out --exit-code --jobs 1 $rule
    expect_status 0
    expect_no_error
    grep -q '^2 pairs: 0 changed, 2 unchanged, 0 only in A, 0 only in B, 0 failed, 2 differences ignored; 0 reports written in ' out.txt ||
      fail "$rule: $(cat out.txt)"
    [ ! -e out ] || [ -z "$(ls out)" ] || fail "$rule: reports written: $(ls out)"
  done
  run delta A B -o out --jobs 1 --ignore date-time --summary json
  expect_status 0
  cp out.txt folders.json
  run delta A/x.json B/x.json -o one.txt --ignore date-time --summary json
  expect_status 0
  python3 - "$src/docs/schemas/summary.schema.json" folders.json out.txt <<'EOF' || fail "json summaries: $(cat folders.json out.txt)"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
folders, one = (json.load(open(name)) for name in sys.argv[2:])
for s in (folders, one):
    jsonschema.validate(s, schema)
assert folders["totals"]["ignored"] == 2 and folders["totals"]["changed"] == 0, folders
assert [(p["outcome"], p["changed_lines"], p["ignored_lines"]) for p in folders["pairs"]] == [("unchanged", 0, 1)] * 2, folders
assert one["totals"]["ignored"] == 1 and one["pairs"][0]["outcome"] == "unchanged", one
EOF
  rm -f folders.json one.txt
  # One pair, plain and unified: the title alone.
  for view in "" --unified; do
    run delta A/x.json B/x.json --exit-code --ignore date-time $view -o -
    expect_status 0
    [ -z "$(tail -n +4 out.txt | tr -d '\r')" ] || fail "one pair $view: $(cat out.txt)"
  done
  # Bad rules: which file, which line, what is wrong; nothing written.
  printf '0\n\nclock # the time\n' >bad.txt
  run delta A/x.json B/x.json --ignore-file bad.txt -o report.txt
  expect_status 2
  expect_error "kdsreport: bad.txt:3: 'clock' is neither an ItemCode (0 to 374) nor a name of --ignore (date-time = 0)"
  run delta A/x.json B/x.json --ignore 375 -o report.txt
  expect_status 2
  expect_error "kdsreport: --ignore: '375' is neither an ItemCode (0 to 374) nor a name of --ignore (date-time = 0)"
  run delta A/x.json B/x.json --ignore-file missing.txt -o report.txt
  expect_status 2
  expect_error "kdsreport: cannot read the ignore file missing.txt: No such file or directory"
  [ ! -e report.txt ] || fail "a report was written"
  run delta A/x.json B/x.json --ignore-file rules.txt -o rules.txt
  expect_status 2
  grep -q 'rules.txt' err.txt || fail "the ignore file as the report: $(cat err.txt)"
  grep -q '^# nightly noise' rules.txt || fail "the ignore file was replaced"
  rm -rf A B out rules.txt bad.txt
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
catalog_control_characters)
  # A label with CR LF and ESC [2J: print refuses the catalog, texts check
  # names the characters.
  printf '%s\n' '{"format": "kds-texts", "version": 1, "languages": {"gbr": {"encoding": "cp1252",' \
    ' "texte": {"725": "AB\r\nCD\u001b[2J"}}}}' >ctl.json
  want='kdsreport: ctl.json: $.languages.gbr.texte["725"]: U+000D at character 3, U+000A at character 4, U+001B at character 7 are control characters, which a report line may not hold (none below U+0020, nor U+007F)'
  run print a.json --texts ctl.json -o report.txt
  expect_status 2
  expect_error "$want"
  [ -e report.txt ] && fail "a report was written"
  run texts check ctl.json
  expect_status 2
  expect_error "$want"
  rm -f ctl.json
  ;;
catalog_stateful_encoding)
  printf '%s\n' '{"format": "kds-texts", "version": 1, "languages": {"gbr": {"encoding": "ISO-2022-JP",' \
    ' "texte": {"725": "AB"}}}}' >enc.json
  run print a.json --texts enc.json -o report.txt
  expect_status 2
  expect_error 'kdsreport: enc.json: $.languages.gbr.encoding: encoding "ISO-2022-JP" is not accepted; expected "bytes" or a code page: CP1250 (WINDOWS-1250), CP1251 (WINDOWS-1251), CP1252 (WINDOWS-1252), CP1253 (WINDOWS-1253), CP1254 (WINDOWS-1254), CP1257 (WINDOWS-1257), KOI8-R (KOI8R), GBK (CP936, WINDOWS-936, MS936)'
  [ -e report.txt ] && fail "a report was written"
  rm -f enc.json
  ;;

*)
  fail "no case $case_name"
  ;;
esac

rm -f a.json b.json c.json full.txt out.txt err.txt report.txt
exit $failed
