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
  want=$([ $# = 0 ] || printf '%s\n' "$@" | sort | tr '\n' ' ')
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

# summary_has FILE PYTHON: FILE is a JSON summary that follows the schema
# of the repository (docs/schemas/summary.schema.json) and for which the
# Python expression (over s, the summary) holds. The summaries are checked
# together at the end of the case (one Python for all: it starts slowly).
summaries=0
summary_has() {
  summaries=$((summaries + 1))
  mkdir -p summaries
  cp "$1" summaries/$summaries.json
  printf '%s\n' "$2" >summaries/$summaries.expr
}
valid_summary() { summary_has "$1" True; }
check_summaries() {
  [ $summaries = 0 ] && return
  python3 - "$src/docs/schemas/summary.schema.json" $summaries <<'EOF' || fail "summaries"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
bad = False
for n in range(1, int(sys.argv[2]) + 1):
    s = json.load(open(f"summaries/{n}.json", encoding="utf-8"))
    expr = open(f"summaries/{n}.expr").read().strip()
    try:
        jsonschema.validate(s, schema)
        assert eval(expr), "not " + expr
    except Exception as e:
        print(f"summary {n}: {e}\n{json.dumps(s, indent=1)[:1500]}")
        bad = True
sys.exit(1 if bad else 0)
EOF
  rm -rf summaries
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
  # The first report's first write waits while the file "stall" exists
  # (tests/support/fail_io.cpp, in KDS_FAIL_IO_LIB): the signal comes while
  # a's report is in hand; b and c are never begun.
  for name in a b c; do cp "$examples/example.kds.json" $name.json; done
  # A background command of a shell script ignores SIGINT: give it back.
  env --default-signal=INT LD_PRELOAD="$KDS_FAIL_IO_LIB" KDS_STALL_WRITE_WHILE=stall \
    "$tool" print a.json b.json c.json -o out --jobs 1 >out.txt 2>err.txt &
  pid=$!
  n=0
  while [ ! -e stall ] && [ $n -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
  [ -e stall ] || fail "the run never wrote a report"
  kill -INT $pid
  # A moment for the signal to be noted, also on a busy machine.
  sleep 1
  rm -f stall
  wait $pid
  status=$?
  expect_status 130
  expect_out "3 images: 0 failed, 2 not done (interrupted); 1 report written in T"
  files_in out a.txt
  same_as_single out/a.txt print a.json
  ;;

# ---- the nightly folder: what is an image, where reports go ----
hidden_and_include)
  make_folders
  # What a nightly folder holds besides its images: a lock file, a checksum
  # file, an editor's backup, a version control folder.
  for d in A B; do
    : >$d/.lock
    echo "0000  one.kds.json" >$d/SHA256SUMS
    cp $d/one.kds.json $d/one.kds.json~
    mkdir $d/.git
    echo '{' >$d/.git/broken.json
  done
  # Hidden files and folders are passed over; the rest is taken.
  run delta A B -o out --jobs 1
  expect_status 2
  expect_out "Failed: SHA256SUMS" \
    "Changed: one.kds.json (3 lines): out/one.txt" \
    "Changed: one.kds.json~ (3 lines): out/one.kds.json~.txt" \
    "Only in A: onlya.json" \
    "Only in B: sub/onlyb.json" \
    "4 pairs: 2 changed, 1 unchanged, 1 only in A, 1 only in B, 1 failed; 2 reports written in T"
  # --include says which files are images.
  run delta A B -o out2 --include '*.json' --jobs 1
  expect_status 0
  expect_no_error
  expect_out "Changed: one.kds.json (3 lines): out2/one.txt" \
    "Only in A: onlya.json" \
    "Only in B: sub/onlyb.json" \
    "2 pairs: 1 changed, 1 unchanged, 1 only in A, 1 only in B, 0 failed; 1 report written in T"
  # print walks a folder the same way.
  run print A -o prints --include '*.json' --jobs 1
  expect_status 0
  files_in prints one.txt two.txt onlya.txt
  same_as_single prints/one.txt print A/one.kds.json
  # Patterns: a table of GLOB and the reports of print A --include GLOB; a
  # GLOB with '/' is matched against the path inside the folder.
  mkdir -p A/sub && cp "$examples/example-de.kds.json" A/sub/deep.json
  while IFS='|' read -r glob want; do
    rm -rf g
    run print A -o g --include "$glob" --jobs 1
    have=$(cd g 2>/dev/null && find . -type f ! -name .kdsreport.manifest | sed 's|^\./||' | sort | tr '\n' ' ')
    [ "$have" = "$want" ] || fail "--include '$glob': $have, expected $want"
  done <<'END'
[!o]*.json|sub/deep.txt two.txt 
?n*.json|one.txt onlya.txt 
one.kds.jso[n]|one.txt 
[a-o]*[!~]|one.txt onlya.txt sub/deep.txt 
sub/*|sub/deep.txt 
*/*.json|sub/deep.txt 
[]x]*|
[o]*[n]|one.txt onlya.txt 
one.kds.json\~|one.kds.json~.txt 
END
  # Files named on the command line are always taken.
  run print A/SHA256SUMS A/two.json -o named --include '*.kds.json' --jobs 1
  expect_status 2
  files_in named two.txt
  ;;
output_inside_input)
  # A report folder inside the image folder: the same command night after night.
  mkdir in
  cp "$examples/example.kds.json" in/site.kds.json
  cp "$examples/example-de.kds.json" in/de.json
  for night in 1 2; do
    run print in -o in/reports --jobs 1
    expect_status 0
    expect_no_error
    expect_out "2 images: 0 failed; 2 reports written in T"
    # A shell's * names the report folder too.
    run print in/* -o in/reports --jobs 1
    expect_status 0
    expect_out "2 images: 0 failed; 2 reports written in T"
  done
  files_in in/reports site.txt de.txt
  # delta, with the report folder inside A, and then inside B.
  for out in A/diff B/diff; do
    rm -rf A B
    make_folders
    for night in 1 2; do
      run delta A B -o $out --jobs 1
      expect_status 0
      expect_out "Changed: one.kds.json (3 lines): $out/one.txt" \
        "Only in A: onlya.json" \
        "Only in B: sub/onlyb.json" \
        "2 pairs: 1 changed, 1 unchanged, 1 only in A, 1 only in B, 0 failed; 1 report written in T"
    done
  done
  ;;
reused_folder)
  for name in a b c d; do cp "$examples/example.kds.json" $name.json; done
  run print a.json b.json c.json d.json -o out --jobs 1
  expect_status 0
  echo "my notes" >out/notes.txt
  # The user changes d's report: it is no longer the tool's.
  echo "checked" >>out/d.txt
  # Night 2: c and d are gone. Their reports stay; the summary lists the
  # reports this run wrote.
  run print a.json b.json -o out --jobs 1 --summary json
  expect_status 0
  summary_has out.txt '[i.get("report") for i in s["images"]] == ["out/a.txt", "out/b.txt"] and "removed" not in s'
  files_in out a.txt b.txt c.txt d.txt notes.txt
  # --remove-stale removes c's report, never d's or the notes.
  run print a.json b.json -o out --jobs 1 --remove-stale
  expect_status 0
  expect_out "Removed: out/c.txt (a report of an earlier run)" "2 images: 0 failed; 2 reports written in T"
  files_in out a.txt b.txt d.txt notes.txt
  run print a.json -o out --jobs 1 --remove-stale --summary json
  expect_status 0
  summary_has out.txt 's["removed"] == [{"report": "out/b.txt"}]'
  files_in out a.txt d.txt notes.txt
  # The list never leads out of the folder: a line naming ../victim.txt
  # with the victim's size, file number and time is passed over.
  echo victim >victim.txt
  printf '%s\n' "$(head -1 out/.kdsreport.manifest)" \
    "$(stat -c '%s %i' victim.txt) $(stat -c '%.9Y' victim.txt | tr -d .) ../victim.txt" >out/.kdsreport.manifest
  run print a.json -o out --jobs 1 --remove-stale
  expect_status 0
  [ -e victim.txt ] || fail "a file outside the report folder was removed"
  # delta: a pair that no longer differs leaves no report behind.
  make_folders
  run delta A B -o diff --jobs 1
  files_in diff one.txt
  cp B/one.kds.json A/one.kds.json
  run delta A B -o diff --jobs 1 --remove-stale
  expect_status 0
  expect_out "Only in A: onlya.json" "Only in B: sub/onlyb.json" \
    "Removed: diff/one.txt (a report of an earlier run)" \
    "2 pairs: 0 changed, 2 unchanged, 1 only in A, 1 only in B, 0 failed; 0 reports written in T"
  files_in diff
  ;;
region_folders)
  # A fleet kept in region folders, with equal file names in each.
  mkdir -p fleet/east fleet/west later/east later/west
  cp "$examples/example.kds.json" fleet/east/site.kds.json
  cp "$examples/example-de.kds.json" fleet/west/site.kds.json
  cp "$examples/example-changed.kds.json" later/east/site.kds.json
  cp "$examples/example-de.kds.json" later/west/site.kds.json
  run print fleet -o out --jobs 2
  expect_status 0
  expect_out "2 images: 0 failed; 2 reports written in T"
  files_in out east/site.txt west/site.txt
  same_as_single out/east/site.txt print fleet/east/site.kds.json
  same_as_single out/west/site.txt print fleet/west/site.kds.json
  run delta fleet later -o diff --jobs 2
  expect_status 0
  expect_out "Changed: east/site.kds.json (3 lines): diff/east/site.txt" \
    "2 pairs: 1 changed, 1 unchanged, 0 only in A, 0 only in B, 0 failed; 1 report written in T"
  # Two images named on the command line with one file name still clash.
  run print fleet/east/site.kds.json fleet/west/site.kds.json -o clash
  expect_status 2
  grep -q "would both be reported as clash/site.txt" err.txt || fail "standard error: $(cat err.txt)"
  ;;

# ---- the summary of one image or pair, and of a refused run ----
single_summary)
  ex=$examples/example.kds.json; changed=$examples/example-changed.kds.json
  run delta "$ex" "$changed" -o one.txt --summary json
  expect_status 0
  summary_has out.txt 's["pairs"][0]["outcome"] == "changed" and s["pairs"][0]["report"] == "one.txt" and s["totals"]["written"] == 1'
  same_as_single one.txt delta "$ex" "$changed"
  # A pair that does not differ still has its report, as without --summary.
  run delta "$ex" "$ex" -o same.txt --summary json --exit-code
  expect_status 0
  summary_has out.txt 's["pairs"][0]["outcome"] == "unchanged" and s["pairs"][0]["report"] == "same.txt"'
  same_as_single same.txt delta "$ex" "$ex"
  run delta "$ex" "$changed" -o one.txt --summary json --exit-code --unified
  expect_status 1
  same_as_single one.txt delta "$ex" "$changed" --unified
  run print "$ex" -o p.txt --summary text
  expect_status 0
  expect_out "1 image: 0 failed; 1 report written in T"
  same_as_single p.txt print "$ex"
  # What cannot be read is a failed image (2); a report that cannot be
  # written, 1 as without --summary.
  run delta "$ex" missing.json -o x.txt --summary json
  expect_status 2
  summary_has out.txt 's["pairs"][0]["outcome"] == "failed" and s["pairs"][0]["error"].startswith("missing.json: cannot open")'
  run print "$ex" -o /nonexistent/x.txt --summary json
  expect_status 1
  summary_has out.txt 's["images"][0]["outcome"] == "failed" and s["totals"]["written"] == 0'
  # Standard output holds the summary: the report needs -o.
  run delta "$ex" "$changed" --summary json
  expect_status 2
  summary_has out.txt '"-o REPORT" in s["error"] and s["pairs"] == []'
  ;;
refused_in_json)
  make_folders
  # A run refused before it begins still prints JSON under --summary json.
  while IFS='|' read -r words message; do
    # shellcheck disable=SC2086
    run $words --summary json
    expect_status 2
    summary_has out.txt "\"$message\" in s[\"error\"] and s[\"totals\"][\"written\"] == 0"
    grep -q -- "$message" err.txt || fail "$words: standard error: $(cat err.txt)"
  done <<'END'
print A/one.kds.json A/two.json -o out --jobs 0|--jobs
print A/two.json A/two.json -o out|would both be reported as out/two.txt
delta A B|two folders need -o FOLDER
delta A B -o out --progress sometimes|--progress
print A/one.kds.json - -o out|several images are files
delta - - -o x.txt|only one image can be read from standard input
END
  [ ! -e out ] || fail "out was made"
  ;;
unwritable_summary)
  cp "$examples/example.kds.json" a.json
  cp "$examples/example.kds.json" b.json
  "$tool" print a.json b.json -o out >/dev/full 2>err.txt
  status=$?
  expect_status 1
  grep -q "^kdsreport: cannot write the summary to standard output: No space left on device$" err.txt ||
    fail "standard error: $(cat err.txt)"
  # A failed image stays 2; with --exit-code, 1 means a difference.
  echo '{' >c.json
  "$tool" print a.json c.json -o out --summary json >/dev/full 2>err.txt
  status=$?
  expect_status 2
  make_folders
  cp B/one.kds.json A/one.kds.json
  "$tool" delta A B -o d --exit-code >/dev/full 2>err.txt
  status=$?
  expect_status 2
  ;;
small_items)
  cp "$examples/example.kds.json" a.json
  # -o with a trailing slash: a folder, made when it is missing.
  run print a.json -o newdir/
  expect_status 0
  expect_out "1 image: 0 failed; 1 report written in T"
  same_as_single newdir/a.txt print a.json
  run print a.json -o newdir/ --short
  same_as_single newdir/a.txt print a.json --short
  # One pair in two folders.
  mkdir -p A B
  cp a.json A/a.json; cp "$examples/example-changed.kds.json" B/a.json
  run delta A B -o d
  expect_out "Changed: a.json (3 lines): d/a.txt" \
    "1 pair: 1 changed, 0 unchanged, 0 only in A, 0 only in B, 0 failed; 1 report written in T"
  # The help says how folders are walked, and names every option.
  run print --help
  for word in "Hidden files" --include --remove-stale .kdsreport.manifest; do
    grep -q -- "$word" out.txt || fail "print --help does not say $word"
  done
  run delta --help
  grep -q "pairs the files of the two folders" out.txt || fail "delta --help does not say how pairs are made"
  run --help
  grep -q -- "--exit-code" out.txt || fail "kdsreport --help does not name --exit-code"
  ;;
non_utf8_names)
  mkdir A B
  name=$(printf 'caf\351.json')
  cp "$examples/example.kds.json" "A/$name"
  cp "$examples/example-changed.kds.json" "B/$name"
  run delta A B -o out --summary json --jobs 1
  expect_status 0
  summary_has out.txt 's["pairs"][0]["name_hex"] == "636166e92e6a736f6e" and s["pairs"][0]["image_b_hex"] == "422f636166e92e6a736f6e" and s["pairs"][0]["report_hex"] == "6f75742f636166e92e747874"'
  summary_has out.txt 's["pairs"][0]["name"] == "caf\ufffd.json"'
  # A UTF-8 name has no _hex twin.
  run delta "$examples/example.kds.json" "$examples/example-changed.kds.json" -o "r$(printf '\303\251').txt" --summary json
  summary_has out.txt '"report_hex" not in s["pairs"][0] and s["pairs"][0]["report"] == "r\u00e9.txt"'
  ;;
title_control_bytes)
  # ESC, CR and LF in a file name reach no report: each is a blank in the
  # title of every view, single and in folders.
  name=$(printf 'x\033[2Jy\rz\nw.json')
  mkdir A B
  cp "$examples/example.kds.json" "A/$name"
  cp "$examples/example-changed.kds.json" "B/$name"
  shown="x [2Jy z w.json"
  for view in "" --unified --short; do
    run delta "A/$name" "B/$name" $view -o single.txt
    expect_status 0
    title=$(sed -n 2p single.txt | tr -d '\r')
    case $title in
      *"A/$shown"*"B/$shown"*) ;;
      *) fail "$view: title $(sed -n 2p single.txt | od -c | head -3)" ;;
    esac
    [ "$(tr -d '\r\n' <single.txt | LC_ALL=C grep -c "$(printf '\033')")" = 0 ] || fail "$view: ESC in the report"
    run delta A B $view -o out --jobs 1
    expect_status 0
    cmp -s "out/$(printf 'x\033[2Jy\rz\nw').txt" single.txt || fail "$view: the folder run's report differs"
  done
  ;;

# ---- never hang, never abort ----
not_a_file)
  cp "$examples/example.kds.json" a.json
  mkfifo fifo.json
  # A FIFO named as an image is refused without waiting for a writer; in a
  # folder it is passed over.
  timeout 20 "$tool" print a.json fifo.json /dev/null -o out --summary json >out.txt 2>err.txt
  status=$?
  expect_status 2
  grep -q "^kdsreport: fifo.json: cannot read: a FIFO, not a regular file" err.txt || fail "standard error: $(cat err.txt)"
  grep -q "^kdsreport: /dev/null: cannot read: a device, not a regular file" err.txt || fail "standard error: $(cat err.txt)"
  summary_has out.txt '[i["outcome"] for i in s["images"]] == ["written", "failed", "failed"]'
  mkdir in && mv fifo.json in/ && cp a.json in/
  timeout 20 "$tool" print in -o out2 >out.txt 2>err.txt
  status=$?
  expect_status 0
  expect_out "1 image: 0 failed; 1 report written in T"
  ;;
not_an_image)
  # A file that cannot be an image is refused from its first bytes, and an
  # image file has a size limit (256 MiB): neither is read whole, also with
  # too little memory to hold it. (Sparse files: they take no room.)
  cp "$examples/example.kds.json" a.json
  truncate -s 200M zeros.json
  printf '{' >big.json && truncate -s 300M big.json
  head -c 1000 /dev/zero | tr '\0' ' ' >blanks.json && printf '7' >>blanks.json && truncate -s 100000 blanks.json
  start=$(date +%s)
  (ulimit -v 400000 && exec "$tool" print a.json zeros.json big.json blanks.json -o out --summary json --jobs 2 >out.txt 2>err.txt)
  status=$?
  expect_status 2
  [ $(($(date +%s) - start)) -le 10 ] || fail "the files were read whole"
  grep -q "^kdsreport: zeros.json: not an image: its first byte that is not blank is 0x00 (at byte 0), where an image begins with '{'$" err.txt ||
    fail "standard error: $(cat err.txt)"
  grep -q "^kdsreport: big.json: cannot read: the file has 314572800 bytes; an image file has at most 268435456 (256 MiB)$" err.txt ||
    fail "standard error: $(cat err.txt)"
  grep -q "^kdsreport: blanks.json: not an image: its first byte that is not blank is 0x37 (at byte 1000)" err.txt ||
    fail "standard error: $(cat err.txt)"
  summary_has out.txt '[i["outcome"] for i in s["images"]] == ["written", "failed", "failed", "failed"]'
  # The same for a single report.
  run print zeros.json -o z.txt
  expect_status 2
  expect_error "kdsreport: zeros.json: not an image: its first byte that is not blank is 0x00 (at byte 0), where an image begins with '{'"
  run print big.json -o z.txt
  expect_status 2
  expect_error "kdsreport: big.json: cannot read: the file has 314572800 bytes; an image file has at most 268435456 (256 MiB)"
  rm -f zeros.json big.json
  ;;

signal_at_any_moment)
  # Runs stopped by SIGINT, SIGTERM or SIGHUP at a random moment, from the
  # first instant (the signals are blocked until kdsreport takes them, so
  # one sent before it started waits for it): listing, making reports,
  # writing the summary. Every run ends within a second or two of the
  # signal, by that signal or done, with a summary that follows the schema.
  python3 - "$examples" <<'EOF'
import os, sys
ex = sys.argv[1]
for region in range(3):
    for side in "AB":
        os.makedirs(f"{side}/r{region}")
        for k in range(40):
            image = "example" if side == "A" or k % 4 else "example-changed"
            os.link(f"{ex}/{image}.kds.json", f"{side}/r{region}/site{k}.kds.json")
        # Files that are no images make the listing take a while.
        for k in range(1500):
            open(f"{side}/r{region}/x{k}.sum", "w").close()
EOF
  python3 - "$tool" "$src/docs/schemas/summary.schema.json" <<'EOF' || fail "a run stopped by a signal misbehaved"
import json, os, random, shutil, signal, subprocess, sys, time
import jsonschema
tool, schema = sys.argv[1], json.load(open(sys.argv[2]))
seed = int.from_bytes(os.urandom(4), "little")
random.seed(seed)
stops = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
def blocked():
    signal.pthread_sigmask(signal.SIG_BLOCK, stops)
bad = []
interrupted = 0
for trial in range(36):
    sig = stops[trial % 3]
    command = ([tool, "print", "A"] if trial % 2 else [tool, "delta", "A", "B"]) + \
        ["-o", "out", "--include", "*.json", "--summary", "json", "--jobs", "4"]
    delay = random.choice([0, 0.001, 0.005, random.uniform(0, 0.4)])
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=blocked)
    time.sleep(delay)
    sent = time.monotonic()
    run.send_signal(sig)
    try:
        out, err = run.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
        bad.append(f"trial {trial} ({delay:.3f} s): hangs")
        continue
    took = time.monotonic() - sent
    what = f"trial {trial} ({' '.join(command[1:3])}, {sig.name} after {delay:.3f} s, seed {seed})"
    if took > 2.0:
        bad.append(f"{what}: ended {took:.2f} s after the signal")
    if run.returncode not in (0, -sig):
        bad.append(f"{what}: status {run.returncode}: {err.decode(errors='replace')[-300:]}")
    try:
        summary = json.loads(out)
        jsonschema.validate(summary, schema)
        if run.returncode == -sig:
            interrupted += 1
            if summary["interrupted"] is not True:
                bad.append(f"{what}: the summary does not say interrupted")
    except Exception as e:
        bad.append(f"{what}: no summary ({e}): {out[:200]!r}")
    shutil.rmtree("out", ignore_errors=True)
if interrupted < 10:
    bad.append(f"only {interrupted} runs were interrupted (seed {seed})")
print("\n".join(bad))
sys.exit(1 if bad else 0)
EOF
  rm -rf A B
  ;;
signal_during_run)
  # Each stop signal during a run of four threads: the run ends by it (or
  # was done) with a summary. The ThreadSanitizer stage runs this case too:
  # a report of the sanitizer ends the run with another status.
  mkdir in
  for k in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    cp "$examples/example.kds.json" in/site$k.kds.json
  done
  for sig in INT:130 TERM:143 HUP:129; do
    env --default-signal=INT "$tool" print in -o out --jobs 4 --summary json >out.txt 2>err.txt &
    pid=$!
    # Once the report folder is made the run has begun (a sanitizer's build
    # starts slowly; a signal before the start is signal_at_any_moment's).
    n=0
    while [ ! -d out ] && [ $n -lt 600 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; n=$((n + 1)); done
    kill -"${sig%:*}" $pid
    wait $pid
    status=$?
    [ $status = 0 ] || [ $status = "${sig#*:}" ] || fail "SIG${sig%:*}: status $status: $(head -c 2000 err.txt)"
    grep -q "ThreadSanitizer" err.txt && fail "SIG${sig%:*}: $(head -c 2000 err.txt)"
    valid_summary out.txt
    rm -rf out
  done
  ;;
out_of_memory)
  # A folder run with every allocation failing from the n-th on
  # (tests/tool/fail_malloc.cpp in KDS_FAIL_MALLOC_LIB): never an abort;
  # short of memory before the run it says so (status 2), and once the run
  # has begun a failure is an image's and the summary is written.
  for name in a b c; do cp "$examples/example.kds.json" $name.json; done
  set -- print a.json b.json c.json -o out --summary json --jobs 2
  LD_PRELOAD=$KDS_FAIL_MALLOC_LIB KDS_FAIL_MALLOC_COUNT=count.txt "$tool" --version >/dev/null
  first=$(($(cat count.txt) + 1))
  LD_PRELOAD=$KDS_FAIL_MALLOC_LIB KDS_FAIL_MALLOC_COUNT=count.txt "$tool" "$@" >/dev/null 2>&1
  last=$(($(cat count.txt) + 1))
  step=$(( (last - first) / 150 + 1 ))
  n=$first; with_summary=0; items_short=0
  mkdir runs
  while [ $n -le $last ]; do
    LD_PRELOAD=$KDS_FAIL_MALLOC_LIB KDS_FAIL_MALLOC_FROM=$n "$tool" "$@" >out.txt 2>err.txt
    status=$?
    case $status in
      0|2) ;;
      *) fail "allocations failing from number $n: status $status: $(head -c 300 err.txt)" ;;
    esac
    grep -q "bad_alloc\|terminate" err.txt && fail "allocations failing from number $n: $(cat err.txt)"
    if [ -s out.txt ]; then
      with_summary=$((with_summary + 1))
      mv out.txt runs/$n.json
      grep -q "^kdsreport: .*: out of memory$" err.txt && items_short=$((items_short + 1))
    elif [ "$status" != 2 ] || [ "$(cat err.txt)" != "kdsreport: out of memory" ]; then
      fail "allocations failing from number $n: status $status, no summary: $(head -c 300 err.txt)"
    fi
    rm -rf out
    n=$((n + step))
  done
  [ $with_summary -gt 0 ] && [ $items_short -gt 0 ] || fail "$with_summary summaries, $items_short with an image out of memory"
  python3 - "$src/docs/schemas/summary.schema.json" runs/*.json <<'EOF' || fail "a summary does not follow the schema"
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
for path in sys.argv[2:]:
    jsonschema.validate(json.load(open(path)), schema)
EOF
  rm -rf runs
  # A single difference report short of memory says so (never std::bad_alloc).
  set -- delta a.json "$examples/example-changed.kds.json" -o r.txt
  LD_PRELOAD=$KDS_FAIL_MALLOC_LIB KDS_FAIL_MALLOC_COUNT=count.txt "$tool" "$@" >/dev/null 2>&1
  last=$(($(cat count.txt) + 1))
  step=$(( (last - first) / 60 + 1 ))
  n=$first
  while [ $n -le $last ]; do
    LD_PRELOAD=$KDS_FAIL_MALLOC_LIB KDS_FAIL_MALLOC_FROM=$n "$tool" "$@" >out.txt 2>err.txt
    status=$?
    if [ $status != 0 ] && { [ $status != 2 ] || [ "$(wc -l <err.txt)" != 1 ] ||
                             ! grep -q "^kdsreport: .*out of memory" err.txt; }; then
      fail "single report, allocations failing from number $n: status $status: $(head -c 300 err.txt)"
    fi
    n=$((n + step))
  done
  rm -f count.txt r.txt
  ;;
threads_fail)
  # Threads that cannot be started (as under ulimit -u): the run goes on
  # with those that started, or on the main thread alone.
  for name in a b c d e f; do cp "$examples/example.kds.json" $name.json; done
  for from in 1 3; do
    LD_PRELOAD=$KDS_FAIL_MALLOC_LIB KDS_FAIL_THREADS_FROM=$from "$tool" print ?.json -o out$from --jobs 4 --summary json >out.txt 2>err.txt
    status=$?
    expect_status 0
    expect_error "kdsreport: cannot start 4 threads (Resource temporarily unavailable): working with $(( from == 1 ? 1 : 2 ))"
    summary_has out.txt 's["totals"]["written"] == 6'
    files_in out$from a.txt b.txt c.txt d.txt e.txt f.txt
  done
  same_as_single out1/f.txt print f.json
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
leftover_temporaries)
  # Hidden temporary files that killed runs left in the report folders go: a
  # report writer's mark, of a process that has ended, last written before
  # the run. A file of that name without the mark, or of a writer that still
  # runs, stays.
  cp "$examples/example.kds.json" a.json
  mkdir -p out/sub
  python3 - $$ >py.txt 2>&1 <<'EOF'
import os, subprocess, sys
ended = subprocess.Popen(["true"])
ended.wait()
for name, pid in [("out/.kdsreport-Ab3xYz", ended.pid), ("out/.kdsreport-living", int(sys.argv[1])),
                  ("out/.kdsreport-nomark", None), ("out/sub/.kdsreport-0Zz9aa", ended.pid)]:
    open(name, "w").write("partial report\r\n")
    if pid is not None:
        try:
            os.setxattr(name, "user.kdsreport", b"temporary report of process %d" % pid)
        except OSError:
            print("SKIP: no user extended attributes")
            sys.exit(0)
    os.utime(name, (1000000000, 1000000000))
EOF
  if grep -q SKIP py.txt; then cat py.txt; rm -r out py.txt; exit 0; fi
  [ ! -s py.txt ] || fail "$(cat py.txt)"
  run print a.json -o out/ --jobs 1
  expect_status 0
  files_in out a.txt .kdsreport-living .kdsreport-nomark sub/.kdsreport-0Zz9aa
  rm py.txt
  ;;

*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac

check_summaries

exit $failed
