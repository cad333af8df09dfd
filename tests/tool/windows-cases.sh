#!/bin/sh
# windows-cases.sh KDSREPORT SOURCE_DIR CASE
# What the Windows build of kdsreport must do as Windows programs do, run
# under Wine: reports in binary mode, file times after 2038, paths with
# backslashes, drive letters and blanks, and the same exit codes and
# one-line messages as on Linux, and file names in the ANSI code page. Runs
# in a directory of its own.
set -u
tool=$1; src=$2; case_name=$3
export TZ=UTC
. "$(dirname "$0")/common.sh"
count() { tr -cd "$1" <"$2" | wc -c; }

cp "$src/examples/example.kds.json" a.json
cp "$src/tests/tool/title.texts.json" c.json
"$tool" print a.json -o - >full.txt 2>/dev/null || fail "cannot make the full report"
# The Windows path of the work directory: Wine's drive Z: is /.
here="Z:$(pwd | tr / '\\')"

case $case_name in
binary_mode)
  # Lines end with CR LF as the library writes them: never CR CR LF.
  run print a.json -o report.txt
  expect_status 0
  [ "$(count '\r' report.txt)" = "$(count '\n' report.txt)" ] || fail "CR and LF counts differ in the report file"
  [ "$(count '\r' full.txt)" = "$(count '\n' full.txt)" ] || fail "CR and LF counts differ on standard output"
  cmp -s report.txt full.txt || fail "the report file differs from standard output"
  [ "$(count '\n' report.txt)" -gt 100 ] || fail "the report is short"
  ;;
date_after_2038)
  touch -d '2040-02-29 13:05:00 UTC' a.json
  run delta a.json a.json --texts c.json -o -
  expect_status 0
  title=$(head -c 200 out.txt | tr -d '\r' | sed -n 2p)
  [ "$title" = "Changes a.json (29.02.2040 13:05) -> a.json (29.02.2040 13:05)" ] || fail "title: $title"
  ;;
windows_paths)
  mkdir "sub dir"
  cp a.json "sub dir/a b.json"
  run print 'sub dir\a b.json' -o 'sub dir\report 1.txt'
  expect_status 0
  cmp -s "sub dir/report 1.txt" full.txt || fail "report through backslashes differs"
  run print "$here\\sub dir\\a b.json" -o "$here\\sub dir\\report 2.txt"
  expect_status 0
  cmp -s "sub dir/report 2.txt" full.txt || fail "report through a drive letter differs"
  run delta 'sub dir\a b.json' "$here\\a.json" -o 'sub dir\delta.txt'
  expect_status 0
  [ -s "sub dir/delta.txt" ] || fail "no difference report"
  rm -r "sub dir"
  ;;
windows_errors)
  run print 'no dir\missing.kds.json' -o report.txt
  expect_status 2
  expect_error 'kdsreport: no dir\missing.kds.json: cannot open: No such file or directory'
  run print a.json -o 'Z:\nonexistent-dir\report.txt'
  expect_status 1
  expect_error 'kdsreport: cannot write the report to Z:\nonexistent-dir\report.txt: No such file or directory'
  mkdir locked
  # (print -o FOLDER writes its report into the folder; delta names one file)
  run delta a.json a.json -o locked
  expect_status 1
  [ "$(wc -l <err.txt)" = 1 ] || fail "message of $(wc -l <err.txt) lines"
  rmdir locked
  # Without -o the report goes to standard output, and no file is made.
  run print a.json
  expect_status 0
  cmp -s out.txt full.txt || fail "the report on standard output differs from the full report"
  [ ! -e report.txt ] || fail "a report was written"
  ;;
ansi_names)
  # A name in the ANSI code page (CP1252 under Wine) stays that name through
  # the temporary file and the rename; Wine passes the UTF-8 arguments of
  # this shell to the program in that code page.
  export LANG=C.UTF-8
  run print a.json -o 'Zähler.txt'
  expect_status 0
  cmp -s 'Zähler.txt' full.txt || fail "no report named Zähler.txt: $(ls | tr '\n' ' ')"
  run print a.json --encoding utf-8 -o 'Zähler utf8.txt'
  expect_status 0
  [ -s 'Zähler utf8.txt' ] || fail "no report named Zähler utf8.txt: $(ls | tr '\n' ' ')"
  run delta a.json a.json --texts c.json -o 'Zähler Δ.txt'
  # Δ is not in the code page: the program gets a '?', which no Windows file
  # name holds, and fails as a name that cannot be made fails on Linux.
  expect_status 1
  LC_ALL=C grep -q '^kdsreport: cannot write the report to Z.hler ?\.txt: ' err.txt || fail "message: $(cat err.txt)"
  [ "$(wc -l <err.txt)" = 1 ] || fail "message of $(wc -l <err.txt) lines"
  left=$(ls -A | grep -v -x -e a.json -e c.json -e full.txt -e out.txt -e err.txt -e 'Zähler.txt' -e 'Zähler utf8.txt')
  [ -z "$left" ] || fail "files left: $left"
  rm -f 'Zähler.txt' 'Zähler utf8.txt'
  ;;
*)
  fail "no case $case_name"
  ;;
esac
rm -f a.json c.json full.txt out.txt err.txt want-err.txt report.txt
exit $failed
