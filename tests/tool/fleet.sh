#!/bin/sh
# fleet.sh KDSREPORT SOURCE_DIR CASE
# One case of kdsreport's runs over many images: print IMAGE... -o FOLDER and
# delta FOLDER_A FOLDER_B -o FOLDER. Runs in a directory of its own
# (tests/sandbox.sh), which also checks that TMPDIR is left empty.
set -u
tool=$1; src=$2; case_name=$3
examples=$src/examples
export TZ=UTC LC_ALL=C

. "$(dirname "$0")/common.sh"
# expect_out LINE...: standard output is exactly these lines, the time taken
# in the last line read as T.
expect_out() {
  printf '%s\n' "$@" >want-out.txt
  sed 's/in [0-9]*\.[0-9][0-9] s$/in T/' out.txt >have-out.txt
  cmp -s have-out.txt want-out.txt || fail "standard output:
$(cat have-out.txt)
expected:
$(cat want-out.txt)"
  rm -f want-out.txt have-out.txt
}
# files_in FOLDER NAME...: FOLDER holds exactly these files (also hidden ones)
# besides its list of reports, .kdsreport.manifest.
files_in() {
  folder=$1; shift
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  have=$(cd "$folder" && find . -type f ! -name .kdsreport.manifest | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$have" = "$want" ] || fail "$folder holds: $have, expected $want"
}
# same_as_single REPORT ARGS...: REPORT has the bytes of the single command.
same_as_single() {
  report=$1; shift
  "$tool" "$@" -o single.txt 2>/dev/null || fail "single $*: status $?"
  cmp -s "$report" single.txt || fail "$report differs from the report of $*"
  rm -f single.txt
}

# valid_summary FILE: FILE is one JSON summary that the schema of the
# repository (docs/schemas/summary.schema.json) takes.
valid_summary() {
  python3 - "$src/docs/schemas/summary.schema.json" "$1" <<'EOF' || fail "summary $1 does not follow the schema: $(head -c 2000 "$1")"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
jsonschema.validate(json.load(open(sys.argv[2], encoding="utf-8")), schema)
EOF
}
# summary_has FILE PYTHON: FILE is a JSON summary that follows the schema and
# for which the Python expression (over s, the summary) holds.
summary_has() {
  valid_summary "$1"
  python3 -c 'import json, sys; s = json.load(open(sys.argv[1], encoding="utf-8")); assert eval(sys.argv[2]), s' "$1" "$2" ||
    fail "summary $1: not $2"
}

# Two folders: A and B hold one.kds.json (changed in B), two.json (the same),
# A alone onlya.json, B alone sub/onlyb.json.
make_folders() {
  mkdir -p A B/sub
  cp "$examples/example.kds.json" A/one.kds.json
  cp "$examples/example-changed.kds.json" B/one.kds.json
  cp "$examples/plain-settings.kds.json" A/two.json
  cp "$examples/plain-settings.kds.json" B/two.json
  cp "$examples/first-image.kds.json" A/onlya.json
  cp "$examples/example-de.kds.json" B/sub/onlyb.json
}

case $case_name in

# ---- print: one report per image, named after it ----
naming)
  mkdir in
  cp "$examples/example.kds.json" in/site.kds.json
  cp "$examples/example-de.kds.json" in/de.json
  cp "$examples/first-image.kds.json" in/first.kds
  cp "$examples/plain-settings.kds.json" in/plain
  cp "$examples/example.kds.json" in/a.json.kds
  run print in/site.kds.json in/de.json in/first.kds in/plain in/a.json.kds -o out --jobs 1
  expect_status 0
  expect_no_error
  expect_out "5 images: 0 failed; 5 reports written in T"
  files_in out site.txt de.txt first.txt plain.txt a.json.txt
  same_as_single out/site.txt print in/site.kds.json
  same_as_single out/de.txt print in/de.json
  same_as_single out/first.txt print in/first.kds
  same_as_single out/plain.txt print in/plain
  # One image and -o naming a folder: its report in the folder; --short too.
  run print in/site.kds.json -o out --short
  expect_status 0
  same_as_single out/site.txt print in/site.kds.json --short
  ;;
name_clash)
  mkdir x y
  cp "$examples/example.kds.json" x/site.json
  cp "$examples/example.kds.json" y/site.kds.json
  run print x/site.json y/site.kds.json -o out
  expect_status 2
  [ "$(cat err.txt)" = "kdsreport: x/site.json and y/site.kds.json would both be reported as out/site.txt (the name of a report is the image's without .json and .kds)" ] ||
    fail "standard error: $(cat err.txt)"
  [ ! -e out ] || fail "out was made"
  # The same image twice is the same clash.
  run print x/site.json x/site.json -o out
  expect_status 2
  [ ! -e out ] || fail "out was made"
  ;;
report_is_an_input)
  # a.json's report would be a.txt, which is given as an image too.
  cp "$examples/example.kds.json" a.json
  cp "$examples/example.kds.json" a.txt
  run print a.json a.txt -o .
  expect_status 2
  grep -q "the report ./a.txt is the same file as an input" err.txt || fail "standard error: $(cat err.txt)"
  cmp -s a.txt "$examples/example.kds.json" || fail "a.txt was overwritten"
  ;;
output_not_a_folder)
  cp "$examples/example.kds.json" a.json
  cp "$examples/example.kds.json" b.json
  : >report.txt
  run print a.json b.json -o report.txt
  expect_status 2
  grep -q "report.txt is not a folder" err.txt || fail "standard error: $(cat err.txt)"
  run print a.json b.json -o -
  expect_status 2
  grep -q "several images need -o FOLDER" err.txt || fail "standard error: $(cat err.txt)"
  ;;

# ---- one bad image never stops the others ----
bad_image_among_good)
  cp "$examples/example.kds.json" a.json
  printf '{"format": "kds-image", "version": 1, "tables": {"10": [{"at": [0]}]' >b.json
  cp "$examples/example-de.kds.json" c.json
  run print a.json b.json missing.json c.json -o out --jobs 1
  expect_status 2
  grep -q "^kdsreport: b.json: " err.txt || fail "no message for b.json: $(cat err.txt)"
  grep -q "^kdsreport: missing.json: " err.txt || fail "no message for missing.json: $(cat err.txt)"
  [ "$(wc -l <err.txt)" = 2 ] || fail "standard error: $(cat err.txt)"
  expect_out "Failed: b.json" "Failed: missing.json" "4 images: 2 failed; 2 reports written in T"
  files_in out a.txt c.txt
  same_as_single out/a.txt print a.json
  same_as_single out/c.txt print c.json
  ;;
unwritable_report)
  # A report that cannot be written fails alone: here a folder stands where
  # b's report would go.
  cp "$examples/example.kds.json" a.json
  cp "$examples/example.kds.json" b.json
  mkdir -p out/b.txt
  run print a.json b.json -o out --jobs 1
  expect_status 2
  grep -q "^kdsreport: cannot write the report to out/b.txt: Is a directory$" err.txt || fail "standard error: $(cat err.txt)"
  files_in out a.txt
  ;;

# ---- delta: pairs by name, as diff -r pairs files ----
pairing)
  make_folders
  run delta A B -o out --jobs 1
  expect_status 0
  expect_no_error
  expect_out "Changed: one.kds.json (3 lines): out/one.txt" \
    "Only in A: onlya.json" \
    "Only in B: sub/onlyb.json" \
    "2 pairs: 1 changed, 1 unchanged, 1 only in A, 1 only in B, 0 failed; 1 report written in T"
  files_in out one.txt
  same_as_single out/one.txt delta A/one.kds.json B/one.kds.json
  # The unified view of each pair that differs.
  run delta A B -o unified --unified --jobs 1
  expect_status 0
  same_as_single unified/one.txt delta A/one.kds.json B/one.kds.json --unified
  ;;
pair_in_subfolder)
  mkdir -p A/east B/east
  cp "$examples/example.kds.json" A/east/site.kds.json
  cp "$examples/example-changed.kds.json" B/east/site.kds.json
  run delta A B -o out --jobs 1
  expect_status 0
  files_in out east/site.txt
  same_as_single out/east/site.txt delta A/east/site.kds.json B/east/site.kds.json
  ;;
exit_code)
  make_folders
  # A pair differs: 1; none differs: 0; a bad image: 2 whatever differs.
  run delta A B -o out --exit-code --jobs 1
  expect_status 1
  rm -r out
  cp B/one.kds.json A/one.kds.json
  run delta A B -o out --exit-code --jobs 1
  expect_status 0
  expect_out "Only in A: onlya.json" "Only in B: sub/onlyb.json" \
    "2 pairs: 0 changed, 2 unchanged, 1 only in A, 1 only in B, 0 failed; 0 reports written in T"
  [ -z "$(ls out)" ] || fail "out holds $(ls out)"
  cp "$examples/example.kds.json" A/one.kds.json
  echo '{' >A/two.json
  run delta A B -o out --exit-code --jobs 1
  expect_status 2
  # Without --exit-code a difference is no failure.
  cp B/two.json A/two.json
  run delta A B -o out --jobs 1
  expect_status 0
  # A single difference report: the same codes; the report is written.
  run delta "$examples/example.kds.json" "$examples/example-changed.kds.json" -o one.txt --exit-code
  expect_status 1
  [ -s one.txt ] || fail "one.txt not written"
  run delta "$examples/example.kds.json" "$examples/example.kds.json" -o same.txt --exit-code
  expect_status 0
  run delta "$examples/example.kds.json" missing.json -o x.txt --exit-code
  expect_status 2
  run delta "$examples/example.kds.json" "$examples/example-changed.kds.json" -o /nonexistent/x.txt --exit-code
  expect_status 2
  ;;
summary_json)
  make_folders
  echo '{' >B/two.json
  run delta A B -o out --summary json --jobs 1
  expect_status 2
  python3 - out.txt <<'EOF' || fail "summary: $(cat out.txt)"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["command"] == "delta", s
by = {p["name"]: p for p in s["pairs"]}
assert [p["name"] for p in s["pairs"]] == ["one.kds.json", "onlya.json", "sub/onlyb.json", "two.json"], s
assert by["one.kds.json"]["outcome"] == "changed" and by["one.kds.json"]["changed_lines"] == 3, by
assert by["one.kds.json"]["report"] == "out/one.txt", by
assert by["one.kds.json"]["image_a"] == "A/one.kds.json" and by["one.kds.json"]["image_b"] == "B/one.kds.json", by
assert by["onlya.json"]["outcome"] == "only in A" and "report" not in by["onlya.json"], by
assert by["sub/onlyb.json"]["outcome"] == "only in B", by
assert by["two.json"]["outcome"] == "failed" and by["two.json"]["error"].startswith("B/two.json: "), by
assert s["totals"] == {"written": 1, "changed": 1, "unchanged": 0, "only_in_a": 1, "only_in_b": 1,
                       "failed": 1, "not_done": 0}, s["totals"]
assert s["interrupted"] is False and s["seconds"] >= 0, s
EOF
  valid_summary out.txt
  # print: each image with its report.
  run print A/one.kds.json A/two.json -o prints --summary json --jobs 1
  expect_status 0
  python3 - out.txt <<'EOF' || fail "summary: $(cat out.txt)"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["images"] == [
    {"name": "A/one.kds.json", "outcome": "written", "image": "A/one.kds.json", "report": "prints/one.txt"},
    {"name": "A/two.json", "outcome": "written", "image": "A/two.json", "report": "prints/two.txt"}], s
assert s["totals"] == {"written": 2, "failed": 0, "not_done": 0}, s
EOF
  valid_summary out.txt
  ;;

# ---- every report the same bytes, whatever --jobs ----
same_bytes_any_jobs)
  mkdir A B
  n=0
  for copy in 1 2 3 4 5 6; do
    for image in example example-changed example-de first-image plain-settings; do
      n=$((n + 1))
      cp "$examples/$image.kds.json" "A/$image-$copy.kds.json"
      # B: the next image of the list, except for the last copies
      next=$(echo "example-changed example-de first-image plain-settings example" | cut -d' ' -f$(( (n % 5) + 1 )))
      [ $copy = 6 ] && next=$image
      cp "$examples/$next.kds.json" "B/$image-$copy.kds.json"
    done
  done
  for jobs in 1 4; do
    run print A/*.json -o print$jobs --jobs $jobs
    expect_status 0
    mv out.txt print$jobs.out
    run delta A B -o delta$jobs --jobs $jobs
    expect_status 0
    mv out.txt delta$jobs.out
    run delta A B -o unified$jobs --unified --jobs $jobs --short
    expect_status 0
  done
  for kind in print delta unified; do
    diff -r -x .kdsreport.manifest ${kind}1 ${kind}4 >/dev/null || fail "$kind: --jobs 1 and --jobs 4 differ"
  done
  # The summaries differ only in the folder's name and the time taken.
  for kind in print delta; do
    for jobs in 1 4; do sed "s/in [0-9.]* s\$//; s|$kind$jobs/|FOLDER/|" $kind$jobs.out >$kind$jobs.summary; done
    cmp -s ${kind}1.summary ${kind}4.summary || fail "$kind summaries differ"
  done
  grep -q "^30 pairs: 25 changed, 5 unchanged, 0 only in A, 0 only in B, 0 failed; 25 reports written" delta4.out ||
    fail "delta summary: $(tail -1 delta4.out)"
  same_as_single print4/example-de-3.txt print A/example-de-3.kds.json
  same_as_single delta4/first-image-2.txt delta A/first-image-2.kds.json B/first-image-2.kds.json
  ;;

# ---- progress on standard error, never in a report ----
progress)
  cp "$examples/example.kds.json" a.json
  cp "$examples/example-de.kds.json" b.json
  run print a.json b.json -o always --progress always --jobs 1
  expect_status 0
  grep -q "$(printf '\r')kdsreport: 2/2 images" err.txt || fail "no progress: $(od -c err.txt | head)"
  [ "$(tail -c 4 err.txt | od -An -c | tr -d ' ')" = '\r033[K' ] || fail "the progress line is not cleared: $(od -c err.txt | tail -3)"
  # auto: standard error is no terminal here, so no progress.
  run print a.json b.json -o auto --jobs 1
  expect_no_error
  run print a.json b.json -o never --progress never --jobs 1
  expect_no_error
  diff -r -x .kdsreport.manifest always auto >/dev/null || fail "the reports differ with progress"
  ;;

# ---- Ctrl-C: the report in hand is finished, no other is begun ----
interrupt)
  # b.json is a FIFO: the run waits there until the test writes the image,
  # after it has sent SIGINT; c.json is never begun.
  cp "$examples/example.kds.json" a.json
  mkfifo b.json
  cp "$examples/example.kds.json" c.json
  # A background command of a shell script ignores SIGINT: give it back.
  env --default-signal=INT "$tool" print a.json b.json c.json -o out --jobs 1 >out.txt 2>err.txt &
  pid=$!
  # Opening the FIFO for writing returns once the run has opened it to read
  # b.json; the signal then comes while b's report is in hand (a second for
  # it to be noted before the image arrives, also on a busy machine).
  timeout 30 sh -c 'exec 3>b.json; kill -INT $1; sleep 1; cat "$2" >&3' sh $pid "$examples/example.kds.json" ||
    { fail "the run never read b.json"; kill -KILL $pid; }
  wait $pid
  status=$?
  expect_status 130
  expect_out "3 images: 0 failed, 1 not done (interrupted); 2 reports written in T"
  files_in out a.txt b.txt
  same_as_single out/a.txt print a.json
  same_as_single out/b.txt print c.json
  ;;

# ---- colour: each report coloured once, as the single command colours it ----
colour_once)
  make_folders
  for view in --unified ""; do
    rm -rf out
    run delta A B -o out $view --color always --jobs 1
    expect_status 0
    same_as_single out/one.txt delta A/one.kds.json B/one.kds.json $view --color always
  done
  ;;

# ---- the progress line: a count, its rate once one is done; a failure's
# message on a line of its own ----
progress_lines)
  # a.json: 1.4 MB of entries and no closing brace, so that the run shows
  # its progress (0 done) before this image fails at its end.
  python3 - <<'EOF'
entries = ",".join('{"at":[%d,%d],"words":[1]}' % (k // 1000, k % 1000) for k in range(50000))
open("a.json", "w").write('{"format":"kds-image","version":1,"tables":{"9999":[' + entries + "]}")
EOF
  cp "$examples/example.kds.json" b.json
  run print a.json b.json -o out --progress always --jobs 1
  expect_status 2
  python3 - err.txt <<'EOF' || fail "standard error: $(od -c err.txt | head -20)"
import re, sys
err = open(sys.argv[1], "rb").read().decode()
# Before the message of a.json: nothing, or a progress line taken away.
before = err[:err.index("kdsreport: a.json: ")]
assert before == "" or before.endswith("\r\x1b[K"), repr(before[-40:])
# Each progress line: the rate and the time left only once an image is done.
for line in re.split("[\r\n]", err):
    if re.match(r"kdsreport: \d+/2 images", line):
        assert re.fullmatch(r"kdsreport: (0/2 images|[12]/2 images, \d+/s, \d+:\d\d left)\x1b\[K", line), repr(line)
EOF
  ;;

*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac

exit $failed
